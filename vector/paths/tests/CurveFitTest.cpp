/*
 * Fits cubic segments to runs of points and checks the resulting nodes, their types and the error
 * reports. The fit and the interpolation share one protocol: a null path returns the number of
 * nodes needed, and a path with enough free slots is then filled and 1 is returned. A failure
 * returns 0 and leaves the node count as it was. Most tests therefore count first, build a path
 * with exactly that room and fill it. The point sets come from a fixed formula, so the counts
 * repeat from run to run.
 */
#include "vector/paths/CurveFit.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "vector/paths/PathQuery.h"
#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::Node;
using pathtest::SparePath;
using pathtest::TakeError;
using pathtest::TestPath;

constexpr double kPi = 3.14159265358979323846;

// Points of a circle, clockwise on the screen, optionally jittered by up to
// `jitter` in both coordinates (a fixed pattern).
std::vector<tagDPOINT> CirclePoints(int n, double r, double jitter = 0) {
    std::vector<tagDPOINT> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n;
        // The offset is at most half of jitter, for example 1.5 for a jitter of 3. It is added to
        // the radius in x and taken off in y, so the points scatter around the circle without a
        // random generator.
        const double j = jitter * std::sin(i * 12.9898) * 0.5;
        pts.push_back(tagDPOINT{200 + (r + j) * std::cos(a), 200 + (r - j) * std::sin(a)});
    }
    return pts;
}

int Count(const std::vector<tagDPOINT>& pts, double accuracy, double zoom) {
    return zpathFromPoints(nullptr, pts.data(), static_cast<int>(pts.size()), accuracy, zoom);
}

// Largest distance from a point to the path, measured against dense samples.
double Deviation(tagZPATH* path, const std::vector<tagDPOINT>& pts) {
    std::vector<tagDPOINT> samples;
    // Just the segments between consecutive nodes are sampled, not the one that closes a path. The
    // points of CirclePoints end one step before the start, so the open run covers them.
    for (int s = 0; s + 1 < path->nNodeNo; ++s)
        for (int k = 0; k <= 2000; ++k) {
            tagDPOINT p;
            GetBezierPoint(&path->pNode[s], &path->pNode[s + 1], k / 2000.0, &p);
            samples.push_back(p);
        }
    double worst = 0;
    for (const tagDPOINT& q : pts) {
        // The nearest sample is at best as near as the curve itself, so this measure can overstate
        // a distance but not understate it. A fit that passes is at least as good as reported.
        double best = 1e300;
        for (const tagDPOINT& p : samples)
            best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
        worst = std::max(worst, best);
    }
    return worst;
}

TEST(CurveFitTest, TwoPointsGiveOneStraightSegment) {
    const tagDPOINT pts[] = {{0, 0}, {9, 3}};
    EXPECT_EQ(zpathFromPoints(nullptr, pts, 2, 0.5, 1), 2);
    SparePath path({}, 4, false);
    // Set beforehand so that the check below can see the fit reset it.
    path.get()->bLayer = TRUE;
    ASSERT_EQ(zpathFromPoints(path.get(), pts, 2, 0.5, 1), 1);
    ASSERT_EQ(path.size(), 2);
    EXPECT_EQ(path.get()->nFreeNodeNo, 2);
    EXPECT_FALSE(path.get()->bLayer);
    // A straight segment has its controls at one and two thirds of the way: from (0, 0) to (9, 3)
    // these are (3, 1) and (6, 2).
    EXPECT_NEAR(path[0].dptCtlNext.x, 3, 1e-12);
    EXPECT_NEAR(path[0].dptCtlNext.y, 1, 1e-12);
    EXPECT_NEAR(path[1].dptCtlPrev.x, 6, 1e-12);
    EXPECT_NEAR(path[1].dptCtlPrev.y, 2, 1e-12);
    EXPECT_EQ(path[0].nNodeType, NODE_CUSP);
    EXPECT_EQ(path[1].nNodeType, NODE_CUSP);
}

TEST(CurveFitTest, PointsOnALineGiveOneSegment) {
    std::vector<tagDPOINT> pts;
    for (int i = 0; i < 50; ++i)
        pts.push_back(tagDPOINT{i * 3.0, i * 1.5});
    EXPECT_EQ(Count(pts, 0.5, 1), 2);
}

TEST(CurveFitTest, CountingModeMatchesFillingMode) {
    const std::vector<tagDPOINT> pts = CirclePoints(200, 100, 3);
    struct Case {
        double accuracy, zoom;
    } cases[] = {{0.5, 1}, {0.9, 1}, {0.99, 1}, {0.99, -2}, {0.99, 4}, {1.0, 1}};
    for (const Case& k : cases) {
        const int count = Count(pts, k.accuracy, k.zoom);
        ASSERT_GE(count, 2) << k.accuracy << " " << k.zoom;
        // The path has exactly the counted number of slots, so a count that is too small makes the
        // fill fail, and one that is too large leaves free slots.
        SparePath path({}, count, false);
        ASSERT_EQ(zpathFromPoints(path.get(), pts.data(), 200, k.accuracy, k.zoom), 1);
        EXPECT_EQ(path.size(), count);
        EXPECT_EQ(path.get()->nFreeNodeNo, 0);

        // One slot fewer than needed: the fit fails and the path stays empty.
        SparePath small({}, count - 1, false);
        EXPECT_EQ(zpathFromPoints(small.get(), pts.data(), 200, k.accuracy, k.zoom), 0);
        EXPECT_EQ(TakeError(), "3200/1/71007");
        EXPECT_EQ(small.size(), 0);
    }
    // A finer tolerance needs more nodes.
    EXPECT_LT(Count(pts, 0.5, 1), Count(pts, 0.99, 1));
    EXPECT_LT(Count(pts, 0.99, 1), Count(pts, 0.99, 4));
}

TEST(CurveFitTest, FittedCircleStaysWithinTheTolerance) {
    const std::vector<tagDPOINT> pts = CirclePoints(200, 100);
    // The allowed distance is 1 - sqrt(accuracy), here scaled by 100: sqrt(0.99) is about 0.99499,
    // which gives about 0.5 units on a circle of radius 100.
    const double accuracy = 0.99, tolerance = (1 - std::sqrt(accuracy)) * 100;
    const int count = Count(pts, accuracy, 1);
    SparePath path({}, count, true);
    ASSERT_EQ(zpathFromPoints(path.get(), pts.data(), 200, accuracy, 1), 1);
    EXPECT_TRUE(path.get()->bClosed); // kept as it was
    EXPECT_LE(Deviation(path.get(), pts), tolerance);
    EXPECT_LT(count, 30); // a circle needs few cubic segments
    // Inner nodes joining arcs of the circle are smooth.
    int smooth = 0;
    // The two end nodes are left out because the ends of an open run have no second segment to be
    // smooth with.
    for (int i = 1; i + 1 < path.size(); ++i)
        smooth += path[i].nNodeType == NODE_SMOOTH;
    EXPECT_GT(smooth, 0);
}

TEST(CurveFitTest, DuplicatePointsChangeNothing) {
    const std::vector<tagDPOINT> pts = CirclePoints(120, 60, 2);
    std::vector<tagDPOINT> doubled;
    // Point i is repeated i % 3 + 1 times, so the 120 points become 240 with runs of one, two and
    // three equal ones.
    for (size_t i = 0; i < pts.size(); ++i)
        for (size_t k = 0; k <= i % 3; ++k)
            doubled.push_back(pts[i]);
    const int count = Count(pts, 0.95, 1);
    ASSERT_EQ(Count(doubled, 0.95, 1), count);
    SparePath a({}, count, false), b({}, count, false);
    ASSERT_EQ(zpathFromPoints(a.get(), pts.data(), static_cast<int>(pts.size()), 0.95, 1), 1);
    ASSERT_EQ(zpathFromPoints(b.get(), doubled.data(), static_cast<int>(doubled.size()), 0.95, 1), 1);
    // Whole nodes are compared byte for byte, flags and types included, so not even a rounding
    // difference between the two fits is accepted.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(tagZNODE)), 0) << i;
}

TEST(CurveFitTest, AccuracyOutsideItsRangeStillEnds) {
    // Before accuracy was limited to [0, 1] these never finished (above 1) or
    // accepted any fit (below 0).
    const std::vector<tagDPOINT> pts = CirclePoints(200, 100, 4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // sameAs is the accuracy that must give the same count at zoom 1. Values outside the range
    // move to its nearer end, and a NaN accuracy counts as 0. A zoom of 0 or NaN leaves no
    // tolerance, which equals accuracy 1.
    struct Case {
        double accuracy, zoom, sameAs;
    } cases[] = {{1.5, 1, 1.0}, {-1, 1, 0.0}, {nan, 1, 0.0}, {0.5, 0, 1.0}, {0.5, nan, 1.0}};
    const auto start = std::chrono::steady_clock::now();
    for (const Case& k : cases) {
        const int count = Count(pts, k.accuracy, k.zoom);
        EXPECT_GE(count, 2) << k.accuracy << " " << k.zoom;
        EXPECT_LE(count, 200) << k.accuracy << " " << k.zoom;
        EXPECT_EQ(count, Count(pts, k.sameAs, 1)) << k.accuracy << " " << k.zoom;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // An exact fit of distinct points needs no more nodes than there are points.
    EXPECT_GT(Count(pts, 1.0, 1), 50);
}

TEST(CurveFitTest, BadArguments) {
    const tagDPOINT pts[] = {{0, 0}, {9, 3}};
    EXPECT_EQ(zpathFromPoints(nullptr, nullptr, 2, 0.5, 1), 0);
    EXPECT_EQ(TakeError(), "3200/1/71007");
    // No points is an ordinary empty input: the result is 0 as on failure, but no error is
    // reported. A caller that must tell the two apart needs the error as well.
    EXPECT_EQ(zpathFromPoints(nullptr, pts, 0, 0.5, 1), 0);
    EXPECT_EQ(TakeError(), "none");
    // The path already holds a node, and the fit refuses it although there is room for two more.
    // It does not append or overwrite.
    SparePath used({Node(1, 1)}, 4, false);
    EXPECT_EQ(zpathFromPoints(used.get(), pts, 2, 0.5, 1), 0);
    EXPECT_EQ(TakeError(), "3200/1/71007");
    EXPECT_EQ(used.size(), 1);
}

TEST(CurveFitTest, NodeTypesOfGeneratedPaths) {
    auto make = [](double x, double y, tagDPOINT prev, tagDPOINT next) {
        tagZNODE n = Node(x, y);
        n.dptCtlPrev = prev;
        n.dptCtlNext = next;
        n.bCtlPrev = n.bCtlNext = TRUE;
        // Starts with a value that is no expected result, so each node checked below must really
        // have been assigned a type.
        n.nNodeType = 99;
        return n;
    };
    // Node 1 is reached in direction (2, 1) and left in direction (2, 1), so it is smooth. Node 2
    // is reached in direction (2, -1) and left in (2, -3), which is a corner. Nodes 0 and 3 have
    // controls in line too, but as ends they remain cusps.
    TestPath open({make(0, 0, {-1, 0}, {1, 0}), make(10, 0, {8, -1}, {12, 1}), make(20, 0, {18, 1}, {22, -3}),
                   make(30, 0, {28, 0}, {32, 0})},
                  false);
    pathcore::AssignNodeTypes(open.get());
    EXPECT_EQ(open[0].nNodeType, NODE_CUSP); // ends of an open path
    EXPECT_EQ(open[1].nNodeType, NODE_SMOOTH);
    EXPECT_EQ(open[2].nNodeType, NODE_CUSP); // a corner
    EXPECT_EQ(open[3].nNodeType, NODE_CUSP);

    // On a closed path every node counts; a node without controls is a cusp,
    // and a missing control is taken as the direction to the neighbour.
    TestPath closed({make(0, 0, {-1, 0}, {1, 0}), Node(10, 0), Node(10, 10)}, true);
    // Node 2 has just this control, pointing straight down by (0, 2). Its missing one is replaced
    // by the direction from node 1, (0, 10), and as the two agree the node is smooth.
    closed[2].bCtlNext = TRUE;
    closed[2].dptCtlNext = tagDPOINT{10, 12};
    closed[1].nNodeType = 99;
    pathcore::AssignNodeTypes(closed.get());
    EXPECT_EQ(closed[0].nNodeType, NODE_SMOOTH);
    EXPECT_EQ(closed[1].nNodeType, NODE_CUSP);
    EXPECT_EQ(closed[2].nNodeType, NODE_SMOOTH); // from (10, 0) down through (10, 12)
}

TEST(CurveFitTest, InterpolationThroughEveryPoint) {
    const tagDPOINT three[] = {{0, 0}, {10, 0}, {20, 5}};
    SparePath a({}, 3, false);
    ASSERT_EQ(zpathInterpolatePoints(a.get(), three, 3, 0.5, 0), 1);
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a.get()->nFreeNodeNo, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(a[i].bCtlPrev || a[i].bCtlNext) << i;
        EXPECT_EQ(a[i].dptNode.x, three[i].x);
        EXPECT_EQ(a[i].nNodeType, NODE_CUSP);
    }

    // Four points far apart: the middle segment is a curve, point-symmetric
    // here as the points are.
    const tagDPOINT four[] = {{0, 0}, {10, 0}, {20, 10}, {30, 10}};
    // Made closed on purpose: interpolation turns the path into an open one, whereas
    // zpathFromPoints keeps the flag.
    SparePath b({}, 5, true);
    ASSERT_EQ(zpathInterpolatePoints(b.get(), four, 4, 0.5, 0), 1);
    ASSERT_EQ(b.size(), 4);
    EXPECT_FALSE(b.get()->bClosed);
    EXPECT_FALSE(b[0].bCtlNext || b[1].bCtlPrev);
    EXPECT_TRUE(b[1].bCtlNext && b[2].bCtlPrev);
    EXPECT_FALSE(b[2].bCtlNext || b[3].bCtlPrev);
    // Turning the points by half a circle about (15, 5) maps the set onto itself, with (10, 0)
    // going to (20, 10). The two controls must then be mirror images, so their coordinates add up
    // to 30 and 10.
    EXPECT_NEAR(b[1].dptCtlNext.x + b[2].dptCtlPrev.x, 30, 1e-9);
    EXPECT_NEAR(b[1].dptCtlNext.y + b[2].dptCtlPrev.y, 10, 1e-9);
    // The curve leaves (10, 0) between the directions of its two neighbours.
    const double angle = std::atan2(b[1].dptCtlNext.y, b[1].dptCtlNext.x - 10);
    // The limits are the direction of the segment before, (0, 0) to (10, 0), at angle 0, and that
    // of the chord from (10, 0) to (20, 10), at 45 degrees.
    EXPECT_GT(angle, 0.0);
    EXPECT_LT(angle, kPi / 4);

    // Closely spaced points stay straight.
    const tagDPOINT close[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
    SparePath c({}, 4, false);
    ASSERT_EQ(zpathInterpolatePoints(c.get(), close, 4, 0.5, 0), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(c[i].bCtlPrev || c[i].bCtlNext) << i;

    // Counting, too little room, and fewer than two distinct points.
    const tagDPOINT dup[] = {{0, 0}, {0, 0}, {5, 5}, {5, 5}, {5, 5}};
    EXPECT_EQ(zpathInterpolatePoints(nullptr, dup, 5, 0.5, 0), 2);
    SparePath small({}, 3, false);
    EXPECT_EQ(zpathInterpolatePoints(small.get(), four, 4, 0.5, 0), 0);
    EXPECT_EQ(TakeError(), "3200/1/71007");
    EXPECT_EQ(small.size(), 0);
    SparePath one({}, 3, false);
    // The first two entries of dup are the same point, which leaves a single distinct one and no
    // segment to build.
    EXPECT_EQ(zpathInterpolatePoints(one.get(), dup, 2, 0.5, 0), 0);
    EXPECT_EQ(TakeError(), "3200/1/71007");
}

} // namespace
