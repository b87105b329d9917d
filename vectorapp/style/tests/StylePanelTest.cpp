// The Object Style panel in the running program: typed values wait for the
// delay, buttons apply at once, invalid values keep the tab, the default
// style without a selection, the pages' reading rules, the engine's dialogs
// and byte-exact undo of every change.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/User.h"
#include "platform/gdi/Surface.h"
#include "tests/TestSupport.h"
#include "platform/kernel/Root.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/zur/ZurDialogs.h"
#include <algorithm>
#include "platform/user/controls/ToolTip.h"
#include "platform/user/controls/UpDown.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxBars.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxStyleRes.h"
#include "vectorapp/style/AttributePage.h"
#include "vectorapp/style/ColorPage.h"
#include "vectorapp/style/ObjStylePal.h"
#include "vectorapp/style/ShadowPage.h"
#include "vectorapp/style/StylePSheet.h"
#include "vectorapp/view/VxCells.h"
#include "vectorapp/view/tests/UndoFixture.h"

namespace {

// Drives the style panel through window messages and simulated input and checks three things: the
// panel's working copy in pal->m_style, the style stored in the document's objects, and the
// notices the bar called "style" receives. Most tests select objects with SelectAndLoad, take the
// document's bytes with S(), act on a page, then compare bytes, undo records and the codes
// gathered in heard. Because heard is emptied by SelectAndLoad, the counts in a test begin after
// the load. Page numbers are 0 for general, 1 for colour and 2 for shadow.
class StylePanelTest : public UndoTest {
public:
    void SetUp() override {
        UndoTest::SetUp();
        pal = VxObjStylePal();
        ASSERT_NE(pal, nullptr);
        ASSERT_NE(pal->m_pSheet, nullptr);
        // The FALSE asks for no delay, so the bar is shown now. The visibility checks need this,
        // as IsWindowVisible also fails for a page whose parent is hidden.
        frame->ShowControlBar(&frame->m_wndObjStyle, TRUE, FALSE);
        driver.PumpUntilIdle();
        // The hook is told of notices for other bars too, so the name is compared before the code
        // is kept.
        VxBarObserverHook() = [this](const char* bar, unsigned code, WPARAM, LPARAM) {
            if (std::string(bar) == "style")
                heard.push_back(code);
        };
    }
    void TearDown() override {
        // The lambda holds this fixture's address, so it is removed before the base class tears
        // the program down. A notice sent after the fixture is gone would otherwise write into a
        // destroyed vector.
        VxBarObserverHook() = nullptr;
        UndoTest::TearDown();
    }
    // Selects the objects and lets the panel load the top one.
    void SelectAndLoad(const std::vector<int>& indices) {
        Select(indices);
        // The selection notice is sent by hand, so the load has happened when this returns. The
        // codes it caused are then dropped, which lets a test expect a count of exactly 1 for its
        // own change.
        pal->fnOnNotify(view, VXN_SELCHANGE, 0, 0);
        heard.clear();
    }
    CObjStylePage* Page(int i) { return pal->m_pSheet->fnGetPage(i); }
    // Types the text into a page's field as the user does.
    void TypeInto(CWnd* page, int id, const std::string& text) {
        HWND edit = page->GetDlgItem(id)->m_hWnd;
        SetFocus(edit);
        // Selecting from 0 to -1 marks the whole text, so the typed characters replace the old
        // value. Without it, typing 6 into a field showing 3.0 would add to that text.
        SendMessage(edit, EM_SETSEL, 0, -1);
        driver.Type(text);
    }
    // A click on a button or a cell of a page (the floating panel may lie
    // under other windows of the test's screen).
    void Click(CWnd* page, int id) {
        HWND control = page->GetDlgItem(id)->m_hWnd;
        char cls[32] = {};
        GetClassNameA(control, cls, sizeof cls);
        // A standard button takes BM_CLICK whatever covers it. The colour cells have another
        // window class and get a press and a release at client point (2, 2) instead, sent straight
        // to the control so that the hit test on the screen plays no part.
        if (std::string(cls) == "Button") {
            SendMessage(control, BM_CLICK, 0, 0);
        } else {
            SendMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            SendMessage(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        }
        // Work the click has posted is finished here, so callers can check the document on the
        // next line.
        driver.PumpUntilIdle();
    }
    std::string Text(CWnd* page, int id) {
        CString s;
        page->GetDlgItem(id)->GetWindowText(s);
        return static_cast<const char*>(s);
    }
    int Count(unsigned code) const { return static_cast<int>(std::count(heard.begin(), heard.end(), code)); }
    // Gives a reference to the object's style at 0.0, not a copy. A test that needs the earlier
    // value must copy it or take S() before it acts.
    const CzStyle& StyleOf(int i) { return *doc->m_objs.fnGetObj(i)->fnGetStyle(0.0); }
    // Undo and Redo three times, the document's bytes at each end.
    static void SetDelayLevel(int level) {
        char windows[MAX_PATH] = {0};
        GetWindowsDirectory(windows, sizeof windows);
        const std::string ini = std::string(windows) + "/quarro32.ini";
        WritePrivateProfileString(AfxGetApp()->m_pszAppName, "DelayTimerLevel",
                                  level ? std::to_string(level).c_str() : nullptr, ini.c_str());
    }

    CObjStylePal* pal = nullptr;
    std::vector<unsigned> heard;
};

TEST_F(StylePanelTest, ATypedLineWidthWaitsForTheDelayThenGivesOneRecord) {
    const struct {
        int level;
        // The expected waiting time in milliseconds for the level beside it. The pairs are checked
        // one by one because they don't follow a single factor: level 1 gives 600, while levels 2
        // and 5 give 500 per step.
        DWORD delay;
    } cases[] = {{1, 600}, {2, 1000}, {5, 2500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        ResetDocument();
        SetDelayLevel(c.level);
        SelectAndLoad({5});
        const Bytes s0 = S();
        const int records = doc->m_undoMgr.fnGetUndoCount();
        TypeInto(Page(0), IDC_GEN_WIDTH, "6");
        // Stops 10 ms short of the delay and later goes 20 ms on, so the moment of applying is
        // caught between two close limits. For level 1 nothing may have happened after 590 ms, and
        // the width must be stored after 610 ms.
        driver.Advance(c.delay - 10);
        EXPECT_EQ(S(), s0);
        EXPECT_EQ(Count(VXN_STYLECHANGE), 0);
        driver.Advance(20);
        EXPECT_DOUBLE_EQ(StyleOf(5).m_dLineWidth, 6.0);
        EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), records + 1);
        EXPECT_EQ(Count(VXN_STYLECHANGE), 1);
        // The applied value is also written back to the field in its display format, so the typed
        // 6 now reads 6.0.
        EXPECT_EQ(Text(Page(0), IDC_GEN_WIDTH), "6.0");
        EXPECT_TRUE(doc->IsModified());
        ExpectUndoRedo(s0, S());
    }
    SetDelayLevel(0);
}

TEST_F(StylePanelTest, ButtonsApplyAtOnceAndUndoByteForByte) {
    // Every kind of button of the three pages, each one record.
    const struct {
        const char* name;
        int page;
        int id;
        // The check must be false for object 5 as loaded and true after the click. A new case
        // therefore needs a value the object doesn't already have, or the assertion ahead of the
        // click stops the test.
        bool (*check)(const CzStyle&);
    } cases[] = {
        {"square cap", 0, 832, [](const CzStyle& s) { return s.m_nLineCap == 1; }},
        {"miter joint", 0, IDC_GEN_JOIN_MITER, [](const CzStyle& s) { return s.m_nLineJoint == 2; }},
        {"anti-aliasing", 0, IDC_GEN_ANTIALIAS, [](const CzStyle& s) { return s.m_bAntiAliasing == 1; }},
        {"gradient transparency", 0, IDC_GEN_GRADIENT,
         [](const CzStyle& s) { return s.m_Trans.m_nType == 1; }},
        {"no fill", 1, IDC_COL_FILL_NONE, [](const CzStyle& s) { return s.m_FillColor.m_nType == 0; }},
        {"gradient line", 1, IDC_COL_LINE_GRADIENT,
         [](const CzStyle& s) { return s.m_LineColor.m_nType == 4; }},
        {"even-odd", 1, IDC_COL_EVENODD, [](const CzStyle& s) { return s.m_bEvenOdd == 1; }},
        {"fill precedence", 1, IDC_COL_PRECEDENCE, [](const CzStyle& s) { return s.m_bFillPrecedence != 0; }},
        {"glow shadow", 2, 863, [](const CzStyle& s) { return s.m_ShadowStyle.m_nType == 2; }},
        {"extrude shadow", 2, IDC_SHD_EXTRUDE, [](const CzStyle& s) { return s.m_ShadowStyle.m_nType == 3; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each button keeps one case's style out of the next, so the order of
        // the table doesn't matter.
        ResetDocument();
        SelectAndLoad({5});
        ASSERT_FALSE(c.check(StyleOf(5)));
        // Taken before the page is switched, so the byte comparison after undo also shows that
        // changing pages leaves nothing behind in the document.
        const Bytes s0 = S();
        pal->fnSetPage(c.page);
        CObjStylePage* page = Page(c.page);
        Click(page, c.id);
        EXPECT_TRUE(c.check(StyleOf(5)));
        EXPECT_EQ(Count(VXN_STYLECHANGE), 1);
        ExpectUndoRedo(s0, S());
    }
}

TEST_F(StylePanelTest, AnInvalidValueKeepsTheTabAndIsReportedOnce) {
    SelectAndLoad({5});
    pal->fnSetPage(0);
    const Bytes s0 = S();
    TypeInto(Page(0), IDC_GEN_WIDTH, "100");
    // Two fields are now out of range: the width, which ends at 99.9, and the soft edge. The
    // expected single message box shows that the check stops reporting after the width.
    TypeInto(Page(0), IDC_GEN_SOFT, "101");
    // This is the notice a tab control sends to its parent before it changes tabs. A nonzero
    // answer forbids the change, so the test can read the sheet's decision from the return value
    // without clicking a tab.
    NMHDR changing{pal->m_pSheet->fnGetTab(), IDC_STYLE_TAB, TCN_SELCHANGING};
    const LRESULT refused =
        pal->m_pSheet->SendMessage(WM_NOTIFY, IDC_STYLE_TAB, reinterpret_cast<LPARAM>(&changing));
    EXPECT_NE(refused, 0);
    EXPECT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(pal->fnGetPage(), 0);
    EXPECT_EQ(S(), s0);
    // The field shows the style's width again and holds the focus.
    EXPECT_EQ(Text(Page(0), IDC_GEN_WIDTH),
              CObjStylePage::fnFormat(StyleOf(5).m_dLineWidth, IDS_FMT_WIDTH).GetString());
    EXPECT_EQ(GetFocus(), Page(0)->GetDlgItem(IDC_GEN_WIDTH)->m_hWnd);
}

TEST_F(StylePanelTest, WithoutASelectionTheDefaultStyleChanges) {
    SelectAndLoad({});
    const Bytes s0 = S();
    // This has to be a copy. The default style is shared by the whole program and is changed
    // below, so the old value is put back at the end to keep it out of later tests.
    const CzStyle before = VxDefaultStyle();
    pal->fnSetPage(0);
    Click(Page(0), IDC_GEN_CAP_FLAT);
    EXPECT_EQ(VxDefaultStyle().m_nLineCap, 2);
    // The default style is no part of the document, so the bytes stay equal and no undo record may
    // appear. The change is announced with its own code, VXN_DEFSTYLECHANGE.
    EXPECT_EQ(S(), s0);
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
    EXPECT_EQ(Count(VXN_DEFSTYLECHANGE), 1);
    // The panel ignores its own announcement: it did not load again.
    EXPECT_EQ(pal->m_style.m_nLineCap, 2);
    VxDefaultStyle() = before;
}

TEST_F(StylePanelTest, TheMovingPathToolBetweenKeysAndAGroupMemberDisableThePages) {
    SelectAndLoad({5});
    EXPECT_TRUE(pal->m_bEnabled);
    EXPECT_TRUE(Page(0)->GetDlgItem(IDC_GEN_WIDTH)->IsWindowEnabled());
    // A group member among the selection.
    Select({3, 5});
    doc->m_objs.fnGetObj(3)->fnSelect(FALSE);
    // Object 5 was loaded with the pages enabled at the start of the test, so its style is not
    // what disables them now. One control on each of the three pages is then checked, as the state
    // has to reach them all.
    pal->fnLoadStyle(doc->m_objs.fnGetObj(5), FALSE);
    EXPECT_FALSE(pal->m_bEnabled);
    EXPECT_FALSE(Page(0)->GetDlgItem(IDC_GEN_WIDTH)->IsWindowEnabled());
    EXPECT_FALSE(Page(1)->GetDlgItem(IDC_COL_FILL_NONE)->IsWindowEnabled());
    EXPECT_FALSE(Page(2)->GetDlgItem(IDC_SHD_NONE)->IsWindowEnabled());
    // Object 0 between its keys at 0 and 1.
    ASSERT_TRUE(doc->m_objs.fnGetObj(0)->fnGoTo(0.5, FALSE));
    // At 0.5 the object stands between two keys and the pages are disabled. At 1.0 it stands on a
    // key, and loading the same object enables them again.
    pal->fnLoadStyle(doc->m_objs.fnGetObj(0), TRUE);
    EXPECT_FALSE(pal->m_bEnabled);
    ASSERT_TRUE(doc->m_objs.fnGetObj(0)->fnGoTo(1.0, FALSE));
    pal->fnLoadStyle(doc->m_objs.fnGetObj(0), TRUE);
    EXPECT_TRUE(pal->m_bEnabled);
    EXPECT_TRUE(Page(0)->GetDlgItem(IDC_GEN_WIDTH)->IsWindowEnabled());
}

TEST_F(StylePanelTest, PaletteColoursGoToFillLineOrShadowByTheKeys) {
    const struct {
        // The keys fill the low word of wParam beside the 9 in the high word, so 0x100 is sent as
        // 0x90100. No key bit means the fill, 0x100 the line and 0x10 the shadow.
        WPARAM keys;
        bool (*check)(const CzStyle&);
    } cases[] = {
        {0,
         [](const CzStyle& s) {
             // Both the kind and the colour are checked, because a palette colour also has to
             // leave the fill as a single colour, whatever kind it was before.
             return s.m_FillColor.m_nType == 1 && s.m_FillColor.m_PureColor.m_crColor == 0x123456u;
         }},
        {0x100,
         [](const CzStyle& s) {
             return s.m_LineColor.m_nType == 1 && s.m_LineColor.m_PureColor.m_crColor == 0x123456u;
         }},
        {0x10, [](const CzStyle& s) { return s.m_ShadowStyle.m_DropShadow.m_Color.m_crColor == 0x123456u; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ResetDocument();
        SelectAndLoad({0}); // a drop shadow
        const Bytes s0 = S();
        // The result 1 means the colour was taken. Disabled pages answer 0, as the end of this
        // test shows.
        EXPECT_EQ(pal->SendMessage(ZFC_COMMNOTIFY, (9 << 16) | c.keys, 0x123456), 1);
        EXPECT_TRUE(c.check(StyleOf(0)));
        ExpectUndoRedo(s0, S());
    }
    // A shadow colour with no shadow kind changes nothing but still applies.
    ResetDocument();
    SelectAndLoad({5});
    const Bytes s0 = S();
    // The record count and the bytes are compared separately, because applying adds a record here
    // even though the document's bytes are equal before and after.
    const int records = doc->m_undoMgr.fnGetUndoCount();
    pal->SendMessage(ZFC_COMMNOTIFY, (9 << 16) | 0x10, 0x123456);
    EXPECT_EQ(S(), s0);
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), records + 1);
    // Disabled pages take no palette colour.
    pal->fnEnablePages(FALSE);
    EXPECT_EQ(pal->SendMessage(ZFC_COMMNOTIFY, (9 << 16), 0x654321), 0);
    EXPECT_NE(StyleOf(5).m_FillColor.m_PureColor.m_crColor, 0x654321u);
}

TEST_F(StylePanelTest, TypedFieldsFollowTheReadingRules) {
    // Field text -> the style's value after collecting, and the bits.
    const struct {
        // A sub of -1 means the field lies on the page itself. Otherwise it is the index of a
        // sub-page of the shadow page, where 1 is the drop shadow.
        int page, sub, id;
        const char* text;
        // In the cases here 1 means a value was changed, 4 that none was, and 2 that invalid text
        // was reported. So 100 as a width gives 6, which is 4 + 2, and the old 3.0 stays. Starting
        // from 3.0, the text 3.04 counts as no change and gives 4, while 3.05 is taken and gives
        // 1.
        int bits;
        double (*value)(const CzStyle&);
        // For refused text this is the value that was there before: the 3.0 or 0 set in the loop,
        // or for the horizontal offset the 6 that object 0 brings with it.
        double expected;
    } cases[] = {
        {0, -1, IDC_GEN_WIDTH, "3.04", 4, [](const CzStyle& s) { return s.m_dLineWidth; }, 3.0},
        {0, -1, IDC_GEN_WIDTH, "3.05", 1, [](const CzStyle& s) { return s.m_dLineWidth; }, 3.05},
        {0, -1, IDC_GEN_WIDTH, "99.9", 1, [](const CzStyle& s) { return s.m_dLineWidth; }, 99.9},
        {0, -1, IDC_GEN_WIDTH, "100", 6, [](const CzStyle& s) { return s.m_dLineWidth; }, 3.0},
        {0, -1, IDC_GEN_SOFT, "7", 1, [](const CzStyle& s) { return double(s.m_nSoftEdge); }, 7},
        {0, -1, IDC_GEN_SOFT, "x", 6, [](const CzStyle& s) { return double(s.m_nSoftEdge); }, 0},
        {0, -1, IDC_GEN_TRANSP, "99", 1, [](const CzStyle& s) { return double(s.m_Trans.m_nPercent); }, 99},
        {0, -1, IDC_GEN_TRANSP, "100", 6, [](const CzStyle& s) { return double(s.m_Trans.m_nPercent); }, 0},
        {2, 1, IDC_DROP_X, "-99.9", 1,
         [](const CzStyle& s) { return s.m_ShadowStyle.m_DropShadow.m_dOffsetX; }, -99.9},
        {2, 1, IDC_DROP_X, "-100", 6,
         [](const CzStyle& s) { return s.m_ShadowStyle.m_DropShadow.m_dOffsetX; }, 6},
        {2, 1, IDC_DROP_Y, "99.9", 1,
         [](const CzStyle& s) { return s.m_ShadowStyle.m_DropShadow.m_dOffsetY; }, 99.9},
        {2, 1, IDC_DROP_TRANSP, "99", 1,
         [](const CzStyle& s) { return double(s.m_ShadowStyle.m_DropShadow.m_nTransparency); }, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.id));
        ResetDocument();
        SelectAndLoad({0}); // width 0 by default: give it 3.0 first
        pal->m_style.m_dLineWidth = 3.0;
        pal->m_style.m_nSoftEdge = 0;
        pal->m_style.m_Trans.m_nPercent = 0;
        // The three values above went into the panel's own copy, not into the document. Loading
        // the pages again makes the fields show them, so the field set below is the one that
        // differs when the page is collected.
        pal->m_pSheet->fnLoadPages();
        CObjStylePage* page = Page(c.page);
        if (c.sub >= 0)
            page = static_cast<CShadowPage*>(page)->fnGetSubPage(c.sub);
        page->SetDlgItemText(c.id, c.text);
        // The driver's list of message boxes keeps growing through the loop, so each case compares
        // with the length it found.
        const size_t boxes = driver.MessageBoxes().size();
        EXPECT_EQ(page->fnCollect(TRUE), c.bits);
        EXPECT_NEAR(c.value(pal->m_style), c.expected, 1e-9);
        EXPECT_EQ(driver.MessageBoxes().size(), boxes + ((c.bits & 2) ? 1 : 0));
    }
}

TEST_F(StylePanelTest, TheFirstInvalidFieldIsReportedAndTakesTheFocus) {
    SelectAndLoad({0});
    pal->fnSetPage(2);
    CObjStylePage* drop = static_cast<CShadowPage*>(Page(2))->fnGetSubPage(1);
    drop->SetDlgItemText(IDC_DROP_X, "5");
    drop->SetDlgItemText(IDC_DROP_Y, "-100");
    drop->SetDlgItemText(IDC_DROP_SOFT, "500");
    // The 3 is 1 + 2: the horizontal offset was changed and a later field was invalid. A bad field
    // does not take back what was collected before it, so the offset 5 stays in the panel's copy.
    EXPECT_EQ(drop->fnCollect(TRUE), 3);
    EXPECT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(GetFocus(), drop->GetDlgItem(IDC_DROP_Y)->m_hWnd);
    EXPECT_DOUBLE_EQ(pal->m_style.m_ShadowStyle.m_DropShadow.m_dOffsetX, 5.0);
}

TEST_F(StylePanelTest, TheColorPageShowsEachKindInItsCell) {
    const struct {
        int fill, fillRadio, fillMode;
        bool fillShown;
        // The line kinds are not numbered like the fill kinds: a gradient is 4 for a line and 2
        // for a fill. A lineMode of -1 means the mode is not checked, as the cell is hidden then.
        int line, lineRadio, lineMode;
        bool lineShown, applyShown;
    } cases[] = {
        {0, IDC_COL_FILL_NONE, VXCELL_NONE, false, 0, IDC_COL_LINE_NONE, -1, false, false},
        {1, IDC_COL_FILL_SINGLE, VXCELL_COLOR, true, 1, IDC_COL_LINE_SINGLE, VXCELL_COLOR, true, false},
        {2, IDC_COL_FILL_GRADIENT, VXCELL_GRADIENT, true, 4, IDC_COL_LINE_GRADIENT, VXCELL_RAMP, true, true},
        {3, IDC_COL_FILL_TEXTURE, VXCELL_TEXTURE, true, 1, IDC_COL_LINE_SINGLE, VXCELL_COLOR, true, false},
    };
    auto* page = static_cast<CColorPage*>(Page(1));
    pal->fnSetPage(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fill);
        pal->m_style.m_FillColor.m_nType = c.fill;
        pal->m_style.m_LineColor.m_nType = c.line;
        // The page reads the panel's copy, so setting the two kinds there is enough to show them,
        // and no object has to change.
        ASSERT_TRUE(page->fnLoadFromStyle());
        EXPECT_EQ(page->IsDlgButtonChecked(c.fillRadio), BST_CHECKED);
        EXPECT_EQ(page->fnGetFillCell()->fnGetMode(), c.fillMode);
        EXPECT_EQ(page->fnGetFillCell()->IsWindowVisible() != FALSE, c.fillShown);
        EXPECT_EQ(page->IsDlgButtonChecked(c.lineRadio), BST_CHECKED);
        if (c.lineMode >= 0) {
            EXPECT_EQ(page->fnGetLineCell()->fnGetMode(), c.lineMode);
        }
        EXPECT_EQ(page->fnGetLineCell()->IsWindowVisible() != FALSE, c.lineShown);
        EXPECT_EQ(page->GetDlgItem(IDC_COL_APPLY_ALONG)->IsWindowVisible() != FALSE, c.applyShown);
    }
    // The gradient is kept while another kind is shown.
    SelectAndLoad({5});
    // The angle is set while another kind may be showing, then the fill goes to gradient, to
    // single colour and back. Finding 450 at the end proves that changing the kind leaves the
    // gradient's own data alone.
    pal->m_style.m_FillColor.m_Gradient.m_GradOption.nAngle = 450;
    Click(page, IDC_COL_FILL_GRADIENT);
    Click(page, IDC_COL_FILL_SINGLE);
    Click(page, IDC_COL_FILL_GRADIENT);
    EXPECT_EQ(StyleOf(5).m_FillColor.m_Gradient.m_GradOption.nAngle, 450);
    // A colour picked while the fill is a gradient is not taken.
    const Bytes before = S();
    // Built like a notice from the fill cell: the change code in the high word, the cell's id in
    // the low word and the colour in lParam. The fill is a gradient at this point, so the bytes
    // must stay as they are.
    page->SendMessage(ZFC_COMMNOTIFY, (VXCELL_CHANGED << 16) | IDC_COL_FILL_CELL, 0x00FF00);
    driver.PumpUntilIdle();
    EXPECT_EQ(S(), before);
}

TEST_F(StylePanelTest, TheEngineDialogsChangeTheStyleOnlyOnOk) {
    SelectAndLoad({5});
    pal->fnSetPage(1);
    auto* page = static_cast<CColorPage*>(Page(1));
    Click(page, IDC_COL_FILL_GRADIENT);
    // Taken after the switch to a gradient, which adds a record of its own. The later comparisons
    // then cover what the dialog does and nothing else.
    const Bytes s0 = S();
    const int records = doc->m_undoMgr.fnGetUndoCount();
    // Cancel.
    driver.OnModal([&](kn::ModalLoop& loop) {
        SetDlgItemTextA(loop.window, ZURDLG_ANGLE, "900");
        SendMessage(loop.window, WM_COMMAND, IDCANCEL, 0);
    });
    Click(page, IDC_COL_FILL_CELL);
    EXPECT_EQ(S(), s0);
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), records);
    // OK with a new angle and last colour: the record and the cell's preview change.
    std::vector<BYTE> cellBefore(3 * 8);
    buf32GetMem(page->fnGetFillCell()->fnGetBuf(), 0, 0, 8, 1, cellBefore.data());
    driver.OnModal([&](kn::ModalLoop& loop) {
        SetDlgItemTextA(loop.window, ZURDLG_ANGLE, "900");
        SetDlgItemTextA(loop.window, ZURDLG_LAST_COLOR, "FF0000");
        EXPECT_TRUE(driver.SaveSnapshot(loop.window, kntest::ScratchFolder() + "/zur-gradient.png"));
        SendMessage(loop.window, WM_COMMAND, IDOK, 0);
    });
    Click(page, IDC_COL_FILL_CELL);
    const GradOption& g = StyleOf(5).m_FillColor.m_Gradient.m_GradOption;
    EXPECT_EQ(g.nAngle, 900);
    // Guards the index below, which would fall outside the stops if there were none.
    ASSERT_GE(g.nStopNo, 2);
    EXPECT_EQ(g.stops[g.nStopNo - 1].crColor, RGB(255, 0, 0));
    std::vector<BYTE> cellAfter(3 * 8);
    buf32GetMem(page->fnGetFillCell()->fnGetBuf(), 0, 0, 8, 1, cellAfter.data());
    EXPECT_NE(cellAfter, cellBefore);
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), records + 1);
    ExpectUndoRedo(s0, S());
}

TEST_F(StylePanelTest, ShadowColoursAreFilteredExceptTheExtrusion) {
    VxPreferences().m_nColorFilter = 0; // NTSC
    const COLORREF hot = RGB(255, 255, 0);
    const COLORREF legal = zlColorFilter(hot, ZFC_FILTER_NTSC, nullptr, FALSE);
    // The test colour must be one the filter really changes. If both were equal, a filtered and an
    // unfiltered shadow could not be told apart below.
    ASSERT_NE(legal, hot);
    SelectAndLoad({0});
    pal->fnSetPage(2);
    auto* shadow = static_cast<CShadowPage*>(Page(2));
    const struct {
        int kindButton, sub, cell;
        COLORREF expected;
        COLORREF (*stored)(const CzStyle&);
    } cases[] = {
        {862, 1, IDC_DROP_COLOR, legal,
         [](const CzStyle& s) { return COLORREF(s.m_ShadowStyle.m_DropShadow.m_Color); }},
        {863, 2, IDC_GLOW_COLOR, legal,
         [](const CzStyle& s) { return COLORREF(s.m_ShadowStyle.m_GlowShadow.m_Color); }},
        {IDC_SHD_EXTRUDE, 3, IDC_EXT_CELL, hot,
         [](const CzStyle& s) { return COLORREF(s.m_ShadowStyle.m_ExtrudeShadow.m_Color.m_PureColor); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        Click(shadow, c.kindButton);
        // The extrusion has more than one kind of colour, so it is set to a single colour before
        // its cell reports one. The undo bytes are taken after both clicks and cover the colour
        // alone.
        if (c.sub == 3)
            Click(shadow->fnGetSubPage(3), IDC_EXT_SINGLE);
        const Bytes s0 = S();
        shadow->fnGetSubPage(c.sub)->SendMessage(ZFC_COMMNOTIFY, (VXCELL_CHANGED << 16) | c.cell, hot);
        driver.PumpUntilIdle();
        EXPECT_EQ(c.stored(StyleOf(0)), c.expected);
        ExpectUndoRedo(s0, S());
    }
    // The preferences belong to the whole program, so the NTSC filter is switched off this setting
    // before other tests pick colours.
    VxPreferences().m_nColorFilter = 2;
}

TEST_F(StylePanelTest, SpinClicksStepTheValueWithinItsBounds) {
    SelectAndLoad({5});
    pal->fnSetPage(0);
    CWnd* page = Page(0);
    HWND spin = page->GetDlgItem(IDC_GEN_WIDTH_SPIN)->m_hWnd;
    const double start = StyleOf(5).m_dLineWidth;
    // The high word carries the direction: 1 steps up and 0 steps down. Two steps up and one down
    // leave the value 1.0 above the start, so one click is worth 1.0.
    page->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 1), reinterpret_cast<LPARAM>(spin));
    page->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 1), reinterpret_cast<LPARAM>(spin));
    page->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), reinterpret_cast<LPARAM>(spin));
    EXPECT_EQ(Text(page, IDC_GEN_WIDTH), CObjStylePage::fnFormat(start + 1.0, IDS_FMT_WIDTH).GetString());
    // The field shows the new number at once, but the style waits for the delay as with typed
    // text. The 3000 ms are longer than the longest delay tested above, 2500 ms.
    driver.Advance(3000);
    EXPECT_NEAR(StyleOf(5).m_dLineWidth, start + 1.0, 1e-9);
    // Down from 0 stays at 0.
    for (int i = 0; i < 200; ++i)
        page->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), reinterpret_cast<LPARAM>(spin));
    // The 200 steps of 1.0 go far beyond the width's range of 99.9, so the lower bound must have
    // been reached and held.
    EXPECT_EQ(Text(page, IDC_GEN_WIDTH), "0.0");
}

TEST_F(StylePanelTest, TipsHelpAndPages) {
    // Page 1 comes last on purpose, since the tool tip and the help checks below need the colour
    // page to be the visible one.
    for (int i : {2, 0, 1}) {
        pal->fnSetPage(i);
        EXPECT_EQ(pal->fnGetPage(), i);
        EXPECT_TRUE(Page(i)->IsWindowVisible());
    }
    // A tool tip is the text after the newline of the control's string.
    CWnd* page = Page(1);
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = nullptr;
    info.hdr.idFrom = reinterpret_cast<UINT_PTR>(page->GetDlgItem(IDC_COL_EVENODD)->m_hWnd);
    info.hdr.code = TTN_NEEDTEXTA;
    // With this flag idFrom holds the control's window handle instead of its id, so the page has
    // to find the id from the window before it can load the string.
    info.uFlags = TTF_IDISHWND;
    EXPECT_TRUE(page->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_STREQ(info.lpszText, "Non-zero-winding/Even-odd Fill");
    // Help under the cursor: a control, the page around it, nothing outside.
    CRect r;
    page->GetDlgItem(IDC_COL_EVENODD)->GetWindowRect(&r);
    SetCursorPos(r.left + 2, r.top + 2);
    // A help id is 0x50000 plus the id of the control, or of the page's dialog where no control
    // lies under the cursor. Outside the page it is 0.
    EXPECT_EQ(pal->fnGetHelpIdAtCursor(), 0x50000u + IDC_COL_EVENODD);
    page->GetWindowRect(&r);
    // The right and bottom edges of a window rectangle lie just outside the window, so two pixels
    // are taken off to land on the page.
    SetCursorPos(r.right - 2, r.bottom - 2);
    EXPECT_EQ(pal->fnGetHelpIdAtCursor(), 0x50000u + IDD_STYLE_COLOR);
    SetCursorPos(r.right + 50, r.bottom + 50);
    EXPECT_EQ(pal->fnGetHelpIdAtCursor(), 0u);
}

TEST_F(StylePanelTest, SnapshotsOfThePages) {
    SelectAndLoad({0});
    frame->ShowControlBar(&frame->m_wndObjStyle, TRUE, FALSE);
    CWnd* bar = pal->GetParentFrame() ? static_cast<CWnd*>(pal->GetParentFrame()) : static_cast<CWnd*>(pal);
    const char* names[] = {"general", "color", "shadow"};
    for (int i = 0; i < 3; ++i) {
        pal->fnSetPage(i);
        driver.PumpUntilIdle();
        EXPECT_TRUE(
            driver.SaveSnapshot(bar->m_hWnd, kntest::ScratchFolder() + "/stylepanel-" + names[i] + ".png"));
    }
    auto* shadow = static_cast<CShadowPage*>(Page(2));
    const char* kinds[] = {"none", "drop", "glow", "extrude"};
    for (int k = 0; k < 4; ++k) {
        // This relies on the ids of the four kind buttons following each other in the order none,
        // drop, glow, extrude. The sub-pages use the same order, so k also picks the page that
        // must be visible.
        Click(shadow, IDC_SHD_NONE + k);
        driver.PumpUntilIdle();
        EXPECT_TRUE(shadow->fnGetSubPage(k)->IsWindowVisible());
        EXPECT_TRUE(driver.SaveSnapshot(bar->m_hWnd,
                                        kntest::ScratchFolder() + "/stylepanel-shadow-" + kinds[k] + ".png"));
    }
    // The fill cell shows the object's fill colour in the panel's picture.
    pal->fnSetPage(1);
    driver.PumpUntilIdle();
    CWnd* cell = static_cast<CColorPage*>(Page(1))->fnGetFillCell();
    CRect r;
    cell->GetWindowRect(&r);
    bar->ScreenToClient(&r);
    CRect barWindow, barClient;
    bar->GetWindowRect(&barWindow);
    bar->GetClientRect(&barClient);
    bar->ClientToScreen(&barClient);
    const kn::Surface picture = driver.Snapshot(bar->m_hWnd);
    // The picture covers the whole window with its border and caption, while the cell's rectangle
    // is relative to the client area. The difference is added: with the window at 100 and its
    // client area at 104, dx is 4.
    const int dx = barClient.left - barWindow.left, dy = barClient.top - barWindow.top;
    const COLORREF fill = StyleOf(0).m_FillColor.m_PureColor;
    // A COLORREF keeps red in its lowest byte, while the picture's pixels have red on top. RGB(1,
    // 2, 3) is 0x030201 as a COLORREF and 0x010203 as a pixel, so the bytes are put in the other
    // order.
    EXPECT_EQ(picture.Pixel(r.CenterPoint().x + dx, r.CenterPoint().y + dy),
              (uint32_t(GetRValue(fill)) << 16) | (uint32_t(GetGValue(fill)) << 8) | GetBValue(fill));
}

TEST_F(StylePanelTest, ApplyDefaultObjectStyleIsOneStepAndARefusalChangesNothing) {
    CzStyle& def = VxDefaultStyle();
    // A copy for the end of the test. def itself is a reference, so the lines below change the
    // program's default style directly.
    const CzStyle saved = def;
    def.m_FillColor.m_nType = 1;
    def.m_FillColor.m_PureColor = RGB(1, 2, 3);
    def.m_dLineWidth = 7.5;
    SelectAndLoad({0, 5});
    const Bytes s0 = S();
    // Refused: nothing changes and the document stays unmodified.
    CVxUndo::s_nRefuseNext = 1;
    view->SendMessage(WM_COMMAND, 35136, 0);
    driver.PumpUntilIdle();
    EXPECT_EQ(S(), s0);
    EXPECT_FALSE(doc->IsModified());
    // Applied.
    heard.clear();
    view->SendMessage(WM_COMMAND, 35136, 0);
    driver.PumpUntilIdle();
    EXPECT_EQ(StyleOf(0).m_FillColor.m_PureColor.m_crColor, RGB(1, 2, 3));
    EXPECT_DOUBLE_EQ(StyleOf(5).m_dLineWidth, 7.5);
    EXPECT_TRUE(doc->IsModified());
    // Two objects are changed but one notice is sent, and a single undo has to bring both back.
    EXPECT_EQ(Count(VXN_STYLECHANGE), 1);
    ExpectUndoRedo(s0, S());
    def = saved;
}

TEST_F(StylePanelTest, SetAsDefaultObjectStyleTakesTheTopObjectsStyle) {
    const CzStyle saved = VxDefaultStyle();
    SelectAndLoad({1});
    view->SendMessage(WM_COMMAND, 35135, 0);
    driver.PumpUntilIdle();
    // Compares the complete styles, so a member that is not carried over to the default would show
    // here.
    EXPECT_EQ(VxDefaultStyle(), StyleOf(1));
    EXPECT_EQ(Count(VXN_DEFSTYLECHANGE), 1);
    VxDefaultStyle() = saved;
}

} // namespace
