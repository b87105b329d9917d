// The style Properties dialog: its sheet and sample, the sample settings,
// the name, the letter check and Add.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"
#include "vectorapp/resources/VxStyleRes.h"
#include "vectorapp/style/AttributePage.h"
#include "vectorapp/style/StylePSheet.h"
#include "vectorapp/style/StylePropertiesDlg.h"
#include "vectorapp/view/tests/ViewFixture.h"

namespace {

// What one run of the Add callback was given. The name is copied into a string and the window kept
// as a plain handle, so the record can still be checked once the item and the CWnd it came from
// have changed or gone.
struct AddCall {
    int code;
    std::string name;
    int type;
    HWND window;
};
// A global because the callback is a plain function with no context argument. SetUp empties it, so
// calls recorded in one test do not show up in the next.
std::vector<AddCall> g_adds;

int RecordAdd(int nCode, CStyleItem* pItem, CWnd* pDialog) {
    g_adds.push_back({nCode, static_cast<const char*>(pItem->fnGetName()), pItem->fnGetSampleType(),
                      pDialog ? pDialog->m_hWnd : nullptr});
    return 1;
}

class PropertiesDlgTest : public ViewTest {
public:
    // The item's sample type is left at what a new CStyleItem has. The letter test depends on that
    // being the letter, since it expects the character to be checked without choosing Letter
    // first.
    void SetUp() override {
        ViewTest::SetUp();
        g_adds.clear();
        item.m_style.m_FillColor.m_nType = 1;
        item.m_style.m_FillColor.m_PureColor = RGB(200, 30, 30);
        item.fnSetName("Red");
        item.fnSetSampleChar('Q');
    }
    // Runs the dialog; the handler acts on the shown dialog.
    INT_PTR Run(CStylePropertiesDlg& dlg, std::function<void(HWND)> act) {
        // The handler has to be registered before DoModal, which does not return while the dialog
        // is open. Ending the dialog is the handler's job: each one in these tests finishes by
        // pressing OK or Cancel.
        driver.OnModal([act](kn::ModalLoop& loop) { act(loop.window); });
        return dlg.DoModal();
    }
    // BM_CLICK makes the button notify its dialog as a mouse click would. Pumping afterwards lets
    // posted messages run, so the next check sees the finished state.
    void Press(HWND dlg, int id) {
        SendMessage(GetDlgItem(dlg, id), BM_CLICK, 0, 0);
        driver.PumpUntilIdle();
    }
    // The control's rectangle in the dialog's client coordinates. A null source window means
    // screen coordinates, and the count of 2 maps both corners of the RECT as two points.
    static CRect RectIn(HWND dlg, int id) {
        RECT r;
        GetWindowRect(GetDlgItem(dlg, id), &r);
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
        return CRect(r);
    }
    CStyleItem item;
};

TEST_F(PropertiesDlgTest, OkGivesTheEditedItemAndTheDialogGrowsAroundTheSheet) {
    CStylePropertiesDlg dlg(item, nullptr, frame);
    const INT_PTR result = Run(dlg, [&](HWND w) {
        // The dialog was built with a null callback, so there is nothing for Add to call and the
        // button is disabled.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_SP_ADD)));
        ASSERT_NE(dlg.fnGetSheet(), nullptr);
        // The sheet is larger than its placeholder: the buttons moved down
        // and the right column right by exactly the excess.
        const CRect sheet = RectIn(w, IDC_SP_SHEET), place = RectIn(w, IDC_SP_SHEET_PLACE);
        const CSize growth = dlg.fnGetGrowth();
        // Growth is never negative. A sheet ending at 300 over a placeholder ending at 260 gives
        // 40; one ending at 250 gives 0, and the buttons stay where they were.
        EXPECT_EQ(growth.cy, std::max<LONG>(0, sheet.bottom - place.bottom));
        EXPECT_EQ(growth.cx, std::max<LONG>(0, sheet.right - place.right));
        EXPECT_GE(RectIn(w, IDOK).top, sheet.bottom);
        EXPECT_GE(RectIn(w, IDC_SP_GROUP).left, sheet.right);
        // The sample is drawn: white around a red letter.
        HBUF32 sample = dlg.fnGetCell().fnGetBuf();
        ASSERT_NE(sample, nullptr);
        int sw = 0, sh = 0, bpp = 0;
        buf32GetWHU(sample, &sw, &sh, &bpp);
        // Three bytes a pixel, rows without padding, in the order red, green, blue.
        std::vector<BYTE> rgb(static_cast<size_t>(sw) * sh * 3);
        buf32GetMem(sample, 0, 0, sw, sh, rgb.data());
        int red = 0;
        // Counts pixels that match the fill in all three channels. Blended pixels at the letter's
        // edge do not match, so a count above zero needs some solid fill.
        for (size_t i = 0; i < rgb.size(); i += 3)
            red += rgb[i] == 200 && rgb[i + 1] == 30 && rgb[i + 2] == 30;
        EXPECT_GT(red, 0);
        EXPECT_EQ(rgb[0], 0xFF);
        EXPECT_TRUE(driver.SaveSnapshot(w, kntest::ScratchFolder() + "/style-properties.png"));
        // A flat cap on the dialog's own General page, a square sample, a name.
        CObjStylePage* general = dlg.fnGetSheet()->fnGetPage(0);
        SendMessage(general->GetDlgItem(IDC_GEN_CAP_FLAT)->m_hWnd, BM_CLICK, 0, 0);
        Press(w, IDC_SP_SQUARE);
        SetDlgItemTextA(w, IDC_SP_NAME, "Flat red");
        Press(w, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    CStyleItem out;
    // The dialog object outlives its window, so the edited item can be read after DoModal has
    // returned.
    dlg.fnGetStyleItem(&out);
    EXPECT_EQ(std::string(out.fnGetName()), "Flat red");
    EXPECT_EQ(out.fnGetSampleType(), VXSAMPLE_SQUARE);
    EXPECT_EQ(out.m_style.m_nLineCap, 2);
    // The fill was not touched in the dialog, so it must come through unchanged beside the edited
    // cap, name and sample type.
    EXPECT_EQ(out.m_style.m_FillColor.m_PureColor.m_crColor, RGB(200, 30, 30));
}

TEST_F(PropertiesDlgTest, AnEmptyLetterIsRefusedAndCircleKeepsTheCharacter) {
    CStylePropertiesDlg dlg(item, RecordAdd, frame);
    const INT_PTR result = Run(dlg, [&](HWND w) {
        // A space counts as no character. After the refusal the field reads back empty, so the
        // space has been removed too.
        SetDlgItemTextA(w, IDC_SP_CHAR, " ");
        // The driver's list of message boxes keeps growing, so the check is for one more than
        // before and not for a fixed count.
        const size_t boxes = driver.MessageBoxes().size();
        Press(w, IDOK);
        ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(driver.MessageBoxes().back().text, "No character assigned.");
        EXPECT_TRUE(IsWindowVisible(w));
        char text[8] = {};
        GetDlgItemTextA(w, IDC_SP_CHAR, text, sizeof text);
        EXPECT_STREQ(text, "");
        // The refusal puts the focus back in the field that has to be filled.
        EXPECT_EQ(GetFocus(), GetDlgItem(w, IDC_SP_CHAR));
        // Add is refused the same way and calls nothing.
        Press(w, IDC_SP_ADD);
        EXPECT_TRUE(g_adds.empty());
        // Leaving Letter with the field empty keeps 'Q'.
        Press(w, IDC_SP_CIRCLE);
        GetDlgItemTextA(w, IDC_SP_CHAR, text, sizeof text);
        EXPECT_STREQ(text, "Q");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_SP_CHAR)));
        // Add hands the item over and the dialog stays.
        SetDlgItemTextA(w, IDC_SP_NAME, "Ring");
        Press(w, IDC_SP_ADD);
        ASSERT_EQ(g_adds.size(), 1u);
        EXPECT_EQ(g_adds[0].code, 11);
        EXPECT_EQ(g_adds[0].name, "Ring");
        EXPECT_EQ(g_adds[0].type, VXSAMPLE_CIRCLE);
        // The callback's third argument is the dialog itself, which is still open while the
        // callback runs.
        EXPECT_EQ(g_adds[0].window, w);
        EXPECT_TRUE(IsWindowVisible(w));
        Press(w, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    CStyleItem out;
    dlg.fnGetStyleItem(&out);
    char ch = 0;
    out.fnGetSampleChar(&ch);
    // The refused space has not replaced the character: the dialog still gives 'Q', also after
    // Cancel.
    EXPECT_EQ(ch, 'Q');
}

TEST_F(PropertiesDlgTest, AnInvalidTypedValueKeepsTheDialogOpen) {
    CStylePropertiesDlg dlg(item, nullptr, frame);
    const INT_PTR result = Run(dlg, [&](HWND w) {
        CObjStylePage* general = dlg.fnGetSheet()->fnGetPage(0);
        // The width field belongs to the General page, not to the dialog window, so the text is
        // set through the page.
        general->SetDlgItemText(IDC_GEN_WIDTH, "100");
        Press(w, IDOK);
        // OK with 100 as the width must leave the dialog up. The same field then takes 4.5 and the
        // second OK closes it, which shows that a refused value does not block later ones.
        EXPECT_TRUE(IsWindowVisible(w));
        general->SetDlgItemText(IDC_GEN_WIDTH, "4.5");
        Press(w, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    CStyleItem out;
    dlg.fnGetStyleItem(&out);
    EXPECT_DOUBLE_EQ(out.m_style.m_dLineWidth, 4.5);
}

} // namespace
