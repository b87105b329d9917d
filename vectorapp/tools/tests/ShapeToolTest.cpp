// The Shape tool: drags that create, clicks that do not, fixed sizes,
// refused options, the outside question and the creation record.

#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/tools/ShapeTool.h"
#include "vectorapp/tools/tests/ToolFixture.h"
#include "vectorapp/view/VxUndoRecords.h"

using namespace zvxtest;

class ShapeToolTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_SHAPE));
        tool = dynamic_cast<CShapeTool*>(VxTools().fnGetCurTool());
        ASSERT_NE(tool, nullptr);
        Options(SHAPE_ELLIPSE, FALSE, 5);
    }
    void TearDown() override {
        if (tool)
            Options(SHAPE_ELLIPSE, FALSE, 5);
        ToolTest::TearDown();
    }
    void Options(int kind, BOOL fixed, int sides) {
        tool->fnSetKind(kind);
        ::SendDlgItemMessageA(tool->m_hWnd, 647, BM_SETCHECK, fixed ? BST_CHECKED : BST_UNCHECKED, 0);
        tool->SendMessage(WM_COMMAND, MAKEWPARAM(647, BN_CLICKED), 0);
        tool->m_bUpdatingControls = TRUE;
        ::SetDlgItemInt(tool->m_hWnd, 652, static_cast<UINT>(sides), FALSE);
        tool->m_bUpdatingControls = FALSE;
        tool->m_nSides = sides;
    }
    void Drag(CPoint from, CPoint to) {
        Press(from);
        MoveTo(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        MoveTo(to);
        Release(to);
        Drain();
    }
    CShapeTool* tool = nullptr;
};

// Drags of each kind: 5 pixels or less both ways create nothing; more
// creates one selected object with its undo name; a fixed size click makes
// 50 x 50 at the click.
TEST_F(ShapeToolTest, DragsCreateOneSelectedObjectNamedByItsKind) {
    struct Case {
        int kind;
        BOOL fixed;
        CPoint delta;
        bool creates;
        UINT name;
    };
    const Case cases[] = {
        {SHAPE_ELLIPSE, FALSE, {5, 5}, false, 0},     {SHAPE_RECT, FALSE, {5, -5}, false, 0},
        {SHAPE_ELLIPSE, FALSE, {40, 30}, true, 20202}, {SHAPE_RECT, FALSE, {6, 0}, true, 20203},
        {SHAPE_POLYGON, FALSE, {40, 40}, true, 20204}, {SHAPE_STAR, FALSE, {40, 40}, true, 20205},
        {SHAPE_RECT, TRUE, {0, 0}, true, 20203},
    };
    const CPoint at = At(100, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.delta.x << "," << c.delta.y);
        Options(c.kind, c.fixed, 5);
        doc->fnGetUndoMgr()->fnClearUndo();
        const int n = doc->m_objs.fnGetObjNo();
        Drag(at, CPoint(at.x + c.delta.x, at.y + c.delta.y));
        if (!c.creates) {
            EXPECT_EQ(doc->m_objs.fnGetObjNo(), n);
            EXPECT_TRUE(UndoIds().empty());
            continue;
        }
        ASSERT_EQ(doc->m_objs.fnGetObjNo(), n + 1);
        EXPECT_EQ(Selection(), (std::vector<int>{n}));
        EXPECT_EQ(UndoIds(), (std::vector<UINT>{c.name}));
        if (c.fixed) {
            const CRectd r = doc->m_objs.fnGetObj(n)->fnGetObjRect();
            EXPECT_NEAR(r.right - r.left, 50, 1e-6);
            EXPECT_NEAR(r.bottom - r.top, 50, 1e-6);
            EXPECT_NEAR((r.left + r.right) / 2, 100, 1.0) << "centred on the click";
        }
    }
}

// Two sides are refused at Enter and at a press, and nothing is drawn.
TEST_F(ShapeToolTest, TwoSidesAreRefused) {
    Options(SHAPE_POLYGON, FALSE, 5);
    ::SetDlgItemTextA(tool->m_hWnd, 652, "2");
    EXPECT_EQ(tool->m_nSides, 5) << "typing 2 keeps the stored value";
    tool->SendMessage(WM_COMMAND, IDOK, 0);
    driver.PumpUntilIdle();
    EXPECT_FALSE(Boxes().empty()) << "Enter reports the value";
    const int n = doc->m_objs.fnGetObjNo();
    Drag(At(100, 60), At(140, 100));
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), n);
    EXPECT_FALSE(Boxes().empty()) << "the press reports it too";
    ::SetDlgItemTextA(tool->m_hWnd, 652, "5");
}

// Undo takes the created object out wherever it stands by then; redo puts
// it back selected.
TEST_F(ShapeToolTest, UndoRemovesTheCreatedObjectWhereverItStands) {
    const int n = doc->m_objs.fnGetObjNo();
    Drag(At(100, 60), At(140, 100));
    ASSERT_EQ(doc->m_objs.fnGetObjNo(), n + 1);
    CvxObj* made = doc->m_objs.fnGetObj(n);
    CvxObj* last = doc->m_objs.fnGetObj(n - 1);
    // Moved below the others (as an order command would): no longer last.
    doc->m_objs.RemoveAt(n);
    doc->m_objs.InsertAt(0, made);
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    Drain();
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), n);
    for (int i = 0; i < doc->m_objs.fnGetObjNo(); ++i)
        EXPECT_NE(doc->m_objs.fnGetObj(i), made);
    EXPECT_EQ(doc->m_objs.fnGetObj(n - 1), last) << "the last object stays";
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoRedo(view));
    Drain();
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), n + 1);
    EXPECT_EQ(Selection(), (std::vector<int>{n}));
}

// The record refused after the object is in the document: the object stays
// listed and selected without undo, the error is shown, and no other record
// of the history is touched.
TEST_F(ShapeToolTest, ARefusedRecordKeepsTheObjectAndTheHistory) {
    Select({2});
    Drag(At(100, 60), At(140, 100));
    ASSERT_EQ(UndoIds().size(), 1u);
    Boxes();
    const int n = doc->m_objs.fnGetObjNo();
    CVxUndo::s_nRefuseNext = 1;
    Drag(At(-140, 60), At(-100, 100));
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), n + 1);
    EXPECT_EQ(Selection(), (std::vector<int>{n}));
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20202})) << "the earlier record stays";
    EXPECT_FALSE(Boxes().empty());
    EXPECT_TRUE(doc->IsModified());
    // Allocation refused: the same, with the error of the module.
    CVxUndo::s_nFailNewNext = 1;
    Drag(At(-140, -100), At(-100, -60));
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), n + 2);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Not enough memory."}));
    // Short of memory: nothing is drawn.
    zlInjectMemAvailable(1000);
    Drag(At(140, -100), At(100, -60));
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), n + 2);
    zlInjectMemAvailable(-1);
}

// Esc during a drag removes the band and creates nothing.
TEST_F(ShapeToolTest, EscCancelsTheDrag) {
    const int n = doc->m_objs.fnGetObjNo();
    const kn::Surface before = Shot();
    Press(At(100, 60));
    MoveTo(At(130, 90));
    ::SendMessageA(view->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    driver.PumpUntilIdle();
    Release(At(130, 90));
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), n);
    EXPECT_TRUE(Same(Shot(), before)) << "the band is gone";
}
