// The Video for Windows capture window over the synthetic cameras, on the
// test driver's clock: the driver list, connecting, the formats, grabs for
// the frame callback and the streaming capture with its callbacks.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "platform/devices/video/TestPattern.h"
#include "platform/mm/avicap/AviCap.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

// What the capture callbacks record during a test. They receive only the window and their data, so
// they reach this record through the global pointer below. The frame callback adds to the events
// and numbers, the stream callback adds to the numbers and the frame count, and the yield callback
// reads that count to decide whether to go on. A stopAfter of 0 sets no limit.
struct Seen {
    std::vector<std::string> events;
    std::vector<int64_t> numbers;
    int stopAfter = 0; // frames after which the yield answers FALSE
    int frames = 0;
};
// Valid from SetUp to TearDown. The callbacks use it without a check, so none of them may run
// while it is null.
Seen* seen = nullptr;

// Reads the frame number out of the picture itself. The format is fixed here and must match the
// size and format SetUp gives the camera, or the bytes are read with the wrong layout.
int64_t NumberOf(const VIDEOHDR* h) {
    kn::devices::VideoFormat f{kn::devices::VideoSubtype::YUY2, 320, 240, 1, 25};
    return kn::devices::ReadPatternNumber(f, h->lpData, h->dwBytesUsed);
}

LRESULT CALLBACK OnFrame(HWND, LPVIDEOHDR h) {
    seen->events.push_back("frame");
    seen->numbers.push_back(NumberOf(h));
    return TRUE;
}
// Counts the frame as well as noting its number, because OnYield compares this count with
// stopAfter.
LRESULT CALLBACK OnStream(HWND, LPVIDEOHDR h) {
    ++seen->frames;
    seen->numbers.push_back(NumberOf(h));
    return TRUE;
}
// IDS_CAP_STAT_VIDEOCURRENT is 510 and can arrive for frame after frame, so direct repeats are
// folded into one entry. Only neighbours are folded: 510, 510, capturing, 510 is kept as 510,
// capturing, 510.
LRESULT CALLBACK OnStatus(HWND, int id, LPCSTR) {
    if (id != IDS_CAP_STAT_VIDEOCURRENT || seen->events.empty() || seen->events.back() != "510")
        seen->events.push_back(std::to_string(id));
    return TRUE;
}
// Splits on newlines and drops empty lines: "12\n\n34" gives "12" and "34".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Text without a final newline still yields its last line; start then moves past the end
        // and the loop stops.
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Points at a local vector of the sound test, which must set it before it installs OnWave.
std::vector<BYTE>* sound = nullptr;
// Appends dwBytesRecorded bytes and not the buffer's full length, so a partly filled buffer adds
// no stale bytes to the sound.
LRESULT CALLBACK OnWave(HWND, LPWAVEHDR h) {
    sound->insert(sound->end(), reinterpret_cast<BYTE*>(h->lpData),
                  reinterpret_cast<BYTE*>(h->lpData) + h->dwBytesRecorded);
    return TRUE;
}
// Points at a local list of the running test and has to be set before OnError is installed.
std::vector<std::string>* errors = nullptr;
// Keeps every id, repeats included, so the tests that compare the whole list also prove that an
// error was reported just once.
LRESULT CALLBACK OnError(HWND, int id, LPCSTR) {
    errors->push_back(std::to_string(id));
    return TRUE;
}
// TRUE lets the capture go on. With stopAfter at 10, a count of 9 still answers TRUE and a count
// of 10 answers FALSE; with 0 the answer is TRUE at any count.
LRESULT CALLBACK OnYield(HWND) { return !seen->stopAfter || seen->frames < seen->stopAfter; }
// Answers TRUE in each state, so the capture is never held back or ended from here. Every pre-roll
// call is noted, while direct repeats of the capturing state are folded as in OnStatus.
LRESULT CALLBACK OnControl(HWND, int state) {
    if (state == CONTROLCALLBACK_PREROLL || seen->events.empty() || seen->events.back() != "capturing")
        seen->events.push_back(state == CONTROLCALLBACK_PREROLL ? "preroll" : "capturing");
    return TRUE;
}

// Gives each test a new capture window, a child of a plain host window, over one synthetic camera.
// The test driver is a member and not a local of SetUp, so it exists before the windows are made
// and outlives their destruction in TearDown.
class CaptureWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Size and format repeat what NumberOf assumes; change them together.
        setenv("KINOVIA_VIDEO_IN", "sim:size=320x240,format=YUY2", 1);
        seen = &seen_;
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "CaptureWindowTestHost";
        // The result is not looked at, since SetUp runs for every test and an earlier one may
        // already have registered the class.
        RegisterClassA(&wc);
        parent_ = CreateWindowExA(0, "CaptureWindowTestHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 340,
                                  280, nullptr, nullptr, nullptr, nullptr);
        window_ = capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, parent_, 999);
        // If this fails, gtest skips the test body but still runs TearDown.
        ASSERT_NE(window_, nullptr);
        EXPECT_EQ(GetDlgCtrlID(window_), 999);
    }
    void TearDown() override {
        // The child goes first: destroying the host would destroy its children too and leave
        // window_ naming a dead window. The record is detached only after both are gone.
        DestroyWindow(window_);
        DestroyWindow(parent_);
        seen = nullptr;
        // Goes back to the plain camera, so that this size and format do not carry over to later
        // tests in the same process.
        setenv("KINOVIA_VIDEO_IN", "sim", 1);
    }
    // SendMessageA returns only when the window has handled the message, so a test can check
    // results and records on its next line.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageA(window_, message, wParam, lParam);
    }
    // Chosen when the last argument is a typed pointer, such as a structure to fill or a file
    // name; callbacks are cast to LPARAM by hand and take the overload above.
    template <class T> LRESULT Send(UINT message, WPARAM wParam, T* p) {
        return SendMessageA(window_, message, wParam, reinterpret_cast<LPARAM>(p));
    }

    kn::TestDriver driver_;
    HWND parent_ = nullptr;
    HWND window_ = nullptr;
    Seen seen_;
};

TEST_F(CaptureWindowTest, TheFirstTenDevicesAreDrivers) {
    std::string list;
    for (int i = 0; i < 11; ++i)
        list += std::string(i ? "," : "") + "sim:name=Camera " + std::to_string(i);
    // The window was made in SetUp when there was one camera, so connecting to index 9 below can
    // only succeed if the list is read again after this change.
    setenv("KINOVIA_VIDEO_IN", list.c_str(), 1);
    char name[128], version[256];
    for (UINT i = 0; i < 10; ++i) {
        ASSERT_TRUE(capGetDriverDescriptionA(i, name, sizeof name, version, sizeof version)) << i;
        EXPECT_EQ(std::string(name), "Camera " + std::to_string(i));
    }
    // An eleventh camera is configured, but indexes end at 9 for the description and for
    // connecting alike.
    EXPECT_FALSE(capGetDriverDescriptionA(10, name, sizeof name, version, sizeof version));
    EXPECT_TRUE(Send(WM_CAP_DRIVER_CONNECT, 9));
    EXPECT_FALSE(Send(WM_CAP_DRIVER_CONNECT, 10));
}

TEST_F(CaptureWindowTest, ConnectingGivesTheCapsAndTheFormat) {
    CAPDRIVERCAPS caps{};
    EXPECT_FALSE(Send(WM_CAP_DRIVER_GET_CAPS, sizeof caps, &caps)) << "nothing connected";
    // SetUp configures a single camera, so index 1 names nothing.
    EXPECT_FALSE(Send(WM_CAP_DRIVER_CONNECT, 1));
    ASSERT_TRUE(Send(WM_CAP_DRIVER_CONNECT, 0));
    ASSERT_TRUE(Send(WM_CAP_DRIVER_GET_CAPS, sizeof caps, &caps));
    EXPECT_FALSE(caps.fHasOverlay);
    EXPECT_TRUE(caps.fCaptureInitialized);
    // Agrees with the capabilities just read, which report no overlay.
    EXPECT_FALSE(Send(WM_CAP_SET_OVERLAY, TRUE));
    BITMAPINFOHEADER h{};
    // Without a buffer the message answers the size the format needs; with one it answers the size
    // it wrote.
    ASSERT_EQ(Send(WM_CAP_GET_VIDEOFORMAT), static_cast<LRESULT>(sizeof h));
    ASSERT_EQ(Send(WM_CAP_GET_VIDEOFORMAT, sizeof h, &h), static_cast<LRESULT>(sizeof h));
    EXPECT_EQ(h.biWidth, 320);
    EXPECT_EQ(h.biHeight, 240);
    EXPECT_EQ(h.biCompression, mmioFOURCC('Y', 'U', 'Y', '2'));
    // YUY2 packs two pixels into four bytes, hence 16 bits a pixel.
    EXPECT_EQ(h.biBitCount, 16);
    CAPSTATUS st{};
    ASSERT_TRUE(Send(WM_CAP_GET_STATUS, sizeof st, &st));
    EXPECT_EQ(st.uiImageWidth, 320u);
    EXPECT_FALSE(st.fCapturingNow);
    EXPECT_TRUE(Send(WM_CAP_DRIVER_DISCONNECT));
    // The first disconnect left nothing connected, so the second is refused.
    EXPECT_FALSE(Send(WM_CAP_DRIVER_DISCONNECT));
}

// Each grab hands the device's next frame to the frame callback; the
// numbers of the camera's frames never go back.
TEST_F(CaptureWindowTest, GrabsGoToTheFrameCallback) {
    ASSERT_TRUE(Send(WM_CAP_DRIVER_CONNECT, 0));
    ASSERT_TRUE(Send(WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<LPARAM>(OnFrame)));
    // The rate is in milliseconds: 40 means 25 pictures a second.
    ASSERT_TRUE(Send(WM_CAP_SET_PREVIEWRATE, 40));
    ASSERT_TRUE(Send(WM_CAP_SET_PREVIEW, TRUE));
    driver_.Advance(200);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Send(WM_CAP_GRAB_FRAME_NOSTOP));
        // Two preview periods pass between grabs, time enough for the camera to reach a later
        // frame.
        driver_.Advance(80);
    }
    // One call for each grab: the preview has been running all the while, and its own pictures
    // must not reach the frame callback.
    ASSERT_EQ(seen_.numbers.size(), 3u);
    for (size_t i = 0; i < seen_.numbers.size(); ++i) {
        EXPECT_GE(seen_.numbers[i], 0);
        if (i) {
            // Later, but not necessarily the next number, since the camera's frames between two
            // grabs are passed over.
            EXPECT_GT(seen_.numbers[i], seen_.numbers[i - 1]);
        }
    }
    CAPSTATUS st{};
    Send(WM_CAP_GET_STATUS, sizeof st, &st);
    EXPECT_TRUE(st.fLiveWindow);
    ASSERT_TRUE(Send(WM_CAP_GRAB_FRAME));
    Send(WM_CAP_GET_STATUS, sizeof st, &st);
    EXPECT_FALSE(st.fLiveWindow) << "a grab that stops ends the preview";
    // A stopped window still grabs: the device starts for the frame.
    ASSERT_TRUE(Send(WM_CAP_GRAB_FRAME_NOSTOP));
    // Three grabs in the loop, the one that stopped the preview and the one after it.
    EXPECT_EQ(seen_.numbers.size(), 5u);
}

// The streaming capture: pre-roll, then frames with their status, the
// yield and capture-control calls between them, until the time limit.
TEST_F(CaptureWindowTest, TheStreamingCaptureRunsToItsLimit) {
    ASSERT_TRUE(Send(WM_CAP_DRIVER_CONNECT, 0));
    Send(WM_CAP_SET_CALLBACK_VIDEOSTREAM, 0, reinterpret_cast<LPARAM>(OnStream));
    Send(WM_CAP_SET_CALLBACK_STATUS, 0, reinterpret_cast<LPARAM>(OnStatus));
    Send(WM_CAP_SET_CALLBACK_YIELD, 0, reinterpret_cast<LPARAM>(OnYield));
    Send(WM_CAP_SET_CALLBACK_CAPCONTROL, 0, reinterpret_cast<LPARAM>(OnControl));
    CAPTUREPARMS setup{};
    // The current setup is read first, so that the fields the test does not change keep the
    // window's own values.
    ASSERT_TRUE(Send(WM_CAP_GET_SEQUENCE_SETUP, sizeof setup, &setup));
    // 40000 microseconds a frame is 25 frames a second, so the limit of two seconds gives the 50
    // frames expected below.
    setup.dwRequestMicroSecPerFrame = 40000;
    setup.fLimitEnabled = TRUE;
    setup.wTimeLimit = 2;
    ASSERT_TRUE(Send(WM_CAP_SET_SEQUENCE_SETUP, sizeof setup, &setup));
    // The whole capture runs inside this message: when it returns, the callbacks have been called
    // and their records are complete.
    ASSERT_TRUE(Send(WM_CAP_SEQUENCE_NOFILE));
    EXPECT_NEAR(seen_.frames, 50, 1);
    // Numbers one apart show that no camera frame was lost, repeated or handed over out of order.
    for (size_t i = 1; i < seen_.numbers.size(); ++i)
        EXPECT_EQ(seen_.numbers[i], seen_.numbers[i - 1] + 1) << i;
    ASSERT_GE(seen_.events.size(), 5u);
    // 300 is IDS_CAP_BEGIN and 301 is IDS_CAP_END; the two must enclose everything else.
    EXPECT_EQ(seen_.events[0], "300");
    EXPECT_EQ(seen_.events[1], "preroll");
    EXPECT_NE(std::find(seen_.events.begin(), seen_.events.end(), "510"), seen_.events.end());
    EXPECT_NE(std::find(seen_.events.begin(), seen_.events.end(), "capturing"), seen_.events.end());
    EXPECT_EQ(seen_.events.back(), "301");
    CAPSTATUS st{};
    Send(WM_CAP_GET_STATUS, sizeof st, &st);
    EXPECT_EQ(st.dwCurrentVideoFrame, static_cast<DWORD>(seen_.frames));
    EXPECT_EQ(st.dwCurrentVideoFramesDropped, 0u);
    // The tolerance of 40 ms is one frame, the same as for the count above.
    EXPECT_NEAR(st.dwCurrentTimeElapsedMS, 2000, 40);

    // A yield answering FALSE ends it early.
    seen_ = Seen{};
    // Set after the record is cleared, as clearing puts it back to 0. The record stays at the same
    // address, so the callbacks still reach it, and the window keeps its callbacks and setup for
    // the second run.
    seen_.stopAfter = 10;
    ASSERT_TRUE(Send(WM_CAP_SEQUENCE_NOFILE));
    EXPECT_GE(seen_.frames, 10);
    // Leaves room for up to two frames to arrive between the tenth and the end of the capture.
    EXPECT_LE(seen_.frames, 12);
}

// With fCaptureAudio the window records the wave input in its audio format
// beside the pictures: here ALSA's file plug-in, whose every frame holds its
// number, so the sound handed over shows its order and its length.
TEST_F(CaptureWindowTest, ACaptureWithSoundHandsOverTheWaveInput) {
    const std::string folder = kntest::ScratchFolder("capwin-sound");
    const std::string input = folder + "/in.raw", config = folder + "/asound.conf";
    // Four seconds of input for a capture of two, so the file does not run out first.
    const uint32_t total = 48000 * 4;
    // A frame of 16-bit stereo takes four bytes, exactly one uint32_t, so each frame can carry its
    // own number.
    std::vector<BYTE> file(total * 4);
    for (uint32_t n = 0; n < total; ++n)
        std::memcpy(file.data() + n * 4, &n, 4);
    // The unnamed stream is closed at the end of the statement, so the file is complete before
    // ALSA opens it. The same holds for the configuration below.
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                 static_cast<std::streamsize>(file.size()));
    // ALSA_CONFIG_PATH replaces the standard configuration, so that one is included first. The
    // null slave needs no sound card, and infile supplies what the device records.
    std::ofstream(config) << "</usr/share/alsa/alsa.conf>\n"
                          << "pcm.kncapwin_in { type file slave.pcm \"null\" file \"" << folder
                          << "/unused.raw\" infile \"" << input << "\" format \"raw\" }\n";
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    setenv("KINOVIA_AUDIO", "alsa", 1);
    setenv("KINOVIA_AUDIO_IN", "kncapwin_in", 1);
    // A destructor puts the environment back on every way out, including the skip and a failed
    // ASSERT, and also undoes the "none" set near the end.
    struct Restore {
        ~Restore() {
            setenv("KINOVIA_AUDIO", "null", 1);
            unsetenv("KINOVIA_AUDIO_IN");
            unsetenv("ALSA_CONFIG_PATH");
        }
    } restore;
    // A frame is 2 channels of 16 bits, 4 bytes, and 48000 of them make 192000 bytes a second.
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    // Tries the input once, so a machine without the plug-in skips the test. It is closed again
    // before the window opens the input for itself.
    HWAVEIN probe = nullptr;
    if (waveInOpen(&probe, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        GTEST_SKIP() << "no ALSA input through the file plug-in";
    waveInClose(probe);

    std::vector<BYTE> got;
    std::vector<std::string> errorIds;
    sound = &got;
    errors = &errorIds;
    ASSERT_TRUE(Send(WM_CAP_DRIVER_CONNECT, 0));
    ASSERT_TRUE(Send(WM_CAP_SET_AUDIOFORMAT, sizeof format, &format));
    Send(WM_CAP_SET_CALLBACK_VIDEOSTREAM, 0, reinterpret_cast<LPARAM>(OnStream));
    Send(WM_CAP_SET_CALLBACK_WAVESTREAM, 0, reinterpret_cast<LPARAM>(OnWave));
    Send(WM_CAP_SET_CALLBACK_ERROR, 0, reinterpret_cast<LPARAM>(OnError));
    CAPTUREPARMS setup{};
    ASSERT_TRUE(Send(WM_CAP_GET_SEQUENCE_SETUP, sizeof setup, &setup));
    setup.dwRequestMicroSecPerFrame = 40000;
    setup.fLimitEnabled = TRUE;
    setup.wTimeLimit = 2;
    setup.fCaptureAudio = TRUE;
    ASSERT_TRUE(Send(WM_CAP_SET_SEQUENCE_SETUP, sizeof setup, &setup));
    ASSERT_TRUE(Send(WM_CAP_SEQUENCE_NOFILE));
    EXPECT_TRUE(errorIds.empty());
    EXPECT_NEAR(seen_.frames, 50, 1);
    // Four bytes to a frame: a remainder would mean that a frame was cut apart.
    ASSERT_EQ(got.size() % 4, 0u);
    const size_t frames = got.size() / 4;
    // 48000 frames a second for two seconds; the tolerance of 4800 is a tenth of a second.
    EXPECT_NEAR(static_cast<double>(frames), 96000.0, 4800.0) << "two seconds of sound";
    // The input from its first frame on, each frame later than the one before.
    ASSERT_GT(frames, 0u);
    uint32_t previous = 0;
    std::memcpy(&previous, got.data(), 4);
    // Number 0 comes first, so nothing was lost at the start.
    EXPECT_EQ(previous, 0u);
    for (size_t i = 1; i < frames; ++i) {
        uint32_t n = 0;
        std::memcpy(&n, got.data() + i * 4, 4);
        // Gaps are allowed, but repeats and steps back are not. ASSERT stops at the first bad
        // frame instead of reporting thousands.
        ASSERT_GT(n, previous) << "frame " << i;
        previous = n;
    }
    CAPSTATUS st{};
    Send(WM_CAP_GET_STATUS, sizeof st, &st);
    // The status counts sample frames, not bytes and not the samples of each channel.
    EXPECT_EQ(st.dwCurrentWaveSamples, frames);

    // Without a sound input the pictures are captured all the same, and the
    // error callback says why there is no sound.
    setenv("KINOVIA_AUDIO", "none", 1);
    got.clear();
    seen_ = Seen{};
    ASSERT_TRUE(Send(WM_CAP_SEQUENCE_NOFILE));
    // The list was still empty after the first capture, so this single entry comes from the second
    // one.
    EXPECT_EQ(errorIds, std::vector<std::string>{std::to_string(IDS_CAP_WAVE_OPEN_ERROR)});
    EXPECT_TRUE(got.empty());
    EXPECT_NEAR(seen_.frames, 50, 1);
}

// WM_CAP_SEQUENCE writes the device's frames and the sound into the
// capture file, an AVI that ffprobe reads at the capture's rate.
TEST_F(CaptureWindowTest, ASequenceWritesTheCaptureFile) {
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    std::vector<std::string> errorIds;
    errors = &errorIds;
    ASSERT_TRUE(Send(WM_CAP_DRIVER_CONNECT, 0));
    Send(WM_CAP_SET_CALLBACK_ERROR, 0, reinterpret_cast<LPARAM>(OnError));
    Send(WM_CAP_SET_CALLBACK_VIDEOSTREAM, 0, reinterpret_cast<LPARAM>(OnStream));
    // 22050 frames of 4 bytes make 88200 bytes a second.
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    ASSERT_TRUE(Send(WM_CAP_SET_AUDIOFORMAT, sizeof format, &format));
    CAPTUREPARMS setup{};
    ASSERT_TRUE(Send(WM_CAP_GET_SEQUENCE_SETUP, sizeof setup, &setup));
    setup.dwRequestMicroSecPerFrame = 40000;
    setup.fLimitEnabled = TRUE;
    setup.wTimeLimit = 2;
    setup.fCaptureAudio = TRUE;
    ASSERT_TRUE(Send(WM_CAP_SET_SEQUENCE_SETUP, sizeof setup, &setup));
    const std::string file = kntest::ScratchFolder("capwin-file") + "/take.avi";
    ASSERT_TRUE(Send(WM_CAP_FILE_SET_CAPTURE_FILE, 0, file.c_str()));
    ASSERT_TRUE(Send(WM_CAP_SEQUENCE));
    EXPECT_TRUE(errorIds.empty());
    EXPECT_NEAR(seen_.frames, 50, 1);
    // Answers only the first line of ffprobe's output, enough for one stream's entries. It checks
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    auto probe = [&](const char* streams, const char* entries) {
        std::string out;
        EXPECT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", streams,
                                   "-show_entries", entries, "-of", "csv=p=0", file},
                                  &out),
                  0);
        return out.substr(0, out.find_first_of("\r\n"));
    };
    // yuyv422 is ffprobe's name for YUY2, and 25/1 is the rate of 40000 microseconds a frame.
    EXPECT_EQ(probe("v:0", "stream=codec_name,width,height,pix_fmt,r_frame_rate"),
              "rawvideo,320,240,yuyv422,25/1");
    // The file must hold exactly as many pictures as the stream callback was given.
    EXPECT_EQ(probe("v:0", "stream=nb_read_frames"), std::to_string(seen_.frames));
    EXPECT_EQ(probe("a:0", "stream=codec_name,sample_rate,channels"), "pcm_s16le,22050,2");
    std::string packets;
    // Run directly and not through probe, since there is a line for each packet and all of them
    // are needed.
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                               "packet=size", "-of", "csv=p=0", file},
                              &packets),
              0);
    const std::vector<std::string> sizes = Lines(packets);
    const double bytes = std::accumulate(sizes.begin(), sizes.end(), 0.0,
                                         [](double sum, const std::string& l) { return sum + std::atof(l.c_str()); });
    // Two seconds are 176400 bytes; the tolerance of 0.1 is 8820 bytes.
    EXPECT_NEAR(bytes / format.nAvgBytesPerSec, 2.0, 0.1) << "two seconds of sound";

    // A full disk (a file size limit of 1 MB) ends the capture with its
    // reason; the frames written stay readable.
    seen_ = Seen{};
    const std::string full = kntest::ScratchFolder("capwin-file") + "/full.avi";
    ASSERT_TRUE(Send(WM_CAP_FILE_SET_CAPTURE_FILE, 0, full.c_str()));
    rlimit before{};
    // The limit holds for the whole process, so the old one is kept to be put back.
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limit = before;
    // Only the soft limit is lowered, which lets the process raise it again without privileges. A
    // frame takes 320 * 240 * 2 = 153600 bytes, so six fit into 1048576 and a seventh does not,
    // well under the ten checked below.
    limit.rlim_cur = 1 << 20;
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error the capture can report.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    // The result is kept and checked later, since a failed ASSERT here would return with the limit
    // still in force.
    const LRESULT fullResult = Send(WM_CAP_SEQUENCE);
    // The limit is lifted before the signal's handling is put back, so at no moment can a write
    // run into the limit with the default action.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(fullResult);
    EXPECT_EQ(errorIds, std::vector<std::string>{std::to_string(IDS_CAP_FILE_WRITE_ERROR)});
    EXPECT_LT(seen_.frames, 10) << "the capture stopped at the limit";
    std::string written;
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                               "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", full},
                              &written),
              0);
    EXPECT_GE(std::atoi(written.c_str()), 1);
    // The next comparison expects only the error of the next capture.
    errorIds.clear();

    // A file that cannot be made: nothing is captured, the error callback
    // says why.
    seen_ = Seen{};
    // The folder "missing" is never made, so the file cannot be created in it.
    const std::string nowhere = kntest::ScratchFolder("capwin-file") + "/missing/take.avi";
    ASSERT_TRUE(Send(WM_CAP_FILE_SET_CAPTURE_FILE, 0, nowhere.c_str()));
    EXPECT_FALSE(Send(WM_CAP_SEQUENCE));
    EXPECT_EQ(errorIds, std::vector<std::string>{std::to_string(IDS_CAP_FILE_OPEN_ERROR)});
    EXPECT_EQ(seen_.frames, 0);
}

} // namespace
