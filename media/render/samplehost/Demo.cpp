// The demonstration project that kvrender renders and the render benchmark
// measures, and the clips it is made of.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/render/samplehost/SampleHost.h"

namespace kvsample {

namespace {

// Runs a program (no shell) with its output thrown away; true when it
// exits with 0.
bool Run(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid < 0)
        return false;
    // In the child, argv borrows its characters from args, which stay in the child's own copy of
    // memory until execvp replaces the whole image.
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
        // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and the non-zero 127 makes the parent return false.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit code, so it counts as a failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool MakeDemoClip(const std::string& path, const std::string& source, int frequency, double seconds) {
    char duration[32];
    // The same text limits the sine source and, through -t, the whole output; the picture source
    // is given no duration of its own.
    std::snprintf(duration, sizeof duration, "%.2f", seconds);
    return Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source + "=size=720x576:rate=25",
                "-f", "lavfi", "-i",
                "sine=frequency=" + std::to_string(frequency) + ":sample_rate=48000:duration=" + duration, "-ac",
                "2", "-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p", "-c:a", "pcm_s16le", "-t", duration,
                path});
}

void AddDemoProject(SampleHost& host, const std::string& clip1, const std::string& clip2) {
    const int s = kTicksPerSecond;
    VideoItem a;
    a.track = 1;
    a.start = 0;
    a.end = 31 * s;
    a.file = clip1;
    a.correct = true;
    a.correction.brightness = 0.05;
    a.correction.contrast = 1.2;
    host.AddVideo(a);
    VideoItem t;
    t.track = 2;
    t.start = 29 * s;
    t.end = 31 * s;
    // Track 2 carries the transition, laid exactly over the two seconds (29 to 31) that clips a
    // and b share.
    t.transition = 0;
    host.AddVideo(t);
    VideoItem b;
    b.track = 3;
    b.start = 29 * s;
    b.end = 60 * s;
    b.file = clip2;
    b.filter = "Quarro zvAN";
    const int32_t noise[2] = {0, 20}; // uniform, strength 20
    b.filterOptions.assign(reinterpret_cast<const BYTE*>(noise), reinterpret_cast<const BYTE*>(noise) + sizeof noise);
    host.AddVideo(b);
    AudioItem sa;
    sa.track = 1;
    sa.start = 0;
    sa.end = 31 * s;
    sa.file = clip1;
    // Point times count from the item's start. This fall and the rise of sb over its first 2 s
    // meet on the timeline: at 30 s both lines stand at 500.
    sa.points = {{29 * s, 1000}, {31 * s, 0}};
    host.AddAudio(sa);
    AudioItem sb;
    sb.track = 2;
    sb.start = 29 * s;
    sb.end = 60 * s;
    sb.file = clip2;
    sb.points = {{0, 0}, {2 * s, 1000}};
    host.AddAudio(sb);
}

} // namespace kvsample
