// The Object tool: selection, moves, keys, guides, shadows, the handle
// transforms and the typed values, each with its undo step.

#include <algorithm>
#include <cmath>

#include "platform/mfc/CDC.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/tools/ObjectTool.h"
#include "vectorapp/tools/tests/ToolFixture.h"
#include "vectorapp/view/VxUndoRecords.h"

using namespace zvxtest;

namespace {

CObjectTool* Tool() {
    return dynamic_cast<CObjectTool*>(VxTools().fnGetTool(VXTOOL_OBJECT));
}

} // namespace

class ObjectToolTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        tool = Tool();
        ASSERT_NE(tool, nullptr);
        tool->fnSetMode(OBJMODE_RESIZE);
        tool->m_bKeepAspect = FALSE;
        tool->m_dShownAngle = 0;
    }
    void TearDown() override {
        if (tool)
            tool->fnSetMode(OBJMODE_RESIZE);
        CObjectTool::s_nFailGuideAddNext = 0;
        VxPreferences().m_bUndo = 1;
        VxPreferences().m_dMovement = 1.0;
        ToolTest::TearDown();
    }
    std::vector<double> HorzGuides() const {
        std::vector<double> out;
        for (int i = 0; i < doc->m_guides.fnGetHorzCount(); ++i)
            out.push_back(doc->m_guides.fnGetHorz(i).dPos);
        return out;
    }
    CRectd Bounds(int i) { return doc->m_objs.fnGetObj(i)->fnGetObjRect(); }
    void Undo() {
        EXPECT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
        Drain();
    }
    void Redo() {
        EXPECT_TRUE(doc->fnGetUndoMgr()->fnDoRedo(view));
        Drain();
    }
    // Do, undo, redo, undo: each state as expected.
    void RoundTrip(const std::vector<std::vector<BYTE>>& before) {
        const auto after = State();
        EXPECT_NE(after, before);
        Undo();
        EXPECT_EQ(State(), before) << "undo";
        Redo();
        EXPECT_EQ(State(), after) << "redo";
        Undo();
        EXPECT_EQ(State(), before) << "undo again";
    }
    void Drag(CPoint from, CPoint to, UINT keys = 0) {
        Press(from, keys);
        MoveTo(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), keys);
        MoveTo(to, keys);
        Release(to, keys);
        Drain();
    }

    CObjectTool* tool = nullptr;
};

// A click on an unselected object only selects it; Shift+click on a member
// deselects the whole group; neither makes a record.
TEST_F(ObjectToolTest, ClicksSelectWithoutRecords) {
    Press(At(-40, 0));
    Release(At(-40, 0));
    EXPECT_EQ(Selection(), (std::vector<int>{2}));
    Select({3, 4});
    ASSERT_EQ(Selection(), (std::vector<int>{3, 4}));
    Press(At(60, 45), MK_SHIFT);
    Release(At(60, 45), MK_SHIFT);
    EXPECT_TRUE(Selection().empty()) << "the group leaves the selection together";
    EXPECT_TRUE(UndoIds().empty());
    EXPECT_FALSE(doc->IsModified());
    // A press on empty canvas clears the selection; a band selects what it meets.
    Select({0});
    Press(At(-150, -110));
    MoveTo(At(-100, -60));
    Release(At(-100, -60));
    EXPECT_TRUE(Selection().empty());
    Drag(At(-45, -35), At(-35, -15));
    EXPECT_EQ(Selection(), (std::vector<int>{0, 1})) << "the band meets A and B only";
}

// Ctrl+click on the stack with C selected gives B, then A, then C again.
TEST_F(ObjectToolTest, CtrlClickGoesThroughTheStack) {
    Select({2});
    for (int expected : {1, 0, 2}) {
        Press(StackPoint(), MK_CONTROL);
        Release(StackPoint(), MK_CONTROL);
        EXPECT_EQ(Selection(), (std::vector<int>{expected}));
    }
}

// A move of 2 pixels from the press does not start a drag; 3 pixels does,
// and the release makes one Move Selection that undoes to the exact state.
TEST_F(ObjectToolTest, ThreePixelsStartADragAndTheMoveIsOneStep) {
    Select({2});
    const auto before = State();
    const CRectd r = Bounds(2);
    const CPoint p = At(-40, 0);
    Press(p);
    MoveTo(CPoint(p.x + 2, p.y - 2));
    EXPECT_EQ(Bounds(2).left, r.left) << "2 pixels: no drag";
    MoveTo(CPoint(p.x + 3, p.y));
    EXPECT_DOUBLE_EQ(Bounds(2).left, r.left + 3);
    MoveTo(CPoint(p.x + 20, p.y + 7));
    Release(CPoint(p.x + 20, p.y + 7));
    EXPECT_DOUBLE_EQ(Bounds(2).left, r.left + 20);
    EXPECT_DOUBLE_EQ(Bounds(2).top, r.top + 7);
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20224}));
    EXPECT_TRUE(doc->IsModified());
    RoundTrip(before);
}

// A move that leaves the selection off the pasteboard asks; No restores
// the exact coordinates and the undo list stays as it was.
TEST_F(ObjectToolTest, AMoveOutsideAnsweredNoGoesBackExactly) {
    Select({2});
    const auto before = State();
    driver.OnModal([&](kn::ModalLoop& box) { driver.Click(::GetDlgItem(box.window, IDNO)); });
    Drag(At(-40, 0), At(-40 + 330, 0));
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(UndoIds().empty());
}

// A held arrow moves 1, 2, 3 ... 20 units per message and the whole press
// is one Move Selection; Esc during a mouse drag does not cancel it.
TEST_F(ObjectToolTest, AHeldArrowIsOneMoveAndEscDoesNotCancelADrag) {
    Select({2});
    const auto before = State();
    const double left = Bounds(2).left;
    double expected = left;
    VxPreferences().m_dMovement = 0.25;
    for (int i = 1; i <= 22; ++i) {
        ::SendMessageA(view->m_hWnd, WM_KEYDOWN, VK_LEFT, 1);
        expected -= std::min(i, 20) * 0.25;
        ASSERT_DOUBLE_EQ(Bounds(2).left, expected) << i;
    }
    ::SendMessageA(view->m_hWnd, WM_KEYUP, VK_LEFT, 0xC0000001);
    driver.PumpUntilIdle();
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20224}));
    RoundTrip(before);
    // Esc while the mouse is captured: the drag goes on to its release.
    const CRectd r = Bounds(2);
    Press(At(-40, 0));
    MoveTo(At(-30, 0));
    ::SendMessageA(view->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    MoveTo(At(-20, 0));
    Release(At(-20, 0));
    EXPECT_DOUBLE_EQ(Bounds(2).left, r.left + 20);
}

// Guides: released inside, one Adjust Guide Position; outside, one Delete
// Guide; at a crossing the horizontal guide is taken; a failing add puts
// the guide back where it was, with no record.
TEST_F(ObjectToolTest, GuideDragsMoveDeleteAndSurviveAFailedAdd) {
    view->m_bShowGuides = TRUE;
    ASSERT_TRUE(doc->m_guides.fnAddGuide(1, 0, 0, 100.0));   // horizontal at y 100
    ASSERT_TRUE(doc->m_guides.fnAddGuide(0, 1, 130.0, 0));   // vertical at x 130
    ASSERT_TRUE(doc->m_guides.fnAddGuide(1, 0, 0, -100.0));  // horizontal at y -100
    Drain();
    auto before = State();
    // At the crossing (130, 100): the horizontal one moves to y 80.
    Drag(At(130, 100), At(120, 80));
    ASSERT_EQ(doc->m_guides.fnGetHorzCount(), 2);
    EXPECT_EQ(doc->m_guides.fnGetVertCount(), 1);
    EXPECT_NEAR(doc->m_guides.fnGetVert(0).dPos, 130.0, 1e-9);
    bool moved = false;
    for (int i = 0; i < 2; ++i)
        moved |= std::fabs(doc->m_guides.fnGetHorz(i).dPos - 80.0) < 1.0;
    EXPECT_TRUE(moved);
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20243}));
    RoundTrip(before);
    // Out of the canvas: deleted.
    before = State();
    const CRect canvas = view->fnCanvasRect();
    Drag(At(0, -100), CPoint(canvas.left + 20, canvas.top - 3));
    EXPECT_EQ(doc->m_guides.fnGetHorzCount(), 1);
    EXPECT_EQ(UndoIds().back(), 20244u);
    RoundTrip(before);
    // A failing add: the guide is back at its index and position.
    before = State();
    const std::vector<double> order = HorzGuides();
    const size_t records = UndoIds().size();
    Boxes();
    CObjectTool::s_nFailGuideAddNext = 1;
    Drag(At(0, -100), At(0, -60));
    EXPECT_EQ(State(), before);
    EXPECT_EQ(HorzGuides(), order);
    EXPECT_EQ(UndoIds().size(), records);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Not enough memory."})) << "the error is shown";
}

// Ctrl+Alt moves the shadow in the normal display and the objects in
// wireframe.
TEST_F(ObjectToolTest, CtrlAltMovesShadowsInPreviewAndObjectsInWireframe) {
    ASSERT_GE(doc->m_objs.fnAddObj(
                  MakeObj(Obj({Square(-120, 60, 30)}, WithShadow(Filled(0x00FF00), 4, 4, 0x000000, 0, 0))).release(),
                  nullptr),
              0);
    doc->UpdateAllViews(nullptr, 17, nullptr);
    Drain();
    const int shadowed = doc->m_objs.fnGetObjNo() - 1;
    Select({shadowed});
    driver.KeyDown(VK_MENU);
    view->fnSetDisplayMode(VXMODE_PREVIEW);
    Drain();
    auto before = State();
    const CRectd r = Bounds(shadowed);
    Drag(At(-105, 75), At(-95, 80), MK_CONTROL);
    EXPECT_DOUBLE_EQ(Bounds(shadowed).left, r.left) << "the object stays";
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20225}));
    driver.KeyUp(VK_MENU);
    RoundTrip(before);
    view->fnSetDisplayMode(VXMODE_WIREFRAME);
    Drain();
    driver.KeyDown(VK_MENU);
    Drag(At(-120, 67), At(-110, 72), MK_CONTROL);
    driver.KeyUp(VK_MENU);
    EXPECT_DOUBLE_EQ(Bounds(shadowed).left, r.left + 10);
    EXPECT_EQ(UndoIds().back(), 20224u);
}

// The record of a finished drag cannot be made: the objects stay moved and
// the document is marked, so a later close asks.
TEST_F(ObjectToolTest, AMoveWithoutARecordStillMarksTheDocument) {
    Select({2});
    const CRectd r = Bounds(2);
    CVxUndo::s_nFailNewNext = 1;
    Drag(At(-40, 0), At(-30, 0));
    EXPECT_DOUBLE_EQ(Bounds(2).left, r.left + 10);
    EXPECT_TRUE(UndoIds().empty());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(LastError(), (ErrorRecord{1001, VXERR_OBJECTTOOL, 0, 3}));
}

// A typed width waits in the delayed-update timer: the view ignores a
// press meanwhile, and an arrow key applies the width before it moves.
TEST_F(ObjectToolTest, APendingTypedValueIsAppliedBeforeAnArrowMove) {
    Select({2});
    tool->fnUpdateBar(view);
    ::SetDlgItemTextA(tool->m_hWnd, 622, "80");
    ASSERT_TRUE(VxDelayTimer().fnIsOwner(tool));
    ASSERT_TRUE(VxDelayTimer().fnIsRunning());
    EXPECT_TRUE(UndoIds().empty());
    Press(At(-40, 0), MK_SHIFT);
    Release(At(-40, 0), MK_SHIFT);
    EXPECT_EQ(Selection(), (std::vector<int>{2})) << "the press is ignored";
    ::SendMessageA(view->m_hWnd, WM_KEYDOWN, VK_RIGHT, 1);
    ::SendMessageA(view->m_hWnd, WM_KEYUP, VK_RIGHT, 0xC0000001);
    driver.PumpUntilIdle();
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20226, 20224}));
    EXPECT_NEAR(Bounds(2).right - Bounds(2).left, 80, 1e-6);
}

// Handle drags: Keep Aspect on 200 x 100 turns a vertical 10 into 20
// horizontally; 16384 is refused and a selection wider than 16383 can only
// shrink; Shift-rotate steps by 15 degrees with the shown angle wrapping;
// perspective stops at a 0.02-wide edge; a concave or crossed distort is
// refused.
TEST_F(ObjectToolTest, HandleStepsKeepTheirLimits) {
    ASSERT_GE(doc->m_objs.fnAddObj(MakeObj(Obj({PathSpec{{LineNode(-100, -50), LineNode(100, -50), LineNode(100, 50),
                                                          LineNode(-100, 50)},
                                                         1, false}},
                                                Filled(0x808080)))
                                       .release(),
                                   nullptr),
              0);
    const int wide = doc->m_objs.fnGetObjNo() - 1;
    Select({wide});
    CClientDC dc(view);
    tool->fnHideHandles(view, &dc, nullptr);
    tool->fnComputeHandles(view);
    ASSERT_EQ(tool->m_nHandles, 8);
    tool->m_nHitHandle = 2;
    ASSERT_TRUE(tool->fnTrackResize(view, &dc, 0, 10, TRUE));
    EXPECT_DOUBLE_EQ(tool->m_handles[2].x, 120);
    EXPECT_DOUBLE_EQ(tool->m_handles[2].y, 60);
    tool->m_nHitHandle = 5;
    EXPECT_FALSE(tool->fnTrackResize(view, &dc, 10, 0, TRUE)) << "a middle handle with Keep Aspect";
    // 16384 wide is refused, 16383 accepted.
    tool->fnComputeHandles(view);
    tool->m_nHitHandle = 5;
    EXPECT_FALSE(tool->fnTrackResize(view, &dc, 16384 - 200, 0, FALSE));
    EXPECT_TRUE(tool->fnTrackResize(view, &dc, 16383 - 200, 0, FALSE));
    EXPECT_FALSE(tool->fnTrackResize(view, &dc, 0.5, 0, FALSE));
    // Already wider (a frame taken over 16383): only narrower.
    tool->m_handles[1].x = tool->m_handles[2].x = tool->m_handles[0].x + 17000;
    EXPECT_FALSE(tool->fnTrackResize(view, &dc, 1, 0, FALSE));
    EXPECT_TRUE(tool->fnTrackResize(view, &dc, -1, 0, FALSE));
    // Rotation in 15 degree steps; the shown angle wraps 370 to 10.
    tool->fnSetMode(OBJMODE_ROTATE);
    tool->fnHideHandles(view, &dc, nullptr);
    tool->fnComputeHandles(view);
    tool->m_dShownAngle = 355;
    tool->m_nHitHandle = 1;
    const CPointd h = tool->m_handles[1];
    ASSERT_TRUE(tool->fnTrackRotate(view, &dc, 0, -20, TRUE));
    const double turned = tool->m_dDragAngle * 180 / 3.14159265358979;
    EXPECT_NEAR(std::fmod(std::fabs(turned), 15.0), 0.0, 1e-6);
    EXPECT_NEAR(tool->m_dShownAngle, 355 + turned - 360, 1e-6);
    EXPECT_NE(tool->m_handles[1].x, h.x);
    // Perspective: the top-left corner pulled far right stops at 0.02.
    tool->fnSetMode(OBJMODE_PERSPECTIVE);
    tool->fnHideHandles(view, &dc, nullptr);
    tool->fnComputeHandles(view);
    tool->m_nHitHandle = 0;
    ASSERT_TRUE(tool->fnTrackPerspectiveH(view, &dc, 500, 0));
    EXPECT_NEAR(tool->m_handles[1].x - tool->m_handles[0].x, 0.02, 1e-9);
    // Distort: a corner pulled across the frame is refused.
    tool->fnSetMode(OBJMODE_DISTORT);
    tool->fnHideHandles(view, &dc, nullptr);
    tool->fnComputeHandles(view);
    tool->m_nHitHandle = 0;
    EXPECT_FALSE(tool->fnTrackDistort(view, &dc, 300, 150)) << "past the opposite corner: crossed";
    EXPECT_FALSE(tool->fnTrackDistort(view, &dc, 150, 75)) << "inside the frame: concave";
    EXPECT_TRUE(tool->fnTrackDistort(view, &dc, -20, -10));
    tool->fnSetMode(OBJMODE_RESIZE);
}

// IsConvexQuad over the cases that matter.
TEST(ConvexQuad, TellsConvexFromConcaveCrossedAndTooWide) {
    struct Case {
        CPointd p[4];
        BOOL convex;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, TRUE},
        {{{0, 0}, {10, 0}, {3, 3}, {0, 10}}, FALSE},       // concave
        {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, FALSE},     // self-crossing
        {{{0, 0}, {10, 0}, {20, 0}, {0, 10}}, FALSE},      // three in a line
        {{{0, 0}, {16384, 0}, {16384, 10}, {0, 10}}, FALSE}, // too wide
        {{{0, 0}, {16383, 0}, {16383, 10}, {0, 10}}, TRUE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsConvexQuad(c.p[0], c.p[1], c.p[2], c.p[3]), c.convex) << c.p[2].x << "," << c.p[2].y;
}

// The transforms at release, each one undo step that round-trips exactly;
// distorting twice equals distorting once into the final frame.
TEST_F(ObjectToolTest, TransformDragsAreOneStepEachAndRoundTrip) {
    struct Case {
        int mode;
        int handle;
        CPointd to;
        UINT name;
    };
    const Case cases[] = {
        {OBJMODE_RESIZE, 2, {40, 40}, 20226},
        {OBJMODE_ROTATE, 1, {20, 0}, 20227},
        {OBJMODE_SLANT, 1, {35, -30}, 20228},
        {OBJMODE_PERSPECTIVE, 0, {-20, -30}, 20229},
        {OBJMODE_DISTORT, 2, {40, 30}, 20230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Select({0});
        tool->fnSetMode(c.mode);
        Drain();
        doc->fnGetUndoMgr()->fnClearUndo();
        const auto before = State();
        ASSERT_TRUE(tool->fnEnsureHandles(view));
        const CPointd h = tool->m_handles[c.handle];
        Drag(At(h.x, h.y), At(c.to.x, c.to.y));
        EXPECT_EQ(UndoIds(), (std::vector<UINT>{c.name}));
        RoundTrip(before);
        tool->fnSetMode(OBJMODE_RESIZE);
    }
    // Distort twice, then once into the final frame from the start.
    Select({0});
    tool->fnSetMode(OBJMODE_DISTORT);
    Drain();
    const auto start = State();
    ASSERT_TRUE(tool->fnEnsureHandles(view));
    CPointd h = tool->m_handles[2];
    Drag(At(h.x, h.y), At(h.x + 10, h.y + 8));
    h = tool->m_handles[2];
    Drag(At(h.x, h.y), At(h.x + 6, h.y - 4));
    std::vector<PathSpec> twice = Describe(*doc->m_objs.fnGetObj(0)->fnGetGraphics());
    Undo();
    Undo();
    ASSERT_EQ(State(), start);
    tool->fnHideHandles(view, nullptr, nullptr);
    Select({0});
    ASSERT_TRUE(tool->fnEnsureHandles(view));
    h = tool->m_handles[2];
    Drag(At(h.x, h.y), At(h.x + 16, h.y + 4));
    std::vector<PathSpec> once = Describe(*doc->m_objs.fnGetObj(0)->fnGetGraphics());
    ASSERT_EQ(once.size(), twice.size());
    for (size_t p = 0; p < once.size(); ++p) {
        ASSERT_EQ(once[p].nodes.size(), twice[p].nodes.size());
        for (size_t n = 0; n < once[p].nodes.size(); ++n)
            EXPECT_NEAR(once[p].nodes[n].dptNode.x, twice[p].nodes[n].dptNode.x, 1e-6);
    }
}

// No to the outside question after a rotation shows the frame from before
// the drag.
TEST_F(ObjectToolTest, NoAfterARotationShowsTheFrameBeforeTheDrag) {
    Select({2});
    tool->fnSetMode(OBJMODE_ROTATE);
    view->fnSetZoom(-4);
    Drain();
    // The centre far away, so that the turn carries C out of the frame.
    tool->fnEnsureHandles(view);
    const auto before = State();
    CPointd start[4];
    for (int i = 0; i < 4; ++i)
        start[i] = tool->m_handles[i];
    tool->m_center = CPointd(-400, 0);
    driver.OnModal([&](kn::ModalLoop& box) { driver.Click(::GetDlgItem(box.window, IDNO)); });
    const CPointd h = tool->m_handles[1];
    Drag(At(h.x, h.y), At(h.x, h.y + 250));
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(UndoIds().empty());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(tool->m_handles[i].x, start[i].x, 1e-9) << i;
        EXPECT_NEAR(tool->m_handles[i].y, start[i].y, 1e-9) << i;
    }
}

// Typed values: width 300 on 100 x 50 with Keep Aspect shows 150.0 and
// gives one Resize; -30 over 30 turns 300 degrees counter-clockwise;
// position and size together give Resize, then Move Selection.
TEST_F(ObjectToolTest, TypedValuesApplyAsTheirSteps) {
    ASSERT_GE(doc->m_objs.fnAddObj(MakeObj(Obj({PathSpec{{LineNode(-50, -25), LineNode(50, -25), LineNode(50, 25),
                                                          LineNode(-50, 25)},
                                                         1, false}},
                                                Filled(0x808080)))
                                       .release(),
                                   nullptr),
              0);
    const int obj = doc->m_objs.fnGetObjNo() - 1;
    Select({obj});
    tool->fnUpdateBar(view);
    ::SendDlgItemMessageA(tool->m_hWnd, 628, BM_SETCHECK, BST_CHECKED, 0);
    tool->SendMessage(WM_COMMAND, MAKEWPARAM(628, BN_CLICKED), 0);
    ASSERT_TRUE(tool->m_bKeepAspect);
    ::SetDlgItemTextA(tool->m_hWnd, 622, "300");
    char text[32] = {};
    ::GetDlgItemTextA(tool->m_hWnd, 625, text, sizeof text);
    EXPECT_STREQ(text, "150.0");
    tool->SendMessage(WM_COMMAND, IDOK, 0);
    driver.PumpUntilIdle();
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20226}));
    EXPECT_NEAR(Bounds(obj).right - Bounds(obj).left, 300, 1e-6);
    EXPECT_NEAR(Bounds(obj).bottom - Bounds(obj).top, 150, 1e-6);
    tool->m_bKeepAspect = FALSE;
    ::SendDlgItemMessageA(tool->m_hWnd, 628, BM_SETCHECK, BST_UNCHECKED, 0);
    // Size and position typed together.
    doc->fnGetUndoMgr()->fnClearUndo();
    tool->fnUpdateBar(view);
    ::SetDlgItemTextA(tool->m_hWnd, 622, "200");
    ::SetDlgItemTextA(tool->m_hWnd, 616, "-20");
    tool->SendMessage(WM_COMMAND, IDOK, 0);
    driver.PumpUntilIdle();
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20226, 20224}));
    EXPECT_NEAR(Bounds(obj).left, -20 + view->m_rulers.m_origin.x, 1e-6);
    // The angle: 30, then -30 turns 300 degrees counter-clockwise.
    tool->fnSetMode(OBJMODE_ROTATE);
    doc->fnGetUndoMgr()->fnClearUndo();
    ::SetDlgItemTextA(tool->m_hWnd, 629, "30");
    tool->SendMessage(WM_COMMAND, IDOK, 0);
    driver.PumpUntilIdle();
    ::SetDlgItemTextA(tool->m_hWnd, 629, "-30");
    tool->SendMessage(WM_COMMAND, IDOK, 0);
    driver.PumpUntilIdle();
    EXPECT_NEAR(tool->m_dDragAngle, 300.0 / 180 * 3.14159265359, 1e-9);
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20227, 20227}));
    EXPECT_EQ(tool->m_dShownAngle, -30);
}

// The frame marks of every mode (the turn's centre mark with them) after a
// resize, a turn or a corner drag: a full repaint draws them tile by tile,
// a partial repaint across each edge draws pieces again, and taking them
// off at once must give the unmarked picture back, so no piece may differ
// from the frame drawn in one go.
TEST_F(ObjectToolTest, FrameMarksLeaveNothingBehindAfterRepaints) {
    const struct {
        int mode;
        int dx, dy;
    } cases[] = {
        {OBJMODE_RESIZE, 13, 9},
        {OBJMODE_ROTATE, 9, 61},
        {OBJMODE_SLANT, 0, 37},
        {OBJMODE_PERSPECTIVE, 29, 0},
        {OBJMODE_DISTORT, 23, 41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Select({2});
        tool->fnSetMode(c.mode);
        Drain();
        ASSERT_TRUE(tool->fnEnsureHandles(view));
        const CPointd h = tool->m_handles[1];
        Drag(At(h.x, h.y), At(h.x, h.y) + CPoint(c.dx, c.dy));
        ASSERT_EQ(UndoIds().size(), 1u);
        ASSERT_TRUE(tool->fnEnsureHandles(view));

        view->fnInvalidate(nullptr, TRUE, FALSE);
        Drain();
        const kn::Surface shown = Shot();
        // Off and on again without forgetting the frame.
        tool->fnToggleMarks(view, nullptr, FALSE, nullptr);
        const kn::Surface hidden = Shot();
        EXPECT_FALSE(Same(shown, hidden));
        tool->fnToggleMarks(view, nullptr, FALSE, nullptr);
        EXPECT_TRUE(Same(Shot(), shown)) << "drawn whole";

        // Small repaints astride the middle of every frame edge.
        for (int i = 0; i < 4; ++i) {
            const CPointd a = tool->m_handles[i], b = tool->m_handles[(i + 1) % 4];
            const CPoint m = At((a.x + b.x) / 2, (a.y + b.y) / 2);
            view->fnQueueRedraw(CRect(m.x - 7, m.y - 5, m.x + 6, m.y + 9), FALSE);
        }
        Drain();
        EXPECT_TRUE(Same(Shot(), shown)) << "partial repaints";
        tool->fnHideHandles(view, nullptr, nullptr);
        EXPECT_TRUE(Same(Shot(), hidden)) << "hidden after the repaints";
        tool->fnShowHandles(view, nullptr, nullptr);

        Undo();
        doc->fnGetUndoMgr()->fnClearUndo();
    }
}
