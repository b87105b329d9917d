// Fills, buffer copies, the colour map and the standard palette.

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32base/HsbImage.h"

namespace {

// Copies a whole buffer out as rows without gaps, w * h * n bytes, so byte k of pixel (x, y) sits
// at (y * w + x) * n + k. The tests below index by that rule with n = 3.
std::vector<BYTE> Pixels(HBUF32 b) {
    int w = 0, h = 0, n = 0;
    buf32GetWHU(b, &w, &h, &n);
    std::vector<BYTE> out(static_cast<size_t>(w) * h * n);
    buf32GetMem(b, 0, 0, w, h, out.data());
    return out;
}

TEST(HsbImageTest, FillRepeatsTheValue) {
    BYTE row[9] = {};
    const BYTE colour[3] = {1, 2, 3};
    ASSERT_TRUE(mem32Fill(row, 3, colour, 3));
    const BYTE expected[9] = {1, 2, 3, 1, 2, 3, 1, 2, 3};
    EXPECT_EQ(0, memcmp(row, expected, 9));
    // A size of five bytes per value and a null target are both refused.
    EXPECT_FALSE(mem32Fill(row, 1, colour, 5));
    EXPECT_FALSE(mem32Fill(nullptr, 1, colour, 3));
}

TEST(HsbImageTest, MergeBufCopiesACellAndDropsWhatFallsOutside) {
    HBUF32 cell = nullptr, target = nullptr;
    const BYTE red[3] = {255, 0, 0};
    ASSERT_TRUE(buf32Alloc(&cell, 24, 2, 2, 1, red));
    ASSERT_TRUE(buf32Alloc(&target, 24, 3, 3, 0, nullptr));
    // The 2 x 2 cell placed at (2, 1) would cover columns 2 to 3 and rows 1 to 2. Column 3 lies
    // outside the 3 x 3 target, which leaves (2, 1) and (2, 2) to turn red.
    ASSERT_TRUE(buf32MergeBuf(cell, 0, 0, 2, 2, target, 2, 1)); // half of it outside
    std::vector<BYTE> p = Pixels(target);
    auto at = [&](int x, int y) { return p[(y * 3 + x) * 3]; };
    EXPECT_EQ(at(2, 1), 255);
    EXPECT_EQ(at(2, 2), 255);
    EXPECT_EQ(at(1, 1), 0);
    EXPECT_EQ(at(2, 0), 0);
    HBUF32 grey = nullptr;
    ASSERT_TRUE(buf32Alloc(&grey, 8, 2, 2, 0, nullptr));
    EXPECT_FALSE(buf32MergeBuf(grey, 0, 0, 2, 2, target, 0, 0)) << "depths differ";
    buf32Free(grey);
    buf32Free(cell);
    buf32Free(target);
}

TEST(HsbImageTest, TheMapRunsFromWhiteThroughColourToBlackAndReusesItsBuffer) {
    HBUF32 map = nullptr;
    ASSERT_TRUE(z32CreateHSBBarImage(&map, 3, 176, 128));
    std::vector<BYTE> p = Pixels(map);
    auto px = [&](int x, int y) {
        return RGB(p[(y * 176 + x) * 3], p[(y * 176 + x) * 3 + 1], p[(y * 176 + x) * 3 + 2]);
    };
    EXPECT_EQ(px(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(px(100, 0), RGB(255, 255, 255));
    EXPECT_EQ(px(0, 64), RGB(255, 0, 0)) << "full red at hue 0";
    EXPECT_EQ(px(0, 127), RGB(0, 0, 0));
    // The middle row passes through green (hue 120) a third of the way along.
    const COLORREF third = px(176 / 3 + 1, 64);
    // Column 176 / 3 + 1 = 59 need not hit pure green exactly, so red is given some slack while
    // green must be full and blue absent.
    EXPECT_EQ(GetGValue(third), 255);
    EXPECT_LT(GetRValue(third), 20);
    EXPECT_EQ(GetBValue(third), 0);

    HBUF32 same = map;
    ASSERT_TRUE(z32CreateHSBBarImage(&same, 3, 176, 128));
    EXPECT_EQ(same, map) << "a buffer of the size is filled again";
    // A request for another size may put a new handle into same, so map is not used after this
    // call and same is the one freed.
    ASSERT_TRUE(z32CreateHSBBarImage(&same, 3, 40, 288));
    EXPECT_NE(same, nullptr);
    int w = 0, h = 0;
    buf32GetWHU(same, &w, &h, nullptr);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 288);
    // Tall maps run the hue down the picture.
    std::vector<BYTE> t = Pixels(same);
    // Column 20 is halfway across the 40, where the colour is at full strength, and row 0 is hue
    // 0, hence pure red.
    EXPECT_EQ(t[(0 * 40 + 20) * 3], 255);
    EXPECT_EQ(t[(0 * 40 + 20) * 3 + 1], 0);
    EXPECT_FALSE(z32CreateHSBBarImage(&same, 1, 10, 10));
    buf32Free(same);
}

TEST(HsbImageTest, TheStandardPaletteIsTheColourCubeAndGreys) {
    HPALETTE pal = disp32CreateColorPalette(0, 3, 256, 0);
    ASSERT_NE(pal, nullptr);
    PALETTEENTRY e[256];
    ASSERT_EQ(GetPaletteEntries(pal, 0, 256, e), 256u);
    struct Case {
        int index;
        BYTE r, g, b;
    } cases[] = {{0, 0, 0, 0},         {1, 0, 0, 51},  {6, 0, 51, 0},  {36, 51, 0, 0},
                 {215, 255, 255, 255}, {216, 0, 0, 0}, {217, 6, 6, 6}, {255, 255, 255, 255}};
    // The first 216 entries fit index = 36r + 6g + b with levels in steps of 51: entry 36 is {51,
    // 0, 0} and entry 215 = 180 + 30 + 5 is white. At 216 a grey ramp starts again from black and
    // reaches white at 255.
    for (const Case& c : cases) {
        EXPECT_EQ(e[c.index].peRed, c.r) << c.index;
        EXPECT_EQ(e[c.index].peGreen, c.g) << c.index;
        EXPECT_EQ(e[c.index].peBlue, c.b) << c.index;
        EXPECT_EQ(e[c.index].peFlags, 0) << c.index;
    }
    HPALETTE copy = disp32PalDuplicate(pal);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, pal);
    PALETTEENTRY changed = {1, 2, 3, 4};
    // Entry 5 is full blue (5 * 51 = 255). Changing it in the original after the copy was made
    // shows whether the two share their entries.
    SetPaletteEntries(pal, 5, 1, &changed);
    PALETTEENTRY c[256];
    ASSERT_EQ(GetPaletteEntries(copy, 0, 256, c), 256u);
    EXPECT_EQ(c[5].peBlue, 255) << "the copy is its own";
    EXPECT_EQ(disp32CreateColorPalette(0, 2, 256, 0), nullptr);
    EXPECT_EQ(disp32CreateColorPalette(0, 3, 257, 0), nullptr);
    HPALETTE sixteen = disp32CreateColorPalette(0, 3, 16, 0);
    // With a null array the call copies nothing and returns the number of entries in the palette.
    EXPECT_EQ(GetPaletteEntries(sixteen, 0, 0, nullptr), 16u);
    DeleteObject(sixteen);
    DeleteObject(copy);
    DeleteObject(pal);
}

} // namespace
