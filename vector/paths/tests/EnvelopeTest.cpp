#include "vector/paths/Envelope.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "vector/paths/NodeEdit.h"
#include "vector/paths/PathQuery.h"
#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::CurveNode;
using pathtest::Node;
using pathtest::TakeError;

// A path whose spare slots come from the capacity callback, the way the path
// objects give them; it counts the requests.
struct GrowPath : tagZPATH {
    std::vector<tagZNODE> slots;
    int nRequests = 0;

    GrowPath(std::vector<tagZNODE> nodes, bool closed) : tagZPATH{}, slots(std::move(nodes)) {
        nNodeNo = static_cast<int>(slots.size());
        bClosed = closed ? TRUE : FALSE;
        pNode = slots.data();
    }
    GrowPath(const GrowPath& o) : tagZPATH(o), slots(o.slots), nRequests(0) { pNode = slots.data(); }

    static int Grow(tagZPATH* p, int n) {
        auto* g = static_cast<GrowPath*>(p);
        ++g->nRequests;
        if (g->nFreeNodeNo < n) {
            g->slots.resize(static_cast<size_t>(g->nNodeNo + n), Node(0, 0));
            g->nFreeNodeNo = n;
            g->pNode = g->slots.data();
        }
        return 1;
    }
    static int Refuse(tagZPATH*, int) { return 0; }

    tagZNODE& operator[](int i) { return pNode[i]; }
};

GrowPath RectPath(double l, double t, double r, double b) {
    return GrowPath({Node(l, t), Node(r, t), Node(r, b), Node(l, b)}, true);
}

void ExpectPoint(const tagDPOINT& p, double x, double y, double tol = 1e-9) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// Every node point and active control point of a and b agree.
void ExpectSameNodes(tagZPATH* a, tagZPATH* b, double tol) {
    ASSERT_EQ(a->nNodeNo, b->nNodeNo);
    for (int i = 0; i < a->nNodeNo; ++i) {
        SCOPED_TRACE(i);
        const tagZNODE &x = a->pNode[i], &y = b->pNode[i];
        ExpectPoint(x.dptNode, y.dptNode.x, y.dptNode.y, tol);
        EXPECT_EQ(x.bCtlPrev, y.bCtlPrev);
        EXPECT_EQ(x.bCtlNext, y.bCtlNext);
        if (x.bCtlPrev)
            ExpectPoint(x.dptCtlPrev, y.dptCtlPrev.x, y.dptCtlPrev.y, tol);
        if (x.bCtlNext)
            ExpectPoint(x.dptCtlNext, y.dptCtlNext.x, y.dptCtlNext.y, tol);
    }
}

// ---------------------------------------------------------------- refinement

TEST(RefineTest, RectangleOnItsBoundIsSplitOnlyBySize) {
    GrowPath p = RectPath(0, 0, 60, 30);
    tagZPATH* paths[1] = {&p};
    const tagDRECT rc{0, 0, 60, 30};
    ASSERT_EQ(zpathAddNodeAtOutBound(paths, 1, rc, GrowPath::Grow), 1);
    EXPECT_EQ(p.nNodeNo, 4); // controls on the edges are inside
    EXPECT_EQ(p.nRequests, 0);
    ASSERT_EQ(zpathAddNodeAtT(paths, 1, 1, rc, GrowPath::Grow), 1);
    ASSERT_EQ(p.nNodeNo, 8);
    const double want[8][2] = {{0, 0}, {30, 0}, {60, 0}, {60, 15}, {60, 30}, {30, 30}, {0, 30}, {0, 15}};
    for (int i = 0; i < 8; ++i)
        ExpectPoint(p[i].dptNode, want[i][0], want[i][1]);
    // The closing side's midpoint went after the last node; slots were asked
    // for four at a time, only when at most one was left.
    EXPECT_EQ(p.nRequests, 2);
    EXPECT_GE(p.nFreeNodeNo, 0);

    // Type 2 cuts at a third: a side of 40 in a rectangle of 100 once, a
    // side of 60 twice (its second piece, 40 long, again).
    GrowPath line({Node(0, 0), Node(40, 0)}, false);
    tagZPATH* one[1] = {&line};
    ASSERT_EQ(zpathAddNodeAtT(one, 1, 2, tagDRECT{0, 0, 100, 100}, GrowPath::Grow), 1);
    ASSERT_EQ(line.nNodeNo, 3);
    ExpectPoint(line[1].dptNode, 40.0 / 3, 0);
    GrowPath longer({Node(0, 0), Node(60, 0)}, false);
    one[0] = &longer;
    ASSERT_EQ(zpathAddNodeAtT(one, 1, 2, tagDRECT{0, 0, 100, 100}, GrowPath::Grow), 1);
    ASSERT_EQ(longer.nNodeNo, 4);
    ExpectPoint(longer[1].dptNode, 20, 0);
    ExpectPoint(longer[2].dptNode, 20 + 40.0 / 3, 0);
}

TEST(RefineTest, TypesAndCallbackFailures) {
    GrowPath p = RectPath(0, 0, 10, 10);
    tagZPATH* paths[1] = {&p};
    const tagDRECT rc{0, 0, 10, 10};
    EXPECT_EQ(zpathAddNodeAtT(paths, 1, 0, rc, nullptr), 1);
    EXPECT_EQ(p.nNodeNo, 4);
    EXPECT_EQ(zpathAddNodeAtT(paths, 1, 3, rc, GrowPath::Grow), 0);
    EXPECT_EQ(TakeError(), "3200/1/71005");
    EXPECT_EQ(zpathAddNodeAtT(paths, 1, -1, rc, GrowPath::Grow), 0);
    EXPECT_EQ(TakeError(), "3200/1/71005");
    // A refusing callback ends the refinement with 0; the path keeps its shape.
    EXPECT_EQ(zpathAddNodeAtT(paths, 1, 1, rc, GrowPath::Refuse), 0);
    EXPECT_EQ(p.nNodeNo, 4);
    ExpectPoint(p[1].dptNode, 10, 0);
}

TEST(RefineTest, ControlsOutsideSplitAtExtrema) {
    // An arch from (0, 10) to (10, 10) whose controls reach y = 0: its top,
    // (5, 2.5) at t = 0.5, is the only extremum.
    GrowPath arch({CurveNode(0, 10, {0, 10}, {0, 0}), CurveNode(10, 10, {10, 0}, {10, 10})}, false);
    arch[0].nNodeType = arch[1].nNodeType = NODE_CUSP;
    tagZPATH* paths[1] = {&arch};
    ASSERT_EQ(zpathAddNodeAtOutBound(paths, 1, tagDRECT{0, 2.5, 10, 10}, GrowPath::Grow), 1);
    ASSERT_EQ(arch.nNodeNo, 3);
    ExpectPoint(arch[1].dptNode, 5, 2.5);
    // The halves keep the curve: their controls are de Casteljau's.
    ExpectPoint(arch[0].dptCtlNext, 0, 5);
    ExpectPoint(arch[1].dptCtlPrev, 2.5, 2.5);
    ExpectPoint(arch[1].dptCtlNext, 7.5, 2.5);
    ExpectPoint(arch[2].dptCtlPrev, 10, 5);

    // Within a rectangle that holds the controls nothing is split.
    GrowPath same({CurveNode(0, 10, {0, 10}, {0, 0}), CurveNode(10, 10, {10, 0}, {10, 10})}, false);
    tagZPATH* inside[1] = {&same};
    ASSERT_EQ(zpathAddNodeAtOutBound(inside, 1, tagDRECT{0, 0, 10, 10}, GrowPath::Grow), 1);
    EXPECT_EQ(same.nNodeNo, 2);
}

TEST(RefineTest, RectangleFarSmallerThanThePathsStaysBounded) {
    // A zero-width rectangle would ask for halving without end.
    GrowPath p({Node(0, 0), Node(100, 100)}, false);
    tagZPATH* paths[1] = {&p};
    ASSERT_EQ(zpathAddNodeAtT(paths, 1, 1, tagDRECT{5, 0, 5, 100}, GrowPath::Grow), 1);
    EXPECT_EQ(p.nNodeNo, 3); // split once, for the height
    GrowPath q({Node(0, 0), Node(100, 100)}, false);
    tagZPATH* tiny[1] = {&q};
    ASSERT_EQ(zpathAddNodeAtT(tiny, 1, 1, tagDRECT{0, 0, 1e-9, 1e-9}, GrowPath::Grow), 1);
    EXPECT_LE(q.nNodeNo, 200);
}

// ----------------------------------------------------------------- envelopes

// The edges of an 8-node envelope on the rectangle: three nodes a side with
// controls a third of a half side from each node.
struct EnvelopeEdges {
    std::vector<GrowPath> edge;
    tagZPATH* ptr[4];

    EnvelopeEdges(double l, double t, double r, double b) {
        const double mx = (l + r) / 2, my = (t + b) / 2, a = (r - l) / 6, c = (b - t) / 6;
        edge.push_back(
            GrowPath({CurveNode(l, t, {l, t + c}, {l + a, t}), CurveNode(mx, t, {mx - a, t}, {mx + a, t}),
                      CurveNode(r, t, {r - a, t}, {r, t + c})},
                     false));
        edge.push_back(
            GrowPath({CurveNode(r, t, {r - a, t}, {r, t + c}), CurveNode(r, my, {r, my - c}, {r, my + c}),
                      CurveNode(r, b, {r, b - c}, {r - a, b})},
                     false));
        edge.push_back(
            GrowPath({CurveNode(r, b, {r, b - c}, {r - a, b}), CurveNode(mx, b, {mx + a, b}, {mx - a, b}),
                      CurveNode(l, b, {l + a, b}, {l, b - c})},
                     false));
        edge.push_back(
            GrowPath({CurveNode(l, b, {l + a, b}, {l, b - c}), CurveNode(l, my, {l, my + c}, {l, my - c}),
                      CurveNode(l, t, {l, t + c}, {l + a, t})},
                     false));
        for (int i = 0; i < 4; ++i)
            ptr[i] = &edge[i];
    }
};

tagEXFORM Envelope(EnvelopeEdges& e, const tagDRECT& rc, int type, tagAEMATRIX3* m = nullptr) {
    return tagEXFORM{e.ptr, rc, type, 2, m, GrowPath::Grow};
}

// The circle and a triangle of lines inside (0, 0, 60, 30).
std::vector<GrowPath> Shapes() {
    std::vector<GrowPath> v;
    const double k = 0.5522847498 * 10;
    v.push_back(GrowPath(
        {CurveNode(40, 15, {40, 15 - k}, {40, 15 + k}), CurveNode(30, 25, {30 + k, 25}, {30 - k, 25}),
         CurveNode(20, 15, {20, 15 + k}, {20, 15 - k}), CurveNode(30, 5, {30 - k, 5}, {30 + k, 5})},
        true));
    v.push_back(GrowPath({Node(0, 30), Node(60, 30), Node(30, 0)}, true));
    return v;
}

// The shapes as the envelope's refinement leaves them, for comparison.
std::vector<GrowPath> Refined(const tagDRECT& rc) {
    std::vector<GrowPath> v = Shapes();
    tagZPATH* pp[2] = {&v[0], &v[1]};
    for (GrowPath& p : v)
        for (int k = 0; k < p.nNodeNo; ++k)
            zpathChangeSegmentType(&p, k, (k + 1) % p.nNodeNo, SEGMENT_CURVE);
    EXPECT_EQ(zpathAddNodeAtOutBound(pp, 2, rc, GrowPath::Grow), 1);
    EXPECT_EQ(zpathAddNodeAtT(pp, 2, 1, rc, GrowPath::Grow), 1);
    return v;
}

TEST(EnvelopeTest, StraightEnvelopeOnTheBoundsMapsPointsOntoThemselves) {
    const tagDRECT rc{0, 0, 60, 30};
    const std::vector<GrowPath> want = Refined(rc);
    for (int type = ENVELOPE_CHORD; type <= ENVELOPE_RAYS; ++type) {
        SCOPED_TRACE(type);
        EnvelopeEdges edges(0, 0, 60, 30);
        CMatrix3 identity;
        const tagEXFORM x = Envelope(edges, rc, type, &identity);
        std::vector<GrowPath> v = Shapes();
        tagZPATH* pp[2] = {&v[0], &v[1]};
        ASSERT_EQ(zpathEnvelopeTransform(pp, 2, &x), 1);
        EXPECT_EQ(TakeError(), "none");
        // The arc-length method measures flattened edges: close, not exact.
        const double tol = type == ENVELOPE_ARC ? 1e-3 : 1e-9;
        for (int i = 0; i < 2; ++i) {
            GrowPath expected = want[static_cast<size_t>(i)];
            ExpectSameNodes(&v[static_cast<size_t>(i)], &expected, tol);
        }
    }
}

TEST(EnvelopeTest, BentTopEdgeLiftsTheTopAndKeepsTheBottom) {
    const tagDRECT rc{0, 0, 60, 30};
    EnvelopeEdges edges(0, 0, 60, 30);
    // The top edge's middle node raised by 10: a straight tent.
    GrowPath& top = edges.edge[0];
    top[0].bCtlNext = top[1].bCtlPrev = top[1].bCtlNext = top[2].bCtlPrev = FALSE;
    top[1].dptNode = tagDPOINT{30, -10};
    top[1].nNodeType = NODE_CUSP;
    for (int type : {ENVELOPE_CHORD, ENVELOPE_ARC, ENVELOPE_RAYS}) {
        SCOPED_TRACE(type);
        const tagEXFORM x = Envelope(edges, rc, type);
        GrowPath line({Node(0, 0), Node(60, 0), Node(60, 30), Node(0, 30)}, true);
        tagZPATH* pp[1] = {&line};
        ASSERT_EQ(zpathEnvelopeTransform(pp, 1, &x), 1);
        // The top side was split at its middle, which goes to the raised node.
        ASSERT_EQ(line.nNodeNo, 8);
        ExpectPoint(line[0].dptNode, 0, 0, 1e-6);
        ExpectPoint(line[1].dptNode, 30, -10, 1e-6);
        ExpectPoint(line[2].dptNode, 60, 0, 1e-6);
        ExpectPoint(line[5].dptNode, 30, 30, 1e-6);
        // Half way down the sides, the patch lifts the middle by half as much.
        const tagEXFORM x2 = Envelope(edges, rc, type);
        GrowPath mid({Node(0, 15), Node(60, 15)}, false);
        tagZPATH* pm[1] = {&mid};
        ASSERT_EQ(zpathEnvelopeTransform(pm, 1, &x2), 1);
        ASSERT_EQ(mid.nNodeNo, 3);
        ExpectPoint(mid[1].dptNode, 30, 10, 1e-6);
    }
}

TEST(EnvelopeTest, FirstAxisFollowsTheEdgesAlongHorizontalLines) {
    // A wedge: the right edge leans in. Method 2 keeps heights and spreads
    // each line between where it enters and leaves the envelope.
    const tagDRECT rc{0, 0, 60, 30};
    EnvelopeEdges edges(0, 0, 60, 30);
    GrowPath& right = edges.edge[1];
    for (int i = 0; i < 3; ++i) {
        right[i].bCtlPrev = right[i].bCtlNext = FALSE;
        right[i].nNodeType = NODE_CUSP;
    }
    right[0].dptNode = tagDPOINT{40, 0};
    right[1].dptNode = tagDPOINT{50, 15};
    edges.edge[0][2].dptNode = tagDPOINT{40, 0}; // the top ends where the right begins
    CMatrix3 identity;
    const tagEXFORM x = Envelope(edges, rc, ENVELOPE_FIRST_AXIS, &identity);
    GrowPath p({Node(30, 0), Node(30, 30)}, false);
    tagZPATH* pp[1] = {&p};
    ASSERT_EQ(zpathEnvelopeTransform(pp, 1, &x), 1);
    ASSERT_EQ(p.nNodeNo, 3);
    ExpectPoint(p[0].dptNode, 20, 0);
    ExpectPoint(p[1].dptNode, 25, 15);
    ExpectPoint(p[2].dptNode, 30, 30);
}

TEST(EnvelopeTest, SmoothNodesComeOutSmooth) {
    const tagDRECT rc{0, 0, 60, 30};
    EnvelopeEdges edges(0, 0, 60, 30);
    edges.edge[0][1].dptNode.y = -10;
    edges.edge[0][1].dptCtlPrev.y = edges.edge[0][1].dptCtlNext.y = -10;
    const tagEXFORM x = Envelope(edges, rc, ENVELOPE_CHORD);
    std::vector<GrowPath> v = Shapes();
    v[0][1].nNodeType = NODE_SYMMETRIC;
    tagZPATH* pp[1] = {&v[0]};
    ASSERT_EQ(zpathEnvelopeTransform(pp, 1, &x), 1);
    for (int i = 0; i < v[0].nNodeNo; ++i) {
        SCOPED_TRACE(i);
        const tagZNODE& n = v[0][i];
        EXPECT_EQ(n.nNodeType, NODE_SMOOTH);
        // Collinear controls on opposite sides.
        const double ax = n.dptCtlPrev.x - n.dptNode.x, ay = n.dptCtlPrev.y - n.dptNode.y;
        const double bx = n.dptCtlNext.x - n.dptNode.x, by = n.dptCtlNext.y - n.dptNode.y;
        EXPECT_NEAR(ax * by - ay * bx, 0.0, 1e-6);
        EXPECT_LT(ax * bx + ay * by, 0.0);
    }
}

TEST(EnvelopeTest, RefusalsLeaveThePathsAsTheyWere) {
    const tagDRECT rc{0, 0, 60, 30};
    EnvelopeEdges edges(0, 0, 60, 30);
    CMatrix3 flat;
    flat.m[0] = flat.m[1] = 0.0; // no first axis
    GrowPath empty({}, false);
    tagZPATH* noEdges[4] = {edges.ptr[0], edges.ptr[1], &empty, edges.ptr[3]};
    struct Case {
        const char* what;
        tagEXFORM x;
        const char* error;
    };
    const Case cases[] = {
        {"unknown method", Envelope(edges, rc, 5), "3200/1/71005"},
        {"negative method", Envelope(edges, rc, -1), "3200/1/71005"},
        {"method 2 without orientation", Envelope(edges, rc, ENVELOPE_FIRST_AXIS), "3200/1/71005"},
        {"method 3 without a first axis", Envelope(edges, rc, ENVELOPE_SECOND_AXIS, &flat), "3200/1/71005"},
        {"no edges", tagEXFORM{nullptr, rc, 0, 2, nullptr, GrowPath::Grow}, "4026/2/71005"},
        {"an empty edge", tagEXFORM{noEdges, rc, 0, 2, nullptr, GrowPath::Grow}, "4026/2/71005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<GrowPath> v = Shapes();
        const std::vector<GrowPath> before = Shapes();
        tagZPATH* pp[2] = {&v[0], &v[1]};
        EXPECT_EQ(zpathEnvelopeTransform(pp, 2, &c.x), 0);
        EXPECT_EQ(TakeError(), c.error);
        for (int i = 0; i < 2; ++i) {
            GrowPath b = before[static_cast<size_t>(i)];
            ExpectSameNodes(&v[static_cast<size_t>(i)], &b, 0);
        }
    }
    std::vector<GrowPath> v = Shapes();
    tagZPATH* pp[2] = {&v[0], &v[1]};
    EXPECT_EQ(zpathEnvelopeTransform(pp, 2, nullptr), 0);
    EXPECT_EQ(TakeError(), "3200/1/71005");
    tagZPATH* bad[1] = {nullptr};
    const tagEXFORM x = Envelope(edges, rc, 0);
    EXPECT_EQ(zpathEnvelopeTransform(bad, 1, &x), 0);
    EXPECT_EQ(TakeError(), "4026/2/71005");
    // A refusing callback fails the refinement.
    tagEXFORM refusing = x;
    refusing.pfnSetFreeNodeNo = GrowPath::Refuse;
    EXPECT_EQ(zpathEnvelopeTransform(pp, 2, &refusing), 0);
}

// --------------------------------------------------------------- distortion

tagDSXFORM Distort(const tagDRECT& rc, std::initializer_list<tagDPOINT> corners, tagAEMATRIX3* m = nullptr) {
    tagDSXFORM x{rc, {}, 2, m, GrowPath::Grow};
    int i = 0;
    for (const tagDPOINT& c : corners)
        x.dptCorner[i++] = c;
    return x;
}

// Where the distortion puts the point (as a one-node path).
tagDPOINT DistortPoint(const tagDSXFORM& x, double px, double py) {
    GrowPath p({Node(px, py)}, false);
    tagZPATH* pp[1] = {&p};
    EXPECT_EQ(zpathDistortTransform(pp, 1, &x), 1);
    return p[0].dptNode;
}

TEST(DistortTest, CornersOnTheRectangleChangeNothingButTheRefinement) {
    const tagDRECT rc{0, 0, 60, 30};
    const tagDSXFORM x = Distort(rc, {{0, 0}, {60, 0}, {0, 30}, {60, 30}});
    std::vector<GrowPath> want = Shapes();
    tagZPATH* pw[2] = {&want[0], &want[1]};
    ASSERT_EQ(zpathAddNodeAtOutBound(pw, 2, rc, GrowPath::Grow), 1);
    ASSERT_EQ(zpathAddNodeAtT(pw, 2, 1, rc, GrowPath::Grow), 1);
    std::vector<GrowPath> v = Shapes();
    tagZPATH* pp[2] = {&v[0], &v[1]};
    ASSERT_EQ(zpathDistortTransform(pp, 2, &x), 1);
    for (int i = 0; i < 2; ++i)
        ExpectSameNodes(pp[i], pw[i], 1e-9);
    // The triangle's lines stay lines.
    EXPECT_EQ(v[1][0].bCtlNext, FALSE);
}

TEST(DistortTest, TrapezoidTakesTheCornersOntoTheTargets) {
    // The bottom wider than the top: one vanishing point, above.
    const tagDRECT rc{0, 0, 10, 10};
    const tagDSXFORM x = Distort(rc, {{0, 0}, {10, 0}, {-5, 10}, {15, 10}});
    ExpectPoint(DistortPoint(x, 0, 0), 0, 0);
    ExpectPoint(DistortPoint(x, 10, 0), 10, 0);
    ExpectPoint(DistortPoint(x, 0, 10), -5, 10);
    ExpectPoint(DistortPoint(x, 10, 10), 15, 10);
    // Perspective keeps lines: the rectangle's middle goes where the
    // trapezoid's diagonals cross, nearer the narrow far side.
    const tagDPOINT c = DistortPoint(x, 5, 5);
    ExpectPoint(c, 5, 10.0 / 3);
    // The same in a frame turned by a right angle.
    CMatrix3 turn;
    RotateMatrix(turn, 3.14159265358979323846 / 2);
    tagDSXFORM turned = x;
    turned.pMatrix = &turn;
    for (tagDPOINT& q : turned.dptCorner)
        q = CVector3(q) * turn;
    const tagDPOINT want = CVector3(c) * turn;
    const tagDPOINT got = DistortPoint(turned, 5, 5);
    ExpectPoint(got, want.x, want.y, 1e-9);

    // Two vanishing points.
    const tagDSXFORM q = Distort(rc, {{0, 0}, {10, 1}, {-1, 10}, {12, 12}});
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const tagDPOINT p = DistortPoint(q, i % 2 ? 10 : 0, i / 2 ? 10 : 0);
        ExpectPoint(p, q.dptCorner[i].x, q.dptCorner[i].y);
    }
}

TEST(DistortTest, ParallelogramMapsOntoTheBoxOfTwoCorners) {
    // Without a vanishing point the rectangle only goes onto the box of the
    // top-left and bottom-right targets: the slant is not followed.
    const tagDRECT rc{0, 0, 100, 50};
    const tagDSXFORM x = Distort(rc, {{0, 0}, {100, 0}, {20, 50}, {120, 50}});
    ExpectPoint(DistortPoint(x, 0, 0), 0, 0);
    ExpectPoint(DistortPoint(x, 100, 0), 120, 0);
    ExpectPoint(DistortPoint(x, 0, 50), 0, 50);
    ExpectPoint(DistortPoint(x, 100, 50), 120, 50);
}

TEST(DistortTest, FailuresLeaveThePathsUnchanged) {
    const tagDRECT rc{0, 0, 10, 10};
    CMatrix3 singular;
    singular.m[0] = singular.m[4] = 0.0;
    struct Case {
        const char* what;
        tagDSXFORM x;
    };
    const Case cases[] = {
        // Top and bottom meet at (20, 5), left and right at (20, -20).
        {"vanishing points with the same x", Distort(rc, {{0, 0}, {10, 2.5}, {-10, 10}, {8, 7}})},
        {"orientation without inverse", Distort(rc, {{0, 0}, {10, 0}, {0, 10}, {10, 10}}, &singular)},
        {"top collapsed to a point", Distort(rc, {{5, 0}, {5, 0}, {0, 10}, {10, 10}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<GrowPath> v = Shapes();
        const std::vector<GrowPath> before = Shapes();
        tagZPATH* pp[2] = {&v[0], &v[1]};
        EXPECT_EQ(zpathDistortTransform(pp, 2, &c.x), 0);
        EXPECT_EQ(TakeError(), "3200/1/71005");
        for (int i = 0; i < 2; ++i) {
            GrowPath b = before[static_cast<size_t>(i)];
            ExpectSameNodes(&v[static_cast<size_t>(i)], &b, 0);
        }
    }
    GrowPath p = RectPath(0, 0, 10, 10);
    tagZPATH* pp[1] = {&p};
    EXPECT_EQ(zpathDistortTransform(pp, 1, nullptr), 0);
    EXPECT_EQ(TakeError(), "3200/1/71005");
}

} // namespace
