// The rules every dialog of the paint program shares: frame-rate fields,
// numeric fields checked on OK, the initialised flag, the place of a
// dialog without a parent and a set-up that fails.

#include <gtest/gtest.h>

#include "paintapp/dialogs/FrbDialog.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "platform/user/controls/ComboBox.h"

namespace {

// A dialog with one field 0..150 (edit 1835) and a rate combo (1841), on
// the File New template.
class CSampleDlg : public CFrbDialog {
public:
    CSampleDlg(CWnd* parent = nullptr) : CFrbDialog(320, parent) {}
    int m_nValue = 42;
    // Counts the values taken from typing, so a test can tell them from text written during
    // set-up.
    int m_nChanges = 0;
    // Set before DoModal to make the set-up fail on purpose.
    BOOL m_bFail = FALSE;

protected:
    // The base class sets up first, then the fields are filled, and the initialised flag is set
    // last. Set earlier, it would let the EN_CHANGE from filling edit 1835 reach OnCommand as if
    // the user had typed.
    BOOL OnInitDialog() override {
        CFrbDialog::OnInitDialog();
        if (m_bFail) {
            // The error must be recorded before fnFailInit ends the set-up, as that is the error
            // the user gets to see.
            c32SetDLLErrInfo(nullptr, 1001, 2, 14405, 1, 1);
            return fnFailInit();
        }
        // Written before the dialog counts as initialised: not an input.
        zlSetDlgItemInt(m_hWnd, 1835, 0, 0, 0, 999, 1);
        FrbFillRateCombo(m_hWnd, 1841, 25.0);
        m_bInitialized = 1;
        return TRUE;
    }
    // Takes a value as soon as it is typed. Text that is no number from 0 to 150 is passed over,
    // so m_nValue keeps the last valid one until OnOK checks the field.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (m_bInitialized && LOWORD(wParam) == 1835 && HIWORD(wParam) == EN_CHANGE) {
            int v = 0;
            if (zlGetDlgItemInt(m_hWnd, 1835, &v, 0, 150, 1, 0)) {
                m_nValue = v;
                ++m_nChanges;
            }
        }
        if (m_bInitialized && LOWORD(wParam) == 1841 && HIWORD(wParam) == CBN_SELCHANGE)
            FrbTakeRateChoice(m_hWnd, 1841);
        return CFrbDialog::OnCommand(wParam, lParam);
    }
    // Returning without the base OnOK is what keeps the dialog open on a bad field.
    void OnOK() override {
        int v = 0;
        if (!zlGetDlgItemInt(m_hWnd, 1835, &v, 0, 150, 1, 1))
            return;
        m_nValue = v;
        CFrbDialog::OnOK();
    }
};

TEST(FrbRateTest, RatesShowAsTheirKindWantsAndReadWithinOneToSixty) {
    // Whole rates show no decimals, and 1.0005 is near enough to count as 1. 29.97 keeps two
    // decimals, even when it comes from a float; the other fractional rates show three.
    struct Case {
        double rate;
        const char* text;
    } cases[] = {{29.97, "29.97"},  {23.976, "23.976"}, {30, "30"},        {12.5, "12.500"},
                 {59.94, "59.940"}, {25, "25"},         {29.97f, "29.97"}, {1.0005, "1"}};
    for (const Case& c : cases)
        EXPECT_EQ(FrbRateText(c.rate), c.text) << c.rate;

    // The seconds are counted with whole frames a second, 29.97 as 30: 45 frames at 15 are 3
    // seconds, so 90. Ten frames at 30 are less than a second and become one full second, 25
    // frames. The limit holds 1800 down to 900.
    struct Change {
        long frames;
        double from, to;
        long max, result;
    } changes[] = {
        {90, 29.97, 15, 900, 45}, {900, 30, 60, 900, 900}, {10, 30, 25, 900, 25}, {45, 15, 29.97, 900, 90}};
    for (const Change& c : changes)
        EXPECT_EQ(FrbFramesAfterRateChange(c.frames, c.from, c.to, c.max), c.result)
            << c.frames << " " << c.to;
}

TEST_F(DialogTest, NumericFieldsRefuseOkAndKeepTheirValueUntilValid) {
    CSampleDlg dialog;
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Text(dlg, 1835), "999");
        EXPECT_EQ(dialog.m_nValue, 42) << "a value written during set-up is not taken";
        EXPECT_EQ(dialog.m_nChanges, 0);
        // No number, nothing at all, and one step past either end of 0 to 150.
        for (const char* bad : {"abc", "", "151", "-1"}) {
            ::SetDlgItemTextA(dlg, 1835, bad);
            EXPECT_TRUE(RefusesOk(dlg)) << bad;
            EXPECT_EQ(dialog.m_nValue, 42) << bad;
        }
        TypeInto(dlg, 1835, "150");
        EXPECT_EQ(dialog.m_nValue, 150) << "a valid value is taken while typing";

        // Rates: a list choice lands in the edit and reads as a number; the
        // edit takes 7 characters.
        HWND combo = ::GetDlgItem(dlg, 1841);
        // CB_SETCURSEL sends no notification, so the test sends CBN_SELCHANGE itself to make
        // OnCommand move the choice, entry 1 of 6, into the edit.
        EXPECT_EQ(::SendMessageA(combo, CB_GETCOUNT, 0, 0), 6);
        ::SendMessageA(combo, CB_SETCURSEL, 1, 0);
        ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1841, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        EXPECT_EQ(Text(dlg, 1841), "23.976");
        double rate = 0;
        EXPECT_TRUE(FrbReadRate(dlg, 1841, &rate, FALSE));
        EXPECT_DOUBLE_EQ(rate, 23.976);
        TypeInto(dlg, 1841, "12.3456789");
        EXPECT_EQ(Text(dlg, 1841), "12.3456");
        // 0.5 and 61 lie outside the range of 1 to 60, and x is no number. FALSE as the last
        // argument keeps these reads silent.
        for (const char* bad : {"0.5", "61", "x"}) {
            ::SetDlgItemTextA(dlg, 1841, bad);
            EXPECT_FALSE(FrbReadRate(dlg, 1841, &rate, FALSE)) << bad;
        }
        // The edit still holds x from the loop. With TRUE the same failed read adds one message
        // and moves the focus to the rate.
        const size_t before = driver.MessageBoxes().size();
        EXPECT_FALSE(FrbReadRate(dlg, 1841, &rate, TRUE));
        EXPECT_EQ(driver.MessageBoxes().size(), before + 1);
        // The focus may be on the combo's inner edit, whose parent is the combo, so either window
        // counts.
        EXPECT_EQ(::GetParent(::GetFocus()) == combo || ::GetFocus() == combo, true)
            << "the rate has the focus";

        // Without a parent the dialog sits over the main window's middle.
        RECT d, m;
        ::GetWindowRect(dlg, &d);
        ::GetWindowRect(main.m_hWnd, &m);
        // Halving odd sums drops half a pixel, so the middles may differ by one.
        EXPECT_NEAR((d.left + d.right) / 2, (m.left + m.right) / 2, 1);
        EXPECT_NEAR((d.top + d.bottom) / 2, (m.top + m.bottom) / 2, 1);
        EXPECT_EQ(::GetWindow(dlg, GW_OWNER), main.m_hWnd);
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nValue, 150);
    EXPECT_EQ(dialog.fnGetHelpId(), 0u);
}

TEST_F(DialogTest, AFailedSetUpShowsItsErrorOnceAndCancels) {
    CSampleDlg dialog;
    dialog.m_bFail = TRUE;
    int ran = 0;
    // The handler must be in place before DoModal, since the message box holds the call until a
    // key closes it. It runs for each modal loop, so ran would also count the dialog if that
    // started to wait.
    driver.OnModal([&](kn::ModalLoop& loop) {
        ++ran;
        EXPECT_EQ(loop.kind, kn::ModalKind::MessageBox);
        driver.PressKey(VK_RETURN);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(driver.UnhandledDialogs(), 0) << "the dialog never waited for input";
}

} // namespace
