// The button, static and edit controls on their own.

#include <gtest/gtest.h>

#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

// Exercises buttons, edits and statics one at a time, as children of a plain recorder window
// instead of a dialog. Make creates a control under that parent, the driver supplies mouse and
// keys, and Notes picks the parent's WM_COMMAND messages out of the shared Log. The log
// accumulates, so tests clear it after setup steps that would add entries of their own. Typed keys
// go to the focused window, which is why SetFocus comes before driver.Type.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
        Log().clear();
    }
    void TearDown() override { DestroyAllWindows(); }
    HWND Make(const char* cls, DWORD style, const char* text, int id, int x = 10, int y = 10, int w = 120,
              int h = 20) {
        // For a child window the menu argument carries the control id, which comes back in the low
        // word of WM_COMMAND's wParam.
        return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    // The notifications the parent got: (id, code).
    std::vector<std::pair<int, int>> Notes() {
        std::vector<std::pair<int, int>> out;
        for (const Seen& s : Log())
            if (s.hwnd == parent && s.message == WM_COMMAND)
                out.push_back({LOWORD(s.wParam), HIWORD(s.wParam)});
        return out;
    }
    kn::TestDriver driver;
    HWND parent = nullptr;
};

// A push button has no check, and a plain check box leaves changing it to its owner, so both stay
// 0. The automatic styles change themselves: two states alternate, three states cycle 1, 2, 0, and
// a radio button stays checked when clicked again.
TEST_F(ControlsTest, ButtonStylesChangeTheirCheckOnClick) {
    struct Case {
        DWORD style;
        std::vector<UINT> checks; // after each of three clicks
    } cases[] = {{BS_PUSHBUTTON, {0, 0, 0}},
                 {BS_CHECKBOX, {0, 0, 0}},
                 {BS_AUTOCHECKBOX, {1, 0, 1}},
                 {BS_AUTO3STATE, {1, 2, 0}},
                 {BS_AUTORADIOBUTTON, {1, 1, 1}}};
    int id = 100;
    for (const Case& c : cases) {
        HWND b = Make("Button", c.style, "Button", ++id);
        Log().clear();
        for (size_t i = 0; i < c.checks.size(); ++i) {
            driver.Click(b);
            EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.checks[i]))
                << c.style << " " << i;
        }
        // Three copies of the same pair: a click is reported whether or not the check changed.
        EXPECT_EQ(Notes(), (std::vector<std::pair<int, int>>(3, {id, BN_CLICKED}))) << c.style;
        // The next button is created at the same place, so this one has to go first or it could
        // cover it.
        DestroyWindow(b);
    }
}

// Made the default button and back, a button its owner draws keeps being
// drawn by its owner; a plain push button takes the style asked for.
TEST_F(ControlsTest, SetStyleKeepsAnOwnerDrawnButtonOwnerDrawn) {
    HWND drawn = Make("Button", BS_OWNERDRAW | WS_TABSTOP, "PLAY", 1);
    HWND push = Make("Button", BS_PUSHBUTTON, "Push", 2, 10, 40);
    for (HWND b : {drawn, push})
        SendMessage(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    // The mask isolates the button type from the other style bits, which BM_SETSTYLE must leave
    // alone, as the WS_TABSTOP check confirms.
    EXPECT_EQ(GetWindowLong(drawn, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_TRUE(GetWindowLong(drawn, GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(GetWindowLong(push, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    SendMessage(drawn, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    EXPECT_EQ(GetWindowLong(drawn, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
}

TEST_F(ControlsTest, PressingAndLeavingTheButtonDoesNotClick) {
    HWND b = Make("Button", BS_PUSHBUTTON, "Push", 1);
    driver.MouseDown(b, 5, 5);
    EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The button is 120 by 20, so this point is well outside. It still gets the move because
    // pressing captured the mouse.
    driver.MouseMove(b, 300, 100); // outside: captured, no longer pushed
    EXPECT_FALSE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    driver.MouseUp(b, 300, 100);
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(GetCapture(), nullptr);
    EnableWindow(b, FALSE);
    // BM_CLICK does nothing on a disabled button. The log is not cleared in between, so the single
    // entry at the end also shows that the earlier attempts sent nothing.
    SendMessage(b, BM_CLICK, 0, 0);
    EXPECT_TRUE(Notes().empty());
    EnableWindow(b, TRUE);
    SendMessage(b, BM_CLICK, 0, 0);
    EXPECT_EQ(Notes(), (std::vector<std::pair<int, int>>{{1, BN_CLICKED}}));
}

// WS_GROUP starts a new group, so A and B belong together and C begins the next one. The tab stop
// follows the check: B gains it and A loses it, which lets Tab enter a group at its checked
// button.
TEST_F(ControlsTest, AutoRadioButtonsUncheckTheirGroupOnly) {
    HWND a = Make("Button", BS_AUTORADIOBUTTON | WS_GROUP, "A", 1, 10, 10);
    HWND b = Make("Button", BS_AUTORADIOBUTTON, "B", 2, 10, 40);
    HWND other = Make("Button", BS_AUTORADIOBUTTON | WS_GROUP, "C", 3, 10, 70);
    SendMessage(other, BM_SETCHECK, BST_CHECKED, 0);
    driver.Click(a);
    driver.Click(b);
    EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessage(other, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(GetWindowLong(b, GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLong(a, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(ControlsTest, EditTypingSelectionAndLimit) {
    HWND e = Make("Edit", ES_AUTOHSCROLL | WS_BORDER, "", 5, 10, 10, 200, 22);
    SetFocus(e);
    // Cleared after SetFocus because gaining the focus sends a notification too.
    Log().clear();
    driver.Type("hello");
    char buf[64];
    GetWindowText(e, buf, sizeof(buf));
    EXPECT_STREQ(buf, "hello");
    std::vector<std::pair<int, int>> notes = Notes();
    // Five characters, each giving EN_UPDATE and then EN_CHANGE.
    ASSERT_EQ(notes.size(), 10u);
    for (size_t i = 0; i < notes.size(); i += 2) {
        EXPECT_EQ(notes[i], std::make_pair(5, EN_UPDATE));
        EXPECT_EQ(notes[i + 1], std::make_pair(5, EN_CHANGE));
    }
    // Shift+Left twice selects "lo"; typing replaces it.
    driver.PressKey(VK_LEFT, kn::TestDriver::Shift);
    driver.PressKey(VK_LEFT, kn::TestDriver::Shift);
    DWORD a = 0, b = 0;
    // The end is exclusive: 3 to 5 covers the characters at 3 and 4.
    SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(b, 5u);
    // The p replaces "lo" and ends the selection, so the exclamation mark is appended.
    driver.Type("p!");
    GetWindowText(e, buf, sizeof(buf));
    EXPECT_STREQ(buf, "help!");
    driver.PressKey(VK_BACK);
    driver.PressKey(VK_HOME);
    driver.PressKey(VK_DELETE);
    GetWindowText(e, buf, sizeof(buf));
    EXPECT_STREQ(buf, "elp");
    // Undo brings back the text before the last change.
    driver.PressKey('Z', kn::TestDriver::Control);
    GetWindowText(e, buf, sizeof(buf));
    EXPECT_STREQ(buf, "help");
    // EM_SETSEL and EM_REPLACESEL; -1 means the end.
    SendMessage(e, EM_SETSEL, 1, -1);
    // Position 1 to the end of "help" is "elp"; replacing it with "ow" gives "how".
    SendMessage(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("ow"));
    GetWindowText(e, buf, sizeof(buf));
    EXPECT_STREQ(buf, "how");
    // The length limit cuts typing and tells the parent.
    SendMessage(e, EM_LIMITTEXT, 4, 0);
    Log().clear();
    // With three characters present and a limit of 4, d fits and y is refused. The accepted d
    // sends its own notes first, so only the last one is compared.
    driver.Type("dy");
    GetWindowText(e, buf, sizeof(buf));
    EXPECT_STREQ(buf, "howd");
    notes = Notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), std::make_pair(5, EN_MAXTEXT));
    // Setting the text notifies too, and clears the modified flag.
    EXPECT_TRUE(SendMessage(e, EM_GETMODIFY, 0, 0));
    Log().clear();
    SetWindowText(e, "new");
    EXPECT_EQ(Notes(), (std::vector<std::pair<int, int>>{{5, EN_UPDATE}, {5, EN_CHANGE}}));
    EXPECT_FALSE(SendMessage(e, EM_GETMODIFY, 0, 0));
}

TEST_F(ControlsTest, EditStylesFilterAndHide) {
    HWND number = Make("Edit", ES_NUMBER | ES_AUTOHSCROLL, "", 1, 10, 10, 200, 22);
    SetFocus(number);
    // Only the digits get through; x and the minus sign are dropped.
    driver.Type("4x2-");
    char buf[32];
    GetWindowText(number, buf, sizeof(buf));
    EXPECT_STREQ(buf, "42");
    HWND upper = Make("Edit", ES_UPPERCASE | ES_AUTOHSCROLL, "", 2, 10, 40, 200, 22);
    SetFocus(upper);
    driver.Type("MiXed");
    GetWindowText(upper, buf, sizeof(buf));
    EXPECT_STREQ(buf, "MIXED");
    HWND readOnly = Make("Edit", ES_READONLY | ES_AUTOHSCROLL, "fixed", 3, 10, 70, 200, 22);
    SetFocus(readOnly);
    driver.Type("zz");
    GetWindowText(readOnly, buf, sizeof(buf));
    EXPECT_STREQ(buf, "fixed");
    // Without ES_AUTOHSCROLL an edit stops taking characters when its width is full. The exact
    // count depends on the font, so the checks only demand that some but not all 16 fit.
    HWND narrow = Make("Edit", 0, "", 4, 10, 100, 30, 22); // no horizontal scrolling
    SetFocus(narrow);
    driver.Type("abcdefghijklmnop");
    EXPECT_LT(GetWindowTextLength(narrow), 16);
    EXPECT_GT(GetWindowTextLength(narrow), 0);
}

TEST_F(ControlsTest, MultiLineEditTakesEnterOnlyWhenItWantsReturn) {
    HWND plain = Make("Edit", ES_MULTILINE, "", 1, 10, 10, 200, 60);
    HWND wants = Make("Edit", ES_MULTILINE | ES_WANTRETURN, "", 2, 10, 80, 200, 60);
    MSG enter{nullptr, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    MSG tab{nullptr, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    MSG letter{nullptr, WM_KEYDOWN, 'A', 0, 0, {}};
    // The message is passed along so that the edit can answer for one particular key.
    // DLGC_WANTALLKEYS claims the key; otherwise a dialog uses Enter for its default button and
    // Tab to move on.
    auto code = [](HWND e, MSG& m) {
        return SendMessage(e, WM_GETDLGCODE, m.wParam, reinterpret_cast<LPARAM>(&m));
    };
    EXPECT_FALSE(code(plain, enter) & DLGC_WANTALLKEYS);
    EXPECT_TRUE(code(wants, enter) & DLGC_WANTALLKEYS);
    EXPECT_FALSE(code(wants, tab) & DLGC_WANTALLKEYS);
    EXPECT_TRUE(code(plain, letter) & DLGC_WANTALLKEYS);
    SetFocus(wants);
    // Enter is stored as a carriage return and line feed, so three typed keys give four characters
    // on two lines.
    driver.Type("a\nb");
    char buf[16];
    GetWindowText(wants, buf, sizeof(buf));
    EXPECT_STREQ(buf, "a\r\nb");
    EXPECT_EQ(SendMessage(wants, EM_GETLINECOUNT, 0, 0), 2);
}

TEST_F(ControlsTest, StaticShowsTextAndPassesClicksOn) {
    HWND s = Make("Static", SS_LEFT, "Label", 9);
    char buf[16];
    GetWindowText(s, buf, sizeof(buf));
    EXPECT_STREQ(buf, "Label");
    EXPECT_EQ(SendMessage(s, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    Log().clear();
    driver.Click(s);
    // The click falls through to the parent.
    EXPECT_EQ(Messages(parent, {WM_LBUTTONDOWN}).size(), 1u);
    // SS_NOTIFY makes the static take the click itself and report it as a command.
    HWND notify = Make("Static", SS_LEFT | SS_NOTIFY, "Click me", 10, 10, 50);
    Log().clear();
    driver.Click(notify);
    EXPECT_EQ(Notes(), (std::vector<std::pair<int, int>>{{10, STN_CLICKED}}));
}

} // namespace
