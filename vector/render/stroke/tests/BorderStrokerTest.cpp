// The border stroker's drivers: whole paths with bodies, joints and caps,
// curves, closed paths and the closing node of palette strokes.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/paths/FillMask.h"
#include "vector/render/stroke/BorderStroker.h"
#include "vector/render/stroke/StrokeCurve.h"
#include "vector/render/stroke/tests/StrokeTestSupport.h"

using stroketest::Buffer;
using stroketest::CurveNode;
using stroketest::Node;
using stroketest::PathList;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr tagDPOINT kNoShift{0, 0};

// Exact coverage (0..255) of pixel (i, j) by the capsule around the line
// from (x0, c) to (x1, c) with half width hw: its vertical extent integrated
// across the pixel.
double CapsuleCoverage(int i, int j, double x0, double x1, double c, double hw) {
    const int steps = 2000;
    double area = 0;
    for (int s = 0; s < steps; ++s) {
        const double x = i + (s + 0.5) / steps;
        double h = hw;
        if (x < x0)
            h = x0 - x < hw ? std::sqrt(hw * hw - (x0 - x) * (x0 - x)) : -1;
        else if (x > x1)
            h = x - x1 < hw ? std::sqrt(hw * hw - (x - x1) * (x - x1)) : -1;
        if (h < 0)
            continue;
        const double lo = std::max<double>(j, c - h), hi = std::min<double>(j + 1, c + h);
        if (hi > lo)
            area += (hi - lo) / steps;
    }
    return 255 * area;
}

// Length of [a0, a1] within [b0, b1].
double Overlap(double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// Exact area of pixel (i, j) inside the rectangle [x0, x1] x [y0, y1].
double RectArea(int i, int j, double x0, double y0, double x1, double y1) {
    return Overlap(i, i + 1, x0, x1) * Overlap(j, j + 1, y0, y1);
}

TEST(BorderStroker, RectanglesAndMiteredBordersCoverTheirExactArea) {
    // Whole, half and quarter pixel positions of the corners and the border's
    // edges: every pixel is within 1/64 of full coverage of its exact area,
    // across horizontal edges as across vertical ones.
    struct Case {
        double x0, y0, x1, y1, hw;
    };
    const Case cases[] = {
        {4, 3, 14, 11, 1},          {4.5, 3.5, 14.5, 11.5, 1},     {4.25, 3.25, 14.25, 11.25, 1},
        {4.75, 3.5, 13.25, 10.75, 1}, {4, 3.25, 14.5, 11.75, 0.5}, {4.25, 3, 14, 11.5, 1.25},
        {4.5, 3.75, 14.75, 11, 0.75}, {5, 4.5, 6, 5.75, 0.25},
    };
    for (const Case& c : cases) {
        PathList paths;
        paths.Add({Node(c.x0, c.y0), Node(c.x1, c.y0), Node(c.x1, c.y1), Node(c.x0, c.y1)}, true);
        Buffer fill(20, 16), border(20, 16);
        ASSERT_EQ(zpathGetMask1(paths.Paths(), 1, 0, 0, 1, 0, 1, fill.Handle()), 1);
        ASSERT_EQ(StrokePathsPure(paths.Paths(), 1, kNoShift, c.hw, 2, 2, 1, 0, 0, border.Handle()), 1);
        const double h = c.hw;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) {
                const double area = RectArea(x, y, c.x0, c.y0, c.x1, c.y1);
                const double outer = RectArea(x, y, c.x0 - h, c.y0 - h, c.x1 + h, c.y1 + h);
                const double inner = RectArea(x, y, c.x0 + h, c.y0 + h, c.x1 - h, c.y1 - h);
                EXPECT_NEAR(fill.At(x, y), 255 * area, 255.0 / 64)
                    << "fill " << c.x0 << "," << c.y0 << " pixel " << x << "," << y;
                EXPECT_NEAR(border.At(x, y), 255 * (outer - inner), 255.0 / 64)
                    << "border " << c.x0 << "," << c.y0 << " hw " << h << " pixel " << x << "," << y;
            }
    }
}

TEST(BorderStroker, NothingToStrokeReturnsOne) {
    Buffer mask(10, 10);
    EXPECT_EQ(StrokePathsPure(nullptr, 3, kNoShift, 2, 0, 0, 1, 0, 0, mask.Handle()), 1);
    PathList one;
    one.Add({Node(3, 3), Node(8, 3)}, false);
    EXPECT_EQ(StrokePathsPure(one.Paths(), 0, kNoShift, 2, 0, 0, 1, 0, 0, mask.Handle()), 1);
    Buffer index(10, 10);
    EXPECT_EQ(StrokePathsPalette(nullptr, 1, kNoShift, 2, 0, 0, 0, 1, 0, 0, mask.Handle(), index.Handle()),
              1);
    EXPECT_EQ(mask.Sum(), 0);
    EXPECT_EQ(index.Sum(), 0);
}

TEST(BorderStroker, OpenLineGetsABodyAndTwoRoundCaps) {
    const double x0 = 8.3, x1 = 24.3, c = 10.5, hw = 2;
    PathList paths;
    paths.Add({Node(x0, c), Node(x1, c)}, false);
    Buffer mask(34, 21);
    ASSERT_EQ(StrokePathsPure(paths.Paths(), 1, kNoShift, hw, 0, 0, 1, 0, 0, mask.Handle()), 1);
    long upper = 0, lower = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 34; ++x) {
            const double exact = CapsuleCoverage(x, y, x0, x1, c, hw);
            if (x >= 9 && x <= 23) {
                // Along the body the coverage is exact to its rounding, and
                // rows mirror about the centre line at 10.5.
                EXPECT_NEAR(mask.At(x, y), exact, 1.0) << x << "," << y;
                EXPECT_NEAR(mask.At(x, y), mask.At(x, 20 - y), 1) << x << "," << y;
            } else {
                // The caps' curved edges are sampled at 4 sub-rows per pixel:
                // a pixel is off by less than what one sub-row contributes.
                EXPECT_NEAR(mask.At(x, y), exact, 48) << x << "," << y;
                if (y != 10) // the row across the centre line is its own mirror
                    (y < 10 ? upper : lower) += mask.At(x, y);
            }
        }
    EXPECT_NEAR(upper, lower, 255);
    EXPECT_NEAR(mask.Sum() / 255.0, 16 * 4 + kPi * 4, 0.5);
    EXPECT_EQ(mask.At(5, 10), 0);
    EXPECT_EQ(mask.At(27, 10), 0);
}

TEST(BorderStroker, FlatCapsLeaveTheBodyAlone) {
    PathList paths;
    paths.Add({Node(8.3, 10.5), Node(24.3, 10.5)}, false);
    Buffer flat(34, 21), square(34, 21);
    StrokePathsPure(paths.Paths(), 1, kNoShift, 2, 2, 0, 1, 0, 0, flat.Handle());
    StrokePathsPure(paths.Paths(), 1, kNoShift, 2, 1, 0, 1, 0, 0, square.Handle());
    EXPECT_NEAR(flat.Sum() / 255.0, 16 * 4, 0.3);
    EXPECT_NEAR(square.Sum() / 255.0, 20 * 4, 0.3);
    for (int y = 0; y < 21; ++y) {
        EXPECT_EQ(flat.At(7, y), 0);
        EXPECT_EQ(flat.At(24, y), y >= 8 && y <= 12 ? flat.At(24, y) : 0);
    }
}

TEST(BorderStroker, OriginShiftsThePaths) {
    PathList a, b;
    a.Add({Node(8.3, 10.5), Node(24.3, 10.5)}, false);
    b.Add({Node(-1.7, 30.5), Node(14.3, 30.5)}, false);
    Buffer ma(34, 21), mb(34, 21);
    StrokePathsPure(a.Paths(), 1, kNoShift, 2, 0, 0, 1, 0, 0, ma.Handle());
    StrokePathsPure(b.Paths(), 1, tagDPOINT{10, -20}, 2, 0, 0, 1, 0, 0, mb.Handle());
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 34; ++x)
            ASSERT_NEAR(ma.At(x, y), mb.At(x, y), 1) << x << "," << y;
}

TEST(BorderStroker, CollinearPiecesAddNoJoint) {
    for (int joint = 0; joint < 3; ++joint) {
        PathList one, three;
        one.Add({Node(5.3, 7.6), Node(29.3, 19.6)}, false);
        three.Add({Node(5.3, 7.6), Node(13.3, 11.6), Node(21.3, 15.6), Node(29.3, 19.6)}, false);
        Buffer m1(40, 30), m3(40, 30);
        StrokePathsPure(one.Paths(), 1, kNoShift, 3, 2, joint, 1, 0, 0, m1.Handle());
        StrokePathsPure(three.Paths(), 1, kNoShift, 3, 2, joint, 1, 0, 0, m3.Handle());
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_NEAR(m3.At(x, y), m1.At(x, y), 2) << joint << ": " << x << "," << y;
    }
}

TEST(BorderStroker, MiterJoints) {
    const double hw = 3;
    // A right angle: the outer corner is filled out to the square's corner.
    const tagDPOINT j{25.3, 10.6};
    PathList right;
    right.Add({Node(5.3, 10.6), Node(j.x, j.y), Node(25.3, 30.6)}, false);
    Buffer miter(40, 40), round(40, 40);
    StrokePathsPure(right.Paths(), 1, kNoShift, hw, 2, 2, 1, 0, 0, miter.Handle());
    StrokePathsPure(right.Paths(), 1, kNoShift, hw, 2, 0, 1, 0, 0, round.Handle());
    EXPECT_EQ(miter.At(27, 8), 255); // near the corner (28.3, 7.6)
    EXPECT_LT(round.At(27, 8), 255);
    EXPECT_NEAR((miter.Sum() - round.Sum()) / 255.0, hw * hw * (1 - kPi / 4), 0.5);
    // 10 degrees between the pieces: the tip is cut at 2 half widths.
    const double a = 10 * kPi / 180;
    const tagDPOINT k{40.3, 20.6};
    PathList sharp;
    sharp.Add({Node(10.3, 20.6), Node(k.x, k.y), Node(k.x - 30 * std::cos(a), k.y - 30 * std::sin(a))},
              false);
    Buffer cut(60, 40);
    StrokePathsPure(sharp.Paths(), 1, kNoShift, hw, 2, 2, 1, 0, 0, cut.Handle());
    // The tip lies ahead of the node, beyond the first piece's end.
    double reach = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 41; x < 60; ++x)
            if (cut.At(x, y) > 100)
                reach = std::max(reach, std::hypot(x + 0.5 - k.x, y + 0.5 - k.y));
    EXPECT_NEAR(reach, 2 * hw, 1.0);
    EXPECT_GT(reach, hw + 1.5);
    EXPECT_EQ(cut.At(static_cast<int>(k.x + 2 * hw + 1), static_cast<int>(k.y)), 0);
}

TEST(BorderStroker, ReversalGivesAHalfDiscAhead) {
    const double hw = 3;
    PathList back;
    back.Add({Node(5.5, 15.3), Node(20.5, 15.3), Node(5.5, 15.3)}, false);
    Buffer mask(40, 30);
    StrokePathsPure(back.Paths(), 1, kNoShift, hw, 2, 0, 1, 0, 0, mask.Handle());
    // The two bodies lie on each other and meet by maximum, not by adding;
    // ahead of the turn lies the half disc.
    long ahead = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 21; x < 40; ++x)
            ahead += mask.At(x, y);
    EXPECT_NEAR(ahead / 255.0, kPi * hw * hw / 2 - 0.5 * 2 * hw, 0.7); // less the column from 20.5 to 21
    EXPECT_NEAR(mask.Sum() / 255.0, 15 * 2 * hw + kPi * hw * hw / 2, 1.0);
    EXPECT_EQ(mask.At(10, 15), 255);
    EXPECT_EQ(mask.At(25, 15), 0);
}

TEST(BorderStroker, JointsInsideCurvesAreRound) {
    // A quarter circle as one Bezier: its chords meet with round joints
    // whatever the style's joint.
    const double r = 20, k = 0.5523 * r;
    PathList arc;
    arc.Add({CurveNode(5.3, 25.6, 5.3, 25.6, 5.3, 25.6 - k), CurveNode(25.3, 5.6, 25.3 - k, 5.6, 25.3, 5.6)},
            false);
    arc.Paths()[0]->pNode[0].bCtlPrev = FALSE;
    arc.Paths()[0]->pNode[1].bCtlNext = FALSE;
    Buffer m0(40, 40), m1(40, 40), m2(40, 40);
    StrokePathsPure(arc.Paths(), 1, kNoShift, 3, 2, 0, 1, 0, 0, m0.Handle());
    StrokePathsPure(arc.Paths(), 1, kNoShift, 3, 2, 1, 1, 0, 0, m1.Handle());
    StrokePathsPure(arc.Paths(), 1, kNoShift, 3, 2, 2, 1, 0, 0, m2.Handle());
    ASSERT_GT(m0.Sum(), 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(m1.At(x, y), m0.At(x, y)) << x << "," << y;
            ASSERT_EQ(m2.At(x, y), m0.At(x, y)) << x << "," << y;
        }
    // The band follows the arc: centre (25.3, 25.6), radius 20, width 6.
    EXPECT_NEAR(m0.Sum() / 255.0, kPi / 2 * r * 6, 3.0);
    // The joint where a straight piece meets the curve at a node takes the style's kind.
    PathList bent;
    bent.Add({Node(5.3, 35.6), CurveNode(5.3, 25.6, 5.3, 25.6, 5.3 + k, 25.6),
              CurveNode(25.3, 5.6, 25.3, 5.6 + k, 25.3, 5.6)},
             false);
    bent.Paths()[0]->pNode[1].bCtlPrev = FALSE;
    bent.Paths()[0]->pNode[2].bCtlNext = FALSE;
    Buffer b0(40, 40), b2(40, 40);
    StrokePathsPure(bent.Paths(), 1, kNoShift, 3, 2, 0, 1, 0, 0, b0.Handle());
    StrokePathsPure(bent.Paths(), 1, kNoShift, 3, 2, 2, 1, 0, 0, b2.Handle());
    EXPECT_GT(b2.Sum(), b0.Sum() + 255);
}

TEST(BorderStroker, CurveStartsWithItsCap) {
    const double k = 0.5523 * 20;
    PathList arc;
    arc.Add({CurveNode(5.3, 25.6, 5.3, 25.6, 5.3, 25.6 - k), CurveNode(25.3, 5.6, 25.3 - k, 5.6, 25.3, 5.6)},
            false);
    arc.Paths()[0]->pNode[0].bCtlPrev = FALSE;
    arc.Paths()[0]->pNode[1].bCtlNext = FALSE;
    Buffer flat(40, 40), round(40, 40);
    StrokePathsPure(arc.Paths(), 1, kNoShift, 3, 2, 0, 1, 0, 0, flat.Handle());
    StrokePathsPure(arc.Paths(), 1, kNoShift, 3, 0, 0, 1, 0, 0, round.Handle());
    // Two half discs more: one below the start, one left of the end.
    EXPECT_NEAR((round.Sum() - flat.Sum()) / 255.0, kPi * 9, 1.0);
    EXPECT_GT(round.At(5, 27), 200);
    EXPECT_EQ(flat.At(5, 27), 0);
}

TEST(BorderStroker, ClosedPathsGetNoCaps) {
    PathList square;
    square.Add({Node(10.3, 10.6), Node(30.3, 10.6), Node(30.3, 30.6), Node(10.3, 30.6)}, true);
    Buffer a(42, 42), b(42, 42);
    StrokePathsPure(square.Paths(), 1, kNoShift, 3, 0, 2, 1, 0, 0, a.Handle());
    StrokePathsPure(square.Paths(), 1, kNoShift, 3, 1, 2, 1, 0, 0, b.Handle());
    for (int y = 0; y < 42; ++y)
        for (int x = 0; x < 42; ++x)
            ASSERT_EQ(a.At(x, y), b.At(x, y));
    // A square ring of outer side 26 and inner side 14, all four corners mitred.
    EXPECT_NEAR(a.Sum() / 255.0, 26 * 26 - 14 * 14, 2.0);
    EXPECT_EQ(a.At(8, 8), 255); // the mitred corner at node 0
}

TEST(BorderStroker, DegeneratePathsDoNotStopTheWalk) {
    PathList paths, alone;
    paths.Add({Node(4, 4)}, false);                        // one node
    paths.Add({Node(6, 6), Node(6, 6), Node(6, 6)}, true); // degenerate segments only
    paths.Add({Node(8.3, 10.5), Node(24.3, 10.5)}, false);
    alone.Add({Node(8.3, 10.5), Node(24.3, 10.5)}, false);
    Buffer m(34, 21), ma(34, 21);
    EXPECT_EQ(StrokePathsPure(paths.Paths(), paths.Count(), kNoShift, 2, 0, 0, 1, 0, 0, m.Handle()), 1);
    StrokePathsPure(alone.Paths(), 1, kNoShift, 2, 0, 0, 1, 0, 0, ma.Handle());
    ASSERT_GT(ma.Sum(), 0);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 34; ++x)
            ASSERT_EQ(m.At(x, y), ma.At(x, y));
    // The palette driver walks on too.
    Buffer pm(34, 21), pi(34, 21);
    EXPECT_EQ(StrokePathsPalette(paths.Paths(), paths.Count(), kNoShift, 2, 0, 0, 0, 1, 0, 0, pm.Handle(),
                                 pi.Handle()),
              1);
    EXPECT_EQ(pm.Sum(), ma.Sum());
}

// Nodes that differ in the path but coincide once shifted by a far origin
// make a piece without length; it is skipped instead of reaching the scan
// routines as coordinates that are not numbers.
TEST(BorderStroker, PiecesWithoutLengthAreSkipped) {
    PathList paths;
    paths.Add({Node(0.5, 0.5), Node(0.50000002, 0.5), Node(3.5, 0.5), Node(3.5, 0.50000002)}, false);
    ASSERT_NE(paths.Paths()[0]->pNode[0].dptNode.x, paths.Paths()[0]->pNode[1].dptNode.x);
    Buffer mask(20, 20), index(20, 20);
    const tagDPOINT far{1e9, 0};
    for (int cap = 0; cap < 3; ++cap)
        for (int joint = 0; joint < 3; ++joint) {
            EXPECT_EQ(StrokePathsPure(paths.Paths(), 1, far, 2, cap, joint, 1, 0, 0, mask.Handle()), 1);
            EXPECT_EQ(StrokePathsPure(paths.Paths(), 1, far, 2, cap, joint, 1, 1, 1, mask.Handle()), 1);
            for (int mode = 0; mode < 3; ++mode)
                EXPECT_EQ(StrokePathsPalette(paths.Paths(), 1, far, 2, cap, joint, mode, 1, 0, 0,
                                             mask.Handle(), index.Handle()),
                          1);
        }
    EXPECT_EQ(mask.Sum(), 0);
    // A curve whose four points are equal has a chord without length.
    const tagDPOINT bz[4] = {{5, 5}, {5, 5}, {5, 5}, {5, 5}};
    EXPECT_EQ(IsBezierBent(bz), 0);
    tagBORDSEG first{}, out{};
    int trim = 1;
    EXPECT_EQ(StrokeCurvePure(bz, 1, 0, &first, &out, 2, 0, 2, 1, 0, 0, mask.Handle(), &trim), 0);
    EXPECT_EQ(mask.Sum(), 0);
}

TEST(BorderStroker, SoftEdgeBorderFallsToTheEdge) {
    PathList paths;
    paths.Add({Node(8, 10), Node(24, 10)}, false);
    Buffer mask(34, 21);
    StrokePathsPure(paths.Paths(), 1, kNoShift, 4, 2, 0, 1, 1, 2, mask.Handle());
    EXPECT_EQ(mask.At(16, 10), 255);
    EXPECT_EQ(mask.At(16, 8), 128);
    EXPECT_EQ(mask.At(16, 14), 1);
    EXPECT_EQ(mask.At(16, 15), 0);
    // The soft flat cap reaches the soft width beyond the end.
    EXPECT_GT(mask.At(25, 10), 0);
    EXPECT_EQ(mask.At(27, 10), 0);
}

TEST(BorderStroker, AlongIndexRunsOverAllPathsInOrder) {
    // Two paths of length 10 and 30: the second starts at a quarter.
    PathList paths;
    paths.Add({Node(2, 5), Node(12, 5)}, false);
    paths.Add({Node(2, 15), Node(32, 15)}, false);
    Buffer mask(40, 20), index(40, 20);
    ASSERT_EQ(
        StrokePathsPalette(paths.Paths(), 2, kNoShift, 2, 2, 0, 0, 1, 1, 0, mask.Handle(), index.Handle()),
        1);
    EXPECT_EQ(index.At(2, 5), 0);
    EXPECT_EQ(index.At(12, 5), 64);
    EXPECT_EQ(index.At(2, 15), 64);
    EXPECT_EQ(index.At(17, 15), 159); // 0.25 + 0.75 x 0.5
    EXPECT_EQ(index.At(32, 15), 255);
}

TEST(BorderStroker, OutwardAndSymmetricModes) {
    PathList paths;
    paths.Add({Node(5, 10.5), Node(25, 10.5), Node(25, 30.5)}, false);
    Buffer om(40, 40), oi(40, 40), sm(40, 40), si(40, 40);
    ASSERT_EQ(StrokePathsPalette(paths.Paths(), 1, kNoShift, 4, 0, 0, 1, 1, 0, 0, om.Handle(), oi.Handle()),
              1);
    ASSERT_EQ(StrokePathsPalette(paths.Paths(), 1, kNoShift, 4, 0, 0, 2, 1, 0, 0, sm.Handle(), si.Handle()),
              1);
    // Running right, side A lies below: the index falls towards 0 there.
    EXPECT_EQ(oi.At(12, 10), 143); // side B, d = 0.125
    EXPECT_EQ(oi.At(12, 13), 48);  // side A, d = 0.625
    EXPECT_EQ(oi.At(12, 7), 239);  // side B, d = 0.875
    EXPECT_EQ(si.At(12, 10), 223);
    EXPECT_EQ(si.At(12, 13), 96);
    EXPECT_EQ(si.At(12, 7), 32);
    // Both cover what the single colour border covers.
    Buffer pm(40, 40);
    StrokePathsPure(paths.Paths(), 1, kNoShift, 4, 0, 0, 1, 0, 0, pm.Handle());
    EXPECT_NEAR(om.Sum(), pm.Sum(), pm.Sum() / 100);
    EXPECT_NEAR(sm.Sum(), pm.Sum(), pm.Sum() / 100);
}

TEST(BorderStroker, ClosedSquareSplitsTheCornerAtNodeZero) {
    // Clockwise square from node 0 at (10.3, 10.6); the outer side of every
    // corner lies outside the square.
    PathList square;
    square.Add({Node(10.3, 10.6), Node(30.3, 10.6), Node(30.3, 30.6), Node(10.3, 30.6)}, true);
    for (int joint = 0; joint < 3; ++joint) {
        SCOPED_TRACE(joint);
        Buffer mask(42, 42), index(42, 42);
        ASSERT_EQ(StrokePathsPalette(square.Paths(), 1, kNoShift, 3, 0, joint, 0, 1, 0, 0, mask.Handle(),
                                     index.Handle()),
                  1);
        // At node 0: the half of the corner beside the last piece (left of
        // the node) takes the end of the ramp, the half beside the first
        // piece (above the node) its start.
        EXPECT_GE(index.At(7, 10), 250);
        EXPECT_LE(index.At(10, 7), 3);
        EXPECT_GT(mask.At(7, 10), 0);
        EXPECT_GT(mask.At(10, 7), 0);
        // The ramp runs on round the square: a quarter at the second node.
        EXPECT_NEAR(index.At(31, 8), 64, 4);
        EXPECT_NEAR(index.At(20, 11), 32, 3);
    }
    // Outward mode: the closing node is an ordinary joint.
    Buffer mask(42, 42), index(42, 42);
    ASSERT_EQ(
        StrokePathsPalette(square.Paths(), 1, kNoShift, 3, 0, 0, 1, 1, 0, 0, mask.Handle(), index.Handle()),
        1);
    EXPECT_NEAR(index.At(8, 8), index.At(32, 8), 2);
}

TEST(BorderStroker, ClosedCurvedPathInPaletteMode) {
    // A circle of four Bezier segments, closed: the closing segment is a curve.
    const double r = 12, k = 0.5523 * r, cx = 20.3, cy = 20.6;
    PathList circle;
    circle.Add({CurveNode(cx + r, cy, cx + r, cy - k, cx + r, cy + k),
                CurveNode(cx, cy + r, cx + k, cy + r, cx - k, cy + r),
                CurveNode(cx - r, cy, cx - r, cy + k, cx - r, cy - k),
                CurveNode(cx, cy - r, cx - k, cy - r, cx + k, cy - r)},
               true);
    for (int mode = 0; mode < 3; ++mode) {
        Buffer mask(42, 42), index(42, 42), pure(42, 42);
        ASSERT_EQ(StrokePathsPalette(circle.Paths(), 1, kNoShift, 2, 0, 0, mode, 1, 0, 0, mask.Handle(),
                                     index.Handle()),
                  1);
        StrokePathsPure(circle.Paths(), 1, kNoShift, 2, 0, 0, 1, 0, 0, pure.Handle());
        // A ring of radius 12 and width 4.
        EXPECT_NEAR(mask.Sum() / 255.0, 2 * kPi * r * 4, 4.0) << mode;
        EXPECT_NEAR(mask.Sum(), pure.Sum(), pure.Sum() / 50) << mode;
        if (mode == 0) {
            // Node 0 at the right: just before it the ramp's end, just after its start.
            EXPECT_GE(index.At(32, 18), 240);
            EXPECT_LE(index.At(32, 22), 15);
            EXPECT_NEAR(index.At(20, 32), 64, 6);
        }
    }
}

} // namespace
