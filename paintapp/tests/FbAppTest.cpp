// The program started in-process: the steps that end its start, the
// settings it writes, and the hand-over of a later start's command line.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CControlBar.h"
#include "platform/suite/zfccomm/SysColor.h"
#include "platform/kernel/Profile.h"
#include "platform/user/User.h"

namespace {

// Settings are counted twice, once while the program runs and once after its close: zero first,
// then more than zero. The first count relies on the test beginning with none of the program's
// sections filled.
TEST_F(FbAppTest, StartsWithItsFrameAndBarsAndWritesSettingsOnlyWhenClosed) {
    ASSERT_TRUE(Start());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(::IsWindowVisible(frame->m_hWnd));
    EXPECT_EQ(::FindWindowA(CFrbApp::kClass, nullptr), frame->m_hWnd);
    EXPECT_TRUE(FbDocuments(*app).empty());
    // The bars are of different classes, so each is cast to CWnd* to give the list a single
    // element type.
    for (CWnd* bar : {static_cast<CWnd*>(&frame->m_wndToolBar), static_cast<CWnd*>(&frame->m_wndOptTool),
                      static_cast<CWnd*>(&frame->m_wndEditTool), static_cast<CWnd*>(&frame->m_wndNavigator),
                      static_cast<CWnd*>(&frame->m_wndFrameStrip), static_cast<CWnd*>(&frame->m_wndPalette),
                      static_cast<CWnd*>(&frame->m_wndStatus)})
        EXPECT_TRUE(::IsWindow(bar->m_hWnd));
    EXPECT_EQ(FbProfileValueCount(), 0);
    driver.SaveSnapshot(frame->m_hWnd, kntest::ScratchFolder("snap") + "/empty.png");

    // Posted rather than sent, so the close runs from the message loop while PumpUntilIdle drains
    // it.
    frame->PostMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    // The window is looked up by its class again instead of through `frame`, which is not touched
    // once the close has run. With no window found, IsWindow gets null and answers FALSE.
    EXPECT_FALSE(::IsWindow(::FindWindowA(CFrbApp::kClass, nullptr)));
    EXPECT_GT(FbProfileValueCount(), 0);
}

TEST_F(FbAppTest, TheDockBarsOfAllFourSidesFollowSystemColours) {
    // The return value serves as a count of the dock bars being followed. Taking it before the
    // start lets the test check differences, plus four while the frame lives and back to the base
    // after it closes, whatever the base is.
    const int before = zlNotifySysColorChange();
    ASSERT_TRUE(Start());
    for (UINT id : {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT}) {
        // A missing bar has to end the test here, because the next line reads its window handle.
        CControlBar* dock = frame->GetControlBar(id);
        ASSERT_NE(dock, nullptr) << id;
        EXPECT_TRUE(zlIsSubClassedDockBar(dock->m_hWnd)) << id;
    }
    EXPECT_EQ(zlNotifySysColorChange(), before + 4);
    frame->PostMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    EXPECT_EQ(zlNotifySysColorChange(), before) << "the closed frame's dock bars are forgotten";
}

// The tool bar: its buttons send the program's commands, each with its
// picture from the program's bitmaps, big and small, in both colour modes.
TEST_F(FbAppTest, TheToolBarButtonsSendTheirCommands) {
    for (UINT id : {151u, 152u, 153u, 154u}) {
        HBITMAP strip = ::LoadBitmapA(Get_FBRC_InstanceHandle(), MAKEINTRESOURCE(id));
        ASSERT_NE(strip, nullptr) << id;
        BITMAP bm{};
        ASSERT_NE(::GetObjectA(strip, sizeof bm, &bm), 0);
        const bool big = id == 151 || id == 153;
        // Each strip holds 20 pictures side by side: the big ones make 20 * 24 = 480 by 22 pixels,
        // the small ones 20 * 16 = 320 by 15.
        EXPECT_EQ(bm.bmWidth, 20 * (big ? 24 : 16)) << id;
        EXPECT_EQ(bm.bmHeight, big ? 22 : 15) << id;
        ::DeleteObject(strip);
    }
    // Three frames leave room for the single step forward that the Next Frame click makes below.
    const std::string clip = fbtest::MakeFfv1Clip("toolbar.avi", 64, 48, 3);
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(Start(clip));
    CToolBar& bar = frame->m_wndToolBar;
    // Ends the test on a different count, since the loop below asks the bar for each of these
    // positions.
    ASSERT_EQ(bar.GetCount(), FRB_TOOLBAR_BUTTONS);
    int pictures = 0;
    for (int i = 0; i < FRB_TOOLBAR_BUTTONS; ++i) {
        UINT id = 0, style = 0;
        int image = -1;
        bar.GetButtonInfo(i, id, style, image);
        EXPECT_EQ(id, kFrbToolBarButtons[i]) << i;
        // Separators have no picture, so the picture number runs over the real buttons only:
        // button, separator, button gives 0 and 1 at positions 0 and 2.
        if (id != ID_SEPARATOR)
            EXPECT_EQ(image, pictures++) << i;
    }
    // As many pictures as the 20 cells measured in each strip above, so the last button still
    // finds its own.
    EXPECT_EQ(pictures, 20);
    // A click on Next Frame and on Zoom In does what their menu items do.
    CFrbView* view = FrbActiveView();
    ASSERT_NE(view, nullptr);
    const int first = view->m_nCurFrame;
    const FrbZoom zoom = view->m_zoom;
    // Next Frame first, then Zoom In. The click goes to the middle of the button's rectangle,
    // found from the command by its index, so a change in the button order does not break it.
    for (UINT id : {33307u, 33202u}) {
        RECT r{};
        bar.GetItemRect(bar.CommandToIndex(id), &r);
        driver.Click(bar.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        driver.PumpUntilIdle();
    }
    EXPECT_EQ(view->m_nCurFrame, first + 1);
    EXPECT_FALSE(view->m_zoom == zoom) << "zoomed in";
}

// fnContinue has to notice an Esc whose messages are already gone, drop keys typed meanwhile, and
// not let one press stop two operations. Each case runs two operations in a row to check all
// three.
TEST_F(FbAppTest, ALongOperationStopsOnAnEscPressedSinceItLastAsked) {
    ASSERT_TRUE(Start());
    CFrbStatus& status = frame->m_wndStatus;
    struct Case {
        const char* name;
        UINT key; // pressed and let go before the test; 0 none
        BOOL goOn;
    } cases[] = {
        {"no key", 0, TRUE},
        {"Esc pressed and let go", VK_ESCAPE, FALSE},
        {"another key", 'A', TRUE},
    };
    // The GetAsyncKeyState call that opens each turn discards a press remembered from the case
    // before; without it, "another key" could still see the earlier Esc.
    for (const Case& c : cases) {
        ::GetAsyncKeyState(VK_ESCAPE);
        status.fnBegin("Opening", 10);
        if (c.key) {
            // Handled at once: only the key state still knows of it.
            driver.KeyDown(c.key);
            driver.KeyUp(c.key);
        }
        // A key typed during the operation, still queued.
        frame->PostMessage(WM_KEYDOWN, 'B', 1);
        // Only Esc stops the operation; the queued 'B' must not, in any of the cases.
        EXPECT_EQ(status.fnContinue(1), c.goOn) << c.name;
        MSG msg;
        // The range from WM_KEYDOWN to WM_SYSKEYDOWN also takes in key-up and character messages,
        // and PM_NOREMOVE only looks. Finding nothing means that fnContinue has removed the posted
        // key.
        EXPECT_FALSE(::PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_SYSKEYDOWN, PM_NOREMOVE))
            << c.name << ": the keys of the operation are dropped";
        status.fnEnd();
        // No key is pressed between the two operations, so a stop here could only come from the
        // Esc that the first one already used.
        status.fnBegin("Opening", 10);
        EXPECT_TRUE(status.fnContinue(1)) << c.name << ": the next operation goes on; the press counted once";
        status.fnEnd();
    }
}

// The web-page commands hand the address to the desktop's opener, and the
// media-player command runs the profile's command: each as an argument
// vector, so that blanks, quotes, "$" and "%s" reach the program as they are.
TEST_F(FbAppTest, WebPagesAndTheMediaPlayerRunWithTheirWordsAsGiven) {
    // Stand-ins on PATH that log each run: the program's name, then every
    // argument, separated by \037, one line per run.
    const std::string bin = kntest::ScratchFolder("bin");
    const std::string log = kntest::ScratchFolder("runs") + "/argv.log";
    // The blank in the file name makes the quotes in the player's command line necessary: split at
    // blanks alone, the program would not be found.
    const std::string player = bin + "/fake player";
    for (const std::string& path : {bin + "/xdg-open", player}) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // fprintf turns each %% into a single % for the shell's own printf. A run of the player
        // with --full and "two words" is logged as the line: fake player, \037, --full, \037, two
        // words. The braces send all of it through one append to the log.
        std::fprintf(f, "#!/bin/sh\n{ printf '%%s' \"$(basename \"$0\")\"; for a; do printf '\\037%%s' \"$a\"; done; "
                        "printf '\\n'; } >> '%s'\n",
                     log.c_str());
        std::fclose(f);
        ::chmod(path.c_str(), 0755);
    }
    // Copied into a string, because the pointer from getenv need not stay valid after the setenv
    // that follows. The copy is put back at the end of the test.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    // Reads the whole log afresh on each call and splits it into runs by line and into words by
    // \037. A log that does not exist yet gives no runs.
    auto runs = [&] {
        std::vector<std::vector<std::string>> out;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            // Starts with one empty word, so the characters before the first separator have a
            // place to go.
            std::vector<std::string> words(1);
            for (char ch : line) {
                if (ch == '\037')
                    words.emplace_back();
                else
                    words.back() += ch;
            }
            out.push_back(words);
        }
        return out;
    };
    ASSERT_TRUE(Start());
    const std::string pwned = kntest::ScratchFolder("runs") + "/pwned";
    // A shell would expand $HOME, end the command at the semicolon and run touch, creating the
    // `pwned` file. Handed over as one argument, the text arrives unchanged and no such file
    // appears.
    const std::string hostile = "https://example.org/a b?q=\"x\"&v='$HOME'%s;touch " + pwned;
    // Only double quotes group words here. The single quotes stay as characters, so 'single';touch
    // is expected as one word and the path after it as the next.
    const std::string playerLine = "\"" + player + "\" --full \"two words\" $HOME %s 'single';touch " + pwned;
    ::WritePrivateProfileString("Addresses", "ZLHOME", hostile.c_str(), "QUARRO32.INI");
    ::WritePrivateProfileString("Addresses", "TSURL", "", "QUARRO32.INI");
    struct Case {
        const char* name;
        UINT command;
        const char* player;                // MediaPlayer of the profile, nullptr untouched
        std::vector<std::string> run;      // what the program got; empty: nothing ran
        const char* box;                   // a part of the box shown, "" none
    } cases[] = {
        {"an address with blanks, quotes, $ and %s", 33504, nullptr, {"xdg-open", hostile}, ""},
        {"the built-in news address", 33505, nullptr, {"xdg-open", "https://kinovia.example.org/news/"}, ""},
        {"an address removed", 33506, nullptr, {}, "No program to show web pages was found."},
        {"no media player set", 33012, "", {}, "No program to show web pages was found."},
        {"a player with quoted words", 33012, playerLine.c_str(),
         {"fake player", "--full", "two words", "$HOME", "%s", "'single';touch", pwned}, ""},
        {"a missing player", 33012, "/nonexistent/no-such-player --x", {}, "/nonexistent/no-such-player"},
    };
    // The log is never emptied between cases, so this is a running total: a case that starts a
    // program raises it by one, and the newest run is the last line.
    size_t expected = 0;
    for (const Case& c : cases) {
        if (c.player)
            FrbConfig().fnWriteString(FRB_SEC_GENERAL, "MediaPlayer", c.player);
        const size_t boxes = driver.MessageBoxes().size();
        Command(c.command);
        if (!c.run.empty()) {
            ++expected;
            // The child runs on its own, so the log is polled: at most 2000 waits of 5 ms, about
            // 10 seconds, ending as soon as the line is there.
            for (int i = 0; i < 2000 && runs().size() < expected; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the child writes its log
            const auto seen = runs();
            // Has to hold before seen.back() is read, which is undefined on an empty list.
            ASSERT_EQ(seen.size(), expected) << c.name;
            EXPECT_EQ(seen.back(), c.run) << c.name;
        }
        EXPECT_TRUE(FbShowedBox(driver, boxes, c.box)) << c.name;
    }
    // The runs that were not to happen did not: each logged run is one of the table's.
    EXPECT_EQ(runs().size(), expected);
    EXPECT_FALSE(std::filesystem::exists(pwned)) << "nothing went through a shell";
    ::setenv("PATH", oldPath.c_str(), 1);
}

// Each row makes one step of the start fail, either in the application or in the frame. The value
// for "no failure" is 0 for the application but -1 for the frame, whose step 0 is a real one.
TEST_F(FbAppTest, AFailedStartLeavesNoWindowAndWritesNothing) {
    struct Case {
        int appStep;   // CFrbApp::s_nFailStep
        int frameStep; // CMainFrame::s_nFailStep
    } cases[] = {
        {1, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {7, -1}, {8, -1}, {9, -1}, {10, -1}, {15, -1},
        {0, 0},  {0, 1},  {0, 2},  {0, 3},  {0, 4},  {0, 5},  {0, 6},  {0, 7},  {0, 8},
    };
    for (const Case& c : cases) {
        // The run goes first because it was built on a reference to the application; TearDown
        // keeps the same order. The first turn replaces the pair that SetUp made.
        run.reset();
        app.reset();
        app = std::make_unique<CFrbApp>();
        run = std::make_unique<kn::AppTestRun>(driver, *app);
        // Both steps are static and outlive the application object, so each turn sets the two of
        // them and no value carries over from the row before.
        CFrbApp::s_nFailStep = c.appStep;
        CMainFrame::s_nFailStep = c.frameStep;
        EXPECT_FALSE(Start()) << c.appStep << " " << c.frameStep;
        driver.PumpUntilIdle();
        EXPECT_EQ(::FindWindowA(CFrbApp::kClass, nullptr), nullptr) << c.appStep << " " << c.frameStep;
        std::vector<std::string> names;
        // names.front() is evaluated only when the check fails, and then the count is above zero,
        // so the list has a first entry.
        EXPECT_EQ(FbProfileValueCount(&names), 0) << c.appStep << " " << c.frameStep << " " << names.front();
    }
    // Every failure released the one-copy lock: the next start runs.
    CFrbApp::s_nFailStep = 0;
    // Both steps are back at "no failure" before the new application starts; otherwise the last
    // row's frame step 8 would fail this start too.
    CMainFrame::s_nFailStep = -1;
    run.reset();
    app.reset();
    app = std::make_unique<CFrbApp>();
    run = std::make_unique<kn::AppTestRun>(driver, *app);
    EXPECT_TRUE(Start());
}

// A later start passes its command line to the running program as WM_COPYDATA. The cases cover
// where reading must end, at the first NUL or at the given size, and when a line is refused.
TEST_F(FbAppTest, TakesALaterStartsCommandLineWithinItsSize) {
    const std::string clip = fbtest::MakeFfv1Clip("clip.avi", 40, 32, 6);
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(Start());
    // The NUL is added as a one-character string, since a "\0" literal would append nothing. Only
    // the path before it may be opened.
    const std::string withTail = clip + std::string(1, '\0') + "/tmp/not-this-one.avi";
    // One byte over the limit, the smallest size that has to be refused.
    const std::string tooLong(FRB_CMDLINE_MAX + 1, 'x');
    struct Case {
        const char* name;
        const void* data;
        DWORD size;
        BOOL macro;
        BOOL result;
        // Documents stay open from case to case, so this is the total so far: 0, 0, 1, then 2 for
        // the rest.
        size_t documents; // after the idle time
        const char* box;  // a part of the box shown, "" none
    } cases[] = {
        {"no data", nullptr, 0, FALSE, FALSE, 0, ""},
        {"an empty line only raises", "", 1, FALSE, TRUE, 0, ""},
        {"read up to its first NUL", withTail.data(), DWORD(withTail.size()), FALSE, TRUE, 1, ""},
        {"no NUL in its bytes", clip.data(), DWORD(clip.size()), FALSE, TRUE, 2, ""},
        {"too long", tooLong.data(), DWORD(tooLong.size()), FALSE, TRUE, 2, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\nError 4027"},
        {"while a macro records", clip.data(), DWORD(clip.size()), TRUE, TRUE, 2,
         "A macro is being recorded"},
    };
    for (const Case& c : cases) {
        const size_t boxes = driver.MessageBoxes().size();
        // Kept set through the idle time as well as the message, and cleared before the checks so
        // that it cannot reach the next case.
        g_bFrbMacroRecording = c.macro;
        COPYDATASTRUCT data{0, c.size, const_cast<void*>(c.data)};
        // The answer does not tell whether a document opened: the overlong line and the one sent
        // during a macro also return TRUE and show a box instead. The sent bytes are only lent for
        // the duration of the call.
        EXPECT_EQ(::SendMessageA(frame->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), c.result)
            << c.name;
        driver.PumpUntilIdle();
        g_bFrbMacroRecording = FALSE;
        const std::vector<CFrbDoc*> docs = FbDocuments(*app);
        EXPECT_EQ(docs.size(), c.documents) << c.name;
        EXPECT_TRUE(FbShowedBox(driver, boxes, c.box)) << c.name;
        for (size_t i = 0; i < docs.size(); ++i)
            EXPECT_EQ(std::string(docs[i]->GetTitle()), "Frame Document " + std::to_string(i + 1) + " - clip.avi")
                << c.name;
    }
}

// The hook records who hears a notice and in which order; the expected lists fix that order, so
// adding or moving a listener means changing them.
TEST_F(FbAppTest, BroadcastsNoticesToTheBarsInTheirOrder) {
    ASSERT_TRUE(Start());
    std::vector<std::string> heard;
    FrbNoticeHook() = [&](const char* who, UINT msg, WPARAM wParam, LPARAM) {
        // Other messages and other common notices pass unrecorded. 0x90000 is sub-code 9 in the
        // high word with 0 in the low word.
        if (msg == WM_FRB_TOOL || (msg == WM_FRB_COLOR) || (msg == FRB_COMMNOTIFY && wParam == 0x90000))
            heard.push_back(std::string(who) + (msg == FRB_COMMNOTIFY ? ":0x90000" : ""));
    };
    // Chooses whichever of the two tools is not current, so that the call is a real change.
    SetCurrentTool(GetCurrentTool() == 505 ? 506 : 505);
    EXPECT_EQ(heard, (std::vector<std::string>{"option", "color", "toolbar", "navigator", "framestrip", "palette",
                                               "manager"}));
    heard.clear();
    // XOR with a non-zero value always gives a different colour. For this change the palette and
    // the manager hear the common notice, as their suffix shows, while the other five get a
    // message of their own.
    SetToolColor(1, GetToolColor(1) ^ 0x102030);
    EXPECT_EQ(heard, (std::vector<std::string>{"option", "color", "toolbar", "navigator", "framestrip",
                                               "palette:0x90000", "manager:0x90000"}));
    // The hook holds a reference to `heard`, so it has to be removed before that list goes out of
    // scope.
    FrbNoticeHook() = nullptr;
}

// The sub-code is the high word of wParam and the answer may come back in two ways, as the
// message's result and through the word that lParam points to. The last row, 0x110004, has
// sub-code 17, one past the 16 above it.
TEST_F(FbAppTest, AnswersTheCommonNoticeBySubCode) {
    ASSERT_TRUE(Start());
    SetToolColor(1, RGB(12, 34, 56));
    struct Case {
        WPARAM wParam;
        LRESULT result;
        LONG_PTR out; // what the answer leaves in the caller's word (-1 untouched)
    } cases[] = {
        {MAKEWPARAM(0, 4), 0, g_nFrbButtonColor},
        {MAKEWPARAM(1, 5), 2, LONG_PTR(RGB(12, 34, 56))},
        {MAKEWPARAM(0, 11), 20000, -1},
        {MAKEWPARAM(0, 13), 0, GetColorFilterMode()},
        {MAKEWPARAM(0, 16), 0, -1},
        {0x110000 + 4, 0, -1}, // past the sub-codes: ignored
    };
    for (const Case& c : cases) {
        // Set to -1 anew for each case, so that an answer which writes nothing can be told from
        // one which writes 0.
        LONG_PTR out = -1;
        EXPECT_EQ(::SendMessageA(frame->m_hWnd, FRB_COMMNOTIFY, c.wParam, reinterpret_cast<LPARAM>(&out)), c.result)
            << std::hex << c.wParam;
        // An untouched word is compared whole, an answer only in its low 32 bits. Were just those
        // written, RGB(12, 34, 56) would leave 0xFFFFFFFF0038220C, which still compares equal as
        // an int.
        if (c.out == -1)
            EXPECT_EQ(out, -1) << std::hex << c.wParam;
        else
            EXPECT_EQ(int(out), int(c.out)) << std::hex << c.wParam;
    }
    // Sub-code 10 is checked apart from the table because the handle's value is not known
    // beforehand; starting from null, any other value shows that it was filled in.
    HCURSOR cursor = nullptr;
    ::SendMessageA(frame->m_hWnd, FRB_COMMNOTIFY, MAKEWPARAM(0, 10), reinterpret_cast<LPARAM>(&cursor));
    EXPECT_NE(cursor, nullptr);
}

} // namespace
