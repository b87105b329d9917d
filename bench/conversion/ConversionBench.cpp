// Times whole conversions through the converter engine and through the
// ffmpeg tool on the same generated input, and prints wall time and output
// size of each with the ratios.
//
//   bench_conversion [folder] [frames]
//
// The input is a numbered 24-bit TGA sequence of 720 x 576 frames (250 by
// default): a moving gradient with a scrolling textured band and a moving
// box, written into the folder (default: a new folder under /tmp, removed at
// the end). The engine converts it into HAV with the BEST codec and a key
// frame every 25 frames, and into a TGA sequence; ffmpeg converts it into
// FFV1 in AVI and into a TGA sequence, run with one thread as the engine
// runs on one.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/Convert.h"
#include "converter/engine/formats/FF_HAV.h"
#include "converter/engine/formats/UniFile.h"

using namespace framemill;
namespace fs = std::filesystem;

namespace {

constexpr LONG kWidth = 720;
constexpr LONG kHeight = 576;

std::string gInput;
bool gGiven = false;

void Frame(Qimg& image, int n) {
    ImgAlloc(image, kWidth, kHeight, 24);
    for (LONG y = 0; y < kHeight; ++y) {
        BYTE* row = image.Pixels + static_cast<size_t>(y) * kWidth * 3;
        for (LONG x = 0; x < kWidth; ++x) {
            BYTE* p = row + 3 * x;
            p[0] = static_cast<BYTE>((x + 3 * n) * 255 / (kWidth + 750));
            p[1] = static_cast<BYTE>(y * 200 / kHeight + 20);
            p[2] = static_cast<BYTE>(((x + y) / 3 + n) & 255);
            if (y >= 200 && y < 320) {
                // A band of texture that scrolls two pixels a frame.
                unsigned h = static_cast<unsigned>((x + 2 * n) * 2654435761u ^ y * 40503u);
                h ^= h >> 13;
                p[0] = static_cast<BYTE>(p[0] / 2 + (h & 63));
                p[1] = static_cast<BYTE>(p[1] / 2 + ((h >> 6) & 63));
            }
            const LONG bx = 40 + (n * 5) % 560, by = 380 + (n * 3) % 120;
            if (x >= bx && x < bx + 80 && y >= by && y < by + 60) {
                p[0] = 30;
                p[1] = 200;
                p[2] = 240;
            }
        }
    }
}

void VideoSrc(QConSrcRec& item) {
    if (gGiven) {
        item.End = -1;
        return;
    }
    gGiven = true;
    item.Kind = kConFileName;
    item.Source = const_cast<char*>(gInput.c_str());
    item.First = kUnsetMark;
    item.Count = kUnsetMark;
    item.StartTime = kUnsetMarkFloat;
    item.Duration = kUnsetMarkFloat;
    item.Repeat = 1;
    item.FrameRate = 25;
    item.Direction = 1;
    item.DetectSequence = -1;
}

void VideoFunc(QConFuncRec& func) {
    func.ResultImg = func.SrcImg;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of this process, and of its finished children.
double OwnCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}
double ChildrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

// Bytes of the files in the folder whose names begin with the prefix.
unsigned long long Bytes(const std::string& folder, const std::string& prefix) {
    unsigned long long total = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            total += entry.file_size();
    return total;
}

bool Engine(const std::string& output, LONG formatId, LONG frames, Timing& timing) {
    gGiven = false;
    ConSetVideoSrcCBF(VideoSrc);
    ConSetVideoFuncCBF(VideoFunc);
    ConSetFrameRate(-1, 25);
    ConSetFrameCount(frames);
    QffSaveOpts options;
    options.FormatId = formatId;
    FFSaveInit(options);
    options.HavCodec = kHavCodecBest;
    options.HavKeyFrames = 25;
    options.TgaRle = 0;
    FFSavePrepare(options, kWidth, kHeight, 24);
    QConReport report;
    const auto start = std::chrono::steady_clock::now();
    const double cpu = OwnCpu();
    MonCatchNext();
    Monitored("ConversionBench.Engine", [&] { ConStart(output, "", options, report); });
    timing.wall = Seconds(start);
    timing.cpu = OwnCpu() - cpu;
    ConDone();
    if (!ErrNone() || report.FramesWritten != frames) {
        std::fprintf(stderr, "the engine failed on %s: %s (%d frames)\n", output.c_str(),
                     ErrGetText().c_str(), report.FramesWritten);
        return false;
    }
    return true;
}

bool Tool(const std::string& arguments, Timing& timing) {
    const std::string command = "ffmpeg -nostdin -v error -y -threads 1 " + arguments;
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ChildrenCpu();
    const int status = std::system(command.c_str());
    timing.wall = Seconds(start);
    timing.cpu = ChildrenCpu() - cpu;
    if (status != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        return false;
    }
    return true;
}

void Row(const char* what, const Timing& t, unsigned long long bytes) {
    std::printf("%-38s %8.2f s wall %8.2f s cpu %12llu bytes\n", what, t.wall, t.cpu, bytes);
}

} // namespace

int main(int argc, char** argv) {
    const bool own = argc < 2;
    std::string folder =
        own ? (fs::temp_directory_path() / ("bench-conversion-" + std::to_string(getpid()))).string()
            : std::string(argv[1]);
    const LONG frames = argc > 2 ? std::atoi(argv[2]) : 250;
    fs::create_directories(folder);
    folder += "/";
    gInput = folder + "in000.tga";

    std::printf("Writing %d frames of %d x %d, 24 bits, as %sin000.tga ...\n", frames, kWidth, kHeight,
                folder.c_str());
    for (int n = 0; n < frames; ++n) {
        Qimg image;
        Frame(image, n);
        char name[32];
        std::snprintf(name, sizeof(name), "in%03d.tga", n);
        ImgSave(folder + name, image, kUnsetMark);
        ImgFree(image);
    }
    const unsigned long long input = Bytes(folder, "in");
    std::printf("input: %llu bytes\n\n", input);

    Timing havTime, tgaTime, ffv1Time, toolTgaTime;
    bool ok =
        Engine(folder + "hav.hav", kFmtHAV, frames, havTime) &&
        Engine(folder + "out.tga", kFmtTGA, frames, tgaTime) &&
        Tool("-framerate 25 -i '" + folder + "in%03d.tga' -c:v ffv1 '" + folder + "ffv1.avi'", ffv1Time) &&
        Tool("-framerate 25 -i '" + folder + "in%03d.tga' '" + folder + "ff%03d.tga'", toolTgaTime);
    if (!ok)
        return 1;
    const unsigned long long havBytes = Bytes(folder, "hav.hav");
    const unsigned long long tgaBytes = Bytes(folder, "out");
    const unsigned long long ffv1Bytes = Bytes(folder, "ffv1.avi");
    const unsigned long long toolTgaBytes = Bytes(folder, "ff");

    Row("engine: TGA sequence -> HAV (BEST)", havTime, havBytes);
    Row("ffmpeg: TGA sequence -> FFV1 in AVI", ffv1Time, ffv1Bytes);
    Row("engine: TGA sequence -> TGA sequence", tgaTime, tgaBytes);
    Row("ffmpeg: TGA sequence -> TGA sequence", toolTgaTime, toolTgaBytes);
    std::printf("\nHAV / FFV1: wall time %.2f, cpu time %.2f, size %.3f\n", havTime.wall / ffv1Time.wall,
                havTime.cpu / ffv1Time.cpu, static_cast<double>(havBytes) / ffv1Bytes);
    std::printf("TGA / ffmpeg TGA: wall time %.2f, cpu time %.2f, size %.3f\n",
                tgaTime.wall / toolTgaTime.wall, tgaTime.cpu / toolTgaTime.cpu,
                static_cast<double>(tgaBytes) / toolTgaBytes);
    std::printf("HAV is %.1f %% of the input, FFV1 %.1f %%; ffmpeg writes its TGA files run-length encoded\n",
                100.0 * havBytes / input, 100.0 * ffv1Bytes / input);
    if (own)
        fs::remove_all(folder);
    return 0;
}
