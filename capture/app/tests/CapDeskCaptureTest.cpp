// capdesk's captures that do not go as planned: dropped frames over the
// warning level, a camera that gives no frame, and Esc during the capture.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/app/tests/CapDeskFixture.h"
#include "platform/devices/video/MovieNumbers.h"
#include "platform/suite/z32comm/ErrInfo.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

class CaptureOutcomeTest : public CapDeskTest {
public:
    // A capture of `seconds` to take.avi without the sheet (and without the
    // start box unless asked for), not played afterwards.
    // The camera is one of its own (`name`): what a test hook leaves on a
    // camera stays with it for the rest of the run.
    std::string Prepare(int seconds, const std::string& name, bool startBox = false) {
        setenv("KINOVIA_VIDEO_IN", ("sim:size=320x240,fps=25,name=" + name).c_str(), 1);
        Preset(kSecPref, "Setting", 0);
        Preset(kSecCapture, "HitOK", startBox ? 1 : 0);
        Preset(kSecCapture, "Time", seconds);
        Preset(kSecCapture, "FrameRate", 25);
        Preset(kSecCapture, "OpenAvi", 0);
        if (!Start())
            return {};
        const std::string file = out + "/take.avi";
        AfxGetApp()->WriteProfileString(kSecCapture, "File", file.c_str());
        return file;
    }
};

}  // namespace

// Three frames lost in a hundred with a 2 % warning level: the text says so
// exactly, the error store holds it, and the file stays.
TEST_F(CaptureOutcomeTest, DroppedFramesOverTheLevelAreReported) {
    Preset(kSecCapture, "PercentErr", 2);
    Preset(kSecCapture, "SetPercent", 1);
    const std::string file = Prepare(4, "Dropping Camera");
    ASSERT_FALSE(file.empty());
    Camera()->DropFrames(40, 3);
    Command(kCmdCaptureVideo);
    driver.Advance(500);
    std::vector<int64_t> numbers;
    std::string error;
    ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(file, &numbers, &error)) << error;
    const long captured = static_cast<long>(numbers.size());
    ASSERT_GT(captured, 90);
    // The share shown is of the frames captured.
    const long hundredths = 3 * 10000 / captured;
    char expected[128];
    std::snprintf(expected, sizeof expected, "Dropped 3 of %ld frames (%ld.%02ld%%) during capture.", captured,
                  hundredths / 100, hundredths % 100);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, expected);
    EXPECT_EQ(numbers[40], numbers[39] + 4) << "frames 40 to 42 are the ones missing";
    char text[C32_ERRTEXT_SIZE] = {0};
    int code = 0, severity = 0, module = 0, function = 0, place = 0;
    ASSERT_TRUE(c32GetDLLErrorInfo(text, &code, &severity, &module, &function, &place));
    EXPECT_EQ(code, 5000);
    EXPECT_EQ(module, 16249);
    EXPECT_EQ(std::string(text), driver.MessageBoxes()[0].text);
    EXPECT_TRUE(fs::exists(file)) << "a take with drops is kept";
}

// A camera that gives no frame once the capture runs: the take may be
// corrupt, and Yes deletes it, No keeps it.
TEST_F(CaptureOutcomeTest, ATakeWithoutFramesIsOfferedForDeletion) {
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        const std::string file = Prepare(1, "Silent Camera " + std::to_string(answer), true);
        ASSERT_FALSE(file.empty());
        // The start box stands while the capture's own stream runs (each
        // preview before it was a stream of its own): from there on the
        // camera loses every frame.
        driver.OnModal([&](kn::ModalLoop& start) {
            Camera()->DropFrames(0, 1000);
            driver.Click(GetDlgItem(start.window, IDOK));
        });
        std::string asked;
        driver.OnModal([&](kn::ModalLoop& loop) {
            asked = loop.text;
            driver.Click(GetDlgItem(loop.window, answer));
        });
        Command(kCmdCaptureVideo);
        driver.Advance(500);
        EXPECT_EQ(asked, "The captured file may be corrupt, do you want to delete it?");
        EXPECT_EQ(fs::exists(file), answer == IDNO);
        EXPECT_FALSE(Cap().capturing);
        EXPECT_EQ(Cap().modeFlags & kModeFileOpen, 0u) << "the take is not opened";
        AfxGetMainWnd()->SendMessage(WM_CLOSE);
        driver.PumpUntilIdle();
        run.reset();
        app.reset();
    }
}

// A take that outgrows the largest file this process may write: the
// plug-in's own reason is shown as it is, and the take is deleted.
TEST_F(CaptureOutcomeTest, AWriteFailureShowsThePlugInsReasonAndDeletesTheTake) {
    const std::string file = Prepare(4, "Limited Camera");
    ASSERT_FALSE(file.empty());
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // About six frames of 320 x 240 YUY2 fit.
    struct rlimit small = old;
    small.rlim_cur = 1 << 20;
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Command(kCmdCaptureVideo);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    driver.Advance(500);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    const std::string shown = driver.MessageBoxes()[0].text;
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shown.find("may be corrupt"), std::string::npos) << shown;
    char text[C32_ERRTEXT_SIZE] = {0};
    int code = 0, severity = 0, module = 0, function = 0, place = 0;
    ASSERT_TRUE(c32GetDLLErrorInfo(text, &code, &severity, &module, &function, &place));
    EXPECT_EQ(shown, text) << "the plug-in's text, as it recorded it";
    EXPECT_FALSE(fs::exists(file)) << "the broken take is deleted";
    EXPECT_FALSE(Cap().capturing);
}

// Esc pressed during a 10-second capture ends it early with what was taken.
TEST_F(CaptureOutcomeTest, EscEndsTheCapture) {
    const std::string file = Prepare(10, "Esc Camera");
    ASSERT_FALSE(file.empty());
    // The capture runs inside the command: the key is pressed from a hook on
    // the messages the manager looks at while it yields, a second into it.
    static bool* keys = nullptr;
    bool pending = true;
    static DWORD pressAt = 0;
    keys = &pending;
    pressAt = GetTickCount() + 1000;
    HHOOK hook = SetWindowsHookExA(
        WH_GETMESSAGE,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (keys && Cap().capturing && GetTickCount() >= pressAt) {
                // As the keyboard gives it to the window with the focus.
                HWND focus = GetFocus();
                PostMessageA(focus ? focus : AfxGetMainWnd()->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
                keys = nullptr;
            }
            return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    Command(kCmdCaptureVideo);
    driver.Advance(500);
    std::vector<int64_t> numbers;
    std::string error;
    ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(file, &numbers, &error)) << error;
    EXPECT_GT(numbers.size(), 5u);
    EXPECT_LT(numbers.size(), 50u) << "ended a second in, long before the 250 frames of 10 s";
    EXPECT_FALSE(Cap().capturing);
    EXPECT_EQ(keys, nullptr) << "the key was pressed";
    UnhookWindowsHookEx(hook);
}
