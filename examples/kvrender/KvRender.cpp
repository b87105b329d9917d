// kvrender: renders a project through the render engine to an AVI file,
// headless.
//
//   kvrender [--demo | project] out.avi [--codec raw|mjpg] [--from s --to s] [--fields 0|1|2]
//   kvrender --play [--demo | project] [--from s --to s] [--scrub] [--codec mjpg|raw]
//
// --demo builds the demonstration project from two clips it generates with
// the ffmpeg tool (a test pattern and a fractal zoom, each with a tone):
// clip 1 on track A from 0 to 31 s with colour correction, clip 2 on track
// B from 29 to 60 s with added noise, a 2 s cross-fade at 29 s, and their
// sounds cross-faded too. A project file of another editor is read into the
// sample host (its title clips, which nothing here draws, are left out with
// a warning) and rendered at its own size and 30 frames per second.
// MJPEG is written at the quality of the ffmpeg tool's -q:v 3.
//
// --play previews the range in a window with sound instead (PlayMode.h),
// its preview files in Motion JPEG unless --codec raw is given; the demo's
// clips are then kept in the root folder for the next run.

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "examples/kvrender/PlayMode.h"
#include "media/render/samplehost/SampleHost.h"
#include "platform/kernel/Root.h"

namespace fs = std::filesystem;
using namespace kvsample;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: kvrender [--demo | project] out.avi [--codec raw|mjpg] [--from s --to s] "
                         "[--fields 0|1|2]\n       kvrender --play [--demo | project] [--from s --to s] [--scrub] "
                         "[--codec mjpg|raw]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool demo = false, play = false, scrub = false;
    std::string project, out, codec;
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
        } else if (a == "--play") {
            play = true;
        } else if (a == "--scrub") {
            scrub = true;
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
    const size_t files = (demo ? 0 : 1) + (play ? 0 : 1);
    if (plain.size() != files || (scrub && !play))
        return Usage();
    if (!play)
        out = plain.back();
    // Rendered files are raw by default, preview files Motion JPEG.
    if (codec.empty())
        codec = play ? "mjpg" : "raw";
    if (to >= 0 && to <= from) {
        std::fprintf(stderr, "kvrender: the range is empty\n");
        return 2;
    }
    const int s = kTicksPerSecond;
    SampleHost host(720, 576, 25000);
    std::string work = kn::RootFolder() + "/kvrender-demo";
    std::error_code ec;
    double end = 0;
    if (demo) {
        end = to < 0 ? 60.0 : std::min(60.0, to);
        fs::create_directories(work, ec);
        std::string clip1 = work + "/clip1.avi", clip2 = work + "/clip2.avi";
        // Only as much of each clip as the range shows (the project keeps its
        // layout; frames past a clip's end are never asked for).
        double need1 = std::max(1.0, std::min(31.0, end + 0.04)),
               need2 = std::max(1.0, std::min(31.0, end - 29.0 + 0.04));
        // A preview keeps its clips for the next run of the range: its
        // preview cache names them.
        const bool have = play && fs::exists(clip1) && fs::exists(clip2);
        if (!have && (!MakeDemoClip(clip1, "testsrc2", 440, need1) || !MakeDemoClip(clip2, "mandelbrot", 660, need2))) {
            std::fprintf(stderr, "kvrender: the ffmpeg tool could not make the demo clips\n");
            return 1;
        }
        AddDemoProject(host, clip1, clip2);
    } else {
        project = plain.front();
        std::vector<std::string> warnings;
        std::string error;
        bool loaded = host.LoadNkProject(project, &warnings, &error);
        for (const std::string& w : warnings)
            std::fprintf(stderr, "kvrender: %s\n", w.c_str());
        if (!loaded) {
            std::fprintf(stderr, "kvrender: %s\n", error.c_str());
            return 1;
        }
        const double length = double(host.End()) / s;
        end = to < 0 ? length : std::min(length, to);
        if (end <= from) {
            std::fprintf(stderr, "kvrender: the project ends at %.2f s, before the range\n", length);
            return 2;
        }
    }

    if (play)
        return PlayProject(host, demo ? work + "/demo.kvp" : fs::absolute(project).string(),
                           int(std::lround(from * s)), int(std::lround(end * s)), scrub,
                           codec == "mjpg" ? 0x47504A4Du : 0);

    SaveOptions o;
    o.path = fs::absolute(out).string();
    o.codec = codec == "mjpg" ? 0x47504A4Du : 0; // "MJPG"
    if (o.codec)
        o.quality = kDemoQuality;
    o.from = int(std::lround(from * s));
    o.to = int(std::lround(end * s));
    o.fieldOrder = fields;
    std::string error;
    if (!host.Save(o, &error)) {
        std::fprintf(stderr, "kvrender: %s\n", error.c_str());
        return 1;
    }
    std::printf("kvrender: wrote %s (%d frames)\n", o.path.c_str(), host.FrameCount(o.from, o.to));
    if (demo)
        fs::remove_all(work, ec);
    return 0;
}
