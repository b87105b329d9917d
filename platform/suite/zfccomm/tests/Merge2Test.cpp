#include "platform/suite/zfccomm/Merge2.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/suite/z32base/Merge.h"

namespace {

TEST(Merge2Test, BlendsTheColourAsTheOnePlaneMergeAndKeepsTheLargerCoverage) {
    // A 4 x 1 cell, target grey 100 with masks 0, 50, 200, 255; a red plane
    // with coverage 255, 128, 128, 0 at three transparencies.
    struct Case {
        int transparency;
        int mask[4];
    };
    const Case cases[] = {
        {0, {255, 128, 200, 255}},
        {30, {179, 90, 200, 255}}, // 255 x 0.7 = 178.5 -> 179, 128 x 0.7 = 89.6 -> 90
        {60, {102, 51, 200, 255}}, // 255 x 0.4 = 102, 128 x 0.4 = 51.2 -> 51, above 50
        {100, {0, 50, 200, 255}},
    };
    const BYTE src[12] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    const BYTE cover[4] = {255, 128, 128, 0};
    const RECT rc{0, 0, 4, 1};
    for (const Case& c : cases) {
        std::vector<BYTE> image(12, 100), expected(12, 100);
        BYTE mask[4] = {0, 50, 200, 255};
        ASSERT_NE(zlMerge2Ex(image.data(), mask, 4, 1, src, &rc, cover, &rc, 3, c.transparency), 0);
        ASSERT_NE(i32MergeEx(expected.data(), 4, 1, cover, &rc, src, &rc, 3, 1, c.transparency), 0);
        EXPECT_EQ(image, expected) << c.transparency;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(mask[i], c.mask[i]) << c.transparency << " pixel " << i;
    }
}

TEST(Merge2Test, ClipsBothRectanglesToTheCell) {
    // A 3 x 3 source placed at (-1, 1) of a 2 x 2 cell: only its pixels at
    // cell (0, 1) and (1, 1) land, from source columns 1 and 2 of row 0.
    BYTE src[27];
    BYTE cover[9];
    for (int i = 0; i < 9; ++i) {
        cover[i] = static_cast<BYTE>(10 * (i + 1));
        src[3 * i] = src[3 * i + 1] = src[3 * i + 2] = 255;
    }
    const RECT rc{-1, 1, 2, 4};
    BYTE image[12] = {};
    BYTE mask[4] = {};
    ASSERT_NE(zlMerge2Ex(image, mask, 2, 2, src, &rc, cover, &rc, 3, 0), 0);
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[1], 0);
    EXPECT_EQ(mask[2], 20);
    EXPECT_EQ(mask[3], 30);
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[6], 20); // 255 x 20 / 255
    EXPECT_EQ(image[9], 30);
}

TEST(Merge2Test, RefusesMissingPlanes) {
    BYTE image[3] = {}, mask[1] = {}, src[3] = {}, cover[1] = {};
    const RECT rc{0, 0, 1, 1};
    EXPECT_EQ(zlMerge2Ex(nullptr, mask, 1, 1, src, &rc, cover, &rc, 3, 0), 0);
    EXPECT_EQ(zlMerge2Ex(image, nullptr, 1, 1, src, &rc, cover, &rc, 3, 0), 0);
    EXPECT_EQ(zlMerge2Ex(image, mask, 1, 1, nullptr, &rc, cover, &rc, 3, 0), 0);
    EXPECT_EQ(zlMerge2Ex(image, mask, 1, 1, src, &rc, nullptr, &rc, 3, 0), 0);
    EXPECT_EQ(zlMerge2Ex(image, mask, 1, 1, src, nullptr, cover, &rc, 3, 0), 0);
    EXPECT_EQ(zlMerge2Ex(image, mask, 1, 1, src, &rc, cover, &rc, 5, 0), 0);
}

} // namespace

// A floating image pasted through its mask at 50 % transparency: colours
// move half-way by coverage, the mask keeps the larger coverage, and the part
// past the right edge is dropped.
TEST(BufPTMerge, PastesThroughTheMaskAtATransparency) {
    HBUF32 image = nullptr, mask = nullptr, flt = nullptr, cover = nullptr;
    const BYTE grey[3] = {100, 100, 100}, white[3] = {200, 200, 200};
    ASSERT_TRUE(buf32Alloc(&image, 24, 4, 1, 1, grey));
    ASSERT_TRUE(buf32Alloc(&mask, 8, 4, 1, 0, nullptr));
    ASSERT_TRUE(buf32Alloc(&flt, 24, 2, 1, 1, white));
    ASSERT_TRUE(buf32Alloc(&cover, 8, 2, 1, 0, nullptr));
    const BYTE coverage[2] = {255, 128};
    buf32MergeMem(cover, 0, 0, coverage, 2, 1);
    ASSERT_TRUE(zlBufPTMerge(image, mask, flt, cover, 1, 0, 50));
    BYTE px[12], mk[4];
    buf32GetMem(image, 0, 0, 4, 1, px);
    buf32GetMem(mask, 0, 0, 4, 1, mk);
    EXPECT_EQ(px[0], 100);
    EXPECT_EQ(px[3], 150); // 100 + 100 x 255/255 x 0.5
    EXPECT_EQ(px[6], 125); // 100 + 100 x 128/255 x 0.5 = 125.1
    EXPECT_EQ(px[9], 100);
    EXPECT_EQ(mk[0], 0);
    EXPECT_EQ(mk[1], 128);
    EXPECT_EQ(mk[2], 64);
    // Without a mask the floating image is opaque; at x = 3 half of it falls off.
    ASSERT_TRUE(zlBufPTMerge(image, mask, flt, nullptr, 3, 0, 0));
    buf32GetMem(image, 0, 0, 4, 1, px);
    EXPECT_EQ(px[9], 200);
    // Wrong depths are refused.
    EXPECT_FALSE(zlBufPTMerge(mask, image, flt, nullptr, 0, 0, 0));
    for (HBUF32 h : {image, mask, flt, cover})
        buf32Free(h);
}
