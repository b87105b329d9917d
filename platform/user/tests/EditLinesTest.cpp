// Multi-line edits: rows wrapped at the right edge, tabs expanded, the caret
// moved a row at a time, and the rows scrolled with the scroll bar.

#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

// Lays text out in multi-line edits and checks where rows, tab stops and the caret end up. Make
// creates an edit and gives it the focus. There is one caret for all edits, so a test with two of
// them must focus the one it wants to measure before it calls Caret. Sel tells the caret's place
// in the text and Caret its place in pixels, so a test can move the caret by message or key and
// check both.
class EditLinesTest : public ::testing::Test {
protected:
    void SetUp() override { parent = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300); }
    void TearDown() override { DestroyAllWindows(); }
    HWND Make(DWORD style, const char* text, int w = 200, int h = 60) {
        HWND e = CreateWindowEx(0, WC_EDIT, text, WS_CHILD | WS_VISIBLE | ES_MULTILINE | style, 10, 10, w, h,
                                parent, nullptr, nullptr, nullptr);
        SetFocus(e);
        return e;
    }
    POINT Caret() {
        POINT p{};
        GetCaretPos(&p);
        return p;
    }
    // Returns the end of the selection. It equals the caret's place in these tests because they
    // leave the selection empty.
    DWORD Sel(HWND e) {
        DWORD a = 0, b = 0;
        SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return b;
    }
    int Width(HWND e, const char* s) {
        HDC dc = GetDC(e);
        // A fresh DC has a default font, so the edit's own font is selected or the widths would
        // not match its layout. The old one is put back before the DC is released.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(e, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32(dc, s, static_cast<int>(strlen(s)), &size);
        SelectObject(dc, old);
        ReleaseDC(e, dc);
        return size.cx;
    }
    kn::TestDriver driver;
    HWND parent = nullptr;
};

TEST_F(EditLinesTest, RowsWrapAtTheRightEdgeUnlessTheEditScrollsSideways) {
    const char* text = "one two three four five six seven eight nine ten";
    HWND wrapped = Make(0, text, 120, 100);
    HWND wide = Make(ES_AUTOHSCROLL, text, 120, 100);
    // The end of the text is on a lower row only where the rows wrap.
    SendMessage(wrapped, EM_SETSEL, -1, -1);
    // The text has 48 characters, so 48 is the place behind the last one.
    SendMessage(wrapped, EM_SETSEL, 48, 48);
    SetFocus(wrapped);
    POINT endWrapped = Caret();
    SendMessage(wide, EM_SETSEL, 48, 48);
    SetFocus(wide);
    POINT endWide = Caret();
    EXPECT_GT(endWrapped.y, 20);
    EXPECT_LT(endWrapped.x, 120);
    EXPECT_LT(endWide.y, 10);
    // Home goes to the start of the row, not of the text.
    SetFocus(wrapped);
    driver.PressKey(VK_HOME);
    EXPECT_GT(Sel(wrapped), 0u);
    // Rows start 2 pixels in from the left edge; the tab test below counts from the same 2.
    EXPECT_EQ(Caret().x, 2);
    driver.PressKey(VK_HOME, kn::TestDriver::Control);
    EXPECT_EQ(Sel(wrapped), 0u);
}

TEST_F(EditLinesTest, TabsAreExpandedToStops) {
    HWND e = Make(ES_AUTOHSCROLL, "a\tb");
    // In "a\tb" place 1 is before the tab and place 2 behind it.
    SendMessage(e, EM_SETSEL, 2, 2);
    int afterTab = Caret().x;
    SendMessage(e, EM_SETSEL, 1, 1);
    int beforeTab = Caret().x;
    EXPECT_EQ(beforeTab, 2 + Width(e, "a"));
    // This also makes sure that "abc" alone ends before that stop, which the comparison with the
    // second edit relies on.
    EXPECT_GT(afterTab - beforeTab, Width(e, "abc")) << "a tab reaches the next stop, wider than a character";
    // Text of another width before the tab reaches the same stop.
    HWND other = Make(ES_AUTOHSCROLL, "abc\tb");
    SendMessage(other, EM_SETSEL, 4, 4);
    EXPECT_EQ(Caret().x, afterTab);
}

TEST_F(EditLinesTest, UpAndDownMoveARowAndTheRowsScrollToTheCaret) {
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    HWND e = Make(WS_VSCROLL | ES_AUTOHSCROLL, text.c_str(), 200, 60);
    SendMessage(e, EM_SETSEL, 0, 0);
    driver.PressKey(VK_DOWN);
    driver.PressKey(VK_DOWN);
    EXPECT_EQ(Sel(e), static_cast<DWORD>(text.find("line 2")));
    driver.PressKey(VK_END);
    EXPECT_EQ(Sel(e), static_cast<DWORD>(text.find("\r\nline 3")));
    driver.PressKey(VK_UP);
    EXPECT_EQ(Sel(e), static_cast<DWORD>(text.find("\r\nline 2")));
    EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // Ten rows down from row 1 is row 11, well below what 60 pixels can show.
    for (int i = 0; i < 10; ++i)
        driver.PressKey(VK_DOWN);
    LRESULT top = SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(top, 0) << "the rows followed the caret";
    SCROLLINFO info{sizeof(info), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(e, SB_VERT, &info);
    EXPECT_EQ(info.nMax, 20) << "21 rows, the last one empty";
    EXPECT_EQ(info.nPos, top);
    EXPECT_GT(Caret().y, 0);
    EXPECT_LT(Caret().y, 60);
    // The scroll bar moves the rows, not the caret.
    DWORD caret = Sel(e);
    SendMessage(e, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_EQ(Sel(e), caret);
    SendMessage(e, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_GT(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

} // namespace
