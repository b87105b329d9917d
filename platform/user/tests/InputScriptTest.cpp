// Input scripts: parsing, key names, and scripts played on a small window
// in real time (each run in a child process, since a failing script ends
// its program with status 3).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/user/InputScript.h"
#include "platform/user/User.h"

namespace {

TEST(InputScriptParse, StepsCommentsAndVariables) {
    setenv("KN_SCRIPT_OUT", "/tmp/out dir/x.avi", 1);
    const char* text = "# a comment\n"
                       "\n"
                       "  wait Movimill*  \n"
                       "set edVidFile $KN_SCRIPT_OUT\n"
                       "type ${KN_SCRIPT_OUT}.txt\n"
                       "answer Yes   # not a comment: part of the name\n"
                       "KEY Ctrl+O\n"
                       "type cost $$5\n";
    std::vector<kn::ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(kn::ParseInputScript(text, steps, error)) << error;
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[0].verb, "wait");
    EXPECT_EQ(steps[0].argument, "Movimill*");
    EXPECT_EQ(steps[1].argument, "edVidFile /tmp/out dir/x.avi");
    EXPECT_EQ(steps[2].argument, "/tmp/out dir/x.avi.txt");
    EXPECT_EQ(steps[3].argument, "Yes   # not a comment: part of the name");
    EXPECT_EQ(steps[4].verb, "key");
    EXPECT_EQ(steps[5].argument, "cost $5");
}

TEST(InputScriptParse, BadLinesNameTheLine) {
    unsetenv("KN_SCRIPT_UNSET");
    struct Case {
        const char* text;
        const char* inError;
    } cases[] = {
        {"wait A\nfrobnicate x\n", "line 2: frobnicate x: unknown step"},
        {"click\n", "line 1: click: it needs an argument"},
        {"set edFile $KN_SCRIPT_UNSET\n", "$KN_SCRIPT_UNSET is not set"},
        {"type ${KN_SCRIPT_OPEN\n", "is not set"},
        {"key Hyper+X\n", "a key it does not know"},
        {"key F25\n", "a key it does not know"},
        {"sleep soon\n", "it needs a number"},
        {"timeout -1\n", "it needs a number"},
    };
    for (const Case& c : cases) {
        std::vector<kn::ScriptStep> steps;
        std::string error;
        EXPECT_FALSE(kn::ParseInputScript(c.text, steps, error)) << c.text;
        EXPECT_NE(error.find(c.inError), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(InputScriptParse, DragStepsNameAControlAndTwoPoints) {
    struct Case {
        const char* argument;
        bool ok;
        double x0, y0, x1, y1;
        bool percent0, percent1;
    } cases[] = {
        {"waveform 10,20 300,20", true, 10, 20, 300, 20, false, false},
        {"#101 33.3%,50% 66.7%,50%", true, 33.3, 50, 66.7, 50, true, true},
        {"list 5,5", false},
        {"list 5 6 7", false},
        {"list -5,5 6,7", false},
        {"list 5,5 6,7 8,9", false},
        {"list a,5 6,7", false},
    };
    for (const Case& c : cases) {
        std::string control;
        kn::ScriptDragPoint from, to;
        ASSERT_EQ(kn::ParseScriptDrag(c.argument, control, from, to), c.ok) << c.argument;
        if (!c.ok)
            continue;
        EXPECT_DOUBLE_EQ(from.x, c.x0);
        EXPECT_DOUBLE_EQ(from.y, c.y0);
        EXPECT_DOUBLE_EQ(to.x, c.x1);
        EXPECT_DOUBLE_EQ(to.y, c.y1);
        EXPECT_EQ(from.xPercent && from.yPercent, c.percent0);
        EXPECT_EQ(to.xPercent && to.yPercent, c.percent1);
    }
    std::vector<kn::ScriptStep> steps;
    std::string error;
    EXPECT_TRUE(kn::ParseInputScript("drag waveform 10%,50% 20%,50%\n", steps, error)) << error;
    EXPECT_FALSE(kn::ParseInputScript("drag waveform 10%,50%\n", steps, error));
    EXPECT_NE(error.find("two points"), std::string::npos) << error;
}

TEST(InputScriptKeys, NamesAndModifiers) {
    struct Case {
        const char* text;
        UINT key;
        bool control, alt, shift;
    } cases[] = {
        {"F9", VK_F9, false, false, false},       {"Ctrl+O", 'O', true, false, false},
        {"ctrl+o", 'O', true, false, false},      {"Alt+F4", VK_F4, false, true, false},
        {"Shift+Tab", VK_TAB, false, false, true}, {"Enter", VK_RETURN, false, false, false},
        {"Esc", VK_ESCAPE, false, false, false},  {"Ctrl+Shift+Delete", VK_DELETE, true, false, true},
        {"F12", VK_F12, false, false, false},     {"5", '5', false, false, false},
    };
    for (const Case& c : cases) {
        std::vector<kn::ScriptKey> keys;
        ASSERT_TRUE(kn::ParseScriptKeys(c.text, keys)) << c.text;
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].virtualKey, c.key) << c.text;
        EXPECT_EQ(keys[0].control, c.control) << c.text;
        EXPECT_EQ(keys[0].alt, c.alt) << c.text;
        EXPECT_EQ(keys[0].shift, c.shift) << c.text;
    }
    std::vector<kn::ScriptKey> keys;
    ASSERT_TRUE(kn::ParseScriptKeys("Tab Tab Enter", keys));
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_FALSE(kn::ParseScriptKeys("Ctrl+", keys));
}

// A window with an edit, a button that shows what the edit holds in a
// message box, a menu "File>Exit" and a popup menu on a second button.
constexpr int kEditId = 101, kShowId = 102, kPopupId = 103, kListId = 104, kExitId = 201, kPopupItemId = 301;

LRESULT CALLBACK ScriptWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kShowId) {
            char text[256] = {};
            GetWindowTextA(GetDlgItem(hwnd, kEditId), text, sizeof text);
            std::string message = std::string("You typed ") + text;
            int answer = MessageBoxA(hwnd, message.c_str(), "Script Test", MB_YESNO);
            std::fprintf(stderr, "answer %s\n", answer == IDYES ? "yes" : "no");
        } else if (LOWORD(wParam) == kPopupId) {
            HMENU popup = CreatePopupMenu();
            AppendMenuA(popup, MF_STRING, kPopupItemId, "&Shout");
            POINT p{10, 10};
            ClientToScreen(hwnd, &p);
            TrackPopupMenu(popup, TPM_LEFTALIGN, p.x, p.y, 0, hwnd, nullptr);
            DestroyMenu(popup);
        } else if (LOWORD(wParam) == kListId && HIWORD(wParam) == LBN_SELCHANGE) {
            HWND list = GetDlgItem(hwnd, kListId);
            char text[64] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(SendMessageA(list, LB_GETCURSEL, 0, 0)),
                         reinterpret_cast<LPARAM>(text));
            std::fprintf(stderr, "picked %s\n", text);
        } else if (LOWORD(wParam) == kPopupItemId) {
            std::fprintf(stderr, "shouted\n");
        } else if (LOWORD(wParam) == kExitId) {
            std::fprintf(stderr, "exit chosen\n");
            DestroyWindow(hwnd);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Runs `script` on the window; stdout goes to stderr so that the death
// test sees the answered boxes. Ends the process with 0 when the window
// was closed.
[[noreturn]] void PlayOnWindow(const std::string& script) {
    dup2(2, 1);
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kn-script-" + std::to_string(getpid()) + ".txt");
    std::ofstream(file) << script;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ScriptWindowProc;
    wc.lpszClassName = "ScriptTestWindow";
    RegisterClassExA(&wc);
    HMENU bar = CreateMenu();
    HMENU fileMenu = CreatePopupMenu();
    AppendMenuA(fileMenu, MF_STRING, kExitId, "E&xit\tAlt+X");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(fileMenu), "&File");
    HWND w = CreateWindowExA(0, "ScriptTestWindow", "Script Test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                             400, 300, nullptr, bar, nullptr, nullptr);
    CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, w,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr, nullptr);
    CreateWindowExA(0, "BUTTON", "&Show", WS_CHILD | WS_VISIBLE, 10, 50, 100, 24, w,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kShowId)), nullptr, nullptr);
    CreateWindowExA(0, "BUTTON", "Menu", WS_CHILD | WS_VISIBLE, 10, 90, 100, 24, w,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPopupId)), nullptr, nullptr);
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 200, 50, 120, 80, w,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), nullptr, nullptr);
    for (const char* item : {"alpha", "beta"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    kn::StartInputScript(file.string());
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    std::filesystem::remove(file);
    std::fflush(stderr);
    std::_Exit(0);
}

class InputScriptRun : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(InputScriptRun, PlaysStepsAndEndsOrFailsWithStatus3) {
    struct Case {
        const char* name;
        const char* script;
        int status;
        const char* stderrPattern;
    } cases[] = {
        {"edit, button, box answered, menu",
         "wait Script*\nset #101 hello there\nclick Show\nanswer No\nmenu File>Exit\n", 0,
         "You typed hello there.*answer no.*exit chosen"},
        {"a list item chosen", "set #104 beta\nmenu File>Exit\n", 0, "picked beta.*exit chosen"},
        {"a list item that is not there", "set #104 gamma\n", 3, "the list has no item \"gamma\""},
        {"typing, popup menu, Alt+F4",
         "wait Script Test\nclick #101\ntype abc\nclick &Show\nanswer &Yes\nclick Menu\nchoose Shout\n"
         "key Alt+F4\ngone Script*\n",
         0, "You typed abc.*answer yes.*shouted"},
        {"a box nobody answers", "click Show\nsleep 2000\n", 3,
         "no \"answer\" expects: \"You typed \".*Script Test"},
        {"titles with stars", "wait *Test\nwait S*t T*\ngone *nothing*\nwait *\nmenu File>Exit\n", 0,
         "exit chosen"},
        {"a window that never comes", "timeout 0.2\nwait Nothing Like It\n", 3,
         "line 2: wait Nothing Like It: not done after"},
        {"the program outlives its script", "timeout 0.2\nwait Script Test\n", 3,
         "the script has ended, but the program still runs"},
        {"a menu command that is not there", "timeout 0.2\nmenu File>Nowhere\n", 3,
         "menu File>Nowhere: not done after"},
        {"a button the box lacks", "click Show\nanswer Maybe\n", 3, "has no button \"Maybe\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(PlayOnWindow(c.script), ::testing::ExitedWithCode(c.status), c.stderrPattern);
    }
}

TEST_F(InputScriptRun, ABadScriptEndsTheProgramBeforeAnythingRuns) {
    EXPECT_EXIT(PlayOnWindow("wait A\nfly away\n"), ::testing::ExitedWithCode(3), "line 2: fly away: unknown step");
    EXPECT_EXIT(kn::StartInputScript("/nonexistent/kn-script.txt"), ::testing::ExitedWithCode(3),
                "cannot read /nonexistent/kn-script.txt");
}

} // namespace
