// The Path tool: clicks append nodes, drags shape curves or move corners,
// Open Path, Close Path, a double click or a tool switch make the object
// with one "Create Path" step, and a failure takes off only that step.

#include <cmath>

#include "platform/mfc/CDC.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObj.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vector/paths/objects/CzPath.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/tools/AdjustTool.h"
#include "vectorapp/tools/PathTool.h"
#include "vectorapp/tools/VxPathView.h"
#include "vectorapp/tools/tests/ToolFixture.h"
#include "vectorapp/view/VxUndoRecords.h"

using namespace zvxtest;

namespace {
// A step of another history that does nothing.
class PlainStep : public CVxUndo {
public:
    PlainStep() : CVxUndo(20101) {}
    BOOL fnUndoStep(int, CDocument*, CView*) override { return TRUE; }
};
} // namespace

class PathToolTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_PATH));
        tool = dynamic_cast<CPathTool*>(VxTools().fnGetCurTool());
        ASSERT_NE(tool, nullptr);
        doc->fnGetUndoMgr()->fnClearUndo();
        doc->SetModifiedFlag(FALSE);
        count = doc->m_objs.fnGetObjNo();
    }
    void TearDown() override {
        if (tool) {
            tool->fnFinishPath();
            tool->m_nMode = 731;
        }
        CPathTool::s_nFailCreateNext = 0;
        doc->m_pTextUndoMgr = nullptr;
        ToolTest::TearDown();
    }
    void Click(CPoint p, UINT keys = 0) {
        Press(p, keys);
        Release(p, keys);
    }
    void DoubleClick(CPoint p) {
        Click(p);
        ::SendMessageA(view->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        driver.PumpUntilIdle();
        Release(p);
    }
    void Command(int id) {
        tool->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        Drain();
    }
    CzPath* Made() {
        return doc->m_objs.fnGetObjNo() > count ? doc->m_objs.fnGetObj(count)->fnGetGraphics()->fnGetPath(0) : nullptr;
    }
    std::string Count() {
        char text[16] = {0};
        ::GetDlgItemTextA(tool->m_hWnd, 735, text, sizeof text);
        return text;
    }
    CPathTool* tool = nullptr;
    int count = 0;
};

// One click and Open Path (or a tool switch) make nothing and leave no step.
TEST_F(PathToolTest, OneNodeMakesNothing) {
    Click(At(-100, -80));
    EXPECT_EQ(tool->m_path.fnGetNodeNo(), 1);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(tool->m_hWnd, 733)));
    Command(733);
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), count);
    Click(At(-100, -80));
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_OBJECT));
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), count);
    EXPECT_TRUE(UndoIds().empty());
    EXPECT_FALSE(doc->IsModified());
}

// Two clicks and Open Path: an open two-node path with the default style,
// selected, as one "Create Path" step; undo takes it out and redo brings it
// back selected.
TEST_F(PathToolTest, TwoClicksAndOpenPathMakeOneSelectedObject) {
    Click(At(-100, -80));
    Click(At(-40, -100));
    EXPECT_TRUE(tool->fnIsModified(view));
    EXPECT_EQ(Count(), "2");
    Command(733);
    ASSERT_EQ(doc->m_objs.fnGetObjNo(), count + 1);
    CzPath* made = Made();
    ASSERT_EQ(made->fnGetNodeNo(), 2);
    EXPECT_FALSE(made->fnIsClosed());
    EXPECT_DOUBLE_EQ(made->fnGetNode(1)->dptNode.x, -40);
    EXPECT_DOUBLE_EQ(made->fnGetNode(1)->dptNode.y, -100);
    EXPECT_EQ(made->fnGetSelNodeNo(), 0);
    EXPECT_EQ(Selection(), (std::vector<int>{count}));
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20207}));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Count(), "2") << "the new object's nodes";
    std::vector<BYTE> style, fresh;
    CvxObj* obj = doc->m_objs.fnGetObj(count);
    EXPECT_TRUE(VxWriteObjRecord(obj, style));

    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    Drain();
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), count);
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoRedo(view));
    Drain();
    ASSERT_EQ(doc->m_objs.fnGetObjNo(), count + 1);
    EXPECT_EQ(doc->m_objs.fnGetObj(count), obj);
    EXPECT_EQ(Selection(), (std::vector<int>{count}));
    EXPECT_TRUE(VxWriteObjRecord(obj, fresh));
    EXPECT_EQ(fresh, style);
}

// A double click on the first node closes the path without a node on top
// of the first; elsewhere it finishes the path open.
TEST_F(PathToolTest, DoubleClicksCloseOnTheFirstNodeOnly) {
    const CPointd pts[] = {{-120, -100}, {-60, -100}, {-60, -60}, {-120, -60}};
    for (const CPointd& p : pts)
        Click(At(p.x, p.y));
    const CPoint first = At(pts[0].x, pts[0].y);
    DoubleClick(CPoint(first.x + 1, first.y - 1));
    CzPath* made = Made();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->fnIsClosed());
    ASSERT_EQ(made->fnGetNodeNo(), 4) << "no node on top of the first";
    EXPECT_DOUBLE_EQ(made->fnGetNode(3)->dptNode.y, -60);
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20207}));

    Click(At(-120, 60));
    Click(At(-60, 60));
    DoubleClick(At(-60, 100));
    ASSERT_EQ(doc->m_objs.fnGetObjNo(), count + 2);
    CzPath* open = doc->m_objs.fnGetObj(count + 1)->fnGetGraphics()->fnGetPath(0);
    EXPECT_FALSE(open->fnIsClosed());
    EXPECT_EQ(open->fnGetNodeNo(), 3);
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20207, 20207}));
}

// Add Curve: a drag shapes the node's controls symmetrically, Shift keeps
// 15-degree steps; Add Line: a drag moves the node. Switching to Add Line
// makes the last node a cusp with its next control on it.
TEST_F(PathToolTest, DragsShapeCurvesOrMoveCorners) {
    const CPoint a = At(-120, -80);
    Click(a);
    const CPoint b = At(-60, -80);
    Press(b);
    MoveTo(CPoint(b.x + 10, b.y));
    MoveTo(CPoint(b.x + 20, b.y + 10));
    Release(CPoint(b.x + 20, b.y + 10));
    const CzNode* n = tool->m_path.fnGetNode(1);
    EXPECT_DOUBLE_EQ(n->dptCtlNext.x - n->dptNode.x, 20);
    EXPECT_DOUBLE_EQ(n->dptCtlNext.y - n->dptNode.y, 10);
    EXPECT_DOUBLE_EQ(n->dptCtlPrev.x - n->dptNode.x, -20);
    EXPECT_DOUBLE_EQ(n->dptCtlPrev.y - n->dptNode.y, -10);

    const CPoint c = At(-20, -80);
    Press(c);
    MoveTo(CPoint(c.x + 10, c.y));
    MoveTo(CPoint(c.x + 20, c.y + 6), MK_SHIFT);
    Release(CPoint(c.x + 20, c.y + 6), MK_SHIFT);
    n = tool->m_path.fnGetNode(2);
    const double angle = std::atan2(n->dptCtlNext.y - n->dptNode.y, n->dptCtlNext.x - n->dptNode.x) * 180 / 3.14159265358979;
    EXPECT_NEAR(angle, 15, 1e-6);

    Command(732);
    ASSERT_EQ(tool->m_nMode, 732);
    n = tool->m_path.fnGetNode(2);
    EXPECT_EQ(n->nNodeType, NODE_CUSP);
    EXPECT_FALSE(n->bCtlNext);
    EXPECT_DOUBLE_EQ(n->dptCtlNext.x, n->dptNode.x);
    EXPECT_EQ(tool->m_path.fnGetSelNodeNo(), 1);

    const CPoint d = At(20, -80);
    Press(d);
    MoveTo(CPoint(d.x + 10, d.y));
    MoveTo(CPoint(d.x + 14, d.y - 8));
    Release(CPoint(d.x + 14, d.y - 8));
    n = tool->m_path.fnGetNode(3);
    EXPECT_DOUBLE_EQ(n->dptNode.x, 34);
    EXPECT_DOUBLE_EQ(n->dptNode.y, -88);
    EXPECT_EQ(tool->m_path.fnQuerySegmentType(2, 3), SEGMENT_LINE);

    Command(734);
    ASSERT_NE(Made(), nullptr);
    EXPECT_TRUE(Made()->fnIsClosed());
    EXPECT_EQ(Made()->fnGetNodeNo(), 4);
}

// While nothing is drawn the count shows the selected path object's nodes,
// and the tool answers for its selection as the Adjust tool does.
TEST_F(PathToolTest, TheCountShowsTheSelectedPathsNodes) {
    Select({2});
    tool->fnUpdateControls(view);
    EXPECT_EQ(Count(), "4");
    EXPECT_TRUE(tool->fnHasSelection(view));
    Select({3});
    tool->fnUpdateControls(view);
    EXPECT_FALSE(tool->fnHasSelection(view)) << "a group member is not edited";
}

// The record refused at the second click: the error is shown and the
// one-node drawing goes. A failed creation takes off only the step this
// drawing added, from the history it went to, even when another history
// is current by then.
TEST_F(PathToolTest, FailuresTakeOffOnlyTheirOwnStep) {
    Boxes();
    Click(At(-100, -80));
    CVxUndo::s_nRefuseNext = 1;
    Click(At(-40, -80));
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(tool->m_path.fnGetNodeNo(), 0);
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), count);
    EXPECT_TRUE(UndoIds().empty());

    // An older step of the document's own history stays.
    Select({0});
    ASSERT_TRUE(SetPathEditUndo(view, 20232));
    Click(At(-100, -80));
    Click(At(-40, -80));
    ASSERT_EQ(UndoIds(), (std::vector<UINT>{20232, 20207}));
    CVxUndoMgr textHistory;
    textHistory.fnInit(doc);
    textHistory.fnSetUndoLevel(10);
    ASSERT_TRUE(textHistory.fnAddUndo(new PlainStep, view));
    doc->m_pTextUndoMgr = &textHistory;
    CPathTool::s_nFailCreateNext = 1;
    Command(733);
    doc->m_pTextUndoMgr = nullptr;
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), count);
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20232}));
    EXPECT_EQ(textHistory.fnGetUndoCount(), 1);
}

// The drawing's feedback: control lines drawn and erased give the picture
// back, and a finished path leaves what a full repaint draws.
TEST_F(PathToolTest, FeedbackLeavesThePictureExact) {
    const CPoint a = At(-120, -80);
    Press(a);
    MoveTo(CPoint(a.x + 10, a.y + 10));
    MoveTo(CPoint(a.x + 20, a.y + 14));
    Release(CPoint(a.x + 20, a.y + 14));
    const kn::Surface with = Shot();
    {
        CClientDC dc(view);
        CVxPathView ctl(view, CPathTool::s_ldCtl);
        ctl.fnClearCtl(&dc, tool->m_path.fnGetNode(0), HD_CTLPREV | HD_CTLNEXT);
        const kn::Surface without = Shot();
        EXPECT_FALSE(Same(with, without));
        ctl.fnDrawCtl(&dc, tool->m_path.fnGetNode(0), HD_CTLPREV | HD_CTLNEXT);
    }
    EXPECT_TRUE(Same(Shot(), with));
    Click(At(-60, -60));
    const CPoint c = At(-20, -80);
    Press(c);
    MoveTo(CPoint(c.x + 8, c.y - 8));
    Release(CPoint(c.x + 8, c.y - 8));
    Command(733);
    ASSERT_NE(Made(), nullptr);
    const kn::Surface finished = Shot();
    view->fnInvalidate(nullptr, TRUE, FALSE);
    EXPECT_TRUE(Same(Shot(), finished));
}
