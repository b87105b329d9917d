// The Adjust tool: node selection by click and band, drags of nodes,
// control points and segments, node insertion and removal, the bar's
// segment, node and close/open commands, each one undo step that gives the
// exact path back; and the 15-degree constraint.

#include <cmath>

#include "platform/mfc/CDC.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vector/paths/objects/CzPath.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/tools/AdjustTool.h"
#include "vectorapp/tools/tests/ToolFixture.h"
#include "vectorapp/view/VxUndoRecords.h"

using namespace zvxtest;

namespace {

using States = std::vector<std::vector<BYTE>>;

// Where two states first part: the object (or guide entry) and the byte.
std::string FirstDifference(const States& a, const States& b) {
    if (a.size() != b.size())
        return "entries " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        if (a[i].size() != b[i].size())
            return "entry " + std::to_string(i) + " sizes " + std::to_string(a[i].size()) + " and " +
                   std::to_string(b[i].size());
        for (size_t j = 0; j < a[i].size(); ++j)
            if (a[i][j] != b[i][j])
                return "entry " + std::to_string(i) + " byte " + std::to_string(j) + ": " + std::to_string(a[i][j]) +
                       " and " + std::to_string(b[i][j]);
    }
    return "none";
}

} // namespace

// From the anchor (0, 0) the horizontal distance stays and the vertical one
// follows the 15-degree step; straight up or down keeps the vertical one.
TEST(ConstrainToAngleStep, SnapsToFifteenDegreeSteps) {
    struct Case {
        CPointd p, expected;
    };
    const double t15 = std::tan(15 * 3.14159265358979 / 180);
    const Case cases[] = {
        {{10, 1}, {10, 0}},    {{10, 9}, {10, 10}},  {{1, 10}, {0, 10}},    {{-10, -9}, {-10, -10}},
        {{0, 0}, {0, 0}},      {{0, -7}, {0, -7}},   {{10, 2.5}, {10, 10 * t15}}, {{-10, 0.1}, {-10, 0}},
        {{10, -9}, {10, -10}}, {{0.2, 30}, {0, 30}},
    };
    for (const Case& c : cases) {
        const CPointd r = ConstrainToAngleStep(CPointd(0, 0), c.p);
        EXPECT_NEAR(r.x, c.expected.x, 1e-9) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(r.y, c.expected.y, 1e-9) << c.p.x << "," << c.p.y;
    }
    // Another anchor moves the result with it.
    const CPointd r = ConstrainToAngleStep(CPointd(5, -3), CPointd(15, 6));
    EXPECT_NEAR(r.x, 15, 1e-9);
    EXPECT_NEAR(r.y, 7, 1e-9);
}

class AdjustToolTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        // Object 5: an open zigzag of four corners, away from the others.
        path = AddPath(PathSpec{{LineNode(20, -80), LineNode(60, -80), LineNode(60, -40), LineNode(100, -40)},
                                0,
                                false});
        ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_ADJUST));
        tool = dynamic_cast<CAdjustTool*>(VxTools().fnGetCurTool());
        ASSERT_NE(tool, nullptr);
        Select({path});
        doc->fnGetUndoMgr()->fnClearUndo();
        doc->SetModifiedFlag(FALSE);
        Drain();
    }
    void TearDown() override {
        if (tool)
            tool->m_nMode = 711;
        VxPreferences().m_bUndo = 1;
        ToolTest::TearDown();
    }
    int AddPath(const PathSpec& spec) {
        EXPECT_TRUE(doc->m_objs.fnAddObj(MakeObj(Obj({spec}, DefaultStyle())).release(), nullptr));
        const int at = doc->m_objs.fnGetObjNo() - 1;
        doc->UpdateAllViews(nullptr, 17, nullptr);
        doc->UpdateAllViews(nullptr, 1, nullptr);
        Drain();
        return at;
    }
    CzPath* Path(int obj = -1) { return doc->m_objs.fnGetObj(obj < 0 ? path : obj)->fnGetGraphics()->fnGetPath(0); }
    CPoint NodeAt(int i, int obj = -1) { return At(Path(obj)->fnGetNode(i)->dptNode.x, Path(obj)->fnGetNode(i)->dptNode.y); }
    std::vector<int> SelNodes(int obj = -1) {
        std::vector<int> out;
        for (int i = 0; i < Path(obj)->fnGetNodeNo(); ++i)
            if (Path(obj)->fnIsNodeSelected(i))
                out.push_back(i);
        return out;
    }
    void Click(CPoint p, UINT keys = 0) {
        Press(p, keys);
        Release(p, keys);
    }
    void Drag(CPoint from, CPoint to, UINT keys = 0) {
        Press(from, keys);
        MoveTo(CPoint(from.x + (to.x - from.x) / 2, from.y + (to.y - from.y) / 2), keys);
        MoveTo(to, keys);
        Release(to, keys);
    }
    void Command(int id) {
        tool->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        Drain();
    }
    std::string Text(int id) {
        char text[32] = {0};
        ::GetDlgItemTextA(tool->m_hWnd, id, text, sizeof text);
        return text;
    }
    BOOL On(int id) { return ::IsWindowEnabled(::GetDlgItem(tool->m_hWnd, id)); }
    BOOL Checked(int id) { return ::SendDlgItemMessageA(tool->m_hWnd, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // The edit's record: do is done, then undo, redo, undo each give the
    // exact states before and after.
    void RoundTrip(const States& before, UINT name) {
        ASSERT_EQ(UndoIds(), (std::vector<UINT>{name}));
        EXPECT_TRUE(doc->IsModified());
        const auto after = Bare();
        EXPECT_FALSE(after == before);
        ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
        Drain();
        EXPECT_TRUE(Bare() == before) << FirstDifference(Bare(), before);
        ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoRedo(view));
        Drain();
        EXPECT_TRUE(Bare() == after) << FirstDifference(Bare(), after);
        ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
        Drain();
        EXPECT_TRUE(Bare() == before) << FirstDifference(Bare(), before);
    }

    // The state without the node selection, which is the tool's and not
    // the document's: undo gives the nodes back unselected.
    States Bare() {
        std::vector<std::vector<int>> selected;
        for (int i = 0; i < doc->m_objs.fnGetObjNo(); ++i) {
            CzGraphics* g = doc->m_objs.fnGetObj(i)->fnGetGraphics();
            for (int p = 0; p < g->fnGetPathNo(); ++p) {
                selected.emplace_back();
                for (int n = 0; n < g->fnGetPath(p)->fnGetNodeNo(); ++n)
                    if (g->fnGetPath(p)->fnIsNodeSelected(n))
                        selected.back().push_back(n);
                g->fnGetPath(p)->fnDeselectAllNodes();
            }
        }
        States out = State();
        size_t k = 0;
        for (int i = 0; i < doc->m_objs.fnGetObjNo(); ++i) {
            CzGraphics* g = doc->m_objs.fnGetObj(i)->fnGetGraphics();
            for (int p = 0; p < g->fnGetPathNo(); ++p, ++k)
                for (int n : selected[k])
                    g->fnGetPath(p)->fnSelectNode(n, FALSE);
        }
        return out;
    }

    int path = -1;
    CAdjustTool* tool = nullptr;
};

// A click on a node selects only it; Shift toggles a node only when one
// node stays selected, otherwise the click is a band that, without
// movement, selects nothing.
TEST_F(AdjustToolTest, ShiftClicksToggleOnlyWhenOneNodeStays) {
    struct Case {
        const char* what;
        std::vector<int> before;
        int node;
        UINT keys;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"plain click", {0, 3}, 1, 0, {1}},
        {"shift on the only selected node", {2}, 2, MK_SHIFT, {2}},
        {"shift on a selected node of two", {0, 2}, 2, MK_SHIFT, {0}},
        {"shift on a node when none is selected", {}, 1, MK_SHIFT, {1}},
        {"shift on a second node", {0}, 3, MK_SHIFT, {0}},
    };
    for (const Case& c : cases) {
        Path()->fnDeselectAllNodes();
        for (int i : c.before)
            Path()->fnSelectNode(i, FALSE);
        Click(NodeAt(c.node), c.keys);
        EXPECT_EQ(SelNodes(), c.after) << c.what;
        EXPECT_EQ(Selection(), (std::vector<int>{path})) << c.what;
    }
    EXPECT_TRUE(UndoIds().empty());
    EXPECT_FALSE(doc->IsModified());
}

// A band from empty canvas clears the node selection and selects the nodes
// it covers; with Shift it toggles them and keeps the others.
TEST_F(AdjustToolTest, BandsSelectOrToggleTheNodesInside) {
    Path()->fnSelectNode(0, FALSE);
    const CPoint from = At(50, -90), to = At(70, -30);
    Drag(from, to);
    EXPECT_EQ(SelNodes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Text(722), "    2");
    Drag(At(90, -50), At(110, -30), MK_SHIFT);
    EXPECT_EQ(SelNodes(), (std::vector<int>{1, 2, 3}));
    Drag(At(50, -50), At(70, -30), MK_SHIFT);
    EXPECT_EQ(SelNodes(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(UndoIds().empty());
}

// A drag that stays in the 5 x 5 square changes nothing; beyond it the
// node moves by the pointer's movement as one "Adjust Path" step.
TEST_F(AdjustToolTest, NodeDragsAreOneStepAndUndoExactly) {
    const auto before = Bare();
    const CPoint p = NodeAt(1);
    Press(p);
    MoveTo(CPoint(p.x + 2, p.y - 2));
    Release(CPoint(p.x + 2, p.y - 2));
    EXPECT_TRUE(Bare() == before);
    EXPECT_TRUE(UndoIds().empty());
    EXPECT_FALSE(doc->IsModified());

    Drag(p, CPoint(p.x + 10, p.y + 6));
    EXPECT_DOUBLE_EQ(Path()->fnGetNode(1)->dptNode.x, 70);
    EXPECT_DOUBLE_EQ(Path()->fnGetNode(1)->dptNode.y, -74);
    EXPECT_DOUBLE_EQ(Path()->fnGetNode(2)->dptNode.x, 60);
    RoundTrip(before, 20232);

}

// Shift-drag of node 0 keeps 15-degree steps from node 1 on an open path
// and from the last node on a closed one.
TEST_F(AdjustToolTest, ShiftDragOfTheFirstNodeSnapsToItsNeighbour) {
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        doc->fnGetUndoMgr()->fnClearUndo();
        Path()->fnDeselectAllNodes();
        if (closed)
            Path()->fnClosePath();
        const CPointd anchor = CPointd(Path()->fnGetNode(closed ? 3 : 1)->dptNode);
        const CPoint p = NodeAt(0);
        Drag(p, CPoint(p.x - 20, p.y - 3), MK_SHIFT);
        const CPointd got = CPointd(Path()->fnGetNode(0)->dptNode);
        const CPointd want = ConstrainToAngleStep(anchor, view->fnClientToDoc(CPoint(p.x - 20, p.y - 3)));
        EXPECT_NEAR(got.x, want.x, 1e-9);
        EXPECT_NEAR(got.y, want.y, 1e-9);
        const double angle = std::atan2(got.y - anchor.y, got.x - anchor.x) * 180 / 3.14159265358979;
        EXPECT_NEAR(std::fmod(std::fabs(angle) + 1e-6, 15.0), 0.0, 1e-4) << angle;
        ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
        Drain();
        Path()->fnOpenPath();
    }
}

// Add Node on a segment inserts a node there and a drag goes on with it;
// Remove Node takes a node out, and on a two-node path deletes the object
// through the Delete command.
TEST_F(AdjustToolTest, AddAndRemoveNodes) {
    const auto before = Bare();
    Command(712);
    ASSERT_EQ(tool->m_nMode, 712);
    const CPoint mid = At(40, -80);
    Press(mid);
    MoveTo(CPoint(mid.x, mid.y - 5));
    MoveTo(CPoint(mid.x, mid.y - 10));
    Release(CPoint(mid.x, mid.y - 10));
    ASSERT_EQ(Path()->fnGetNodeNo(), 5);
    EXPECT_NEAR(Path()->fnGetNode(1)->dptNode.x, 40, 1e-6);
    EXPECT_NEAR(Path()->fnGetNode(1)->dptNode.y, -90, 1e-6) << "the new node was dragged on";
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20233, 20232}));
    EXPECT_EQ(Text(721), "    5");
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    Drain();
    EXPECT_TRUE(Bare() == before);
    doc->fnGetUndoMgr()->fnClearUndo();

    Command(713);
    const auto four = Bare();
    Click(NodeAt(2));
    ASSERT_EQ(Path()->fnGetNodeNo(), 3);
    EXPECT_DOUBLE_EQ(Path()->fnGetNode(2)->dptNode.x, 100);
    RoundTrip(four, 20234);

    const int two = AddPath(Route(-120, 60, -80, 100));
    Select({two});
    doc->fnGetUndoMgr()->fnClearUndo();
    const int count = doc->m_objs.fnGetObjNo();
    Click(NodeAt(1, two));
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), count - 1);
    EXPECT_EQ(UndoIds().size(), 1u) << "the Delete command's own step";
}

// A line segment cannot be dragged in Adjust Path mode; a curved one is,
// as one step.
TEST_F(AdjustToolTest, OnlyCurvedSegmentsAreDragged) {
    const auto before = Bare();
    Drag(At(40, -80), At(40, -60));
    EXPECT_TRUE(Bare() == before);
    EXPECT_TRUE(UndoIds().empty());

    const int curve = AddPath(PathSpec{{CurveNode(-140, 80, -150, 80, -130, 70), CurveNode(-60, 80, -70, 70, -50, 80)},
                                       0,
                                       false});
    Select({curve});
    const auto curved = Bare();
    tagHITINFO hit{};
    const CPointd on = CPointd(-100, 72.5);
    ASSERT_TRUE(view->fnHitTestObjAt(curve, At(on.x, on.y), &hit));
    ASSERT_EQ(hit.nHitType, HIT_SEGMENT);
    Drag(At(on.x, on.y), At(on.x, on.y + 15));
    EXPECT_NE(Bare(), curved);
    RoundTrip(curved, 20232);
}

// The bar: segment and node types apply to the selected nodes, Close and
// Open Path to the path, each one named step; the buttons follow the path.
TEST_F(AdjustToolTest, BarCommandsAreOneStepEach) {
    tool->fnUpdateControls(view);
    EXPECT_TRUE(On(719));
    EXPECT_FALSE(On(720));
    EXPECT_EQ(Text(721), "    4");
    EXPECT_EQ(Text(722), "    0");
    EXPECT_FALSE(On(714));

    struct Case {
        std::vector<int> nodes;
        int command;
        UINT name;
    };
    const Case cases[] = {
        {{1, 2}, 714, 20235}, // curves
        {{2}, 714, 20235},    // one node: the segment ending there
        {{}, 719, 20246},     // close
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        doc->fnGetUndoMgr()->fnClearUndo();
        Path()->fnDeselectAllNodes();
        for (int i : c.nodes)
            Path()->fnSelectNode(i, FALSE);
        tool->fnUpdateControls(view);
        const auto before = Bare();
        Command(c.command);
        RoundTrip(before, c.name);
    }

    Path()->fnDeselectAllNodes();
    Path()->fnSelectNode(1, FALSE);
    Path()->fnSelectNode(2, FALSE);
    tool->fnUpdateControls(view);
    Command(714);
    EXPECT_EQ(Path()->fnQuerySegmentType(1, 2), SEGMENT_CURVE);
    EXPECT_TRUE(Checked(714));
    EXPECT_FALSE(Checked(715));
    // Nodes between curves can turn smooth.
    ASSERT_TRUE(On(717));
    doc->fnGetUndoMgr()->fnClearUndo();
    const auto cusps = Bare();
    Command(717);
    EXPECT_EQ(Path()->fnQueryNodeType(1), NODE_SMOOTH);
    EXPECT_TRUE(Checked(717));
    RoundTrip(cusps, 20236);
    EXPECT_EQ(Path()->fnQueryNodeType(1), NODE_CUSP);
    Command(719);
    EXPECT_TRUE(Path()->fnIsClosed());
    EXPECT_FALSE(On(719));
    EXPECT_TRUE(On(720));
    doc->fnGetUndoMgr()->fnClearUndo();
    const auto closed = Bare();
    Command(719);
    EXPECT_TRUE(UndoIds().empty()) << "Close Path on a closed path does nothing";
    Command(720);
    RoundTrip(closed, 20247);

    // Without an editable object everything is off and the counts read 0.
    Select({0, 1});
    tool->fnUpdateControls(view);
    EXPECT_FALSE(On(719));
    EXPECT_FALSE(On(720));
    EXPECT_EQ(Text(721), "    0");
    EXPECT_FALSE(tool->fnHasSelection(view));
}

// A press with two objects selected deselects them; a click on a group
// member or on empty canvas selects nothing, and one on the path object
// makes it the one edited.
TEST_F(AdjustToolTest, PressesChooseTheEditedObject) {
    Select({0, 1});
    Click(At(70, 70));
    EXPECT_TRUE(Selection().empty());
    Click(At(60, 40));
    EXPECT_TRUE(Selection().empty()) << "a group member is refused";
    Click(NodeAt(2));
    EXPECT_EQ(Selection(), (std::vector<int>{path}));
    EXPECT_EQ(SelNodes(), (std::vector<int>{2}));
    EXPECT_EQ(tool->fnGetEditObj(view), path);
    EXPECT_EQ(CAdjustTool::fnGetEditObj(nullptr), -1);
}

// The record cannot be made: nothing changes and the error is shown; with
// the memory check refusing, likewise. With undo off the edit goes ahead
// without a record.
TEST_F(AdjustToolTest, ARefusedRecordDropsTheEdit) {
    const auto before = Bare();
    const CPoint p = NodeAt(1);
    Boxes();
    CVxUndo::s_nRefuseNext = 1;
    Drag(p, CPoint(p.x + 10, p.y + 10));
    EXPECT_TRUE(Bare() == before);
    EXPECT_TRUE(UndoIds().empty());
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(::GetCapture(), nullptr);

    zlInjectMemAvailable(1000);
    Drag(p, CPoint(p.x + 10, p.y + 10));
    zlInjectMemAvailable(-1);
    EXPECT_TRUE(Bare() == before);
    EXPECT_EQ(Boxes().size(), 1u);

    VxPreferences().m_bUndo = 0;
    Drag(p, CPoint(p.x + 10, p.y + 10));
    EXPECT_DOUBLE_EQ(Path()->fnGetNode(1)->dptNode.x, 70);
    EXPECT_TRUE(UndoIds().empty());
    EXPECT_TRUE(doc->IsModified());
}

// Node marks shown and hidden give the picture back pixel for pixel, in
// wireframe and in preview; a whole drag leaves the picture a full repaint
// would draw.
TEST_F(AdjustToolTest, MarksAndDragFeedbackLeaveThePictureExact) {
    for (int mode : {VXMODE_WIREFRAME, VXMODE_PREVIEW}) {
        SCOPED_TRACE(mode);
        view->fnSetDisplayMode(mode);
        Path()->fnDeselectAllNodes();
        Path()->fnSelectNode(1, FALSE);
        view->fnInvalidate(nullptr, TRUE, FALSE);
        Drain();
        const kn::Surface shown = Shot();
        tool->fnHideHandles(view, nullptr, nullptr);
        const kn::Surface hidden = Shot();
        EXPECT_FALSE(Same(shown, hidden));
        tool->fnShowHandles(view, nullptr, nullptr);
        EXPECT_TRUE(Same(Shot(), shown));
        tool->fnHideHandles(view, nullptr, nullptr);
        EXPECT_TRUE(Same(Shot(), hidden));
        tool->fnShowHandles(view, nullptr, nullptr);

        const CPoint p = NodeAt(2);
        Press(p);
        for (int i = 1; i <= 4; ++i)
            MoveTo(CPoint(p.x + 4 * i, p.y + 3 * i));
        Release(CPoint(p.x + 16, p.y + 12));
        const kn::Surface dragged = Shot();
        view->fnInvalidate(nullptr, TRUE, FALSE);
        EXPECT_TRUE(Same(Shot(), dragged));
        ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
        Drain();
    }
}
