// The soft-edge, similar-colour and selection-transparency dialogs: their
// bounds on OK, the slider following the edit and back, and the values they
// keep from one use to the next.

#include <gtest/gtest.h>

#include "paintapp/dialogs/SelOptionDlgs.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "paintapp/tools/SelCommands.h"
#include "platform/user/Input.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/TrackBar.h"
#include "tests/TestSupport.h"

namespace {

// Drives three small option dialogs that share one set of stored selection values. A dialog fills
// its controls from that set when it opens and writes back on an accepted OK, so a refusal or a
// cancel must leave the set untouched. Because the set outlives the dialogs, the fixture puts it
// back to fresh values before a test. Slider and edit show the same number, and a change in one is
// carried to the other when it is in range.
class SelOptionTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        FrbSelectionSettings() = FrbSelectionValues{};
    }
    static int SliderPos(HWND dlg) {
        return static_cast<int>(::SendDlgItemMessageA(dlg, 1941, TBM_GETPOS, 0, 0));
    }
};

TEST_F(SelOptionTest, SoftEdgeWidthIsTakenOnlyWithinZeroTo150) {
    const struct {
        const char* typed;
        bool taken;
        int stored;
    } cases[] = {{"0", true, 0}, {"150", true, 150}, {"151", false, 20}, {"-1", false, 20}, {"", false, 20},
                 {"abc", false, 20}};
    for (const auto& c : cases) {
        // Set again for each case, since an accepted one has changed it. A refused case must then
        // find 20 still there.
        FrbSelectionSettings().nSoftEdge = 20;
        CSoftEdgeDlg dialog;
        const INT_PTR result = Run(dialog, [&](HWND dlg) {
            EXPECT_EQ(Text(dlg, 1831), "20");
            ::SetDlgItemTextA(dlg, 1831, c.typed);
            if (c.taken) {
                Press(dlg, IDOK);
            } else {
                EXPECT_TRUE(RefusesOk(dlg)) << c.typed;
                Press(dlg, IDCANCEL);
            }
        });
        EXPECT_EQ(result, c.taken ? IDOK : IDCANCEL) << c.typed;
        EXPECT_EQ(FrbSelectionSettings().nSoftEdge, c.stored) << c.typed;
    }
}

TEST_F(SelOptionTest, SliderAndEditFollowEachOther) {
    const struct {
        UINT templateId;
        int max;
        int page;
    } dialogs[] = {{380, 150, 15}, {382, 99, 10}};
    for (const auto& d : dialogs) {
        CSoftEdgeDlg soft;
        CSelTransparencyDlg transparency;
        // One arm is cast because the two dialog classes are different types and the conditional
        // needs a common one.
        CDialog& dialog = d.templateId == 380 ? static_cast<CDialog&>(soft) : transparency;
        Run(dialog, [&](HWND dlg) {
            HWND slider = ::GetDlgItem(dlg, 1941);
            EXPECT_EQ(::SendMessageA(slider, TBM_GETRANGEMAX, 0, 0), d.max);
            EXPECT_EQ(SliderPos(dlg), 20);
            TypeInto(dlg, 1831, "45");
            EXPECT_EQ(SliderPos(dlg), 45) << d.templateId;
            // A number out of range leaves the slider where it was.
            ::SetDlgItemTextA(dlg, 1831, "999");
            // The text is set in one go. Entered digit by digit, 9 and 99 would be valid on the
            // way and would move the slider.
            EXPECT_EQ(SliderPos(dlg), 45) << d.templateId;
            ::SetFocus(slider);
            // Keys go to the window with the focus, hence the move to the slider first. Right adds
            // 1 to 45, then a page adds 15 or 10, giving 61 or 56, and End goes to the maximum.
            driver.PressKey(VK_RIGHT);
            EXPECT_EQ(Text(dlg, 1831), "46") << d.templateId;
            driver.PressKey(VK_NEXT);
            EXPECT_EQ(Text(dlg, 1831), std::to_string(46 + d.page)) << d.templateId;
            driver.PressKey(VK_END);
            EXPECT_EQ(Text(dlg, 1831), std::to_string(d.max)) << d.templateId;
            driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/sel-" + std::to_string(d.templateId) + ".png");
            Press(dlg, IDOK);
        });
    }
    EXPECT_EQ(FrbSelectionSettings().nSoftEdge, 150);
    EXPECT_EQ(FrbSelectionSettings().nTransparency, 99);
}

TEST_F(SelOptionTest, SimilarColourValuesSurviveToTheNextUse) {
    {
        // This dialog is destroyed before the next one is made, so what the second shows can come
        // from the stored values alone.
        CSimilarColorDlg dialog;
        const INT_PTR result = Run(dialog, [&](HWND dlg) {
            // A fresh run starts at 16, 0 and the option set.
            EXPECT_EQ(Text(dlg, 1831), "16");
            EXPECT_EQ(Text(dlg, 1832), "0");
            EXPECT_EQ(::IsDlgButtonChecked(dlg, 1811), BST_CHECKED);
            TypeInto(dlg, 1831, "40");
            TypeInto(dlg, 1832, "7");
            Press(dlg, 1811);
            driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/sel-381.png");
            Press(dlg, IDOK);
        });
        EXPECT_EQ(result, IDOK);
    }
    EXPECT_EQ(FrbSelectionSettings().nTolerance, 40);
    EXPECT_EQ(FrbSelectionSettings().nSimilarSecond, 7);
    EXPECT_EQ(FrbSelectionSettings().bSimilarOption, 0);
    CSimilarColorDlg again;
    Run(again, [&](HWND dlg) {
        EXPECT_EQ(Text(dlg, 1831), "40");
        EXPECT_EQ(Text(dlg, 1832), "7");
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1811), BST_UNCHECKED);
        // Out of range in either edit: OK refuses and nothing is stored.
        TypeInto(dlg, 1832, "151");
        // The option is switched as well, to show that a refused OK stores none of the three
        // values, not even the one that is valid.
        Press(dlg, 1811);
        EXPECT_TRUE(RefusesOk(dlg));
        // The second edit is made valid again first, so the next refusal can be due to 256 in the
        // first edit alone.
        TypeInto(dlg, 1832, "9");
        TypeInto(dlg, 1831, "256");
        EXPECT_TRUE(RefusesOk(dlg));
        Press(dlg, IDCANCEL);
    });
    EXPECT_EQ(FrbSelectionSettings().nTolerance, 40);
    EXPECT_EQ(FrbSelectionSettings().nSimilarSecond, 7);
    EXPECT_EQ(FrbSelectionSettings().bSimilarOption, 0);
}

} // namespace
