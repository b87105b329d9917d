// Runs four video effect workloads (brightness then contrast, hue then
// saturation, soften, sharpen) on 100 generated 720 x 576 24-bit frames, and
// the ffmpeg tool's nearest filters (eq, hue, boxblur, unsharp) on the same
// frames, and prints frames per second of each and the ratio.
//
// ffmpeg runs as a separate program over a raw file of the frames, single
// threaded like our effects. Its time includes reading the file, converting
// to and from the pixel format its filter works in and writing the result,
// so a pass-through run (-vf null) is timed too and the figure net of it is
// printed beside the whole one.
//
// Usage: bench_effects [frames]

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/RawFrames.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/image/IMGBasic.h"

using namespace framemill;

namespace {

constexpr LONG kWidth = 720;
constexpr LONG kHeight = 576;
constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 3;

QFnParams Params(LONG number, double v1 = 0, double v2 = 0, double v3 = 0) {
    QFnParams params;
    std::memset(&params, 0, sizeof params);
    QimgOpInfo info;
    ImgInfo(info, number);
    params.DataSize = 4 + 8 * info.ParamCount;
    params.InPlace = info.InPlace ? -1 : 0;
    params.Value1 = v1;
    params.Value2 = v2;
    params.Value3 = v3;
    FnMakeStr(number, params);
    return params;
}

struct Step {
    LONG number;
    QFnParams params;
};

// Seconds spent in the effects over all frames (copying each frame into the
// working image is not counted).
double RunOurs(const std::vector<std::vector<BYTE>>& frames, const std::vector<Step>& steps) {
    Qimg work, spare;
    double seconds = 0;
    for (const std::vector<BYTE>& frame : frames) {
        ImgAlloc(work, kWidth, kHeight, 24);
        std::memcpy(work.Pixels, frame.data(), kFrameBytes);
        auto start = std::chrono::steady_clock::now();
        Qimg* current = &work;
        for (const Step& s : steps) {
            Qimg* other = current == &work ? &spare : &work;
            Qimg* result = nullptr;
            FnRun(s.number, *current, *other, s.params, result);
            current = result;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ImgFree(work);
    ImgFree(spare);
    return seconds;
}

double RunFfmpeg(const std::string& input, int frames, const std::string& filter) {
    return benchframes::RunFfmpeg(input, kWidth, kHeight, frames, filter);
}

} // namespace

int main(int argc, char** argv) {
    int frameCount = argc > 1 ? std::atoi(argv[1]) : 100;
    if (frameCount < 1 || frameCount > 1000) {
        std::fprintf(stderr, "frames: 1 to 1000\n");
        return 2;
    }
    std::uint32_t seed = 12345;
    std::vector<std::vector<BYTE>> frames;
    for (int i = 0; i < frameCount; ++i)
        frames.push_back(benchframes::MakeFrame(kWidth, kHeight, i, seed));

    std::string raw = benchframes::WriteRaw(frames, "effects");

    struct Workload {
        const char* name;
        std::vector<Step> steps;
        const char* ffmpegFilter;
    } workloads[] = {
        {"brightness 20 + contrast 30",
         {{kFnBrightness, Params(kFnBrightness, 20, 20, 20)}, {kFnContrast, Params(kFnContrast, 30, 30, 30)}},
         "eq=brightness=0.08:contrast=1.3"},
        {"hue 30 + saturation 50",
         {{kFnHue, Params(kFnHue, 30)}, {kFnSaturation, Params(kFnSaturation, 50)}},
         "hue=h=30:s=1.5"},
        {"soften", {{kFnSoften, Params(kFnSoften)}}, "boxblur=1:1"},
        {"sharpen", {{kFnSharpen, Params(kFnSharpen)}}, "unsharp=3:3:1.0:3:3:0.0"},
    };

    // Each figure is the best of three runs, after one ffmpeg run that warms
    // the file cache and the program's start.
    constexpr int kRuns = 3;
    auto bestFfmpeg = [&](const char* filter) {
        double best = -1;
        for (int i = 0; i < kRuns; ++i) {
            double t = RunFfmpeg(raw, frameCount, filter);
            if (t <= 0)
                return -1.0;
            if (best < 0 || t < best)
                best = t;
        }
        return best;
    };
    auto bestOurs = [&](const std::vector<Step>& steps) {
        double best = -1;
        for (int i = 0; i < kRuns; ++i) {
            double t = RunOurs(frames, steps);
            if (best < 0 || t < best)
                best = t;
        }
        return best;
    };
    RunFfmpeg(raw, frameCount, "null");
    double passThrough = bestFfmpeg("null");
    std::printf("%d frames of %ldx%ld, 24 bits; ffmpeg single-threaded\n", frameCount, long(kWidth),
                long(kHeight));
    if (passThrough > 0)
        std::printf("ffmpeg pass-through (-vf null): %.1f fps\n", frameCount / passThrough);
    else
        std::printf("ffmpeg could not be run: only our figures follow\n");
    std::printf("%-30s %10s %12s %12s %10s %10s\n", "workload", "ours fps", "ffmpeg fps", "ffmpeg net",
                "ratio", "ratio net");
    for (const Workload& w : workloads) {
        double ours = bestOurs(w.steps);
        double oursFps = frameCount / ours;
        double theirs = passThrough > 0 ? bestFfmpeg(w.ffmpegFilter) : -1;
        if (theirs <= 0) {
            std::printf("%-30s %10.1f %12s\n", w.name, oursFps, "-");
            continue;
        }
        double theirsFps = frameCount / theirs;
        double net = theirs - passThrough;
        double netFps = net > 0 ? frameCount / net : 0;
        if (netFps > 0)
            std::printf("%-30s %10.1f %12.1f %12.1f %10.2f %10.2f   (%s)\n", w.name, oursFps, theirsFps,
                        netFps, oursFps / theirsFps, oursFps / netFps, w.ffmpegFilter);
        else
            std::printf("%-30s %10.1f %12.1f %12s %10.2f %10s   (%s)\n", w.name, oursFps, theirsFps, "-",
                        oursFps / theirsFps, "-", w.ffmpegFilter);
    }
    std::filesystem::remove_all(std::filesystem::path(raw).parent_path());
    return 0;
}
