#include "platform/suite/aemath/AeMath.h"

#include <gtest/gtest.h>

namespace {

struct CompareCase {
    double a, b;
    int less, equal, great;
};

TEST(AeMathTest, ComparisonsShareOneToleranceAndExactlyOneHolds) {
    const CompareCase cases[] = {
        {1.0, 1.0, 0, 1, 0},        {1.0, 1.0 + 0.5e-8, 0, 1, 0}, {1.0 + 0.5e-8, 1.0, 0, 1, 0},
        {1.0, 1.0 + 2e-8, 1, 0, 0}, {1.0 + 2e-8, 1.0, 0, 0, 1},   {-5.0, 3.0, 1, 0, 0},
        {1e6, 1e6 - 1.0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(IsLess(c.a, c.b), c.less);
        EXPECT_EQ(IsEqual(c.a, c.b), c.equal);
        EXPECT_EQ(IsGreat(c.a, c.b), c.great); // used as the number 0 or 1
    }
    EXPECT_EQ(IsZero(0.9e-8), 1);
    EXPECT_EQ(IsZero(-0.9e-8), 1);
    EXPECT_EQ(IsZero(1.1e-8), 0);
    EXPECT_EQ(ZeroFilter(0.5e-8), 0.0);
    EXPECT_EQ(ZeroFilter(-3e-8), -3e-8);
}

TEST(AeMathTest, SameSignTreatsZeroAsUnsigned) {
    EXPECT_EQ(IsSameSign(2.0, 0.5), 1);
    EXPECT_EQ(IsSameSign(-2.0, -0.5), 1);
    EXPECT_EQ(IsSameSign(-2.0, 0.5), 0);
    EXPECT_EQ(IsSameSign(0.0, 1.0), 0);
    EXPECT_EQ(IsSameSign(0.0, -1.0), 0);
}

// The line through (x0, y0) and (x1, y1) as the callers pass it.
void LineThrough(double x0, double y0, double x1, double y1, double* abc) {
    abc[0] = y1 - y0;
    abc[1] = x0 - x1;
    abc[2] = x1 * y0 - x0 * y1;
}

TEST(AeMathTest, SolveXYEquCrossesLinesAndRefusesParallelOnes) {
    double l1[3], l2[3], xy[2] = {-1, -1};
    LineThrough(0, 0, 10, 10, l1);
    LineThrough(0, 10, 10, 0, l2);
    ASSERT_EQ(SolveXYEqu(l1[0], l1[1], l1[2], l2[0], l2[1], l2[2], xy), 1);
    EXPECT_NEAR(xy[0], 5.0, 1e-12);
    EXPECT_NEAR(xy[1], 5.0, 1e-12);

    // Short segments far from the origin still cross: the test is on the angle.
    LineThrough(1000.0, 1000.0, 1000.001, 1000.0, l1);
    LineThrough(1000.0005, 999.9995, 1000.0005, 1000.0005, l2);
    ASSERT_EQ(SolveXYEqu(l1[0], l1[1], l1[2], l2[0], l2[1], l2[2], xy), 1);
    EXPECT_NEAR(xy[0], 1000.0005, 1e-6); // the line form itself loses digits here
    EXPECT_NEAR(xy[1], 1000.0, 1e-6);

    LineThrough(0, 0, 10, 0, l1);
    LineThrough(0, 1, 10, 1, l2);
    EXPECT_EQ(SolveXYEqu(l1[0], l1[1], l1[2], l2[0], l2[1], l2[2], xy), 0);
    EXPECT_EQ(SolveXYEqu(l1[0], l1[1], l1[2], l1[0], l1[1], l1[2], xy), 0); // the same line
    EXPECT_EQ(SolveXYEqu(0, 0, 1, l2[0], l2[1], l2[2], xy), 0);             // no line at all
}

} // namespace
