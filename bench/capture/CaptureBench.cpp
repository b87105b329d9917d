// Capture through the capture manager and the DirectShow AVI plug-in.
//
// Throughput: the synthetic camera runs free at 720 x 576 MJPG until 1,500
// frames are in an AVI file, with the display mode off and with the
// preview on; in the same run, the same 1,500 frames (dumped first as an
// MJPEG stream) are copied into an AVI file by ffmpeg. Prints frames per
// second, processor time and the ratio (ours over ffmpeg's).
//
// Real time: 60 s (or the seconds given as the first argument) at 25 fps on
// the real clock, 720 x 576 YUY2 and MJPG, preview on, with sound. Prints
// the dropped frames the plug-in counts, the frames in the file and the
// gaps in their numbers.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/devices/video/MovieNumbers.h"
#include "platform/devices/video/SyntheticCamera.h"
#include "platform/suite/capmgr/CapMgr.h"
#include "platform/user/User.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Two measurements share one path: Start points the capture manager at a synthetic camera, Capture
// runs one blocking capture, and FileFrames reads the frame numbers back from the AVI file. While
// a capture runs, the manager calls Status, which finds the current Run through the global pointer
// that Capture sets and clears. Throughput stops by frame count through that callback, RealTime by
// the time limit in the request. Both end a session with zvcCaptureUninit before another Start,
// and main sets the environment before either runs.
constexpr int kFrames = 1500;

// User plus system time. RUSAGE_SELF covers all threads of this process; RUSAGE_CHILDREN counts
// only children that have ended and been waited for, so a difference is right only once the child
// is finished.
double ProcessorSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Run {
    int stopAt = 0;  // frames after which the capture is stopped; 0 none
    CAPSTATREC last{};
};
// Null outside Capture. Status is registered in Start, before a Run exists, so it has to cope with
// null.
Run* run = nullptr;

LONG CALLBACK Status(LONG kind, void* data) {
    if (!run)
        return 1;
    // The record is copied because the yield call below decides from the latest count. That count
    // can lag behind the camera, so a capture may end with somewhat more than stopAt frames.
    if (kind == CAPCB_PROGRESS && data)
        run->last = *static_cast<CAPSTATREC*>(data);
    // With stopAt 1500, a last count of 1499 goes on and 1500 answers 0, which ends the capture.
    // With stopAt 0 this test never holds.
    if (kind == CAPCB_YIELD && run->stopAt && run->last.dwFramesCaptured >= static_cast<DWORD>(run->stopAt))
        return 0;
    return 1;
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The class is registered and the window made on the first call only; later sessions get the same
// window as their parent.
HWND Host() {
    static HWND host = nullptr;
    if (!host) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = "CaptureBenchHost";
        RegisterClassA(&wc);
        host = CreateWindowExA(0, "CaptureBenchHost", "Capture", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 740, 600,
                               nullptr, nullptr, nullptr, nullptr);
    }
    return host;
}

// The camera string goes into the environment before the manager starts and connects. The
// connection is tried only if the initialisation succeeded.
bool Start(const std::string& camera) {
    setenv("KINOVIA_VIDEO_IN", camera.c_str(), 1);
    CAPMGRINITREC rec{};
    rec.hwndParent = Host();
    rec.dwStyle = WS_CHILD | WS_VISIBLE;
    rec.lpfnStatus = Status;
    std::snprintf(rec.szPlugin, sizeof rec.szPlugin, "dshowcapdev");
    if (!zvcCaptureInit("capbench.ini", &rec) || !zvcConnectDriver(0)) {
        std::printf("  the capture manager does not start with %s\n", camera.c_str());
        return false;
    }
    return true;
}

struct Result {
    bool ok = false;
    double seconds = 0, cpu = 0;
    CAPSTATREC last{};
};

// Blocks until the capture ends. Needs a successful Start. A stopAt of 0 leaves the end to
// limitMs, and Throughput does the reverse.
Result Capture(const std::string& file, int mode, int stopAt, DWORD limitMs, bool sound) {
    Result r;
    zvcSetMode(mode);
    if (sound) {
        // 16-bit stereo: 2 channels x 2 bytes make blocks of 4 bytes, and 44100 x 4 = 176,400
        // bytes per second.
        WAVEFORMATEX wf{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
        zvcSetAudioFormat(&wf);
    }
    Run state;
    state.stopAt = stopAt;
    // Points at a local, so it must be cleared before this function returns.
    run = &state;
    CAPFILEREQ request{};
    request.pszFile = file.c_str();
    // 1,000,000 / 40,000 = 25 fps.
    request.dwMicroSecPerFrame = 40000;
    request.fCaptureAudio = sound ? 1 : 0;
    request.dwTimeLimitMs = limitMs;
    // Processor time is read outside the wall clock readings at both ends, so getrusage does not
    // count in the seconds.
    const double cpu0 = ProcessorSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    r.ok = zvcCaptureVideo(&request) != 0;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.cpu = ProcessorSeconds(RUSAGE_SELF) - cpu0;
    // Replaces the last progress copy, so the counts reported are those after the capture and not
    // those of the last callback.
    zvcGetCurrentVideoState(0, &state.last);
    r.last = state.last;
    run = nullptr;
    return r;
}

// The numbers in the file: how many frames, and how many are missing
// between the first and the last.
void FileFrames(const std::string& file, size_t* frames, long long* gaps) {
    std::vector<int64_t> numbers;
    std::string error;
    *frames = 0;
    *gaps = 0;
    // On failure both results stay 0, so the caller still prints its row.
    if (!kn::devices::ReadMovieFrameNumbers(file, &numbers, &error)) {
        std::printf("  the file cannot be read: %s\n", error.c_str());
        return;
    }
    *frames = numbers.size();
    // Numbers 0, 1, 4 give 4 - 1 - 1 = 2 missing. Repeated or falling numbers add nothing, and
    // fewer than two frames give no gaps.
    for (size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] > numbers[i - 1] + 1)
            *gaps += numbers[i] - numbers[i - 1] - 1;
}

// What ffprobe makes of the file: the frames it decodes, or its complaint.
std::string ProbeFrames(const std::string& file) {
    // Standard error is joined to the output so that a complaint is returned as text. ffprobe
    // prints the fields in its own order, the rate before the count, whatever order they are asked
    // for in.
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_read_frames,avg_frame_rate -of csv=p=0 '" + file + "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe))
            out += line;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out.empty() ? "nothing" : "rate,frames " + out;
}

// The camera's first frames as one MJPEG stream.
bool DumpFrames(const std::string& path) {
    kn::devices::SimCameraOptions o;
    o.width = 720;
    o.height = 576;
    o.subtype = kn::devices::VideoSubtype::MJPG;
    kn::devices::SyntheticCamera camera(o);
    std::ofstream out(path, std::ios::binary);
    std::vector<uint8_t> frame;
    for (int i = 0; i < kFrames; ++i) {
        // Only the size returned is written, whatever the length of the vector. A raw MJPEG stream
        // is just the JPEG images end to end, with no container.
        size_t size = camera.MakeFrame(static_cast<uint32_t>(i), frame);
        if (!size)
            return false;
        out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(size));
    }
    // A failed open or write leaves the stream in a failed state, so this one test at the end
    // covers them all.
    return static_cast<bool>(out);
}

void Throughput(const std::string& folder) {
    std::printf("throughput: %d frames of 720 x 576 MJPG, the camera running free\n", kFrames);
    const std::string frames = folder + "/frames.mjpeg";
    // Stays 0 when there is no ffmpeg figure; the ratio is then printed as 0.00.
    double ffmpegFps = 0;
    if (!DumpFrames(frames)) {
        std::printf("  the frames cannot be dumped\n");
    } else {
        // The raw stream has no timestamps, so the rate is given here. The frames are copied
        // without decoding, and -nostdin keeps ffmpeg from waiting on the terminal.
        const std::string command = "ffmpeg -v error -nostdin -y -f mjpeg -framerate 25 -i '" + frames +
                                    "' -c copy -f avi '" + folder + "/ffmpeg.avi'";
        const double cpu0 = ProcessorSeconds(RUSAGE_CHILDREN);
        const auto start = Clock::now();
        // Waits for the shell and ffmpeg to end, which the children's processor time needs. The
        // seconds include starting both.
        const int status = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = ProcessorSeconds(RUSAGE_CHILDREN) - cpu0;
        if (status == 0) {
            ffmpegFps = kFrames / seconds;
            std::printf("  ffmpeg -c copy      %d frames in %.3f s, %.1f fps, processor %.3f s\n", kFrames, seconds,
                        ffmpegFps, cpu);
        } else {
            std::printf("  ffmpeg failed: %s\n", command.c_str());
        }
    }
    if (!Start("sim:size=720x576,format=MJPG,clock=free"))
        return;
    struct Row {
        const char* name;
        int mode;
    } rows[] = {{"preview off", CAPMODE_OFF}, {"preview on", CAPMODE_PREVIEW}};
    // One session serves both rows; only the display mode changes between them.
    for (const Row& row : rows) {
        const std::string file = folder + "/free.avi";
        Result r = Capture(file, row.mode, kFrames, 0, false);
        size_t written = 0;
        long long gaps = 0;
        FileFrames(file, &written, &gaps);
        // Counts the frames found in the file, not kFrames: 1,520 frames in 0.8 s are 1,900 fps,
        // and against 3,800 from ffmpeg the ratio is 0.50.
        const double fps = r.seconds > 0 ? static_cast<double>(written) / r.seconds : 0;
        std::printf("  capture %-11s %zu frames in %.3f s, %.1f fps, processor %.3f s, dropped %lu, %lld missing "
                    "in their numbers, %s; ratio %.2f\n",
                    row.name, written, r.seconds, fps, r.cpu, static_cast<unsigned long>(r.last.dwFramesDropped), gaps,
                    r.ok ? "answered 1" : "answered 0", ffmpegFps > 0 ? fps / ffmpegFps : 0.0);
        std::printf("    ffprobe decodes %s\n", ProbeFrames(file).c_str());
        fs::remove(file);
    }
    zvcCaptureUninit();
}

void RealTime(const std::string& folder, int seconds) {
    std::printf("real time: %d s at 25 fps of 720 x 576, preview on, with sound\n", seconds);
    // The format is part of the camera string, so each one needs its own session.
    for (const char* format : {"YUY2", "MJPG"}) {
        if (!Start(std::string("sim:size=720x576,fps=25,format=") + format))
            continue;
        const std::string file = folder + "/realtime.avi";
        // No frame limit: 60 s becomes a time limit of 60,000 ms, for a goal of 60 x 25 = 1,500
        // frames.
        Result r = Capture(file, CAPMODE_PREVIEW, 0, static_cast<DWORD>(seconds) * 1000, true);
        size_t written = 0;
        long long gaps = 0;
        FileFrames(file, &written, &gaps);
        std::printf("  %-5s %s in %.1f s: captured %lu, dropped %lu; the file holds %zu frames (goal %d +- 1), "
                    "%lld missing in their numbers; processor %.1f s\n",
                    format, r.ok ? "answered 1" : "answered 0", r.seconds,
                    static_cast<unsigned long>(r.last.dwFramesCaptured),
                    static_cast<unsigned long>(r.last.dwFramesDropped), written, seconds * 25, gaps, r.cpu);
        fs::remove(file);
        zvcCaptureUninit();
    }
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1 second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    // mkdtemp writes the name into this array, so it cannot be a string constant.
    char pattern[] = "/tmp/capture-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::printf("no scratch folder\n");
        return 1;
    }
    const std::string folder = pattern;
    fs::create_directories(folder + "/root");
    setenv("KINOVIA_ROOT", (folder + "/root").c_str(), 1);
    // The last argument 0 keeps a value the user has already set; the null device is only the
    // default.
    setenv("KINOVIA_AUDIO", "null", 0);
    std::printf("bench capture\n");
    Throughput(folder);
    RealTime(folder, seconds);
    std::error_code ec;
    // With the error code given, a failed removal does not throw and the results stand.
    fs::remove_all(folder, ec);
    return 0;
}
