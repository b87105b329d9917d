// The Eyedropper tool: picks into the selected cell (rendered, filtered,
// wireframe, failed renders), the colour message of the bar, cell clicks
// that set the style's colours and the cells kept across a restart.

#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/User.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/tools/EyedropperTool.h"
#include "vectorapp/tools/tests/ToolFixture.h"
#include "vectorapp/view/VxStyleSeam.h"

using namespace zvxtest;

class EyedropperToolTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_EYEDROPPER));
        tool = VxEyedropperTool();
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(tool->m_hWnd, nullptr);
        // A yellow square, a colour neither television system carries.
        ASSERT_GE(doc->m_objs.fnAddObj(MakeObj(Obj({Square(100, -80, 40)}, Filled(RGB(255, 255, 0)))).release(),
                                       nullptr),
                  0);
        doc->UpdateAllViews(nullptr, 1, nullptr);
        Drain();
    }
    void TearDown() override {
        VxPreferences().m_nColorFilter = 2;
        CVxView::s_nFailRenders = 0;
        ToolTest::TearDown();
    }
    LRESULT ColorMessage(int high, int low, LPARAM l) {
        return ::SendMessageA(tool->m_hWnd, ZFC_COMMNOTIFY, MAKEWPARAM(low, high), l);
    }
    void ClickCell(int id, UINT keys) {
        HWND cell = tool->fnGetCell(id)->m_hWnd;
        ::SendMessageA(cell, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(3, 3));
        ::SendMessageA(cell, WM_LBUTTONUP, keys, MAKELPARAM(3, 3));
        Drain();
    }
    CPoint Yellow() const { return At(120, -60); }
    CEyedropperTool* tool = nullptr;
};

// The bar's colour message: 6 copies the sixteen colours, 7 sets the cell
// named by the low word (691..706 only), 9 puts a picked colour into the
// selected cell only while the tool is current.
TEST_F(EyedropperToolTest, TheColourMessageSetsCellsInRangeAndOnlyWhileCurrent) {
    const COLORREF first = tool->fnGetCellColor(691), last = tool->fnGetCellColor(706);
    struct Case {
        int cell;
        bool changes;
    };
    for (const Case& c : {Case{690, false}, Case{707, false}, Case{691, true}, Case{706, true}}) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(ColorMessage(7, c.cell, RGB(1, 2, 3)), 0);
        COLORREF all[17];
        std::fill(std::begin(all), std::end(all), 0xABCDEF);
        EXPECT_EQ(ColorMessage(6, 0, reinterpret_cast<LPARAM>(all)), 16);
        EXPECT_EQ(all[16], 0xABCDEFu) << "exactly sixteen are written";
        EXPECT_EQ(all[0], c.cell == 691 ? RGB(1, 2, 3) : first);
        EXPECT_EQ(all[15], c.cell == 706 ? RGB(1, 2, 3) : last);
        if (c.changes) {
            EXPECT_EQ(tool->fnGetCell(c.cell)->fnGetColor(), RGB(1, 2, 3));
            EXPECT_EQ(VxUIConfig().m_customColors[static_cast<size_t>(c.cell - 691)], RGB(1, 2, 3));
        }
        ColorMessage(7, 691, first);
        ColorMessage(7, 706, last);
    }
    tool->fnSelectCell(694);
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_OBJECT));
    const COLORREF before = tool->fnGetCellColor(694);
    ColorMessage(9, 0, RGB(9, 9, 9));
    EXPECT_EQ(tool->fnGetCellColor(694), before) << "another tool is current";
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_EYEDROPPER));
    ColorMessage(9, 0, RGB(9, 9, 9));
    EXPECT_EQ(tool->fnGetCellColor(694), RGB(9, 9, 9));
}

// In the rendered view a pick stores the exact colour with the filter off
// and the NTSC or PAL filtered colour with it on.
TEST_F(EyedropperToolTest, ARenderedPickIsFilteredByThePreference) {
    view->fnSetDisplayMode(VXMODE_PREVIEW);
    Drain();
    const COLORREF yellow = RGB(255, 255, 0);
    ASSERT_FALSE(zlIsColorLegal(yellow, ZFC_FILTER_NTSC));
    struct Case {
        int pref;
        COLORREF expected;
    };
    const Case cases[] = {{2, yellow},
                          {0, zlColorFilter(yellow, ZFC_FILTER_NTSC, nullptr, FALSE)},
                          {1, zlColorFilter(yellow, ZFC_FILTER_PAL, nullptr, FALSE)}};
    ASSERT_NE(cases[1].expected, yellow);
    ASSERT_NE(cases[2].expected, cases[1].expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pref);
        VxPreferences().m_nColorFilter = c.pref;
        tool->fnSetCellColor(692, 0);
        tool->fnSelectCell(692);
        Press(Yellow());
        Release(Yellow());
        EXPECT_EQ(tool->fnGetCellColor(692), c.expected);
        EXPECT_EQ(tool->fnGetCell(692)->fnGetColor(), c.expected);
    }
}

// A render that fails stores nothing and beeps.
TEST_F(EyedropperToolTest, AFailedRenderKeepsTheCell) {
    view->fnSetDisplayMode(VXMODE_PREVIEW);
    Drain();
    tool->fnSelectCell(695);
    tool->fnSetCellColor(695, RGB(10, 20, 30));
    const size_t beeps = driver.Beeps().size();
    CVxView::s_nFailRenders = 1;
    Press(Yellow());
    Release(Yellow());
    EXPECT_EQ(tool->fnGetCellColor(695), RGB(10, 20, 30));
    ASSERT_EQ(driver.Beeps().size(), beeps + 1);
    EXPECT_EQ(driver.Beeps().back(), 1u);
    Press(Yellow());
    EXPECT_EQ(tool->fnGetCellColor(695), RGB(255, 255, 0)) << "the next render works again";
}

// In wireframe the screen pixel counts only when its red is 255: the white
// frame keeps white; an outline or a grey selection handle gives black.
TEST_F(EyedropperToolTest, AWireframePickKeepsOnlyFullRed) {
    ASSERT_EQ(view->m_nDisplayMode, VXMODE_WIREFRAME);
    Select({3});
    const kn::Surface shot = Shot();
    const CRectd group = doc->m_objs.fnGetObj(3)->fnGetObjRect();
    const CPoint corner = At(group.left, group.top);
    const CPoint white = At(-140, 100), outline = StackPoint(), handle(corner.x - 3, corner.y + 2);
    ASSERT_EQ(shot.Pixel(white.x, white.y) & 0xFFFFFF, 0xFFFFFFu);
    ASSERT_NE((shot.Pixel(outline.x, outline.y) >> 16) & 0xFF, 0xFFu);
    ASSERT_EQ(shot.Pixel(handle.x, handle.y) & 0xFFFFFF, 0x3F3F3Fu) << "XOR light grey over white";
    struct Case {
        CPoint at;
        COLORREF expected;
    };
    for (const Case& c : {Case{white, RGB(255, 255, 255)}, Case{outline, 0}, Case{handle, 0}}) {
        tool->fnSetCellColor(691, RGB(7, 7, 7));
        Press(c.at);
        Release(c.at);
        EXPECT_EQ(tool->fnGetCellColor(691), c.expected) << c.at.x << "," << c.at.y;
    }
}

// A cell click gives its colour to the style: plain the fill, Ctrl the
// line, Shift the shadow; Ctrl+Shift only beeps.
TEST_F(EyedropperToolTest, CellClicksSetFillLineOrShadow) {
    CObjStyleCore* panel = VxStylePanel();
    panel->m_style.m_ShadowStyle.m_nType = 1;
    struct Case {
        UINT keys;
        int target; // 0 fill, 1 line, 2 shadow, -1 none
    };
    const Case cases[] = {{0, 0}, {MK_CONTROL, 1}, {MK_SHIFT, 2}, {MK_CONTROL | MK_SHIFT, -1}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const COLORREF colour = RGB(20 + n, 40 + n, 60 + n);
        ++n;
        tool->fnSetCellColor(700, colour);
        const CzStyle before = panel->m_style;
        const size_t beeps = driver.Beeps().size();
        ClickCell(700, c.keys);
        EXPECT_EQ(tool->fnGetSelCell(), 700);
        const CzStyle& now = panel->m_style;
        EXPECT_EQ(now.m_FillColor.m_PureColor.m_crColor == colour, c.target == 0);
        EXPECT_EQ(now.m_LineColor.m_PureColor.m_crColor == colour, c.target == 1);
        EXPECT_EQ(now.m_ShadowStyle.m_DropShadow.m_Color.m_crColor == colour, c.target == 2);
        EXPECT_EQ(driver.Beeps().size(), beeps + (c.target < 0 ? 1 : 0));
        if (c.target < 0) {
            EXPECT_EQ(now.m_FillColor.m_PureColor.m_crColor, before.m_FillColor.m_PureColor.m_crColor);
            EXPECT_EQ(now.m_LineColor.m_PureColor.m_crColor, before.m_LineColor.m_PureColor.m_crColor);
        }
    }
}

// A press on the bar anywhere in a cell's column selects that cell; the
// ColorFilter notification reaches the cells also while another tool is
// current.
TEST_F(EyedropperToolTest, BarPressesSelectCellsAndFilterChangesReachThem) {
    CRect r;
    tool->fnGetCell(697)->GetWindowRect(&r);
    tool->ScreenToClient(&r);
    ::SendMessageA(tool->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 3, r.bottom + 3));
    EXPECT_EQ(tool->fnGetSelCell(), 697);
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_OBJECT));
    for (int pref : {0, 1, 2}) {
        VxPreferences().m_nColorFilter = pref;
        VxTools().fnOnNotify(nullptr, nullptr, 110, 0, 0);
        EXPECT_EQ(tool->fnGetCell(691)->fnGetFilter(), pref == 2 ? 0 : pref + 1);
        EXPECT_EQ(tool->fnGetCell(706)->fnGetFilter(), pref == 2 ? 0 : pref + 1);
    }
}

// The sixteen colours are the program's custom colours: written when it
// closes and shown again by the cells after the next start.
TEST_F(EyedropperToolTest, CellsComeBackAfterARestart) {
    for (int i = 0; i < 16; ++i)
        ColorMessage(7, 691 + i, RGB(i * 10, 255 - i, i));
    view = nullptr;
    doc->SetModifiedFlag(FALSE);
    doc = nullptr;
    ASSERT_TRUE(Restart());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (std::string(kSettingsKey) + "\\UIConfig").c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        DWORD value = 0, size = sizeof value, type = 0;
        const std::string name = "CustomColor" + std::to_string(i);
        ASSERT_EQ(RegQueryValueEx(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(value, RGB(i * 10, 255 - i, i));
        CEyedropperTool* again = VxEyedropperTool();
        ASSERT_NE(again, nullptr);
        ASSERT_NE(again->fnGetCell(691 + i)->m_hWnd, nullptr);
        EXPECT_EQ(again->fnGetCell(691 + i)->fnGetColor(), RGB(i * 10, 255 - i, i));
    }
    RegCloseKey(key);
}
