#include "vector/paths/NodeEdit.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "vector/paths/PathQuery.h"
#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::CurveNode;
using pathtest::Node;
using pathtest::SparePath;
using pathtest::TakeError;
using pathtest::TestPath;

#define EXPECT_PT(p, ex, ey)                                                                                 \
    do {                                                                                                     \
        EXPECT_NEAR((p).x, (ex), 1e-9);                                                                      \
        EXPECT_NEAR((p).y, (ey), 1e-9);                                                                      \
    } while (0)

// A node at (x, y) with the given controls, each active when given.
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

TEST(NodeEditTest, CuspWithBothControlsTurnsOntoTheirMeanDirection) {
    // Previous control at 90 degrees (length 2), next control at 0 degrees (length 4).
    const tagDPOINT prev{5, 7}, next{9, 5};
    const double c = std::cos(3.14159265359 * 0.75), s = std::sin(3.14159265359 * 0.75);

    tagZNODE n = Make(5, 5, NODE_CUSP, &prev, &next);
    ASSERT_EQ(znodeChangeNodeType(nullptr, nullptr, &n, NODE_SYMMETRIC), 1);
    EXPECT_EQ(n.nNodeType, NODE_SYMMETRIC);
    EXPECT_PT(n.dptCtlPrev, 5 + 3 * c, 5 + 3 * s); // 135 degrees, length 3
    EXPECT_PT(n.dptCtlNext, 5 - 3 * c, 5 - 3 * s); // 315 degrees
    EXPECT_PT(n.dptNode, 5, 5);

    tagZNODE m = Make(5, 5, NODE_CUSP, &prev, &next);
    ASSERT_EQ(znodeChangeNodeType(nullptr, nullptr, &m, NODE_SMOOTH), 1);
    EXPECT_EQ(m.nNodeType, NODE_SMOOTH);
    EXPECT_PT(m.dptCtlPrev, 5 + 2 * c, 5 + 2 * s); // lengths kept
    EXPECT_PT(m.dptCtlNext, 5 - 4 * c, 5 - 4 * s);

    tagZNODE k = Make(5, 5, NODE_CUSP, &prev, &next);
    ASSERT_EQ(znodeChangeNodeType(nullptr, nullptr, &k, NODE_CUSP), 1);
    EXPECT_PT(k.dptCtlPrev, 5, 7);
    EXPECT_PT(k.dptCtlNext, 9, 5);
}

TEST(NodeEditTest, NodeTypeConversionRules) {
    const tagDPOINT p1{-2, 1}, n1{4, 3}, n2{3, 4};
    const tagZNODE neighbour = Node(0, 10);

    // Smooth to symmetric: both controls become N +- (v - w) / 2.
    tagZNODE a = Make(0, 0, NODE_SMOOTH, &p1, &n1);
    ASSERT_EQ(znodeChangeNodeType(nullptr, nullptr, &a, NODE_SYMMETRIC), 1);
    EXPECT_PT(a.dptCtlNext, 3, 1);
    EXPECT_PT(a.dptCtlPrev, -3, -1);

    // A smooth node with one control cannot become symmetric.
    tagZNODE b = Make(0, 0, NODE_SMOOTH, nullptr, &n1);
    const tagZNODE before = b;
    EXPECT_EQ(znodeChangeNodeType(nullptr, nullptr, &b, NODE_SYMMETRIC), 0);
    EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0);
    EXPECT_EQ(znodeChangeNodeType(nullptr, nullptr, &b, NODE_CUSP), 1);
    EXPECT_EQ(b.nNodeType, NODE_CUSP);

    // A cusp with only a next control: turned opposite the previous node, its
    // length kept; a cusp without controls cannot change at all.
    tagZNODE c = Make(0, 0, NODE_CUSP, nullptr, &n2);
    tagZNODE prevNode = neighbour;
    ASSERT_EQ(znodeChangeNodeType(&prevNode, nullptr, &c, NODE_SMOOTH), 1);
    EXPECT_PT(c.dptCtlNext, 0, -5);
    EXPECT_EQ(c.nNodeType, NODE_SMOOTH);
    tagZNODE d = Make(0, 0, NODE_CUSP, nullptr, &n2);
    EXPECT_EQ(znodeChangeNodeType(nullptr, nullptr, &d, NODE_SYMMETRIC), 0);
    tagZNODE e = Make(0, 0, NODE_CUSP, &n2, nullptr);
    tagZNODE nextNode = neighbour;
    ASSERT_EQ(znodeChangeNodeType(nullptr, &nextNode, &e, NODE_SMOOTH), 1);
    EXPECT_PT(e.dptCtlPrev, 0, -5);
    tagZNODE f = Node(0, 0);
    EXPECT_EQ(znodeChangeNodeType(nullptr, nullptr, &f, NODE_SMOOTH), 0);

    // Symmetric to anything: only the type changes; unknown targets are refused.
    tagZNODE g = Make(0, 0, NODE_SYMMETRIC, &p1, &n1);
    ASSERT_EQ(znodeChangeNodeType(nullptr, nullptr, &g, NODE_CUSP), 1);
    EXPECT_EQ(g.nNodeType, NODE_CUSP);
    EXPECT_PT(g.dptCtlPrev, -2, 1);
    EXPECT_EQ(znodeChangeNodeType(nullptr, nullptr, &g, 3), 0);
    EXPECT_EQ(g.nNodeType, NODE_CUSP);
}

TEST(NodeEditTest, ConvertibleTypesTable) {
    const tagDPOINT c{1, 1};
    struct Case {
        int type;
        bool prev, next;
        int expected;
    } cases[] = {
        {NODE_SYMMETRIC, true, true, 7}, {NODE_SYMMETRIC, false, false, 7},
        {NODE_SMOOTH, true, true, 7},    {NODE_SMOOTH, false, true, 6},
        {NODE_CUSP, true, true, 7},      {NODE_CUSP, true, false, 6},
        {NODE_CUSP, false, false, 4},    {3, true, true, 0},
    };
    for (const Case& k : cases) {
        TestPath path({Make(0, 0, k.type, k.prev ? &c : nullptr, k.next ? &c : nullptr)}, false);
        EXPECT_EQ(zpathQueryConvertableNodeTypes(path.get(), 0), k.expected) << k.type << k.prev << k.next;
        EXPECT_EQ(TakeError(), "none");
    }
    TestPath path({{0, 0}}, false);
    EXPECT_EQ(zpathQueryConvertableNodeTypes(path.get(), 1), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
}

TEST(NodeEditTest, PathLevelConversionRecordsOnlyArgumentFaults) {
    const tagDPOINT c{1, 1};
    TestPath path({Make(0, 0, NODE_SMOOTH, nullptr, &c), Node(10, 0)}, false);
    EXPECT_EQ(zpathChangeNodeType(path.get(), 0, NODE_SYMMETRIC), 0); // refused
    EXPECT_EQ(TakeError(), "none");
    EXPECT_EQ(zpathChangeNodeType(path.get(), 2, NODE_CUSP), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
    EXPECT_EQ(zpathChangeNodeType(nullptr, 0, NODE_CUSP), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
}

TEST(NodeEditTest, SelectedConversionStopsAtTheFirstRefusal) {
    const tagDPOINT p{-1, 0}, n{1, 1};
    TestPath path({Make(0, 0, NODE_SMOOTH, &p, &n), Make(10, 0, NODE_SMOOTH, &p, &n),
                   Make(20, 0, NODE_SMOOTH, nullptr, &n), Make(30, 0, NODE_SMOOTH, &p, &n)},
                  false);
    path[0].bSelected = 1;
    path[1].bSelected = 2; // not exactly 1: left alone
    path[2].bSelected = 1;
    path[3].bSelected = 1;
    EXPECT_EQ(zpathChangeSelNodeType(path.get(), NODE_SYMMETRIC), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
    EXPECT_EQ(path[0].nNodeType, NODE_SYMMETRIC);
    EXPECT_EQ(path[1].nNodeType, NODE_SMOOTH);
    EXPECT_EQ(path[2].nNodeType, NODE_SMOOTH);
    EXPECT_EQ(path[3].nNodeType, NODE_SMOOTH); // after the refusal
}

TEST(NodeEditTest, CurveBetweenSmoothNodesBecomesALine) {
    // S at (0, 0) and E at (10, 0), both smooth with their other control
    // pointing somewhere else.
    const tagDPOINT sp{-3, -4}, sn{3, 4}, ep{7, 5}, en{14, -3};
    TestPath path({Make(0, 0, NODE_SMOOTH, &sp, &sn), Make(10, 0, NODE_SMOOTH, &ep, &en)}, false);
    EXPECT_EQ(zpathQuerySegmentType(path.get(), 0, 1), SEGMENT_CURVE);
    ASSERT_EQ(zpathChangeSegmentType(path.get(), 0, 1, SEGMENT_LINE), 1);
    EXPECT_EQ(zpathQuerySegmentType(path.get(), 0, 1), SEGMENT_LINE);
    EXPECT_FALSE(path[0].bCtlNext);
    EXPECT_PT(path[0].dptCtlNext, 0, 0);
    EXPECT_PT(path[0].dptCtlPrev, -5, 0); // in line with the new segment, away from it, length kept
    EXPECT_EQ(path[0].nNodeType, NODE_SMOOTH);
    EXPECT_FALSE(path[1].bCtlPrev);
    EXPECT_PT(path[1].dptCtlPrev, 10, 0);
    EXPECT_PT(path[1].dptCtlNext, 15, 0);

    // Back to a curve: controls at one and two thirds.
    ASSERT_EQ(zpathChangeSegmentType(path.get(), 0, 1, SEGMENT_CURVE), 1);
    EXPECT_TRUE(path[0].bCtlNext);
    EXPECT_PT(path[0].dptCtlNext, 10.0 / 3, 0);
    EXPECT_PT(path[1].dptCtlPrev, 20.0 / 3, 0);

    // A smooth end without its other control becomes a cusp.
    TestPath single({Make(0, 0, NODE_SMOOTH, nullptr, &sn), Node(10, 0)}, false);
    ASSERT_EQ(zpathChangeSegmentType(single.get(), 0, 1, SEGMENT_LINE), 1);
    EXPECT_EQ(single[0].nNodeType, NODE_CUSP);

    EXPECT_EQ(zpathChangeSegmentType(path.get(), 1, 0, SEGMENT_LINE), 0); // not a segment of an open path
    EXPECT_EQ(TakeError(), "4026/2/71000");
    EXPECT_EQ(zpathQuerySegmentType(path.get(), 0, 0), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
}

TEST(NodeEditTest, SelectedSegmentsAreTheOnesEndingAtSelectedNodes) {
    TestPath open({{0, 0}, {10, 0}, {20, 0}}, false);
    open[0].bSelected = 1;
    ASSERT_EQ(zpathChangeSelSegmentType(open.get(), SEGMENT_CURVE), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(open[i].bCtlPrev || open[i].bCtlNext) << i;

    open[0].bSelected = 0;
    open[2].bSelected = 1;
    ASSERT_EQ(zpathChangeSelSegmentType(open.get(), SEGMENT_CURVE), 1);
    EXPECT_FALSE(open[0].bCtlNext);
    EXPECT_TRUE(open[1].bCtlNext && open[2].bCtlPrev);

    TestPath closed({{0, 0}, {10, 0}, {10, 10}}, true);
    closed[0].bSelected = 1;
    ASSERT_EQ(zpathChangeSelSegmentType(closed.get(), SEGMENT_CURVE), 1);
    EXPECT_TRUE(closed[2].bCtlNext && closed[0].bCtlPrev); // the closing segment
    EXPECT_FALSE(closed[0].bCtlNext);
}

TEST(NodeEditTest, SplittingALineAtAThird) {
    tagZNODE s = Node(0, 0), e = Node(3, 0), q = Node(99, 99);
    q.bSelected = TRUE;
    q.nHitDetail = 1;
    ASSERT_EQ(znodeAddNode(&s, &e, &q, 1.0 / 3), 1);
    EXPECT_PT(q.dptNode, 1, 0);
    EXPECT_PT(q.dptCtlPrev, 1, 0);
    EXPECT_PT(q.dptCtlNext, 1, 0);
    EXPECT_FALSE(q.bCtlPrev || q.bCtlNext);
    EXPECT_EQ(q.nNodeType, NODE_CUSP);
    EXPECT_FALSE(q.bSelected);
    EXPECT_EQ(q.nHitDetail, 1); // kept as the record held it

    tagZNODE r = Node(99, 99);
    r.bSelected = TRUE;
    r.nNodeType = NODE_SYMMETRIC;
    ASSERT_EQ(znodeAddNodeEx(&s, &e, &r, 0.5), 1);
    EXPECT_PT(r.dptNode, 1.5, 0);
    EXPECT_TRUE(r.bSelected);
    EXPECT_EQ(r.nNodeType, NODE_SYMMETRIC); // a split line leaves types alone

    EXPECT_EQ(znodeAddNode(&s, &e, &q, -0.1), 0);
    EXPECT_EQ(znodeAddNode(&s, &e, &q, 1.1), 0);
}

TEST(NodeEditTest, SplittingACurveKeepsItsShape) {
    const tagDPOINT sn{0, -10}, ep{10, -10};
    tagZNODE s = Make(0, 0, NODE_SYMMETRIC, nullptr, &sn), e = Make(10, 0, NODE_CUSP, &ep, nullptr);
    tagZNODE s0 = s, e0 = e;
    tagZNODE q = Node(0, 0);
    const double t = 0.3;
    ASSERT_EQ(znodeAddNode(&s, &e, &q, t), 1);
    EXPECT_TRUE(q.bCtlPrev && q.bCtlNext);
    EXPECT_EQ(q.nNodeType, NODE_SMOOTH);
    EXPECT_EQ(s.nNodeType, NODE_SMOOTH); // its next control got shorter
    EXPECT_EQ(e.nNodeType, NODE_CUSP);
    for (double u : {0.1, 0.2, 0.5, 0.8}) {
        tagDPOINT original, half;
        GetBezierPoint(&s0, &e0, u, &original);
        if (u < t)
            GetBezierPoint(&s, &q, u / t, &half);
        else
            GetBezierPoint(&q, &e, (u - t) / (1 - t), &half);
        EXPECT_NEAR(half.x, original.x, 1e-9) << u;
        EXPECT_NEAR(half.y, original.y, 1e-9) << u;
    }
}

TEST(NodeEditTest, AddingNodesToPaths) {
    // Into an inner segment: the nodes after it move up.
    SparePath open({Node(0, 0), Node(10, 0), Node(20, 0)}, 2, false);
    tagHITINFO hit{HIT_SEGMENT, {15, 0}, 0.5, 0, 1, 2};
    ASSERT_EQ(zpathAddNode(open.get(), &hit), 1);
    ASSERT_EQ(open.size(), 4);
    EXPECT_EQ(open.get()->nFreeNodeNo, 1);
    EXPECT_PT(open[2].dptNode, 15, 0);
    EXPECT_PT(open[3].dptNode, 20, 0);

    // Into the closing segment: the new node follows the last one.
    SparePath closed({Node(0, 0), Node(10, 0), Node(10, 10)}, 1, true);
    tagHITINFO closing{HIT_SEGMENT, {5, 5}, 0.5, 0, 2, 0};
    ASSERT_EQ(zpathAddNode(closed.get(), &closing), 1);
    ASSERT_EQ(closed.size(), 4);
    EXPECT_PT(closed[3].dptNode, 5, 5);
    EXPECT_PT(closed[0].dptNode, 0, 0);

    // No spare slot, no segment, or a parameter off the segment: nothing changes.
    const tagZNODE last = closed[3];
    EXPECT_EQ(zpathAddNode(closed.get(), &closing), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
    SparePath two({Node(0, 0), Node(10, 0)}, 1, false);
    tagHITINFO bad{HIT_SEGMENT, {5, 0}, 0.5, 0, 1, 0};
    EXPECT_EQ(zpathAddNode(two.get(), &bad), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
    tagHITINFO off{HIT_SEGMENT, {5, 0}, 1.5, 0, 0, 1};
    EXPECT_EQ(zpathAddNode(two.get(), &off), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
    EXPECT_EQ(two.size(), 2);
    EXPECT_EQ(two.get()->nFreeNodeNo, 1);
    EXPECT_EQ(closed.size(), 4);
    EXPECT_EQ(std::memcmp(&closed[3], &last, sizeof last), 0);
    EXPECT_EQ(zpathAddNode(two.get(), nullptr), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
}

TEST(NodeEditTest, RemovingANodeReshapesItsNeighbours) {
    const tagDPOINT c{5, 5};
    struct Case {
        const char* name;
        tagZNODE p, x, n;
        // Expected: P's next control (active?), N's previous control (active?).
        bool pNext, nPrev;
        tagDPOINT pCtl, nCtl;
        int pType, nType;
    } cases[] = {
        // X curves towards P only: N takes a control a third of the way to X.
        {"x-prev",
         Make(0, 0, NODE_SMOOTH, nullptr, nullptr),
         Make(6, 3, NODE_CUSP, &c, nullptr),
         Make(12, 0, NODE_SMOOTH, nullptr, nullptr),
         false,
         true,
         {0, 0},
         {10, 1},
         NODE_SMOOTH,
         NODE_SMOOTH},
        // X curves towards N only: P takes a control a third of the way to X.
        {"x-next",
         Make(0, 0, NODE_SMOOTH, nullptr, nullptr),
         Make(6, 3, NODE_CUSP, nullptr, &c),
         Make(12, 0, NODE_SMOOTH, nullptr, nullptr),
         true,
         false,
         {2, 1},
         {12, 0},
         NODE_SMOOTH,
         NODE_SMOOTH},
        // X straight on both sides between two straight neighbours: both become cusps.
        {"lines",
         Make(0, 0, NODE_SMOOTH, nullptr, nullptr),
         Make(6, 3, NODE_SMOOTH, nullptr, nullptr),
         Make(12, 0, NODE_SYMMETRIC, nullptr, nullptr),
         false,
         false,
         {0, 0},
         {12, 0},
         NODE_CUSP,
         NODE_CUSP},
    };
    for (const Case& k : cases) {
        tagZNODE p = k.p, x = k.x, n = k.n;
        const tagZNODE x0 = x;
        EXPECT_EQ(znodeSubtractNode(&p, &n, &x), 1);
        EXPECT_EQ(std::memcmp(&x, &x0, sizeof x), 0) << k.name;
        EXPECT_EQ(p.bCtlNext != 0, k.pNext) << k.name;
        EXPECT_EQ(n.bCtlPrev != 0, k.nPrev) << k.name;
        EXPECT_PT(p.dptCtlNext, k.pCtl.x, k.pCtl.y);
        EXPECT_PT(n.dptCtlPrev, k.nCtl.x, k.nCtl.y);
        EXPECT_EQ(p.nNodeType, k.pType) << k.name;
        EXPECT_EQ(n.nNodeType, k.nType) << k.name;
    }

    // A smooth P on a line to X whose other side curves: P's control turns away from N.
    const tagDPOINT pPrev{-3, 4}, nPrev{10, 4};
    tagZNODE p = Make(0, 0, NODE_SMOOTH, &pPrev, nullptr), x = Node(6, 3),
             n = Make(12, 0, NODE_CUSP, &nPrev, nullptr);
    znodeSubtractNode(&p, &n, &x);
    EXPECT_PT(p.dptCtlPrev, -5, 0);
}

TEST(NodeEditTest, RemovingNodesFromPaths) {
    // Node 0 of a closed path: the others keep their order, and the last node
    // (node 0's previous node) takes the reshaping.
    const tagDPOINT c{3, -3};
    SparePath closed({Make(0, 0, NODE_CUSP, nullptr, &c), Node(10, 0), Node(10, 10), Node(0, 10)}, 0, true);
    ASSERT_EQ(zpathSubtractNode(closed.get(), 0), 1);
    ASSERT_EQ(closed.size(), 3);
    EXPECT_EQ(closed.get()->nFreeNodeNo, 1);
    EXPECT_PT(closed[0].dptNode, 10, 0);
    EXPECT_PT(closed[1].dptNode, 10, 10);
    EXPECT_PT(closed[2].dptNode, 0, 10);
    EXPECT_TRUE(closed[2].bCtlNext);
    EXPECT_PT(closed[2].dptCtlNext, 0, 20.0 / 3);

    // The last node of an open path: the new last node loses its next control.
    const tagDPOINT n1{15, 5};
    SparePath open({Node(0, 0), Make(10, 0, NODE_CUSP, nullptr, &n1), Node(20, 0)}, 0, false);
    ASSERT_EQ(zpathSubtractNode(open.get(), 2), 1);
    EXPECT_FALSE(open[1].bCtlNext);
    EXPECT_PT(open[1].dptCtlNext, 10, 0);

    EXPECT_EQ(zpathSubtractNode(open.get(), 2), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
}

TEST(NodeEditTest, RemovingSelectedRuns) {
    // The last two nodes of an open path.
    const tagDPOINT n1{15, 5};
    SparePath open({Node(0, 0), Make(10, 0, NODE_CUSP, nullptr, &n1), Node(20, 0), Node(30, 0)}, 1, false);
    open[2].bSelected = 1;
    open[3].bSelected = 1;
    ASSERT_EQ(zpathSubtractSelNodes(open.get()), 1);
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open.get()->nFreeNodeNo, 3);
    EXPECT_FALSE(open[1].bCtlNext);
    EXPECT_PT(open[1].dptCtlNext, 10, 0);

    // An inner run: the node before it takes the reshaping of the whole run,
    // here a control a third of the way to the run's last node.
    const tagDPOINT x3{35, 5};
    SparePath inner({Make(0, 0, NODE_SMOOTH, nullptr, nullptr), Node(10, 0), Node(20, 0),
                     Make(30, 0, NODE_CUSP, nullptr, &x3), Node(40, 0)},
                    0, false);
    for (int i = 1; i <= 3; ++i)
        inner[i].bSelected = 1;
    ASSERT_EQ(zpathSubtractSelNodes(inner.get()), 1);
    ASSERT_EQ(inner.size(), 2);
    EXPECT_EQ(inner[0].nNodeType, NODE_CUSP);
    EXPECT_TRUE(inner[0].bCtlNext);
    EXPECT_PT(inner[0].dptCtlNext, 10, 0);
    EXPECT_PT(inner[1].dptNode, 40, 0);

    // A run through the last node and node 0 of a closed path is one run:
    // node 4's previous control passes to node 0 and then on to node 1.
    const tagDPOINT x4{45, 5};
    SparePath wrap({Node(0, 0), Node(10, 0), Node(20, 0), Node(30, 0), Make(40, 0, NODE_CUSP, &x4, nullptr)},
                   0, true);
    wrap[4].bSelected = 1;
    wrap[0].bSelected = 7; // any nonzero value selects
    ASSERT_EQ(zpathSubtractSelNodes(wrap.get()), 1);
    ASSERT_EQ(wrap.size(), 3);
    EXPECT_PT(wrap[0].dptNode, 10, 0);
    EXPECT_PT(wrap[1].dptNode, 20, 0);
    EXPECT_PT(wrap[2].dptNode, 30, 0);
    EXPECT_TRUE(wrap[0].bCtlPrev);
    EXPECT_PT(wrap[0].dptCtlPrev, 20.0 / 3, 0);
    EXPECT_FALSE(wrap[2].bCtlNext);

    // Nothing selected changes nothing; everything selected empties the path.
    SparePath all({Node(0, 0), Node(1, 0), Node(2, 0)}, 2, true);
    ASSERT_EQ(zpathSubtractSelNodes(all.get()), 1);
    EXPECT_EQ(all.size(), 3);
    for (int i = 0; i < 3; ++i)
        all[i].bSelected = 1;
    ASSERT_EQ(zpathSubtractSelNodes(all.get()), 1);
    EXPECT_EQ(all.size(), 0);
    EXPECT_EQ(all.get()->nFreeNodeNo, 5);
}

} // namespace
