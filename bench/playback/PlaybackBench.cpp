// bench_playback [seconds]: the AVI playback module plays a Motion JPEG
// movie (720 x 576, 25 fps, PCM sound) made by ffmpeg, two rounds of:
//  - real speed on the null sound device: frames shown and skipped;
//  - free-running: the test driver's virtual clock moved as fast as the
//    play thread goes, so every frame is read, decoded and drawn, against
//    `ffmpeg -threads 1 -i movie -f null -` decoding the same file.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/common/BenchTools.h"
#include "media/playback/playbackplug/PlaybackModule.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/mm/Wave.h"
#include "platform/user/TestDriver.h"
#include "platform/user/Window.h"

// Times a playback module on a generated movie and prints the results beside ffmpeg's decoding
// time for the same file. main makes the movie, starts the module and opens one window, then in
// both rounds calls Play first without and then with a test driver. Play takes a player through
// open, add file, prepare, play, stop, unprepare and close. While it plays, Progress reports
// through two shared atomics, which Play clears before starting and polls until the end is
// signalled or a time limit passes.
KN_EXTERN_C int WINAPI zpbInitialize();
KN_EXTERN_C int WINAPI zpbUninitialize();
KN_EXTERN_C void* WINAPI zpbOpen(HWND window, BITMAPINFOHEADER* video, WAVEFORMATEX* audio, DWORD rate);
KN_EXTERN_C int WINAPI zpbAddFile(void* player, int type, const void* path, int in, int out);
KN_EXTERN_C int WINAPI zpbPrepare(void* player, ZPBPROGRESSPROC progress, void* user);
KN_EXTERN_C int WINAPI zpbPlay(void* player, int start, int repeat);
KN_EXTERN_C int WINAPI zpbStop(void* player);
KN_EXTERN_C int WINAPI zpbUnprepare(void* player);
KN_EXTERN_C int WINAPI zpbClose(void* player);

namespace {

constexpr int kWidth = 720, kHeight = 576;

// Holds the total for one run only, since the next Play clears it; main has to copy it between
// runs. Being atomic, both variables can be written from another thread while Play polls.
std::atomic<int> g_skipped{0};
std::atomic<bool> g_ended{false};

// A skip report carries a count in value, so reports of 2 and 3 leave 5 in the total. Codes other
// than these two are ignored.
int CALLBACK Progress(void*, int code, INT_PTR value) {
    if (code == ZPB_PROGRESS_SKIPPED)
        g_skipped += static_cast<int>(value);
    if (code == ZPB_PROGRESS_END)
        g_ended = true;
    return 0;
}

LRESULT CALLBACK Plain(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Plays the movie's frames 0 .. frames - 1 to the end; the wall time.
double Play(HWND window, const std::string& movie, int frames, kn::TestDriver* driver) {
    WAVEFORMATEX sound{};
    sound.wFormatTag = WAVE_FORMAT_PCM;
    sound.nChannels = 2;
    sound.nSamplesPerSec = 48000;
    sound.wBitsPerSample = 16;
    // 2 channels of 16 bits make 4 bytes per sample frame, hence 192000 bytes per second below.
    // These fields have to agree with the sound options given to ffmpeg in main.
    sound.nBlockAlign = 4;
    sound.nAvgBytesPerSec = 48000 * 4;
    BITMAPINFOHEADER video{};
    video.biSize = sizeof video;
    video.biWidth = kWidth;
    video.biHeight = kHeight;
    video.biBitCount = 24;
    video.biCompression = mmioFOURCC('M', 'J', 'P', 'G');
    // The rate is in thousandths of a frame per second: 25000 is 25 fps.
    void* player = zpbOpen(window, &video, &sound, 25000);
    if (!player || !zpbAddFile(player, ZPB_FILE_BOTH, movie.c_str(), 0, frames) ||
        !zpbPrepare(player, &Progress, nullptr)) {
        std::fprintf(stderr, "the module refused the movie\n");
        std::exit(1);
    }
    // Cleared before zpbPlay, so nothing left from the previous run counts and an early end signal
    // from this one is not wiped out.
    g_skipped = 0;
    g_ended = false;
    benchtimer::Timer timer;
    zpbPlay(player, 0, 0);
    // Twice the movie's length plus 30 s: 1500 frames last 60 s, so the limit is 150 s. It is
    // compared with wall time in both modes, so a run that never signals its end still stops.
    const double limit = frames / 25.0 * 2 + 30;
    while (!g_ended && timer.Elapsed().wall < limit) {
        // With a driver the loop pushes the clock on without sleeping. Otherwise it only polls, so
        // the measured time can overrun the real end by about 20 ms.
        if (driver)
            driver->Advance(1000);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Read before the player is torn down, which keeps that work out of the result. After a
    // timeout the value is roughly the limit.
    double wall = timer.Elapsed().wall;
    zpbStop(player);
    zpbUnprepare(player);
    zpbClose(player);
    if (!g_ended)
        std::fprintf(stderr, "the playback did not end\n");
    return wall;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int frames = seconds * 25;
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/kn-bench-playback-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string movie = std::string(folder) + "/movie.avi";
    std::printf("making %d s of %dx%d Motion JPEG with PCM sound ...\n", seconds, kWidth, kHeight);
    if (benchtimer::RunTool({"ffmpeg",   "-y",
                             "-f",       "lavfi",
                             "-i",       "testsrc2=size=720x576:rate=25:duration=" + std::to_string(seconds),
                             "-f",       "lavfi",
                             "-i",       "sine=f=440:sample_rate=48000:duration=" + std::to_string(seconds),
                             "-ac",      "2",
                             "-c:v",     "mjpeg",
                             "-q:v",     "4",
                             "-pix_fmt", "yuvj420p",
                             "-c:a",     "pcm_s16le",
                             movie}) < 0) {
        std::fprintf(stderr, "ffmpeg could not make the movie\n");
        return 1;
    }
    // Set before the module is initialised, and replaces any value already in the environment.
    setenv("KINOVIA_AUDIO", "null", 1);
    if (!zpbInitialize())
        return 1;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Plain;
    wc.lpszClassName = "PlaybackBench";
    RegisterClass(&wc);
    HWND window = CreateWindowEx(0, "PlaybackBench", "playback", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                 nullptr, nullptr, nullptr, nullptr);
    for (int round = 1; round <= 2; ++round) {
        double real = Play(window, movie, frames, nullptr);
        int skipped = g_skipped;
        double free = 0;
        {
            // The inner scope ends the driver before ffmpeg is timed and before the next round's
            // real-speed run.
            kn::TestDriver driver;
            free = Play(window, movie, frames, &driver);
        }
        int freeSkipped = g_skipped;
        double peer = benchtimer::RunTool({"ffmpeg", "-threads", "1", "-i", movie, "-f", "null", "-"});
        // The shown figure is derived, not counted: 1500 frames with 12 skipped print as 1488
        // shown.
        std::printf("round %d: real speed %.1f s for %d frames: %d shown, %d skipped\n", round, real, frames,
                    frames - skipped, skipped);
        // The ratio is ffmpeg's time over ours, so above 1 the module was faster: 5 s against 10 s
        // for 1500 frames gives 300 fps, 150 fps and 2.00x.
        std::printf(
            "round %d: free-running %.2f s (%.0f fps, %d skipped), ffmpeg -threads 1 %.2f s (%.0f fps), "
            "ratio %.2fx\n",
            round, free, frames / free, freeSkipped, peer, frames / peer, peer / free);
    }
    DestroyWindow(window);
    zpbUninitialize();
    std::filesystem::remove_all(folder);
    return 0;
}
