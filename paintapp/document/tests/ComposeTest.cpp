/*
 * Checks the pixels that a document composes from its base, its background colour and the painted
 * layer of a frame. Each test builds a small Doc, paints layers straight into their image and mask
 * buffers, and compares composed pixels with values worked out by hand. Transparency, layer
 * offset, a floating selection, merging over several frames, a video base and the reuse of scratch
 * buffers are covered in turn.
 */
#include <gtest/gtest.h>

#include <vector>

#include "paintapp/document/DocFrames.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "platform/suite/z32video/Z32Video.h"

namespace {

using Px = std::array<int, 3>;

// A document without a file: it sets the size, the frame range starting at 1 and the background
// itself, then builds one blank layer per frame. No base is set, so the background colour stands
// in for it until a test adds one.
struct Doc : CFrbDocFrames {
    Doc(int w, int h, int frames, COLORREF back) {
        m_nWidth = w;
        m_nHeight = h;
        m_nFirst = 1;
        m_nLast = frames;
        m_crBack = back;
        m_pFrames = new CFrameArray;
        EXPECT_TRUE(m_pFrames->fnBuild(w, h, 1, frames));
    }
    // Dereferences the result unchecked, so f must lie in the range the document was built with.
    CFrameLayer& L(int f) { return *fnGetLayer(f); }
};

// Fills a rectangle of the layer with a colour and a mask value.
void Paint(CFrameLayer& l, RECT r, Px c, BYTE mask) {
    int w = r.right - r.left, h = r.bottom - r.top;
    // Pixels take three bytes and mask values one, both packed without row padding.
    std::vector<BYTE> px(size_t(w * h) * 3), mk(size_t(w * h), mask);
    for (size_t i = 0; i < px.size(); i += 3)
        for (int k = 0; k < 3; ++k)
            px[i + size_t(k)] = BYTE(c[size_t(k)]);
    // Image and mask are written separately but must cover the same rectangle: the mask decides
    // how much of the colour shows.
    buf32MergeMem(l.m_image, r.left, r.top, px.data(), w, h);
    buf32MergeMem(l.m_mask, r.left, r.top, mk.data(), w, h);
}

Px At(const std::vector<BYTE>& rows, int w, int x, int y) {
    // Rows are packed and run from the top, so in a 4 pixel wide image (1, 1) starts at byte (1 x
    // 4 + 1) x 3 = 15.
    size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
    return {rows[i], rows[i + 1], rows[i + 2]};
}

std::vector<BYTE> Compose(Doc& d, int frame, BOOL merge = TRUE) {
    // The filler byte makes a pixel that composing fails to write show up as 238 instead of a
    // plausible black.
    std::vector<BYTE> out(size_t(d.m_nWidth * d.m_nHeight) * 3, 0xEE);
    EXPECT_TRUE(d.fnGetFrameImage(frame, nullptr, merge, out.data()));
    return out;
}

TEST(Compose, BlendOverColourScalesTheMaskByTheTransparency) {
    Doc d(4, 2, 1, RGB(0, 0, 0));
    Paint(d.L(1), RECT{0, 0, 4, 2}, {255, 255, 255}, 128);
    d.L(1).m_nTransparency = 50;
    EXPECT_EQ(At(Compose(d, 1), 4, 1, 1), (Px{64, 64, 64})); // m = 128 x 50 / 100
    d.L(1).m_nTransparency = 0;
    EXPECT_EQ(At(Compose(d, 1), 4, 1, 1), (Px{128, 128, 128}));
}

TEST(Compose, NoBaseWithoutMergeIsTheBackground) {
    Doc d(3, 3, 2, RGB(1, 2, 3));
    // Frame 2 is painted fully opaque, so its 200 would show in the result if the layer were
    // merged in spite of FALSE.
    Paint(d.L(2), RECT{0, 0, 3, 3}, {200, 200, 200}, 255);
    std::vector<BYTE> out = Compose(d, 2, FALSE);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(At(out, 3, i % 3, i / 3), (Px{1, 2, 3}));
    // Without an output buffer the call only reports the size: 3 x 3 pixels of 3 bytes.
    EXPECT_EQ(d.fnGetFrameImage(2, nullptr, TRUE, nullptr), 27); // byte count
    // A frame outside the range composes the nearest end.
    EXPECT_EQ(At(Compose(d, 9), 3, 0, 0), (Px{200, 200, 200}));
    EXPECT_EQ(At(Compose(d, -4), 3, 0, 0), (Px{1, 2, 3}));
}

TEST(Compose, MaskDisplayTintsUnpaintedPixelsAtHalfStrength) {
    Doc d(2, 1, 1, RGB(0, 0, 0));
    Paint(d.L(1), RECT{1, 0, 2, 1}, {9, 9, 9}, 255);
    std::vector<BYTE> out(6);
    ASSERT_TRUE(d.fnGetMaskedPixels(1, nullptr, out.data(), RGB(255, 255, 255)));
    EXPECT_EQ(At(out, 2, 0, 0), (Px{127, 127, 127})); // d = 255 x 50 / 100 = 127
    // The layer's own colour, 9, does not appear here: this display shows the base and where the
    // mask lies, not the paint.
    EXPECT_EQ(At(out, 2, 1, 0), (Px{0, 0, 0}));       // painted: the base stays
}

TEST(Compose, AnOffsetLayerShowsTheBaseInTheColumnsItLeaves) {
    Doc d(100, 1, 1, RGB(5, 6, 7));
    for (int x = 0; x < 100; ++x)
        Paint(d.L(1), RECT{x, 0, x + 1, 1}, {x, 100, 200}, 255);
    // Frame column x now takes layer column x - 10. Column 99 shows 89, and the layer's last ten
    // columns fall outside the frame.
    d.L(1).m_nOffsetX = 10;
    std::vector<BYTE> out = Compose(d, 1);
    EXPECT_EQ(At(out, 100, 0, 0), (Px{5, 6, 7}));
    EXPECT_EQ(At(out, 100, 9, 0), (Px{5, 6, 7}));
    EXPECT_EQ(At(out, 100, 10, 0), (Px{0, 100, 200}));
    EXPECT_EQ(At(out, 100, 99, 0), (Px{89, 100, 200}));
}

TEST(Compose, AFloatingSelectionIsMergedBeforeTheOffset) {
    Doc d(10, 2, 1, RGB(0, 0, 0));
    CFrameLayer& l = d.L(1);
    l.m_nOffsetX = 5;
    l.m_pSel = new CSelection;
    RECT r{0, 0, 2, 2};
    // The selection covers layer columns 0 and 1. With the offset of 5 it must appear in frame
    // columns 5 and 6, leaving 4 and 7 black.
    ASSERT_TRUE(sel32RectMakeMask(&l.m_pSel->m_info, 1, 0, &r));
    const BYTE white[3] = {255, 255, 255};
    ASSERT_TRUE(FrbAllocBuf(l.m_pSel->m_floatImage, 24, 2, 2, 1, white));
    l.m_pSel->m_bFloating = 1;
    std::vector<BYTE> out = Compose(d, 1);
    EXPECT_EQ(At(out, 10, 4, 0), (Px{0, 0, 0}));
    EXPECT_EQ(At(out, 10, 5, 0), (Px{255, 255, 255}));
    EXPECT_EQ(At(out, 10, 6, 1), (Px{255, 255, 255}));
    EXPECT_EQ(At(out, 10, 7, 1), (Px{0, 0, 0}));
    // At 50 % floating transparency the white goes half-way into the layer's
    // colour and its mask takes half the coverage: 128 over black at 128.
    l.m_pSel->m_nFloatTransparency = 50;
    // The last step is 128 x 128 / 255 = 64.
    EXPECT_EQ(At(Compose(d, 1), 10, 5, 0), (Px{64, 64, 64}));
}

TEST(Compose, MergeLayerIntoFadesAndStacksOverThreeFrames) {
    Doc d(1, 1, 3, RGB(0, 0, 0));
    Paint(d.L(1), RECT{0, 0, 1, 1}, {100, 100, 100}, 255);
    // frame 2 unpainted (mask 0)
    Paint(d.L(3), RECT{0, 0, 1, 1}, {200, 200, 200}, 128);
    // Starts with a white pixel that has no coverage yet. Both variables carry the result from one
    // frame to the next, so the frames must be merged in ascending order.
    BYTE img[3] = {255, 255, 255}, mask = 0;
    for (int f = 1; f <= 3; ++f)
        ASSERT_TRUE(d.fnMergeLayerInto(f, nullptr, 30, img, &mask, nullptr, nullptr));
    // 1: b = 255 takes the pixel; 2: mask 255 x 30 / 100 = 76; 3: d = 127 x 76,
    // e = 30 x d / 25500 = 11, mask 128 + 30 x (d / 255) / 100 = 139,
    // pixel (11 x 100 + 200 x 128) / 139 = 192.
    EXPECT_EQ(mask, 139);
    EXPECT_EQ(img[0], 192);
    // Over the base with frame 3's transparency (0): i32Merge at 139.
    BYTE out[3];
    ASSERT_TRUE(d.fnMergeOverBase(3, nullptr, out, img, &mask, 1));
    EXPECT_EQ(out[0], 105); // 192 x 139 / 255 = 104.66
}

TEST(Compose, PixelAndMaskValueBounds) {
    Doc d(6, 4, 1, RGB(0, 0, 0));
    Paint(d.L(1), RECT{0, 3, 1, 4}, {50, 60, 70}, 200);
    // The point lies left of and below the 6 x 4 frame. fnGetPixel clamps it and writes the
    // clamped position back, giving (0, 3).
    POINT p{-5, 4 + 3};
    BYTE px[3];
    ASSERT_TRUE(d.fnGetPixel(1, &p, px));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 3);
    // The mask of 200 mixes the colour with the black base: 50 x 200 / 255 gives 39.
    EXPECT_EQ(px[0], 50 * 200 / 255);
    // Starting at -1 shows which outputs are written: outside the frame the call still succeeds,
    // clears inside and leaves value alone.
    int value = -1, inside = -1;
    ASSERT_TRUE(d.fnGetMaskValue(1, POINT{6, 0}, &value, &inside)); // x = W
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(value, -1);
    ASSERT_TRUE(d.fnGetMaskValue(1, POINT{0, 3}, &value, &inside));
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(value, 200);
    d.L(1).m_nOffsetX = 1; // the layer's pixel (0, 3) now lies at frame (1, 3)
    ASSERT_TRUE(d.fnGetMaskValue(1, POINT{0, 3}, &value, &inside));
    EXPECT_EQ(inside, 0);
    ASSERT_TRUE(d.fnGetMaskValue(1, POINT{1, 3}, &value, &inside));
    EXPECT_EQ(value, 200);
}

TEST(Compose, PassModeAllocatesItsScratchOnce) {
    Doc d(32, 16, 50, RGB(0, 0, 0));
    for (int f = 1; f <= 50; ++f)
        d.L(f).m_nOffsetX = 1; // the composing path with scratch buffers
    for (int f = 1; f <= 50; ++f)
        Paint(d.L(f), RECT{0, 0, 32, 16}, {f, f, f}, 255);
    std::vector<BYTE> out(32 * 16 * 3);
    int before = FrbScratchAllocations();
    for (int f = 1; f <= 50; ++f)
        ASSERT_TRUE(d.fnGetFrameImage(f, nullptr, TRUE, out.data()));
    // Outside a pass each of the 50 frames allocates an image and a mask of its own.
    EXPECT_EQ(FrbScratchAllocations() - before, 100);
    FrbBeginPass();
    before = FrbScratchAllocations();
    for (int f = 1; f <= 50; ++f)
        ASSERT_TRUE(d.fnGetFrameImage(f, nullptr, TRUE, out.data()));
    EXPECT_EQ(FrbScratchAllocations() - before, 2); // one image, one mask
    FrbEndPass();
    // The buffer holds the last frame composed, so reusing the scratch memory must not leave
    // pixels of an earlier frame in it.
    EXPECT_EQ(At(out, 32, 5, 5), (Px{50, 50, 50}));
}

TEST(Compose, OverABaseVideoFrame) {
    zVideoInit();
    std::string clip = fbtest::MakeFfv1Clip("base.avi", 8, 4, 3);
    ASSERT_FALSE(clip.empty());
    Doc d(8, 4, 2, RGB(0, 0, 0));
    d.m_pBase = new CBaseVideo;
    ASSERT_TRUE(d.m_pBase->fnOpen(clip.c_str(), 1, 0, 2));
    // Layers name their base frame by its number in the video, so document frame 1 shows video
    // frame 1, whose pixels are (1, 254, 7).
    d.L(1).m_nBaseIndex = 1;
    d.L(2).m_nBaseIndex = 2;
    // Only the left half is covered, which lets one composed frame show both the paint and the
    // video beneath it.
    Paint(d.L(2), RECT{0, 0, 4, 4}, {255, 255, 255}, 255);
    EXPECT_EQ(At(Compose(d, 1), 8, 7, 3), (Px{1, 254, 7}));
    std::vector<BYTE> two = Compose(d, 2);
    EXPECT_EQ(At(two, 8, 0, 0), (Px{255, 255, 255}));
    EXPECT_EQ(At(two, 8, 4, 0), (Px{2, 253, 7}));
    ASSERT_TRUE(d.fnCheckBaseFrames());
    // The second frame's decode fails once the cache is dropped.
    d.m_pBase->fnSetRange(0, 5);
    // Lets one decode succeed and fails the next, so the check has to get past frame 1 to notice.
    CFrameSource::fnFailDecodeAfter(1);
    EXPECT_FALSE(d.fnCheckBaseFrames());
    // The setting is static and would otherwise carry over into later tests.
    CFrameSource::fnFailDecodeAfter(-1);
}

} // namespace
