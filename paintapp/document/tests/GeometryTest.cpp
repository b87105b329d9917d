/*
 * Checks the arithmetic behind the view: zoom steps, mapping between image and client, drawing
 * rectangles and buffer sizes, and the split of a frame count into time. A zoom is a mode and a
 * factor: mode 0 is original size, mode 1 enlarges and mode 2 reduces. The functions get sizes and
 * predicates as arguments, so no window is needed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "paintapp/document/FrameTime.h"
#include "paintapp/document/ViewGeometry.h"

namespace {

// Lists the zooms from smallest to largest: 15 reductions from 1/16 to 1/2, original size, and 15
// enlargements from 2 to 16, which makes 31.
std::vector<FrbZoom> Ladder() {
    std::vector<FrbZoom> l;
    for (int f = 16; f >= 2; --f)
        l.push_back({2, f});
    l.push_back({0, 1});
    for (int f = 2; f <= 16; ++f)
        l.push_back({1, f});
    return l;
}

TEST(Zoom, StepsWalkTheLadderAndStopAtItsEnds) {
    std::vector<FrbZoom> ladder = Ladder();
    ASSERT_EQ(ladder.size(), 31u);
    FrbZoom z{2, 16};
    // A step past the end returns false and must leave the zoom unchanged.
    EXPECT_FALSE(FrbZoomStep(z, false));
    EXPECT_EQ(z, (FrbZoom{2, 16}));
    for (size_t i = 1; i < ladder.size(); ++i) {
        ASSERT_TRUE(FrbZoomStep(z, true));
        EXPECT_EQ(z, ladder[i]) << i;
    }
    EXPECT_FALSE(FrbZoomStep(z, true));
    // The first step down from the top lands on index 29. Testing before the decrement lets the
    // unsigned index reach 0 without wrapping.
    for (size_t i = ladder.size() - 1; i-- > 0;) {
        ASSERT_TRUE(FrbZoomStep(z, false));
        EXPECT_EQ(z, ladder[i]) << i;
    }
}

// Every zoom maps the centre of every image pixel to the client and back to
// the same pixel, with a scroll offset and a centred image.
TEST(Zoom, PixelCentresRoundTripAtEveryStep) {
    const int w = 48, h = 20;
    for (FrbZoom z : Ladder()) {
        RECT client{0, 0, 700, 500};
        RECT img = FrbImageRect(client, w, h, z);
        // At factors 15 and 16 the image is wider than the client, 48 x 15 = 720 against 700, so
        // these two are tested scrolled; below that it fits.
        POINT origin{img.left, img.top}, scroll{z.nMode == 1 && z.nFactor > 14 ? 3 : 0, 0};
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 5) {
                if (z.nMode == 2 && (x % z.nFactor || y % z.nFactor))
                    continue; // a reduced view shows every factor-th pixel
                POINT c = FrbImageToClient(POINT{x, y}, scroll, origin, z);
                if (z.nMode == 1) {
                    // The mapping gives the top left corner of the enlarged pixel; half a factor
                    // more moves to its middle.
                    c.x += z.nFactor / 2;
                    c.y += z.nFactor / 2;
                }
                POINT back = FrbClientToImage(c, scroll, origin, z);
                EXPECT_EQ(back.x, x) << z.nMode << "/" << z.nFactor;
                EXPECT_EQ(back.y, y) << z.nMode << "/" << z.nFactor;
            }
    }
}

TEST(Zoom, ValidityImageRectAndDrawRects) {
    // 2047 x 16 = 32752 is still accepted, while one more pixel of width reaches 32768 and is not.
    EXPECT_TRUE(FrbIsZoomValid(2047, 16, FrbZoom{1, 16}));
    EXPECT_FALSE(FrbIsZoomValid(2048, 16, FrbZoom{1, 16})); // 32768 wide
    EXPECT_FALSE(FrbIsZoomValid(0, 16, FrbZoom{0, 1}));
    EXPECT_TRUE(FrbIsZoomValid(15, 15, FrbZoom{2, 16})); // ceil gives 1
    // A small image is centred; a large one keeps the client's extent.
    RECT r = FrbImageRect(RECT{0, 0, 101, 50}, 20, 80, FrbZoom{0, 1});
    // The spare width is halved and rounded down: (101 - 20) / 2 = 40. The height of 80 exceeds
    // the client's 50, so top and bottom stay at its edges.
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.right, 60);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 50);
    r = FrbImageRect(RECT{0, 0, 100, 100}, 21, 21, FrbZoom{2, 2});
    // Reduced sizes round up, so 21 pixels at 1/2 take 11.
    EXPECT_EQ(r.right - r.left, 11);
    // Mode 1 includes the partly visible last pixel.
    RECT image, block;
    FrbDrawRects(RECT{0, 0, 7, 7}, POINT{0, 0}, POINT{0, 0}, FrbZoom{1, 3}, &image, &block);
    EXPECT_EQ(image.right, 3); // (7 + 2) / 3
    EXPECT_EQ(block.right, 9);
    FrbDrawRects(RECT{1, 1, 5, 5}, POINT{0, 0}, POINT{0, 0}, FrbZoom{2, 4}, &image, &block);
    // Client 1 to 5 at 1/4 covers image pixels 4 to 20, as each client pixel stands for four.
    EXPECT_EQ(image.left, 4);
    EXPECT_EQ(image.right, 20);
    EXPECT_EQ(block.left, 1);
}

TEST(Zoom, SafeRegionBandsAndPrepareSizes) {
    RECT s = FrbSafeRegionRect(720, 576, 10);
    // Ten percent of the size is split between two sides, rounding down: 720 gives 72 and 36, 576
    // gives 57 and 28.
    EXPECT_EQ(s.left, 36);
    EXPECT_EQ(s.top, 28);
    EXPECT_EQ(s.right, 684);
    EXPECT_EQ(s.bottom, 548);
    // A band holds as many rows as fit into 16384 pixels, 16384 / 640 = 25, but at least one and
    // no more than the image has.
    EXPECT_EQ(FrbBandHeight(640, 480), 25);
    EXPECT_EQ(FrbBandHeight(20000, 480), 1); // wider than 16384: still one row
    EXPECT_EQ(FrbBandHeight(100, 30), 30);
    SIZE img, scaled;
    FrbPrepareSizes(100, 60, 720, 576, FrbZoom{1, 3}, &img, &scaled);
    EXPECT_EQ(img.cx, 35); // 33 + 2
    EXPECT_EQ(scaled.cx, 105);
    FrbPrepareSizes(400, 400, 100, 50, FrbZoom{2, 4}, &img, &scaled);
    EXPECT_EQ(img.cx, 115); // clamped to the frame + 15
    EXPECT_EQ(img.cy, 65);
    // 115 / 4 is 28.75, rounded up.
    EXPECT_EQ(scaled.cx, 29);
}

// A child frame of an image w x h fits a client cw x ch when its zoomed size
// does (the frame's own borders left out).
FrbFitsFn Fits(int w, int h, int cw, int ch) {
    // Captures by value, because the predicate is called after Fits has returned.
    return [=](FrbZoom z) {
        SIZE s = FrbZoomedSize(w, h, z);
        return s.cx <= cw && s.cy <= ch;
    };
}

TEST(Zoom, InitialZoomAndRanges) {
    EXPECT_EQ(FrbInitialZoom(Fits(720, 576, 640, 480)), (FrbZoom{2, 2}));
    EXPECT_EQ(FrbInitialZoom(Fits(320, 240, 640, 480)), (FrbZoom{0, 1}));
    // Even 1/16 leaves 128 x 128, too big for this client; the search then settles for the
    // smallest zoom.
    EXPECT_EQ(FrbInitialZoom(Fits(2048, 2048, 100, 100)), (FrbZoom{2, 16}));
    auto atLeast = [](int w, int h) {
        return [=](FrbZoom z) {
            SIZE s = FrbZoomedSize(w, h, z);
            return s.cx >= 100 && s.cy >= 30;
        };
    };
    struct {
        int cw, ch;
        FrbZoomRanges want;
    } cases[] = {
        {1600, 1200, {2, 1, 1, 7}}, // 720 x 576: x2 fits, x3 does not
        {640, 480, {0, 0, 2, 7}},
        {1000, 1000, {1, 1, 1, 7}},
    };
    for (const auto& c : cases) {
        FrbZoomRanges r;
        FrbGetZoomRanges(Fits(720, 576, c.cw, c.ch), atLeast(720, 576), r);
        EXPECT_EQ(r.bEnlargePossible, c.want.bEnlargePossible) << c.cw;
        // The largest enlargement is compared only where enlarging is possible at all.
        if (r.bEnlargePossible) {
            EXPECT_EQ(r.nLargestEnlarge, c.want.nLargestEnlarge) << c.cw;
        }
        EXPECT_EQ(r.nSmallestReduce, c.want.nSmallestReduce) << c.cw;
        EXPECT_EQ(r.nLargestReduce, 7) << c.cw; // 720/7 = 103 >= 100, 720/8 = 90 too small
    }
    FrbZoomRanges none;
    // A value set beforehand shows that this field is left alone when no zoom fits, whereas the
    // smallest reduction is set to 0.
    none.nLargestReduce = 5;
    FrbGetZoomRanges([](FrbZoom) { return false; }, [](FrbZoom) { return true; }, none);
    EXPECT_EQ(none.nSmallestReduce, 0);
    EXPECT_EQ(none.nLargestReduce, 5);
}

TEST(FrameTime, SplitAndDepths) {
    // The rate is rounded to a whole number before dividing: 900 frames at 29.97 count as 30 per
    // second and give 30 seconds. 108030 frames at 30 are 3601 seconds, or 1:00:01, and frames
    // short of a full second end up in rest.
    struct {
        int frames;
        double rate;
        int h, m, s, rest;
    } cases[] = {
        {900, 29.97, 0, 0, 30, 0},       // integer rate 30
        {108030, 30, 1, 0, 1, 0},
        {7, 30, 0, 0, 0, 7},
        {90, 0.5, 0, 0, 0, 0},           // below 1 fps: zeros
        {90, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that zeros are really written for rates below 1.
        int h = -1, m = -1, s = -1, rest = -1;
        SplitFrameTime(c.frames, c.rate, &h, &m, &s, &rest);
        EXPECT_EQ(h, c.h) << c.frames << "@" << c.rate;
        EXPECT_EQ(m, c.m) << c.frames << "@" << c.rate;
        EXPECT_EQ(s, c.s) << c.frames << "@" << c.rate;
        EXPECT_EQ(rest, c.rest) << c.frames << "@" << c.rate;
    }
    const int types[][2] = {{4, 8}, {32, 8}, {8, 8}, {16, 16}, {256, 16}, {64, 1}, {2, 24}, {0, 24}};
    // Each pair is a type and its expected depth; the last one shows that type 0 gives 24 bits.
    for (const auto& t : types)
        EXPECT_EQ(BitsPerPixelOfDIBType(t[0]), t[1]) << t[0];
}

} // namespace
