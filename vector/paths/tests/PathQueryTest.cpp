/*
 * Checks point evaluation, nearest point, hit testing, lengths, bounds and clipping against shapes
 * small enough to work out by hand. Most tests build nodes or a TestPath, pass them to the
 * function under test and read the answer from its return value and output pointers. Failures are
 * told apart by the record that TakeError returns: some refusals leave a record, others leave
 * "none". Reading a record also uses it up, so an expected failure has to be followed by its
 * TakeError before a later check for "none" can hold.
 */
#include "vector/paths/PathQuery.h"

#include <cmath>

#include <gtest/gtest.h>

#include "vector/paths/SegmentMath.h"
#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::CurveNode;
using pathtest::Node;
using pathtest::TakeError;
using pathtest::TestPath;

constexpr double kPi = 3.14159265358979323846;

TEST(PathQueryTest, PointOnSegmentSetsInactiveControlsOntoTheirNodes) {
    tagZNODE a = Node(0, 0), b = Node(10, 0);
    a.dptCtlNext = tagDPOINT{99, 99}; // stale, inactive
    b.dptCtlPrev = tagDPOINT{7, -6};
    b.bCtlPrev = TRUE;
    tagDPOINT p;
    // The active control on b makes this a curve, so a's inactive control takes part and is first
    // moved onto a's node. The call therefore writes to its input. With (0, 0) in place of the
    // stale point, x is 2.625 + 1.25 = 3.875; the stale 99 would have added 0.375 * 99.
    GetBezierPoint(&a, &b, 0.5, &p);
    EXPECT_EQ(a.dptCtlNext.x, 0.0);
    EXPECT_EQ(a.dptCtlNext.y, 0.0);
    EXPECT_DOUBLE_EQ(p.x, 0.375 * 7 + 0.125 * 10); // (1-t)^3 P0 + 3(1-t)^2 t P1 + 3(1-t) t^2 P2 + t^3 P3
    EXPECT_DOUBLE_EQ(p.y, 0.375 * -6);

    tagZNODE c = Node(0, 0), d = Node(4, 8);
    c.dptCtlNext = tagDPOINT{50, 50}; // a line ignores and keeps controls
    GetBezierPoint(&c, &d, 1.5, &p);  // t is used unchanged outside [0, 1]
    EXPECT_DOUBLE_EQ(p.x, 6.0);
    EXPECT_DOUBLE_EQ(p.y, 12.0);
    EXPECT_EQ(c.dptCtlNext.x, 50.0);
}

TEST(PathQueryTest, NearestPointConsidersTheEndOfTheCurve) {
    // Straight curve from (0, 0) to (10, 0): from (20, 0) the end is nearest,
    // and the distance has no stationary point on the curve.
    const tagDBEZIER line{{{0, 0}, {3, 0}, {7, 0}, {10, 0}}};
    tagDPOINT p{-1, -1};
    // The foot of the perpendicular lies beyond the curve, so the end at x = 10 has to be tried as
    // a candidate of its own: 20 - 10 = 10.
    EXPECT_DOUBLE_EQ(FindNearestPoint(&line, 20, 0, &p), 10.0);
    EXPECT_EQ(p.x, 10.0);
    EXPECT_EQ(p.y, 0.0);
    // The start is a candidate too: (-3, 4) is 5 away from (0, 0) by the 3-4-5 triangle.
    EXPECT_DOUBLE_EQ(FindNearestPoint(&line, -3, 4, &p), 5.0);
    EXPECT_EQ(p.x, 0.0);

    // An arch whose top is at (5, -7.5): the nearest point from above is the top.
    const tagDBEZIER arch{{{0, 0}, {0, -10}, {10, -10}, {10, 0}}};
    EXPECT_NEAR(FindNearestPoint(&arch, 5, -20, &p), 12.5, 1e-9);
    EXPECT_NEAR(p.x, 5.0, 1e-9);
    EXPECT_NEAR(p.y, -7.5, 1e-9);
    // A null curve gives -1, which no real distance can be.
    EXPECT_EQ(FindNearestPoint(nullptr, 0, 0, &p), -1.0);
}

TEST(PathQueryTest, HitTestTable) {
    TestPath open({{0, 0}, {10, 0}, {10, 10}}, false);
    TestPath twoClosed({{0, 20}, {10, 20}}, true); // first and closing segment coincide
    TestPath empty(std::vector<tagZNODE>{}, true);
    // The empty path comes first so that the search has to step over it while nPath still counts
    // it: open is reported as path 1 and twoClosed as path 2.
    tagZPATH* paths[3] = {empty.get(), open.get(), twoClosed.get()};

    struct Case {
        const char* what;
        double x, y, tol;
        int result, type, path, node, next;
        double hx, hy, t;
    };
    // In the first row the point is 0.4 from the second segment but 0.5 from the node (10, 0), so
    // a node within the tolerance beats a nearer segment. The last node of an open path still
    // reports 0 as its next index. In the tie, both segments of twoClosed lie 0.5 away; the later
    // one wins, and as it runs from x = 10 back to 0, x = 4 gives t = 0.6.
    const Case cases[] = {
        {"node wins over the segment through it", 10.4, 0.3, 1, 1, HIT_NODE, 1, 1, 2, 10, 0, 0},
        {"last node wraps its next index", 9.5, 10.5, 1, 1, HIT_NODE, 1, 2, 0, 10, 10, 0},
        {"segment", 5, 0.5, 1, 1, HIT_SEGMENT, 1, 0, 1, 5, 0, 0.5},
        {"second segment", 10.6, 4, 1, 1, HIT_SEGMENT, 1, 1, 2, 10, 4, 0.4},
        {"closing segment wins a tie", 4, 20.5, 1, 1, HIT_SEGMENT, 2, 1, 0, 4, 20, 0.6},
        {"nothing within the tolerance", 5, 3, 1, 0, HIT_NONE, -9, -9, -9, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tagHITINFO hit{};
        EXPECT_EQ(zpathHitTest(paths, 3, c.x, c.y, c.tol, &hit), c.result);
        EXPECT_EQ(hit.nHitType, c.type);
        // A miss returns 0 without a record, unlike the null path further down, which returns 0
        // with one.
        EXPECT_EQ(TakeError(), "none");
        // On a miss only the type is checked, so the -9 entries of that row are never compared.
        if (c.type == HIT_NONE)
            continue;
        EXPECT_EQ(hit.nPath, c.path);
        EXPECT_EQ(hit.nNode, c.node);
        EXPECT_EQ(hit.nNextNode, c.next);
        EXPECT_NEAR(hit.dptHit.x, c.hx, 1e-12);
        EXPECT_NEAR(hit.dptHit.y, c.hy, 1e-12);
        EXPECT_NEAR(hit.dT, c.t, 1e-12);
    }
    // The hit details are optional; the return value alone tells whether something was hit.
    EXPECT_EQ(zpathHitTest(paths, 3, 10.4, 0.3, 1, nullptr), 1);

    tagZPATH* bad[2] = {open.get(), nullptr};
    tagHITINFO hit{};
    // Set beforehand so that the check below proves the failing call resets the type. The point
    // (0, 0) lies on a node of the first path, yet the null entry makes the whole call fail.
    hit.nHitType = HIT_NODE;
    EXPECT_EQ(zpathHitTest(bad, 2, 0, 0, 1, &hit), 0);
    EXPECT_EQ(hit.nHitType, HIT_NONE);
    EXPECT_EQ(TakeError(), "4026/2/71000");
}

TEST(PathQueryTest, HitTestOnACurveGivesItsParameter) {
    TestPath arch({CurveNode(0, 0, {0, 0}, {0, -10}), CurveNode(10, 0, {10, -10}, {10, 0})}, false);
    tagZPATH* paths[1] = {arch.get()};
    tagHITINFO hit{};
    // The arch's top is (5, -7.5), so the point is 0.5 away and within the tolerance of 1. ASSERT
    // stops the test if the call fails, before hit is read.
    ASSERT_EQ(zpathHitTest(paths, 1, 5, -8, 1, &hit), 1);
    EXPECT_EQ(hit.nHitType, HIT_SEGMENT);
    EXPECT_NEAR(hit.dT, 0.5, 1e-9);
    EXPECT_NEAR(hit.dptHit.y, -7.5, 1e-9);
}

TEST(PathQueryTest, LengthsOfLinesAndCurves) {
    TestPath open({{0, 0}, {3, 4}}, false);
    TestPath closed({{0, 0}, {3, 4}}, true);
    double len = -1;
    ASSERT_EQ(zpathGetLength(open.get(), &len), 1);
    EXPECT_DOUBLE_EQ(len, 5.0);
    ASSERT_EQ(zpathGetLength(closed.get(), &len), 1);
    // The closing segment counts: 5 there and 5 back.
    EXPECT_DOUBLE_EQ(len, 10.0);

    // The segments measure 5, 6 and 3, so node 2 lies 5 + 6 = 11 along the path and the last node
    // of an open path lies at the total, 14.
    TestPath poly({{0, 0}, {3, 4}, {3, 10}, {0, 10}}, false);
    double total = 0, node = -1;
    ASSERT_EQ(zpathGetLength(poly.get(), &total), 1);
    ASSERT_EQ(zpathGetNodeLength(poly.get(), 0, &node), 1);
    EXPECT_EQ(node, 0.0);
    ASSERT_EQ(zpathGetNodeLength(poly.get(), 2, &node), 1);
    EXPECT_DOUBLE_EQ(node, 11.0);
    ASSERT_EQ(zpathGetNodeLength(poly.get(), 3, &node), 1);
    EXPECT_DOUBLE_EQ(node, total);
    EXPECT_EQ(zpathGetNodeLength(poly.get(), 4, &node), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
    EXPECT_EQ(zpathGetLength(poly.get(), nullptr), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");

    TestPath circle = pathtest::Circle(0, 0, 100);
    ASSERT_EQ(zpathGetLength(circle.get(), &len), 1);
    // The allowance is 0.2 percent of the circumference, about 1.26 units, as the path only
    // approximates a circle.
    EXPECT_NEAR(len, 2 * kPi * 100, 2 * kPi * 100 * 2e-3);
}

// A curve's length costs as many pieces at any size: one a hundred million
// billion units across, or near the largest double, measures to the same
// relative precision as one of ten million units, not in millions of pieces.
TEST(PathQueryTest, HugeCurvesAreMeasuredInFewPieces) {
    const tagDBEZIER unit{{{0, 0}, {0.3, 1.2}, {0.8, -0.9}, {1, 0.2}}};
    // Scaling the points by k scales the length by k, so dividing the result by k makes lengths at
    // different sizes comparable.
    auto scaled = [&](double k) {
        tagDBEZIER b = unit;
        for (tagDPOINT& p : b.dpt)
            p = tagDPOINT{p.x * k, p.y * k};
        return b;
    };
    int pieces = 0;
    // At a thousand units the half-unit rule decides, as it always has.
    const double small = pathcore::BezierLength(scaled(1e3), &pieces) / 1e3;
    const double reference = pathcore::BezierLength(scaled(1e12), &pieces) / 1e12;
    EXPECT_NEAR(small, reference, reference * 1e-3);
    EXPECT_LE(pieces, 1 << 14);
    // From 1e160 up, squaring a coordinate gives 1e320, more than a double can hold, so the length
    // has to be found without plain squares of the coordinates.
    for (double k : {1e7, 1e60, 1e120, 1e160, 1e200, 1e307}) {
        SCOPED_TRACE(k);
        const double length = pathcore::BezierLength(scaled(k), &pieces);
        EXPECT_NEAR(length / k, reference, reference * 1e-7);
        EXPECT_LE(pieces, 1 << 14);
    }
    // A curve whose offsets overflow whatever the halving stops at the
    // limit of pieces.
    pathcore::BezierLength(scaled(1.7e308), &pieces);
    // Here 1.2 * 1.7e308 is already infinite in the scaled curve. The returned length is therefore
    // not checked, only that the work stays bounded, with a margin of 20 pieces over the limit.
    EXPECT_LE(pieces, pathcore::kMaxLengthPieces + 20);
}

TEST(PathQueryTest, SegmentBoundsAreExact) {
    tagZNODE a = CurveNode(0, 0, {0, 0}, {0, -10}), b = CurveNode(10, 0, {10, -10}, {10, 0});
    tagDRECT rc;
    // The control points reach y = -10 but the curve only -7.5, so a box drawn around the control
    // points would be too tall.
    ASSERT_EQ(zpathGetSegBoundingRect2(&a, &b, &rc), 1);
    EXPECT_DOUBLE_EQ(rc.left, 0.0);
    EXPECT_DOUBLE_EQ(rc.top, -7.5);
    EXPECT_DOUBLE_EQ(rc.right, 10.0);
    EXPECT_DOUBLE_EQ(rc.bottom, 0.0);
    EXPECT_EQ(zpathGetSegBoundingRect2(&a, nullptr, &rc), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
}

TEST(PathQueryTest, StretchFromANodeToItselfCoversTheWholePath) {
    TestPath circle = pathtest::Circle(50, 40, 20);
    tagZPATH* paths[1] = {circle.get()};
    tagDRECT whole, stretch;
    ASSERT_EQ(zpathGetBoundingRect(paths, 1, &whole), 1);
    EXPECT_NEAR(whole.left, 30, 1e-9);
    EXPECT_NEAR(whole.top, 20, 1e-9);
    EXPECT_NEAR(whole.right, 70, 1e-9);
    EXPECT_NEAR(whole.bottom, 60, 1e-9);
    for (int n = 0; n < 4; ++n) {
        ASSERT_EQ(zpathGetSegBoundingRect(circle.get(), n, n, &stretch), 1);
        // The comparison is exact, without a tolerance: whichever node the stretch starts from, it
        // must yield the same numbers as the whole path.
        EXPECT_EQ(stretch.left, whole.left);
        EXPECT_EQ(stretch.top, whole.top);
        EXPECT_EQ(stretch.right, whole.right);
        EXPECT_EQ(stretch.bottom, whole.bottom);
    }
    // One quarter, and a wrapped stretch of three on the closed path.
    ASSERT_EQ(zpathGetSegBoundingRect(circle.get(), 0, 1, &stretch), 1);
    // Nodes 0 to 1 span the lower right quarter, with y growing downwards from 40 to 60.
    EXPECT_NEAR(stretch.left, 50, 1e-9);
    EXPECT_NEAR(stretch.top, 40, 1e-9);
    EXPECT_NEAR(stretch.bottom, 60, 1e-9);
    // The end index below the start means running on through the closing segment: 2, 3, 0, 1. An
    // open path has no such segment, so the same indices are refused there.
    ASSERT_EQ(zpathGetSegBoundingRect(circle.get(), 2, 1, &stretch), 1);
    EXPECT_NEAR(stretch.left, 30, 1e-9);
    EXPECT_NEAR(stretch.top, 20, 1e-9);

    TestPath open({{0, 0}, {5, 5}, {10, 0}}, false);
    EXPECT_EQ(zpathGetSegBoundingRect(open.get(), 2, 1, &stretch), 0); // backwards on an open path
    EXPECT_EQ(TakeError(), "4026/2/71000");
    // Index 3 is one past the last of the three nodes.
    EXPECT_EQ(zpathGetSegBoundingRect(open.get(), 0, 3, &stretch), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");

    TestPath none(std::vector<tagZNODE>{}, false);
    tagZPATH* empties[1] = {none.get()};
    // A path without nodes succeeds with a zero rectangle, which replaces the circle's bounds
    // still held in whole. An empty list of paths is a failure instead.
    ASSERT_EQ(zpathGetBoundingRect(empties, 1, &whole), 1);
    EXPECT_EQ(whole.left, 0.0);
    EXPECT_EQ(whole.bottom, 0.0);
    EXPECT_EQ(zpathGetBoundingRect(empties, 0, &whole), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
}

TEST(PathQueryTest, BoundsOfAPartOfASegment) {
    TestPath arch({CurveNode(0, 0, {0, 0}, {0, -10}), CurveNode(10, 0, {10, -10}, {10, 0}), Node(20, 0)},
                  false);
    tagDRECT rc;
    // A position is a segment index followed by a parameter on it. At t = 0.5 the arch is at (5,
    // -7.5), which gives both the right and the top edge here.
    ASSERT_EQ(zpathGetSegBoundingRectEx(arch.get(), 0, 0.0, 0, 0.5, &rc), 1); // first half of the arch
    EXPECT_NEAR(rc.left, 0, 1e-12);
    EXPECT_NEAR(rc.right, 5, 1e-12);
    EXPECT_NEAR(rc.top, -7.5, 1e-12);
    EXPECT_NEAR(rc.bottom, 0, 1e-12);
    // The stretch joins the second half of the arch to the line from (10, 0) to (20, 0), whose t =
    // 0.5 is x = 15.
    ASSERT_EQ(zpathGetSegBoundingRectEx(arch.get(), 0, 0.5, 1, 0.5, &rc), 1); // into the line
    EXPECT_NEAR(rc.left, 5, 1e-12);
    EXPECT_NEAR(rc.right, 15, 1e-12);
    EXPECT_NEAR(rc.top, -7.5, 1e-12);
    // A stretch of no extent returns 0 without a record, while one running backwards is reported
    // as an error.
    EXPECT_EQ(zpathGetSegBoundingRectEx(arch.get(), 1, 0.3, 1, 0.3, &rc), 0);
    EXPECT_EQ(TakeError(), "none");
    EXPECT_EQ(zpathGetSegBoundingRectEx(arch.get(), 1, 0.5, 0, 0.5, &rc), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
}

TEST(PathQueryTest, DrawingSplitAtTheClipEdges) {
    const tagDRECT clip{0, 0, 10, 10};
    // A cubic meets the line of one edge at most three times, so four edges and the two end nodes
    // need 12 + 2 = 14 entries at most.
    tagZNODE out[14];
    int inside = -1;

    tagZNODE a = Node(2, 2), b = Node(8, 5);
    // The return value counts the nodes written, ends included, so 2 means the segment was not
    // split. The inside flag describes the first piece.
    EXPECT_EQ(zpathGetDrawingNodes(&a, &b, &clip, out, &inside), 2);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(out[1].dptNode.x, 8.0);

    // A line through the clip from left to right: outside, inside, outside.
    tagZNODE c = Node(-10, 5), d = Node(20, 5);
    ASSERT_EQ(zpathGetDrawingNodes(&c, &d, &clip, out, &inside), 4);
    EXPECT_EQ(inside, 0);
    const double xs[4] = {-10, 0, 10, 20};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(out[i].dptNode.x, xs[i], 1e-9) << i;
        EXPECT_NEAR(out[i].dptNode.y, 5, 1e-9) << i;
    }

    // A curve leaving the clip through its top edge: the pieces follow the
    // original curve.
    tagZNODE e = CurveNode(2, 8, {2, 8}, {2, -12}), f = CurveNode(8, 8, {8, -12}, {8, 8});
    const int n = zpathGetDrawingNodes(&e, &f, &clip, out, &inside);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(inside, 1);
    EXPECT_NEAR(out[1].dptNode.y, 0.0, 1e-9);
    EXPECT_NEAR(out[2].dptNode.y, 0.0, 1e-9);
    // The arch mirrors around x = 5, so its two crossings have x values that add up to 10.
    EXPECT_NEAR(out[1].dptNode.x + out[2].dptNode.x, 10.0, 1e-9); // symmetric arch
    // The middle piece's midpoint is the original's top point.
    tagDPOINT mid, top;
    // The crossings lie at t and 1 - t, so the middle piece's 0.5 is also the original's 0.5. The
    // points agree only if the controls were split along with the nodes.
    GetBezierPoint(&out[1], &out[2], 0.5, &mid);
    GetBezierPoint(&e, &f, 0.5, &top);
    EXPECT_NEAR(mid.x, top.x, 1e-9);
    EXPECT_NEAR(mid.y, top.y, 1e-9);

    // A line to a point far beyond the clip: the root the tolerance takes
    // just before the start is no crossing, the right edge is.
    tagZNODE g = Node(2, 4), h = Node(1e300, 4);
    // The left edge has its root at t = -2e-300 and the right edge at 8e-300. Both are practically
    // 0, yet only the second lies on the segment, which gives start, crossing and end.
    ASSERT_EQ(zpathGetDrawingNodes(&g, &h, &clip, out, &inside), 3);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(out[0].dptNode.x, 2.0);
    EXPECT_NEAR(out[1].dptNode.x, 10.0, 1e-9);

    EXPECT_EQ(zpathGetDrawingNodes(nullptr, &f, &clip, out, &inside), -1);
    EXPECT_EQ(zpathGetDrawingNodes(&e, &f, nullptr, out, &inside), -1);
    EXPECT_EQ(TakeError(), "none");
}

TEST(PathQueryTest, LineClipCases) {
    const tagDRECT clip{0, 0, 10, 10};
    struct Case {
        const char* what;
        tagDPOINT p0, p1;
        int result;
        tagDPOINT q0, q1;
    };
    // A line wholly beyond one edge returns 0 and hands its points back unchanged. For the line
    // across left and right the slope is 6 / 30 = 0.2, so y is 2 + 10 * 0.2 = 4 at x = 0 and 6 at
    // x = 10.
    const Case cases[] = {
        {"inside", {2, 2}, {8, 3}, 2, {2, 2}, {8, 3}},
        {"wholly left", {-5, 2}, {-1, 8}, 0, {-5, 2}, {-1, 8}},
        {"wholly right", {15, 2}, {11, 8}, 0, {15, 2}, {11, 8}},
        {"out through the right edge", {5, 5}, {15, 5}, 2, {5, 5}, {10, 5}},
        {"in through the left edge", {-5, 5}, {5, 5}, 2, {0, 5}, {5, 5}},
        {"across left and right", {-10, 2}, {20, 8}, 2, {0, 4}, {10, 6}},
        {"across top and bottom", {5, -10}, {5, 20}, 2, {5, 0}, {5, 10}},
        {"diagonal from above left", {-5, -5}, {5, 5}, 2, {0, 0}, {5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tagDPOINT q0, q1;
        EXPECT_EQ(zpathGetDrawingLine(&c.p0, &c.p1, &clip, &q0, &q1), c.result);
        EXPECT_NEAR(q0.x, c.q0.x, 1e-12);
        EXPECT_NEAR(q0.y, c.q0.y, 1e-12);
        EXPECT_NEAR(q1.x, c.q1.x, 1e-12);
        EXPECT_NEAR(q1.y, c.q1.y, 1e-12);
    }
    tagDPOINT q;
    // A missing output point gives -1, distinct from the 0 of a line outside the clip.
    EXPECT_EQ(zpathGetDrawingLine(&q, &q, &clip, &q, nullptr), -1);
}

} // namespace
