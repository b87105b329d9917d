#include "platform/suite/zfccomm/FillMerge.h"

#include <gtest/gtest.h>

namespace {

// Each mode's value at a few channel pairs, the rounding of the divisions
// included; 8 and values outside 1..13 are no modes.
TEST(FillMergeTest, EachModeGivesItsDocumentedValue) {
    struct Case {
        int mode, d, s, value;
    } cases[] = {
        {1, 10, 200, 200},   {2, 200, 100, 78},  {2, 255, 255, 255}, {3, 100, 100, 161}, {4, 90, 60, 60},
        {5, 90, 60, 90},     {6, 60, 90, 30},    {7, 200, 100, 255}, {9, 60, 90, 0},     {9, 90, 60, 30},
        {10, 100, 100, 78},  {10, 200, 100, 188}, {11, 100, 100, 122}, {12, 3, 4, 4},    {13, 10, 99, 245},
        {8, 1, 1, -1},       {0, 1, 1, -1},      {14, 1, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zlMergeValue(c.mode, c.d, c.s), c.value) << "mode " << c.mode << " d " << c.d << " s " << c.s;
}

// Coverage and transparency move the target part of the way, rounded half
// away from zero in both directions; a null mask covers fully.
TEST(FillMergeTest, CoverageAndTransparencyMoveThePixelPartOfTheWay) {
    struct Case {
        int d, s, cover, transparency, result;
    } cases[] = {
        {100, 200, 255, 0, 200}, {100, 200, 128, 50, 125}, {200, 100, 255, 50, 150}, {0, 1, 255, 50, 1},
        {1, 0, 255, 50, 0},      {100, 200, 0, 0, 100},    {100, 200, 255, 100, 100}, {100, 200, 255, 150, 100},
    };
    for (const Case& c : cases) {
        unsigned char dst[3] = {static_cast<unsigned char>(c.d), static_cast<unsigned char>(c.d), 7};
        const unsigned char src[3] = {static_cast<unsigned char>(c.s), static_cast<unsigned char>(c.s), 7};
        const unsigned char mask[1] = {static_cast<unsigned char>(c.cover)};
        ASSERT_TRUE(zlMerge(dst, src, mask, 1, 3, 1, c.transparency));
        EXPECT_EQ(dst[0], c.result) << c.d << " " << c.s << " " << c.cover << " " << c.transparency;
        EXPECT_EQ(dst[2], 7);
    }
    unsigned char dst[2] = {0, 0};
    const unsigned char src[2] = {50, 60};
    ASSERT_TRUE(zlMerge(dst, src, nullptr, 2, 1, 7, 0));
    EXPECT_EQ(dst[0], 50);
    EXPECT_EQ(dst[1], 60);
    EXPECT_FALSE(zlMerge(dst, src, nullptr, 2, 1, 8, 0));
    EXPECT_FALSE(zlMerge(nullptr, src, nullptr, 2, 1, 1, 0));
    EXPECT_FALSE(zlMerge(dst, src, nullptr, 2, 5, 1, 0));
}

} // namespace
