// Scroll bars: the scroll bar control, the bars of windows and scrolling a
// window's pixels.

#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"
#include "tests/TestSupport.h"

using namespace usertest;

namespace {

// One scroll request as its receiver saw it. The field from is the scroll bar control, or null
// when the bar belongs to the window itself. Equality compares all five fields, which lets whole
// sequences be checked at once.
struct Scroll {
    HWND to;
    UINT message;
    int code;
    int pos;
    HWND from;
    bool operator==(const Scroll& o) const {
        return to == o.to && message == o.message && code == o.code && pos == o.pos && from == o.from;
    }
};

// Lets googletest print readable sequences on a mismatch. The two windows are left out, so entries
// that print alike can still differ in to or from.
std::ostream& operator<<(std::ostream& os, const Scroll& s) {
    return os << "{" << (s.message == WM_VSCROLL ? "V" : "H") << " code " << s.code << " pos " << s.pos
              << "}";
}

// Picks the scroll messages out of the log in order of arrival. The low word of wParam is the code
// and the high word the position, read as signed so that 0xFFFB becomes -5 and not 65531.
std::vector<Scroll> Scrolls() {
    std::vector<Scroll> out;
    for (const Seen& s : Log())
        if (s.message == WM_VSCROLL || s.message == WM_HSCROLL)
            out.push_back({s.hwnd, s.message, LOWORD(s.wParam), static_cast<SHORT>(HIWORD(s.wParam)),
                           reinterpret_cast<HWND>(s.lParam)});
    return out;
}

// A failed query is reported as a test failure, but the function still returns, then with whatever
// the structure holds.
SCROLLINFO Info(HWND hwnd, int bar) {
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_TRUE(GetScrollInfo(hwnd, bar, &si));
    return si;
}

// Sets range, page and position in one call, so the position is judged against the new range and
// not the previous one. The extra flags are for options such as SIF_DISABLENOSCROLL.
void SetInfo(HWND hwnd, int bar, int min, int max, UINT page, int pos, UINT extra = 0) {
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS | extra, min, max, page, pos, 0};
    SetScrollInfo(hwnd, bar, &si, TRUE);
}

// The driver is a member, so it exists before SetUp creates the first window and outlives
// TearDown, which destroys the windows.
class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
        // Drops the messages of creating and showing the window, so a test sees only what it
        // causes.
        Log().clear();
    }
    void TearDown() override { DestroyAllWindows(); }
    // A vertical bar 17 wide and 200 high: arrows of 17, a track of 166.
    HWND MakeVertical() {
        HWND bar = CreateWindowEx(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 17, 200,
                                  parent, reinterpret_cast<HMENU>(7), nullptr, nullptr);
        // With the range 0..99 and a page of 10 the last position is 99 - 10 + 1 = 90, the value
        // the dragging test ends on.
        SetInfo(bar, SB_CTL, 0, 99, 10, 0);
        Log().clear();
        return bar;
    }
    kn::TestDriver driver;
    HWND parent = nullptr;
};

TEST_F(ScrollBarTest, InfoIsClampedToRangeAndPage) {
    HWND bar = CreateWindowEx(0, "ScrollBar", "", WS_CHILD | SBS_HORZ, 0, 0, 100, 17, parent, nullptr,
                              nullptr, nullptr);
    // A new control's range is empty.
    int lo = -1, hi = -1;
    GetScrollRange(bar, SB_CTL, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    // The page is cut to the size of the range, max - min + 1, and the position to the last one
    // that still shows a full page. For 0..99 with page 10 that is 90, so 95 becomes 90. Page 500
    // becomes 100, which leaves only position 0. Page 0 takes nothing off the end, so 99 stays.
    struct Case {
        int min, max;
        UINT page;
        int pos;
        UINT wantPage;
        int wantPos;
    } cases[] = {
        {0, 99, 10, 50, 10, 50},  {0, 99, 10, 95, 10, 90}, {0, 99, 0, 99, 0, 99},   {0, 99, 10, -5, 10, 0},
        {0, 99, 500, 30, 100, 0}, {10, 20, 0, 5, 0, 10},   {-50, 50, 1, 60, 1, 50}, {5, 5, 0, 9, 0, 5},
    };
    for (const Case& c : cases) {
        SetInfo(bar, SB_CTL, c.min, c.max, c.page, c.pos);
        SCROLLINFO si = Info(bar, SB_CTL);
        EXPECT_EQ(si.nMin, c.min);
        EXPECT_EQ(si.nMax, c.max);
        EXPECT_EQ(si.nPage, c.wantPage) << c.min << ".." << c.max << " page " << c.page;
        EXPECT_EQ(si.nPos, c.wantPos) << c.min << ".." << c.max << " pos " << c.pos;
    }
    SetInfo(bar, SB_CTL, 0, 99, 10, 20);
    // SetScrollPos returns the position it replaces, here the 20 set just before.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 40, FALSE), 20);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 40);
    // The message also answers with the old position, 40. The 200 is clamped to 90, as the next
    // line reads back.
    EXPECT_EQ(SendMessage(bar, SBM_SETPOS, 200, FALSE), 40);
    EXPECT_EQ(SendMessage(bar, SBM_GETPOS, 0, 0), 90);
    // An empty mask asks for nothing, and the call reports that as a failure.
    SCROLLINFO none{sizeof(none), 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(GetScrollInfo(bar, SB_CTL, &none));
}

TEST_F(ScrollBarTest, ArrowsAndTrackAskTheOwnerWithoutMoving) {
    HWND bar = MakeVertical();
    // The down arrow covers y 183 to 199 and the up arrow 0 to 16. The thumb is 166 * 10 / 100 =
    // 16 high and starts at 17, so 150 is in the track below it.
    driver.Click(bar, 8, 195); // down arrow
    driver.Click(bar, 8, 150); // the track below the thumb
    driver.Click(bar, 8, 3);   // up arrow
    EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{parent, WM_VSCROLL, SB_LINEDOWN, 0, bar},
                                              {parent, WM_VSCROLL, SB_ENDSCROLL, 0, bar},
                                              {parent, WM_VSCROLL, SB_PAGEDOWN, 0, bar},
                                              {parent, WM_VSCROLL, SB_ENDSCROLL, 0, bar},
                                              {parent, WM_VSCROLL, SB_LINEUP, 0, bar},
                                              {parent, WM_VSCROLL, SB_ENDSCROLL, 0, bar}}));
    // The bar only asks. The recorder does not answer with a new position, so the thumb stays
    // where it was and the third click still finds it at 0.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollBarTest, HeldArrowRepeatsAfterTheDelay) {
    HWND bar = MakeVertical();
    driver.MouseDown(bar, 8, 195);
    // The first repeat is due 400 ms after the press, so at 399 only the request of the press
    // itself is there.
    driver.Advance(399);
    EXPECT_EQ(Scrolls().size(), 1u);
    // Reaches 550 ms, with repeats at 400, 450, 500 and 550. Together with the press that makes
    // five SB_LINEDOWN, and the release adds SB_ENDSCROLL as the sixth entry.
    driver.Advance(1 + 3 * 50); // the first repeat, then three more
    driver.MouseUp(bar, 8, 195);
    std::vector<Scroll> seen = Scrolls();
    ASSERT_EQ(seen.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(seen[i].code, SB_LINEDOWN);
    EXPECT_EQ(seen[5].code, SB_ENDSCROLL);
    // Leaving the arrow while holding stops the repeats.
    Log().clear();
    driver.MouseDown(bar, 8, 195);
    driver.MouseMove(bar, 8, 100);
    driver.Advance(1000);
    driver.MouseUp(bar, 8, 100);
    // Just the SB_LINEDOWN of the press and the SB_ENDSCROLL of the release; a second spent off
    // the arrow adds nothing.
    EXPECT_EQ(Scrolls().size(), 2u);
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksAndEndsWithItsPosition) {
    HWND bar = MakeVertical();
    // The thumb is a tenth of the track, at its top.
    int arrow = GetSystemMetrics(SM_CYVSCROLL);
    int track = 200 - 2 * arrow;
    // The distance the thumb can travel. With arrows of 17 the track is 166, the thumb 16 and the
    // room 150 pixels, which stand for positions 0 to 90.
    int room = track - track * 10 / 100;
    driver.MouseDown(bar, 8, arrow + 3);
    driver.MouseMove(bar, 8, arrow + 3 + room / 2); // half way
    SCROLLINFO si{sizeof(si), SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, SB_CTL, &si);
    // Half the room is 75 pixels, and 75 * 90 / 150 = 45. The press was 3 pixels into the thumb
    // and the move keeps that offset, so it does not count. Only the tracking position follows the
    // mouse; nPos waits for the owner.
    EXPECT_EQ(si.nTrackPos, 45);
    EXPECT_EQ(si.nPos, 0);
    driver.MouseMove(bar, 8, 1000); // past the end: the last position
    driver.MouseUp(bar, 8, 1000);
    EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{parent, WM_VSCROLL, SB_THUMBTRACK, 45, bar},
                                              {parent, WM_VSCROLL, SB_THUMBTRACK, 90, bar},
                                              {parent, WM_VSCROLL, SB_THUMBPOSITION, 90, bar},
                                              {parent, WM_VSCROLL, SB_ENDSCROLL, 0, bar}}));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0); // the owner did not move it
}

TEST_F(ScrollBarTest, KeysAndDisabledArrows) {
    HWND bar = CreateWindowEx(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_HORZ, 10, 10, 200,
                              17, parent, reinterpret_cast<HMENU>(8), nullptr, nullptr);
    SetInfo(bar, SB_CTL, 0, 9, 0, 0);
    SetFocus(bar);
    Log().clear();
    driver.PressKey(VK_RIGHT);
    // The End key asks for SB_RIGHT, the far end of a horizontal bar. A key press ends with
    // SB_ENDSCROLL just as a click does.
    driver.PressKey(VK_END);
    EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{parent, WM_HSCROLL, SB_LINERIGHT, 0, bar},
                                              {parent, WM_HSCROLL, SB_ENDSCROLL, 0, bar},
                                              {parent, WM_HSCROLL, SB_RIGHT, 0, bar},
                                              {parent, WM_HSCROLL, SB_ENDSCROLL, 0, bar}}));
    Log().clear();
    EnableScrollBar(bar, SB_CTL, ESB_DISABLE_LEFT);
    driver.Click(bar, 3, 8);   // the disabled left arrow
    driver.Click(bar, 195, 8); // the right one still works
    EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{parent, WM_HSCROLL, SB_LINERIGHT, 0, bar},
                                              {parent, WM_HSCROLL, SB_ENDSCROLL, 0, bar}}));
    Log().clear();
    // Disabling both arrows disables the control as a whole, so neither the arrow nor the track
    // reacts to the clicks below.
    EnableScrollBar(bar, SB_CTL, ESB_DISABLE_BOTH);
    EXPECT_FALSE(IsWindowEnabled(bar));
    driver.Click(bar, 195, 8);
    driver.Click(bar, 100, 8);
    EXPECT_TRUE(Scrolls().empty());
}

TEST_F(ScrollBarTest, WindowBarsAppearAndGoWithTheirRange) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL, 0, 0, 300, 200);
    RECT full, with;
    // Measured while the vertical bar still takes up room, to be compared with the client area
    // after the bar has gone.
    GetClientRect(w, &with);
    // The default range of a window's bar is 0..100.
    SCROLLINFO si = Info(w, SB_VERT);
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 100);
    // A range with a single value leaves nothing to scroll. The bar is hidden, the style bit is
    // cleared and the client area grows by the width of the bar.
    SetScrollRange(w, SB_VERT, 0, 0, TRUE);
    EXPECT_FALSE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL);
    GetClientRect(w, &full);
    EXPECT_EQ(full.right - with.right, GetSystemMetrics(SM_CXVSCROLL));
    // A page larger than the range cannot scroll either.
    SetInfo(w, SB_HORZ, 0, 99, 200, 0);
    EXPECT_FALSE(GetWindowLong(w, GWL_STYLE) & WS_HSCROLL);
    // Now 500 values stand against a page of 100, so the bar appears although the window was
    // created without WS_HSCROLL.
    SetInfo(w, SB_HORZ, 0, 499, 100, 50);
    EXPECT_TRUE(GetWindowLong(w, GWL_STYLE) & WS_HSCROLL);
    GetClientRect(w, &with);
    EXPECT_EQ(full.bottom - with.bottom, GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), 50);
    // Kept on screen but disabled: a press does nothing.
    SetInfo(w, SB_HORZ, 0, 99, 200, 0, SIF_DISABLENOSCROLL);
    EXPECT_TRUE(GetWindowLong(w, GWL_STYLE) & WS_HSCROLL);
    Log().clear();
    // Client coordinates: 8 pixels below the client area is inside the horizontal bar, and 5 from
    // its right end is the right arrow.
    driver.Click(w, with.right - 5, with.bottom + 8);
    EXPECT_TRUE(Scrolls().empty());
    ShowScrollBar(w, SB_BOTH, FALSE);
    EXPECT_FALSE(GetWindowLong(w, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
    // A window that never had a bar has nothing to report.
    HWND plain = CreateRecorder(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    SCROLLINFO out{sizeof(out), SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_FALSE(GetScrollInfo(plain, SB_VERT, &out));
}

// A view that scrolls its content by the requests of its bar, as programs do.
bool ScrollingView(HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message != WM_VSCROLL)
        return false;
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, SB_VERT, &si);
    int pos = si.nPos;
    switch (LOWORD(wParam)) {
    case SB_LINEDOWN:
        pos += 1;
        break;
    case SB_LINEUP:
        pos -= 1;
        break;
    case SB_PAGEDOWN:
        pos += static_cast<int>(si.nPage);
        break;
    case SB_PAGEUP:
        pos -= static_cast<int>(si.nPage);
        break;
    // The position comes from the scroll info because it holds 32 bits, while the message has room
    // for only 16.
    case SB_THUMBTRACK:
        pos = si.nTrackPos;
        break;
    // SB_THUMBPOSITION and SB_ENDSCROLL end up here. The last SB_THUMBTRACK has already moved the
    // view, so the position is set again unchanged.
    default:
        break;
    }
    // No bounds are checked above, since the call clamps: a line up at position 0 asks for -1 and
    // stays at 0.
    SetScrollPos(hwnd, SB_VERT, pos, TRUE);
    *result = 0;
    // Tells the recorder to return the result instead of calling DefWindowProc.
    return true;
}

TEST_F(ScrollBarTest, WindowBarIsDrivenWithTheMouse) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL, 0, 0, 300, 217);
    RECT rc;
    GetClientRect(w, &rc);
    SetInfo(w, SB_VERT, 0, 999, 100, 0);
    SetHandler(ScrollingView);
    Log().clear();
    int x = rc.right + 8; // on the bar, right of the client area
    driver.Click(w, x, rc.bottom - 3);
    // Far enough up to miss the down arrow, which is as high as SM_CYVSCROLL, and to hit the track
    // below the thumb.
    driver.Click(w, x, rc.bottom - 30);
    EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{w, WM_VSCROLL, SB_LINEDOWN, 0, nullptr},
                                              {w, WM_VSCROLL, SB_ENDSCROLL, 0, nullptr},
                                              {w, WM_VSCROLL, SB_PAGEDOWN, 0, nullptr},
                                              {w, WM_VSCROLL, SB_ENDSCROLL, 0, nullptr}}));
    // One line and one page of 100, both applied by ScrollingView.
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 101);
    // The window gets no mouse messages of its own while the bar is held.
    Log().clear();
    SCROLLINFO si = Info(w, SB_VERT);
    int arrow = GetSystemMetrics(SM_CYVSCROLL);
    int track = rc.bottom - 2 * arrow;
    int thumb = track * 100 / 1000;
    // The last position is 999 - 100 + 1 = 900, so the thumb has moved by 101 / 900 of its free
    // room. The press two pixels lower leaves space for rounding.
    int thumbTop = arrow + (si.nPos * (track - thumb)) / 900;
    driver.MouseDown(w, x, thumbTop + 2);
    driver.MouseMove(w, x, rc.bottom + 500);
    driver.MouseUp(w, x, rc.bottom + 500);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 900);
    EXPECT_TRUE(Messages(w, {WM_MOUSEMOVE, WM_LBUTTONUP}).empty());
    std::vector<Scroll> seen = Scrolls();
    // The number of tracking messages is left open; only the two that close the drag are checked
    // by their place at the end.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[seen.size() - 2].code, SB_THUMBPOSITION);
    EXPECT_EQ(seen[seen.size() - 2].pos, 900);
    EXPECT_EQ(seen.back().code, SB_ENDSCROLL);
    EXPECT_EQ(GetCapture(), nullptr);
    // Once released, the mouse reaches the window again.
    driver.MouseMove(w, 10, 10);
    EXPECT_FALSE(Messages(w, {WM_MOUSEMOVE}).empty());
    EXPECT_TRUE(driver.SaveSnapshot(w, kntest::ScratchFolder() + "/scrollbar-window.png"));
}

TEST_F(ScrollBarTest, ScrollWindowMovesPixelsAndInvalidatesTheUncoveredStrip) {
    HWND w = CreateRecorder(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    // Finishes pending painting first, as it could otherwise draw over the red band later.
    driver.PumpUntilIdle();
    HDC dc = GetDC(w);
    RECT band{0, 40, 100, 50};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &band, red);
    DeleteObject(red);
    ReleaseDC(w, dc);
    // Empties the update region, so that GetUpdateRect reports only what the scrolling uncovers.
    ValidateRect(w, nullptr);
    // Moving the content up by 20 takes the band from rows 40..49 to 20..29 and uncovers rows
    // 80..99.
    ScrollWindowEx(w, 0, -20, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    RECT update;
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(update.top, 80);
    EXPECT_EQ(update.bottom, 100);
    dc = GetDC(w);
    EXPECT_EQ(GetPixel(dc, 50, 25), RGB(255, 0, 0));
    // Row 45 was inside the band before; it now shows what was at row 65.
    EXPECT_NE(GetPixel(dc, 50, 45), RGB(255, 0, 0));
    ReleaseDC(w, dc);
}

} // namespace

namespace {

TEST(ListBoxScrollBar, ShowsWhenTheListOverflowsAndScrollsIt) {
    kn::TestDriver driver;
    HWND parent = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300);
    HWND list = CreateWindowEx(WS_EX_CLIENTEDGE, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 10,
                               150, 100, parent, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    for (int i = 0; i < 3; ++i)
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("short"));
    driver.PumpUntilIdle();
    // Three items fit, so the list box has taken the bar away although it was created with
    // WS_VSCROLL.
    EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
    for (int i = 0; i < 30; ++i)
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
    driver.PumpUntilIdle();
    ASSERT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
    RECT rc;
    GetClientRect(list, &rc);
    driver.Click(list, rc.right + 8, rc.bottom - 3); // the down arrow
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
    driver.PumpUntilIdle();
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);
    // Dragging the thumb to the end shows the last page.
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(list, SB_VERT, &si);
    // The list holds 3 + 30 = 33 items, with indexes 0 to 32.
    EXPECT_EQ(si.nMax, 32);
    int arrow = GetSystemMetrics(SM_CYVSCROLL);
    driver.MouseDown(list, rc.right + 8, arrow + 2);
    driver.MouseMove(list, rc.right + 8, rc.bottom + 200);
    driver.MouseUp(list, rc.right + 8, rc.bottom + 200);
    // On the last page the top index is the item count less the page: with a page of 6, for
    // example, it would be 27.
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 33 - static_cast<int>(si.nPage));
    // This test has no fixture whose TearDown would clean up, so it does so itself while the
    // driver still exists.
    DestroyAllWindows();
}

} // namespace
