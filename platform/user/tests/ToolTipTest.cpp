// Tooltips: resting the mouse on a tool shows its text after the delay; the
// text comes from the tool, a string resource or the window's answer to
// TTN_NEEDTEXT.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"
#include "platform/user/tests/TestResources.h"

using namespace usertest;

namespace {

// Lays four tools side by side on an owner window, rests the mouse on them on the virtual clock
// and checks when the tip shows, what it says and what the owner is told. Tool 1 has a fixed text;
// the others ask TipOwner, which logs each code and answers by tool id. The last two tests use a
// button as a tool and check how the tip gets its mouse messages and lets go of a watched window.
// Self gives the module whose string resources they load.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

std::vector<UINT> g_codes;
std::vector<UINT_PTR> g_asked;

bool TipOwner(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY)
        return false;
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    g_codes.push_back(nm->code);
    if (nm->code == TTN_NEEDTEXT) {
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
        g_asked.push_back(nm->idFrom);
        // Tool 2 is answered by copying into the structure's own buffer, tool 3 by pointing
        // lpszText at a string. Such a string must outlive this call, as a literal does.
        if (nm->idFrom == 2)
            std::strcpy(info->szText, "Answered");
        else if (nm->idFrom == 3)
            info->lpszText = const_cast<char*>("Kept text");
        // Tool 4 has nothing to say.
    }
    *result = 0;
    return true;
}

// The tip keeps the text it shows as its window text, so it can be read without looking at pixels.
std::string Text(HWND tip) {
    char text[128] = {0};
    GetWindowText(tip, text, sizeof(text));
    return text;
}

class ToolTipTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_codes.clear();
        g_asked.clear();
        owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
        SetHandler(TipOwner);
        tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, owner,
                             nullptr, nullptr, nullptr);
        ASSERT_NE(tip, nullptr);
        // Four tools side by side on the owner, 50 pixels each.
        const char* texts[] = {"Plain text", nullptr, nullptr, nullptr};
        for (int i = 0; i < 4; ++i) {
            TOOLINFO ti{};
            ti.cbSize = sizeof(ti);
            // With TTF_SUBCLASS the tooltip watches the owner's mouse messages itself, so the
            // tests have nothing to relay for these tools.
            ti.uFlags = TTF_SUBCLASS;
            ti.hwnd = owner;
            ti.uId = static_cast<UINT_PTR>(i + 1);
            // The right edge is exclusive: tool 2 covers x from 50 to 99, and the tests rest on it
            // at 75.
            ti.rect = {i * 50, 0, i * 50 + 50, 50};
            // LPSTR_TEXTCALLBACK stands for a text that is asked for with TTN_NEEDTEXT when it is
            // needed.
            ti.lpszText = texts[i] ? const_cast<char*>(texts[i]) : LPSTR_TEXTCALLBACK;
            ASSERT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
        }
        Log().clear();
    }
    void TearDown() override { DestroyAllWindows(); }
    // Waits for exactly the show delay, which is the double-click time.
    void Rest(int x, int y) {
        driver.MouseMove(owner, x, y);
        driver.Advance(GetDoubleClickTime());
    }
    kn::TestDriver driver;
    HWND owner = nullptr;
    HWND tip = nullptr;
};

TEST_F(ToolTipTest, RestingOnAToolShowsItsTextAfterTheDelay) {
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 4);
    driver.MouseMove(owner, 10, 10);
    // One millisecond short of the delay.
    driver.Advance(GetDoubleClickTime() - 1);
    EXPECT_FALSE(IsWindowVisible(tip));
    driver.Advance(1);
    ASSERT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(Text(tip), "Plain text");
    // There is no TTN_NEEDTEXT, because tool 1 brings its own text.
    EXPECT_EQ(g_codes, (std::vector<UINT>{TTN_SHOW}));
    TOOLINFO cur{};
    cur.cbSize = sizeof(cur);
    ASSERT_TRUE(SendMessage(tip, TTM_GETCURRENTTOOL, 0, reinterpret_cast<LPARAM>(&cur)));
    EXPECT_EQ(cur.uId, 1u);
    // Below the mouse, and the mouse still reaches the owner through it.
    RECT wr;
    GetWindowRect(tip, &wr);
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_GT(wr.top, cursor.y);
    // Moving within the tool keeps it; after the automatic pop delay it goes.
    driver.MouseMove(owner, 20, 20);
    EXPECT_TRUE(IsWindowVisible(tip));
    // The automatic pop delay is ten times the double-click time.
    driver.Advance(GetDoubleClickTime() * 10);
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_EQ(g_codes, (std::vector<UINT>{TTN_SHOW, TTN_POP}));
}

TEST_F(ToolTipTest, CallbackToolsAskTheirWindowEachTime) {
    Rest(75, 10);
    EXPECT_EQ(Text(tip), "Answered");
    Rest(125, 10);
    EXPECT_EQ(Text(tip), "Kept text");
    EXPECT_EQ(g_asked, (std::vector<UINT_PTR>{2, 3}));
    // A tool without text shows nothing.
    Rest(175, 10);
    EXPECT_FALSE(IsWindowVisible(tip));
    // Back on tool 2: asked again.
    Rest(75, 10);
    EXPECT_TRUE(IsWindowVisible(tip));
    // The 4 shows that the tool without text was asked too; its empty answer is what kept the tip
    // hidden.
    EXPECT_EQ(g_asked, (std::vector<UINT_PTR>{2, 3, 4, 2}));
    // Leaving every tool hides it at once.
    driver.MouseMove(owner, 300, 200);
    EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(ToolTipTest, ClicksHideAndDeactivationSilences) {
    Rest(10, 10);
    ASSERT_TRUE(IsWindowVisible(tip));
    driver.Click(owner, 10, 10);
    EXPECT_FALSE(IsWindowVisible(tip));
    driver.Advance(GetDoubleClickTime() * 2);
    EXPECT_FALSE(IsWindowVisible(tip)); // not again until the mouse moves to another tool
    SendMessage(tip, TTM_ACTIVATE, FALSE, 0);
    // Rests on another tool than the clicked one, so that the silence comes from TTM_ACTIVATE and
    // not from the click.
    Rest(75, 10);
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessage(tip, TTM_ACTIVATE, TRUE, 0);
    Rest(125, 10);
    EXPECT_TRUE(IsWindowVisible(tip));
}

TEST_F(ToolTipTest, ToolsByWindowRelayedByHandAndResourceTexts) {
    HWND button = CreateWindowEx(0, "Button", "OK", WS_CHILD | WS_VISIBLE, 250, 100, 80, 24, owner,
                                 reinterpret_cast<HMENU>(77), nullptr, nullptr);
    TOOLINFO ti{};
    ti.cbSize = sizeof(ti);
    // With TTF_IDISHWND the id is a window handle and the whole button is the tool, so no
    // rectangle is given.
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = owner;
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    ti.hinst = Self();
    // A resource id in place of a pointer makes the tip load the string from the module in hinst.
    ti.lpszText = MAKEINTRESOURCE(IDS_HELLO);
    ASSERT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    char expected[64] = {0};
    LoadString(Self(), IDS_HELLO, expected, sizeof(expected));
    // An empty string here would let the comparisons below pass without proving anything.
    ASSERT_STRNE(expected, "");
    // Without TTF_SUBCLASS the program relays the button's mouse messages itself.
    MSG msg{button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {}};
    SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    driver.Advance(GetDoubleClickTime());
    ASSERT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(Text(tip), expected);
    char buffer[80] = {0};
    // hwnd and uId still identify the tool; lpszText now says where the text is to be written, and
    // wParam gives the room there.
    ti.lpszText = buffer;
    SendMessage(tip, TTM_GETTEXT, sizeof(buffer), reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(buffer, expected);
    // Removing the shown tool hides the tip.
    SendMessage(tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 4);
    // Destroying the tooltip gives the watched window its own procedure back.
    DestroyWindow(tip);
    driver.MouseMove(owner, 10, 10);
    EXPECT_FALSE(Messages(owner, {WM_MOUSEMOVE}).empty());
}

// Holds the procedure that AppButtonProc replaced, to which it passes its messages.
WNDPROC g_buttonProc = nullptr;
int g_seenByApp = 0;

// Counts presses and hands every message on; without that, neither the tooltip nor the button
// would see it.
LRESULT CALLBACK AppButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN)
        ++g_seenByApp;
    return CallWindowProc(g_buttonProc, hwnd, message, wParam, lParam);
}

TEST_F(ToolTipTest, AWindowSubclassedAfterTheTooltipKeepsWorkingWhenItGoes) {
    HWND button = CreateWindowEx(0, "Button", "Go", WS_CHILD | WS_VISIBLE, 250, 150, 80, 24, owner,
                                 reinterpret_cast<HMENU>(78), nullptr, nullptr);
    TOOLINFO ti{};
    ti.cbSize = sizeof(ti);
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = owner;
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    ti.lpszText = const_cast<char*>("Go on");
    SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    g_seenByApp = 0;
    // The tool was added first, so messages now run through AppButtonProc, then the tooltip's
    // procedure, then the button's own. When the tooltip goes it must not simply put the button's
    // procedure back, as that would cut AppButtonProc out.
    g_buttonProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AppButtonProc)));
    driver.MouseMove(button, 5, 5);
    driver.Advance(GetDoubleClickTime());
    EXPECT_TRUE(IsWindowVisible(tip));
    DestroyWindow(tip);
    // Emptied after the tooltip is gone, so that the count below covers this click alone.
    Log().clear();
    driver.Click(button);
    EXPECT_EQ(g_seenByApp, 1);
    int clicks = 0;
    for (const Seen& s : Log())
        clicks += s.hwnd == owner && s.message == WM_COMMAND && LOWORD(s.wParam) == 78;
    // Exactly one command from the button shows that the click still reaches its own procedure,
    // and reaches it once.
    EXPECT_EQ(clicks, 1);
}

} // namespace
