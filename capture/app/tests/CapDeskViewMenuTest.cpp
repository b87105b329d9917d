// The View menu's dialogs: Preview Options' lists, aspect and rate rule
// and what OK sets; Toolbars & Panels showing and hiding bars at once.

#include <string>
#include <vector>

#include "capture/app/CapDesk.h"
#include "capture/app/tests/CapDeskFixture.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

std::vector<std::string> ComboItems(HWND combo) {
    std::vector<std::string> items;
    const int n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[64] = {0};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

std::string Text(HWND dialog, int id) {
    // The zeroed buffer gives an empty string if nothing is copied, and longer text is cut at 63
    // characters.
    char text[64] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

TEST_F(CapDeskTest, PreviewOptionsKeepTheAspectBoundTheRateAndSetThePreview) {
    {
        CVCapApp setter;
        UseTheProgramsProfile(setter);
        // Both sizes have to be in the profile before Start. The second is no pair of numbers and
        // must not reach the list.
        setter.WriteProfileString("RB30", "FrameSizeExtra1", "720,576");
        setter.WriteProfileString("RB30", "FrameSizeExtra2", "bad");
    }
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Cap().modeFlags & kModePreview);
    std::vector<std::string> sizes, rates;
    std::string heightAfterWidth, widthAfterHeight, rateAfter, refused;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        Snapshot("preview-options", loop.window);
        sizes = ComboItems(GetDlgItem(loop.window, 3753));
        rates = ComboItems(GetDlgItem(loop.window, 3759));
        // After these two clicks the width (3754) and the height (3755) follow each other.
        driver.Click(GetDlgItem(loop.window, 3752));
        driver.Click(GetDlgItem(loop.window, 3756));
        driver.PumpUntilIdle();
        Snapshot("preview-options-user", loop.window);
        // At 4:3 a width of 640 gives 480, and a height of 100 gives 133.3, shown as 133.
        SetDlgItemTextA(loop.window, 3754, "640");
        heightAfterWidth = Text(loop.window, 3755);
        SetDlgItemTextA(loop.window, 3755, "100");
        widthAfterHeight = Text(loop.window, 3754);
        // The leading zero must not matter: the preview ends up 320 wide and, by the same ratio,
        // 240 high.
        SetDlgItemTextA(loop.window, 3754, "0320");
        SetDlgItemTextA(loop.window, 3759, "0.5");
        // Registered from within the outer handler and before the click on OK, which does not
        // return until the refusal box is closed.
        driver.OnModal([&](kn::ModalLoop& box) {
            refused = box.text;
            driver.Click(GetDlgItem(box.window, IDOK));
        });
        driver.Click(GetDlgItem(loop.window, IDOK));
        // The dialog is still open after the refusal, and the field now holds the lower limit in
        // place of 0.5.
        rateAfter = Text(loop.window, 3759);
        SetDlgItemTextA(loop.window, 3759, "12.5");
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Command(kCmdPreviewOptions);
    ASSERT_GE(sizes.size(), 12u);
    EXPECT_EQ(sizes.back(), "720x576") << "the suite's extra size, a bad one skipped";
    EXPECT_EQ(rates, (std::vector<std::string>{"30", "29.97", "25", "24", "23.976", "15"}));
    EXPECT_EQ(heightAfterWidth, "480");
    EXPECT_EQ(widthAfterHeight, "133");
    EXPECT_EQ(refused, "Bad floating point value or out of range (1.00 to 30.0).");
    EXPECT_EQ(rateAfter, "1.00");
    // OK: the preview's size and rate, and the values kept.
    EXPECT_EQ(Cap().previewW, 320);
    EXPECT_EQ(Cap().previewH, 240) << "the aspect follows the width typed last";
    EXPECT_DOUBLE_EQ(Cap().program.previewRate, 12.5);
    // A fresh object reads the stored profile, so the values are shown to be saved and not just
    // held in the running program.
    CVCapApp reader;
    UseTheProgramsProfile(reader);
    EXPECT_EQ(std::string(reader.GetProfileString(kSecCapture, "PreviewRate", "").GetString()), "12.5");
    EXPECT_EQ(reader.GetProfileInt(kSecCapture, "IsUser", 0), 1u);
    EXPECT_EQ(reader.GetProfileInt(kSecCapture, "PreviewRatio", 0), 1u);
}

TEST_F(CapDeskTest, ToolbarsAndPanelsShowAndHideTheBarsAtOnce) {
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    // If the bar were hidden from the start, clearing its box would prove nothing.
    ASSERT_TRUE(frame->m_wndShuttleBar.IsVisible());
    bool hiddenWhileOpen = true, statusBack = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        Snapshot("toolbars-and-panels", loop.window);
        EXPECT_EQ(IsDlgButtonChecked(loop.window, 1009), BST_CHECKED);
        driver.Click(GetDlgItem(loop.window, 1009));
        // Read before OK is clicked, to show that the box acts at once.
        hiddenWhileOpen = !frame->m_wndShuttleBar.IsVisible();
        // The first click hides the status bar and the second brings it back, so it ends as it
        // began.
        driver.Click(GetDlgItem(loop.window, 1010));
        driver.Click(GetDlgItem(loop.window, 1010));
        statusBack = frame->m_wndStatusBar.IsVisible() != FALSE;
        driver.Click(GetDlgItem(loop.window, 602));
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Command(kCmdToolbars);
    EXPECT_TRUE(hiddenWhileOpen) << "the shuttle bar went as its box was cleared";
    EXPECT_TRUE(statusBack);
    EXPECT_FALSE(frame->m_wndShuttleBar.IsVisible());
    EXPECT_EQ(Cap().program.showJog, 0);
    EXPECT_EQ(frame->m_wndToolBar.GetBarStyle() & CBRS_TOOLTIPS, 0u) << "tool tips off for the bars";
    CVCapApp reader;
    UseTheProgramsProfile(reader);
    // The default of 1 makes a missing entry fail, so the 0 must really have been written.
    EXPECT_EQ(reader.GetProfileInt(kSecPref, "ToolTips", 1), 0u);
}

}  // namespace
