// The node editor on a headless window: every drag gesture given back
// byte for byte, the screen after node drags, insertions, deletions and
// type changes, selection feedback, and what does nothing.

#include <functional>
#include <string>
#include <vector>

#include "vector/paths/objects/interactive/CzAdjustPath.h"
#include "vector/paths/objects/tests/InteractiveSupport.h"

namespace {

using itest::Canvas;
using itest::Host;
using itest::Smooth;
using pathtest::Fill;
using pathtest::Line;
using pathtest::PathProbe;
using pathtest::RaisesMemory;

// The editor with its styles and gesture state in reach.
struct Editor : CzAdjustPath {
    using CzAdjustPath::CzAdjustPath;
    using CzAdjustPath::fnGetPathView;
    using CzAdjustPath::m_nCtl;
    using CzAdjustPath::m_nCtlE;
    using CzAdjustPath::m_nCtlS;
    bool GestureClear() const { return m_nCtl == 0 && m_nCtlS == 0 && m_nCtlE == 0; }
};

tagHITINFO Hit(int nType, int nNode, int nNext = 0, double t = 0.0, tagDPOINT at = {0, 0}) {
    tagHITINFO h{};
    h.nHitType = nType;
    h.dptHit = at;
    h.dT = t;
    h.nPath = 0;
    h.nNode = nNode;
    h.nNextNode = nNext;
    return h;
}

// A closed path at whole coordinates: a cusp, a symmetric node, a cusp and
// a straight corner.
void Shape(CzPath& path) {
    Fill(path,
         {Smooth(40, 40, -10, 20, 30, -10), Smooth(150, 50, -20, -20, 20, 20, NODE_SYMMETRIC),
          Smooth(120, 120, 20, 10, -30, 0), Line(50, 110)},
         true);
}

class AdjustPathTest : public ::testing::Test {
protected:
    AdjustPathTest() : host(&canvas.wnd), editor(&host) { paths.fnAddPath(new CzPath); }
    CzPath& path() { return *paths.fnGetPath(0); }
    CDC* dc() { return &canvas.dc; }
    // The screen of a node-adjust tool over the path: its outline off the
    // handles, then the node handles and the standard control handles.
    void ShowPath(const std::vector<int>& selected) {
        ed->fnGetPathView(&ed->m_ldPath)->fnDrawPath(dc(), &path(), TRUE);
        ed->fnDrawSelectionUI(dc(), &paths, nullptr, TRUE);
        for (int i : selected)
            ed->fnSelectNode(dc(), &paths, 0, i, FALSE);
    }
    // Removes every handle, the queued repaints done.
    void HideHandles() {
        ed->fnClearSelectionUI(dc(), &paths, nullptr, FALSE);
        pHost->Flush(dc());
    }

    Canvas canvas;
    Host host;
    Editor editor;
    CzPaths paths;
    // A view at twice the size, scrolled, and its editor. (A drag there and
    // back gives the controls back within rounding, so the zoom keeps whole
    // coordinates off the half pixels.)
    itest::ZoomHost zoomed{&canvas.wnd, 2.0, CPointd(20, 20)};
    Editor zoomedEditor{&zoomed};
    // The host and editor ShowPath and HideHandles use.
    Host* pHost = &host;
    Editor* ed = &editor;
};

TEST_F(AdjustPathTest, EveryDragThereAndBackGivesTheSurfaceBack) {
    struct Case {
        const char* name;
        std::vector<int> selected;
        tagHITINFO hit;
    };
    const Case cases[] = {
        {"curved segment", {}, Hit(HIT_SEGMENT, 0, 1, 0.5, {95, 30})},
        {"one selected cusp", {2}, Hit(HIT_NODE, 2)},
        {"one selected symmetric node", {1}, Hit(HIT_NODE, 1)},
        {"two selected nodes", {0, 1}, Hit(HIT_NODE, 1)},
        {"previous control of a cusp", {0}, Hit(HIT_CTLPREV, 0)},
        {"next control of a symmetric node", {1}, Hit(HIT_CTLNEXT, 1)},
        {"previous control, controls not yet shown", {}, Hit(HIT_CTLPREV, 2)},
    };
    const CPointd steps[] = {{3, 2}, {5, -4}, {-8, 2}};
    for (bool bZoomed : {false, true}) {
        pHost = bZoomed ? &zoomed : &host;
        ed = bZoomed ? &zoomedEditor : &editor;
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (bZoomed ? ", zoomed" : "");
            canvas.Reset();
            Shape(path());
            ShowPath(c.selected);
            pHost->Flush(dc());
            const CzPath original = path();
            const std::vector<uint32_t> before = canvas.Pixels();
            ed->fnDrawAdjustUI(dc(), &paths, c.hit);
            std::vector<uint32_t> during;
            for (const CPointd& step : steps) {
                ed->fnAdjust(dc(), &paths, c.hit, step);
                if (during.empty())
                    during = canvas.Pixels();
            }
            if (!bZoomed) { // zoomed, part of the shape lies outside the window
                EXPECT_NE(during, before) << name << ": the first step shows";
            }
            ed->fnClearAdjustUI(dc(), &paths, c.hit);
            EXPECT_TRUE(ed->GestureClear()) << name;
            EXPECT_TRUE(pHost->queued.empty()) << name;
            EXPECT_EQ(path(), original) << name;
            EXPECT_EQ(canvas.Pixels(), before) << name;
            HideHandles();
        }
    }
}

TEST_F(AdjustPathTest, DraggingAControlOfAClosedOneNodePathThereAndBack) {
    // The node's segment runs from the node to itself.
    Fill(path(), {Smooth(100, 75, 40, 50, 40, -50)}, true);
    ShowPath({0});
    const std::vector<uint32_t> before = canvas.Pixels();
    const tagHITINFO hit = Hit(HIT_CTLNEXT, 0);
    editor.fnDrawAdjustUI(dc(), &paths, hit);
    editor.fnAdjust(dc(), &paths, hit, CPointd(10, -6));
    editor.fnAdjust(dc(), &paths, hit, CPointd(-10, 6));
    editor.fnClearAdjustUI(dc(), &paths, hit);
    EXPECT_EQ(canvas.Pixels(), before);

    // Away from the node's handle the outline is the moved loop.
    editor.fnDrawAdjustUI(dc(), &paths, hit);
    editor.fnAdjust(dc(), &paths, hit, CPointd(15, -10));
    editor.fnClearAdjustUI(dc(), &paths, hit);
    const CRect handle = host.fnGetNodeRect(path().fnGetNode(0));
    HideHandles();
    Canvas fresh;
    Host freshHost(&fresh.wnd);
    freshHost.fnSetLogDraw(editor.m_ldPath);
    freshHost.fnDrawPath(&fresh.dc, &path(), TRUE);
    const std::vector<uint32_t> want = fresh.Pixels(), got = canvas.Pixels();
    for (int y = 0; y < itest::kH; ++y)
        for (int x = 0; x < itest::kW; ++x) {
            if (!handle.PtInRect(CPoint(x, y))) {
                ASSERT_EQ(got[y * itest::kW + x], want[y * itest::kW + x]) << x << "," << y;
            }
        }
}

TEST_F(AdjustPathTest, OneSelectedNodeKeepsTheOutlineOffTheHandles) {
    Shape(path());
    ShowPath({1});
    const std::vector<uint32_t> before = canvas.Pixels();
    const tagHITINFO hit = Hit(HIT_NODE, 1);
    editor.fnDrawAdjustUI(dc(), &paths, hit);
    editor.fnAdjust(dc(), &paths, hit, CPointd(-6, 9));
    // The handles of nodes 0 and 2, whose segments were drawn again.
    for (int i : {0, 2}) {
        const CRect sq = host.fnGetNodeRect(path().fnGetNode(i));
        for (int y = sq.top; y < sq.bottom; ++y)
            for (int x = sq.left; x < sq.right; ++x)
                EXPECT_EQ(canvas.surface->Pixel(x, y), before[y * itest::kW + x])
                    << i << ": " << x << "," << y;
    }
    editor.fnClearAdjustUI(dc(), &paths, hit);
}

TEST_F(AdjustPathTest, MovingANodeBesideAStraightSegmentRedrawsTheSmoothNeighboursFarSegment) {
    // Node 2 is joined to the smooth node 3 by a straight segment; node 3's
    // far segment, to node 0, is curved.
    Fill(path(),
         {Smooth(40, 40, -10, 30, 30, -10), Smooth(150, 50, -20, -20, 0, 0), Line(130, 110),
          Smooth(50, 110, 0, 0, -20, 0, NODE_SMOOTH)},
         true);
    path().pNode[1].bCtlNext = 0;
    path().pNode[3].bCtlPrev = 0; // the straight segment from node 2; the next control on its line
    ShowPath({2});
    const CzNode farBefore = *path().fnGetNode(3);
    const tagHITINFO hit = Hit(HIT_NODE, 2);
    editor.fnDrawAdjustUI(dc(), &paths, hit);
    editor.fnAdjust(dc(), &paths, hit, CPointd(10, -40));
    editor.fnClearAdjustUI(dc(), &paths, hit);
    ASSERT_NE(*path().fnGetNode(3), farBefore) << "the smooth neighbour turned its controls";
    HideHandles();

    Canvas fresh;
    Host freshHost(&fresh.wnd);
    freshHost.fnSetLogDraw(editor.m_ldPath);
    freshHost.fnDrawPath(&fresh.dc, &path(), TRUE);
    EXPECT_EQ(canvas.Pixels(), fresh.Pixels());
}

TEST_F(AdjustPathTest, StepsBelowTheToleranceAndStraightSegmentsDoNothing) {
    Shape(path());
    ShowPath({2});
    const CzPath original = path();
    const std::vector<uint32_t> before = canvas.Pixels();
    editor.fnAdjust(dc(), &paths, Hit(HIT_NODE, 2), CPointd(1e-7, -1e-7));
    editor.fnAdjust(dc(), &paths, Hit(HIT_SEGMENT, 0, 1, 0.5), CPointd(1e-7, -1e-7));
    EXPECT_EQ(path(), original);
    EXPECT_EQ(canvas.Pixels(), before);
    // A straight segment is not dragged.
    path().pNode[2].bCtlNext = 0;
    path().pNode[3].bCtlPrev = 0;
    const CzPath straight = path();
    editor.fnAdjust(dc(), &paths, Hit(HIT_SEGMENT, 2, 3, 0.5, {85, 115}), CPointd(5, 5));
    EXPECT_EQ(path(), straight);
    EXPECT_EQ(canvas.Pixels(), before);
    editor.fnAdjust(dc(), &paths, Hit(HIT_NODE, 2), CPointd(0, 2e-6));
    EXPECT_NEAR(path().fnGetNode(2)->dptNode.y, 120 + 2e-6, 1e-12);
}

// The screen a fresh drawing gives of the path: its outline, the one
// selected node's handle and control handles.
std::vector<uint32_t> FreshScreen(Editor& like, CzPath& path, int nSelected, bool bExclude) {
    Canvas fresh;
    Host host(&fresh.wnd);
    host.fnSetLogDraw(like.m_ldPath);
    host.fnDrawPath(&fresh.dc, &path, bExclude);
    if (nSelected >= 0) {
        host.fnSetLogDraw(like.m_ldNode);
        host.fnDrawNode(&fresh.dc, &path, nSelected);
        host.fnSetLogDraw(like.m_ldCtl);
        host.fnDrawCtl(&fresh.dc, path.fnGetNode(nSelected), HD_CTLPREV | HD_CTLNEXT);
    }
    return fresh.Pixels();
}

TEST_F(AdjustPathTest, AddingANodeDrawsBothNewSegmentsAndSelectsIt) {
    // A closed square of straight sides, its outline drawn as the editor
    // draws single segments.
    Fill(path(), {Line(30, 30), Line(160, 30), Line(160, 120), Line(30, 120)}, true);
    editor.fnGetPathView(&editor.m_ldPath)->fnDrawPath(dc(), &path(), FALSE);
    const std::vector<uint32_t> before = canvas.Pixels();
    editor.fnAddNode(dc(), &paths, Hit(HIT_SEGMENT, 2, 2, 0.5, {95, 120}));
    EXPECT_EQ(path().fnGetNodeNo(), 4) << "equal node indices do nothing";
    EXPECT_EQ(canvas.Pixels(), before);

    // On the closing segment: the second new segment ends at node 0.
    editor.fnAddNode(dc(), &paths, Hit(HIT_SEGMENT, 3, 0, 0.5, {30, 75}));
    ASSERT_EQ(path().fnGetNodeNo(), 5);
    EXPECT_EQ(path().fnGetNode(4)->dptNode.y, 75.0);
    EXPECT_TRUE(path().fnGetNode(4)->bSelected);
    EXPECT_EQ(path().fnGetSelNodeNo(), 1);
    EXPECT_EQ(canvas.Pixels(), FreshScreen(editor, path(), 4, false));
}

TEST_F(AdjustPathTest, AddingANodeAfterAnEditThatLeftTheBoundsStale) {
    Fill(path(), {Smooth(30, 40, 0, 0, 40, -30), Line(170, 60), Line(100, 130)}, false);
    path().fnGetBoundingRect();
    path().fnAdjustNode(2, CPointd(20, 5));
    ASSERT_TRUE(static_cast<PathProbe&>(path()).m_bRecalcBound) << "the edit left the cache stale";
    editor.fnGetPathView(&editor.m_ldPath)->fnDrawPath(dc(), &path(), FALSE);
    editor.fnAddNode(dc(), &paths, Hit(HIT_SEGMENT, 1, 2, 0.5, {145, 97.5}));
    ASSERT_EQ(path().fnGetNodeNo(), 4);
    EXPECT_EQ(canvas.Pixels(), FreshScreen(editor, path(), 2, false));
}

TEST_F(AdjustPathTest, DeletingANodeOfAClosedTwoNodePathLeavesItsSegmentToItself) {
    Fill(path(), {Smooth(60, 75, 40, 40, 40, -40), Smooth(140, 75, -40, -40, -40, 40)}, true);
    ShowPath({});
    const CRect gone = host.fnGetNodeRect(path().fnGetNode(1));
    editor.fnSubtractNode(dc(), &paths, 0, 1);
    host.Flush(dc());
    ASSERT_EQ(path().fnGetNodeNo(), 1);
    Canvas fresh;
    Host freshHost(&fresh.wnd);
    freshHost.fnSetLogDraw(editor.m_ldPath);
    freshHost.fnDrawPath(&fresh.dc, &path(), TRUE);
    freshHost.fnSetLogDraw(editor.m_ldNode);
    freshHost.fnDrawPathNodes(&fresh.dc, &path(), FALSE);
    EXPECT_GT(fresh.Changed(), 50) << "the loop is drawn";
    const std::vector<uint32_t> want = fresh.Pixels(), got = canvas.Pixels();
    for (int y = 0; y < itest::kH; ++y)
        for (int x = 0; x < itest::kW; ++x) {
            if (!gone.PtInRect(CPoint(x, y))) {
                ASSERT_EQ(got[y * itest::kW + x], want[y * itest::kW + x]) << x << "," << y;
            }
        }
}

TEST_F(AdjustPathTest, TypeChangesThatChangeNothingDrawNothing) {
    Fill(path(), {Smooth(40, 40, 0, 0, 30, 0), Smooth(150, 60, -30, 0, 0, 0), Line(100, 130)}, false);
    ShowPath({});
    const std::vector<uint32_t> before = canvas.Pixels();
    editor.fnChangeSegmentType(dc(), &paths, 0, 0, SEGMENT_LINE);
    editor.fnChangeNodeType(dc(), &paths, 0, 1, NODE_CUSP);
    EXPECT_EQ(canvas.Pixels(), before);
    EXPECT_TRUE(host.queued.empty());

    editor.fnChangeSegmentType(dc(), &paths, 0, 1, SEGMENT_LINE);
    EXPECT_EQ(path().fnQuerySegmentType(0, 1), SEGMENT_LINE);
    HideHandles();
    EXPECT_EQ(canvas.Pixels(), FreshScreen(editor, path(), -1, true));
}

TEST_F(AdjustPathTest, ControlHandlesShowOnlyForExactlyOneSelectedNode) {
    Shape(path());
    ShowPath({});
    const CzNode* n1 = path().fnGetNode(1);
    const CPoint ctl = host.fnGetCtlNextPos(n1);
    editor.fnSelectNode(dc(), &paths, 0, 1, FALSE);
    EXPECT_EQ(n1->nHitDetail & 6, 6);
    EXPECT_FALSE(canvas.IsPattern(ctl.x, ctl.y)) << "its next control handle";
    editor.fnSelectNode(dc(), &paths, 0, 2, FALSE);
    for (int i = 0; i < path().fnGetNodeNo(); ++i)
        EXPECT_EQ(path().fnGetNode(i)->nHitDetail & 6, 0) << i;
    EXPECT_TRUE(canvas.IsPattern(ctl.x, ctl.y));
    editor.fnDeselectNode(dc(), &paths, 0, 1);
    EXPECT_EQ(path().fnGetNode(2)->nHitDetail & 6, 6) << "node 2 is the one selected now";

    editor.fnSelectNodesByRect(dc(), &paths, CRectd(0, 0, 200, 150), FALSE);
    EXPECT_EQ(path().fnGetSelNodeNo(), 4);
    editor.fnDeselectAllNodes(dc(), &paths);
    EXPECT_EQ(paths.fnGetSelNodeNo(), 0);
    HideHandles();
    EXPECT_EQ(canvas.Pixels(), FreshScreen(editor, path(), -1, true));
}

TEST_F(AdjustPathTest, BadIndicesAndAMissingDrawerRaise) {
    Shape(path());
    EXPECT_TRUE(RaisesMemory([&] { editor.fnAdjust(dc(), &paths, Hit(HIT_CTLNEXT, 9), CPointd(1, 1)); }));
    tagHITINFO other = Hit(HIT_SEGMENT, 0, 1, 0.5);
    other.nPath = 3;
    EXPECT_TRUE(RaisesMemory([&] { editor.fnDrawAdjustUI(dc(), &paths, other); }));
    EXPECT_TRUE(RaisesMemory([&] { editor.fnSubtractNode(dc(), &paths, 0, -1); }));
    Editor none(nullptr);
    EXPECT_TRUE(RaisesMemory([&] { none.fnGetView(); }));
    Host windowless(nullptr);
    EXPECT_TRUE(RaisesMemory([&] { editor.fnSetPathView(&windowless); }));
}

} // namespace

namespace {

// A node drag in the middle of its gesture, on a white view, for a person
// to look at: the outline follows the node, with no trace of where it was.
TEST(AdjustPathSnapshot, ANodeDragInTheMiddle) {
    Canvas canvas;
    canvas.Clear(RGB(255, 255, 255));
    itest::WhiteHost host(&canvas.wnd);
    Editor editor(&host);
    CzPaths paths;
    paths.fnAddPath(new CzPath);
    Shape(*paths.fnGetPath(0));
    editor.fnGetPathView(&editor.m_ldPath)->fnDrawPath(&canvas.dc, paths.fnGetPath(0), TRUE);
    editor.fnDrawSelectionUI(&canvas.dc, &paths, nullptr, TRUE);
    editor.fnSelectNode(&canvas.dc, &paths, 0, 1, FALSE);
    const tagHITINFO hit = Hit(HIT_NODE, 1);
    editor.fnDrawAdjustUI(&canvas.dc, &paths, hit);
    for (int i = 0; i < 6; ++i)
        editor.fnAdjust(&canvas.dc, &paths, hit, CPointd(-4, 5));
    // Nothing is left where the node started.
    for (int y = 45; y < 56; ++y)
        for (int x = 145; x < 156; ++x)
            EXPECT_EQ(canvas.At(x, y), RGB(255, 255, 255)) << x << "," << y;
    canvas.Save("adjustpath-node-drag.png");
    editor.fnClearAdjustUI(&canvas.dc, &paths, hit);
}

} // namespace
