// The AVI build of the DirectShow capture plug-in over the synthetic
// cameras, driven through its entry point as the capture manager drives
// it: the dispatch rules, connecting and previewing, grabs, crossbar
// routing and tuning, captures to AVI files and device changes.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/plugins/capif/CapPlugin.h"
#include "capture/plugins/dshowcap/AviChunks.h"
#include "capture/plugins/dshowcap/tests/PluginHost.h"
#include "platform/devices/firewire/TestDvFile.h"
#include "platform/devices/video/MovieNumbers.h"
#include "platform/devices/video/SyntheticCamera.h"
#include "platform/devices/video/TestPattern.h"
#include "platform/directshow/DShow.h"
#include "platform/directshow/capture/DvCapture.h"
#include "platform/directshow/capture/VideoCapture.h"
#include "platform/directshow/core/ComPtr.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/user/PropertySheet.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using captest::Callback;

// A path that cannot be opened gives an empty vector, not an error, so the tests assert a minimum
// size before they read at fixed offsets. Binary mode keeps the bytes as they are on disk.
std::vector<BYTE> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Needs four readable bytes at p. The top byte is cast before its shift because it would otherwise
// be promoted to int, where a shift by 24 can reach the sign bit. The bytes 38 00 00 00 (hex) give
// 56.
DWORD Le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

// The frame numbers stamped into a take, which must follow one another
// without a gap (a frame lost or written twice shows as a jump).
void ReadGaplessFrameNumbers(const std::string& file, std::vector<int64_t>* numbers) {
    std::string error;
    // An ASSERT in a helper returns from the helper alone, so the callers wrap this function in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(file, numbers, &error)) << error;
    // Compares neighbours from the second entry on: 7, 8, 10 fails at index 2. An empty or
    // one-frame list passes, so the callers check the number of frames themselves.
    for (size_t i = 1; i < numbers->size(); ++i)
        EXPECT_EQ((*numbers)[i], (*numbers)[i - 1] + 1) << "no gap at " << i;
}

// Fetches the platform's device list anew at each call. The answer is null when n is past the list
// or when that device is not a synthetic camera, and the raw pointer gives the caller no
// ownership.
kn::devices::SyntheticCamera* Camera(size_t n = 0) {
    auto devices = kn::dshow::VideoInputDevices();
    return n < devices.size() ? dynamic_cast<kn::devices::SyntheticCamera*>(devices[n].get()) : nullptr;
}

// Each test gets a freshly opened plug-in that is not yet initialised. A test that wants other
// devices or settings writes them first and then calls Init or InitAndPreview itself.
class DShowCapTest : public ::testing::Test, protected captest::PluginHost {
protected:
    void SetUp() override {
        // YUY2 takes two bytes a pixel, so a frame is 320 x 240 x 2 = 153,600 bytes. The full-disk
        // test derives its file size limit from this, so a change of size or format here must be
        // carried over there.
        setenv("KINOVIA_VIDEO_IN", "sim:size=320x240,format=YUY2", 1);
        Open("dshowcapdev");
    }
    void TearDown() override {
        Close();
        // The environment belongs to the whole process, so the variable goes back to the plain
        // camera here. Otherwise a test that runs later would inherit the camera list of this one.
        setenv("KINOVIA_VIDEO_IN", "sim", 1);
    }
    // The folder is shared by the captures of these tests, so two cases that must not overwrite
    // each other's file need different names.
    std::string File(const char* name) { return kntest::ScratchFolder("capture") + "/" + name; }
};

TEST_F(DShowCapTest, DispatchFollowsTheInterfaceRules) {
    // Before init most ids do nothing and answer 1.
    EXPECT_EQ(Call(CAPFN_CONNECT, 0), 1);
    Init();
    EXPECT_EQ(init_.dwPluginWord, static_cast<DWORD>(CAPINIT_PLUGIN_WORD));
    // Ids that have no effect in this build. They must still answer 1 and leave the error code at
    // 0, so a host may call them without checking for support.
    struct Case {
        LONG id;
        LONG answer;
    } cases[] = {{0, 1}, {33, 1}, {CAPFN_GET_PALETTE, 1}, {CAPFN_PASTE_PALETTE, 1}, {CAPFN_FRAME_OPEN, 1},
                 {CAPFN_FRAME_CAPTURE, 1}, {CAPFN_FRAME_CLOSE, 1}, {CAPFN_PAL_MANUAL, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.id, 0), c.answer) << c.id;
        EXPECT_EQ(Error(), 0) << c.id;  // the call cleared the code
    }
    // An index outside the list leaves the record alone.
    CAPDRVDESC desc;
    // The fill pattern makes a write into the name visible: if the plug-in cleared or filled the
    // record for a bad index, the first byte would no longer be 0x5A.
    std::memset(&desc, 0x5A, sizeof desc);
    // One camera is listed, so -1 and 1 are the nearest invalid indexes on either side of the
    // valid index 0.
    for (LONG index : {-1L, 1L}) {
        desc.nIndex = index;
        EXPECT_EQ(Call(CAPFN_GET_DRIVER_DESC, &desc), 0);
        EXPECT_EQ(static_cast<unsigned char>(desc.szName[0]), 0x5A);
    }
    desc.nIndex = 0;
    ASSERT_EQ(Call(CAPFN_GET_DRIVER_DESC, &desc), 1);
    EXPECT_STREQ(desc.szName, "Kinovia Test Camera");
    EXPECT_STREQ(desc.szVersion, "");

    // Starts as a non-empty text, so the empty string checked below can only have been written by
    // the call. The flags that follow start with all bits set for the same reason.
    char ext[40] = "x";
    ASSERT_EQ(Call(CAPFN_GET_EXTENSION, ext), 1);
    EXPECT_STREQ(ext, "");
    DWORD caps = 0xFFFFFFFF;
    ASSERT_EQ(Call(CAPFN_GET_CAPS, &caps), 1);
    EXPECT_EQ(caps, 0u);

    // With one camera in the list, 5 is out of range. The failed connect leaves the plug-in
    // usable: the code and its text can be read, and the connect to device 0 further down
    // succeeds.
    EXPECT_EQ(Call(CAPFN_CONNECT, 5), 0);
    EXPECT_EQ(Error(), 2002);
    char* text = nullptr;
    ASSERT_EQ(Call(CAPFN_GET_ERROR_TEXT, &text), 1);
    EXPECT_STREQ(text, "The capture device number is not valid.");

    ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1);
    ASSERT_EQ(Call(CAPFN_GET_CAPS, &caps), 1);
    EXPECT_EQ(caps & CAPF_OWN_AUDIO_FORMAT, 0u);
    EXPECT_NE(caps & CAPF_GRAB, 0u);
    EXPECT_NE(caps & CAPF_WDM, 0u);
    EXPECT_NE(caps & CAPF_DLG_PROPERTIES, 0u);
    // The same buffer was emptied by the call before the connect, so the text found now shows that
    // the extension depends on a connected device.
    ASSERT_EQ(Call(CAPFN_GET_EXTENSION, ext), 1);
    EXPECT_STREQ(ext, "AVI");
    // The AVI build has no settings dialog.
    EXPECT_EQ(Call(CAPFN_DLG_SETTINGS), 0);
    EXPECT_EQ(Error(), 2008);
    // The name of the AVI build.
    CAPPLUGINNAME name{};
    ASSERT_EQ(Call(CAPFN_GET_NAME, &name), 1);
    EXPECT_STREQ(name.szName, "DirectShow AVI Capture");

    // Two video formats in a row: the second replaces the first.
    BITMAPINFOHEADER* first = nullptr;
    BITMAPINFOHEADER* second = nullptr;
    ASSERT_EQ(Call(CAPFN_GET_VIDEO_FORMAT, &first), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->biWidth, 320);
    EXPECT_EQ(first->biHeight, 240);
    EXPECT_EQ(first->biCompression, mmioFOURCC('Y', 'U', 'Y', '2'));
    ASSERT_EQ(Call(CAPFN_GET_VIDEO_FORMAT, &second), 1);
    // Only the second pointer is read from here on. The first one must be treated as stale once
    // the second call has returned, and a host that wants to keep a format has to copy it.
    EXPECT_EQ(second->biWidth, 320);
}

TEST_F(DShowCapTest, OnlyTheFirstTenCamerasAreListed) {
    // One entry plus ten more in the loop makes eleven cameras, one past the ten that the driver
    // list holds. The count must stop at 10 and not fail.
    std::string list = "sim";
    for (int i = 0; i < 10; ++i)
        list += ",sim";
    setenv("KINOVIA_VIDEO_IN", list.c_str(), 1);
    Init();
    LONG count = 0;
    ASSERT_EQ(Call(CAPFN_GET_DRIVER_COUNT, &count), 1);
    EXPECT_EQ(count, 10);
}

TEST_F(DShowCapTest, ThePreviewFillsTheHostWindow) {
    InitAndPreview();
    HWND window = init_.hwndCapture;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), parent_);
    // The constant already contains the WS_VISIBLE bit (0x10000000), so the OR changes nothing
    // here. The whole style is compared, so any additional bit fails the test.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)), 0x56000000u | WS_VISIBLE);
    RECT parent{}, own{};
    GetClientRect(parent_, &parent);
    GetClientRect(window, &own);
    // A client rectangle starts at 0,0, so right and bottom are its width and height. Equal values
    // mean that the capture window covers the client area of the host window.
    EXPECT_EQ(own.right, parent.right);
    EXPECT_EQ(own.bottom, parent.bottom);
    HWND video = GetWindow(window, GW_CHILD);
    ASSERT_NE(video, nullptr);
    // The low 16 bits of a window style belong to the window's class and are masked out. Here the
    // constant lacks the visible bit, so the OR is what demands a visible video window.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(video, GWL_STYLE)) & 0xFFFF0000u, 0x46000000u | WS_VISIBLE);
    driver_.Advance(200);
    // The picture is only written to the scratch folder for a person to look at; no expectation
    // compares it.
    driver_.SaveSnapshot(parent_, kntest::ScratchFolder("snap") + "/preview.png");
    // Overlay is only remembered.
    EXPECT_EQ(Call(CAPFN_SET_MODE, CAPMODE_OFF), 1);
    EXPECT_EQ(Call(CAPFN_SET_MODE, CAPMODE_OVERLAY), 1);
}

TEST_F(DShowCapTest, ADisabledDeviceHasNoGrabsAndThePreviewTakesItsRate) {
    // The setting is a list of device names separated by semicolons. The camera stands second, so
    // the lookup has to go past the first name. It is written before Init, so it is in place by
    // the time the plug-in starts up.
    WritePrivateProfileString("DriverSec", "DisableSingleDriver", "Some Card;Kinovia Test Camera", "dshowcapdev.ini");
    Init();
    ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1);
    DWORD caps = 0;
    Call(CAPFN_GET_CAPS, &caps);
    EXPECT_EQ(caps & CAPF_GRAB, 0u);
    // Frame times in microseconds and the whole frames a second they give. The division below is
    // an integer one: 1,000,000 / 66,667 is 14.99, which becomes 14, while 33,333 gives 30.
    struct Rate {
        LONG microSeconds;
        uint32_t fps;
    } rates[] = {{33333, 30}, {66667, 14}};
    for (const Rate& r : rates) {
        ASSERT_EQ(Call(CAPFN_SET_PREVIEW_RATE, r.microSeconds), 1) << Error();
        kn::devices::VideoFormat f = Camera()->CurrentFormat();
        EXPECT_EQ(f.intervalDen / f.intervalNum, r.fps) << r.microSeconds;
        // Switches the preview off between the rates, so the second rate is not set on top of a
        // preview that still runs with the first.
        Call(CAPFN_SET_MODE, CAPMODE_OFF);
    }
    ASSERT_EQ(Call(CAPFN_SET_MODE, CAPMODE_PREVIEW), 1);
    driver_.Advance(200);
    // A pointer that is not null, so the null checked below proves that a refused grab clears the
    // host's pointer and does not just leave it alone.
    void* frame = reinterpret_cast<void*>(1);
    EXPECT_EQ(Call(CAPFN_GRAB_FRAME_NOSTOP, &frame), 0);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(Error(), 2033);
    EXPECT_EQ(Call(CAPFN_GRAB_FRAME, &frame), 0);
    EXPECT_EQ(Error(), 2033);
}

TEST_F(DShowCapTest, GrabsReturnTheCurrentFrameAsA24BitBitmap) {
    // Replaces the camera of SetUp before InitAndPreview. The camera gives 32-bit pixels, so the
    // 24-bit bitmaps checked below must have been converted.
    setenv("KINOVIA_VIDEO_IN", "sim:size=320x240,format=RGB32", 1);
    InitAndPreview();
    void* frame = nullptr;
    // Nothing has come from the camera yet.
    EXPECT_EQ(Call(CAPFN_GRAB_FRAME_NOSTOP, &frame), 0);
    EXPECT_EQ(Error(), 2033);
    // Starts below 0 so that frame number 0 passes the first comparison. The check after the loop,
    // last above 0, then shows that the grabs moved on and did not repeat the first frame.
    int64_t last = -1;
    for (int i = 0; i < 5; ++i) {
        // At the camera's 25 frames a second, 120 ms is time for three new frames, so each grab
        // has a newer one to return.
        driver_.Advance(120);
        ASSERT_EQ(Call(CAPFN_GRAB_FRAME_NOSTOP, &frame), 1) << Error();
        const auto* h = static_cast<const BITMAPINFOHEADER*>(frame);
        ASSERT_EQ(h->biBitCount, 24);
        EXPECT_EQ(h->biCompression, static_cast<DWORD>(BI_RGB));
        // 320 pixels of 3 bytes are 960 bytes, already a multiple of four, so these rows carry no
        // padding. The test after this one covers a width that needs it.
        EXPECT_EQ(h->biSizeImage, 960u * 240u);
        kn::devices::VideoFormat f{kn::devices::VideoSubtype::RGB24, 320, 240};
        // A 24-bit bitmap has no colour table, so its pixels begin right behind the header. The
        // number drawn into the picture tells which camera frame this is.
        int64_t number = kn::devices::ReadPatternNumber(f, reinterpret_cast<const uint8_t*>(h + 1), h->biSizeImage);
        EXPECT_GE(number, last) << "frame numbers never go back and are never torn";
        last = number;
    }
    EXPECT_GT(last, 0);
    // Id 23 stops the preview: the camera stops streaming.
    ASSERT_EQ(Call(CAPFN_GRAB_FRAME, &frame), 1);
    EXPECT_FALSE(Camera()->Streaming());
}

TEST_F(DShowCapTest, RowsOfAGrabArePaddedToFourBytes) {
    // The camera's widths are even: 6 pixels of 3 bytes take 20-byte rows.
    setenv("KINOVIA_VIDEO_IN", "sim:size=6x2,format=RGB32", 1);
    InitAndPreview();
    driver_.Advance(120);
    void* frame = nullptr;
    ASSERT_EQ(Call(CAPFN_GRAB_FRAME_NOSTOP, &frame), 1) << Error();
    const auto* h = static_cast<const BITMAPINFOHEADER*>(frame);
    EXPECT_EQ(h->biWidth, 6);
    EXPECT_EQ(h->biBitCount, 24);
    // Two rows of 20 bytes. Without the padding the size would be 2 x 18 = 36, and a reader that
    // assumes rows of four-byte multiples would run past the end.
    EXPECT_EQ(h->biSizeImage, 40u);
}

// The limit is in milliseconds, and 0 sets none, so such a case must be ended by its stop.
// mouseFlag goes into the request's fMouseStops; a click is expected to end the capture only where
// stops is true as well.
struct CaptureCase {
    const char* name;
    DWORD limit, in, out;
    bool mouseFlag;
    int stopBy;  // 0 the limit, 1 Escape, 2 a click, 3 kind 4 answering 0
    bool stops;  // for a click: whether it stops the capture
};

TEST_F(DShowCapTest, CaptureMethodsAndTheirStops) {
    const CaptureCase cases[] = {
        {"limit", 2000, 0, 0, false, 0, true},
        {"escape", 0, 0, 0, false, 1, true},
        {"click with the flag", 0, 0, 0, true, 2, true},
        {"click during a limited capture", 1000, 0, 0, true, 2, false},
        {"kind 4 answers 0", 0, 0, 0, false, 3, true},
    };
    InitAndPreview();
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case drops the callback kinds and progress records of the case
        // before, which the checks on the first and last entries rely on.
        cb_ = Callback{};
        int progress = 0;
        HWND window = init_.hwndCapture;
        // Counts the progress calls and sets off the case's stop at the twentieth. With one turn
        // each 50 ms that is about 1000 ms into the capture. For the last kind of stop it is the
        // yield call that answers 0, from the twentieth progress on.
        cb_.answer = [&](LONG kind) -> LONG {
            if (kind != CAPCB_PROGRESS)
                return kind == CAPCB_YIELD && c.stopBy == 3 && progress >= 20 ? 0 : 1;
            // Compares for equality so the key or click is given just once. The click is posted,
            // not sent: it waits in the queue until the capture loop reads its messages, as a real
            // one would.
            if (++progress == 20) {
                if (c.stopBy == 1)
                    driver_.KeyDown(VK_ESCAPE);
                else if (c.stopBy == 2)
                    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            }
            return 1;
        };
        std::string file = File((std::string(c.name) + ".avi").c_str());
        CAPFILEREQ r{};
        r.pszFile = file.c_str();
        r.dwMicroSecPerFrame = 40000;
        r.dwTimeLimitMs = c.limit;
        r.fMouseStops = c.mouseFlag;
        ASSERT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 1) << Error();
        // The key is still held down when the capture returns. It has to be released here, or the
        // next case would start with Escape pressed.
        if (c.stopBy == 1)
            driver_.KeyUp(VK_ESCAPE);
        ASSERT_GE(cb_.kinds.size(), 3u);
        EXPECT_EQ(cb_.kinds.front(), CAPCB_START);
        EXPECT_EQ(cb_.kinds.back(), CAPCB_PROGRESS);
        // Progress and yield in pairs; a stop from inside a progress call
        // leaves that call without its yield.
        for (size_t i = 1; i + 1 < cb_.kinds.size(); ++i) {
            // The loop leaves out the first and last entries, checked above. In start, progress,
            // yield, progress, progress the stop came at index 3: the entry after it is the
            // closing progress call, so the test on i + 2 skips the demand for a yield there.
            if (cb_.kinds[i] == CAPCB_YIELD) {
                EXPECT_EQ(cb_.kinds[i - 1], CAPCB_PROGRESS) << i;
            } else if (i + 2 < cb_.kinds.size()) {
                EXPECT_EQ(cb_.kinds[i + 1], CAPCB_YIELD) << i;
            }
            EXPECT_TRUE(cb_.kinds[i] == CAPCB_PROGRESS || cb_.kinds[i] == CAPCB_YIELD) << i;
        }
        const CAPSTATREC& final = cb_.progress.back();
        // A capture that runs to its limit is expected to last that long. One that is stopped
        // should end at the twentieth turn of 50 ms, 1000 ms, whatever its limit.
        DWORD expectedMs = c.stopBy == 0 || !c.stops ? c.limit : 20 * 50;
        // A stop is seen within two turns of the capture's 50 ms loop.
        EXPECT_NEAR(final.dwElapsedMs, expectedMs, 100);
        // The request asks for 40 ms a frame, so 2000 ms should count about 50 frames. One frame
        // either way allows for where the stop falls between two frames.
        EXPECT_NEAR(final.dwFramesCaptured, final.dwElapsedMs / 40, 1);
        EXPECT_EQ(final.dwFramesDropped, 0u);
        std::vector<int64_t> numbers;
        ASSERT_NO_FATAL_FAILURE(ReadGaplessFrameNumbers(file, &numbers));
        // Ties the plug-in's own count to the file: frames reported as captured must really be in
        // the AVI, give or take one at the end.
        EXPECT_NEAR(static_cast<double>(numbers.size()), final.dwFramesCaptured, 1);
        // The preview runs again.
        EXPECT_TRUE(Camera()->Streaming());
    }
}

// A host busy in its progress call near the end (a redraw, a full disk
// check) makes the plug-in see the limit late; the take still holds the
// frames of the limit and no more.
TEST_F(DShowCapTest, ATimedTakeEndsOnTheClockThoughTheHostAnswersLate) {
    InitAndPreview();
    bool stalled = false;
    cb_.answer = [&](LONG kind) -> LONG {
        // Fires once, at the first progress call whose latest record shows 850 ms or more. The 400
        // ms stall then carries the clock to at least 1250 ms, past the limit of 1000, before the
        // plug-in gets control back.
        if (kind == CAPCB_PROGRESS && !stalled && !cb_.progress.empty() && cb_.progress.back().dwElapsedMs >= 850) {
            stalled = true;
            driver_.Advance(400);
        }
        return 1;
    };
    std::string file = File("late.avi");
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwMicroSecPerFrame = 40000;
    r.dwTimeLimitMs = 1000;
    ASSERT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 1) << Error();
    // Without this check the test could pass although the stall never took place, and the frame
    // count below would then say nothing about late answers.
    ASSERT_TRUE(stalled);
    std::vector<int64_t> numbers;
    ASSERT_NO_FATAL_FAILURE(ReadGaplessFrameNumbers(file, &numbers));
    // 1000 ms at 40 ms a frame is 25 frames. If the take ran on until the host answered, 1250 ms
    // would give about 31, well outside the tolerance.
    EXPECT_NEAR(static_cast<double>(numbers.size()), 25, 1);
}

// A host that hides the preview while it shows a message box does so from
// its start callback too (the "click OK to start" box), and changes the
// preview rate there: the capture graph must survive both.
TEST_F(DShowCapTest, PreviewCallsFromTheStartCallbackLeaveTheCaptureRunning) {
    InitAndPreview();
    std::vector<LONG> answers;
    // Calls back into the plug-in while the outer capture call has not returned yet. The answers
    // are collected here and compared after the capture, where a failure is easier to read.
    cb_.answer = [&](LONG kind) -> LONG {
        if (kind == CAPCB_START) {
            answers.push_back(Call(CAPFN_SET_MODE, CAPMODE_OFF));
            // 200,000 microseconds is 5 frames a second. If this preview rate reached the running
            // capture, the 2000 ms take would hold about 10 frames and not the 50 expected below.
            answers.push_back(Call(CAPFN_SET_PREVIEW_RATE, 200000));
            answers.push_back(Call(CAPFN_SET_MODE, CAPMODE_PREVIEW));
            CAPFILEREQ again{};
            again.pszFile = "again.avi";
            answers.push_back(Call(CAPFN_CAPTURE_FILE, &again));
        }
        return 1;
    };
    std::string file = File("callback.avi");
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwMicroSecPerFrame = 40000;
    r.dwTimeLimitMs = 2000;
    ASSERT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 1) << Error();
    EXPECT_EQ(answers, (std::vector<LONG>{1, 1, 1, 0})) << "a capture inside a capture is refused";
    ASSERT_FALSE(cb_.progress.empty());
    const CAPSTATREC& final = cb_.progress.back();
    EXPECT_NEAR(final.dwFramesCaptured, 50, 1);
    EXPECT_EQ(final.dwFramesDropped, 0u);
    std::vector<int64_t> numbers;
    ASSERT_NO_FATAL_FAILURE(ReadGaplessFrameNumbers(file, &numbers));
    EXPECT_NEAR(static_cast<double>(numbers.size()), 50, 1);
    // The nested request must be turned down before it touches the disk, so not even an empty file
    // may appear under its name in the working folder.
    EXPECT_FALSE(fs::exists("again.avi"));
    EXPECT_TRUE(Camera()->Streaming()) << "the preview runs again";
}

// A camera that delivers MJPG is captured as it comes, into an MJPG AVI
// that decodes without an error.
TEST_F(DShowCapTest, AnMjpgDeviceGivesAnMjpgAviThatDecodesCleanly) {
    if (!kntest::HaveTool("ffmpeg") || !kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed";
    setenv("KINOVIA_VIDEO_IN", "sim:size=320x240,format=MJPG", 1);
    InitAndPreview();
    std::string file = File("mjpg.avi");
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwMicroSecPerFrame = 40000;
    r.dwTimeLimitMs = 1000;
    ASSERT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 1) << Error();
    std::string out;
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file},
                              &out),
              0);
    // The tool ends its output with a line break, so only the text before the first one is
    // compared.
    EXPECT_EQ(out.substr(0, out.find_first_of("\r\n")), "mjpeg");
    out.clear();
    // Decodes the whole file and throws the pictures away. With only errors reported, a good file
    // leaves the output empty; -nostdin keeps the tool from reading the input of the test run.
    EXPECT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-nostdin", "-i", file, "-f", "null", "-"}, &out), 0);
    EXPECT_EQ(out, "") << "decoding reports nothing";
    std::vector<int64_t> numbers;
    ASSERT_NO_FATAL_FAILURE(ReadGaplessFrameNumbers(file, &numbers));
    EXPECT_NEAR(static_cast<double>(numbers.size()), 25, 1);
}

TEST_F(DShowCapTest, ACaptureWithSoundHasBothStreams) {
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    InitAndPreview();
    // The derived fields must agree: two channels of 16 bits are 4 bytes a sample block, and
    // 44,100 blocks a second are 176,400 bytes. The format is set before the capture that asks for
    // sound.
    WAVEFORMATEX wf{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    ASSERT_EQ(Call(CAPFN_SET_AUDIO_FORMAT, &wf), 1) << Error();
    std::string file = File("sound.avi");
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwMicroSecPerFrame = 40000;
    r.fCaptureAudio = 1;
    r.dwTimeLimitMs = 1000;
    ASSERT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 1) << Error();
    std::string out;
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name,sample_rate",
                               "-of", "csv=p=0", file},
                              &out),
              0);
    EXPECT_NE(out.find("video"), std::string::npos) << out;
    // ffprobe prints the fields in its own order, codec name before type, and not in the order in
    // which they were asked for above.
    EXPECT_NE(out.find("pcm_s16le,audio,44100"), std::string::npos) << out;
}

TEST_F(DShowCapTest, ARangeCaptureEndsWithTheReelNameAndTimeCode) {
    InitAndPreview();
    // added is the number of bytes the chunks put at the end of the file. A time code chunk is 8 +
    // 16 = 24 bytes and a reel name chunk 8 + 50 = 58, together 82. A null text leaves its chunk
    // out, while an empty text still writes one full of zeros.
    struct Case {
        const char* name;
        const char* reel;
        const char* timeCode;
        size_t added;
    } cases[] = {
        {"both", "Reel 7", "01:02:03:04 and more text", 82},
        {"empty texts", "", "", 82},
        {"no reel name", nullptr, "00:00:10:00", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cb_ = Callback{};
        std::string file = File((std::string(c.name) + ".avi").c_str());
        CAPFILEREQ r{};
        r.pszFile = file.c_str();
        r.dwMicroSecPerFrame = 40000;
        // The range gives the length of the take: 12,000 - 10,000 = 2000 ms, about 50 frames. No
        // time limit is set, and the first callback is the pre-roll one, not the start of a plain
        // capture.
        r.dwInPointMs = 10000;
        r.dwOutPointMs = 12000;
        r.pszReelName = c.reel;
        r.pszTimeCode = c.timeCode;
        ASSERT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 1) << Error();
        ASSERT_FALSE(cb_.kinds.empty());
        EXPECT_EQ(cb_.kinds.front(), CAPCB_PREROLL);
        EXPECT_NEAR(cb_.progress.back().dwElapsedMs, 2000, 60);
        std::vector<BYTE> bytes = ReadFile(file);
        ASSERT_GT(bytes.size(), 100u);
        // The size at offset 4 counts what follows the first 8 bytes. If the chunks were appended
        // without raising it, the sum would fall short of the file by 82 or 24 bytes and readers
        // would not see them as part of the RIFF.
        EXPECT_EQ(Le32(bytes.data() + 4) + 8, bytes.size()) << "the RIFF covers the chunks";
        std::vector<BYTE> tail(bytes.end() - static_cast<long>(c.added), bytes.end());
        std::vector<BYTE> golden;
        // Builds the expected bytes of one chunk: four letters of id, the data size with its low
        // byte first, then a data field of fixed size filled up with zeros.
        auto chunk = [&golden](const char* id, const char* text, size_t size) {
            golden.insert(golden.end(), id, id + 4);
            for (int i = 0; i < 4; ++i)
                golden.push_back(static_cast<BYTE>(size >> (8 * i)));
            std::vector<BYTE> data(size, 0);
            // A longer text is cut and gets no closing zero. The 25 characters of the first time
            // code become the 16 of "01:02:03:04 and ", while "Reel 7" is followed by 44 zeros.
            std::memcpy(data.data(), text, std::min(size, std::strlen(text)));
            golden.insert(golden.end(), data.begin(), data.end());
        };
        // The order is part of the format that is compared: the time code comes first and the reel
        // name last, so the reel name is at a fixed distance from the end of the file.
        if (c.timeCode)
            chunk("ISMP", c.timeCode, 16);
        if (c.reel)
            chunk("RLNM", c.reel, 50);
        EXPECT_EQ(tail, golden);
        if (kntest::HaveTool("ffprobe")) {
            std::vector<int64_t> numbers;
            std::string error;
            ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(file, &numbers, &error)) << error;
            EXPECT_NEAR(static_cast<double>(numbers.size()), 50, 1);
        }
    }
}

TEST_F(DShowCapTest, ACancelledOrFailedCaptureAnswersZeroAndPreviewsAgain) {
    InitAndPreview();
    cb_.answer = [](LONG kind) { return kind == CAPCB_START ? 0 : 1; };
    std::string file = File("cancelled.avi");
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwTimeLimitMs = 1000;
    EXPECT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 0);
    // A start refused by the host is told apart from a failure: it has code 1 and no text, so the
    // request for the text answers 0 too. A host should not show an error message for it.
    EXPECT_EQ(Error(), 1);
    char* text = nullptr;
    EXPECT_EQ(Call(CAPFN_GET_ERROR_TEXT, &text), 0);
    EXPECT_TRUE(Camera()->Streaming());

    // Removes the refusing answer, or the second capture would be cancelled as well and never show
    // the file error. The request is reused, so its time limit still holds.
    cb_.answer = nullptr;
    std::string missing = kntest::ScratchFolder("x") + "/no/such/folder/file.avi";
    r.pszFile = missing.c_str();
    // Asking for space up front makes the missing folder show as a pre-allocation failure, with a
    // code of its own. The preview must come back after this failure as it does after a refusal.
    r.dwPreallocMB = 1;
    EXPECT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 0);
    EXPECT_EQ(Error(), 2012);
    EXPECT_TRUE(Camera()->Streaming());
}

TEST_F(DShowCapTest, APreAllocatedFileEndsAtItsLastRiff) {
    InitAndPreview();
    std::string file = File("prealloc.avi");
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    // The take lasts 500 ms, some 12 frames of 153,600 bytes or about 1.9 MB. A file still close
    // to 8 MB afterwards would mean that the unused space was not cut off.
    r.dwPreallocMB = 8;
    r.dwMicroSecPerFrame = 40000;
    r.dwInPointMs = 1;
    r.dwOutPointMs = 501;
    r.pszReelName = "R";
    ASSERT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 1) << Error();
    std::vector<BYTE> bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_LT(bytes.size(), 8u * 1048576u);
    EXPECT_EQ(Le32(bytes.data() + 4) + 8, bytes.size());
    // Only a reel name is given, so its chunk of 8 + 50 = 58 bytes must be the very last thing in
    // the file, with no pre-allocated space behind it.
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 58, "RLNM", 4), 0);
}

// The requested frame time reaches the file: a 15 fps capture of a 25 fps
// camera is written at 15 frames a second, with 15 frames a second in it.
TEST_F(DShowCapTest, TheFileHasTheRequestedFrameRate) {
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    InitAndPreview();
    // 1,000,000 / 66,666 is 15.0002, within the 0.01 allowed below. The second case asks for the
    // camera's own rate, where no frames have to be left out.
    const struct {
        DWORD microSecPerFrame;
        double fps;
    } cases[] = {{66666, 15.0}, {40000, 25.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.microSecPerFrame);
        std::string file = File(("rate" + std::to_string(c.microSecPerFrame) + ".avi").c_str());
        CAPFILEREQ r{};
        r.pszFile = file.c_str();
        r.dwMicroSecPerFrame = c.microSecPerFrame;
        r.dwTimeLimitMs = 1000;
        ASSERT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 1) << Error();
        std::string out;
        ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                   "stream=avg_frame_rate", "-of", "csv=p=0", file},
                                  &out),
                  0);
        long num = 0, den = 0;
        // The rate comes as a fraction such as 25/1. Both numbers must be read, and the
        // denominator is checked before the division because an unknown rate is printed as 0/0.
        ASSERT_EQ(std::sscanf(out.c_str(), "%ld/%ld", &num, &den), 2) << out;
        ASSERT_GT(den, 0);
        EXPECT_NEAR(static_cast<double>(num) / static_cast<double>(den), c.fps, 0.01) << out;
        std::vector<int64_t> numbers;
        std::string error;
        ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(file, &numbers, &error)) << error;
        // The take lasts one second, so the number of frames equals the rate. This catches a file
        // that only declares 15 frames a second but holds 25.
        EXPECT_NEAR(static_cast<double>(numbers.size()), c.fps, 1);
    }
}

// A file system that fills up during a capture (here a file size limit)
// aborts it with 1029 and its text; the file keeps the frames written
// whole and reads back, and the preview runs again.
TEST_F(DShowCapTest, AFullDiskAbortsTheCaptureAndKeepsWhatWasWritten) {
    InitAndPreview();
    std::string file = File("full.avi");
    CAPFILEREQ r{};
    r.pszFile = file.c_str();
    r.dwMicroSecPerFrame = 40000;
    r.dwTimeLimitMs = 20000;
    // Room for about 19 frames of 153,600 bytes.
    constexpr rlim_t kRoom = 3000000;
    // A write past the limit raises this signal, whose default action ends the process. With it
    // ignored the write just fails, which is how a full disk looks to the plug-in.
    void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    // Only the soft limit is lowered. The hard limit stays as it was, because a process without
    // privileges could not raise it again afterwards.
    limit.rlim_cur = kRoom;
    setrlimit(RLIMIT_FSIZE, &limit);
    // The limit holds for whatever file the process writes, including the output of the test run.
    // So nothing but the capture stands between setting and restoring it, and the answer is kept
    // to be checked later.
    const LONG answer = Call(CAPFN_CAPTURE_FILE, &r);
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Error(), 2029);
    char* text = nullptr;
    ASSERT_EQ(Call(CAPFN_GET_ERROR_TEXT, &text), 1);
    EXPECT_STREQ(text, "The capture was aborted. The disk may be full.");
    ASSERT_FALSE(cb_.progress.empty());
    // The room is used up after about 19 frames, or 760 ms. A time near the limit of 20,000 ms
    // would mean that the capture ran on without writing.
    EXPECT_LT(cb_.progress.back().dwElapsedMs, 10000u) << "the capture stopped at the abort";
    EXPECT_TRUE(Camera()->Streaming()) << "the preview runs again";

    std::vector<BYTE> bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_LE(bytes.size(), kRoom);
    EXPECT_EQ(Le32(bytes.data() + 4) + 8, bytes.size()) << "the RIFF ends at the file's end";
    std::vector<int64_t> numbers;
    ASSERT_NO_FATAL_FAILURE(ReadGaplessFrameNumbers(file, &numbers));
    EXPECT_GE(numbers.size(), 10u);
    // The lower bound of 10 shows that the frames before the abort were kept, and the upper bound
    // that no more are listed than the room can hold.
    EXPECT_LE(numbers.size(), 19u);
    if (kntest::HaveTool("ffprobe")) {
        std::string out;
        ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                                   "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file},
                                  &out),
                  0);
        // ffprobe counts the frames by reading through the file, so this also catches an index
        // that lists frames which were never written whole.
        EXPECT_EQ(std::atoi(out.c_str()), static_cast<int>(numbers.size())) << out;
    }
}

// The chunk writer refuses what is not an AVI file that holds together,
// and leaves it as it was.
TEST(AviChunks, DamagedFilesAreLeftAlone) {
    std::string folder = kntest::ScratchFolder("chunks");
    // Builds a zero-filled file with a RIFF header. The declared size is independent of the real
    // length, so a damaged file can be made; bytes must be at least 12 to hold the header.
    auto riff = [](const char* form, DWORD size, size_t bytes) {
        std::vector<BYTE> b(bytes, 0);
        std::memcpy(b.data(), "RIFF", 4);
        for (int i = 0; i < 4; ++i)
            b[4 + i] = static_cast<BYTE>(size >> (8 * i));
        std::memcpy(b.data() + 8, form, 4);
        return b;
    };
    // A file is whole when its declared size plus 8 is its length: 56 + 8 = 64. The truncated case
    // declares 5000 bytes but has only 64, and the wave file is consistent but has the wrong form.
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        bool ok;
    } cases[] = {
        {"empty", {}, false},
        {"not a RIFF", std::vector<BYTE>(64, 'x'), false},
        {"a wave file", riff("WAVE", 56, 64), false},
        {"truncated", riff("AVI ", 5000, 64), false},
        {"whole", riff("AVI ", 56, 64), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder + "/f.avi";
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the chunk writer opens the file. Opening it also drops what the case before
        // left there.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        EXPECT_EQ(dshowcap::AppendAviChunks(path.c_str(), "reel", "tc"), c.ok);
        if (!c.ok) {
            EXPECT_EQ(ReadFile(path), c.bytes);
        }
    }
    // OpenDML: the chunks join the last RIFF, whose size alone grows.
    std::vector<BYTE> first = riff("AVI ", 20, 28), second = riff("AVIX", 12, 20);
    std::vector<BYTE> file = first;
    file.insert(file.end(), second.begin(), second.end());
    std::string path = folder + "/odml.avi";
    // 48 is the length of both parts, 20 + 8 for the first RIFF and 12 + 8 for the second, which
    // therefore starts at offset 28.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), 48);
    ASSERT_TRUE(dshowcap::AppendAviChunks(path.c_str(), "reel", nullptr));
    std::vector<BYTE> after = ReadFile(path);
    ASSERT_EQ(after.size(), 48u + 58u);
    EXPECT_EQ(Le32(after.data() + 4), 20u);
    // The null time code adds nothing, so only the 58 bytes of the reel name are counted: the
    // second size grows from 12 to 70. The first must stay at 20, or it would claim bytes of the
    // second RIFF.
    EXPECT_EQ(Le32(after.data() + 28 + 4), 12u + 58u);
}

TEST_F(DShowCapTest, InputsAreRoutedAndTheTunerSettingsApplied) {
    // Inputs are numbered in the order the camera names them, from 0. The last field is the
    // SourceType expected in the settings after the connect: with NEC at 1, the 2 is used once and
    // stored as -2.
    struct Case {
        const char* camera;
        const char* nec;
        const char* source;
        int input;
        const char* sourceAfter;
    } cases[] = {
        {"sim:inputs=composite+tuner+svideo", "0", "2", 1, "2"},  // the tuner whatever SourceType says
        {"sim:inputs=composite+svideo", "0", "-1", 0, "-1"},      // no tuner: input 0
        {"sim:inputs=tuner+composite+svideo", "1", "2", 2, "-2"}, // routed once, then kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        setenv("KINOVIA_VIDEO_IN", c.camera, 1);
        // The settings are written before Init and the connect, so each case starts from its own
        // values and not from the SourceType the case before stored.
        WritePrivateProfileString("MainSec", "NEC", c.nec, "dshowcapdev.ini");
        WritePrivateProfileString("MainSec", "SourceType", c.source, "dshowcapdev.ini");
        // No sound capture device: the input is routed all the same.
        Init();
        ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1) << Error();
        EXPECT_EQ(Camera()->CurrentInput(), c.input);
        char after[16] = {};
        GetPrivateProfileString("MainSec", "SourceType", "", after, sizeof after, "dshowcapdev.ini");
        EXPECT_STREQ(after, c.sourceAfter);
        Call(CAPFN_UNINIT);
    }
    // A later connect keeps the routing that NEC left.
    Init();
    // The third case left NEC at 1 and SourceType at -2. Input 1 is chosen by hand, so a connect
    // that applied the setting again would move it back to 2.
    Camera()->SelectInput(1);
    ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1);
    EXPECT_EQ(Camera()->CurrentInput(), 1);
    Call(CAPFN_UNINIT);
    // The saved channel is tuned at connect (channel 40 of country 81).
    WritePrivateProfileString("MainSec", "NEC", "0", "dshowcapdev.ini");
    WritePrivateProfileString("MainSec", "Channel", "40", "dshowcapdev.ini");
    Init();
    ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1);
    EXPECT_EQ(Camera()->Frequency(), 633250u);
}

// The properties dialog offers the crossbar's and the tuner's pages; a
// channel chosen in the tuner page is saved when the page closes and tuned
// again at the next connect.
TEST_F(DShowCapTest, TheTunerPageSavesTheChannelForTheNextConnect) {
    setenv("KINOVIA_VIDEO_IN", "sim:inputs=tuner+composite+svideo", 1);
    WritePrivateProfileString("MainSec", "NEC", "0", "dshowcapdev.ini");
    Init();
    ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1) << Error();
    EXPECT_EQ(Camera()->Frequency(), 597250u) << "channel 34, the default";
    std::vector<std::string> entries;
    // The handler must be in place before the dialog is opened, because the properties call does
    // not return until the dialog has closed. It plays the user inside the dialog's modal loop.
    driver_.OnModal([&](kn::ModalLoop& loop) {
        HWND list = GetDlgItem(loop.window, 201);
        LRESULT tunerItem = -1;
        for (LRESULT i = 0; i < SendMessageA(list, CB_GETCOUNT, 0, 0); ++i) {
            char text[128] = {};
            SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            entries.push_back(text);
            // The tuner entry is found by its item data and not by its place in the list, so other
            // entries may come before it. The -1 set above stays when there is none.
            if (SendMessageA(list, CB_GETITEMDATA, i, 0) == 5)
                tunerItem = i;
        }
        ASSERT_NE(tunerItem, -1);
        // Setting the selection from code sends no change notice to the dialog. It is the click on
        // button 202 below that opens the pages of the selected entry.
        SendMessageA(list, CB_SETCURSEL, tunerItem, 0);
        // The tuner's frame, one modal loop deeper.
        driver_.OnModal([&](kn::ModalLoop& frame) {
            // The edit field is not a child of the sheet itself. The way to it leads from the
            // sheet to its current page and from there to the window inside that page.
            auto sheetPage = reinterpret_cast<HWND>(SendMessageA(frame.window, PSM_GETCURRENTPAGEHWND, 0, 0));
            HWND page = GetWindow(sheetPage, GW_CHILD);
            SetDlgItemTextA(page, 222, "40"); // the channel field
            driver_.Click(GetDlgItem(frame.window, IDOK));
        });
        // The inner handler is registered first, because this click opens the tuner's frame and
        // comes back only when that frame is closed. The OK click after it closes the outer
        // dialog, which lets the properties call return.
        driver_.Click(GetDlgItem(loop.window, 202));
        driver_.Click(GetDlgItem(loop.window, IDOK));
    });
    ASSERT_EQ(Call(CAPFN_DLG_PROPERTIES), 1) << Error();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Video input"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "TV tuner"), entries.end());
    EXPECT_EQ(Camera()->Frequency(), 633250u) << "channel 40 tuned by the page";
    char saved[16] = {};
    GetPrivateProfileString("MainSec", "Channel", "", saved, sizeof saved, "dshowcapdev.ini");
    EXPECT_STREQ(saved, "40");
    Call(CAPFN_UNINIT);

    Init();
    // Clears the tuned frequency after Init, so the value checked below can only come from the
    // connect and not from the dialog earlier in the test.
    Camera()->SetFrequency(0);
    ASSERT_EQ(Call(CAPFN_CONNECT, 0), 1);
    EXPECT_EQ(Camera()->Frequency(), 633250u) << "the saved channel at the next connect";
    EXPECT_EQ(driver_.UnhandledDialogs(), 0);
}

TEST_F(DShowCapTest, UnpluggingAndReplugging) {
    InitAndPreview();
    auto* camera = Camera();
    ASSERT_TRUE(camera);
    camera->Unplug();
    CAPDEVCHANGE change{1};  // "arrived" while the device is missing: no callback
    ASSERT_EQ(Call(CAPFN_DEVICE_CHANGE, &change), 1);
    EXPECT_TRUE(cb_.kinds.empty());
    change.fArrived = 0;
    ASSERT_EQ(Call(CAPFN_DEVICE_CHANGE, &change), 1);
    // Compares the whole list: the host must be told once that the device is gone, with no
    // callback of another kind beside it.
    EXPECT_EQ(cb_.kinds, std::vector<LONG>{CAPCB_DEVICE_GONE});
    camera->Replug();
    // Forgets the "gone" callback so that the next comparison sees only what the return of the
    // device causes.
    cb_.kinds.clear();
    change.fArrived = 1;
    ASSERT_EQ(Call(CAPFN_DEVICE_CHANGE, &change), 1);
    EXPECT_EQ(cb_.kinds, std::vector<LONG>{CAPCB_DEVICE_BACK});
    driver_.Advance(200);
    // No mode is set after the replug, so the stream must have been started again by the device
    // change call itself.
    EXPECT_TRUE(Camera()->Streaming());
}

} // namespace
namespace {

using kn::dshow::ComPtr;

// The DV camcorder of KINOVIA_1394 under its list entry's name, told to
// play through a filter of its own (the plug-in's filter shares the unit).
// The filter is kept: releasing one ends the unit's stream to every filter.
void PlayDeck(const char* name, ComPtr<IBaseFilter>* kept) {
    ComPtr<ICreateDevEnum> devices;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, devices.PutVoid());
    ComPtr<IEnumMoniker> monikers;
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0), S_OK);
    for (ComPtr<IMoniker> m; monikers->Next(1, m.Put(), nullptr) == S_OK;) {
        ComPtr<IPropertyBag> bag;
        m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid());
        VARIANT v;
        VariantInit(&v);
        bag->Read(reinterpret_cast<LPCOLESTR>(u"FriendlyName"), &v, nullptr);
        // The text is copied before VariantClear frees it. A device without a readable name gives
        // an empty string, which matches none of the names asked for and is passed over.
        std::u16string wide = v.vt == VT_BSTR ? std::u16string(reinterpret_cast<char16_t*>(v.bstrVal)) : u"";
        VariantClear(&v);
        // Narrows the name one character at a time, which is right for plain ASCII names such as
        // those used in this test.
        if (std::string(wide.begin(), wide.end()) != name)
            continue;
        // Binds straight into the caller's pointer, so the filter lives on after this function
        // returns.
        ComPtr<IBaseFilter>& filter = *kept;
        m->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid());
        auto props = filter.As<IKsPropertySet>(IID_IKsPropertySet);
        ASSERT_TRUE(props);
        BYTE buffer[8] = {};
        ASSERT_EQ(props->Set(kn::dshow::PROPSETID_DvTapeControl, kn::dshow::DVPROP_PLAY, buffer, sizeof buffer,
                             buffer, sizeof buffer),
                  S_OK);
        return;
    }
    FAIL() << "no device " << name;
}

} // namespace

TEST_F(DShowCapTest, DvCamcordersPreviewGrabAndCaptureTheirOwnStream) {
    const std::string folder = kntest::ScratchFolder("capture");
    std::string error;
    ASSERT_TRUE(kn::devices::WriteTestDvFile(folder + "/pal.dv", 150, true, &error)) << error;
    ASSERT_TRUE(kn::devices::WriteTestDvFile(folder + "/ntsc.dv", 150, false, &error)) << error;
    // The Sony entry differs on purpose: its format call reports 320 x 240, while grabs and the
    // captured file have the full size of the tape. A host must not size its grab buffer by the
    // reported format.
    struct Case {
        const char* name;
        const char* setting;  // after the tape's file name
        const char* device;
        LONG width, height;  // of id 20
        LONG grabHeight;
    } cases[] = {
        {"TI DV, PAL tape", "pal.dv", "DVcam Capture", 720, 576, 576},
        {"TI DV, NTSC tape", "ntsc.dv", "DVcam Capture", 720, 480, 480},
        {"Sony DV", "pal.dv,name=Sony DV Camcorder,transport=1", "Sony DV Camcorder", 320, 240, 576},
        {"transport DV", "pal.dv,name=Kinovia Deck,transport=1", "Kinovia Deck", 720, 576, 576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The camcorder is listed beside the synthetic camera.
        setenv("KINOVIA_1394", ("sim:" + folder + "/" + c.setting).c_str(), 1);
        cb_ = Callback{};
        Init();
        LONG count = 0;
        ASSERT_EQ(Call(CAPFN_GET_DRIVER_COUNT, &count), 1);
        ASSERT_EQ(count, 2);
        // The entry is looked up by name, so the test does not depend on whether the camcorder is
        // listed before or after the camera.
        LONG entry = -1;
        for (LONG i = 0; i < count; ++i) {
            CAPDRVDESC desc{};
            desc.nIndex = i;
            ASSERT_EQ(Call(CAPFN_GET_DRIVER_DESC, &desc), 1);
            if (std::strcmp(desc.szName, c.device) == 0)
                entry = i;
        }
        ASSERT_GE(entry, 0);
        ASSERT_EQ(Call(CAPFN_CONNECT, entry), 1) << Error();
        DWORD caps = 0;
        Call(CAPFN_GET_CAPS, &caps);
        EXPECT_EQ(caps & CAPF_DLG_PROPERTIES, 0u);
        BITMAPINFOHEADER* h = nullptr;
        ASSERT_EQ(Call(CAPFN_GET_VIDEO_FORMAT, &h), 1) << Error();
        EXPECT_EQ(h->biWidth, c.width);
        EXPECT_EQ(h->biHeight, c.height);
        EXPECT_EQ(h->biBitCount, 24);
        // The compression field marks a header the plug-in made up itself, since the stream is DV
        // and not 24-bit pixels. A host must not take this format for the layout of the captured
        // data.
        EXPECT_EQ(h->biCompression, static_cast<DWORD>(CAPBI_MADEUP));
        EXPECT_EQ(h->biClrImportant, 0xFFFFFFFFu);
        // The preview rate is the camcorder's own and does not start a preview.
        EXPECT_EQ(Call(CAPFN_SET_PREVIEW_RATE, 100000), 1);
        ASSERT_EQ(Call(CAPFN_SET_MODE, CAPMODE_PREVIEW), 1) << Error();
        // Declared inside the loop body so that it lives through the grab, the capture and the
        // uninit below. Released sooner, it would stop the tape under the plug-in's own filter.
        ComPtr<IBaseFilter> player;
        PlayDeck(c.device, &player);
        driver_.Advance(400);
        void* frame = nullptr;
        ASSERT_EQ(Call(CAPFN_GRAB_FRAME_NOSTOP, &frame), 1) << Error();
        const auto* g = static_cast<const BITMAPINFOHEADER*>(frame);
        EXPECT_EQ(g->biWidth, 720);
        // A bitmap's height may be negative, meaning that the top row comes first, so only the
        // number of rows is compared.
        EXPECT_EQ(std::abs(g->biHeight), c.grabHeight);
        EXPECT_EQ(g->biBitCount, 24);
        kn::devices::VideoFormat f{kn::devices::VideoSubtype::RGB24, 720, c.grabHeight};
        EXPECT_GT(kn::devices::ReadPatternNumber(f, reinterpret_cast<const uint8_t*>(g + 1), g->biSizeImage), 0);

        // A range capture: the camcorder's DV stream with the reel's chunks.
        std::string file = folder + "/" + std::to_string(&c - cases) + ".avi";
        CAPFILEREQ r{};
        r.pszFile = file.c_str();
        r.dwMicroSecPerFrame = 40000;
        r.dwInPointMs = 10000;
        r.dwOutPointMs = 11000;
        r.pszReelName = "DV reel";
        r.pszTimeCode = "00:00:10:00";
        ASSERT_EQ(Call(CAPFN_CAPTURE_FILE, &r), 1) << Error();
        const CAPSTATREC& last = cb_.progress.back();
        EXPECT_NEAR(last.dwElapsedMs, 1000, 60);
        // The platform's DV filter keeps no frame counts: elapsed time only.
        EXPECT_EQ(last.dwFramesCaptured, 0u);
        EXPECT_EQ(last.dwFramesDropped, 0u);
        std::vector<BYTE> bytes = ReadFile(file);
        ASSERT_GT(bytes.size(), 82u);
        EXPECT_EQ(Le32(bytes.data() + 4) + 8, bytes.size()) << "the RIFF covers the chunks";
        // The string is split because \0 followed by the digits 00 would be read as one octal
        // escape and swallow them. 82 is 24 + 58, both chunks from the end; 19 is the 8 bytes of
        // the chunk header and 11 characters of time code.
        EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 82, "ISMP\x10\0\0\0" "00:00:10:00", 19), 0);
        EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 58, "RLNM\x32\0\0\0" "DV reel", 15), 0);
        if (kntest::HaveTool("ffprobe")) {
            std::string out;
            ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=codec_name,width,height,nb_read_frames",
                                       "-of", "csv=p=0", file},
                                      &out),
                      0);
            // Takes the first line only, since a DV file may list a sound stream after the video.
            // What follows the expected head is the frame count.
            std::string line = out.substr(0, out.find('\n'));
            const std::string head = "dvvideo,720," + std::to_string(c.grabHeight) + ",";
            ASSERT_EQ(line.substr(0, head.size()), head) << out;
            // One second holds about 25 frames from the PAL tape with its 576 lines and 30 from
            // the NTSC one. The tolerance of two leaves room for the start and end of the take.
            EXPECT_NEAR(std::stoi(line.substr(head.size())), c.grabHeight == 576 ? 25 : 30, 2) << out;
        }
        // The preview runs again after the capture.
        driver_.Advance(200);
        EXPECT_EQ(Call(CAPFN_GRAB_FRAME, &frame), 1) << Error();
        // Ends the session before the next case replaces the deck, as the following Init has to
        // start with a new device list.
        proc_(CAPFN_UNINIT, 0);
    }
    // Takes the camcorder out of the environment again, because other tests count on the synthetic
    // cameras alone being listed.
    setenv("KINOVIA_1394", "none", 1);
}
