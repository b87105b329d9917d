/*
 * Checks zpathGetMask against coverage worked out by hand, using small shapes whose edges fall
 * half way between pixels. A test builds its paths and a Mask, lets the call write through
 * mem.pBits into the mask's own vector, and reads pixels back with At or Row. Coverage is cut to a
 * whole number, so half of 255 shows as 127 and a quarter as 63.
 */
#include "vector/paths/EdgeMask.h"

#include <vector>

#include <gtest/gtest.h>

#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::TakeError;
using pathtest::TestPath;

// Owns the pixels mem.pBits points at: resizing bits would leave that pointer stale, and a copied
// Mask would still point into its source. At takes coordinates of the area, not indices, so with
// an area starting at (3, 1), At(3, 1) is bits[0].
struct Mask {
    Mask(int left, int top, int right, int bottom, BYTE fill = 0)
        : bits(static_cast<size_t>(right - left) * (bottom - top), fill) {
        mem.pBits = bits.data();
        mem.rcArea = RECT{left, top, right, bottom};
        mem.dZoom = 1.0;
        mem.dptOrg = {0, 0};
    }
    int At(int x, int y) const {
        return bits[static_cast<size_t>(y - mem.rcArea.top) * (mem.rcArea.right - mem.rcArea.left) +
                    (x - mem.rcArea.left)];
    }
    std::vector<int> Row(int y, int from, int to) const {
        std::vector<int> v;
        for (int x = from; x <= to; ++x)
            v.push_back(At(x, y));
        return v;
    }
    std::vector<BYTE> bits;
    tagOUTLINEMEM mem;
};

int Fill(TestPath& p, Mask& m, int evenOdd = 0) {
    tagZPATH* path = p.get();
    return zpathGetMask(&path, 1, evenOdd, &m.mem);
}

TEST(EdgeMaskTest, SquareEdgesGetTheirCoverage) {
    TestPath square = pathtest::Rect(2.5, 2.5, 6.5, 6.5);
    Mask m(0, 0, 10, 10);
    ASSERT_EQ(Fill(square, m), 1);
    EXPECT_EQ(TakeError(), "none");
    for (int y = 3; y <= 6; ++y)
        EXPECT_EQ(m.Row(y, 0, 9), (std::vector<int>{0, 0, 127, 255, 255, 255, 255, 127, 0, 0})) << y;
    // The top edge from the column pass, its corners from the node pass.
    EXPECT_EQ(m.Row(2, 0, 9), (std::vector<int>{0, 0, 63, 127, 127, 127, 127, 63, 0, 0}));
    EXPECT_EQ(m.Row(0, 0, 9), std::vector<int>(10, 0));
}

TEST(EdgeMaskTest, ClippedTargetKeepsThePixelsInside) {
    TestPath square = pathtest::Rect(2.5, 2.5, 6.5, 6.5);
    Mask whole(0, 0, 10, 10);
    ASSERT_EQ(Fill(square, whole), 1);
    // Covers columns 3 to 5, since right is exclusive; the square's side edges, in columns 2 and
    // 7, fall outside.
    Mask part(3, 1, 6, 9);
    ASSERT_EQ(Fill(square, part), 1);
    // The edge and node writes beyond the area were skipped with a warning.
    EXPECT_EQ(TakeError(), "3200/1/71001");
    for (int y = 1; y < 9; ++y)
        for (int x = 3; x < 6; ++x)
            EXPECT_EQ(part.At(x, y), whole.At(x, y)) << x << "," << y;
}

TEST(EdgeMaskTest, OpenPathsAreFilledWithoutNodeSplats) {
    TestPath open({{0.5, 0.5}, {8.5, 0.5}, {0.5, 8.5}}, false);
    TestPath closed({{0.5, 0.5}, {8.5, 0.5}, {0.5, 8.5}}, true);
    Mask a(0, 0, 10, 10), b(0, 0, 10, 10);
    ASSERT_EQ(Fill(open, a), 1);
    ASSERT_EQ(Fill(closed, b), 1);
    EXPECT_EQ(a.At(2, 2), 255);
    EXPECT_EQ(b.At(2, 2), 255);
    EXPECT_EQ(a.At(9, 0), 0);
    EXPECT_EQ(b.At(9, 0), 63); // a quarter of the node at (8.5, 0.5)
}

TEST(EdgeMaskTest, NegativeZoomDividesCoordinates) {
    TestPath big = pathtest::Rect(5, 5, 13, 13);
    TestPath small = pathtest::Rect(2.5, 2.5, 6.5, 6.5);
    Mask a(0, 0, 10, 10), b(0, 0, 10, 10);
    // 5 / 2 = 2.5 and 13 / 2 = 6.5, so the big square must land exactly on the small one.
    a.mem.dZoom = -2.0;
    a.mem.dptOrg = {100, 100}; // not applied
    ASSERT_EQ(Fill(big, a), 1);
    ASSERT_EQ(Fill(small, b), 1);
    EXPECT_EQ(a.bits, b.bits);
}

TEST(EdgeMaskTest, EarlierContentSurvivesWhereLarger) {
    TestPath square = pathtest::Rect(2.5, 2.5, 6.5, 6.5);
    Mask m(0, 0, 10, 10, 200);
    // Pixel (7, 3) is on the right edge, whose 127 beats 100; the left edge's 127 in column 2
    // loses to 200.
    m.bits[3 * 10 + 7] = 100;
    ASSERT_EQ(Fill(square, m), 1);
    EXPECT_EQ(m.Row(3, 1, 8), (std::vector<int>{200, 200, 255, 255, 255, 255, 127, 200}));
}

TEST(EdgeMaskTest, WindingRules) {
    TestPath outer = pathtest::Rect(1, 1, 9, 9);
    TestPath inner = pathtest::Rect(3, 3, 7, 7);
    // Row 5 is crossed at 1, 3, 7 and 9. Even-odd pairs these as 1 to 3 and 7 to 9, leaving a
    // hole; nonzero sees two turns in the middle and fills 1 to 9.
    tagZPATH* paths[] = {outer.get(), inner.get()};
    Mask nonzero(0, 0, 10, 10), evenOdd(0, 0, 10, 10);
    ASSERT_EQ(zpathGetMask(paths, 2, 0, &nonzero.mem), 1);
    ASSERT_EQ(zpathGetMask(paths, 2, 1, &evenOdd.mem), 1);
    EXPECT_EQ(nonzero.At(5, 5), 255);
    EXPECT_EQ(evenOdd.At(5, 5), 0);
    EXPECT_EQ(evenOdd.At(2, 5), 255);
}

TEST(EdgeMaskTest, BadArgumentsWriteNothing) {
    TestPath square = pathtest::Rect(2.5, 2.5, 6.5, 6.5);
    tagZPATH* path = square.get();
    Mask m(0, 0, 10, 10);
    EXPECT_EQ(zpathGetMask(&path, 1, 0, nullptr), 0);
    EXPECT_EQ(TakeError(), "4026/2/71001");
    tagOUTLINEMEM noBits = m.mem;
    noBits.pBits = nullptr;
    EXPECT_EQ(zpathGetMask(&path, 1, 0, &noBits), 0);
    EXPECT_EQ(TakeError(), "4026/2/71001");
    tagZPATH* withNull[] = {path, nullptr};
    EXPECT_EQ(zpathGetMask(withNull, 2, 0, &m.mem), 0);
    EXPECT_EQ(TakeError(), "4026/2/71001");
    m.mem.dZoom = 0.0;
    EXPECT_EQ(zpathGetMask(&path, 1, 0, &m.mem), 0);
    EXPECT_EQ(TakeError(), "4026/2/71001");
    EXPECT_EQ(m.bits, std::vector<BYTE>(100, 0));
}

} // namespace
