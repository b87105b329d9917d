// The onion-skin, layer transparency and background colour dialogs: the
// frame counts a document offers, Apply before OK or Cancel, the slider that
// ignores a number out of range, and the colour box and edits following
// each other.

#include <gtest/gtest.h>

#include <vector>

#include "paintapp/dialogs/DisplayDlgs.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfccolor/OneColorBox.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/TrackBar.h"
#include "platform/user/controls/UpDown.h"
#include "tests/TestSupport.h"

namespace {

class DisplayDlgTest : public DialogTest {
protected:
    static int Slider(HWND dlg) { return static_cast<int>(::SendDlgItemMessageA(dlg, 1941, TBM_GETPOS, 0, 0)); }
    static std::pair<int, int> Range(HWND dlg, int spin) {
        // Both start at -1, so a spin control that never answers cannot pass for one with a range
        // starting at 0.
        int low = -1, high = -1;
        ::SendDlgItemMessageA(dlg, spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
        return {low, high};
    }
};

TEST_F(DisplayDlgTest, OnionSkinOffersAtMostSixteenFramesAndNoMoreThanTheDocumentHas) {
    // The upper limit is the smaller of 16 and the document's frame count, and tooMany is one
    // above it: 40 frames give 16 and "17", 5 frames give 5 and "6".
    const struct {
        int frames;
        int high;
        const char* tooMany;
    } cases[] = {{40, 16, "17"}, {5, 5, "6"}, {16, 16, "17"}, {1, 1, "2"}};
    for (const auto& c : cases) {
        COnionSkinDlg dialog;
        dialog.m_nMax = c.frames;
        dialog.fnFrom(COnionSkin{});
        const INT_PTR result = Run(dialog, [&](HWND dlg) {
            EXPECT_EQ(Range(dlg, 1981), std::make_pair(1, c.high)) << c.frames;
            EXPECT_EQ(Range(dlg, 1982), std::make_pair(0, 99));
            TypeInto(dlg, 1831, c.tooMany);
            // A count that is one too high is refused with a message and not quietly lowered to
            // the limit.
            EXPECT_TRUE(RefusesOk(dlg)) << c.frames;
            TypeInto(dlg, 1831, std::to_string(c.high));
            Press(dlg, IDOK);
        });
        EXPECT_EQ(result, IDOK) << c.frames;
        EXPECT_EQ(dialog.m_nCount, c.high) << c.frames;
    }
}

TEST_F(DisplayDlgTest, OnionSkinApplyShowsTheValuesAndRemembersTheOpeningOnes) {
    COnionSkinDlg dialog;
    COnionSkin start;
    // The four opening values differ from the ones set later, so the checks at the end can tell
    // the applied values from the remembered ones.
    start.m_nDirection = 1;
    start.m_nCount = 3;
    start.m_nOpacity = 50;
    start.m_bLayersOnly = 0;
    dialog.fnFrom(start);
    dialog.m_nMax = 40;
    std::vector<COnionSkin> applied;
    dialog.m_fnApply = [&](const COnionSkin& s) { applied.push_back(s); };
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(::SendDlgItemMessageA(dlg, 1841, CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(Text(dlg, 1831), "3");
        EXPECT_EQ(Text(dlg, 1832), "50");
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1811), BST_UNCHECKED);
        ::SendDlgItemMessageA(dlg, 1841, CB_SETCURSEL, 0, 0);
        TypeInto(dlg, 1831, "7");
        TypeInto(dlg, 1832, "20");
        // The box starts unchecked, so this click turns it on, and Apply must report 1.
        Press(dlg, 1811);
        Press(dlg, 1861);
        // An invalid opacity applies nothing.
        TypeInto(dlg, 1832, "120");
        // 120 lies above the limit of 99. The callback must not run, which is why just one set of
        // values is expected after the dialog closes.
        Press(dlg, 1861);
        Press(dlg, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // This has to stop the test on failure, since the following lines index the first element.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].m_nDirection, 0);
    EXPECT_EQ(applied[0].m_nCount, 7);
    EXPECT_EQ(applied[0].m_nOpacity, 20);
    EXPECT_EQ(applied[0].m_bLayersOnly, 1);
    // The flag outlives the cancel and tells the caller that values were already shown and may
    // need undoing.
    EXPECT_TRUE(dialog.m_bApplied);
    // The opening values, for the caller to put back after a cancel.
    EXPECT_EQ(dialog.m_nOldDirection, 1);
    EXPECT_EQ(dialog.m_nOldCount, 3);
    EXPECT_EQ(dialog.m_nOldOpacity, 50);
    EXPECT_EQ(dialog.m_bOldOn, 0);
}

TEST_F(DisplayDlgTest, TransparencyOutOfRangeLeavesTheSliderAndIsRefused) {
    CLayerTransparencyDlg dialog;
    dialog.m_nTransparency = 30;
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Slider(dlg), 30);
        // The highest value is 99, which makes the 100 set next the first number out of range.
        EXPECT_EQ(::SendDlgItemMessageA(dlg, 1941, TBM_GETRANGEMAX, 0, 0), 99);
        ::SetDlgItemTextA(dlg, 1831, "100");
        // The edit now reads 100 while the slider stays at 30. OK has to judge the edit's text, or
        // the bad number would pass unnoticed.
        EXPECT_EQ(Slider(dlg), 30);
        EXPECT_TRUE(RefusesOk(dlg));
        TypeInto(dlg, 1831, "45");
        EXPECT_EQ(Slider(dlg), 45);
        ::SetFocus(::GetDlgItem(dlg, 1941));
        // The keys go to the slider, which has just been given the focus, and the edit must
        // follow: 45 + 10 = 55, then one step left to 54.
        driver.PressKey(VK_NEXT);
        EXPECT_EQ(Text(dlg, 1831), "55") << "a page is 10";
        driver.PressKey(VK_LEFT);
        EXPECT_EQ(Text(dlg, 1831), "54");
        Press(dlg, 1811);
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nTransparency, 54);
    EXPECT_TRUE(dialog.m_bAllFrames);
}

TEST_F(DisplayDlgTest, BackgroundColourBoxAndEditsFollowEachOther) {
    CBackgroundColorDlg dialog;
    dialog.m_nRed = 10;
    dialog.m_nGreen = 20;
    dialog.m_nBlue = 30;
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        HWND box = ::GetDlgItem(dlg, 1901);
        ASSERT_TRUE(box);
        RECT b{}, red{}, place{};
        ::GetWindowRect(box, &b);
        ::GetWindowRect(::GetDlgItem(dlg, 1831), &red);
        ::GetWindowRect(::GetDlgItem(dlg, 1902), &place);
        // Control 1902 marks the place: the colour box takes its top left corner, but its size
        // comes from the height of the red edit, with a width of one and a half times that height.
        EXPECT_EQ(b.left, place.left);
        EXPECT_EQ(b.top, place.top);
        EXPECT_EQ(b.bottom - b.top, red.bottom - red.top);
        EXPECT_EQ(b.right - b.left, (red.bottom - red.top) * 3 / 2);
        EXPECT_EQ(dialog.m_colorBox.fnGetColor(), RGB(10, 20, 30));
        TypeInto(dlg, 1832, "200");
        // Only the green part changes, so an edit must update the box without disturbing the other
        // two colours.
        EXPECT_EQ(dialog.m_colorBox.fnGetColor(), RGB(10, 200, 30));
        ::SetDlgItemTextA(dlg, 1833, "256"); // out of range: the box keeps its colour
        EXPECT_EQ(dialog.m_colorBox.fnGetColor(), RGB(10, 200, 30));
        EXPECT_TRUE(RefusesOk(dlg));
        // A colour picked in the box fills the three edits.
        ::SendMessageA(dlg, ZFC_COMMNOTIFY, MAKEWPARAM(1901, ZFC_BOX_CHANGED), RGB(1, 2, 3));
        // The notification carries the colour in its last parameter, and the three edits must take
        // its parts in the order red, green, blue. This also replaces the invalid 256, so the OK
        // at the end goes through.
        EXPECT_EQ(Text(dlg, 1831) + "," + Text(dlg, 1832) + "," + Text(dlg, 1833), "1,2,3");
        const kn::Surface shot = driver.Snapshot(dlg);
        // Window rectangles are in screen coordinates while the snapshot starts at the dialog's
        // outer corner, so that corner is subtracted from the sampled points.
        RECT outer{};
        ::GetWindowRect(dlg, &outer);
        // Snapshot pixels hold red in the high colour byte, the reverse of a COLORREF, so these
        // are plain hex values and not RGB().
        const uint32_t marks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
        for (int i = 0; i < 3; ++i) {
            RECT edit{};
            ::GetWindowRect(::GetDlgItem(dlg, 1831 + i), &edit);
            // Samples the colour mark 9 pixels left of the edit, at half its height. The mask
            // drops the top byte, which is not part of the colour.
            EXPECT_EQ(shot.Pixel(edit.left - 9 - outer.left, (edit.top + edit.bottom) / 2 - outer.top) & 0xFFFFFF,
                      marks[i])
                << i;
        }
        driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/background.png");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // Packing the three numbers into one value compares them in a single check; they are the
    // colour from the notification, not the opening 10, 20, 30.
    EXPECT_EQ(RGB(dialog.m_nRed, dialog.m_nGreen, dialog.m_nBlue), RGB(1, 2, 3));
}

} // namespace
