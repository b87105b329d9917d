// The resize, rotate and fill dialogs: pixels and percent with and without
// the ratio and the 1280-pixel limit, the rotation's direction, the fill's
// colour sources, merge modes and the custom colour kept in ColorFill.

#include <gtest/gtest.h>

#include "paintapp/dialogs/TransformDlgs.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "paintapp/document/Settings.h"
#include "platform/suite/zfccnbtn/IconBtn.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ComboBox.h"
#include "tests/TestSupport.h"

namespace {

// Runs the resize, rotate and fill dialogs and works them from inside: a lambda given to Run types
// into the edits and presses buttons while the dialog is open, and the results are read once it
// has closed. The resize and rotate answers and the fill colour live in shared values outside the
// dialogs, so a test that depends on them sets them before the dialog runs. OK is expected to
// write them back and Cancel to leave them alone.
class ResizeTest : public DialogTest {
protected:
    void Start(int w, int h, int keep, int pixels) { FrbResizeDialogValues() = FrbResizeValues{w, h, keep, pixels}; }
    static std::string NewSize(HWND dlg) { return Text(dlg, 1891) + " x " + Text(dlg, 1893); }
    // Entry 0 is pixels and entry 1 percent. CB_SETCURSEL doesn't notify the parent, so the
    // CBN_SELCHANGE that a user's choice would cause is sent by hand; without it the dialog would
    // keep the old unit.
    void Unit(HWND dlg, int entry) {
        ::SendDlgItemMessageA(dlg, 1841, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
        ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1841, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dlg, 1841)));
    }
};

TEST_F(ResizeTest, PercentWithRatioIsHeldToTheLargestSide) {
    Start(640, 480, 1, 0);
    CResizeDlg dialog;
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Text(dlg, 1831), "100");
        EXPECT_EQ(Text(dlg, 1886), "640 pixels");
        TypeInto(dlg, 1831, "300");
        // 300% of 640 would be 1920. The wider side may reach 1280, and 1280 / 640 gives 200%, so
        // the edit is rewritten to 200 and the height takes the same share: 480 * 2 = 960.
        EXPECT_EQ(Text(dlg, 1831), "200");
        EXPECT_EQ(Text(dlg, 1832), "200");
        EXPECT_EQ(NewSize(dlg), "1280 pixels x 960 pixels");
        driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/resize.png");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(FrbResizeDialogValues().nWidth, 1280);
    EXPECT_EQ(FrbResizeDialogValues().nHeight, 960);
    // The size is stored in pixels even when it was entered in percent; this flag keeps the unit.
    EXPECT_EQ(FrbResizeDialogValues().bPixels, 0);
}

TEST_F(ResizeTest, PercentWithoutRatioRefusesASideBeyondTheLimit) {
    Start(640, 480, 0, 0);
    CResizeDlg dialog;
    Run(dialog, [&](HWND dlg) {
        TypeInto(dlg, 1831, "300");
        EXPECT_EQ(Text(dlg, 1832), "100") << "the height is free";
        // 300% of 640 is 1920, beyond 1280. With the sides independent the size isn't scaled back
        // but refused on OK, and the dialog stays open for the correction below.
        EXPECT_TRUE(RefusesOk(dlg));
        EXPECT_NE(driver.MessageBoxes().back().text.find("1280"), std::string::npos)
            << driver.MessageBoxes().back().text;
        TypeInto(dlg, 1831, "150");
        EXPECT_EQ(NewSize(dlg), "960 pixels x 480 pixels");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(FrbResizeDialogValues().nWidth, 960);
    EXPECT_EQ(FrbResizeDialogValues().nHeight, 480);
}

TEST_F(ResizeTest, PixelsWithRatioFollowTheWidthUpTo1280) {
    Start(200, 100, 1, 1);
    CResizeDlg dialog;
    Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Text(dlg, 1831), "200");
        TypeInto(dlg, 1831, "1280");
        // The ratio is 200:100, so 1280 wide gives 640 high, and 1280 itself is still allowed.
        EXPECT_EQ(NewSize(dlg), "1280 pixels x 640 pixels");
        EXPECT_EQ(Text(dlg, 1832), "640");
        ::SetDlgItemTextA(dlg, 1831, "1300");
        EXPECT_EQ(NewSize(dlg), "1280 pixels x 640 pixels") << "1300 is not taken";
        // The height typed moves the width the other way.
        TypeInto(dlg, 1832, "50");
        EXPECT_EQ(Text(dlg, 1831), "100");
        EXPECT_EQ(NewSize(dlg), "100 pixels x 50 pixels");
        Press(dlg, IDCANCEL);
    });
    EXPECT_EQ(FrbResizeDialogValues().nWidth, 200) << "Cancel keeps the size";
}

TEST_F(ResizeTest, SwitchingTheUnitShowsOnePercentageWithTheRatio) {
    const struct {
        int keep;
        // The height expected in percent: 150 of 200 is 75%, which the ratio applies to the height
        // as well, while a free height is still 100 of 100 pixels, so 100%.
        const char* height;
    } cases[] = {{1, "75"}, {0, "100"}};
    for (const auto& c : cases) {
        Start(200, 100, c.keep, 1);
        CResizeDlg dialog;
        Run(dialog, [&](HWND dlg) {
            TypeInto(dlg, 1831, "150");
            Unit(dlg, 1);
            EXPECT_EQ(Text(dlg, 1831), "75");
            EXPECT_EQ(Text(dlg, 1832), c.height);
            // Back in pixels the percentages are taken of the original 200 x 100, so 75% gives 150
            // again and the round trip loses nothing.
            Unit(dlg, 0);
            EXPECT_EQ(Text(dlg, 1831), "150");
            EXPECT_EQ(Text(dlg, 1832), c.keep ? "75" : "100");
            Press(dlg, IDOK);
        });
        EXPECT_EQ(FrbResizeDialogValues().nWidth, 150);
        EXPECT_EQ(FrbResizeDialogValues().nHeight, c.keep ? 75 : 100);
    }
}

TEST_F(ResizeTest, CheckingTheRatioMakesTheHeightFollow) {
    Start(400, 300, 0, 1);
    CResizeDlg dialog;
    Run(dialog, [&](HWND dlg) {
        TypeInto(dlg, 1831, "200");
        EXPECT_EQ(Text(dlg, 1832), "300");
        Press(dlg, 1811);
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1811), BST_CHECKED);
        // The width leads when the ratio is switched on: 200 is half of 400, so the height drops
        // from 300 to 150.
        EXPECT_EQ(Text(dlg, 1832), "150");
        EXPECT_EQ(NewSize(dlg), "200 pixels x 150 pixels");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(FrbResizeDialogValues().bKeepRatio, 1);
}

class RotateTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(InitIButtonDLL()); // as the program does when it starts
        FrbRotateDialogValues() = FrbRotateValues{};
    }
};

TEST_F(RotateTest, DirectionAndAngle) {
    const struct {
        int radio;
        int clockwise;
        // The same turn expressed clockwise: 90 degrees the other way is 360 - 90 = 270.
        int applied;
    } cases[] = {{1801, 1, 90}, {1802, 0, 270}};
    for (const auto& c : cases) {
        // OK stores the answer, so the defaults are put back to keep the second case from opening
        // on the first one's choices.
        FrbRotateDialogValues() = FrbRotateValues{};
        CRotateDlg dialog;
        const INT_PTR result = Run(dialog, [&](HWND dlg) {
            EXPECT_EQ(Text(dlg, 1831), "180");
            // 0 and 360 would leave the picture as it is, and an empty edit gives no angle. Each
            // must be refused with the dialog still open, or the steps that follow would have no
            // window to work on.
            for (const char* bad : {"0", "360", ""}) {
                ::SetDlgItemTextA(dlg, 1831, bad);
                EXPECT_TRUE(RefusesOk(dlg)) << bad;
            }
            TypeInto(dlg, 1831, "90");
            Press(dlg, c.radio);
            Press(dlg, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dialog.m_nAngle, 90);
        EXPECT_EQ(dialog.m_bClockwise, c.clockwise);
        EXPECT_EQ(dialog.fnClockwiseAngle(), c.applied);
        EXPECT_EQ(FrbRotateDialogValues().bClockwise, c.clockwise);
    }
}

TEST_F(RotateTest, ThePicturesCheckTheirRadio) {
    CRotateDlg dialog;
    Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1801), BST_CHECKED);
        // Picture 1884 goes with radio 1802 and picture 1883 with 1801; a click must move the
        // check as the radio itself would, clearing the other.
        Press(dlg, 1884);
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1802), BST_CHECKED);
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1801), BST_UNCHECKED);
        Press(dlg, 1884);
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1802), BST_CHECKED) << "its own picture changes nothing";
        driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/rotate.png");
        Press(dlg, 1883);
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1801), BST_CHECKED);
        Press(dlg, IDOK);
    });
    EXPECT_EQ(dialog.m_bClockwise, 1);
}

class FillTest : public DialogTest {};

TEST_F(FillTest, SourcesAndTheCustomColour) {
    const struct {
        int radio;
        int source;
        // The fill colour in the settings after OK. It changes for the custom source alone. A
        // COLORREF holds red in its low byte, hence 10 + 20 * 256 + 30 * 65536.
        COLORREF stored;
    } cases[] = {{1801, 0, 0xFF0000}, {1802, 1, 0xFF0000}, {1803, 2, 0xFF0000}, {1804, 3, 0xFF0000},
                 {1805, 4, 10 + 20 * 256 + 30 * 65536}};
    for (const auto& c : cases) {
        FrbSettingsValues().crColorFill = 0xFF0000;
        CFillDlg dialog;
        Run(dialog, [&](HWND dlg) {
            EXPECT_EQ(::IsDlgButtonChecked(dlg, 1805), BST_CHECKED);
            // 0xFF0000 as a COLORREF is pure blue, so the red, green and blue edits show 0, 0 and
            // 255.
            EXPECT_EQ(Text(dlg, 1831) + "," + Text(dlg, 1832) + "," + Text(dlg, 1833), "0,0,255");
            TypeInto(dlg, 1831, "10");
            TypeInto(dlg, 1832, "20");
            TypeInto(dlg, 1833, "30");
            EXPECT_EQ(dialog.m_colorBox.fnGetColor(), RGB(10, 20, 30));
            Press(dlg, c.radio);
            EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(dlg, 1831)), c.source == 4) << c.radio;
            Press(dlg, IDOK);
        });
        EXPECT_EQ(dialog.m_nSource, c.source);
        EXPECT_EQ(FrbSettingsValues().crColorFill, c.stored) << c.radio;
    }
}

TEST_F(FillTest, MergeModesSkipEight) {
    CFillDlg dialog;
    Run(dialog, [&](HWND dlg) {
        HWND combo = ::GetDlgItem(dlg, 1841);
        ASSERT_EQ(::SendMessageA(combo, CB_GETCOUNT, 0, 0), 12);
        // Mode 8 isn't offered, so entries 0 to 6 are one below their mode and entries 7 to 11 two
        // below: entry 7 is mode 9.
        const int modes[12] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13};
        for (int entry = 0; entry < 12; ++entry) {
            ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
            ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1841, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
            EXPECT_EQ(dialog.m_nMode, modes[entry]) << entry;
        }
        ::SetDlgItemTextA(dlg, 1834, "100");
        EXPECT_TRUE(RefusesOk(dlg));
        TypeInto(dlg, 1834, "40");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(dialog.m_nTransparency, 40);
    EXPECT_EQ(dialog.m_nMode, 13);
}

TEST_F(FillTest, AColourPickedInTheBoxFillsTheEditsAndTheMarksSitBesideThem) {
    CFillDlg dialog;
    Run(dialog, [&](HWND dlg) {
        Press(dlg, 1803);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, 1901)));
        Press(dlg, 1805);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, 1901)));
        // The box tells its parent of a colour the user picked.
        ::SendMessageA(dlg, ZFC_COMMNOTIFY, MAKEWPARAM(1901, 7), RGB(200, 100, 50));
        EXPECT_EQ(Text(dlg, 1831) + "," + Text(dlg, 1832) + "," + Text(dlg, 1833), "200,100,50");
        // A click on the box chooses the custom colour.
        Press(dlg, 1901);
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1805), BST_CHECKED);
        EXPECT_EQ(dialog.m_nSource, 4);

        const kn::Surface shot = driver.Snapshot(dlg);
        RECT outer{};
        ::GetWindowRect(dlg, &outer);
        // Surface pixels are 0xRRGGBB, the reverse of a COLORREF, so these are red, green and blue
        // in the order of the edits. The mask below drops the top byte.
        const uint32_t expected[3] = {0xFF0000, 0x00FF00, 0x0000FF};
        for (int i = 0; i < 3; ++i) {
            RECT edit{};
            ::GetWindowRect(::GetDlgItem(dlg, 1831 + i), &edit);
            // The mark's middle: 13 pixels left of the edit plus 4, level
            // with the edit's middle.
            const int x = edit.left - 13 + 4 - outer.left, y = (edit.top + edit.bottom) / 2 - outer.top;
            EXPECT_EQ(shot.Pixel(x, y) & 0xFFFFFF, expected[i]) << i;
            // The mark starts 13 pixels left of the edit and its middle is 4 further on, so 6
            // pixels left of the middle is 2 pixels outside it.
            EXPECT_NE(shot.Pixel(x - 6, y) & 0xFFFFFF, expected[i]) << "the mark is 9 pixels wide";
        }
        driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/fill.png");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(FrbSettingsValues().crColorFill, static_cast<COLORREF>(200 + 100 * 256 + 50 * 65536));
}

} // namespace
