// The suite's dialog bar in a frame: the common notification passed on or
// kept, and docking by double click.

#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfcdlgbr/CzDialogBar.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"

namespace {

// Global because a window procedure has no test object to write to.
std::vector<WPARAM> g_childHeard;

// Records the notification's wParam for the window inside the bar and leaves the rest to default
// handling.
LRESULT CALLBACK ChildProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == ZFC_COMMNOTIFY)
        g_childHeard.push_back(wParam);
    return DefWindowProcA(window, msg, wParam, lParam);
}

// Puts the bar, docked on the left, into a real frame. The bar is a member and is built before the
// frame exists; its window is made in SetUp and goes with the frame's window in TearDown.
class CzDialogBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_childHeard.clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = ChildProc;
        wc.lpszClassName = "DialogBarTestChild";
        // Registered before the bar is created, since creating its template makes a window of this
        // class.
        RegisterClassA(&wc);
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "host"));
        app.m_pMainWnd = frame;
        // The frame needs its dock bars before a control bar can be docked to it.
        frame->EnableDocking(CBRS_ALIGN_ANY);
        ASSERT_TRUE(bar.Create(frame, 300, WS_CHILD | WS_VISIBLE | CBRS_LEFT | CBRS_TOOLTIPS, 300));
        bar.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
        frame->DockControlBar(&bar);
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
        driver.PumpUntilIdle();
    }
    void TearDown() override {
        // Cleared first, so the app does not point at a frame that is gone.
        app.m_pMainWnd = nullptr;
        frame->DestroyWindow();
    }
    kn::TestDriver driver;
    CWinApp app{"dialog bar test"};
    CFrameWnd* frame = nullptr;
    CzDialogBar bar;
};

TEST_F(CzDialogBarTest, NotificationsReachTheBarsWindowsButToolTipsStayWithTheBar) {
    bar.SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(17, 0), 0);
    bar.SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(18, 0), 0);
    // The code sits in the high word: 17 is 0x11, giving 0x110000. One entry per message shows it
    // arrived once.
    EXPECT_EQ(g_childHeard, (std::vector<WPARAM>{0x110000, 0x120000}));
    g_childHeard.clear();
    // SetUp created the bar with tool tips on, so turning them off is a visible change.
    bar.SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(ZFC_TOOLTIPS, 0), 0);
    EXPECT_TRUE(g_childHeard.empty());
    EXPECT_FALSE(bar.GetBarStyle() & CBRS_TOOLTIPS);
    bar.SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(ZFC_TOOLTIPS, 0), 1);
    EXPECT_TRUE(bar.GetBarStyle() & CBRS_TOOLTIPS);
    EXPECT_EQ(bar.fnOnNotify(nullptr, 9, 0, 0), 0);
}

TEST_F(CzDialogBarTest, ADoubleClickOnTheBackgroundFloatsTheBarAndBack) {
    ASSERT_FALSE(bar.IsFloating());
    CRect client;
    bar.GetClientRect(&client);
    // A point close to the lower right corner, which has to be bare background for the bar to
    // receive the click.
    driver.DoubleClick(bar.m_hWnd, client.right - 4, client.bottom - 4);
    EXPECT_TRUE(bar.IsFloating());
    // A window inside the bar hands its background presses on.
    bar.OnLButtonDblClk(0, CPoint(client.right - 4, client.bottom - 4));
    EXPECT_FALSE(bar.IsFloating());
}

} // namespace
