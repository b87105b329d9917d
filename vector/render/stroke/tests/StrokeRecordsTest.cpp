// Geometry of the stroke records: offset points, trimming of offset edges,
// line crossings and the Bezier of a pair of nodes.

#include <gtest/gtest.h>

#include "vector/render/stroke/StrokeRecords.h"
#include "vector/render/stroke/tests/StrokeTestSupport.h"

namespace {

TEST(StrokeRecords, OffsetPointsLieAtTheDistanceOnBothSides) {
    tagDPOINT p{3, 4}, a, b;
    GetOffsetPoints(&p, 3, 4, 10, &a, &b); // direction (0.6, 0.8)
    EXPECT_NEAR(a.x, 3 - 8, 1e-12);
    EXPECT_NEAR(a.y, 4 + 6, 1e-12);
    EXPECT_NEAR(b.x, 3 + 8, 1e-12);
    EXPECT_NEAR(b.y, 4 - 6, 1e-12);
}

TEST(StrokeRecords, VerticalOffsetThroughAPixelCentreMovesSideAOnly) {
    tagDPOINT p{10.5, 3}, a, b;
    GetOffsetPoints(&p, 0, 5, 2, &a, &b); // side A at x = 8.5, side B at 12.5
    EXPECT_NEAR(a.x, 8.5 + 1e-6, 1e-12);
    EXPECT_DOUBLE_EQ(b.x, 12.5);
    // Not on a pixel centre: nothing moves.
    tagDPOINT q{10.25, 3};
    GetOffsetPoints(&q, 0, 5, 2, &a, &b);
    EXPECT_DOUBLE_EQ(a.x, 8.25);
    // A horizontal direction through a centre row moves side A's y.
    tagDPOINT r{4, 7.5};
    GetOffsetPoints(&r, 6, 0, 2, &a, &b);
    EXPECT_NEAR(a.y, 9.5 - 1e-6, 1e-12);
    EXPECT_DOUBLE_EQ(b.y, 5.5);
}

struct ClipCase {
    const char* name;
    tagDPOINT e0, e1, f0, f1;
    int result;
    tagDPOINT crossing; // E's end and F's start after a crossing
};

TEST(StrokeRecords, ClipOffsetEdges) {
    const ClipCase cases[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, {5, 5}},
        {"no crossing", {0, 0}, {1, 1}, {5, 0}, {10, -5}, -1, {}},
        {"ends on the other line cross", {0, 0}, {4, 0}, {4, 0}, {4, 5}, 1, {4, 0}},
        {"collinear same way", {0, 0}, {5, 0}, {6, 0}, {9, 0}, 1, {}},
        {"collinear opposite ways", {0, 0}, {5, 0}, {5, 0}, {1, 0}, 0, {}},
        {"parallel offset opposite", {0, 1}, {5, 1}, {5, -1}, {0, -1}, 0, {}},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        tagDPOINT e0 = c.e0, e1 = c.e1, f0 = c.f0, f1 = c.f1;
        EXPECT_EQ(ClipOffsetEdges(&e0, &e1, &f0, &f1), c.result);
        EXPECT_DOUBLE_EQ(e0.x, c.e0.x);
        EXPECT_DOUBLE_EQ(f1.y, c.f1.y);
        if (c.result == 1 && (c.crossing.x != 0 || c.crossing.y != 0)) {
            EXPECT_NEAR(e1.x, c.crossing.x, 1e-12);
            EXPECT_NEAR(e1.y, c.crossing.y, 1e-12);
            EXPECT_NEAR(f0.x, c.crossing.x, 1e-12);
            EXPECT_NEAR(f0.y, c.crossing.y, 1e-12);
        } else {
            // No crossing, or parallel edges: nothing moves.
            EXPECT_DOUBLE_EQ(e1.x, c.e1.x);
            EXPECT_DOUBLE_EQ(e1.y, c.e1.y);
            EXPECT_DOUBLE_EQ(f0.x, c.f0.x);
            EXPECT_DOUBLE_EQ(f0.y, c.f0.y);
        }
    }
}

TEST(StrokeRecords, IntersectLinesGivesBothParameters) {
    const tagDPOINT p0{0, 0}, p1{10, 0}, q0{3, -2}, q1{3, 6};
    double s = -5, t = -5;
    ASSERT_EQ(IntersectLines(&p0, &p1, &q0, &q1, &s, &t), 1);
    EXPECT_NEAR(s, 0.3, 1e-12);
    EXPECT_NEAR(t, 0.25, 1e-12);
    const tagDPOINT r0{0, 1}, r1{10, 1};
    s = t = -5;
    EXPECT_EQ(IntersectLines(&p0, &p1, &r0, &r1, &s, &t), 0);
    EXPECT_EQ(s, -5);
}

TEST(StrokeRecords, NodeBezierTakesActiveControlsOnly) {
    tagZNODE a = stroketest::CurveNode(0, 0, -1, -1, 2, 3);
    tagZNODE b = stroketest::CurveNode(10, 0, 8, 4, 12, 1);
    tagDPOINT bz[4];
    GetNodeBezier(&a, &b, bz);
    EXPECT_EQ(bz[1].x, 2);
    EXPECT_EQ(bz[2].y, 4);
    a.bCtlNext = FALSE;
    b.bCtlPrev = FALSE;
    GetNodeBezier(&a, &b, bz);
    EXPECT_EQ(bz[0].x, 0);
    EXPECT_EQ(bz[1].x, 0); // the node, although dptCtlNext still holds (2, 3)
    EXPECT_EQ(bz[2].x, 10);
    EXPECT_EQ(bz[3].x, 10);
    // The nodes are only read.
    EXPECT_EQ(a.dptCtlNext.x, 2);
}

} // namespace
