#include "vector/paths/NodeDrag.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "vector/paths/PathQuery.h"
#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::Node;
using pathtest::TakeError;
using pathtest::TestPath;

#define EXPECT_PT(p, ex, ey)                                                                                 \
    do {                                                                                                     \
        EXPECT_NEAR((p).x, (ex), 1e-9);                                                                      \
        EXPECT_NEAR((p).y, (ey), 1e-9);                                                                      \
    } while (0)

tagZNODE Make(double x, double y, int type, const tagDPOINT* prev, const tagDPOINT* next) {
    tagZNODE n = Node(x, y);
    n.nNodeType = type;
    if (prev) {
        n.dptCtlPrev = *prev;
        n.bCtlPrev = TRUE;
    }
    if (next) {
        n.dptCtlNext = *next;
        n.bCtlNext = TRUE;
    }
    return n;
}

bool Same(const tagZNODE& a, const tagZNODE& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(NodeDragTest, ControlMovesKeepTheNodeTypes) {
    const tagDPOINT p{-3, 0}, n{6, 0};

    tagZNODE sym = Make(0, 0, NODE_SYMMETRIC, &p, &n);
    ASSERT_EQ(znodeAdjustCtlPrev(nullptr, nullptr, &sym, 1, 2), 1);
    EXPECT_PT(sym.dptCtlPrev, -2, 2);
    EXPECT_PT(sym.dptCtlNext, 5, -2);

    tagZNODE smooth = Make(0, 0, NODE_SMOOTH, &p, &n);
    ASSERT_EQ(znodeAdjustCtlPrev(nullptr, nullptr, &smooth, 3, -3), 1);
    EXPECT_PT(smooth.dptCtlPrev, 0, -3);
    EXPECT_PT(smooth.dptCtlNext, 0, 6); // opposite, length 6 kept
    ASSERT_EQ(znodeAdjustCtlNext(nullptr, nullptr, &smooth, 8, -6), 1);
    EXPECT_PT(smooth.dptCtlNext, 8, 0);
    EXPECT_PT(smooth.dptCtlPrev, -3, 0);

    tagZNODE cusp = Make(0, 0, NODE_CUSP, &p, &n);
    ASSERT_EQ(znodeAdjustCtlNext(nullptr, nullptr, &cusp, 1, 1), 1);
    EXPECT_PT(cusp.dptCtlNext, 7, 1);
    EXPECT_PT(cusp.dptCtlPrev, -3, 0);

    tagZNODE none = Node(0, 0);
    const tagZNODE before = none;
    EXPECT_EQ(znodeAdjustCtlPrev(nullptr, nullptr, &none, 1, 1), 0);
    EXPECT_EQ(znodeAdjustCtlNext(nullptr, nullptr, &none, 1, 1), 0);
    EXPECT_TRUE(Same(none, before));
}

TEST(NodeDragTest, SmoothControlBesideALineSlidesAlongIt) {
    // Node at (10, 0), its only control at (5, 0), a straight segment on to (20, 0).
    const tagDPOINT p{5, 0};
    tagZNODE next = Node(20, 0);
    tagZNODE n = Make(10, 0, NODE_SMOOTH, &p, nullptr);
    ASSERT_EQ(znodeAdjustCtlPrev(nullptr, &next, &n, -2, 3), 1);
    EXPECT_PT(n.dptCtlPrev, 3, 0); // projected onto the extension of the line
    ASSERT_EQ(znodeAdjustCtlPrev(nullptr, &next, &n, 10, 0), 1);
    EXPECT_PT(n.dptCtlPrev, 3, 0); // across the node: stays

    // The mirror case for a next control after a straight segment.
    const tagDPOINT q{15, 0};
    tagZNODE prev = Node(0, 0);
    tagZNODE m = Make(10, 0, NODE_SMOOTH, nullptr, &q);
    ASSERT_EQ(znodeAdjustCtlNext(&prev, nullptr, &m, 1, -4), 1);
    EXPECT_PT(m.dptCtlNext, 16, 0);
}

TEST(NodeDragTest, MovingANodeRealignsSmoothNeighboursOfStraightSegments) {
    // Path: A (smooth) - curve - N (smooth, previous control only) - line - B (smooth).
    const tagDPOINT ap{-5, 0}, np{10, 4}, bn{25, 5};
    TestPath path({Make(0, 0, NODE_SMOOTH, &ap, nullptr), Make(10, 0, NODE_SMOOTH, &np, nullptr),
                   Make(20, 0, NODE_SMOOTH, nullptr, &bn)},
                  false);
    ASSERT_EQ(zpathAdjustNode(path.get(), 1, 0, 10), 1);
    EXPECT_PT(path[1].dptNode, 10, 10);
    // N's previous control turns straight away from B, keeping its length 4.
    const double dx = 10 - 20, dy = 10 - 0, len = std::hypot(dx, dy);
    EXPECT_PT(path[1].dptCtlPrev, 10 + 4 * dx / len, 10 + 4 * dy / len);
    // B's control turns away from N (length 5 kept).
    const double bl = std::hypot(5, 5);
    EXPECT_PT(path[2].dptCtlNext, 20 - bl * dx / len, 0 - bl * dy / len);
    // The segment from A is a curve: A keeps its control.
    EXPECT_PT(path[0].dptCtlPrev, -5, 0);

    // Moving B drags nothing but B and the control of N that faces the line.
    TestPath back({Node(0, 0), Make(10, 0, NODE_SMOOTH, &np, nullptr), Node(20, 0)}, false);
    ASSERT_EQ(zpathAdjustNode(back.get(), 2, 0, -10), 1);
    const double ex = 10 - 20, ey = 0 - (-10), el = std::hypot(ex, ey);
    EXPECT_PT(back[1].dptCtlPrev, 10 + 4 * ex / el, 4 * ey / el);
    EXPECT_PT(back[1].dptNode, 10, 0);
}

TEST(NodeDragTest, DraggingTheMiddleOfACurve) {
    const tagDPOINT sn{3, -6}, ep{7, -6};
    TestPath path({Make(0, 0, NODE_CUSP, nullptr, &sn), Make(10, 0, NODE_CUSP, &ep, nullptr)}, false);
    tagDPOINT before, after;
    GetBezierPoint(&path[0], &path[1], 0.5, &before);
    tagHITINFO hit{HIT_SEGMENT, before, 0.5, 0, 0, 1};
    ASSERT_EQ(zpathAdjustSegment(path.get(), &hit, 4, 0), 1);
    EXPECT_PT(path[0].dptCtlNext, 3 + 16.0 / 3, -6);
    EXPECT_PT(path[1].dptCtlPrev, 7 + 16.0 / 3, -6);
    GetBezierPoint(&path[0], &path[1], 0.5, &after);
    EXPECT_NEAR(after.x - before.x, 4, 1e-9);
    EXPECT_NEAR(after.y - before.y, 0, 1e-9);

    // Near an end the drag is damped: at t = 0.05 the point moves a quarter.
    TestPath damped({Make(0, 0, NODE_CUSP, nullptr, &sn), Make(10, 0, NODE_CUSP, &ep, nullptr)}, false);
    GetBezierPoint(&damped[0], &damped[1], 0.05, &before);
    ASSERT_EQ(znodeAdjustSegment(nullptr, &damped[0], &damped[1], nullptr, 0.05, 0, 8), 1);
    GetBezierPoint(&damped[0], &damped[1], 0.05, &after);
    EXPECT_NEAR(after.y - before.y, 2, 1e-9);
}

TEST(NodeDragTest, SegmentDragsThatChangeNothing) {
    const tagDPOINT sn{3, -6}, ep{7, -6};
    struct Case {
        double t, dx, dy;
    } cases[] = {{0.0, 4, 0}, {1.0, 4, 0}, {-0.2, 4, 0}, {1.5, 4, 0}, {0.5, 30000, 0}, {0.5, 0, -25000}};
    for (const Case& k : cases) {
        TestPath path({Make(0, 0, NODE_CUSP, nullptr, &sn), Make(10, 0, NODE_CUSP, &ep, nullptr)}, false);
        const tagZNODE s = path[0], e = path[1];
        tagHITINFO hit{HIT_SEGMENT, {5, -4}, k.t, 0, 0, 1};
        EXPECT_EQ(zpathAdjustSegment(path.get(), &hit, k.dx, k.dy), 1) << k.t; // valid arguments
        EXPECT_TRUE(Same(path[0], s) && Same(path[1], e)) << k.t << " " << k.dx << " " << k.dy;
        EXPECT_EQ(znodeAdjustSegment(nullptr, &path[0], &path[1], nullptr, k.t, k.dx, k.dy), 0);
    }
    // A symmetric start node's mirrored control counts against the limit too.
    const tagDPOINT sp{-31000, 0};
    TestPath sym({Make(0, 0, NODE_SYMMETRIC, &sp, &sn), Make(10, 0, NODE_CUSP, &ep, nullptr)}, false);
    EXPECT_EQ(znodeAdjustSegment(nullptr, &sym[0], &sym[1], nullptr, 0.5, 1000, 0), 0);
    EXPECT_EQ(znodeAdjustSegment(nullptr, &sym[0], &sym[1], nullptr, 0.5, -1000, 0), 1);
    EXPECT_PT(sym[0].dptCtlPrev, -31000 + 4000.0 / 3, 0); // mirrored
}

TEST(NodeDragTest, MovingSelectedNodes) {
    // Node 0 alone selected on a closed path whose closing segment is straight
    // and whose last node is smooth: as zpathAdjustNode would.
    const tagDPOINT lp{7, 12}, n0{3, -2};
    auto square = [&] {
        return TestPath({Make(0, 0, NODE_CUSP, nullptr, &n0), Node(10, 0), Node(10, 10),
                         Make(0, 10, NODE_SMOOTH, &lp, nullptr)},
                        true);
    };
    TestPath selected = square(), single = square();
    selected[0].bSelected = 1;
    single[0].bSelected = 1;
    ASSERT_EQ(zpathAdjustSelNodes(selected.get(), 2, -3), 1);
    ASSERT_EQ(zpathAdjustNode(single.get(), 0, 2, -3), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Same(selected[i], single[i])) << i;
    EXPECT_PT(selected[0].dptNode, 2, -3);
    EXPECT_GT(std::fabs(selected[3].dptCtlPrev.x - 7), 0.1); // realigned

    // The last two nodes of an open path move together; nothing else changes,
    // and the run's first node turns its next control away from the straight
    // segment before it.
    const tagDPOINT fn{25, 5};
    TestPath open({Node(0, 0), Node(10, 0), Make(20, 0, NODE_SMOOTH, nullptr, &fn), Node(30, 0)}, false);
    open[2].bSelected = 1;
    open[3].bSelected = 1;
    const tagZNODE n0copy = open[0], n1copy = open[1];
    ASSERT_EQ(zpathAdjustSelNodes(open.get(), 0, 10), 1);
    EXPECT_TRUE(Same(open[0], n0copy) && Same(open[1], n1copy));
    EXPECT_PT(open[2].dptNode, 20, 10);
    EXPECT_PT(open[3].dptNode, 30, 10);
    EXPECT_PT(open[3].dptCtlNext, 30, 10);
    const double dx = 20 - 10, dy = 10 - 0, len = std::hypot(dx, dy), l = std::hypot(5, 5);
    EXPECT_PT(open[2].dptCtlNext, 20 + l * dx / len, 10 + l * dy / len);

    // No node selected: nothing moves.
    TestPath still({Node(0, 0), Node(10, 0)}, true);
    ASSERT_EQ(zpathAdjustSelNodes(still.get(), 5, 5), 1);
    EXPECT_PT(still[0].dptNode, 0, 0);
}

TEST(NodeDragTest, PathLevelArgumentChecks) {
    TestPath path({Node(0, 0), Node(10, 0)}, false);
    EXPECT_EQ(zpathAdjustNode(path.get(), 2, 1, 1), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
    EXPECT_EQ(zpathAdjustCtlPrev(nullptr, 0, 1, 1), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
    EXPECT_EQ(zpathAdjustCtlNext(path.get(), -1, 1, 1), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
    EXPECT_EQ(zpathAdjustSegment(path.get(), nullptr, 1, 1), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
    tagHITINFO closing{HIT_SEGMENT, {5, 0}, 0.5, 0, 1, 0};
    EXPECT_EQ(zpathAdjustSegment(path.get(), &closing, 1, 1), 0); // no closing segment on an open path
    EXPECT_EQ(TakeError(), "4026/2/71000");
    EXPECT_EQ(zpathAdjustSelNodes(nullptr, 1, 1), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
    // A refused node-level move is no path-level failure.
    EXPECT_EQ(zpathAdjustCtlPrev(path.get(), 0, 1, 1), 1);
    EXPECT_EQ(TakeError(), "none");
}

} // namespace
