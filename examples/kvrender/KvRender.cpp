// kvrender: renders a project through the render engine to an AVI file,
// headless.
//
//   kvrender [--demo | project] out.avi [--codec raw|mjpg] [--from s --to s] [--fields 0|1|2]
//
// --demo builds the demonstration project from two clips it generates with
// the ffmpeg tool (a test pattern and a fractal zoom, each with a tone):
// clip 1 on track A from 0 to 31 s with colour correction, clip 2 on track
// B from 29 to 60 s with added noise, a 2 s cross-fade at 29 s, and their
// sounds cross-faded too. A project file (another editor's) is not read by
// this build; it is refused with a message.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "media/render/samplehost/SampleHost.h"
#include "platform/kernel/Root.h"

namespace fs = std::filesystem;
using namespace kvsample;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: kvrender [--demo | project] out.avi [--codec raw|mjpg] [--from s --to s] "
                         "[--fields 0|1|2]\n");
    return 2;
}

// Runs a program (no shell); true when it exits with 0.
bool Run(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A clip of `seconds` from an ffmpeg source, 720 x 576 at 25 fps, MJPEG
// with 48 kHz stereo PCM.
bool MakeClip(const std::string& path, const std::string& source, int frequency, double seconds) {
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.2f", seconds);
    return Run({"ffmpeg",
                "-v",
                "error",
                "-y",
                "-f",
                "lavfi",
                "-i",
                source + "=size=720x576:rate=25",
                "-f",
                "lavfi",
                "-i",
                "sine=frequency=" + std::to_string(frequency) + ":sample_rate=48000:duration=" + duration,
                "-ac",
                "2",
                "-c:v",
                "mjpeg",
                "-q:v",
                "3",
                "-pix_fmt",
                "yuvj420p",
                "-c:a",
                "pcm_s16le",
                "-t",
                duration,
                path});
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool demo = false;
    std::string project, out, codec = "raw";
    double from = 0, to = -1;
    int fields = 0;
    std::vector<std::string> plain;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string* v) {
            if (i + 1 >= args.size())
                return false;
            *v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--demo") {
            demo = true;
        } else if (a == "--codec") {
            if (!value(&codec) || (codec != "raw" && codec != "mjpg"))
                return Usage();
        } else if (a == "--from" || a == "--to") {
            if (!value(&v))
                return Usage();
            char* end = nullptr;
            double s = std::strtod(v.c_str(), &end);
            if (end == v.c_str() || *end || s < 0)
                return Usage();
            (a == "--from" ? from : to) = s;
        } else if (a == "--fields") {
            if (!value(&v) || (v != "0" && v != "1" && v != "2"))
                return Usage();
            fields = v[0] - '0';
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else {
            plain.push_back(a);
        }
    }
    if (demo ? plain.size() != 1 : plain.size() != 2)
        return Usage();
    out = plain.back();
    if (!demo) {
        project = plain.front();
        std::fprintf(stderr, "kvrender: %s: reading project files is not available in this build\n",
                     project.c_str());
        return 1;
    }
    if (to >= 0 && to <= from) {
        std::fprintf(stderr, "kvrender: the range is empty\n");
        return 2;
    }
    const double end = to < 0 ? 60.0 : std::min(60.0, to);
    std::string work = kn::RootFolder() + "/kvrender-demo";
    std::error_code ec;
    fs::create_directories(work, ec);
    std::string clip1 = work + "/clip1.avi", clip2 = work + "/clip2.avi";
    // Only as much of each clip as the range shows (the project keeps its
    // layout; frames past a clip's end are never asked for).
    double need1 = std::max(1.0, std::min(31.0, end + 0.04)),
           need2 = std::max(1.0, std::min(31.0, end - 29.0 + 0.04));
    if (!MakeClip(clip1, "testsrc2", 440, need1) || !MakeClip(clip2, "mandelbrot", 660, need2)) {
        std::fprintf(stderr, "kvrender: the ffmpeg tool could not make the demo clips\n");
        return 1;
    }
    const int s = kTicksPerSecond;
    SampleHost host(720, 576, 25000);
    VideoItem a;
    a.track = 1;
    a.start = 0;
    a.end = 31 * s;
    a.file = clip1;
    a.correct = true;
    a.correction.brightness = 0.05;
    a.correction.contrast = 1.2;
    a.fieldOrder = 0;
    host.AddVideo(a);
    VideoItem t;
    t.track = 2;
    t.start = 29 * s;
    t.end = 31 * s;
    t.transition = 0;
    host.AddVideo(t);
    VideoItem b;
    b.track = 3;
    b.start = 29 * s;
    b.end = 60 * s;
    b.file = clip2;
    b.filter = "Quarro zvAN";
    int32_t noise[2] = {0, 20}; // uniform, strength 20
    b.filterOptions.assign(reinterpret_cast<BYTE*>(noise), reinterpret_cast<BYTE*>(noise) + sizeof noise);
    host.AddVideo(b);
    AudioItem sa;
    sa.track = 1;
    sa.start = 0;
    sa.end = 31 * s;
    sa.file = clip1;
    sa.points = {{29 * s, 1000}, {31 * s, 0}};
    host.AddAudio(sa);
    AudioItem sb;
    sb.track = 2;
    sb.start = 29 * s;
    sb.end = 60 * s;
    sb.file = clip2;
    sb.points = {{0, 0}, {2 * s, 1000}};
    host.AddAudio(sb);

    SaveOptions o;
    o.path = fs::absolute(out).string();
    o.codec = codec == "mjpg" ? 0x47504A4Du : 0; // "MJPG"
    o.from = int(from * s);
    o.to = int(end * s);
    o.fieldOrder = fields;
    std::string error;
    if (!host.Save(o, &error)) {
        std::fprintf(stderr, "kvrender: %s\n", error.c_str());
        return 1;
    }
    std::printf("kvrender: wrote %s (%d frames)\n", o.path.c_str(), host.FrameCount(o.from, o.to));
    fs::remove_all(work, ec);
    return 0;
}
