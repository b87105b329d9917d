// capdesk's start: one running copy (a later start hands its quoted file to
// the first and ends), the command line, the boxes around connecting the
// capture driver, and the files the playback view opens or refuses.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "capture/app/core/Messages.h"
#include "capture/app/tests/CapDeskFixture.h"
#include "platform/suite/capmgr/CapMgr.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

bool FileOpen() { return (Cap().modeFlags & kModeFileOpen) != 0; }

// The dialogs made while a hook lives: the text of their first child and
// their place, taken as each is destroyed.
struct DialogWatch {
    struct Seen {
        std::string text;
        RECT rect{};
    };
    DialogWatch() {
        current = this;
        hook = SetWindowsHookExA(WH_CBT, Proc, nullptr, GetCurrentThreadId());
    }
    ~DialogWatch() {
        UnhookWindowsHookEx(hook);
        current = nullptr;
    }
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_DESTROYWND && current) {
            HWND w = reinterpret_cast<HWND>(wParam);
            char cls[64] = {0};
            GetClassNameA(w, cls, sizeof cls);
            if (std::string(cls) == "#32770") {
                Seen s;
                if (HWND child = GetWindow(w, GW_CHILD)) {
                    char text[128] = {0};
                    GetWindowTextA(child, text, sizeof text);
                    s.text = text;
                }
                GetWindowRect(w, &s.rect);
                current->seen.push_back(s);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline DialogWatch* current = nullptr;
    HHOOK hook = nullptr;
    std::vector<Seen> seen;
};

}  // namespace

// A later start with a quoted file hands it to the running copy through the
// profile and ends at once with status 0; one without a file only brings
// the first forward.
TEST_F(CapDeskTest, ALaterStartHandsItsFileToTheRunningCopy) {
    const std::string movie = Movie("handed over.avi", 10, 0.4);
    if (movie.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(Start());
    auto pump = [&] { driver.PumpUntilIdle(); };
    int pid = kntest::SpawnProgram({KN_CAPDESK, "-n"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kntest::WaitProgram(pid, pump), 0);
    pump();
    EXPECT_FALSE(FileOpen()) << "nothing named, nothing opened";
    EXPECT_EQ(Cap().modeFlags & kModePreview, kModePreview);

    pid = kntest::SpawnProgram({KN_CAPDESK, "-n", movie});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kntest::WaitProgram(pid, pump), 0);
    pump();
    ASSERT_TRUE(FileOpen());
    EXPECT_EQ(std::string(Cap().fileInfo.szFileName), movie);
    EXPECT_EQ(AfxGetApp()->GetProfileString(kSecMain, "INIT_OPEN", "").GetString(), movie);
    EXPECT_EQ(Caption(), "Video Capture - handed over.avi");
    EXPECT_EQ(FindWindowA("VCFrame", nullptr), AfxGetMainWnd()->m_hWnd) << "the later copy left no window";
    EXPECT_TRUE(driver.MessageBoxes().empty());
}

// The quoted name opens as the first view; an unquoted one is not a file
// name. Either way the splash switch is read.
TEST_F(CapDeskTest, OnlyAQuotedNameIsOpenedAtTheStart) {
    const std::string movie = Movie("first.avi", 10, 0);
    if (movie.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        std::string line;
        int firstCommand;
        bool opened;
        bool splash;
    } cases[] = {
        {"-n " + movie, kCmdPreview, false, false},
        {"/N \"" + movie + "\"", kCmdPlayback, true, false},
        {"\"" + movie + "\"", kCmdPlayback, true, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.line);
        ASSERT_TRUE(Start(t.line.c_str()));
        EXPECT_EQ(app->m_firstCommand, t.firstCommand);
        EXPECT_EQ(app->m_splashWanted, t.splash);
        EXPECT_EQ(FileOpen(), t.opened);
        if (t.opened)
            EXPECT_EQ(Caption(), "Video Capture - first.avi");
        AfxGetMainWnd()->SendMessage(WM_CLOSE);
        driver.PumpUntilIdle();
        run.reset();
        app.reset();
    }
}

// Files opened for playback: each stream mix selects its command, and what
// cannot be played is refused with its message and leaves the empty view.
TEST_F(CapDeskTest, OpenedFilesSelectTheirStreamsOrAreRefused) {
    const std::string both = Movie("both.avi", 10, 0.4);
    if (both.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string video = Movie("video.avi", 10, 0);
    const std::string sound = Movie("sound.wav", 0, 0.4);
    const std::string text = out + "/notes.avi";
    std::ofstream(text) << "not a movie at all\n";
    // A video stream without a frame, and no sound.
    const std::string empty = out + "/empty.avi";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25",
                               "-frames:v", "0", "-c:v", "rawvideo", "-pix_fmt", "bgr24", empty}),
              0);
    ASSERT_TRUE(Start());
    struct Case {
        std::string path;
        int stream;    // the selection posted, 0 when refused
        const char* message;
        int code = 0;  // the error code left
    } cases[] = {
        {both, kCmdAudioVideo, nullptr},
        {video, kCmdVideoOnly, nullptr},
        {sound, kCmdAudioOnly, nullptr},
        {text, 0, "Unable to open file with the current driver."},
        {out + "/missing.avi", 0, "File does not exist."},
        {empty, 0, "Unable to display file.", -1007},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.path);
        const size_t boxes = driver.MessageBoxes().size();
        Cap().avChoice = 0;
        SetLastErrorCode(0);
        CDocument* doc = app->OpenDocumentFile(t.path.c_str());
        driver.PumpUntilIdle();
        if (t.stream) {
            EXPECT_NE(doc, nullptr);
            EXPECT_TRUE(FileOpen());
            EXPECT_EQ(Cap().avChoice, t.stream);
            EXPECT_EQ(driver.MessageBoxes().size(), boxes);
        } else {
            EXPECT_EQ(doc, nullptr);
            EXPECT_FALSE(FileOpen());
            ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(driver.MessageBoxes().back().text, t.message);
            EXPECT_EQ(driver.MessageBoxes().back().caption, "Video Capture");
            EXPECT_EQ(LastError(), t.code);
        }
        EXPECT_EQ(Cap().modeFlags & kModePlayback, kModePlayback);
    }
}

// Connecting shows "Loading capture driver..." centred on the screen until
// the driver answers.
TEST_F(CapDeskTest, TheLoadingBoxStandsWhileTheDriverConnects) {
    DialogWatch watch;
    ASSERT_TRUE(Start());
    ASSERT_FALSE(watch.seen.empty());
    const DialogWatch::Seen& box = watch.seen.front();
    EXPECT_EQ(box.text, "Loading capture driver...");
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_NEAR((box.rect.left + box.rect.right) / 2, cx / 2, 1);
    EXPECT_NEAR((box.rect.top + box.rect.bottom) / 2, cy / 2, 1);
    EXPECT_TRUE(Cap().driverConnected);
}

// Without a camera the user chooses: OK runs the program as a player whose
// capture commands stay disabled; Cancel ends the start.
TEST_F(CapDeskTest, WithoutACameraTheProgramRunsAsAPlayerOrQuits) {
    setenv("KINOVIA_VIDEO_IN", "none", 1);
    std::string shown;
    driver.OnModal([&](kn::ModalLoop& loop) {
        char text[512] = {0};
        GetDlgItemTextA(loop.window, 121, text, sizeof text);
        shown = text;
        Snapshot("no-capture-driver", loop.window);
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    ASSERT_TRUE(Start());
    EXPECT_FALSE(shown.empty()) << "the no-driver box came up";
    EXPECT_NE(shown.find("Video Capture"), std::string::npos) << shown;
    CapDeskState& c = Cap();
    EXPECT_FALSE(c.captureAvailable);
    EXPECT_EQ(app->m_firstCommand, kCmdPlayback);
    EXPECT_EQ(Caption(), "Video Capture - (Untitled)");
    for (UINT id : {kCmdCaptureVideo, kCmdPreview, kCmdFreeze, kCmdFrameToClipboard})
        EXPECT_FALSE(driver.ChooseMenu(AfxGetMainWnd()->m_hWnd, id)) << id;
    Command(kCmdCaptureVideo);
    EXPECT_FALSE(c.capturing);
    EXPECT_EQ(c.modeFlags & kModePlayback, kModePlayback);
    AfxGetMainWnd()->SendMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    run.reset();
    app.reset();

    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDCANCEL)); });
    EXPECT_FALSE(Start()) << "Cancel ends the start";
    EXPECT_EQ(FindWindowA("VCFrame", nullptr), nullptr);
}
