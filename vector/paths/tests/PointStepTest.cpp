#include "vector/paths/PointStep.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "vector/paths/PathQuery.h"
#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::CurveNode;
using pathtest::TakeError;
using pathtest::TestPath;

struct Step {
    int result;
    bool written;
    POINT pt;
};

// Calls the stepper with null until it answers 0 (at most `limit` calls),
// noting each call's result and whether it wrote a point.
template <class Next> std::vector<Step> RunSteps(Next next, int limit = 10000) {
    std::vector<Step> steps;
    for (int i = 0; i < limit; ++i) {
        POINT p{-999, -999};
        const int r = next(&p);
        steps.push_back(Step{r, p.x != -999 || p.y != -999, p});
        if (r == 0)
            break;
    }
    return steps;
}

std::vector<POINT> Written(const std::vector<Step>& steps) {
    std::vector<POINT> pts;
    for (const Step& s : steps)
        if (s.written)
            pts.push_back(s.pt);
    return pts;
}

std::vector<Step> WalkPath(tagZPATH* path, double scale) {
    POINT unused{0, 0};
    EXPECT_EQ(zpathGetNextPt(path, scale, &unused), 1);
    EXPECT_EQ(unused.x, 0);
    return RunSteps([&](POINT* p) { return zpathGetNextPt(nullptr, scale, p); });
}

void ExpectPoints(const std::vector<POINT>& got, std::vector<POINT> want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << i;
        EXPECT_EQ(got[i].y, want[i].y) << i;
    }
}

TEST(PointStepTest, LineStepperBothWays) {
    TestPath forward({{0, 0}, {3, 1}}, false);
    const std::vector<Step> f = WalkPath(forward.get(), 1.0);
    ExpectPoints(Written(f), {{0, 0}, {1, 0}, {2, 1}});
    EXPECT_EQ(f.back().result, 0);

    TestPath backward({{3, 1}, {0, 0}}, false);
    ExpectPoints(Written(WalkPath(backward.get(), 1.0)), {{1, 0}, {2, 1}, {3, 1}});

    // Steep and opposite-signed lines walk along y; the scale applies before rounding.
    TestPath steep({{0, 0}, {-0.5, 1.5}}, false);
    ExpectPoints(Written(WalkPath(steep.get(), 2.0)), {{0, 0}, {0, 1}, {-1, 2}});
}

TEST(PointStepTest, BezierStepperOnAStraightCubic) {
    const tagDPOINT pts[4] = {{0, 0}, {10.0 / 3, 0}, {20.0 / 3, 0}, {10, 0}};
    POINT p{-999, -999};
    ASSERT_EQ(DrawBezier2(pts, &p), 1);
    EXPECT_EQ(p.x, -999); // starting hands out nothing
    const std::vector<Step> steps = RunSteps([](POINT* q) { return DrawBezier2(nullptr, q); });
    // 20 steps: points 0 to 8 on every other call, then 9 with the final 0.
    ASSERT_EQ(steps.size(), 21u);
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        EXPECT_EQ(steps[i].result, 1) << i;
        EXPECT_EQ(steps[i].written, i % 2 == 0 && i > 0) << i;
    }
    std::vector<POINT> want;
    for (int x = 0; x <= 9; ++x)
        want.push_back(POINT{x, 0});
    ExpectPoints(Written(steps), want);
    EXPECT_EQ(steps.back().result, 0);
    EXPECT_TRUE(steps.back().written);
    // Once ended, the stepper stays ended.
    EXPECT_EQ(DrawBezier2(nullptr, &p), 0);
}

TEST(PointStepTest, BezierStepperFollowsACurve) {
    // A quarter circle of radius 40: every point handed out lies near the
    // curve, consecutive points touch, and no point comes twice.
    const double k = 0.5522847498 * 40;
    const tagDPOINT pts[4] = {{40, 0}, {40, k}, {k, 40}, {0, 40}};
    POINT p;
    ASSERT_EQ(DrawBezier2(pts, &p), 1);
    const std::vector<POINT> got = Written(RunSteps([](POINT* q) { return DrawBezier2(nullptr, q); }));
    ASSERT_GT(got.size(), 40u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(std::hypot(got[i].x, got[i].y), 40, 1.0) << i;
        if (i > 0) {
            EXPECT_LE(std::abs(got[i].x - got[i - 1].x), 1) << i;
            EXPECT_LE(std::abs(got[i].y - got[i - 1].y), 1) << i;
            EXPECT_FALSE(got[i].x == got[i - 1].x && got[i].y == got[i - 1].y) << i;
        }
    }
}

TEST(PointStepTest, PathWalkCoversEverySegment) {
    // Open: one segment, then the end.
    TestPath open({{0, 0}, {4, 0}}, false);
    const std::vector<Step> o = WalkPath(open.get(), 1.0);
    ExpectPoints(Written(o), {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    EXPECT_EQ(o.back().result, 0);

    // Closed: the closing segment follows; it runs towards smaller x, so its
    // points come from the (0, 0) end and (0, 0) itself is left out.
    TestPath closed({{0, 0}, {4, 0}, {4, 2}}, true);
    const std::vector<POINT> c = Written(WalkPath(closed.get(), 1.0));
    ExpectPoints(c, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}});

    // A curved segment goes through the curve stepper, scaled.
    TestPath curved({CurveNode(0, 0, {0, 0}, {5.0 / 3, 0}), CurveNode(5, 0, {10.0 / 3, 0}, {5, 0})}, false);
    const std::vector<POINT> s = Written(WalkPath(curved.get(), 2.0));
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.front().x, 0);
    EXPECT_EQ(s.back().x, 9);

    // Paths without segments end at once.
    TestPath single({{3, 3}}, false);
    EXPECT_EQ(WalkPath(single.get(), 1.0).size(), 1u);
}

TEST(PointStepTest, NullOutputIsRecorded) {
    TestPath open({{0, 0}, {4, 0}}, false);
    EXPECT_EQ(zpathGetNextPt(open.get(), 1.0, nullptr), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
    POINT p;
    tagZPATH bad{nullptr, 3, 0, FALSE, FALSE};
    EXPECT_EQ(zpathGetNextPt(&bad, 1.0, &p), 0);
    EXPECT_EQ(TakeError(), "4026/2/71000");
}

} // namespace
