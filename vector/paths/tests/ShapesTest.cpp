#include "vector/paths/Shapes.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "vector/paths/PathQuery.h"
#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::SparePath;
using pathtest::TakeError;

#define EXPECT_PT(p, ex, ey, tol)                                                                            \
    do {                                                                                                     \
        EXPECT_NEAR((p).x, (ex), (tol));                                                                     \
        EXPECT_NEAR((p).y, (ey), (tol));                                                                     \
    } while (0)

std::vector<tagZNODE> Slots(SparePath& p, int n) {
    std::vector<tagZNODE> v;
    for (int i = 0; i < n; ++i)
        v.push_back(p[i]);
    return v;
}

bool SameBytes(const std::vector<tagZNODE>& a, const std::vector<tagZNODE>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(tagZNODE)) == 0;
}

TEST(ShapesTest, EllipseNodesAndControls) {
    SparePath p({}, 5, false);
    p[0].bSelected = 1;
    p[0].nHitDetail = 3;
    const tagDRECT r{0, 0, 100, 50};
    ASSERT_EQ(zpathEllipse(p.get(), &r, 4), 1);
    EXPECT_EQ(p.get()->nNodeNo, 4);
    EXPECT_EQ(p.get()->nFreeNodeNo, 1);
    EXPECT_TRUE(p.get()->bClosed);
    EXPECT_EQ(p.get()->bLayer, 0);
    EXPECT_PT(p[0].dptNode, 50, 0, 1e-12);
    EXPECT_PT(p[0].dptCtlPrev, 22.3858, 0, 1e-4);
    EXPECT_PT(p[0].dptCtlNext, 77.6142, 0, 1e-4);
    EXPECT_PT(p[1].dptNode, 100, 25, 1e-12);
    EXPECT_PT(p[1].dptCtlPrev, 100, 11.1929, 1e-4);
    EXPECT_PT(p[1].dptCtlNext, 100, 38.8071, 1e-4);
    EXPECT_PT(p[2].dptNode, 50, 50, 1e-12);
    EXPECT_PT(p[2].dptCtlPrev, 77.6142, 50, 1e-4);
    EXPECT_PT(p[3].dptNode, 0, 25, 1e-12);
    EXPECT_PT(p[3].dptCtlNext, 0, 11.1929, 1e-4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].nNodeType, NODE_SYMMETRIC);
        EXPECT_TRUE(p[i].bCtlPrev && p[i].bCtlNext);
    }
    // Selection and hit detail are the slot's.
    EXPECT_EQ(p[0].bSelected, 1);
    EXPECT_EQ(p[0].nHitDetail, 3);
    EXPECT_EQ(p[1].nHitDetail, 9);
}

TEST(ShapesTest, EllipseTakesExactlyFourNodes) {
    const tagDRECT r{0, 0, 100, 50};
    // Room for the count asked but fewer than the four nodes written: the
    // count is refused before anything is written (under the sanitizers an
    // overrun of the three slots would be reported).
    for (int n : {2, 3, 5, 0, -1}) {
        SparePath p({}, 3, false);
        const std::vector<tagZNODE> before = Slots(p, 3);
        EXPECT_EQ(zpathEllipse(p.get(), &r, n), 0) << n;
        EXPECT_EQ(TakeError(), "4026/2/71004") << n;
        EXPECT_EQ(p.get()->nNodeNo, 0);
        EXPECT_EQ(p.get()->nFreeNodeNo, 3);
        EXPECT_TRUE(SameBytes(Slots(p, 3), before));
    }
    // Five asked with room for five leaves no default node in the path.
    SparePath q({}, 5, false);
    EXPECT_EQ(zpathEllipse(q.get(), &r, 5), 0);
    EXPECT_EQ(TakeError(), "4026/2/71004");
    EXPECT_EQ(q.get()->nNodeNo, 0);
    // Four with only three slots.
    SparePath s({}, 3, false);
    EXPECT_EQ(zpathEllipse(s.get(), &r, 4), 0);
    EXPECT_EQ(TakeError(), "4026/2/71004");
    EXPECT_EQ(zpathEllipse(nullptr, &r, 4), 0);
    EXPECT_EQ(zpathEllipse(q.get(), nullptr, 4), 0);
    tagZPATH noArray{nullptr, 0, 4, 0, 0};
    EXPECT_EQ(zpathEllipse(&noArray, &r, 4), 0);
    EXPECT_EQ(TakeError(), "4026/2/71004");
}

struct PolygonCase {
    int corners;
    std::vector<tagDPOINT> expected;
};

TEST(ShapesTest, PolygonsFitTheirRectangle) {
    const tagDRECT r{0, 0, 100, 100};
    const PolygonCase cases[] = {
        {4, {{50, 0}, {100, 50}, {50, 100}, {0, 50}}},
        {3, {{50, 0}, {100, 100}, {0, 100}}},
    };
    for (const PolygonCase& c : cases) {
        SparePath p({}, 2 * c.corners + 1, false);
        ASSERT_EQ(zpathPolygon(p.get(), &r, c.corners, 0.0), 1);
        ASSERT_EQ(p.size(), c.corners);
        EXPECT_TRUE(p.get()->bClosed);
        for (int i = 0; i < c.corners; ++i) {
            SCOPED_TRACE(testing::Message() << c.corners << " corners, node " << i);
            EXPECT_PT(p[i].dptNode, c.expected[i].x, c.expected[i].y, 1e-9);
            EXPECT_EQ(p[i].nNodeType, NODE_CUSP);
            EXPECT_FALSE(p[i].bCtlPrev || p[i].bCtlNext);
            EXPECT_EQ(p[i].dptCtlPrev.x, p[i].dptNode.x);
            EXPECT_EQ(p[i].dptCtlNext.y, p[i].dptNode.y);
        }
    }
}

TEST(ShapesTest, PolygonHalvesMirrorExactly) {
    const tagDRECT r{10, 20, 130, 95};
    for (int n : {5, 6, 7}) {
        SparePath p({}, 2 * n + 1, false);
        ASSERT_EQ(zpathPolygon(p.get(), &r, n, 0.4), 1);
        const int count = p.size();
        ASSERT_EQ(count, 2 * n);
        for (int j = 1; j < count; ++j) {
            EXPECT_NEAR(p[j].dptNode.x - 70.0, 70.0 - p[count - j].dptNode.x, 1e-11) << n << " " << j;
            EXPECT_EQ(p[j].dptNode.y, p[count - j].dptNode.y);
        }
        tagDRECT b;
        tagZPATH* path = p.get();
        ASSERT_EQ(zpathGetBoundingRect(&path, 1, &b), 1);
        EXPECT_NEAR(b.top, 20, 1e-9);
        EXPECT_NEAR(b.bottom, 95, 1e-9);
        EXPECT_NEAR(b.left, 10, 1e-9);
        EXPECT_NEAR(b.right, 130, 1e-9);
    }
}

TEST(ShapesTest, StarThresholdAndConcavity) {
    const tagDRECT r{0, 0, 100, 100};
    SparePath star({}, 11, false);
    ASSERT_EQ(zpathPolygon(star.get(), &r, 5, 0.000001), 1);
    EXPECT_EQ(star.size(), 10);
    SparePath pentagon({}, 11, false);
    ASSERT_EQ(zpathPolygon(pentagon.get(), &r, 5, 0.0000009), 1);
    EXPECT_EQ(pentagon.size(), 5);

    // Concavity 1: every inner corner on the centre of the fitted circle.
    SparePath full({}, 11, false);
    ASSERT_EQ(zpathPolygon(full.get(), &r, 5, 1.0), 1);
    for (int i = 1; i < 10; i += 2)
        EXPECT_PT(full[i].dptNode, 50, full[1].dptNode.y, 1e-9);
    // The outer corners are those of the pentagon.
    for (int i = 0; i < 5; ++i)
        EXPECT_PT(full[2 * i].dptNode, pentagon[i].dptNode.x, pentagon[i].dptNode.y, 1e-9);
}

TEST(ShapesTest, PolygonByCenter) {
    SparePath p({}, 9, false);
    ASSERT_EQ(zpathPolygonByCenter(p.get(), {0, 0}, {0, -10}, 4, 0.0), 1);
    ASSERT_EQ(p.size(), 4);
    const tagDPOINT expected[4] = {{0, -10}, {10, 0}, {0, 10}, {-10, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_PT(p[i].dptNode, expected[i].x, expected[i].y, 1e-9);
    EXPECT_EQ(p[0].dptNode.y, -10.0); // the corner itself
    EXPECT_EQ(p[2].dptNode.y, 10.0);  // its reflection through the centre

    // A star of three corners: inner corners at q times the radius.
    SparePath s({}, 7, false);
    ASSERT_EQ(zpathPolygonByCenter(s.get(), {5, 5}, {5, -5}, 3, 0.5), 1);
    ASSERT_EQ(s.size(), 6);
    const double q = 0.5 * std::cos(3.14159265359 / 3.0);
    for (int i = 1; i < 6; i += 2)
        EXPECT_NEAR(std::hypot(s[i].dptNode.x - 5, s[i].dptNode.y - 5), 10 * q, 1e-9);
}

TEST(ShapesTest, BadPolygonArgumentsLeaveThePath) {
    const tagDRECT r{0, 0, 100, 100};
    struct {
        int corners;
        double concavity;
        int spare;
    } cases[] = {{5, 1.5, 11}, {5, -1.5, 11}, {2, 0.0, 11}, {5, NAN, 11}, {5, 0.0, 4}, {5, 0.5, 9}};
    for (const auto& c : cases) {
        SparePath p({}, c.spare, false);
        const std::vector<tagZNODE> before = Slots(p, c.spare);
        EXPECT_EQ(zpathPolygon(p.get(), &r, c.corners, c.concavity), 0);
        EXPECT_EQ(TakeError(), "4026/2/71004");
        EXPECT_EQ(zpathPolygonByCenter(p.get(), {0, 0}, {0, -5}, c.corners, c.concavity), 0);
        EXPECT_EQ(TakeError(), "4026/2/71004");
        EXPECT_EQ(p.size(), 0);
        EXPECT_TRUE(SameBytes(Slots(p, c.spare), before));
    }
}

struct ArcCase {
    tagDPOINT start, end;
    int ccw;
    int nodes;
    std::vector<tagDPOINT> inner; // the ellipse nodes between the two ends
};

TEST(ShapesTest, ArcNodeCounts) {
    const tagDRECT r{0, 0, 100, 100};
    const ArcCase cases[] = {
        // Start in the upper right quarter, end in the lower right one.
        {{100, 0}, {100, 100}, 0, 3, {{100, 50}}},
        {{100, 0}, {100, 100}, 1, 5, {{50, 0}, {0, 50}, {50, 100}}},
        // Both in the upper right quarter, the end before the start.
        {{100, 40}, {60, 0}, 0, 6, {{100, 50}, {50, 100}, {0, 50}, {50, 0}}},
        {{100, 40}, {60, 0}, 1, 2, {}},
        // The end after the start in the same quarter.
        {{60, 0}, {100, 40}, 0, 2, {}},
        {{60, 0}, {100, 40}, 1, 6, {{50, 0}, {0, 50}, {50, 100}, {100, 50}}},
    };
    for (const ArcCase& c : cases) {
        SparePath p({}, 7, false);
        ASSERT_EQ(zpathArc(p.get(), &r, &c.start, &c.end, c.ccw), 1);
        ASSERT_EQ(p.size(), c.nodes);
        EXPECT_FALSE(p.get()->bClosed);
        EXPECT_EQ(p.get()->nFreeNodeNo, 7 - c.nodes);
        for (size_t k = 0; k < c.inner.size(); ++k)
            EXPECT_PT(p[1 + static_cast<int>(k)].dptNode, c.inner[k].x, c.inner[k].y, 1e-9);
        // The two ends lie on the circle, on the radial lines of the points.
        for (const auto& [node, dir] :
             {std::pair{p[0].dptNode, c.start}, std::pair{p[c.nodes - 1].dptNode, c.end}}) {
            EXPECT_NEAR(std::hypot(node.x - 50, node.y - 50), 50, 0.1);
            const double cross = (node.x - 50) * (dir.y - 50) - (node.y - 50) * (dir.x - 50);
            EXPECT_NEAR(cross, 0, 1e-6);
        }
        // Each segment leaves its node along the way the arc runs: the
        // first segment's curve starts at the start point's end of the arc.
        tagDPOINT mid;
        GetBezierPoint(&p[0], &p[1], 0.5, &mid);
        EXPECT_NEAR(std::hypot(mid.x - 50, mid.y - 50), 50, 0.1);
    }
}

TEST(ShapesTest, ArcDirectionRunsTheRightWay) {
    // From the lower right to the upper left: clockwise (on a y-down
    // screen) the arc passes through the bottom, counterclockwise through
    // the top.
    const tagDRECT r{0, 0, 100, 100};
    const tagDPOINT start{100, 60}, end{0, 40};
    SparePath cw({}, 7, false), ccw({}, 7, false);
    ASSERT_EQ(zpathArc(cw.get(), &r, &start, &end, 0), 1);
    ASSERT_EQ(zpathArc(ccw.get(), &r, &start, &end, 1), 1);
    tagDRECT a, b;
    tagZPATH* pa = cw.get();
    tagZPATH* pb = ccw.get();
    ASSERT_EQ(zpathGetBoundingRect(&pa, 1, &a), 1);
    ASSERT_EQ(zpathGetBoundingRect(&pb, 1, &b), 1);
    EXPECT_NEAR(a.bottom, 100, 1e-9);
    EXPECT_GT(a.top, 30);
    EXPECT_NEAR(b.top, 0, 1e-9);
    EXPECT_LT(b.bottom, 70);
}

TEST(ShapesTest, PieAndChordCloseTheArc) {
    const tagDRECT r{0, 0, 100, 100};
    const tagDPOINT start{100, 0}, end{100, 100};
    SparePath pie({}, 8, false);
    ASSERT_EQ(zpathPie(pie.get(), &r, &start, &end, 0), 1);
    ASSERT_EQ(pie.size(), 4);
    EXPECT_TRUE(pie.get()->bClosed);
    EXPECT_PT(pie[3].dptNode, 50, 50, 1e-12);
    EXPECT_EQ(pie[3].nNodeType, NODE_CUSP);
    EXPECT_FALSE(pie[3].bCtlPrev || pie[3].bCtlNext);
    EXPECT_FALSE(pie[2].bCtlNext);
    EXPECT_FALSE(pie[0].bCtlPrev);
    EXPECT_TRUE(pie[0].bCtlNext);

    SparePath chord({}, 7, false);
    ASSERT_EQ(zpathChord(chord.get(), &r, &start, &end, 0), 1);
    ASSERT_EQ(chord.size(), 3);
    EXPECT_TRUE(chord.get()->bClosed);
    EXPECT_FALSE(chord[2].bCtlNext);
    EXPECT_FALSE(chord[0].bCtlPrev);

    // Six slots hold the longest arc but leave none for the centre: the arc
    // stays and the pie fails.
    SparePath tight({}, 6, false);
    const tagDPOINT s2{100, 40}, e2{60, 0};
    EXPECT_EQ(zpathPie(tight.get(), &r, &s2, &e2, 0), 0);
    EXPECT_EQ(TakeError(), "4026/2/71004");
    EXPECT_EQ(tight.size(), 6);
    EXPECT_FALSE(tight.get()->bClosed);
}

TEST(ShapesTest, ArcFailuresLeaveThePath) {
    const tagDRECT r{0, 0, 100, 100};
    const tagDPOINT centre{50, 50}, p{100, 0};
    SparePath few({}, 5, false);
    EXPECT_EQ(zpathArc(few.get(), &r, &p, &p, 0), 0);
    EXPECT_EQ(TakeError(), "4026/2/71004");
    SparePath s({}, 7, false);
    const std::vector<tagZNODE> before = Slots(s, 7);
    // A radial point on the centre gives no radial line.
    EXPECT_EQ(zpathArc(s.get(), &r, &centre, &p, 0), 0);
    EXPECT_EQ(TakeError(), "4026/2/71004");
    EXPECT_EQ(zpathChord(s.get(), &r, &p, &centre, 1), 0);
    EXPECT_EQ(TakeError(), "4026/2/71004");
    EXPECT_EQ(zpathArc(s.get(), &r, nullptr, &p, 0), 0);
    EXPECT_EQ(zpathArc(s.get(), nullptr, &p, &p, 0), 0);
    EXPECT_EQ(TakeError(), "4026/2/71004");
    EXPECT_EQ(s.size(), 0);
    EXPECT_TRUE(SameBytes(Slots(s, 7), before));
}

} // namespace
