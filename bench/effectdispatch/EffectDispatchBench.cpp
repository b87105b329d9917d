// Add noise on 100 generated 720 x 576 24-bit frames, through the filter
// catalog (vfPluginApply, which loads and unloads the plug-in for every
// call) and through the plug-in loaded once and called directly; and the
// cross-fade test module through the transitions (vxApply) over the same
// frames. In the same run the ffmpeg tool's noise=alls=20:allf=u and a
// fade xfade of the frames over themselves, single-threaded, with a
// pass-through run (-vf null) timed so that the figures net of reading
// and converting are printed beside the whole ones.
//
// Usage: bench_effectdispatch [frames]

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/BenchTimer.h"
#include "bench/common/RawFrames.h"
#include "effects/filterhost/VftPlugin.h"
#include "effects/filtercatalog/FilterCatalog.h"
#include "effects/transitions/CzTxEffect.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kStride = (kWidth * 3 + 3) & ~3;

BITMAPINFOHEADER Header() {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = kWidth;
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = DWORD(kStride) * kHeight;
    return h;
}

// A frame's rows into a padded picture (not timed).
void Fill(std::vector<BYTE>& bits, const std::vector<BYTE>& frame) {
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(bits.data() + size_t(y) * kStride, frame.data() + size_t(y) * kWidth * 3, kWidth * 3);
}

// Seconds of one noise pass over every frame (begin, every frame, end)
// through apply(param), or a negative number when a call failed.
template <class Apply>
double NoisePass(const std::vector<std::vector<BYTE>>& frames, Apply apply) {
    const std::array<int32_t, 2> options{0, 50}; // uniform, amount 50
    DSKEY keys[2];
    for (int i = 0; i < 2; ++i) {
        keys[i].time = i == 0 ? 0u : unsigned(frames.size() - 1);
        keys[i].options = kn::AllocLocked(sizeof options);
        std::memcpy(keys[i].options, options.data(), sizeof options);
    }
    DSKEYSEQ seq{0, unsigned(frames.size() - 1), 2, keys, nullptr};
    BITMAPINFOHEADER header = Header();
    std::vector<BYTE> src(size_t(kStride) * kHeight), dst(src.size());
    VFPARAM p{};
    p.frameCount = int(frames.size());
    p.keySeq = &seq;
    p.srcHeader = &header;
    p.srcBits = src.data();
    p.dstHeader = &header;
    p.dstBits = dst.data();
    double seconds = 0;
    bool ok = true;
    {
        benchtimer::Timer t;
        p.action = VFACTION_BEGIN;
        ok = apply(&p);
        seconds += t.Elapsed().wall;
    }
    for (size_t n = 0; ok && n < frames.size(); ++n) {
        Fill(src, frames[n]);
        benchtimer::Timer t;
        p.action = VFACTION_FILTER;
        p.time = unsigned(n);
        ok = apply(&p);
        seconds += t.Elapsed().wall;
    }
    {
        benchtimer::Timer t;
        p.action = VFACTION_END;
        apply(&p);
        seconds += t.Elapsed().wall;
    }
    for (DSKEY& k : keys)
        kn::FreeLocked(k.options);
    return ok ? seconds : -1;
}

// Seconds of the cross fade over every frame, from each frame to the next,
// or a negative number when a call failed.
double FadePass(CzTxEffect& fx, const std::vector<std::vector<BYTE>>& frames) {
    GETEFF e{};
    e.number = 0;
    if (fx.vxClipAdd(&e) != 1)
        return -1;
    BITMAPINFOHEADER ha = Header(), hb = Header(), ho = Header();
    std::vector<BYTE> a(size_t(kStride) * kHeight), b(a.size()), out(a.size());
    double seconds = 0;
    bool ok = true;
    benchtimer::Timer begin;
    DWORD slot = fx.vxApplyBegin(&e);
    seconds += begin.Elapsed().wall;
    ok = slot != 0;
    DWORD state = 0;
    const int count = int(frames.size());
    for (int n = 0; ok && n < count; ++n) {
        Fill(a, frames[size_t(n)]);
        Fill(b, frames[size_t((n + 1) % count)]);
        benchtimer::Timer t;
        ok = fx.vxApply(slot, &ho, out.data(), &ha, a.data(), &hb, b.data(), count, n, 0, 0, &state) == 1;
        seconds += t.Elapsed().wall;
    }
    benchtimer::Timer end;
    fx.vxApplyEnd(slot);
    seconds += end.Elapsed().wall;
    fx.vxClipDelete(&e);
    return ok ? seconds : -1;
}

// The best of three runs of pass().
template <class Pass> double Best(Pass pass) {
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        const double t = pass();
        if (t <= 0)
            return -1;
        if (best < 0 || t < best)
            best = t;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int frameCount = argc > 1 ? std::atoi(argv[1]) : 100;
    if (frameCount < 2 || frameCount > 1000) {
        std::fprintf(stderr, "frames: 2 to 1000\n");
        return 2;
    }
    std::uint32_t seed = 12345;
    std::vector<std::vector<BYTE>> frames;
    for (int i = 0; i < frameCount; ++i)
        frames.push_back(benchframes::MakeFrame(kWidth, kHeight, i, seed));
    const std::string raw = benchframes::WriteRaw(frames, "effectdispatch");
    const fs::path work = fs::path(raw).parent_path();

    char self[4096] = {0};
    GetModuleFileNameA(nullptr, self, sizeof self);
    const fs::path build = fs::path(self).parent_path().parent_path(); // build/bench/.. = build
    const std::string noisePlugin = (build / "kinovia" / "vft_plug" / "grainfilter.vft").string();

    int status = 0;
    // The catalog of the suite's tree, and the noise filter in it.
    int id = -1;
    if (vfInit() == 1) {
        char name[64];
        for (int i = 0; i < vfGetNumOfFilter(0, -1); ++i)
            if (vfGetNameByFilterID(i, name, sizeof name, 0) && std::strcmp(name, "Add Noise") == 0)
                id = i;
    }
    double perCall = -1, direct = -1, fade = -1;
    if (id < 0) {
        std::printf("the catalog has no Add Noise filter\n");
        status = 1;
    } else {
        perCall = Best([&] { return NoisePass(frames, [&](VFPARAM* p) { return vfPluginApply(id, p) == 1; }); });
    }
    vfEnd();
    {
        HMODULE module = LoadLibrary(noisePlugin.c_str());
        auto action = module ? reinterpret_cast<VfActionProc>(GetProcAddress(module, "vfAction")) : nullptr;
        if (action)
            direct = Best([&] { return NoisePass(frames, [&](VFPARAM* p) { return action(nullptr, p) != 0; }); });
        if (module)
            FreeLibrary(module);
    }
    // The transitions over a root of their own holding the test module.
    {
        std::error_code ec;
        fs::create_directories(work / "VFX_PLUG", ec);
        fs::copy_file(build / "tests" / "vxt_xfade.VFX", work / "VFX_PLUG" / "XFADE.VFX", ec);
        kn::SetModuleFolderForTests(kn::ModuleFromAddress(reinterpret_cast<const void*>(&vxCatalogCount)),
                                    work.string().c_str());
        unsetenv("VXT_LOG");
        CzTxEffect fx;
        if (!ec && fx.vxInit(nullptr) == 1 && vxCatalogCount() > 0)
            fade = Best([&] { return FadePass(fx, frames); });
        fx.vxEnd();
    }

    benchframes::RunFfmpeg(raw, kWidth, kHeight, frameCount, "null"); // warms the file cache
    const double passThrough = Best([&] { return benchframes::RunFfmpeg(raw, kWidth, kHeight, frameCount, "null"); });
    const std::string seconds = std::to_string(double(frameCount) / 25.0);
    struct Row {
        const char* name;
        double ours;
        std::string filter;
    } rows[] = {
        {"noise, catalog per call", perCall, "noise=alls=20:allf=u"},
        {"noise, direct call", direct, "noise=alls=20:allf=u"},
        {"cross fade, vxApply", fade,
         "split[a][b];[a][b]xfade=transition=fade:duration=" + seconds + ":offset=0"},
    };
    std::printf("%d frames of %dx%d, 24 bits; ours and ffmpeg single-threaded\n", frameCount, kWidth, kHeight);
    if (passThrough > 0)
        std::printf("ffmpeg pass-through (-vf null): %.1f fps\n", frameCount / passThrough);
    else
        std::printf("ffmpeg could not be run: only our figures follow\n");
    std::printf("%-26s %10s %12s %12s %10s %10s\n", "workload", "ours fps", "ffmpeg fps", "ffmpeg net", "ratio",
                "ratio net");
    for (const Row& r : rows) {
        if (r.ours <= 0) {
            std::printf("%-26s failed\n", r.name);
            status = 1;
            continue;
        }
        const double oursFps = frameCount / r.ours;
        const double theirs =
            passThrough > 0 ? Best([&] { return benchframes::RunFfmpeg(raw, kWidth, kHeight, frameCount, r.filter); })
                            : -1;
        if (theirs <= 0) {
            std::printf("%-26s %10.1f %12s\n", r.name, oursFps, "-");
            continue;
        }
        const double theirsFps = frameCount / theirs;
        const double net = theirs - passThrough;
        if (net <= 0) {
            std::printf("%-26s %10.1f %12.1f %12s %10.2f %10s\n", r.name, oursFps, theirsFps, "-",
                        oursFps / theirsFps, "-");
            continue;
        }
        const double netFps = frameCount / net;
        std::printf("%-26s %10.1f %12.1f %12.1f %10.2f %10.2f\n", r.name, oursFps, theirsFps, netFps,
                    oursFps / theirsFps, oursFps / netFps);
    }
    fs::remove_all(work);
    return status;
}
