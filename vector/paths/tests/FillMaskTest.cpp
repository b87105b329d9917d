#include "vector/paths/FillMask.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vector/paths/tests/PathTestSupport.h"

namespace {

using pathtest::Rect;
using pathtest::TakeError;
using pathtest::TestPath;

constexpr double kPi = 3.14159265358979323846;

// A mask as rows of characters: '.' 0, '#' 255, 'h' 127; anything else is a
// value that the test states separately.
std::vector<std::string> Picture(const std::vector<BYTE>& mask, int w, int h) {
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            const BYTE v = mask[y * w + x];
            row += v == 0 ? '.' : v == 255 ? '#' : v == 127 ? 'h' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Renders the paths into a fresh cleared w x h mask.
std::vector<BYTE> Render(std::vector<tagZPATH*> paths, int w, int h, int evenOdd, int antiAlias,
                         double ox = 0, double oy = 0, double scale = 1.0) {
    HBUF32 buf = nullptr;
    EXPECT_NE(buf32Alloc(&buf, 8, w, h, 1, nullptr), 0);
    buf32Lock(buf, BUF32_LOCK_READWRITE, nullptr);
    EXPECT_EQ(
        zpathGetMask1(paths.data(), static_cast<int>(paths.size()), ox, oy, scale, evenOdd, antiAlias, buf),
        1);
    buf32Unlock(buf);
    std::vector<BYTE> mask(static_cast<size_t>(w) * h);
    buf32GetMem(buf, 0, 0, w, h, mask.data());
    buf32Free(buf);
    return mask;
}

TEST(FillMaskTest, WholePixelSquareIsASolidBlock) {
    TestPath sq = Rect(2, 2, 6, 6);
    const std::vector<std::string> want = {"........", "........", "..####..", "..####..",
                                           "..####..", "..####..", "........", "........"};
    EXPECT_EQ(Picture(Render({sq.get()}, 8, 8, 0, 1), 8, 8), want);
    EXPECT_EQ(Picture(Render({sq.get()}, 8, 8, 1, 1), 8, 8), want);
}

TEST(FillMaskTest, HalfPixelEdgesGive127) {
    // 32 + 32 + 32 + 31: half of each sample line's weight.
    TestPath sq = Rect(2.5, 2, 5.5, 6);
    const std::vector<std::string> want = {"........", "........", "..h##h..", "..h##h..",
                                           "..h##h..", "..h##h..", "........", "........"};
    EXPECT_EQ(Picture(Render({sq.get()}, 8, 8, 0, 1), 8, 8), want);
}

TEST(FillMaskTest, NestedSquaresUnderBothRules) {
    TestPath outer = Rect(1, 1, 9, 9), inner = Rect(3, 3, 7, 7); // both clockwise
    const std::vector<std::string> solid = {"..........", ".########.", ".########.", ".########.",
                                            ".########.", ".########.", ".########.", ".########.",
                                            ".########.", ".........."};
    const std::vector<std::string> ring = {"..........", ".########.", ".########.", ".##....##.",
                                           ".##....##.", ".##....##.", ".##....##.", ".########.",
                                           ".########.", ".........."};
    EXPECT_EQ(Picture(Render({outer.get(), inner.get()}, 10, 10, 0, 1), 10, 10), solid);
    EXPECT_EQ(Picture(Render({outer.get(), inner.get()}, 10, 10, 1, 1), 10, 10), ring);
    // Turned the other way the inner square cuts a hole under both rules.
    TestPath reversed({{3, 3}, {3, 7}, {7, 7}, {7, 3}}, true);
    EXPECT_EQ(Picture(Render({outer.get(), reversed.get()}, 10, 10, 0, 1), 10, 10), ring);
}

TEST(FillMaskTest, FigureEightFillsBothLoopsUnderBothRules) {
    // A bow tie crossing itself at (4, 4): its loops wind in opposite senses.
    TestPath eight({{1, 1}, {7, 1}, {1, 7}, {7, 7}}, true);
    const auto nonzero = Render({eight.get()}, 8, 8, 0, 1);
    const auto evenOdd = Render({eight.get()}, 8, 8, 1, 1);
    EXPECT_EQ(nonzero, evenOdd);
    long sum = 0;
    for (BYTE v : nonzero)
        sum += v;
    EXPECT_NEAR(sum / 255.0, 18.0, 0.5); // two triangles of 9 square pixels
    EXPECT_EQ(nonzero[1 * 8 + 3], 255);  // inside the upper loop
    EXPECT_EQ(nonzero[6 * 8 + 4], 255);  // inside the lower loop
    EXPECT_EQ(nonzero[4 * 8 + 1], 0);    // beside the crossing
    for (int y = 0; y < 8; ++y)          // mirror image left to right, up to the truncation of coverage
        for (int x = 0; x < 8; ++x)
            EXPECT_NEAR(nonzero[y * 8 + x], nonzero[y * 8 + 7 - x], 1) << x << "," << y;
}

TEST(FillMaskTest, AliasedSliversStayVisible) {
    // 0.4 pixels wide: one pixel per row, the ceiling of its left edge.
    TestPath vertical = Rect(2.3, 1, 2.7, 5);
    EXPECT_EQ(Picture(Render({vertical.get()}, 6, 6, 0, 0), 6, 6),
              (std::vector<std::string>{"......", "...#..", "...#..", "...#..", "...#..", "......"}));
    // 0.4 pixels high between two sample lines: both neighbouring rows.
    TestPath horizontal = Rect(1, 2.3, 5, 2.7);
    EXPECT_EQ(Picture(Render({horizontal.get()}, 6, 5, 0, 0), 6, 5),
              (std::vector<std::string>{"......", "......", ".####.", ".####.", "......"}));
    // Anti-aliased, the thin square gets partial coverage only.
    const auto aa = Render({vertical.get()}, 6, 6, 0, 1);
    EXPECT_EQ(aa[2 * 6 + 2], static_cast<BYTE>(0.4 * 64) * 3 + static_cast<BYTE>(0.4 * 63));
}

TEST(FillMaskTest, AliasedSpansMeetingInOnePixelSaturate) {
    // Two squares sharing the edge x = 3: both spans of a row set pixel 3.
    TestPath left = Rect(1, 1, 3, 3), right = Rect(3, 1, 5, 3);
    const auto mask = Render({left.get(), right.get()}, 6, 4, 0, 0);
    EXPECT_EQ(mask[1 * 6 + 3], 255); // not 254
    EXPECT_EQ(Picture(mask, 6, 4), (std::vector<std::string>{"......", ".#####", ".#####", ".####."}));
}

TEST(FillMaskTest, CircleCoverageMatchesItsArea) {
    TestPath circle = pathtest::Circle(20, 20, 15);
    const auto mask = Render({circle.get()}, 40, 40, 0, 1);
    double sum = 0;
    for (BYTE v : mask)
        sum += v;
    EXPECT_NEAR(sum / 255.0, kPi * 15 * 15, kPi * 15 * 15 * 0.005);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(mask[y * 40 + x], mask[y * 40 + (39 - x)]) << x << "," << y; // left-right mirror
    EXPECT_EQ(mask[20 * 40 + 20], 255);
    EXPECT_EQ(mask[0], 0);
}

TEST(FillMaskTest, ShapesLargerThanTheBufferAreClipped) {
    // Far past every edge, aliased and anti-aliased: the sanitizer build
    // checks that nothing is written outside the buffer.
    TestPath big = Rect(-50, -30, 1e6, 60);
    for (int aa : {0, 1}) {
        const auto mask = Render({big.get()}, 16, 12, 0, aa);
        for (BYTE v : mask)
            ASSERT_EQ(v, 255);
    }
    TestPath huge = Rect(-1e300, -1e300, 1e300, 1e300);
    for (int aa : {0, 1}) {
        const auto mask = Render({huge.get()}, 4, 4, 1, aa);
        EXPECT_EQ(mask[5], 255);
    }
}

TEST(FillMaskTest, MappingUsesOffsetsAndScale) {
    TestPath sq = Rect(0, 0, 2, 2);
    const auto mask = Render({sq.get()}, 8, 8, 0, 1, 1, 1, 2.0); // lands on (2, 2)-(6, 6)
    EXPECT_EQ(Picture(mask, 8, 8)[2], "..####..");
    EXPECT_EQ(Picture(mask, 8, 8)[6], "........");
}

TEST(FillMaskTest, OpenAndDegeneratePathsAddNothing) {
    TestPath open({{1, 1}, {5, 1}, {5, 5}, {1, 5}}, false);
    TestPath single({{3, 3}}, true);
    const auto mask = Render({open.get(), single.get()}, 8, 8, 0, 1);
    for (BYTE v : mask)
        ASSERT_EQ(v, 0);
    EXPECT_EQ(TakeError(), "none");
}

TEST(FillMaskTest, CoverageIsAddedToTheBuffer) {
    TestPath sq = Rect(1, 1, 3, 3);
    HBUF32 buf = nullptr;
    const BYTE grey = 100;
    ASSERT_NE(buf32Alloc(&buf, 8, 4, 4, 1, &grey), 0);
    buf32Lock(buf, BUF32_LOCK_READWRITE, nullptr);
    tagZPATH* paths[1] = {sq.get()};
    ASSERT_EQ(zpathGetMask1(paths, 1, 0, 0, 1.0, 0, 1, buf), 1);
    EXPECT_EQ(*buf32PointAddr(buf, 0, 0), 100);
    EXPECT_EQ(*buf32PointAddr(buf, 1, 1), 255); // limited, not wrapped
    buf32Unlock(buf);
    buf32Free(buf);
}

TEST(FillMaskTest, FailuresAreRecorded) {
    TakeError();
    TestPath sq = Rect(1, 1, 3, 3);
    HBUF32 mask = nullptr, rgb = nullptr;
    ASSERT_NE(buf32Alloc(&mask, 8, 4, 4, 1, nullptr), 0);
    ASSERT_NE(buf32Alloc(&rgb, 24, 4, 4, 1, nullptr), 0);
    tagZPATH* paths[2] = {sq.get(), nullptr};
    EXPECT_EQ(zpathGetMask1(paths, 2, 0, 0, 1.0, 0, 1, mask), 0);
    EXPECT_EQ(TakeError(), "4026/2/71001");
    EXPECT_EQ(zpathGetMask1(paths, 1, 0, 0, 1.0, 0, 1, mask), 0); // not locked: rows cannot be read
    EXPECT_EQ(TakeError(), "1001/2/71001");
    buf32Lock(rgb, BUF32_LOCK_READWRITE, nullptr);
    EXPECT_EQ(zpathGetMask1(paths, 1, 0, 0, 1.0, 0, 1, rgb), 0); // not a mask
    EXPECT_EQ(TakeError(), "1001/2/71001");
    EXPECT_EQ(zpathGetMask1(paths, 1, 0, 0, 1.0, 0, 1, nullptr), 0);
    EXPECT_EQ(TakeError(), "1001/2/71001");
    buf32Free(mask);
    buf32Free(rgb);
}

TEST(FillMaskTest, MaskBufferFitsThePaths) {
    TestPath shape({{-0.3, 4.0}, {9.5, 4.0}, {9.5, 7.0000000001}, {-0.3, 7.0000000001}}, true);
    tagZPATH* paths[1] = {shape.get()};
    HBUF32 buf = nullptr;
    tagDPOINT origin{};
    ASSERT_EQ(zpathGetMaskBuf(paths, 1, 1.0, 0, 1, &buf, &origin), 1);
    EXPECT_EQ(origin.x, 1.0);
    EXPECT_EQ(origin.y, -4.0);
    int w = 0, h = 0;
    buf32GetWHU(buf, &w, &h, nullptr);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 5);
    tagBUF32INFO info{};
    buf32GetInfo(buf, &info);
    EXPECT_EQ(info.nLockCount, 0);
    std::vector<BYTE> mask(12 * 5);
    buf32GetMem(buf, 0, 0, 12, 5, mask.data());
    // The shape maps to (0.7, 0)-(10.5, 3.0000000001).
    EXPECT_EQ(Picture(mask, 12, 5), (std::vector<std::string>{"?#########h.", "?#########h.", "?#########h.",
                                                              "............", "............"}));
    EXPECT_EQ(mask[0], 75); // 0.3 of each sample line: 19 + 19 + 19 + 18

    // It refuses a handle that holds a buffer, and paths of which none is closed.
    HBUF32 again = buf;
    EXPECT_EQ(zpathGetMaskBuf(paths, 1, 1.0, 0, 1, &again, &origin), 0);
    EXPECT_EQ(again, buf);
    buf32Free(buf);
    TestPath open({{0, 0}, {5, 5}}, false);
    tagZPATH* opens[1] = {open.get()};
    HBUF32 none = nullptr;
    EXPECT_EQ(zpathGetMaskBuf(opens, 1, 1.0, 0, 1, &none, &origin), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(TakeError(), "none");
    EXPECT_EQ(zpathGetMaskBuf(opens, 1, 1.0, 0, 1, nullptr, &origin), 0);
    EXPECT_EQ(TakeError(), "4026/2/71001");
}

} // namespace
