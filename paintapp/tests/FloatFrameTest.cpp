// The frames of the paint program's floating bars: the frame strip sizes
// sideways in whole cells, other bars keep their size, Close hides, and a
// bar that cannot dock hides on a caption double click.

#include <gtest/gtest.h>

#include "paintapp/dialogs/FileNewDlg.h"
#include "paintapp/dialogs/strip/FloatFrame.h"
#include "paintapp/dialogs/strip/FrameStripBar.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "platform/user/Menus.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

// Floats control bars of the running program, sends their mini frames hit tests, drags and caption
// double clicks, and reads back window sizes, cell counts and visibility. Each test starts from a
// new 640 x 480 document of 100 frames made in SetUp. Float hands out the frame around a bar, Hit
// and Width measure that frame, and the strip's m_state gives the cell count and pitch that its
// width must match. Settings and new-document size are globals, so TearDown puts them back for the
// next test.
class FloatFrameTest : public FbAppTest {
protected:
    void SetUp() override {
        FbAppTest::SetUp();
        // Copied before the first assertion: TearDown runs even when SetUp fails, and would
        // otherwise write an unset copy over the settings.
        keep = FrbSettingsValues();
        ASSERT_TRUE(Start());
        // Size and frame count must be in place before the template makes the document, as no
        // handler waits here to answer a dialog.
        FrbNewDocumentSize() = {640, 480};
        FrbSettingsValues().nFileNewFrames = 100;
        app->m_pTemplate->OpenDocumentFile(nullptr);
        driver.PumpUntilIdle();
        ASSERT_NE(FrbActiveView(), nullptr);
    }
    void TearDown() override {
        FrbNewDocumentSize() = {0, 0};
        FrbSettingsValues() = keep;
        FbAppTest::TearDown();
    }
    // Floats a bar and returns its frame.
    CSRMiniDockFrameWnd* Float(CControlBar& bar) {
        frame->FloatControlBar(&bar, CPoint(60, 80));
        driver.PumpUntilIdle();
        // The cast gives null when the bar did not end up in a mini frame, so callers assert the
        // result before using it.
        return dynamic_cast<CSRMiniDockFrameWnd*>(bar.GetParentFrame());
    }
    static LRESULT Hit(CWnd* w, int x, int y) {
        CRect r;
        w->GetWindowRect(&r);
        // WM_NCHITTEST takes screen coordinates, so x and y, counted from the window's outer
        // corner, are moved by its origin.
        return w->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(r.left + x, r.top + y));
    }
    static int Width(CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        return r.Width();
    }
    CFrameStripBar& Strip() { return frame->m_wndFrameStrip; }
    FrbSettings keep;
};

TEST_F(FloatFrameTest, TheFloatingStripSizesOnlySidewaysAndOthersNotAtAll) {
    CSRMiniDockFrameWnd* mini = Float(Strip());
    ASSERT_NE(mini, nullptr);
    CRect r;
    mini->GetWindowRect(&r);
    const int w = r.Width(), h = r.Height();
    struct Case {
        int x, y;
        // Top and bottom answer as caption, so a press there moves the strip's frame instead of
        // sizing it.
        LRESULT hit;
    } cases[] = {{1, h / 2, HTLEFT}, {w - 2, h / 2, HTRIGHT}, {w / 2, 1, HTCAPTION}, {w / 2, h - 2, HTCAPTION}};
    for (const Case& c : cases)
        EXPECT_EQ(Hit(mini, c.x, c.y), c.hit) << c.x << "," << c.y;
    HMENU sys = ::GetSystemMenu(mini->m_hWnd, FALSE);
    ASSERT_NE(sys, nullptr);
    // GetMenuState returns -1 for a command the menu does not hold: Size is there for the strip
    // and absent for the other bars.
    EXPECT_NE(::GetMenuState(sys, SC_SIZE, MF_BYCOMMAND), UINT(-1));
    char text[64] = {};
    ::GetMenuStringA(sys, SC_CLOSE, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Hide");

    // The colour bar and the option bar: no border sizes them.
    for (CControlBar* bar : {static_cast<CControlBar*>(&frame->m_wndEditTool),
                             static_cast<CControlBar*>(&frame->m_wndOptTool)}) {
        CSRMiniDockFrameWnd* other = Float(*bar);
        ASSERT_NE(other, nullptr);
        CRect o;
        other->GetWindowRect(&o);
        for (const POINT p : {POINT{1, o.Height() / 2}, POINT{o.Width() - 2, o.Height() / 2},
                              POINT{o.Width() / 2, o.Height() - 2}, POINT{1, o.Height() - 2}})
            EXPECT_EQ(Hit(other, p.x, p.y), HTNOWHERE) << p.x << "," << p.y;
        HMENU otherSys = ::GetSystemMenu(other->m_hWnd, FALSE);
        EXPECT_EQ(::GetMenuState(otherSys, SC_SIZE, MF_BYCOMMAND), UINT(-1));
        ::GetMenuStringA(otherSys, SC_CLOSE, text, sizeof text, MF_BYCOMMAND);
        EXPECT_STREQ(text, "&Hide");
    }
}

TEST_F(FloatFrameTest, SizingSnapsToWholeCells) {
    CSRMiniDockFrameWnd* mini = Float(Strip());
    ASSERT_NE(mini, nullptr);
    const int f = ::GetSystemMetrics(SM_CXFRAME);
    const int p = Strip().m_state.pitch();
    const int n = Strip().m_state.cellCount;
    ASSERT_GT(n, 3);
    const int before = Width(mini);
    CRect r;
    mini->GetWindowRect(&r);
    const int y = r.Height() / 2;
    // Less than half a cell inwards: nothing changes.
    driver.DragFrame(mini->m_hWnd, 0, y, p / 2 - 2, y);
    // With a pitch of 40 the edge moved 18 pixels, short of the 20 that make half a cell.
    EXPECT_EQ(Width(mini), before);
    EXPECT_EQ(Strip().m_state.cellCount, n);
    EXPECT_EQ(mini->m_pDragDC, nullptr);
    // A cell and a half: one cell less, the frame a whole number of cells wide.
    driver.DragFrame(mini->m_hWnd, 0, y, p + p / 2, y);
    EXPECT_EQ(Strip().m_state.cellCount, n - 1);
    // Two borders, the cells and 24 fixed pixels: with a border of 4, a pitch of 40 and 9 cells
    // left, 8 + 360 + 24 = 392.
    EXPECT_EQ(Width(mini), 2 * f + (n - 1) * p + 24);
    // The right edge outwards by two cells (it was one cell in).
    mini->GetWindowRect(&r);
    driver.DragFrame(mini->m_hWnd, r.Width() - 1, y, r.Width() - 1 + 2 * p, y);
    EXPECT_EQ(Strip().m_state.cellCount, n + 1);
    EXPECT_EQ(Width(mini), 2 * f + (n + 1) * p + 24);
    EXPECT_EQ(mini->m_nSizing, 0);
    driver.SaveSnapshot(mini->m_hWnd, kntest::ScratchFolder("shots") + "/strip-floating.png");
}

TEST_F(FloatFrameTest, ALostCaptureEndsTheSizingAndKeepsTheCells) {
    CSRMiniDockFrameWnd* mini = Float(Strip());
    ASSERT_NE(mini, nullptr);
    const int n = Strip().m_state.cellCount, p = Strip().m_state.pitch();
    CRect r;
    mini->GetWindowRect(&r);
    const int before = r.Width();
    // Sent by hand rather than through DragFrame, which would finish the drag; here the button is
    // never released.
    mini->SendMessage(WM_NCLBUTTONDOWN, HTRIGHT, MAKELPARAM(r.right - 2, r.top + r.Height() / 2));
    ASSERT_EQ(mini->m_nSizing, 2);
    ASSERT_NE(mini->m_pDragDC, nullptr);
    // WM_MOUSEMOVE takes client coordinates, unlike the press. From r.right - 2 the edge travels 3
    // * p - 2 pixels, 118 at a pitch of 40, which counts as three cells.
    POINT at{r.right - 3 * p, r.top + r.Height() / 2};
    ::ScreenToClient(mini->m_hWnd, &at);
    mini->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(Strip().m_state.cellCount, n - 3);
    // Another window takes the mouse.
    ::SetCapture(frame->m_hWnd);
    ::ReleaseCapture();
    driver.PumpUntilIdle();
    EXPECT_EQ(mini->m_nSizing, 0);
    EXPECT_EQ(mini->m_pDragDC, nullptr);
    // The count had already dropped to n - 3 during the move, so this proves the loss of capture
    // restores it.
    EXPECT_EQ(Strip().m_state.cellCount, n);
    EXPECT_EQ(Width(mini), before);
}

TEST_F(FloatFrameTest, ACaptionDoubleClickHidesABarThatCannotDockAndDocksTheStrip) {
    CNavigator& nav = frame->m_wndNavigator;
    ASSERT_TRUE(nav.IsFloating());
    // FALSE asks for no delay: the bar must be showing before the double click, or finding it
    // hidden afterwards would prove nothing.
    frame->ShowControlBar(&nav, TRUE, FALSE);
    driver.PumpUntilIdle();
    CFrameWnd* navFrame = nav.GetParentFrame();
    ASSERT_NE(dynamic_cast<CSRMiniDockFrameWnd*>(navFrame), nullptr);
    navFrame->SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    driver.PumpUntilIdle();
    EXPECT_FALSE(nav.IsWindowVisible());

    CSRMiniDockFrameWnd* mini = Float(Strip());
    ASSERT_NE(mini, nullptr);
    ASSERT_TRUE(Strip().IsFloating());
    mini->SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    driver.PumpUntilIdle();
    EXPECT_FALSE(Strip().IsFloating());
    // Tells docking from hiding, since the same double click hid the navigator.
    EXPECT_TRUE(Strip().IsWindowVisible());
}

} // namespace
