// Buffer resizing: exact results of small pictures in both modes, and the
// mean kept when a picture is reduced.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/suite/z32tx/Z32Tx.h"

namespace {

// Owns one buffer handle and frees it at the end of the scope, also when an ASSERT leaves the test
// early. A Buf must not be copied, as both copies would free the same handle.
struct Buf {
    HBUF32 h = nullptr;
    ~Buf() { buf32Free(h); }
};

// The caller owns the returned buffer. px must hold exactly the bytes of the picture, since the
// rows are copied as one block without padding.
HBUF32 Make(int bits, int w, int h, const std::vector<BYTE>& px) {
    HBUF32 b = nullptr;
    // ASSERT_NE would not compile here, because the fatal gtest macros need a function that
    // returns void.
    EXPECT_NE(buf32Alloc(&b, bits, w, h, 0, nullptr), 0);
    void* mem = nullptr;
    buf32Lock(b, BUF32_LOCK_READWRITE, &mem);
    std::memcpy(mem, px.data(), px.size());
    buf32Unlock(b);
    return b;
}

std::vector<BYTE> Pixels(HBUF32 b) {
    int w = 0, h = 0, bytes = 0;
    buf32GetWHU(b, &w, &h, &bytes);
    std::vector<BYTE> out(static_cast<size_t>(w) * h * bytes);
    void* mem = nullptr;
    buf32Lock(b, BUF32_LOCK_READ, &mem);
    std::memcpy(out.data(), mem, out.size());
    buf32Unlock(b);
    return out;
}

TEST(Z32TxTest, SmallPicturesResizeToKnownPixels) {
    struct Case {
        const char* name;
        int w, h;
        std::vector<BYTE> in;
        int tw, th, mode;
        std::vector<BYTE> want;
    };
    // In the halving case the left target pixel covers 0, 10, 40 and 50, which gives 25. From 3 to
    // 2 each target covers 1.5 source pixels, so the first is (0 + 90 / 2) / 1.5 = 30. In
    // doubling, the inner pixel centres fall a quarter and three quarters of the way from 0 to
    // 100, and the outer two take the edge values.
    const std::vector<Case> cases = {
        {"halve by area means", 4, 2, {0, 10, 20, 30, 40, 50, 60, 70}, 2, 1, Z32TX_RESIZE_SMOOTH, {25, 45}},
        {"reduce 3 to 2 by covered thirds", 3, 1, {0, 90, 180}, 2, 1, Z32TX_RESIZE_SMOOTH, {30, 150}},
        {"double by interpolation", 2, 1, {0, 100}, 4, 1, Z32TX_RESIZE_SMOOTH, {0, 25, 75, 100}},
        {"nearest doubles pixels", 2, 1, {0, 100}, 4, 1, Z32TX_RESIZE_NEAREST, {0, 0, 100, 100}},
        {"same size is a copy", 2, 2, {1, 2, 3, 4}, 2, 2, Z32TX_RESIZE_SMOOTH, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buf src{Make(8, c.w, c.h, c.in)}, dst;
        ASSERT_EQ(z32TxBufResize(src.h, &dst.h, c.tw, c.th, c.mode), 1);
        EXPECT_EQ(Pixels(dst.h), c.want);
        tagBUF32INFO info{};
        buf32GetInfo(dst.h, &info);
        // Both the resize and Pixels must have given back their locks by now.
        EXPECT_EQ(info.nLockCount, 0);
    }
}

TEST(Z32TxTest, ColourThumbnailKeepsEachChannelsMean) {
    const int w = 640, h = 480;
    std::vector<BYTE> px(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<BYTE>(x * 255 / (w - 1)), p[1] = static_cast<BYTE>(y * 255 / (h - 1)), p[2] = 200;
        }
    Buf src{Make(24, w, h, px)}, dst;
    ASSERT_EQ(z32TxBufResize(src.h, &dst.h, 96, 72, Z32TX_RESIZE_SMOOTH), 1);
    const std::vector<BYTE> t = Pixels(dst.h);
    double mean[3] = {0, 0, 0}, want[3] = {0, 0, 0};
    for (size_t i = 0; i < t.size(); ++i)
        mean[i % 3] += t[i];
    for (size_t i = 0; i < px.size(); ++i)
        want[i % 3] += px[i];
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(mean[k] / (96 * 72), want[k] / (w * h), 0.5) << k;
    EXPECT_EQ(t[2], 200);
    EXPECT_LE(t[0], 4); // the left column stays dark red
    // Column 95 averages about the last 6.7 source columns (640 / 96), whose values run from 252
    // to 255.
    EXPECT_GE(t[(95) * 3], 251);
}

TEST(Z32TxTest, BadArgumentsLeaveTheTargetAlone) {
    Buf src{Make(8, 2, 2, {1, 2, 3, 4})};
    // A marker value, kept in a plain handle and not in a Buf so that no destructor tries to free
    // it.
    HBUF32 untouched = reinterpret_cast<HBUF32>(0x10);
    EXPECT_EQ(z32TxBufResize(src.h, &untouched, 0, 2, Z32TX_RESIZE_SMOOTH), 0);
    EXPECT_EQ(z32TxBufResize(src.h, &untouched, 2, 2, 3), 0);
    EXPECT_EQ(z32TxBufResize(nullptr, &untouched, 2, 2, Z32TX_RESIZE_SMOOTH), 0);
    EXPECT_EQ(z32TxBufResize(src.h, &untouched, 100000, 2, Z32TX_RESIZE_SMOOTH), 0);
    EXPECT_EQ(untouched, reinterpret_cast<HBUF32>(0x10));
}

} // namespace
