/*
 * Checks the pixel arithmetic on plain byte arrays: conversion between RGB bytes and integer hue,
 * saturation and value, blending through a mask, and block reduction and enlargement. Small cases
 * compare against values worked out by hand, while the larger blend tests recompute each result
 * with an integer formula and compare byte by byte. The functions under test return zero on
 * refusal, so a call is checked for success before its output is read. Counts passed to them are
 * in pixels, with the bytes per pixel given separately where they can vary.
 */
#include "platform/suite/z32base/Colorspace.h"
#include "platform/suite/z32base/Merge.h"
#include "platform/suite/z32base/Scale.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Types.h"

namespace {

// Mode 2 turns bytes into hue in degrees with saturation and value from 0 to 255, and mode 3 turns
// them back. For {128, 64, 64} the value is the largest byte, 128, and the saturation is 64 * 255
// / 128 = 127.5, rounded to 128.
TEST(ColorspaceTest, BytesToHueSaturationValue) {
    struct Case {
        BYTE rgb[3];
        int hsv[3];
    };
    const Case cases[] = {
        {{255, 0, 0}, {0, 255, 255}},
        {{0, 255, 0}, {120, 255, 255}},
        {{0, 0, 255}, {240, 255, 255}},
        {{255, 255, 0}, {60, 255, 255}},
        {{255, 0, 255}, {300, 255, 255}},
        {{128, 64, 64}, {0, 128, 128}},
        {{128, 128, 128}, {I32_HUE_UNDEFINED, 0, 128}},
        {{0, 0, 0}, {I32_HUE_UNDEFINED, 0, 0}},
        {{255, 255, 255}, {I32_HUE_UNDEFINED, 0, 255}},
    };
    for (const auto& c : cases) {
        int hsv[3] = {-1, -1, -1};
        ASSERT_NE(i32ColorspaceConvert(hsv, c.rgb, 1, 2), 0);
        EXPECT_EQ(hsv[0], c.hsv[0]) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
        EXPECT_EQ(hsv[1], c.hsv[1]);
        EXPECT_EQ(hsv[2], c.hsv[2]);
        BYTE back[3];
        // For greys this feeds I32_HUE_UNDEFINED back in, so mode 3 has to accept that marker and
        // return the grey from the value alone.
        ASSERT_NE(i32ColorspaceConvert(back, hsv, 1, 3), 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(back[k], c.rgb[k]);
    }
}

// The steps 15, 17 and 13 give 18 x 16 x 20 = 5760 colours. Red and green reach both 0 and 255,
// and blue stops at 247.
TEST(ColorspaceTest, RoundTripStaysWithinTheRoundingOfWholeDegrees) {
    std::vector<BYTE> rgb;
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 13) {
                rgb.push_back(static_cast<BYTE>(r));
                rgb.push_back(static_cast<BYTE>(g));
                rgb.push_back(static_cast<BYTE>(b));
            }
    const int n = static_cast<int>(rgb.size() / 3);
    std::vector<int> hsv(rgb.size());
    std::vector<BYTE> back(rgb.size());
    ASSERT_NE(i32ColorspaceConvert(hsv.data(), rgb.data(), n, 2), 0);
    ASSERT_NE(i32ColorspaceConvert(back.data(), hsv.data(), n, 3), 0);
    int worst = 0;
    for (size_t i = 0; i < rgb.size(); ++i)
        worst = std::max(worst, std::abs(back[i] - rgb[i]));
    // Within a 60-degree sector the middle channel can run through 255 levels, or 4.25 per degree.
    // Rounding the hue by half a degree can therefore shift it by about two levels, so an exact
    // match cannot be asked for.
    EXPECT_LE(worst, 2);
}

// Both rows of input must give the same bytes: hue 400 acts as 40 and -20 as 340, while a
// saturation of 300 is held at 255 and a value of -5 at 0. Hue wraps, the other two are clamped.
TEST(ColorspaceTest, HueOutsideTheCircleWrapsAndBadModesFail) {
    const int hsv[9] = {400, 200, 180, -20, 200, 180, 40, 300, -5};
    const int same[9] = {40, 200, 180, 340, 200, 180, 40, 255, 0};
    BYTE a[9], b[9];
    ASSERT_NE(i32ColorspaceConvert(a, hsv, 3, 3), 0);
    ASSERT_NE(i32ColorspaceConvert(b, same, 3, 3), 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a[i], b[i]) << i;
    EXPECT_EQ(i32ColorspaceConvert(a, hsv, 1, 1), 0);
    EXPECT_EQ(i32ColorspaceConvert(nullptr, hsv, 1, 3), 0);
}

TEST(MergeTest, ForegroundOverBackgroundThroughTheMask) {
    // Three 3-byte pixels, one mask byte each.
    const BYTE back[9] = {10, 20, 30, 10, 20, 30, 10, 20, 30};
    const BYTE fore[9] = {200, 100, 0, 200, 100, 0, 200, 100, 0};
    const BYTE mask[3] = {0, 255, 128};
    BYTE out[9];
    ASSERT_NE(i32Merge(out, back, mask, fore, 3, 3, 1, 0), 0);
    // The third pixel covers both directions of change: 20 + 80 x 128 / 255 = 60.2 goes up to 60,
    // and 30 - 30 x 128 / 255 = 14.9 comes down to 15.
    const BYTE want[9] = {10, 20, 30, 200, 100, 0, 105, 60, 15}; // 10 + 190 x 128 / 255 = 105.4
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], want[i]) << i;

    // A zero background gives the foreground scaled by the mask; transparency
    // 50 halves the weight; no mask weighs every pixel fully.
    const BYTE zero[2] = {0, 0};
    const BYTE value[2] = {200, 255};
    const BYTE m2[2] = {128, 255};
    BYTE r[2];
    ASSERT_NE(i32Merge(r, zero, m2, value, 1, 2, 1, 0), 0);
    EXPECT_EQ(r[0], 100);
    EXPECT_EQ(r[1], 255);
    // The weight is mask x (100 - transparency) / 25500. For the second byte that is 255 x 255 x
    // 50 / 25500 = 127.5, which rounds up to 128.
    ASSERT_NE(i32Merge(r, zero, m2, value, 1, 2, 1, 50), 0);
    EXPECT_EQ(r[0], 50);
    EXPECT_EQ(r[1], 128);
    ASSERT_NE(i32Merge(r, zero, nullptr, value, 1, 2, 1, 0), 0);
    EXPECT_EQ(r[0], 200);
    EXPECT_EQ(i32Merge(r, zero, m2, value, 1, 2, 0, 0), 0);
}

TEST(MergeTest, MergeExBlendsInsideTheRectangleClippedToTheCell) {
    // A 4 x 3 grey cell; a 3 x 2 white plane at (2, 2) reaches past its right
    // and bottom edges.
    std::vector<BYTE> cell(4 * 3 * 3, 100);
    // Only cell pixels (2, 2) and (3, 2) lie under the rectangle, and they take the first two mask
    // bytes, 255 and 0. The mask and the colours are laid out over the full 3 x 2 rectangle, so
    // clipping must not shift how they are indexed.
    const RECT rc = {2, 2, 5, 4};
    const BYTE mask[6] = {255, 0, 255, 255, 255, 255};
    std::vector<BYTE> colour(6 * 3, 250);
    ASSERT_NE(i32MergeEx(cell.data(), 4, 3, mask, &rc, colour.data(), &rc, 3, 1, 0), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const BYTE want = (y == 2 && x == 2) ? 250 : 100; // (3, 2) has mask 0
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(cell[(y * 4 + x) * 3 + k], want) << x << "," << y;
        }
    std::fill(cell.begin(), cell.end(), 100);
    const RECT whole = {0, 0, 3, 2};
    ASSERT_NE(i32MergeEx(cell.data(), 4, 3, mask, &whole, colour.data(), &whole, 3, 1, 40), 0);
    EXPECT_EQ(cell[0], 190); // 100 + 150 x 0.6
}

TEST(MergeTest, MergeExRoundsEveryBlendHalfAwayFromZero) {
    // Every background level against every colour level, three bytes a
    // pixel, at weights from the smallest to the full one: each byte is
    // back + (fore - back) x mask x (100 - t) / 25500 rounded half away from
    // zero. The row is 259 pixels: whole groups of eight and a tail.
    const int width = 259, height = 256;
    // The row length 259 is 32 groups of eight and a tail of three. The first byte steps through
    // the 256 colour levels and, with the background level set to y below, meets each of the 256
    // background levels.
    std::vector<BYTE> colour(static_cast<size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        colour[x * 3] = static_cast<BYTE>(x % 256);
        colour[x * 3 + 1] = static_cast<BYTE>(255 - x % 256);
        colour[x * 3 + 2] = static_cast<BYTE>(x * 7 % 256);
    }
    std::vector<BYTE> plane(colour.size() * height), mask(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::copy(colour.begin(), colour.end(), plane.begin() + static_cast<long>(y) * width * 3);
    const RECT rc = {0, 0, width, height};
    for (int m : {1, 2, 37, 128, 200, 254, 255})
        for (int t : {0, 40, 77, 100}) {
            std::vector<BYTE> cell(plane.size());
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    BYTE* p = &cell[(static_cast<size_t>(y) * width + x) * 3];
                    p[0] = static_cast<BYTE>(y);
                    p[1] = static_cast<BYTE>(y * 3);
                    p[2] = static_cast<BYTE>(255 - y);
                }
            // The blend overwrites the cell, so the background is kept aside for the formula.
            const std::vector<BYTE> before = cell;
            std::fill(mask.begin(), mask.end(), static_cast<BYTE>(m));
            mask[5] = 0; // one uncovered pixel keeps its background
            ASSERT_NE(i32MergeEx(cell.data(), width, height, mask.data(), &rc, plane.data(), &rc, 3, 1, t), 0);
            int differ = 0;
            for (size_t i = 0; i < cell.size(); ++i) {
                const int w = mask[(i / 3) % mask.size()] * (100 - t);
                const int num = (plane[i] - before[i]) * w;
                // Integer division cuts towards zero, so the half divisor 12750 is added to the
                // magnitude and the sign put back afterwards. For num = -12750 this gives -(25500
                // / 25500) = -1, the mirror of +1 for +12750.
                const int step = num >= 0 ? (num + 12750) / 25500 : -((-num + 12750) / 25500);
                differ += cell[i] != before[i] + step;
            }
            // Mismatches are counted and reported once per combination, since a combination
            // compares 259 x 256 x 3 = 198912 bytes.
            EXPECT_EQ(differ, 0) << "mask " << m << ", transparency " << t;
        }
}

TEST(MergeTest, MergeOfThreeBytePixelsRoundsAlikeInPlaceAndApart) {
    // Runs of every length up to 41 pixels (groups of eight, tails, uncovered
    // groups), blended in place, into a separate target and onto the
    // foreground itself: each byte is back + (fore - back) x mask x
    // (100 - t) / 25500 rounded half away from zero.
    uint32_t seed = 12345;
    // A generator with a fixed seed gives the same bytes on each run. The unsigned multiplication
    // may wrap freely, and bits 16 to 23 are taken as the result.
    auto next = [&seed] { return BYTE((seed = seed * 1103515245u + 12345u) >> 16); };
    for (int n = 1; n <= 41; ++n)
        for (int t : {0, 33, 100}) {
            const size_t pixels = static_cast<size_t>(n);
            std::vector<BYTE> back(pixels * 3), fore(pixels * 3), mask(pixels), want(pixels * 3);
            for (BYTE& b : back)
                b = next();
            for (BYTE& f : fore)
                f = next();
            for (int i = 0; i < n; ++i)
                mask[size_t(i)] = (i / 8) % 2 ? 0 : next(); // every other group of eight uncovered
            for (size_t i = 0; i < want.size(); ++i) {
                const int num = (fore[i] - back[i]) * mask[i / 3] * (100 - t);
                want[i] = BYTE(back[i] + (num >= 0 ? (num + 12750) / 25500 : -((-num + 12750) / 25500)));
            }
            // The separate target starts filled with 7 so that bytes left unwritten are likely to
            // show up, above all under a zero mask, where the background still has to be copied
            // across.
            std::vector<BYTE> inPlace = back, apart(back.size(), 7), onFore = fore;
            ASSERT_NE(i32Merge(inPlace.data(), inPlace.data(), mask.data(), fore.data(), 3, n, 1, t), 0);
            ASSERT_NE(i32Merge(apart.data(), back.data(), mask.data(), fore.data(), 3, n, 1, t), 0);
            // Here the output overwrites the foreground, so a pixel's foreground must be read
            // before its result is stored.
            ASSERT_NE(i32Merge(onFore.data(), back.data(), mask.data(), onFore.data(), 3, n, 1, t), 0);
            EXPECT_EQ(inPlace, want) << n << " pixels, transparency " << t;
            EXPECT_EQ(apart, want) << n << " pixels, transparency " << t;
            EXPECT_EQ(onFore, want) << n << " pixels, transparency " << t;
        }
}

TEST(ScaleTest, ReduceAndEnlargeGiveTheStatedSizes) {
    // 5 x 3 reduced by 2 x 2 gives 3 x 2: edge blocks average what they hold.
    const BYTE src[15] = {0,   2,   4,  6,  8,  //
                          2,   4,   6,  8,  10, //
                          100, 100, 50, 50, 9};
    BYTE dst[6];
    ASSERT_NE(mem32ReduceExt(dst, src, 5, 3, 2, 2, 1, 0), 0);
    // Sizes round up: 5 / 2 gives 3 columns and 3 / 2 gives 2 rows. The first block is (0 + 2 + 2
    // + 4) / 4 = 2, the right edge holds two values, (8 + 10) / 2 = 9, and the corner holds the
    // single 9.
    const BYTE want[6] = {2, 6, 9, 100, 50, 9};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dst[i], want[i]) << i;

    // In place, 3 bytes per pixel.
    std::vector<BYTE> plane(4 * 4 * 3);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<BYTE>(i % 3 == 0 ? 30 : i % 3 == 1 ? 60 : 90);
    // Each channel is constant over the plane, so any mixing of neighbouring channels would change
    // the averages. The result takes up the first 2 x 2 x 3 = 12 bytes of the same buffer.
    ASSERT_NE(mem32ReduceExt(plane.data(), plane.data(), 4, 4, 2, 2, 3, 0), 0);
    for (int i = 0; i < 4 * 3; ++i)
        EXPECT_EQ(plane[i], i % 3 == 0 ? 30 : i % 3 == 1 ? 60 : 90);

    const BYTE small[4] = {1, 2, 3, 4};
    BYTE big[6 * 4];
    ASSERT_NE(mem32EnlargeExt(big, small, 2, 2, 3, 2, 1, 0), 0);
    const BYTE wantBig[24] = {1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 3, 3, 3, 4, 4, 4};
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(big[i], wantBig[i]) << i;

    // A block size of zero and a negative enlargement factor are refused.
    EXPECT_EQ(mem32ReduceExt(dst, src, 5, 3, 0, 2, 1, 0), 0);
    EXPECT_EQ(mem32EnlargeExt(big, small, 2, 2, 3, -1, 1, 0), 0);
}

} // namespace
