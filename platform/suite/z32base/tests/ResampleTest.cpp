// Scaling bitmap bits: means when reducing, exact repeats of flat areas,
// nearest pixels for indices, and refused arguments.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/suite/z32base/Resample.h"

namespace {

// Value initialisation leaves the other fields at zero, so biCompression is BI_RGB until a test
// changes it.
BITMAPINFOHEADER Header(int width, int height, int bits) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    return h;
}

// Bytes in one bitmap row, rounded up to whole 32-bit words. Two 24-bit pixels are 48 bits; (48 +
// 31) / 32 is 2 words, so 8 bytes, of which the last 2 are padding.
int Stride(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

TEST(Resample, ReducingTwentyFourBitsAveragesEachBlock) {
    // 4 x 2 pixels: the left 2 x 2 block is 0 and 100, the right one 200.
    const BITMAPINFOHEADER h = Header(4, 2, 24);
    std::vector<uint8_t> src(Stride(4, 24) * 2, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 3; ++k)
                src[y * Stride(4, 24) + x * 3 + k] = x < 2 ? (x == 0 ? 0 : 100) : 200;
    // Filled with 0xEE so that the padding check below can tell a cleared byte from one that was
    // never written.
    std::vector<uint8_t> dst(Stride(2, 24), 0xEE);
    ASSERT_EQ(vcResample(3, src.data(), &h, dst.data(), 2, 1, 1), 1);
    // The left block holds the columns 0 and 100 twice, so its mean is 200 / 4 = 50.
    EXPECT_EQ(dst[0], 50);
    EXPECT_EQ(dst[3], 200);
    EXPECT_EQ(dst[6], 0); // padding cleared
}

TEST(Resample, SixteenBitChannelsAreScaledApart) {
    const BITMAPINFOHEADER h = Header(2, 1, 16);
    // Five bits a channel: red at bits 10 to 14, blue at bits 0 to 4.
    const uint16_t red = 31 << 10, blue = 31;
    std::vector<uint16_t> src = {red, blue};
    std::vector<uint16_t> dst(2, 0);
    ASSERT_EQ(vcResample(2, src.data(), &h, dst.data(), 1, 1, 2), 1);
    // Each channel goes from 31 and 0 to 15.5, rounded up to 16. A mean of the whole 16-bit words
    // would let red bits spill into the lower channels.
    EXPECT_EQ(dst[0], (16 << 10) | 16); // half red, half blue, rounded
}

TEST(Resample, EightBitsTakeTheNearestIndexAndEnlargingRepeatsFlatAreas) {
    const BITMAPINFOHEADER h8 = Header(2, 2, 8);
    std::vector<uint8_t> src8 = {1, 2, 0, 0, 3, 4, 0, 0};
    std::vector<uint8_t> dst8(Stride(4, 8) * 4, 0);
    ASSERT_EQ(vcResample(1, src8.data(), &h8, dst8.data(), 4, 4, 1), 1);
    // Doubling both sides turns each source index into a 2 x 2 block. Blended indices would point
    // at unrelated palette entries, so only values from the source may appear.
    const std::vector<uint8_t> expect = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
    EXPECT_EQ(dst8, expect);

    const BITMAPINFOHEADER h24 = Header(1, 1, 24);
    std::vector<uint8_t> one = {10, 20, 30, 0};
    std::vector<uint8_t> big(Stride(3, 24) * 3, 0);
    ASSERT_EQ(vcResample(3, one.data(), &h24, big.data(), 3, 3, 1), 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(big[y * Stride(3, 24) + x * 3], 10);
            EXPECT_EQ(big[y * Stride(3, 24) + x * 3 + 2], 30);
        }
}

TEST(Resample, BadArgumentsAreRefused) {
    BITMAPINFOHEADER h = Header(4, 4, 24);
    std::vector<uint8_t> buf(256);
    EXPECT_EQ(vcResample(0, buf.data(), &h, buf.data(), 2, 2, 1), 0);
    EXPECT_EQ(vcResample(3, buf.data(), &h, buf.data(), 0, 2, 1), 0);
    EXPECT_EQ(vcResample(3, nullptr, &h, buf.data(), 2, 2, 1), 0);
    h.biBitCount = 32;
    EXPECT_EQ(vcResample(3, buf.data(), &h, buf.data(), 2, 2, 1), 0);
    // A fresh header puts the bit count back to 24, so that the compression is the only reason
    // left for the refusal.
    h = Header(4, 4, 24);
    h.biCompression = BI_RLE8;
    EXPECT_EQ(vcResample(3, buf.data(), &h, buf.data(), 2, 2, 1), 0);
}

} // namespace

namespace {

// The three-call form gives the one-call result, and only for the source
// and size it was prepared for.
TEST(Resample, PreparedResamplingMatchesTheOneCallForm) {
    const BITMAPINFOHEADER h = Header(3, 2, 8);
    std::vector<uint8_t> src = {1, 2, 3, 0, 4, 5, 6, 0};
    // The two buffers start with different bytes, so they can only compare equal if both calls
    // write everything, the 2 padding bytes of each 8-byte row included.
    std::vector<uint8_t> once(Stride(6, 8) * 4, 0), prepared(once.size(), 0xEE);
    ASSERT_EQ(vcResample(4, src.data(), &h, once.data(), 6, 4, 4), 1);
    VCRESAMPLE param{};
    ASSERT_EQ(vcResampleInit(&param, &h, 6, 4, 4), 1);
    // Height 3 instead of the prepared 4. The refusal must leave param usable, as the next call
    // succeeds with it.
    EXPECT_EQ(vcResampleEx(4, src.data(), &h, prepared.data(), 6, 3, 4, &param), 0); // another size
    ASSERT_EQ(vcResampleEx(4, src.data(), &h, prepared.data(), 6, 4, 4, &param), 1);
    EXPECT_EQ(prepared, once);
    vcResampleEnd(&param);
    EXPECT_EQ(param.pSrcHeader, nullptr);
    EXPECT_EQ(vcResampleInit(&param, &h, 0, 4, 4), 0);
}

} // namespace
