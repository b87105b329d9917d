// The application's idle cycle and pre-translation, as the program's
// message loop runs them.

#include "platform/mfc/tests/SampleFixture.h"

using Counts = std::vector<LONG>;

// The tests drive messages through the driver, then read what the application recorded: the counts
// passed to OnIdle in m_idle, or the entries of SampleLog(). Both keep growing until cleared, so
// each check depends on where the last clear was made.
class IdleTest : public SampleTest {};

TEST_F(IdleTest, OnIdleRunsFromZeroUntilItAnswersFalseAfterEachMessageThatCounts) {
    // Start-up ended idle: the base cycle is 0 (more to do) and 1 (done).
    ASSERT_FALSE(app->m_idle.empty());
    EXPECT_EQ(app->m_idle.back(), 1);

    // One action and the OnIdle counts it alone must cause. {0, 1} is a whole cycle, and an empty
    // list means OnIdle did not run.
    struct Step {
        const char* what;
        std::function<void(IdleTest&)> act;
        Counts expected;
    };
    // The order matters: the second mouse move goes to an old point only because the step before
    // it left the pointer at (300, 200).
    const Step steps[] = {
        {"a key message starts the cycle again",
         [](IdleTest& t) {
             t.frame->PostMessage(WM_KEYDOWN, 'A', 0);
             t.driver.PumpUntilIdle();
         },
         {0, 1}},
        {"WM_PAINT does not",
         [](IdleTest& t) {
             t.frame->Invalidate();
             t.driver.PumpUntilIdle();
         },
         {}},
        {"a mouse move to a new point does",
         [](IdleTest& t) { t.driver.MouseMove(t.frame->m_hWnd, 300, 200); },
         {0, 1}},
        {"a mouse move to the same point does not",
         [](IdleTest& t) { t.driver.MouseMove(t.frame->m_hWnd, 300, 200); },
         {}},
        {"WM_KICKIDLE does",
         [](IdleTest& t) {
             t.frame->PostMessage(WM_KICKIDLE, 0, 0);
             t.driver.PumpUntilIdle();
         },
         {0, 1}},
        {"nothing new, nothing runs", [](IdleTest& t) { t.driver.PumpUntilIdle(); }, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        app->m_idle.clear();
        s.act(*this);
        EXPECT_EQ(app->m_idle, s.expected);
    }
}

TEST_F(IdleTest, PreTranslationRunsApplicationThenTargetThenParents) {
    app->m_tracePreTranslate = true;
    frame->m_edit.SetFocus();
    driver.PumpUntilIdle();
    // The trace is already on while the focus changes, so whatever that logged is dropped before
    // the key is pressed.
    SampleLog().clear();
    driver.PressKey('X');
    app->m_tracePreTranslate = false;
    std::vector<std::string> expected = {"pretranslate app", "pretranslate edit", "pretranslate frame"};
    EXPECT_EQ(SampleLog(), expected);
    CString text;
    frame->m_edit.GetWindowText(text);
    // 'X' is a virtual key code; without Shift it types a small x.
    EXPECT_STREQ(text, "x") << "the key still reaches the edit";
}

TEST_F(IdleTest, IdleTimeSendsUpdateRequestsToTheVisibleMainWindowAndItsDescendants) {
    app->m_traceIdleUpdate = true;
    // Idle processing has ended by now, and a key message starts it again.
    frame->PostMessage(WM_KEYDOWN, 'A', 0);
    driver.PumpUntilIdle();
    std::vector<std::string> expected = {"idle-update frame", "idle-update button"};
    EXPECT_EQ(SampleLog(), expected);

    frame->ShowWindow(SW_HIDE);
    driver.PumpUntilIdle();
    // Entries made while hiding the window are dropped, so the empty log speaks for the next idle
    // cycle alone.
    SampleLog().clear();
    frame->PostMessage(WM_KEYDOWN, 'A', 0);
    driver.PumpUntilIdle();
    EXPECT_TRUE(SampleLog().empty()) << "a hidden main window is left alone";
}
