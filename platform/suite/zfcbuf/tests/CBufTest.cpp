/*
 * Checks who owns a buffer: copies of a CBuf share one handle, a duplicate has its own, and
 * nothing but bufFree releases either. Refused calls must leave the handle null.
 */
#include "platform/suite/zfcbuf/CBuf.h"

#include <gtest/gtest.h>

namespace {

TEST(CBufTest, CopiesShareTheHandleAndOnlyBufFreeFrees) {
    CBuf a;
    EXPECT_EQ(a.m_hBuf, nullptr);
    const BYTE white[3] = {255, 255, 255};
    ASSERT_NE(a.bufAllocCore(24, 6, 4, 1, white, nullptr, 0), 0);
    EXPECT_EQ(a.bufAllocCore(8, 6, 4, 1, white, nullptr, 0), 0); // still holds one
    {
        CBuf shared = a; // destroyed at the end of the block, buffer untouched
        EXPECT_EQ(static_cast<HBUF32>(shared), static_cast<HBUF32>(a));
    }
    int w = 0, h = 0, bpp = 0;
    ASSERT_NE(buf32GetWHU(a, &w, &h, &bpp), 0); // usable as a handle
    EXPECT_EQ(w, 6);
    EXPECT_EQ(bpp, 3);
    BYTE px[3] = {};
    // (5, 3) is the last pixel of the 6 by 4 image, so the fill must have reached the far corner.
    ASSERT_NE(a.bufGetMem(5, 3, 1, 1, px), 0);
    EXPECT_EQ(px[2], 255);

    CBuf copy;
    ASSERT_NE(a.bufDupBuf(copy), 0);
    EXPECT_NE(static_cast<HBUF32>(copy), static_cast<HBUF32>(a));
    EXPECT_NE(a.bufFree(), 0);
    EXPECT_EQ(a.m_hBuf, nullptr);
    EXPECT_EQ(a.bufFree(), 0);
    ASSERT_NE(copy.bufGetMem(0, 0, 1, 1, px), 0); // the copy outlives the original
    EXPECT_EQ(px[0], 255);
    // Four packed pixels of 3 bytes: byte 3 starts the second pixel and byte 11 ends the last one.
    BYTE border[2 * 2 * 3] = {};
    ASSERT_NE(copy.bufGetMemWithBC(5, 3, 2, 2, border, 9), 0);
    EXPECT_EQ(border[0], 255); // pixel (5, 3)
    EXPECT_EQ(border[3], 9);   // (6, 3) lies outside
    EXPECT_EQ(border[11], 9);
    copy.bufFree();
}

TEST(CBufTest, AllocRefusesOtherDepths) {
    CBuf b;
    EXPECT_EQ(b.bufAllocCore(32, 4, 4, 1, nullptr, nullptr, 0), 0);
    // The depth is allowed here; it is the zero width that makes the allocation fail.
    EXPECT_EQ(b.bufAllocCore(8, 0, 4, 1, nullptr, nullptr, 0), 0);
    EXPECT_EQ(b.m_hBuf, nullptr);
    CBuf empty, target;
    EXPECT_EQ(empty.bufDupBuf(target), 0);
    EXPECT_EQ(target.m_hBuf, nullptr);
}

} // namespace
