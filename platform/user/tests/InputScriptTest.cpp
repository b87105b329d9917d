// Input scripts: parsing, key names, and scripts played on a small window
// in real time (each run in a child process, since a failing script ends
// its program with status 3).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/display/Display.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/InputScript.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"

namespace {

// Checks the script parsers on text alone, then plays whole scripts on windows in child processes.
// PlayOnWindow and PlayPointerSteps each build their windows, start a script, pump messages and
// leave with a status that EXPECT_EXIT compares. The first works in real time and reports on
// stderr. The second runs on the driver's clock and writes the messages it receives to a log,
// which the parent process reads afterwards. Paths needed on both sides travel in environment
// variables, because the child starts the test over.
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
    // The value contains a space and still arrives whole, as the rest of the argument.
    EXPECT_EQ(steps[1].argument, "edVidFile /tmp/out dir/x.avi");
    EXPECT_EQ(steps[2].argument, "/tmp/out dir/x.avi.txt");
    EXPECT_EQ(steps[3].argument, "Yes   # not a comment: part of the name");
    // The script wrote KEY; verbs are stored in lower case.
    EXPECT_EQ(steps[4].verb, "key");
    // A doubled $ stands for one $ and starts no variable.
    EXPECT_EQ(steps[5].argument, "cost $5");
}

TEST(InputScriptParse, BadLinesNameTheLine) {
    // A value inherited from the environment would turn the "is not set" case into a valid script.
    unsetenv("KN_SCRIPT_UNSET");
    struct Case {
        const char* text;
        // Only a part of the message, searched for in the whole. Several cases leave out the line
        // and the step that the full message starts with.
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
        {"press\n", "it needs an argument"},
        {"press 10\n", "line 1: press 10: it needs x y in client pixels"},
        {"dblclick view 10\n", "it needs x y"},
        {"release 10 2.5\n", "it needs x y"},
        {"move 10 99999\n", "it needs x y"},
        {"drag 0 0 10\n", "x1 y1 x2 y2 [moves]"},
        {"drag 0 0 10 10 0\n", "x1 y1 x2 y2 [moves]"},
        {"click+Meta 1 2\n", "\"+Meta\" is not +Shift, +Ctrl or +Alt"},
        {"key+Shift A\n", "only mouse steps hold modifier keys"},
        {"keydown Hyper\n", "a key it does not know"},
        {"keyup\n", "it needs an argument"},
        {"keydown Ctrl+C\n", "it takes one key"},
        {"keydown C D\n", "it takes one key"},
    };
    for (const Case& c : cases) {
        std::vector<kn::ScriptStep> steps;
        std::string error;
        EXPECT_FALSE(kn::ParseInputScript(c.text, steps, error)) << c.text;
        EXPECT_NE(error.find(c.inError), std::string::npos) << c.text << " -> " << error;
    }
}

// This form of drag takes a control and two points written x,y, each in pixels or in percent.
// Fewer or more points, a missing comma, a negative number or a letter make it fail.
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
        // A refused argument has no expected points: the remaining fields of such a case are just
        // zero.
        if (!c.ok)
            continue;
        EXPECT_DOUBLE_EQ(from.x, c.x0);
        EXPECT_DOUBLE_EQ(from.y, c.y0);
        EXPECT_DOUBLE_EQ(to.x, c.x1);
        EXPECT_DOUBLE_EQ(to.y, c.y1);
        // Both coordinates have to be percentages for the point to count as one here; "33.3%,50%"
        // does.
        EXPECT_EQ(from.xPercent && from.yPercent, c.percent0);
        EXPECT_EQ(to.xPercent && to.yPercent, c.percent1);
    }
    std::vector<kn::ScriptStep> steps;
    std::string error;
    EXPECT_TRUE(kn::ParseInputScript("drag waveform 10%,50% 20%,50%\n", steps, error)) << error;
    // The same rule applies when a whole script is parsed, so a drag with one point is turned down
    // before anything plays.
    EXPECT_FALSE(kn::ParseInputScript("drag waveform 10%,50%\n", steps, error));
    EXPECT_NE(error.find("two points"), std::string::npos) << error;
}

// This form gives plain pixels separated by spaces, with an optional window in front. The numbers
// are taken from the end, so "Page 2 10 20" is the window "Page 2" at 10,20. "press 1 2 3" is
// refused, although 1 could have been read as a window. Negative pixels are fine, but 32768, one
// more than a signed 16-bit coordinate holds, is not.
TEST(InputScriptParse, PointerStepsNameAWindowAndItsPixels) {
    struct Case {
        const char* verb;
        const char* argument;
        bool ok;
        const char* window;
        std::vector<POINT> points;
        // The moves a drag is split into: 4 when the script names no number, as in the pointer
        // steps without one. 10 is accepted and 1001 is too many.
        int moves;
    } cases[] = {
        {"press", "10 20", true, "", {{10, 20}}, 4},
        {"click", "#7 -5 300", true, "#7", {{-5, 300}}, 4},
        // A caption may end in a number: only the last two words are pixels.
        {"dblclick", "Page 2 10 20", true, "Page 2", {{10, 20}}, 4},
        {"click", "Vector1 [00:00:00:00]  (1x) 40 -8", true, "Vector1 [00:00:00:00]  (1x)", {{40, -8}}, 4},
        {"drag", "0 0 100 50", true, "", {{0, 0}, {100, 50}}, 4},
        {"drag", "view 0 0 100 -50 10", true, "view", {{0, 0}, {100, -50}}, 10},
        {"click", "Show", false},
        {"click", "Page 2", false},
        {"press", "1 2 3", false},
        {"drag", "1 2 3 4 5 6", false},
        {"drag", "view 0 0 10 10 1001", false},
        {"move", "10,20", false},
        {"move", "x 10 -", false},
        {"release", "32768 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.verb) + " " + c.argument);
        kn::ScriptPixels px;
        ASSERT_EQ(kn::ParseScriptPixels(c.verb, c.argument, px), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(px.window, c.window);
        // The sizes must agree before the loop, which uses the expected count to index the parsed
        // points.
        ASSERT_EQ(px.points.size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(px.points[i].x, c.points[i].x);
            EXPECT_EQ(px.points[i].y, c.points[i].y);
        }
        EXPECT_EQ(px.moves, c.moves);
    }
    std::vector<kn::ScriptStep> steps;
    std::string error;
    // Modifiers are read in any letter case and in any order. "click Show" is a good step although
    // it has no pixels: ParseScriptPixels refuses it, and the script takes it as the name of
    // something to click.
    ASSERT_TRUE(kn::ParseInputScript("Click+shift+CTRL 1 2\ndrag+Alt 0 0 5 5\nclick Show\nkeydown Shift\n", steps,
                                     error))
        << error;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].verb, "click");
    EXPECT_TRUE(steps[0].shift && steps[0].control && !steps[0].alt);
    EXPECT_EQ(steps[1].verb, "drag");
    EXPECT_TRUE(steps[1].alt && !steps[1].shift && !steps[1].control);
    EXPECT_FALSE(steps[2].shift || steps[2].control || steps[2].alt);
}

TEST(InputScriptKeys, NamesAndModifiers) {
    struct Case {
        const char* text;
        // Letters and digits use their character as the key code, and letters count as capitals,
        // so "ctrl+o" and "Ctrl+O" both give 'O' without Shift.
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
    // Spaces separate strokes, so one argument can hold several keys pressed in turn.
    ASSERT_TRUE(kn::ParseScriptKeys("Tab Tab Enter", keys));
    EXPECT_EQ(keys.size(), 3u);
    // A modifier needs a key behind its plus sign.
    EXPECT_FALSE(kn::ParseScriptKeys("Ctrl+", keys));
}

// A window with an edit, a button that shows what the edit holds in a
// message box, a menu "File>Exit" and a popup menu on a second button.
constexpr int kEditId = 101, kShowId = 102, kPopupId = 103, kListId = 104, kTrackId = 105, kCanvasId = 106,
              kExitId = 201, kPopupItemId = 301;

// A child that a click fills red at the program's idle moments, a band of
// rows at a time, each taking a while (as a program that draws at idle).
constexpr int kCanvasSize = 60, kBands = 10;
// Starts at the full count, so the idle hook has nothing to draw until a click sets it back to 0.
int g_bandsDrawn = kBands;

// The click only sets the counter back. The drawing is left to DrawBandAtIdle, so the picture is
// not finished when the mouse message has been handled.
LRESULT CALLBACK CanvasWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONUP)
        g_bandsDrawn = 0;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Draws one band per call. True means that something was drawn and more may follow, false that the
// canvas is complete.
bool DrawBandAtIdle(void* canvas) {
    if (g_bandsDrawn >= kBands)
        return false;
    HWND hwnd = static_cast<HWND>(canvas);
    HDC dc = GetDC(hwnd);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // 60 rows in 10 bands make 6 rows each, so band 3 covers rows 18 to 23. The size must stay a
    // multiple of the band count, or the last rows would never be filled.
    const int h = kCanvasSize / kBands;
    RECT band{0, g_bandsDrawn * h, kCanvasSize, (g_bandsDrawn + 1) * h};
    FillRect(dc, &band, red);
    DeleteObject(red);
    ReleaseDC(hwnd, dc);
    ++g_bandsDrawn;
    // Ten bands take at least 50 ms together, long enough for a snapshot taken too early to miss
    // some of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

// A child that tracks a press in a loop of its own, which serves timers
// before the mouse input and takes a while over each move (as a window
// that redraws itself), and tells what the edit holds at the release.
LRESULT CALLBACK TrackWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_LBUTTONDOWN)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    // The capture does two jobs: it brings the mouse input here even from outside the window, and
    // losing it is what ends the loop below.
    SetCapture(hwnd);
    int moves = 0;
    while (GetCapture() == hwnd) {
        MSG m;
        // Timers are looked at first, so whatever a timer drives gets its turn while mouse input
        // is still waiting in the queue.
        if (PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            DispatchMessageA(&m);
        } else if (PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
            if (m.message == WM_MOUSEMOVE) {
                ++moves;
                // Four moves take about 80 ms this way, which leaves time for a step that does not
                // wait to overtake the release.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (m.message == WM_LBUTTONUP) {
                ReleaseCapture();
                char text[64] = {};
                // The edit is read at the moment of the release. A later "set" step that ran too
                // soon would show up here as text between the quotes.
                GetWindowTextA(GetDlgItem(GetParent(hwnd), kEditId), text, sizeof text);
                std::fprintf(stderr, "released after %d moves with \"%s\"\n", moves, text);
            }
        } else {
            // Sleeps until something arrives instead of spinning while the button is held.
            WaitMessage();
        }
    }
    return 0;
}

LRESULT CALLBACK ScriptWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kShowId) {
            char text[256] = {};
            GetWindowTextA(GetDlgItem(hwnd, kEditId), text, sizeof text);
            std::string message = std::string("You typed ") + text;
            // The box runs a message loop of its own and this call returns only when it is
            // answered, so the script has to go on playing from inside it.
            int answer = MessageBoxA(hwnd, message.c_str(), "Script Test", MB_YESNO);
            std::fprintf(stderr, "answer %s\n", answer == IDYES ? "yes" : "no");
        } else if (LOWORD(wParam) == kPopupId) {
            HMENU popup = CreatePopupMenu();
            AppendMenuA(popup, MF_STRING, kPopupItemId, "&Shout");
            POINT p{10, 10};
            ClientToScreen(hwnd, &p);
            // The call does not ask for the chosen id as its result, so the choice arrives as a
            // WM_COMMAND of its own and is handled in the kPopupItemId branch.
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
            // Leads to WM_DESTROY and the quit message, which ends the loop in PlayOnWindow and so
            // the process with status 0.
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
    // The process id keeps the files of runs at the same time apart.
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kn-script-" + std::to_string(getpid()) + ".txt");
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the script is read.
    std::ofstream(file) << script;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ScriptWindowProc;
    wc.lpszClassName = "ScriptTestWindow";
    RegisterClassExA(&wc);
    HMENU bar = CreateMenu();
    HMENU fileMenu = CreatePopupMenu();
    // Scripts call this item "File>Exit", without the & marks and without the shortcut text behind
    // the tab.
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
    WNDCLASSEXA track{};
    track.cbSize = sizeof track;
    track.lpfnWndProc = TrackWindowProc;
    track.lpszClassName = "ScriptTrackWindow";
    RegisterClassExA(&track);
    CreateWindowExA(0, track.lpszClassName, "", WS_CHILD | WS_VISIBLE, 10, 130, 150, 60, w,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTrackId)), nullptr, nullptr);
    WNDCLASSEXA canvasClass{};
    canvasClass.cbSize = sizeof canvasClass;
    canvasClass.lpfnWndProc = CanvasWindowProc;
    canvasClass.lpszClassName = "ScriptCanvasWindow";
    RegisterClassExA(&canvasClass);
    HWND canvas = CreateWindowExA(0, canvasClass.lpszClassName, "", WS_CHILD | WS_VISIBLE, 200, 140, kCanvasSize,
                                  kCanvasSize, w, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCanvasId)), nullptr,
                                  nullptr);
    // The hook receives the canvas as its argument, so it can be set only once that window exists.
    kn::SetIdleHook(DrawBandAtIdle, canvas);
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 200, 50, 120, 80, w,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), nullptr, nullptr);
    for (const char* item : {"alpha", "beta"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // Called when all windows stand, as the first step may look for one of them. The steps play
    // while the loop below pumps messages; a script that cannot be read or parsed ends the process
    // in this call.
    kn::StartInputScript(file.string());
    MSG msg;
    // Stops on the quit message, which gives 0, and also on an error, which gives -1.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    std::filesystem::remove(file);
    std::fflush(stderr);
    // _Exit runs no destructors and no exit handlers and need not flush streams, hence the flush
    // just before it.
    std::_Exit(0);
}

class InputScriptRun : public ::testing::Test {
protected:
    // In this style the child process starts the test program anew and runs the test from its
    // beginning, instead of going on from a fork. Code in front of an EXPECT_EXIT therefore runs
    // in the parent and in the child.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The patterns are regular expressions, and their ".*" asks for the parts in that order. In the
// drag case the child window is slow over its 4 moves, and the empty quotes prove that "set #101
// later" waited for the release. The cases that wait for something that never comes set a timeout
// of 0.2 seconds to keep the run short.
TEST_F(InputScriptRun, PlaysStepsAndEndsOrFailsWithStatus3) {
    struct Case {
        const char* name;
        const char* script;
        // 0 when the script got the window closed, 3 when a step failed or the script ended with
        // the program still running.
        int status;
        const char* stderrPattern;
    } cases[] = {
        {"edit, button, box answered, menu",
         "wait Script*\nset #101 hello there\nclick Show\nanswer No\nmenu File>Exit\n", 0,
         "You typed hello there.*answer no.*exit chosen"},
        {"a list item chosen", "set #104 beta\nmenu File>Exit\n", 0, "picked beta.*exit chosen"},
        {"a step waits until the program has taken the input before it",
         "drag #105 5,5 100,5\nset #101 later\nmenu File>Exit\n", 0, "released after 4 moves with \"\".*exit chosen"},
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

// Pointer steps played under the test driver (virtual time) on a window
// with a child: what each window receives is logged to $KN_POINTER_LOG.
constexpr int kChildId = 7;
HWND g_main = nullptr, g_child = nullptr;
FILE* g_pointerLog = nullptr;

LRESULT CALLBACK PointerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const char* name = hwnd == g_main ? "main" : "child";
    const char* mouse = msg == WM_MOUSEMOVE       ? "move"
                        : msg == WM_LBUTTONDOWN   ? "down"
                        : msg == WM_LBUTTONUP     ? "up"
                        : msg == WM_LBUTTONDBLCLK ? "dbl"
                                                  : nullptr;
    if (mouse) {
        // The mouse keys of wParam, Alt, and the C key as the message's
        // state and as the keyboard's now.
        std::fprintf(g_pointerLog, "%s %s %d,%d wp=%x%s", name, mouse, static_cast<short>(LOWORD(lParam)),
                     static_cast<short>(HIWORD(lParam)), static_cast<unsigned>(wParam),
                     GetKeyState(VK_MENU) < 0 ? " alt" : "");
        if (GetKeyState('C') < 0 || GetAsyncKeyState('C') < 0)
            std::fprintf(g_pointerLog, " C=%d%d", GetKeyState('C') < 0, GetAsyncKeyState('C') < 0);
        std::fprintf(g_pointerLog, "\n");
        // Logged mouse messages go no further, so no default handling adds messages of its own to
        // the log.
        return 0;
    }
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Esc is how a script ends the run: closing the main window posts the quit message. It
        // leaves no line in the log.
        if (wParam == VK_ESCAPE) {
            DestroyWindow(g_main);
            return 0;
        }
        // Lets a script remove the child while it plays, for the cases where the window of an
        // earlier press or click is gone.
        if (wParam == VK_DELETE) {
            DestroyWindow(g_child);
            return 0;
        }
        [[fallthrough]];
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Key releases come straight here, so Esc and Delete are left out again; otherwise their
        // release would be logged without a press.
        if (wParam != VK_ESCAPE && wParam != VK_DELETE)
            std::fprintf(g_pointerLog, "%s %x\n",
                         msg == WM_KEYDOWN      ? "keydown"
                         : msg == WM_KEYUP      ? "keyup"
                         : msg == WM_SYSKEYDOWN ? "syskeydown"
                                                : "syskeyup",
                         static_cast<unsigned>(wParam));
        return 0;
    case WM_DESTROY:
        // The child is destroyed on its own in some cases, and that must not end the run.
        if (hwnd == g_main)
            PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

[[noreturn]] void PlayPointerSteps(const std::string& script) {
    dup2(2, 1);
    // The test must have set this variable before it starts the child, since a null result cannot
    // be made into a string.
    const std::string log = std::getenv("KN_POINTER_LOG");
    g_pointerLog = std::fopen(log.c_str(), "w");
    // Without buffering each line reaches the file at once. The process ends through _Exit, which
    // need not write out what a buffer still holds.
    std::setvbuf(g_pointerLog, nullptr, _IONBF, 0);
    const std::string file = log + ".script";
    std::ofstream(file) << script;
    // Created before the windows, so that they and the script live on the driver's clock from the
    // start.
    kn::TestDriver driver;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // Without this class style Windows sends a second plain press instead of WM_LBUTTONDBLCLK, and
    // no "dbl" line could appear.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = PointerWindowProc;
    wc.lpszClassName = "ScriptPointerWindow";
    RegisterClassExA(&wc);
    g_main = CreateWindowExA(0, wc.lpszClassName, "Pointer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300,
                             nullptr, nullptr, nullptr, nullptr);
    g_child = CreateWindowExA(0, wc.lpszClassName, "", WS_CHILD | WS_VISIBLE, 100, 60, 80, 60, g_main,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kChildId)), nullptr, nullptr);
    // Works off the messages of creating the windows before the first step.
    driver.PumpUntilIdle();
    kn::StartInputScript(file);
    // At most 2000 steps of 15 ms, 30 seconds of virtual time. A script that never closes the
    // window ends here and does not hang the test.
    for (int i = 0; i < 2000 && !driver.QuitReceived(); ++i)
        driver.Advance(15);
    std::fflush(stderr);
    // 4 tells a run without a quit message apart from a failed script, which gives 3.
    std::_Exit(driver.QuitReceived() ? 0 : 4);
}

// A file that cannot be opened gives an empty list, so a child that wrote no log shows up as a
// difference and not as a crash.
std::vector<std::string> LogLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += "  " + l + "\n";
    return out;
}

TEST_F(InputScriptRun, PointerStepsGiveTheMessagesAUserWould) {
    // Named once by the test's first process: each case's child runs the
    // test again with its environment.
    if (!std::getenv("KN_POINTER_LOG"))
        setenv("KN_POINTER_LOG",
               (std::filesystem::temp_directory_path() / ("kn-pointer-" + std::to_string(getpid()) + ".log"))
                   .c_str(),
               1);
    const std::string log = std::getenv("KN_POINTER_LOG");
    // wp: MK_LBUTTON 1, MK_SHIFT 4, MK_CONTROL 8. The child's client area
    // starts at (100, 60) of the main window's.
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> log;
    } cases[] = {
        {"press, move and release, each with its modifiers",
         "press+Shift 10 20\nmove 30 25\nrelease+Ctrl 40 30\nkey Esc\n",
         {"keydown 10", "main move 10,20 wp=4", "main down 10,20 wp=5", "keyup 10", "main move 30,25 wp=1",
          "keydown 11", "main move 40,30 wp=9", "main up 40,30 wp=8", "keyup 11"}},
        {"a second click at the place waits out the double-click time; dblclick does not",
         "click 50 50\nclick 50 50\ndblclick 50 50\nclick+Alt 52 50\nkey Esc\n",
         {"main move 50,50 wp=0", "main down 50,50 wp=1", "main up 50,50 wp=0", "main down 50,50 wp=1",
          "main up 50,50 wp=0", "main down 50,50 wp=1", "main up 50,50 wp=0", "main dbl 50,50 wp=1",
          "main up 50,50 wp=0", "syskeydown 12", "main move 52,50 wp=0 alt", "main down 52,50 wp=1 alt",
          "main up 52,50 wp=0 alt", "syskeyup 12"}},
        {"a click where the last one was, in another window, does not wait for the double-click time",
         "click #7 10 10\nkey Delete\ntimeout 0.2\nclick 110 70\nkey Esc\n",
         {"child move 10,10 wp=0", "child down 10,10 wp=1", "child up 10,10 wp=0", "main down 110,70 wp=1",
          "main up 110,70 wp=0"}},
        {"drags in their moves, in the window they name",
         "drag 0 0 40 20\ndrag+Ctrl #7 5 5 25 8 2\nkey Esc\n",
         {"main move 0,0 wp=0", "main down 0,0 wp=1", "main move 10,5 wp=1", "main move 20,10 wp=1",
          "main move 30,15 wp=1", "main move 40,20 wp=1", "main up 40,20 wp=0", "keydown 11",
          "child move 5,5 wp=8", "child down 5,5 wp=9", "child move 15,6 wp=9", "child move 25,8 wp=9",
          "child up 25,8 wp=8", "keyup 11"}},
        {"a key held over a click",
         "keydown C\nclick 60 70\nkeyup C\nclick 60 90\nkey Esc\n",
         {"keydown 43", "main move 60,70 wp=0 C=11", "main down 60,70 wp=1 C=11", "main up 60,70 wp=0 C=11",
          "keyup 43", "main move 60,90 wp=0", "main down 60,90 wp=1", "main up 60,90 wp=0"}},
        {"a press in the child: the steps after it stay there",
         "press #7 10 10\nmove 20 10\nrelease 30 10\nkeydown Shift\nclick 110 70\nkeyup Shift\nkey Esc\n",
         {"child move 10,10 wp=0", "child down 10,10 wp=1", "child move 20,10 wp=1", "child move 30,10 wp=1",
          "child up 30,10 wp=0", "keydown 10", "child move 10,10 wp=4", "child down 10,10 wp=5",
          "child up 10,10 wp=4", "keyup 10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Old lines must not be taken for those of this case. It is no error if there is no file
        // yet.
        std::filesystem::remove(log);
        EXPECT_EXIT(PlayPointerSteps(c.script), ::testing::ExitedWithCode(0), "");
        const std::vector<std::string> got = LogLines(log);
        // The whole list is compared, so an extra message or a changed order fails as much as a
        // missing one.
        EXPECT_EQ(got, c.log) << "got:\n" << Joined(got);
    }
    struct Bad {
        const char* name;
        const char* script;
        const char* stderrPattern;
    } bad[] = {
        {"a window that is not there", "timeout 0.2\npress #99 1 1\n",
         "line 2: press #99 1 1: not done after 0 s: there is no window \"#99\""},
        {"the pressed window is gone", "press #7 5 5\nkey Delete\nrelease 6 6\n",
         "line 3: release 6 6: the window the button was pressed in \\(line 1\\) is gone"},
        {"a release without a press", "release 1 1\n", "the button is not down"},
        {"a press while the button is down", "press 1 1\nclick 5 5\n",
         "line 2: click 5 5: the button is still down from line 1"},
        {"a key let go that is not held", "keydown Shift\nkeyup C\n", "line 2: keyup C: C is not held"},
        {"a key held twice", "keydown C\nkeydown c\n", "c is held already"},
        {"missing coordinates end the program before it starts", "click 1 1\nmove 5\n",
         "line 2: move 5: it needs x y in client pixels"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_EXIT(PlayPointerSteps(b.script), ::testing::ExitedWithCode(3), b.stderrPattern);
    }
    // Only tidying up: both files were written by the children, the script next to the log under
    // the same name.
    std::filesystem::remove(log);
    std::filesystem::remove(log + ".script");
}

// A snapshot after input shows what the program drew for it at its idle
// moments, not the screen half way.
TEST_F(InputScriptRun, ASnapshotAfterInputWaitsUntilTheProgramHasDrawn) {
    // The child runs this line too and must keep the name it inherited, as its own process id
    // would give another one.
    if (!std::getenv("KN_SCRIPT_SHOT"))
        setenv("KN_SCRIPT_SHOT",
               (std::filesystem::temp_directory_path() / ("kn-script-shot-" + std::to_string(getpid()) + ".png"))
                   .c_str(),
               1);
    const std::string shot = std::getenv("KN_SCRIPT_SHOT");
    // A picture left from an earlier run would otherwise pass for the new one.
    std::filesystem::remove(shot);
    // The click resets the canvas and the ten bands are then drawn at idle. A snapshot taken
    // straight after the click would show fewer red rows.
    EXPECT_EXIT(PlayOnWindow("click #106 5 5\nsnapshot $KN_SCRIPT_SHOT\nmenu File>Exit\n"),
                ::testing::ExitedWithCode(0), "exit chosen");
    kn::Surface s;
    ASSERT_TRUE(kn::LoadPng(shot, s)) << shot;
    int red = 0;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            red += (s.Pixel(x, y) & 0xFFFFFF) == 0xFF0000;
    // 60 x 60 makes 3600 pixels. The count covers the whole picture, so nothing else in it may be
    // pure red.
    EXPECT_EQ(red, kCanvasSize * kCanvasSize);
    std::filesystem::remove(shot);
}

TEST_F(InputScriptRun, ABadScriptEndsTheProgramBeforeAnythingRuns) {
    EXPECT_EXIT(PlayOnWindow("wait A\nfly away\n"), ::testing::ExitedWithCode(3), "line 2: fly away: unknown step");
    // No window is needed here, since the call itself ends the process when the file cannot be
    // read.
    EXPECT_EXIT(kn::StartInputScript("/nonexistent/kn-script.txt"), ::testing::ExitedWithCode(3),
                "cannot read /nonexistent/kn-script.txt");
}

} // namespace
