/*
 * Checks sampling a path by fractions of its length, reading a path as a function of x or y,
 * reversing it and intersecting two cubics. The sampling functions take a rising list of fractions
 * and turn each into a segment and parameter, a point, or a point with its tangent. Expected
 * values come from simple shapes or from an evaluator defined here, so the library is not checked
 * against itself. As refusals differ in whether they leave a record, TakeError is read after a
 * failure and before the next check that depends on it.
 */
#include "vector/paths/PathSample.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vector/paths/PathQuery.h"
#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::Circle;
using pathtest::CurveNode;
using pathtest::Node;
using pathtest::TakeError;
using pathtest::TestPath;

// The do-while makes the two checks a single statement, so the macro can be the unbraced body of a
// loop. The point expression is evaluated twice and must have no side effects. A tolerance of 0
// asks for exact equality.
#define EXPECT_PT(p, ex, ey, tol)                                                                            \
    do {                                                                                                     \
        EXPECT_NEAR((p).x, (ex), (tol));                                                                     \
        EXPECT_NEAR((p).y, (ey), (tol));                                                                     \
    } while (0)

// Evaluates the cubic from its four weights, which add up to 1 for any t; at 0.5 they are 1/8,
// 3/8, 3/8 and 1/8. It leaves its input unchanged and calls nothing from the library.
tagDPOINT Point(const tagDBEZIER& bz, double t) {
    const double s = 1 - t;
    tagDPOINT p{0, 0};
    const double w[4] = {s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
    for (int i = 0; i < 4; ++i) {
        p.x += w[i] * bz.dpt[i].x;
        p.y += w[i] * bz.dpt[i].y;
    }
    return p;
}

TEST(PathSampleTest, FractionsOfAStraightPath) {
    TestPath line({{0, 0}, {10, 0}}, false);
    const double f[] = {0, 0.5, 1};
    tagDPOINT pts[3];
    ASSERT_EQ(zpathGetPoints(line.get(), f, 3, pts), 1);
    EXPECT_PT(pts[0], 0, 0, 1e-9);
    EXPECT_PT(pts[1], 5, 0, 1e-9);
    EXPECT_PT(pts[2], 10, 0, 1e-9);

    TestPath square = pathtest::Rect(0, 0, 10, 10);
    const double one[] = {1};
    tagDPOINT p{-1, -1};
    ASSERT_EQ(zpathGetPoints(square.get(), one, 1, &p), 1);
    EXPECT_PT(p, 0, 0, 0); // back at node 0
    // The perimeter is 40, so these fractions lie 5, 15 and 35 units along: halfway on the first
    // and second sides, then 5 units down the closing side from (0, 10).
    const double f2[] = {0.125, 0.375, 0.875};
    ASSERT_EQ(zpathGetPoints(square.get(), f2, 3, pts), 1);
    EXPECT_PT(pts[0], 5, 0, 1e-9);
    EXPECT_PT(pts[1], 10, 5, 1e-9);
    EXPECT_PT(pts[2], 0, 5, 1e-9); // on the closing segment
}

TEST(PathSampleTest, FractionsOutOfOrderWriteNothing) {
    TestPath line({{0, 0}, {10, 0}}, false);
    // The cases are a falling pair, a value above 1, one below 0, and a list whose first two
    // values are good but whose third falls back.
    struct Case {
        std::vector<double> f;
    } cases[] = {{{0.5, 0.25}}, {{1.5}}, {{-0.1, 0.2}}, {{0.2, 0.3, 0.1}}};
    for (const Case& k : cases) {
        // The marker values reveal any write. In the last case even the points for 0.2 and 0.3
        // must not appear, so a failure never leaves a partial result.
        tagDPOINT pts[3] = {{-7, -7}, {-7, -7}, {-7, -7}};
        EXPECT_EQ(zpathGetPoints(line.get(), k.f.data(), static_cast<int>(k.f.size()), pts), 0);
        EXPECT_EQ(TakeError(), "3200/1/71008");
        for (const tagDPOINT& p : pts)
            EXPECT_PT(p, -7, -7, 0);
        tagPathdT dts[3];
        EXPECT_EQ(zpathGetdTs(line.get(), k.f.data(), static_cast<int>(k.f.size()), dts), 0);
        EXPECT_EQ(TakeError(), "3200/1/71008");
    }
    // Missing arguments fail without a record; a path with no segment runs out.
    const double half[] = {0.5};
    tagDPOINT p;
    EXPECT_EQ(zpathGetPoints(nullptr, half, 1, &p), 0);
    EXPECT_EQ(zpathGetPoints(line.get(), nullptr, 1, &p), 0);
    EXPECT_EQ(TakeError(), "none");
    TestPath empty(std::vector<tagZNODE>{}, true);
    EXPECT_EQ(zpathGetPoints(empty.get(), half, 1, &p), 0);
    EXPECT_EQ(TakeError(), "3200/1/71008");
}

TEST(PathSampleTest, SegmentsAndParameters) {
    TestPath two({{0, 0}, {5, 0}, {10, 0}}, false);
    // Half the length falls exactly on the middle node, which is both the end of segment 0 and the
    // start of segment 1; the earlier segment is reported. At 0.75 the position is 7.5, which is
    // 2.5 into the 5 units of segment 1.
    const double half[] = {0.5, 0.75};
    tagPathdT dt[2];
    ASSERT_EQ(zpathGetdTs(two.get(), half, 2, dt), 1);
    EXPECT_EQ(dt[0].nSegStart, 0);
    EXPECT_EQ(dt[0].nSegEnd, 1);
    EXPECT_DOUBLE_EQ(dt[0].dT, 1.0); // found at the end of the first segment
    EXPECT_EQ(dt[1].nSegStart, 1);
    EXPECT_EQ(dt[1].nSegEnd, 2);
    EXPECT_NEAR(dt[1].dT, 0.5, 1e-9);

    // The closing segment ends at node 0; the path is not touched, not even
    // the stale control of a curved segment's node.
    TestPath square = pathtest::Rect(0, 0, 10, 10);
    // The active control turns the closing segment into a curve, so node 0's stale control matters
    // to it. The points stay on one line and the side still measures 10, so 0.9 of 40 is 36, past
    // node 3 at 30.
    square[3].bCtlNext = TRUE;
    square[3].dptCtlNext = tagDPOINT{0, 5};
    square[0].dptCtlPrev = tagDPOINT{99, 99}; // inactive and stale
    const double f[] = {0.9};
    ASSERT_EQ(zpathGetdTs(square.get(), f, 1, dt), 1);
    EXPECT_EQ(dt[0].nSegStart, 3);
    EXPECT_EQ(dt[0].nSegEnd, 0);
    EXPECT_PT(square[0].dptCtlPrev, 99, 99, 0);
}

TEST(PathSampleTest, EvenSpacingAlongACircleWithTangents) {
    TestPath circle = Circle(0, 0, 50);
    constexpr int n = 40;
    // The fractions stop at 39/40, because 1 would repeat the first point on a closed path.
    std::vector<double> f(n);
    for (int i = 0; i < n; ++i)
        f[i] = i / double(n);
    std::vector<tagDPOINT> pts(n), tan(n);
    ASSERT_EQ(zpathGetPTVT(circle.get(), f.data(), n, pts.data(), tan.data()), 1);
    double minChord = 1e9, maxChord = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(std::hypot(pts[i].x, pts[i].y), 50, 0.02) << i;
        // The tangent is perpendicular to the radius and runs clockwise (y down).
        const double dot =
            (pts[i].x * tan[i].x + pts[i].y * tan[i].y) / (50 * std::hypot(tan[i].x, tan[i].y));
        EXPECT_NEAR(dot, 0, 3e-3) << i; // four arcs approximate the circle
        // The cross product is positive for a clockwise run: at (50, 0) a tangent of (0, 1) gives
        // 50. This catches a reversed tangent, which the dot product above cannot.
        EXPECT_GT(pts[i].x * tan[i].y - pts[i].y * tan[i].x, 0) << i;
        // The index wraps so that the gap between the last and first points is measured too.
        const tagDPOINT& q = pts[(i + 1) % n];
        const double chord = std::hypot(q.x - pts[i].x, q.y - pts[i].y);
        minChord = std::min(minChord, chord);
        maxChord = std::max(maxChord, chord);
    }
    // Even steps in length give equal chords, here about 2 * 50 * sin(pi / 40) = 7.85. Equal steps
    // in the curve parameter would not have to.
    EXPECT_LT(maxChord - minChord, 0.05);
}

TEST(PathSampleTest, MappingAPathAsAFunction) {
    // A roof from (0, 0) up to (5, -5) and down to (10, 0), y growing downwards.
    TestPath roof({{0, 0}, {5, -5}, {10, 0}}, false);
    double y = 0;
    ASSERT_EQ(zpathMapToYPoint(roof.get(), 2.5, &y), 1);
    EXPECT_NEAR(y, -2.5, 1e-9);
    // Outside the path's range the call returns 0 and still writes -65536, so the return value has
    // to be checked before y is used.
    EXPECT_EQ(zpathMapToYPoint(roof.get(), 11, &y), 0);
    EXPECT_EQ(y, -65536.0);
    double x = 0;
    ASSERT_EQ(zpathMapToXPoint(roof.get(), -2.5, &x), 1);
    EXPECT_NEAR(x, 7.5, 1e-9); // the largest x of the two crossings

    double ys[3];
    // The values are spaced evenly from the first node to the last: x = 0, 5 and 10.
    ASSERT_EQ(zpathMapToYPoints(roof.get(), 3, ys), 1);
    EXPECT_NEAR(ys[0], 0, 1e-9);
    EXPECT_NEAR(ys[1], -5, 1e-9);
    EXPECT_NEAR(ys[2], 0, 1e-9);

    // A path that runs backwards along the axis is refused; a closed path too.
    TestPath backwards({{10, 0}, {0, 0}}, false);
    EXPECT_EQ(zpathMapToYPoints(backwards.get(), 3, ys), 0);
    EXPECT_EQ(TakeError(), "3200/1/71008");
    TestPath square = pathtest::Rect(0, 0, 10, 10);
    EXPECT_EQ(zpathMapToXPoints(square.get(), 3, ys), 0);
    EXPECT_EQ(TakeError(), "none");
    // A single value may be asked of a closed path, although a series may not. At y = 5 the square
    // is crossed at x = 0 and x = 10, and the larger is returned.
    ASSERT_EQ(zpathMapToXPoint(square.get(), 5, &x), 1);
    EXPECT_NEAR(x, 10, 1e-9);

    // The first value without a crossing ends the series: a path lying on
    // the line crosses it nowhere.
    TestPath flat({{0, 0}, {5, 0}}, false);
    double xs[2] = {1, 1};
    EXPECT_EQ(zpathMapToXPoints(flat.get(), 2, xs), 0);
    EXPECT_EQ(xs[0], -65536.0);
    // The second entry keeps its old value, so entries after the first failure must not be read.
    EXPECT_EQ(xs[1], 1);
    ASSERT_EQ(zpathMapToYPoints(flat.get(), 2, xs), 1);
    EXPECT_NEAR(xs[0], 0, 1e-9);
    EXPECT_NEAR(xs[1], 0, 1e-9);
    TestPath empty(std::vector<tagZNODE>{}, false);
    EXPECT_EQ(zpathMapToYPoints(empty.get(), 2, xs), 0);
}

TEST(PathSampleTest, ReversalTwiceIsTheIdentity) {
    // Controls, flags and other fields differ from node to node, so a field left behind or swapped
    // wrongly shows up.
    TestPath open({CurveNode(0, 0, {-1, -1}, {1, 1}), Node(10, 0), CurveNode(10, 10, {9, 9}, {11, 11})},
                  false);
    open[1].bSelected = 1;
    open[1].nHitDetail = 5;
    open[2].bCtlNext = FALSE;
    open[2].dptCtlNext = open[2].dptNode;
    // A separate copy, since the reversal works in place.
    TestPath original = open;
    ASSERT_EQ(zpathReverse(open.get()), 1);
    EXPECT_PT(open[0].dptNode, 10, 10, 0);
    // Old node 2 is now first: its previous control (9, 9) has become the next one, and the flags
    // have changed sides with the controls.
    EXPECT_TRUE(open[0].bCtlNext);
    EXPECT_FALSE(open[0].bCtlPrev);
    EXPECT_PT(open[0].dptCtlNext, 9, 9, 0);
    // The middle node keeps its index, and its selection travels with it.
    EXPECT_EQ(open[1].bSelected, 1);
    ASSERT_EQ(zpathReverse(open.get()), 1);
    // The comparison covers the raw bytes of each node, so fields beyond the geometry, such as
    // nHitDetail, must survive both reversals as well.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(&open[i], &original[i], sizeof(tagZNODE)), 0) << i;

    TestPath closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    ASSERT_EQ(zpathReverse(closed.get()), 1);
    // On a closed path node 0 stays first and the rest turn round, giving the old order 0, 3, 2,
    // 1.
    EXPECT_PT(closed[0].dptNode, 0, 0, 0);
    EXPECT_PT(closed[1].dptNode, 0, 10, 0);
    EXPECT_PT(closed[3].dptNode, 10, 0, 0);
    EXPECT_EQ(zpathReverse(nullptr), 0);
    EXPECT_EQ(TakeError(), "none");
}

TEST(PathSampleTest, IntersectionsOfTwoCubics) {
    // The arch follows y = -30t(1 - t). Setting that to -5 gives t of about 0.211 and 0.789, hence
    // two crossings; the vertical line meets it once, at the top, where both parameters are 0.5.
    struct Case {
        const char* name;
        tagDBEZIER a, b;
        int expected;
    } cases[] = {
        // Two straight cubics crossing in an X at their midpoints.
        {"x",
         {{{0, 0}, {10.0 / 3, 10.0 / 3}, {20.0 / 3, 20.0 / 3}, {10, 10}}},
         {{{0, 10}, {10.0 / 3, 20.0 / 3}, {20.0 / 3, 10.0 / 3}, {10, 0}}},
         1},
        // An arch and a line across it: two crossings.
        {"arch", {{{0, 0}, {0, -10}, {10, -10}, {10, 0}}}, {{{-2, -5}, {3, -5}, {8, -5}, {13, -5}}}, 2},
        // The line through the arch's top at the arch's parameter 0.5.
        {"top", {{{0, 0}, {0, -10}, {10, -10}, {10, 0}}}, {{{5, -15}, {5, -10}, {5, -5}, {5, 0}}}, 1},
        // Two arches crossing three times.
        {"wave",
         {{{0, 0}, {3, -20}, {7, 20}, {10, 0}}},
         {{{-1, -3}, {3, -4.0 / 3}, {7, 1.0 / 3}, {11, 2}}},
         3},
        // Apart.
        {"apart", {{{0, 0}, {1, 1}, {2, 1}, {3, 0}}}, {{{0, 5}, {1, 6}, {2, 6}, {3, 5}}}, 0},
    };
    for (const Case& k : cases) {
        // The call is given no array size, so the caller must supply enough room. Two distinct
        // cubics meet in at most nine points, which 16 entries cover.
        double ta[16], tb[16];
        const int n = BezierIntersect(k.a, k.b, ta, tb);
        EXPECT_EQ(n, k.expected) << k.name;
        for (int i = 0; i < n; ++i) {
            // Each hit is verified by evaluating both curves at their own parameters; the order of
            // the hits is left open.
            const tagDPOINT pa = Point(k.a, ta[i]), pb = Point(k.b, tb[i]);
            EXPECT_NEAR(pa.x, pb.x, 1e-6) << k.name << " " << i;
            EXPECT_NEAR(pa.y, pb.y, 1e-6) << k.name << " " << i;
            // Compares each hit with the earlier ones, so one crossing found twice from
            // neighbouring pieces fails even if the count happens to match.
            for (int j = 0; j < i; ++j)
                EXPECT_GT(std::fabs(ta[i] - ta[j]), 1e-4) << k.name << ": reported twice";
        }
        if (std::string(k.name) == "x") {
            EXPECT_NEAR(ta[0], 0.5, 1e-9);
            EXPECT_NEAR(tb[0], 0.5, 1e-9);
        }
    }
}

} // namespace
