// Gradient Transparency: percentages kept as greys, the sliders, the
// direction dragged on the preview, and when OK is taken.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/user/User.h"
#include "platform/user/controls/ScrollBar.h"
#include "platform/user/controls/TrackBar.h"
#include "tests/TestSupport.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/view/GradTranspDlg.h"
#include "vectorapp/view/tests/ViewFixture.h"

namespace {

// Reads a control's text as the user would see it. The buffer takes 63 characters and the
// terminator, more than the short numbers compared here need.
std::string Text(HWND dlg, int id) {
    char text[64] = {0};
    ::GetDlgItemTextA(dlg, id, text, sizeof text);
    return text;
}

// Takes the whole percentages from 0 to 100 through both conversions. The dialog keeps a
// percentage as a grey, 0 as white and 100 as black, so a value that failed to round-trip would
// show a different number when the dialog is opened again.
TEST(GradTranspGreyTest, PercentagesRoundTripThroughTheirGreys) {
    for (int p = 0; p <= 100; ++p) {
        const COLORREF grey = VxGreyFromPercent(p);
        // Multiplying the low byte by 0x010101 copies it into the three channels, so equality
        // proves that red, green and blue agree and that no higher bits are set.
        EXPECT_EQ(grey, (grey & 0xFF) * 0x010101u) << p;
        EXPECT_EQ(VxPercentFromGrey(grey), p) << p;
    }
    EXPECT_EQ(VxGreyFromPercent(0), 0xFFFFFFu);
    EXPECT_EQ(VxGreyFromPercent(100), 0u);
    // The exact middle is 127.5, and the conversion has to settle on 0x7F. Reading back is more
    // tolerant: 0x7F and its neighbour 0x80 both give 50.
    EXPECT_EQ(VxGreyFromPercent(50), 0x7F7F7Fu);
    EXPECT_EQ(VxPercentFromGrey(0x7F7F7F), 50);
    EXPECT_EQ(VxPercentFromGrey(0x808080), 50);
    // What a plain 2.55 would have given for 50.
    const int plain = 255 - static_cast<int>(50 * 2.55 + 0.5);
    // As a double, 2.55 lies slightly below its decimal value, so 50 * 2.55 + 0.5 stays just under
    // 128 and the cast cuts it to 127. That leaves 255 - 127 = 128, or 0x80, one step from the
    // 0x7F the converter gives.
    EXPECT_EQ(static_cast<COLORREF>(plain) * 0x010101u, 0x808080u);
}

class GradTranspTest : public ViewTest {
public:
    // fnRun returns when the dialog ends, so the user's actions are registered first and run from
    // inside its modal loop. The callback has to end the dialog itself; the result is the id of
    // the button that did.
    INT_PTR Run(CGradTranspDlg& dialog, const CzGradFill* grad, const std::function<void(HWND)>& user) {
        driver.OnModal([&](kn::ModalLoop& loop) { user(loop.window); });
        return dialog.fnRun(grad);
    }
    // Selecting the whole text first makes the typed characters replace the old value instead of
    // joining it. They arrive as keyboard input, so the control must have the focus.
    void SetEdit(HWND dlg, int id, const char* text) {
        HWND edit = ::GetDlgItem(dlg, id);
        ::SetFocus(edit);
        ::SendMessage(edit, EM_SETSEL, 0, -1);
        driver.Type(text);
    }
};

TEST_F(GradTranspTest, OpensOnTheGradientAndOkTakesTheTypedValues) {
    CzGradFill grad; // white to black
    grad.m_nRepeat = 3;
    CGradTranspDlg dialog(frame);
    ASSERT_EQ(Run(dialog, &grad,
                  [&](HWND dlg) {
                      EXPECT_EQ(Text(dlg, IDC_GT_START), "0");
                      EXPECT_EQ(Text(dlg, IDC_GT_END), "100");
                      EXPECT_EQ(Text(dlg, IDC_GT_REPEAT), "3");
                      EXPECT_EQ(::SendDlgItemMessageA(dlg, IDC_GT_END_SLIDER, TBM_GETPOS, 0, 0), 100);
                      EXPECT_NE(dialog.fnGetPreview(), nullptr);
                      EXPECT_NE(dialog.fnGetSample(), nullptr);
                      SetEdit(dlg, IDC_GT_START, "50");
                      EXPECT_EQ(::SendDlgItemMessageA(dlg, IDC_GT_START_SLIDER, TBM_GETPOS, 0, 0), 50)
                          << "the slider follows the edit";
                      // The switch button flips the mirror flag, which is compared with the
                      // unchanged input gradient after OK.
                      driver.Click(::GetDlgItem(dlg, IDC_GT_SWITCH));
                      EXPECT_TRUE(driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/gradtransp.png"));
                      driver.Click(::GetDlgItem(dlg, IDOK));
                  }),
              IDOK);
    CzGradFill out;
    ASSERT_TRUE(dialog.fnGetGrad(&out));
    // The typed 50 comes back as its grey, while the repeat count and the start point, which
    // nobody edited, return as they went in.
    EXPECT_EQ(out.m_crStart, 0x7F7F7Fu);
    EXPECT_EQ(out.m_crEnd, 0u);
    EXPECT_EQ(out.m_nRepeat, 3);
    EXPECT_EQ(out.m_bMirror, !grad.m_bMirror);
    EXPECT_EQ(out.m_ptStart.x, grad.m_ptStart.x);

    // Reopened, the grey shows 50 again.
    CGradTranspDlg again(frame);
    Run(again, &out, [&](HWND dlg) {
        EXPECT_EQ(Text(dlg, IDC_GT_START), "50");
        driver.Click(::GetDlgItem(dlg, IDCANCEL));
    });
}

TEST_F(GradTranspTest, SliderCodes) {
    // The scroll bar codes have the same numbers as the trackbar's own notifications. A line step
    // moves by 1 and a page by 10, held within 0 to 100: a page right from 95 stops at 100, not
    // 105. Tracking and the end of scrolling leave the value alone; the final thumb position sets
    // it.
    const struct {
        UINT code;
        UINT pos;
        int from, expected;
    } cases[] = {
        {SB_LINELEFT, 0, 30, 29},   {SB_LINERIGHT, 0, 30, 31},    {SB_PAGELEFT, 0, 30, 20},
        {SB_PAGERIGHT, 0, 30, 40},  {SB_THUMBPOSITION, 77, 30, 77}, {SB_LEFT, 0, 30, 0},
        {SB_RIGHT, 0, 30, 100},     {SB_THUMBTRACK, 60, 30, 30},  {SB_ENDSCROLL, 0, 30, 30},
        {SB_LINELEFT, 0, 0, 0},     {SB_PAGERIGHT, 0, 95, 100},
    };
    for (const auto& c : cases) {
        CzGradFill grad;
        grad.m_crEnd = VxGreyFromPercent(c.from);
        CGradTranspDlg dialog(frame);
        Run(dialog, &grad, [&](HWND dlg) {
            // Both sliders report through the same WM_HSCROLL, and the handle in its LPARAM tells
            // the dialog which one moved. Sending the end slider's handle must therefore leave the
            // start value at 0.
            HWND slider = ::GetDlgItem(dlg, IDC_GT_END_SLIDER);
            ::SendMessageA(dlg, WM_HSCROLL, MAKEWPARAM(c.code, c.pos), reinterpret_cast<LPARAM>(slider));
            EXPECT_EQ(dialog.fnGetEnd(), c.expected) << c.code << " from " << c.from;
            EXPECT_EQ(Text(dlg, IDC_GT_END), std::to_string(c.expected)) << c.code;
            EXPECT_EQ(dialog.fnGetStart(), 0) << "the start stays";
            driver.Click(::GetDlgItem(dlg, IDOK));
        });
        CzGradFill out;
        dialog.fnGetGrad(&out);
        EXPECT_EQ(out.m_crEnd, VxGreyFromPercent(c.expected)) << c.code;
    }
}

TEST_F(GradTranspTest, TheDirectionIsDraggedOnThePreview) {
    CzGradFill grad;
    grad.m_ptStart = {100, 200};
    grad.m_ptEnd = {300, 400};
    CGradTranspDlg dialog(frame);
    RECT rc{};
    ASSERT_EQ(Run(dialog, &grad,
                  [&](HWND dlg) {
                      // Kept outside the callback because the window is gone when the results are
                      // checked, and the second dialog below reuses the same rectangle.
                      rc = dialog.fnGetPreviewRect();
                      ASSERT_GT(rc.right - rc.left, 10);
                      // A click without a move changes nothing.
                      driver.Click(dlg, rc.left + 5, rc.top + 5);
                      CzGradFill now;
                      dialog.fnGetGrad(&now);
                      EXPECT_EQ(now.m_ptStart.x, 100);
                      EXPECT_EQ(now.m_ptEnd.y, 400);
                      // From the top-left corner to the last pixel the cursor reaches.
                      driver.MouseDown(dlg, rc.left, rc.top);
                      // The intermediate position must not stick: the end point follows the last
                      // place the cursor reached.
                      driver.MouseMove(dlg, (rc.left + rc.right) / 2, rc.top + 3);
                      driver.MouseMove(dlg, rc.right - 1, rc.bottom - 1);
                      driver.MouseUp(dlg, rc.right - 1, rc.bottom - 1);
                      // Releasing the button must also release the mouse capture, or later clicks
                      // would still go to the dialog.
                      EXPECT_EQ(::GetCapture(), nullptr);
                      driver.Click(::GetDlgItem(dlg, IDOK));
                  }),
              IDOK);
    CzGradFill out;
    dialog.fnGetGrad(&out);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    EXPECT_EQ(out.m_ptStart.x, 0);
    EXPECT_EQ(out.m_ptStart.y, 0);
    // Points are thousandths of the preview's size, rounded. The last pixel is w - 1, so a preview
    // 200 wide gives 199 * 1000 / 200 = 995 and not 1000.
    EXPECT_EQ(out.m_ptEnd.x, static_cast<int>(std::lround((w - 1) * 1000.0 / w)));
    EXPECT_EQ(out.m_ptEnd.y, static_cast<int>(std::lround((h - 1) * 1000.0 / h)));

    // A drag the system cancels applies nothing.
    CGradTranspDlg cancelled(frame);
    Run(cancelled, &grad, [&](HWND dlg) {
        driver.MouseDown(dlg, rc.left + 2, rc.top + 2);
        driver.MouseMove(dlg, rc.left + 20, rc.top + 20);
        ::SendMessageA(dlg, WM_CANCELMODE, 0, 0);
        driver.MouseUp(dlg, rc.left + 20, rc.top + 20);
        driver.Click(::GetDlgItem(dlg, IDOK));
    });
    // The variable still holds a start of 0 from the first drag, so reading 100 shows that this
    // dialog wrote its original direction.
    cancelled.fnGetGrad(&out);
    EXPECT_EQ(out.m_ptStart.x, 100);
    EXPECT_EQ(out.m_ptEnd.x, 300);
}

TEST_F(GradTranspTest, AnInvalidRepeatKeepsTheDialogOpen) {
    CzGradFill grad;
    CGradTranspDlg dialog(frame);
    bool stillOpen = false;
    // Counted before the dialog opens, so that the difference afterwards is what this dialog
    // showed.
    const size_t boxes = driver.MessageBoxes().size();
    ASSERT_EQ(Run(dialog, &grad,
                  [&](HWND dlg) {
                      SetEdit(dlg, IDC_GT_REPEAT, "0");
                      driver.Click(::GetDlgItem(dlg, IDOK));
                      // IsWindowVisible also gives FALSE for a destroyed window, so this one test
                      // covers a dialog that was hidden or ended.
                      stillOpen = ::IsWindowVisible(dlg) != FALSE;
                      SetEdit(dlg, IDC_GT_REPEAT, "7");
                      driver.Click(::GetDlgItem(dlg, IDOK));
                  }),
              IDOK);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes + 1) << "the range message";
    CzGradFill out;
    dialog.fnGetGrad(&out);
    EXPECT_EQ(out.m_nRepeat, 7);
}

// A preview frame of no size: the dialog cannot show its preview and ends
// as cancelled.
class NoPreviewDlg : public CGradTranspDlg {
public:
    using CGradTranspDlg::CGradTranspDlg;
    // The shrink follows the base initialisation, so the test depends on the preview being
    // measured after OnInitDialog has returned.
    BOOL OnInitDialog() override {
        const BOOL result = CGradTranspDlg::OnInitDialog();
        ::MoveWindow(::GetDlgItem(m_hWnd, IDC_GT_PREVIEW), 10, 10, 6, 6, FALSE);
        return result;
    }
};

TEST_F(GradTranspTest, AnEmptyPreviewGivesCancel) {
    CzGradFill grad;
    NoPreviewDlg dialog(frame);
    // No user actions are registered for this run, so IDCANCEL has to come from the dialog. The
    // unchanged count rules out a dialog that was left waiting for an answer.
    const int unhandled = driver.UnhandledDialogs();
    EXPECT_EQ(dialog.fnRun(&grad), IDCANCEL);
    EXPECT_EQ(driver.UnhandledDialogs(), unhandled) << "the dialog ended itself";
    EXPECT_EQ(dialog.fnGetPreview(), nullptr);
}

} // namespace
