// The suite's status bar in a frame: messages, colour values and progress
// that only Esc or the Stop button stops.

#include <gtest/gtest.h>

#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/zfcstatu/Status.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"

namespace {

// Runs the bar inside a real, visible frame window and checks it through its pane text, its state
// flags and what remains in the message queue. Input is posted and then left unpumped, so
// fnStepProgress is the code that meets it, as it would be during a long operation. The fixture
// sets up the frame first, since the bar needs a parent window, and each test gets a new set of
// objects.
class StatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "host"));
        app.m_pMainWnd = frame;
        frame->ShowWindow(SW_SHOW);
        ASSERT_TRUE(bar.fnCreate(frame));
        driver.PumpUntilIdle();
    }
    // Input that arrives while the operation keeps the program busy: queued,
    // not handled.
    void QueueKey(UINT key) { PostMessageA(frame->m_hWnd, WM_KEYDOWN, key, 1); }
    void TearDown() override {
        // Cleared first so that the application does not keep a pointer to a frame that is going
        // away. The frame has no delete here because a CFrameWnd deletes itself once its window is
        // destroyed.
        app.m_pMainWnd = nullptr;
        frame->DestroyWindow();
    }
    kn::TestDriver driver;
    CWinApp app{"status test"};
    CFrameWnd* frame = nullptr;
    CStatus bar;
};

TEST_F(StatusTest, CreatedHiddenAndShowsMessagesAndColours) {
    EXPECT_TRUE(bar.fnExists());
    EXPECT_FALSE(bar.fnIsVisible());
    bar.fnShowMessage("Ready to draw");
    EXPECT_EQ(bar.GetPaneText(0), "Ready to draw");
    bar.fnClearMessage();
    EXPECT_EQ(bar.GetPaneText(0), "");

    const BYTE rgb[3] = {255, 128, 0};
    struct Case {
        int kind;
        const BYTE* bytes;
        const char* text;
    } cases[] = {{ZST_COLOR_RGB, rgb, "R:255 G:128 B:0"},
                 {ZST_COLOR_GREY, rgb, "Grey:255"},
                 {7, rgb, ""},
                 {ZST_COLOR_RGB, nullptr, ""}};
    // Kind 7 and the null bytes cover the two ways to an empty text; the grey case reads just the
    // first of the three bytes.
    for (const Case& c : cases)
        EXPECT_EQ(CStatus::fnGetColorText(c.kind, c.bytes), c.text) << c.kind;
    bar.fnShowColor(ZST_COLOR_RGB, rgb);
    EXPECT_EQ(bar.GetPaneText(0), "R:255 G:128 B:0");
}

TEST_F(StatusTest, ProgressShowsTheBarAndDropsMessagesUntilItEnds) {
    ASSERT_TRUE(bar.fnBeginProgress("Rendering", 4, FALSE));
    EXPECT_FALSE(bar.fnBeginProgress("again", 2, FALSE)) << "one at a time";
    EXPECT_TRUE(bar.fnIsVisible());
    EXPECT_TRUE(bar.fnIsProgress());
    EXPECT_TRUE(bar.fnIsImmediate());
    EXPECT_EQ(bar.GetPaneText(0), "Rendering 0%");
    EXPECT_TRUE(bar.fnStepProgress(1));
    EXPECT_EQ(bar.GetPaneText(0), "Rendering 25%");
    bar.fnShowMessage("dropped");
    EXPECT_EQ(bar.GetPaneText(0), "Rendering 25%");
    // Without abort allowed Esc stays in the queue.
    QueueKey(VK_ESCAPE);
    // Step 9 of 4 is clamped to 4, hence 100 percent below. The result is TRUE because the queue
    // is not looked at when abort is not allowed.
    EXPECT_TRUE(bar.fnStepProgress(9));
    EXPECT_EQ(bar.fnGetProgressPercent(), 100);
    bar.fnEndProgress();
    EXPECT_FALSE(bar.fnIsProgress());
    EXPECT_FALSE(bar.fnIsVisible()) << "hidden again as it was";
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_ESCAPE));
}

TEST_F(StatusTest, OnlyEscOrTheStopButtonStopsAndOtherInputWaits) {
    ASSERT_TRUE(bar.fnBeginProgress("Writing", 10, TRUE));
    HWND stop = GetDlgItem(bar.m_hWnd, ZST_ID_STOP);
    ASSERT_NE(stop, nullptr);
    QueueKey('A');
    EXPECT_TRUE(bar.fnStepProgress(1));
    MSG msg;
    // The 'A' has to be removed before Esc is posted: fnStepProgress looks only at the first key
    // press in the queue, so an 'A' ahead of it would hide the Esc.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('A')) << "another key is left for later";
    QueueKey(VK_ESCAPE);
    EXPECT_FALSE(bar.fnStepProgress(2));
    EXPECT_TRUE(bar.fnIsAborted());
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) << "the Esc was taken";
    bar.fnEndProgress();
    EXPECT_EQ(GetDlgItem(bar.m_hWnd, ZST_ID_STOP), nullptr);

    ASSERT_TRUE(bar.fnBeginProgress("Writing", 10, TRUE));
    // The first run ended aborted, so this shows that a new run starts with the flag reset.
    EXPECT_FALSE(bar.fnIsAborted());
    stop = GetDlgItem(bar.m_hWnd, ZST_ID_STOP);
    ASSERT_NE(stop, nullptr);
    // Point (5, 5) lies within the button, which is 48 wide and at least 12 high. Press and
    // release are both queued, and one fnStepProgress call dispatches the pair, which makes the
    // click.
    PostMessageA(stop, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageA(stop, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(bar.fnStepProgress(3));
    bar.fnEndProgress();
}

} // namespace
