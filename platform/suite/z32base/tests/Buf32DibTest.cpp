// Buffers over packed bitmaps: bottom-up and top-down rows, padding, the
// byte order, and bitmaps that are refused.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32base/Buf32Dib.h"

namespace {

HGLOBAL Dib(int width, int height, int bits = 24) {
    int stride = ((width * bits + 31) / 32) * 4;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + size_t(stride) * size_t(std::abs(height)));
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    h->biSize = 40;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = WORD(bits);
    BYTE* p = reinterpret_cast<BYTE*>(h + 1);
    for (int y = 0; y < std::abs(height); ++y)
        for (int x = 0; x < width * 3 && bits == 24; ++x)
            p[y * stride + x] = BYTE(y * 50 + x); // stored row y
    GlobalUnlock(block);
    return block;
}

TEST(Buf32Dib, RowsAndBytesComeInTheBuffersOrder) {
    for (int sign : {1, -1}) {
        HGLOBAL dib = Dib(3, sign * 2); // 9 bytes of pixels, 12 a row
        HBUF32 buffer = nullptr;
        ASSERT_EQ(buf32DIBBufAlloc(&buffer, dib), 1);
        std::vector<BYTE> rgb(18);
        ASSERT_TRUE(buf32GetMem(buffer, 0, 0, 3, 2, rgb.data()));
        int top = sign > 0 ? 1 : 0; // bottom-up: the last stored row is the top one
        EXPECT_EQ(rgb[0], BYTE(top * 50 + 2)) << sign; // red is the stored third byte
        EXPECT_EQ(rgb[2], BYTE(top * 50 + 0)) << sign;
        EXPECT_EQ(rgb[9 + 1], BYTE((1 - top) * 50 + 1)) << sign;
        buf32DIBBufFree(buffer, &dib);
        GlobalFree(dib);
    }
}

TEST(Buf32Dib, OtherDepthsAndShortBlocksAreRefused) {
    HBUF32 buffer = nullptr;
    HGLOBAL grey = Dib(4, 4, 8);
    EXPECT_EQ(buf32DIBBufAlloc(&buffer, grey), 0);
    GlobalFree(grey);
    HGLOBAL shortBlock = Dib(4, 4);
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(shortBlock));
    h->biHeight = 400; // more rows than the block holds
    GlobalUnlock(shortBlock);
    EXPECT_EQ(buf32DIBBufAlloc(&buffer, shortBlock), 0);
    GlobalFree(shortBlock);
    EXPECT_EQ(buf32DIBBufAlloc(&buffer, nullptr), 0);
    EXPECT_EQ(buffer, nullptr);

    BYTE pixels[6] = {1, 2, 3, 4, 5, 6};
    RGBToBGR(pixels, pixels, 2);
    const BYTE swapped[6] = {3, 2, 1, 6, 5, 4};
    EXPECT_EQ(std::memcmp(pixels, swapped, 6), 0);
}

} // namespace
