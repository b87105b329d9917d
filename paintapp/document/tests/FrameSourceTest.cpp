#include <gtest/gtest.h>

#include "paintapp/document/DocFrames.h"
#include "paintapp/document/FrameSource.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "platform/suite/z32video/Z32Video.h"

namespace {

// The first pixel of a cached frame.
std::array<int, 3> Pixel(CBuf* buf, int x = 0, int y = 0) {
    BYTE p[3] = {};
    buf32GetMem(*buf, x, y, 1, 1, p);
    return {p[0], p[1], p[2]};
}

std::array<int, 3> FramePixel(int k) {
    return {k, 255 - k, 7};
}

class FrameSource : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zVideoInit(); }
    void MakeClip() {
        clip = fbtest::MakeFfv1Clip("clip.avi", 16, 8, 24);
        ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    }
    void TearDown() override { CFrameSource::fnFailDecodeAfter(-1); }
    std::string clip;
};

TEST_F(FrameSource, SlotsFillInOrderAndTheVictimFollowsTheCurrentSlot) {
    MakeClip();
    CBaseVideo src;
    ASSERT_TRUE(src.fnOpen(clip.c_str(), 1, 0, 23));
    EXPECT_EQ(src.m_nWidth, 16);
    EXPECT_EQ(src.m_nHeight, 8);
    for (int s = 0; s < FRB_CACHE_SLOTS; ++s)
        EXPECT_EQ(src.fnGetSlotFrame(s), FRB_FREE_SLOT);
    CBuf* buf = nullptr;
    for (int k = 0; k < 16; ++k) {
        ASSERT_TRUE(src.fnGetFrame(k, &buf)) << k;
        EXPECT_EQ(src.fnGetCurrentSlot(), k);
        EXPECT_EQ(Pixel(buf, 15, 7), FramePixel(k)) << k;
    }
    // The 17th frame replaces slot 0, the one after slot 15.
    ASSERT_TRUE(src.fnGetFrame(16, &buf));
    EXPECT_EQ(src.fnGetCurrentSlot(), 0);
    EXPECT_EQ(src.fnGetSlotFrame(0), 16);
    EXPECT_EQ(Pixel(buf), FramePixel(16));
    // A hit in slot 3 moves the current slot; the next miss goes to slot 4.
    ASSERT_TRUE(src.fnGetFrame(3, &buf));
    EXPECT_EQ(src.fnGetCurrentSlot(), 3);
    EXPECT_EQ(Pixel(buf), FramePixel(3));
    ASSERT_TRUE(src.fnGetFrame(18, &buf));
    EXPECT_EQ(src.fnGetCurrentSlot(), 4);
    EXPECT_EQ(Pixel(buf), FramePixel(18));
    // A failed decode keeps the current slot and frees its victim (slot 5),
    // which the next miss takes.
    CFrameSource::fnFailDecodeAfter(0);
    EXPECT_FALSE(src.fnGetFrame(19, &buf));
    EXPECT_EQ(src.fnGetCurrentSlot(), 4);
    EXPECT_EQ(src.fnGetSlotFrame(5), FRB_FREE_SLOT);
    ASSERT_TRUE(src.fnGetFrame(1, &buf)); // a hit in slot 1
    ASSERT_TRUE(src.fnGetFrame(20, &buf));
    EXPECT_EQ(src.fnGetCurrentSlot(), 5);
    EXPECT_EQ(Pixel(buf), FramePixel(20));
    // Only making sure: no buffer handed out, the frame is cached.
    ASSERT_TRUE(src.fnGetFrame(21, nullptr));
    EXPECT_EQ(src.fnGetSlotFrame(6), 21);
}

// The video stays open between decodes: frames asked in any order (on, back
// past a key frame, far ahead, after a failed decode) still come out right.
TEST_F(FrameSource, FramesInAnyOrderDecodeRight) {
    MakeClip();
    CBaseVideo src;
    ASSERT_TRUE(src.fnOpen(clip.c_str(), 1, 0, 23));
    CBuf* buf = nullptr;
    for (int k : {12, 13, 11, 0, 23, 5, 6, 7, 17, -1, 16, 1, 22, 2}) {
        if (k < 0) {
            CFrameSource::fnFailDecodeAfter(0);
            EXPECT_FALSE(src.fnGetFrame(9, &buf));
            continue;
        }
        ASSERT_TRUE(src.fnGetFrame(k, &buf)) << k;
        EXPECT_EQ(Pixel(buf, 15, 7), FramePixel(k)) << k;
    }
    EXPECT_FALSE(src.fnGetFrame(24, &buf)); // past the end
    ASSERT_TRUE(src.fnGetFrame(3, &buf));
    EXPECT_EQ(Pixel(buf), FramePixel(3));
}

// Reading ahead: frames in order, a jump away from the frame read ahead,
// the last frame (nothing after it), and a close while a read is under way.
TEST_F(FrameSource, ReadingAheadGivesTheFramesAsked) {
    MakeClip();
    CBuf* buf = nullptr;
    {
        CBaseVideo src;
        ASSERT_TRUE(src.fnOpen(clip.c_str(), 1, 0, 23));
        src.fnSetReadAhead(TRUE);
        for (int k : {0, 1, 2, 3, 4, 20, 21, 9, 10, 23, 22, 14}) {
            ASSERT_TRUE(src.fnGetFrame(k, &buf)) << k;
            EXPECT_EQ(Pixel(buf, 15, 7), FramePixel(k)) << k;
        }
        src.fnSetReadAhead(FALSE);
        ASSERT_TRUE(src.fnGetFrame(15, &buf));
        EXPECT_EQ(Pixel(buf), FramePixel(15));
        src.fnSetReadAhead(TRUE);
        ASSERT_TRUE(src.fnGetFrame(5, &buf)); // frame 6 is being read as the source closes
    }
}

TEST_F(FrameSource, SetRangeKeepsTheCacheInsideAndWritesItsOwner) {
    MakeClip();
    CFrbDocFrames owner, active;
    CBaseVideo src;
    src.m_pOwner = &owner;
    ASSERT_TRUE(src.fnOpen(clip.c_str(), 1, 2, 9));
    ASSERT_TRUE(src.fnGetFrame(4, nullptr));
    ASSERT_TRUE(src.fnSetRange(3, 8));
    EXPECT_EQ(src.fnGetSlotFrame(0), 4);
    EXPECT_EQ(owner.m_nBaseLast, 0); // unchanged
    // Widening drops the cache and reaches the owner, whatever is active.
    active.m_nBaseFirst = 77;
    ASSERT_TRUE(src.fnSetRange(0, 40));
    EXPECT_EQ(src.fnGetSlotFrame(0), FRB_FREE_SLOT);
    EXPECT_EQ(src.m_nFirst, 0);
    EXPECT_EQ(src.m_nLast, 23); // the file's last frame
    EXPECT_EQ(owner.m_nBaseFirst, 0);
    EXPECT_EQ(owner.m_nBaseLast, 23);
    EXPECT_EQ(active.m_nBaseFirst, 77);
}

TEST_F(FrameSource, AnImageGivesTheSamePixelsForEveryIndex) {
    std::string png = fbtest::MakeImage("still.png", 20, 15, 10, 20, 30);
    ASSERT_FALSE(png.empty());
    CBaseVideo src;
    ASSERT_TRUE(src.fnOpen(png.c_str(), 2, 0, 0));
    EXPECT_EQ(src.m_nWidth, 20);
    EXPECT_EQ(src.m_nHeight, 15);
    for (int k : {0, 5, 99}) {
        CBuf* buf = nullptr;
        ASSERT_TRUE(src.fnGetFrame(k, &buf)) << k;
        EXPECT_EQ(Pixel(buf, 19, 14), (std::array<int, 3>{10, 20, 30})) << k;
    }
}

TEST_F(FrameSource, OpenFailuresKeepNothing) {
    CBaseVideo src;
    std::string text = fbtest::MakeTextFile("notes.txt", "not a movie");
    EXPECT_FALSE(src.fnOpen(text.c_str(), 1, 0, 0));
    EXPECT_FALSE(src.fnOpen(text.c_str(), 2, 0, 0));
    EXPECT_EQ(src.m_pInfo, nullptr);
    EXPECT_EQ(src.m_hImage, nullptr);
    EXPECT_FALSE(src.fnGetFrame(0, nullptr));
    // Other kinds open only the cache, and decode nothing.
    ASSERT_TRUE(src.fnOpen("", -999, 0, 0));
    EXPECT_FALSE(src.fnGetFrame(0, nullptr));
}

} // namespace
