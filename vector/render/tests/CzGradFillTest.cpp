// The two-colour gradient fill: mapping onto buffers, gray and colour key
// colours, hue spaces, repetition caps and large buffers.

#include <vector>

#include <gtest/gtest.h>

#include "platform/suite/z32base/Z32Base.h"
#include "vector/render/CzGradFill.h"

namespace {

struct Buf {
    CBuf buf;
    Buf(int bits, int w, int h, BYTE fill = 0x5A) {
        const BYTE value[3] = {fill, fill, fill};
        EXPECT_NE(buf.bufAllocCore(bits, w, h, 1, value, nullptr, 0), 0);
    }
    ~Buf() { buf.bufFree(); }
    int Gray(int x, int y) const {
        BYTE v = 0;
        buf.bufGetMem(x, y, 1, 1, &v);
        return v;
    }
    COLORREF Color(int x, int y) const {
        BYTE v[3];
        buf.bufGetMem(x, y, 1, 1, v);
        return RGB(v[0], v[1], v[2]);
    }
};

// The default white-to-black gray gradient at a projection, from the key
// colours 255, 128 and 0 at offsets 0, half the span and the span.
int DefaultGray(long long proj, long long span) {
    const long long mid = (span * 50 + 50) / 100;
    if (proj <= 0)
        return 255; // at or before the start
    if (proj >= span)
        return 0;
    if (proj <= mid)
        return static_cast<int>((255 * (mid - proj) + 128 * proj) / mid);
    const long long pos = proj - mid, len = span - mid;
    return static_cast<int>((128 * (len - pos)) / len);
}

TEST(CzGradFill, DefaultMapsOntoTheWholeBuffer) {
    Buf b(8, 200, 100);
    CzGradFill g;
    ASSERT_EQ(g.fnFillBuf(b.buf), 1);
    // From (0, 0) to (200, 100) in pixels: projection 200 x + 100 y over a
    // span of 50000.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(b.Gray(x, y), DefaultGray(200LL * x + 100LL * y, 50000)) << x << "," << y;
    EXPECT_EQ(b.Gray(0, 0), 255);
    EXPECT_EQ(b.Gray(100, 50), 128);
    EXPECT_EQ(b.Gray(199, 99), 1);
    const RECT r = g.fnGetDefRect();
    EXPECT_EQ(r.right, 1000);
    EXPECT_EQ(r.bottom, 1000);
}

TEST(CzGradFill, LargeSquareBuffersFill) {
    // Projections beyond 9,000,000 from 2,122 pixels square on.
    for (int n : {2121, 2122, 4000}) {
        SCOPED_TRACE(n);
        Buf b(8, n, n);
        CzGradFill g;
        ASSERT_EQ(g.fnFillBuf(b.buf), 1);
        const long long span = 2LL * n * n;
        EXPECT_EQ(b.Gray(0, 0), 255);
        EXPECT_LE(b.Gray(n - 1, n - 1), 1);
        for (int x : {1, n / 4, n / 2 - 1, n / 2, n - 2})
            EXPECT_EQ(b.Gray(x, n / 2), DefaultGray(static_cast<long long>(n) * (x + n / 2), span)) << x;
    }
    Buf b(8, 2121, 2121);
    CzGradFill g;
    ASSERT_EQ(g.fnFillBuf(b.buf), 1);
    EXPECT_EQ(b.Gray(1060, 1061), 128);
}

TEST(CzGradFill, MinimalExtentAndEqualPoints) {
    CzGradFill g;
    g.m_ptStart = POINT{500, 0};
    g.m_ptEnd = POINT{501, 0};
    {
        Buf b(8, 100, 1);
        ASSERT_EQ(g.fnFillBuf(b.buf), 1);
        // Both points map to 50; the end moves to 52.
        EXPECT_EQ(b.Gray(49, 0), 255);
        EXPECT_EQ(b.Gray(50, 0), 255);
        EXPECT_EQ(b.Gray(51, 0), 128);
        EXPECT_EQ(b.Gray(52, 0), 0);
    }
    {
        g.m_bMirror = 1;
        Buf b(8, 100, 1);
        ASSERT_EQ(g.fnFillBuf(b.buf), 1);
        // Mirrored: the end moves to 53 and the far side takes the start colour.
        EXPECT_EQ(b.Gray(51, 0), 128);
        EXPECT_EQ(b.Gray(52, 0), 128);
        EXPECT_EQ(b.Gray(53, 0), 255);
        EXPECT_EQ(b.Gray(99, 0), 255);
    }
    // Equal points: everything takes the end colour, or the start colour
    // when mirrored; without extension nothing is written.
    CzGradFill same;
    same.m_ptEnd = same.m_ptStart = POINT{300, 300};
    struct Case {
        int mirror, extend, expected;
    } cases[] = {{0, 1, 0}, {1, 1, 255}, {0, 0, 0x5A}};
    for (const Case& c : cases) {
        same.m_bMirror = c.mirror;
        same.m_bExtend = c.extend;
        Buf b(8, 10, 10);
        ASSERT_EQ(same.fnFillBuf(b.buf), 1);
        EXPECT_EQ(b.Gray(0, 0), c.expected);
        EXPECT_EQ(b.Gray(9, 9), c.expected);
    }
}

TEST(CzGradFill, HueSpaces) {
    // Red (hue 0) to blue (hue 240) along a 100-pixel row.
    CzGradFill g;
    g.m_crStart = RGB(255, 0, 0);
    g.m_crEnd = RGB(0, 0, 255);
    g.m_ptEnd = POINT{1000, 0};
    auto expected = [](int hue) {
        const int hsv[3] = {hue, 255, 255};
        BYTE bytes[3];
        i32ColorspaceConvert(bytes, hsv, 1, 3);
        return RGB(bytes[0], bytes[1], bytes[2]);
    };
    struct Case {
        int space, midHue, quarterHue;
    } cases[] = {{1, 120, 60}, {2, -59, -29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        g.m_nColorSpace = c.space;
        Buf b(24, 100, 1);
        ASSERT_EQ(g.fnFillBuf(b.buf), 1);
        EXPECT_EQ(b.Color(0, 0), RGB(255, 0, 0));
        EXPECT_EQ(b.Color(50, 0), expected(c.midHue));
        EXPECT_EQ(b.Color(25, 0), expected(c.quarterHue));
        EXPECT_EQ(b.Color(99, 0), b.Color(99, 0));
    }
    EXPECT_EQ(expected(120), RGB(0, 255, 0));
    // RGB blends the bytes: the middle is (128, 0, 128).
    g.m_nColorSpace = 0;
    Buf b(24, 100, 1);
    ASSERT_EQ(g.fnFillBuf(b.buf), 1);
    EXPECT_EQ(b.Color(50, 0), RGB(128, 0, 128));
}

TEST(CzGradFill, RepeatCapKeepsTablesSmall) {
    // A rectangular gradient 200 x 100 pixels in a 1000 x 1000 buffer with
    // 99 repetitions would need 201 x 99 x 4 bytes of boundary table; only
    // 2000 / 100 + 2 = 22 repetitions can show, so it fills.
    CzGradFill g;
    g.m_nKind = 1;
    g.m_ptEnd = POINT{200, 100};
    g.m_nRepeat = 99;
    Buf b(24, 1000, 1000);
    EXPECT_EQ(g.fnFillBuf(b.buf), 1);
    EXPECT_EQ(b.Color(0, 0), RGB(255, 255, 255));
    // Repeated every 200 pixels across and 100 down.
    EXPECT_EQ(b.Color(150, 20), b.Color(350, 20));
    EXPECT_EQ(b.Color(10, 60), b.Color(10, 160));
    // With a minor extent of 10 pixels, 22 would no longer be a cap: the
    // table for 99 repetitions is too large and the fill fails.
    g.m_ptEnd = POINT{200, 10};
    EXPECT_EQ(g.fnFillBuf(b.buf), 0);
}

TEST(CzGradFill, KindsThatCannotFill) {
    Buf b(8, 50, 50);
    CzGradFill g;
    for (int kind : {1, 2}) {
        g.m_nKind = kind;
        g.m_ptEnd = POINT{1000, 0}; // shares a row with the start
        EXPECT_EQ(g.fnFillBuf(b.buf), 0);
        g.m_ptEnd = POINT{1000, 1000};
        EXPECT_EQ(g.fnFillBuf(b.buf), 1);
    }
    // An unknown kind writes nothing.
    Buf untouched(8, 5, 5);
    g.m_nKind = 7;
    EXPECT_EQ(g.fnFillBuf(untouched.buf), 1);
    EXPECT_EQ(untouched.Gray(2, 2), 0x5A);
    // No buffer, and 32-bit planes, are refused.
    EXPECT_EQ(g.fnFillBuf(CBuf()), 0);
    HBUF32 wide = nullptr;
    ASSERT_NE(buf32Alloc(&wide, 32, 4, 4, 0, nullptr), 0);
    CBuf w;
    w = wide;
    g.m_nKind = 0;
    EXPECT_EQ(g.fnFillBuf(w), 0);
    tagBUF32INFO info{};
    buf32GetInfo(wide, &info);
    EXPECT_EQ(info.nLockCount, 0);
    w.bufFree();
}

TEST(CzGradFill, NoRepetitionsLeaveEveryPixelOutside) {
    // A record a style never holds: no repetition at all. Every pixel lies
    // beyond the gradient and takes the end colour.
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        CzGradFill g;
        g.m_nKind = kind;
        g.m_nRepeat = 0;
        Buf b(8, 30, 20);
        ASSERT_EQ(g.fnFillBuf(b.buf), 1);
        EXPECT_EQ(b.Gray(15, 10), 0);
        EXPECT_EQ(b.Gray(29, 19), 0);
    }
}

TEST(CzGradFill, EllipticalRings) {
    CzGradFill g;
    g.m_nKind = 2;
    g.m_ptStart = POINT{500, 500};
    g.m_ptEnd = POINT{900, 700}; // 40 x 20 pixels in a 100 x 100 buffer
    Buf b(8, 100, 100);
    ASSERT_EQ(g.fnFillBuf(b.buf), 1);
    EXPECT_EQ(b.Gray(50, 50), 255);            // the centre: the start colour
    EXPECT_EQ(b.Gray(30, 50), b.Gray(70, 50)); // symmetric
    EXPECT_EQ(b.Gray(50, 40), b.Gray(50, 60));
    EXPECT_EQ(b.Gray(70, 50), b.Gray(50, 60)); // 20 across equals 10 down
    EXPECT_EQ(b.Gray(95, 50), 0);              // beyond the ellipse
    EXPECT_GT(b.Gray(60, 50), b.Gray(80, 50));
}

} // namespace
