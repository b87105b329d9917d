// The synthetic camera's free-running production of 1,500 frames of
// 720 x 576 in YUY2 and in MJPG, against ffmpeg making the same number of
// frames of its own test source in the same format and codec, in the same
// run. Prints frames per second and the ratio (the camera's over ffmpeg's).

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/devices/video/SyntheticCamera.h"

using namespace kn::devices;
using Clock = std::chrono::steady_clock;

namespace {

// Both sides produce this many frames, so the two rates describe the same amount of work.
constexpr int kFrames = 1500;

// Counts frames in the camera's sink callback and blocks on the condition variable until the count
// reaches kFrames. A camera that does not start gives 0, which makes the printed ratio 0 as well.
double CameraFps(VideoSubtype subtype) {
    SimCameraOptions o;
    o.width = 720;
    o.height = 576;
    o.subtype = subtype;
    o.freeRun = true;
    SyntheticCamera camera(o);
    std::mutex lock;
    std::condition_variable done;
    int count = 0;
    size_t bytes = 0;
    VideoSink sink;
    sink.frame = [&](const VideoFrame& f) {
        std::lock_guard<std::mutex> guard(lock);
        bytes += f.size;
        // Equality makes the notification happen once, though frames may keep coming until Stop.
        // The waiting side tests >= because the count can already be past kFrames when it looks.
        if (++count == kFrames)
            done.notify_all();
    };
    const auto start = Clock::now();
    if (camera.Start(sink) != 0)
        return 0;
    {
        std::unique_lock<std::mutex> guard(lock);
        done.wait(guard, [&] { return count >= kFrames; });
    }
    // The clock is read before Stop, so shutting the camera down is not timed.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The callback refers to locals declared after the camera and so destroyed before it; stopping
    // here ends production while they still exist.
    camera.Stop();
    std::printf("  camera  %-5s %d frames in %.3f s (%zu bytes)\n", SubtypeName(subtype), kFrames, seconds, bytes);
    return kFrames / seconds;
}

// Times the whole command, so starting the shell and ffmpeg counts too. The rate of 25 sets the
// frames' timestamps and does not hold ffmpeg to real time.
double FfmpegFps(const char* name, const char* output) {
    const std::string command = std::string("ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=720x576:rate=25 ") +
                                "-frames:v " + std::to_string(kFrames) + " " + output + " -f null - 2>&1";
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0) {
        std::printf("  ffmpeg  %-5s failed (%s)\n", name, command.c_str());
        return 0;
    }
    std::printf("  ffmpeg  %-5s %d frames in %.3f s\n", name, kFrames, seconds);
    return kFrames / seconds;
}

} // namespace

int main() {
    std::printf("bench devices: %d frames of 720 x 576, free-running\n", kFrames);
    struct Row {
        VideoSubtype subtype;
        const char* ffmpeg;
    } rows[] = {{VideoSubtype::YUY2, "-pix_fmt yuyv422 -c:v rawvideo"},
                {VideoSubtype::MJPG, "-pix_fmt yuvj422p -c:v mjpeg"}};
    for (const Row& r : rows) {
        const double camera = CameraFps(r.subtype);
        const double ffmpeg = FfmpegFps(SubtypeName(r.subtype), r.ffmpeg);
        std::printf("%-5s camera %.1f fps, ffmpeg %.1f fps, ratio %.2f\n", SubtypeName(r.subtype), camera, ffmpeg,
                    ffmpeg > 0 ? camera / ffmpeg : 0.0);
    }
    return 0;
}
