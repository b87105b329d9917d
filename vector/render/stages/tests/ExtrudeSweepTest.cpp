#include "vector/render/stages/ExtrudeSweep.h"

#include <gtest/gtest.h>

#include "vector/render/stages/tests/StageBuffers.h"

namespace {

using stagetest::Buf;

// Results of a sweep, freed at the end of a test.
struct Swept {
    Buf c, d;
};

TEST(ExtrudeTest, ARowSweptThreeToTheRight) {
    // A silhouette of one row at x 0..4 swept by (3, 0). Without anti-aliasing
    // the result covers x 0..7: edge stamps at 7, 6, 5, 4 and the whole
    // silhouette at offset 0.
    for (int aa : {0, 1}) {
        Buf a(8, 5, 3);
        for (int x = 0; x < 5; ++x)
            a.Set(x, 1, 255);
        Swept s;
        ASSERT_EQ(ExtrudeMasks(a.h, nullptr, &s.c.h, &s.d.h, 3, 0, EXTRUDE_SINGLE, aa), 1);
        EXPECT_EQ(s.d.h, nullptr);
        ASSERT_EQ(s.c.Width(), 8);
        ASSERT_EQ(s.c.Height(), 3);
        EXPECT_EQ(s.c.Locks(), 0);
        EXPECT_EQ(s.c.Row(0), std::vector<int>(8, 0)) << aa;
        EXPECT_EQ(s.c.Row(2), std::vector<int>(8, 0)) << aa;
        const std::vector<int> row = s.c.Row(1);
        if (!aa) {
            EXPECT_EQ(row, std::vector<int>(8, 255));
        } else {
            // The sweep stops one step early (the object painted over it
            // covers x 0); its left end is ramped, the far copy is whole.
            EXPECT_EQ(row[0], 0);
            EXPECT_GT(row[1], 0);
            for (int x = 3; x < 8; ++x)
                EXPECT_EQ(row[x], 255) << x;
        }
    }
}

TEST(ExtrudeTest, StepPositionsAndAwayIndices) {
    // One pixel swept by (5, 2): it lands at (5, 2), (4, 2), (3, 1), (2, 1),
    // (1, 0) and (0, 0); the away kind's index falls from 255 at the far end
    // by 255 / 5 per step.
    Buf a(8, 1, 1);
    a.Set(0, 0, 255);
    Swept s;
    ASSERT_EQ(ExtrudeMasks(a.h, nullptr, &s.c.h, &s.d.h, 5, 2, EXTRUDE_PALETTE_AWAY, 0), 1);
    ASSERT_EQ(s.c.Width(), 6);
    ASSERT_EQ(s.c.Height(), 3);
    const int expected[3][6] = {{255, 255, 0, 0, 0, 0}, {0, 0, 255, 255, 0, 0}, {0, 0, 0, 0, 255, 255}};
    const int index[3][6] = {{0, 51, 0, 0, 0, 0}, {0, 0, 102, 153, 0, 0}, {0, 0, 0, 0, 204, 255}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(s.c.At(x, y), expected[y][x]) << x << "," << y;
            EXPECT_EQ(s.d.At(x, y), index[y][x]) << x << "," << y;
        }
    EXPECT_EQ(s.d.Locks(), 0);
}

TEST(ExtrudeTest, AlongIndicesFollowTheSource) {
    // A row of indices 10, 20, 30 swept up by 2: every swept pixel carries the
    // index of the silhouette pixel stamped there.
    Buf a(8, 3, 1), b(8, 3, 1);
    for (int x = 0; x < 3; ++x) {
        a.Set(x, 0, 255);
        b.Set(x, 0, 10 * (x + 1));
    }
    Swept s;
    ASSERT_EQ(ExtrudeMasks(a.h, b.h, &s.c.h, &s.d.h, 0, -2, EXTRUDE_PALETTE_ALONG, 0), 1);
    ASSERT_EQ(s.c.Height(), 3);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(s.c.Row(y), (std::vector<int>{255, 255, 255})) << y;
        EXPECT_EQ(s.d.Row(y), (std::vector<int>{10, 20, 30})) << y;
    }
}

TEST(ExtrudeTest, DiagonalGapsAreClosedBeforeTheSweep) {
    // An anti-diagonal chain swept diagonally would leave every other pixel
    // of the band empty; closed to a staircase first, the band is solid.
    Buf chain(8, 4, 4);
    for (int i = 0; i < 4; ++i)
        chain.Set(i, 3 - i, 255);
    ASSERT_EQ(CloseDiagonalGaps(chain.h, nullptr, 0, 0, EXTRUDE_SINGLE), 1);
    int filled = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            filled += chain.At(x, y) != 0;
    EXPECT_EQ(filled, 7); // the chain's 4 pixels and one per gap

    Buf a(8, 4, 4);
    for (int i = 0; i < 4; ++i)
        a.Set(i, 3 - i, 255);
    Swept s;
    ASSERT_EQ(ExtrudeMasks(a.h, nullptr, &s.c.h, &s.d.h, 3, 3, EXTRUDE_SINGLE, 0), 1);
    ASSERT_EQ(s.c.Width(), 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            // Inside the band between the chain and its far copy.
            const int sum = x + y, diff = x - y;
            if (sum >= 4 && sum <= 8 && diff >= -2 && diff <= 2) {
                EXPECT_EQ(s.c.At(x, y), 255) << x << "," << y;
            }
        }
}

TEST(ExtrudeTest, EdgePixelsFaceTheirDirection) {
    Buf m(8, 3, 2);
    m.Set(0, 0, 9);
    m.Set(1, 0, 9);
    m.Set(1, 1, 9);
    std::vector<POINT> edges;
    ASSERT_EQ(GetEdgePixels(m.h, 2, &edges), 1); // right neighbour empty
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0].x, 1);
    EXPECT_EQ(edges[0].y, 0);
    EXPECT_EQ(edges[1].x, 1);
    EXPECT_EQ(edges[1].y, 1);
    ASSERT_EQ(GetEdgePixels(m.h, 4, &edges), 1); // lower neighbour empty or outside
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0].x, 0);
    EXPECT_EQ(edges[1].x, 1);
    EXPECT_EQ(edges[1].y, 1);
    const POINT none = GetDirectionStep(9);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
}

TEST(ExtrudeTest, RampsOfALongAndAShortRun) {
    struct Case {
        int length;
        bool column;
        std::vector<int> expected;
    };
    std::vector<int> thirty(30, 255);
    const int rise[7] = {31, 63, 95, 127, 159, 191, 223}, fall[5] = {212, 170, 127, 85, 42};
    for (int i = 0; i < 7; ++i)
        thirty[i] = rise[i];
    for (int i = 0; i < 5; ++i)
        thirty[25 + i] = fall[i];
    const Case cases[] = {
        {30, false, thirty},
        {3, false, {14, 28, 21}},
        {3, true, {28, 56, 42}},
    };
    for (const Case& c : cases) {
        // The run alone in its line, with nothing beside it.
        const int w = c.column ? 1 : c.length, h = c.column ? c.length : 1;
        Buf s(8, w, h), t(8, w, h);
        for (int i = 0; i < c.length; ++i) {
            s.Set(c.column ? 0 : i, c.column ? i : 0, 255);
            t.Set(c.column ? 0 : i, c.column ? i : 0, 255);
        }
        if (c.column)
            ASSERT_EQ(SmoothColumnEdges(s.h, t.h, 0, -1), 1);
        else
            ASSERT_EQ(SmoothRowEdges(s.h, t.h, 0, -1), 1);
        EXPECT_EQ(c.column ? t.Column(0) : t.Row(0), c.expected)
            << c.length << (c.column ? " column" : " row");
        EXPECT_EQ(s.Locks() + t.Locks(), 0);
    }
}

TEST(ExtrudeTest, SmoothingOnlyLowersPixels) {
    Buf src(8, 9, 6);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 8; ++x)
            src.Set(x, y, 200);
    Buf out;
    ASSERT_EQ(SmoothMaskEdges(src.h, &out.h), 1);
    int lowered = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            EXPECT_LE(out.At(x, y), src.At(x, y));
            lowered += out.At(x, y) < src.At(x, y);
        }
    EXPECT_GT(lowered, 0);
    EXPECT_EQ(out.At(4, 2), 200); // the inside keeps its value
}

TEST(ExtrudeTest, NoOffsetIsRefused) {
    Buf a(8, 2, 2);
    HBUF32 c = reinterpret_cast<HBUF32>(1), d = reinterpret_cast<HBUF32>(1);
    EXPECT_EQ(ExtrudeMasks(a.h, nullptr, &c, &d, 0, 0, EXTRUDE_SINGLE, 0), 0);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(d, nullptr);
}

} // namespace
