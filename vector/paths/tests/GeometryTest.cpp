/*
 * Checks the value behaviour of double-precision rectangles, points and sizes. A rectangle counts
 * as empty when it has neither width nor height or when an axis is inverted, and a union leaves
 * empty operands out. The tests work on local values alone, so they share no state and can run in
 * any order.
 */
#include "vector/paths/CPointd.h"
#include "vector/paths/CRectd.h"
#include "vector/paths/CSized.h"

#include <gtest/gtest.h>

namespace {

TEST(GeometryTest, EmptinessWidthAndHeight) {
    struct Case {
        CRectd rc;
        bool empty;
        double width, height;
    };
    const Case cases[] = {
        {CRectd(0, 0, 10, 10), false, 10, 10},
        {CRectd(3, 0, 3, 10), false, 0, 10}, // a vertical line is not empty
        {CRectd(0, 4, 10, 4), false, 10, 0},
        {CRectd(5, 5, 5, 5), true, 0, 0},   // a single point
        {CRectd(10, 0, 0, 10), true, 0, 0}, // inverted: counts as 0 x 0
        {CRectd(0, 10, 10, 0), true, 0, 0},
        {CRectd(), true, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rc.IsRectEmpty() != 0, c.empty) << c.rc.left << "," << c.rc.top << "," << c.rc.right;
        // One inverted axis zeroes both extents: (10, 0, 0, 10) reports height 0 although bottom
        // minus top is 10.
        EXPECT_EQ(c.rc.Width(), c.width);
        EXPECT_EQ(c.rc.Height(), c.height);
    }
}

TEST(GeometryTest, UnionSkipsEmptyRectangles) {
    CRectd a(5, 5, 5, 5);
    EXPECT_TRUE(a.UnionRect(CRectd(0, 0, 10, 10)));
    EXPECT_TRUE(a == CRectd(0, 0, 10, 10));
    EXPECT_TRUE(a.UnionRect(CRectd(5, 5, 5, 5)));
    EXPECT_TRUE(a == CRectd(0, 0, 10, 10));
    // Outer edges win: left min(0, -2), top min(0, 3), right max(10, 4), bottom max(10, 12).
    EXPECT_TRUE(a.UnionRect(CRectd(-2, 3, 4, 12)));
    EXPECT_TRUE(a == CRectd(-2, 0, 10, 12));

    const CRectd b(0, 0, 1, 1);
    const CRectd u = b | CRectd(2, 2, 3, 3);
    EXPECT_TRUE(u == CRectd(0, 0, 3, 3));
    EXPECT_TRUE(b == CRectd(0, 0, 1, 1)); // unchanged
    CRectd e(10, 0, 0, 10);
    // With both operands empty there is nothing to cover, so the result is false.
    EXPECT_FALSE(e.UnionRect(CRectd(1, 1, 0, 0)));
}

TEST(GeometryTest, PointsAddAndSubtractByCoordinate) {
    const CPointd a(1, 2), b(4, -6);
    EXPECT_TRUE(b - a == CPointd(3, -8));
    CPointd c = a;
    c += b - a;
    EXPECT_TRUE(c == b);
    const tagDPOINT& raw = c; // usable as the engine's record
    EXPECT_EQ(raw.y, -6.0);
    const CSized s(2.5, 0.5);
    EXPECT_EQ(s.cx, 2.5);
    EXPECT_TRUE(s == CSized(2.5, 0.5));
}

} // namespace
