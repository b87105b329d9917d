// Runs the four video-filter plug-ins, each loaded once from vft_plug, over
// 100 generated 720 x 576 24-bit frames (action 1, action 2 for every frame,
// action 3), and the ffmpeg tool's nearest filters on the same frames, and
// prints frames per second of each and the ratio.
//
// ffmpeg runs as a separate program over a raw file of the frames, single
// threaded like the plug-ins. Its time includes reading the file and
// converting to and from the pixel format its filter works in, so a
// pass-through run (-vf null) is timed too and the figure net of it is
// printed beside the whole one.
//
// Usage: bench_vfilters [frames]

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/BenchTimer.h"
#include "bench/common/RawFrames.h"
#include "effects/filterhost/VftPlugin.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kStride = (kWidth * 3 + 3) & ~3;

struct Plugin {
    HMODULE module = nullptr;
    VfActionProc action = nullptr;
    explicit Plugin(const std::string& path) {
        module = LoadLibrary(path.c_str());
        if (module)
            action = reinterpret_cast<VfActionProc>(GetProcAddress(module, "vfAction"));
    }
    ~Plugin() {
        if (module)
            FreeLibrary(module);
    }
};

// The emboss kernel of depth 2, light from the top, as a 7 x 7 convolution:
// +1 at the sample above, -1 at the sample below, the coating grey as bias.
std::string EmbossConvolution() {
    std::string m;
    for (int i = 0; i < 49; ++i)
        m += (i ? " " : "") + std::string(i == 17 ? "1" : i == 31 ? "-1" : "0");
    std::string f = "format=gbrp,convolution=";
    for (int plane = 0; plane < 3; ++plane)
        f += (plane ? ":" : "") + std::to_string(plane) + "m='" + m + "':" + std::to_string(plane) +
             "rdiv=1:" + std::to_string(plane) + "bias=128";
    return f;
}

// Seconds of one pass of the plug-in over every frame with the options,
// or a negative number when the plug-in refused it.
double RunPlugin(Plugin& plugin, const std::vector<BYTE>& options, const std::vector<std::vector<BYTE>>& frames) {
    DSKEY keys[2];
    for (int i = 0; i < 2; ++i) {
        keys[i].time = i == 0 ? 0u : unsigned(frames.size() - 1);
        keys[i].options = kn::AllocLocked(options.size());
        std::memcpy(keys[i].options, options.data(), options.size());
    }
    DSKEYSEQ seq{0, unsigned(frames.size() - 1), 2, keys, nullptr};
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = kWidth;
    header.biHeight = kHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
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
        ok = plugin.action(nullptr, &p) == 1;
        seconds += t.Elapsed().wall;
    }
    for (size_t n = 0; ok && n < frames.size(); ++n) {
        // The frame's rows into the padded picture (not timed).
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(src.data() + size_t(y) * kStride, frames[n].data() + size_t(y) * kWidth * 3, kWidth * 3);
        benchtimer::Timer t;
        p.action = VFACTION_FILTER;
        p.time = unsigned(n);
        ok = plugin.action(nullptr, &p) == 1;
        seconds += t.Elapsed().wall;
    }
    {
        benchtimer::Timer t;
        p.action = VFACTION_END;
        plugin.action(nullptr, &p);
        seconds += t.Elapsed().wall;
    }
    for (DSKEY& k : keys)
        kn::FreeLocked(k.options);
    return ok ? seconds : -1;
}

template <class T> std::vector<BYTE> Bytes(const T& value) {
    const BYTE* p = reinterpret_cast<const BYTE*>(&value);
    return std::vector<BYTE>(p, p + sizeof(T));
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
    const std::string raw = benchframes::WriteRaw(frames, "vfilters");

    char self[4096] = {0};
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string tree = self;
    tree = tree.substr(0, tree.find_last_of('/')); // build/bench
    tree = tree.substr(0, tree.find_last_of('/')) + "/kinovia/vft_plug/";

    struct Workload {
        const char* name;
        const char* plugin;
        std::vector<BYTE> options;
        std::string ffmpegFilter;
    } workloads[] = {
        {"noise 50 uniform", "grainfilter", Bytes(std::array<int32_t, 2>{0, 50}), "noise=alls=20:allf=u"},
        {"noise 50 varied", "grainfilter", Bytes(std::array<int32_t, 2>{1, 50}), "noise=alls=20"},
        {"watercolour large 50", "paintwash", Bytes(std::array<int32_t, 2>{1, 50}), "median=radius=2"},
        {"emboss depth 2", "emboss", Bytes(std::array<int32_t, 3>{0, 2, 0x808080}), EmbossConvolution()},
        {"ripple 500 from centre", "ripple", Bytes(std::array<int32_t, 3>{500, 1, 0}),
         "lenscorrection=k1=0.1:k2=0.05"},
        {"ripple 500 from edge", "ripple", Bytes(std::array<int32_t, 3>{500, 1, 1}), "rotate=0.05"},
    };

    // Each figure is the best of three runs, after one ffmpeg run that warms
    // the file cache and the program's start.
    constexpr int kRuns = 3;
    auto bestFfmpeg = [&](const std::string& filter) {
        double best = -1;
        for (int i = 0; i < kRuns; ++i) {
            const double t = benchframes::RunFfmpeg(raw, kWidth, kHeight, frameCount, filter);
            if (t <= 0)
                return -1.0;
            if (best < 0 || t < best)
                best = t;
        }
        return best;
    };
    benchframes::RunFfmpeg(raw, kWidth, kHeight, frameCount, "null");
    const double passThrough = bestFfmpeg("null");
    std::printf("%d frames of %dx%d, 24 bits; plug-ins and ffmpeg single-threaded\n", frameCount, kWidth, kHeight);
    if (passThrough > 0)
        std::printf("ffmpeg pass-through (-vf null): %.1f fps\n", frameCount / passThrough);
    else
        std::printf("ffmpeg could not be run: only our figures follow\n");
    std::printf("%-24s %10s %12s %12s %10s %10s\n", "workload", "ours fps", "ffmpeg fps", "ffmpeg net", "ratio",
                "ratio net");
    int status = 0;
    for (const Workload& w : workloads) {
        Plugin plugin(tree + w.plugin + ".vft");
        if (!plugin.action) {
            std::printf("%-24s cannot load %s%s.vft\n", w.name, tree.c_str(), w.plugin);
            status = 1;
            continue;
        }
        double ours = -1;
        for (int i = 0; i < kRuns; ++i) {
            const double t = RunPlugin(plugin, w.options, frames);
            if (t > 0 && (ours < 0 || t < ours))
                ours = t;
        }
        if (ours <= 0) {
            std::printf("%-24s the plug-in refused the pass\n", w.name);
            status = 1;
            continue;
        }
        const double oursFps = frameCount / ours;
        const double theirs = passThrough > 0 ? bestFfmpeg(w.ffmpegFilter) : -1;
        if (theirs <= 0) {
            std::printf("%-24s %10.1f %12s\n", w.name, oursFps, "-");
            continue;
        }
        const double net = theirs - passThrough;
        const double theirsFps = frameCount / theirs;
        if (net <= 0) {
            // The filter's own time is lost in the noise of the pass-through's.
            std::printf("%-24s %10.1f %12.1f %12s %10.2f %10s\n", w.name, oursFps, theirsFps, "-",
                        oursFps / theirsFps, "-");
            continue;
        }
        const double netFps = frameCount / net;
        std::printf("%-24s %10.1f %12.1f %12.1f %10.2f %10.2f\n", w.name, oursFps, theirsFps, netFps,
                    oursFps / theirsFps, oursFps / netFps);
    }
    std::filesystem::remove_all(std::filesystem::path(raw).parent_path());
    return status;
}
