// Status-bar layouts, pane widths, the position text and the progress meter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/app/core/StatusBar.h"

using namespace capdesk;

// Checks the status bar's calculations without a window. A layout number selects a list of panes,
// and PaneWidths sizes them by passing sample texts to a measuring function, which the test
// supplies with known character widths. The position text and the progress meter are tested on
// their own. The meter keeps its state between steps, so the order of the calls matters there.
TEST(CapStatusBar, LayoutsAndPaneWidths) {
    // A font in which every character is 7 pixels and '5' is 8.
    auto measure = [](const std::string& t) {
        // Making '5' wider than the rest shows in the sums how many digits a sample text has.
        int w = 0;
        for (char c : t)
            w += c == '5' ? 8 : 7;
        return w;
    };
    // A width of 0 marks the pane that takes the remaining space. For 123456 frames the position
    // sample has six digits on each side of a slash: 12 * 8 + 7 = 103. The unknown layout 9 gives
    // the same panes as layout 4.
    struct Case {
        int layout;
        long frames;
        std::vector<int> panes;
        std::vector<int> widths;
    } cases[] = {
        {0, 0, {kPaneMode, kPanePosition, kPaneTrack, kPaneVolume, kPaneText}, {56, 7 + 16, 77, 84, 0}},
        {1, 0, {kPaneMode, kPanePosition}, {4 * 7, 0}},
        {2, 0, {kPaneMode, kPanePosition, kPaneMarkIn, kPaneMarkOut, kPaneText}, {56, 12 * 7 + 8 * 8 - 8 * 7 + 0, 0, 0, 0}},
        {3, 0, {kPaneText}, {0}},
        {4, 0, {kPaneMode, kPaneText}, {56, 0}},
        {5, 123456, {kPaneMode, kPanePosition, kPaneTrack, kPaneVolume, kPaneMarkIn, kPaneMarkOut, kPaneText},
         {56, 7 + 12 * 8, 77, 84, 7 * 7 + 6 * 8, 8 * 7 + 6 * 8, 0}},
        {9, 0, {kPaneMode, kPaneText}, {56, 0}},
    };
    // Layout 2's panes: "-55:55:55:55", "In: 55:55:55:55 ", "Out: 55:55:55:55 ".
    cases[2].widths = {56, measure("-55:55:55:55"), measure("In: 55:55:55:55 "), measure("Out: 55:55:55:55 "), 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(LayoutPanes(c.layout), c.panes);
        EXPECT_EQ(PaneWidths(c.layout, c.frames, measure), c.widths);
    }
    // The result is an index into the layout's panes, here the last one: 1 of two panes and 6 of
    // seven.
    EXPECT_EQ(StretchingPane(1), 1);
    EXPECT_EQ(StretchingPane(5), 6);
    // A short file's position pane is at least "55555/55555" wide in layout 5.
    EXPECT_EQ(PaneWidths(5, 12, measure)[1], measure("55555/55555"));
}

// Positions count from 0 but are shown from 1, so 999 of 1000 reads "1000/1000". A position past
// the end is held at the total, and an empty file gives no text.
TEST(CapStatusBar, PositionText) {
    EXPECT_EQ(PositionText(999, 1000), "1000/1000");
    EXPECT_EQ(PositionText(1500, 1000), "1000/1000");
    EXPECT_EQ(PositionText(0, 30), "1/30");
    EXPECT_EQ(PositionText(3, 0), "");
}

TEST(CapStatusBar, ProgressMeterSteps) {
    ProgressMeter m;
    EXPECT_TRUE(m.StepTo(3).abort) << "not active: abort";
    // The bar starts at 10 and is 100 wide, so 100 of 200 puts its edge at 10 + 50 = 60. Going
    // past the total stops at 100 percent, edge 110.
    m.Start(200, false, 10, 100);
    ProgressMeter::Step s = m.StepTo(0);
    EXPECT_EQ(s.percent, 0);
    EXPECT_TRUE(s.moved);
    s = m.StepTo(100);
    EXPECT_EQ(s.percent, 50);
    EXPECT_EQ(s.oldEdge, 10);
    EXPECT_EQ(s.newEdge, 60);
    EXPECT_TRUE(s.moved);
    EXPECT_FALSE(m.StepTo(100).moved) << "50 % again";
    s = m.StepTo(500);
    EXPECT_EQ(s.percent, 100);
    EXPECT_EQ(s.newEdge, 110);
    EXPECT_FALSE(s.abort);
    m.End();
    EXPECT_FALSE(m.Active());

    m.Start(0, false, 0, 100);
    EXPECT_EQ(m.StepTo(50).percent, 50) << "a total of 0 counts as 100";
    EXPECT_EQ(m.Total(), 100);
}

TEST(CapStatusBar, EscapeAbortsAndShiftIsMarked) {
    for (int key : {1, 2}) {
        std::vector<int> keys = {0, key, 0};
        size_t next = 0;
        ProgressMeter m;
        // Supplies one key state for each poll, and 0 once the list is used up. The third step
        // therefore reads no key, yet must still report the abort.
        m.Start(10, true, 0, 100, [&] { return next < keys.size() ? keys[next++] : 0; });
        EXPECT_FALSE(m.StepTo(1).abort);
        EXPECT_TRUE(m.StepTo(2).abort);
        EXPECT_EQ(m.ShiftAborted(), key == 2);
        EXPECT_TRUE(m.StepTo(3).abort) << "an abort stays asked";
        EXPECT_TRUE(m.Aborted());
    }
}
