// The progress window and the abort dialog, headless through the test
// driver: times, unused bars, the three ways to ask for a stop and the
// answers of the abort dialog.

#include <cmath>
#include <limits>

#include "converter/app/dialogs/wProgress.h"
#include "converter/engine/ui/tests/UiTestSupport.h"
#include "platform/user/Menus.h"
#include "platform/user/Window.h"

using namespace framemill;

namespace {

// Drives the single progress window through its free functions: ProgressShow opens or reuses it,
// the setters fill its bars, labels and times, and ProgressDone removes it. The state they share
// is 0 without a window, 1 while running, 2 after a stop and 3 after an abort. A stop button, the
// Escape key and the close box all lead to the abort dialog, whose answer sets that state.
// Handlers for that dialog are queued before the request, since the click does not return until it
// is answered.
class ProgressTest : public uitest::UiTest {
protected:
    // Also runs after a failed assertion, so no window or state reaches the next test. A test may
    // have called ProgressDone already; the second call must do no harm.
    void TearDown() override {
        ProgressDone();
        UiTest::TearDown();
    }
};

// Fractions are dropped: 3725.999 seconds are 1 hour, 2 minutes and 5 seconds. Anything below one
// second, from 100 hours up, infinite or not a number shows dashes, as it has no sensible
// two-digit form.
TEST(ProgressTimes, ShownAsHoursMinutesSecondsOrDashes) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0.5, "--:--:--"},
        {0, "--:--:--"},
        {-3, "--:--:--"},
        {1, "00:00:01"},
        {3725, "01:02:05"},
        {3725.999, "01:02:05"},
        {99 * 3600 + 59 * 60 + 59, "99:59:59"},
        {100 * 3600, "--:--:--"},
        {std::numeric_limits<double>::infinity(), "--:--:--"},
        {std::numeric_limits<double>::quiet_NaN(), "--:--:--"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressTimeText(c.seconds), c.text) << c.seconds;
}

TEST_F(ProgressTest, ShowResetsTheWindowAndMarksUnusedBars) {
    // The two flags say which bars are used. The second is not, so its "No data" panel covers it.
    ProgressShow("Creating Output File", true, false);
    TfrmProgress* f = ProgressForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ProgressState(), 1);
    EXPECT_TRUE(IsWindowVisible(f->Handle()));
    EXPECT_EQ(f->Caption(), "Creating Output File");
    EXPECT_FALSE(f->panNoData1->Visible());
    EXPECT_TRUE(f->panNoData2->Visible());
    EXPECT_EQ(f->panNoData2->Caption(), "No data");
    EXPECT_EQ(f->Bar1->Max(), 10000);
    EXPECT_EQ(f->labRemaining->Caption(), "--:--:--");
    EXPECT_TRUE(f->labRemaining->Font()->Style().Contains(fsBold));
    EXPECT_EQ(f->btnStop->Hint(), "Stop processing");
    EXPECT_EQ(f->btnMin->Hint(), "Minimize application");

    ProgressSetLabel(0, "Video");
    ProgressSetLabel(1, "Audio");
    // The bar runs to 10000, a hundredth of a percent for each step. 25.005 percent would be
    // 2500.5 and must show as 2500.
    ProgressSetBar(0, "Video: reading frame 10 of 40  (25.00% done)", 25.005);
    ProgressSetTimes(12.4, 3725);
    EXPECT_EQ(f->Bar1->Position(), 2500);
    EXPECT_EQ(f->labInfo1->Caption(), "Video: reading frame 10 of 40  (25.00% done)");
    EXPECT_EQ(f->labInfo2->Caption(), "Audio");
    EXPECT_EQ(f->labElapsed->Caption(), "00:00:12");
    EXPECT_EQ(f->labRemaining->Caption(), "01:02:05");
    EXPECT_TRUE(f->panNoData2->Visible()); // until the window closes
    Snapshot(f, "progress");

    // A second run in the same window forgets the first one's figures.
    ProgressShow("Again", false, true);
    // The window is reused, not built again, so the pointer taken earlier still holds.
    EXPECT_EQ(f, ProgressForm());
    EXPECT_EQ(f->Bar1->Position(), 0);
    EXPECT_EQ(f->labInfo1->Caption(), "");
    EXPECT_TRUE(f->panNoData1->Visible());
    EXPECT_FALSE(f->panNoData2->Visible());

    // From here on f points to a form that is gone; only the free functions may be used.
    ProgressDone();
    EXPECT_EQ(ProgressForm(), nullptr);
    EXPECT_EQ(ProgressState(), 0);
    // Without a window every call does nothing.
    ProgressSetBar(0, "x", 50);
    ProgressSetTimes(1, 1);
    EXPECT_TRUE(driver.MessageBoxes().empty());
}

TEST_F(ProgressTest, AnInvalidLabelIndexShowsItsBox) {
    ProgressShow("Run", true, true);
    // Labels are numbered 0 and 1, so 2 is the first invalid index. It brings a box and leaves the
    // label as it was.
    ProgressSetLabel(2, "x");
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Invalid progress label.");
    EXPECT_EQ(ProgressForm()->labInfo1->Caption(), "");
}

// Continue and closing the abort dialog both leave the run at state 1 with its window visible.
// Stop gives 2 and Abort gives 3, and both hide the window, whichever way the question was asked.
TEST_F(ProgressTest, StopEscapeAndCloseBoxAskTheAbortDialog) {
    enum Ask { StopButton, Escape, CloseBox };
    enum Reply { Continue, Stop, Abort, CloseAbortBox };
    struct Case {
        Ask ask;
        Reply reply;
        LONG state;
        bool stillVisible;
    } cases[] = {
        {StopButton, Continue, 1, true}, {StopButton, Stop, 2, false}, {StopButton, Abort, 3, false},
        {Escape, Continue, 1, true},     {Escape, Stop, 2, false},     {CloseBox, Abort, 3, false},
        {CloseBox, CloseAbortBox, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ask " << c.ask << ", reply " << c.reply);
        ProgressShow("Run", true, true);
        TfrmProgress* f = ProgressForm();
        ASSERT_NE(f, nullptr);
        std::string caption, question;
        driver.OnModal([&](kn::ModalLoop&) {
            auto* a = Active<TfrmAbort>();
            ASSERT_NE(a, nullptr);
            caption = a->Caption();
            question = kn::vcltest::FindAs<TLabel>(a, "labQuestion")->Caption();
            // Being the default button, Continue is what the Enter key chooses, so a stray key
            // does not end the run.
            EXPECT_TRUE(a->btnContinue->Default());
            if (c.ask == StopButton && c.reply == Continue)
                Snapshot(a, "abort");
            switch (c.reply) {
            case Continue:
                vcl.Click(a->btnContinue);
                break;
            case Stop:
                vcl.Click(a->btnStop);
                break;
            case Abort:
                vcl.Click(a->btnAbort);
                break;
            case CloseAbortBox:
                // The message is posted, not sent, so the queue has to be pumped before the dialog
                // acts on it.
                PostMessageA(a->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
                driver.PumpUntilIdle();
                break;
            }
        });
        switch (c.ask) {
        case StopButton:
            vcl.Click(f->btnStop);
            break;
        case Escape:
            // The form needs the focus before Escape is pressed, as keys go to the focused window.
            f->SetFocus();
            driver.PumpUntilIdle();
            driver.PressKey(VK_ESCAPE);
            break;
        case CloseBox:
            PostMessageA(f->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
            driver.PumpUntilIdle();
            break;
        }
        // No handler may be left over; this proves that the request really opened the abort
        // dialog.
        EXPECT_EQ(driver.PendingHandlers(), 0u);
        EXPECT_EQ(caption, "Abort Processing");
        EXPECT_EQ(question, "What should Movimill do?");
        EXPECT_EQ(ProgressState(), c.state);
        EXPECT_EQ(IsWindowVisible(f->Handle()) != FALSE, c.stillVisible);
        // A stop the program asks for later does not undo an abort.
        ProgressSetState(2);
        EXPECT_EQ(ProgressState(), c.state == 3 ? 3 : 2);
        // Once stopping, asking again closes without a question.
        if (ProgressState() != 1) {
            // An earlier answer may have hidden the window, so it is shown again. No handler is
            // queued this time, because the click must close it without opening a dialog.
            f->Show();
            vcl.Click(f->btnStop);
            EXPECT_FALSE(IsWindowVisible(f->Handle()));
        }
        // Removes the window so that the next case does not start from this one's stop or abort.
        ProgressDone();
    }
}

} // namespace
