#include "platform/suite/aefilter/SoftEdge.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An 8-bit mask that frees itself.
struct Mask {
    HBUF32 h = nullptr;
    Mask() = default;
    Mask(int w, int h8) { buf32Alloc(&h, 8, w, h8, 1, nullptr); }
    ~Mask() { buf32Free(h); }
    int At(int x, int y) const {
        buf32Lock(h, BUF32_LOCK_READ, nullptr);
        const int v = *buf32PointAddr(h, x, y);
        buf32Unlock(h);
        return v;
    }
    void Fill(int x0, int y0, int x1, int y1, int v) const {
        buf32Lock(h, BUF32_LOCK_READWRITE, nullptr);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                *buf32PointAddr(h, x, y) = static_cast<BYTE>(v);
        buf32Unlock(h);
    }
    long Sum() const {
        int w = 0, hh = 0;
        buf32GetWHU(h, &w, &hh, nullptr);
        long s = 0;
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < w; ++x)
                s += At(x, y);
        return s;
    }
};

TEST(SoftEdgeTest, GrowsByTheRadiusAndFadesAStraightEdgeOverIt) {
    // A 40 x 30 mask, solid on its left half: the edge at x = 20 is faded
    // from 255 at 20 - n to 0 at 20 + n, crossing the middle at the edge.
    const int n = 6;
    Mask src(40, 30);
    src.Fill(0, 0, 20, 30, 255);
    Mask out;
    ASSERT_NE(CreateSoftEdgeMask(src.h, n, AEFILTER_FADE_SMOOTH, AEFILTER_PLACE_GROWN, &out.h, 0), 0);
    int w = 0, h = 0, bytes = 0;
    ASSERT_NE(buf32GetWHU(out.h, &w, &h, &bytes), 0);
    EXPECT_EQ(w, 40 + 2 * n);
    EXPECT_EQ(h, 30 + 2 * n);
    EXPECT_EQ(bytes, 1);
    tagBUF32INFO info{};
    buf32GetInfo(out.h, &info);
    EXPECT_EQ(info.nLockCount, 0);

    const int row = n + 15; // middle row of the source, away from its top and bottom
    const int edge = n + 20;
    EXPECT_EQ(out.At(edge - n - 1, row), 255);
    EXPECT_EQ(out.At(edge + n, row), 0);
    EXPECT_NEAR(out.At(edge, row) + out.At(edge - 1, row), 255, 4); // symmetric about the edge
    for (int x = edge - n - 1; x < edge + n; ++x)
        EXPECT_GE(out.At(x, row), out.At(x + 1, row)) << x; // falls without a bump
    EXPECT_GT(out.At(edge - 2, row), out.At(edge + 1, row));
    // The source's outer corners fade too: the grown border is not solid.
    EXPECT_EQ(out.At(0, 0), 0);
    EXPECT_LT(out.At(n, n), 128);
    EXPECT_GT(out.At(n, n), 0);
}

TEST(SoftEdgeTest, ASinglePixelSpreadsAtMostTheRadiusAndKeepsItsWeight) {
    // The blur of a single pixel is a smooth bump, largest in the middle,
    // reaching n pixels and no further.
    for (int n : {3, 4, 5, 9}) {
        Mask src(1, 1);
        src.Fill(0, 0, 1, 1, 255);
        Mask out;
        ASSERT_NE(CreateSoftEdgeMask(src.h, n, AEFILTER_FADE_SMOOTH, AEFILTER_PLACE_GROWN, &out.h, 0), 0)
            << n;
        const int size = 2 * n + 1;
        int peak = 0, nonzero = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                peak = std::max(peak, out.At(x, y));
                nonzero += out.At(x, y) != 0;
                EXPECT_EQ(out.At(x, y), out.At(size - 1 - x, y)) << n;    // mirror symmetric
                EXPECT_LE(std::abs(out.At(x, y) - out.At(y, x)), 1) << n; // rows and columns alike
            }
        EXPECT_EQ(out.At(n, n), peak) << n;
        EXPECT_GT(nonzero, 1) << n;
        EXPECT_LT(out.At(0, n), out.At(n / 2, n)) << n;
    }
    // A block keeps its total weight within the rounding of the passes.
    Mask block(20, 20);
    block.Fill(5, 5, 15, 15, 200);
    Mask out;
    ASSERT_NE(CreateSoftEdgeMask(block.h, 5, AEFILTER_FADE_SMOOTH, AEFILTER_PLACE_GROWN, &out.h, 0), 0);
    EXPECT_NEAR(static_cast<double>(out.Sum()), 100.0 * 200, 100.0 * 200 * 0.02);
}

TEST(SoftEdgeTest, RadiusZeroIsAPlainCopy) {
    Mask src(5, 4);
    src.Fill(1, 1, 3, 2, 77);
    Mask out;
    ASSERT_NE(CreateSoftEdgeMask(src.h, 0, AEFILTER_FADE_SMOOTH, AEFILTER_PLACE_GROWN, &out.h, 0), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(out.At(x, y), src.At(x, y));
}

TEST(SoftEdgeTest, BadArgumentsLeaveTheOutputAlone) {
    Mask src(8, 8);
    HBUF32 rgb = nullptr;
    ASSERT_NE(buf32Alloc(&rgb, 24, 8, 8, 1, nullptr), 0);
    HBUF32 out = nullptr;
    EXPECT_EQ(CreateSoftEdgeMask(nullptr, 3, 2, 1, &out, 0), 0);
    EXPECT_EQ(CreateSoftEdgeMask(src.h, 3, 2, 1, nullptr, 0), 0);
    EXPECT_EQ(CreateSoftEdgeMask(src.h, -1, 2, 1, &out, 0), 0);
    EXPECT_EQ(CreateSoftEdgeMask(src.h, 3, 1, 1, &out, 0), 0);
    EXPECT_EQ(CreateSoftEdgeMask(src.h, 3, 2, 0, &out, 0), 0);
    EXPECT_EQ(CreateSoftEdgeMask(src.h, 3, 2, 1, &out, 1), 0);
    EXPECT_EQ(CreateSoftEdgeMask(rgb, 3, 2, 1, &out, 0), 0);
    EXPECT_EQ(CreateSoftEdgeMask(src.h, 0x7FFFFFF0, 2, 1, &out, 0), 0); // grown size does not fit
    EXPECT_EQ(out, nullptr);
    buf32Free(rgb);
}

TEST(SoftEdgeTest, ALockedSourceKeepsItsLock) {
    Mask src(6, 6);
    src.Fill(0, 0, 6, 6, 255);
    buf32Lock(src.h, BUF32_LOCK_READWRITE, nullptr);
    Mask out;
    ASSERT_NE(CreateSoftEdgeMask(src.h, 3, 2, 1, &out.h, 0), 0);
    tagBUF32INFO info{};
    buf32GetInfo(src.h, &info);
    EXPECT_EQ(info.nLockCount, 1);
    while (buf32Unlock(src.h))
        ;
}

} // namespace

namespace {

// The soft edge written plainly: levels with 8 bits of fraction, three box
// averages of radii n / 3 (the remainder to the first) along the rows and
// then down the columns, each (sum + w / 2) / w with values beyond the plane
// counting as 0, and the levels rounded back to bytes.
std::vector<int> PlainSoftEdge(const std::vector<int>& src, int width, int height, int n) {
    const int W = width + 2 * n, H = height + 2 * n;
    std::vector<int> a(static_cast<size_t>(W) * H, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            a[(y + n) * W + x + n] = src[y * width + x] << 8;
    auto box = [&](bool rows, int r) {
        std::vector<int> out(a.size());
        const int w = 2 * r + 1, len = rows ? W : H;
        for (int line = 0; line < (rows ? H : W); ++line)
            for (int i = 0; i < len; ++i) {
                int sum = 0;
                for (int k = std::max(0, i - r); k <= std::min(len - 1, i + r); ++k)
                    sum += rows ? a[line * W + k] : a[k * W + line];
                (rows ? out[line * W + i] : out[i * W + line]) = (sum + w / 2) / w;
            }
        a = out;
    };
    for (bool rows : {true, false})
        for (int i = 0; i < 3; ++i)
            box(rows, n / 3 + (i < n % 3 ? 1 : 0));
    for (int& v : a)
        v = std::min(255, (v + 128) >> 8);
    return a;
}

TEST(SoftEdgeTest, EveryRadiusGivesThePlainAveragesBytes) {
    // A random mask, wide enough for whole groups of columns and their tail,
    // at radii from 1 to 60.
    const int width = 29, height = 13;
    std::vector<int> values(width * height);
    std::srand(7);
    for (int& v : values)
        v = std::rand() % 3 == 0 ? 255 : std::rand() % 256;
    Mask src(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            src.Fill(x, y, x + 1, y + 1, values[y * width + x]);
    for (int n : {1, 2, 5, 9, 17, 30, 60}) {
        Mask out;
        ASSERT_NE(CreateSoftEdgeMask(src.h, n, AEFILTER_FADE_SMOOTH, AEFILTER_PLACE_GROWN, &out.h, 0), 0) << n;
        const std::vector<int> want = PlainSoftEdge(values, width, height, n);
        const int W = width + 2 * n;
        int differ = 0;
        for (int y = 0; y < height + 2 * n; ++y)
            for (int x = 0; x < W; ++x)
                differ += out.At(x, y) != want[y * W + x];
        EXPECT_EQ(differ, 0) << "radius " << n;
    }
}

} // namespace
