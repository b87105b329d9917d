// The hue bar, the wash, the shade, grey and palette grids, the cell hit
// test and the pixel read of the palette bar's pictures.

#include <gtest/gtest.h>

#include <vector>

#include "colour/swatchbar/PaletteImages.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32base/Colorspace.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/ColorFilter.h"

namespace {

// Draws the palette bar's pictures into memory buffers and checks chosen pixels, then tests the
// cell hit test, the page stepping, the pixel read and the filter. Image owns a buffer for the
// length of a test and frees it at the end, so it must not be copied. Expected colours are
// computed from hue, saturation and brightness with the suite's own conversion, so the tests check
// which colour lies where and not the conversion itself. Palette grids use 8-bit images whose
// pixels are palette indices; the colour pictures have 24 bits.
struct Image {
    HBUF32 h = nullptr;
    int w, ht, bits;
    Image(int width, int height, int b = 24) : w(width), ht(height), bits(b) {
        buf32Alloc(&h, b, w, ht, 0, nullptr);
    }
    ~Image() { buf32Free(h); }
    // Gives as many bytes as a pixel has: three for 24 bits, one index for 8.
    std::vector<BYTE> Pixel(int x, int y) const {
        std::vector<BYTE> p(bits / 8);
        buf32GetMem(h, x, y, 1, 1, p.data());
        return p;
    }
    // Needs a 24-bit image, as it reads three bytes.
    COLORREF Colour(int x, int y) const {
        const auto p = Pixel(x, y);
        return RGB(p[0], p[1], p[2]);
    }
};

// Hue, saturation and brightness of an RGB pixel.
std::vector<int> Hsb(COLORREF c) {
    const BYTE rgb[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
    std::vector<int> hsb(3);
    // Mode 2 goes from RGB bytes to hue, saturation and brightness as ints; FromHsb uses mode 3
    // for the way back.
    i32ColorspaceConvert(hsb.data(), rgb, 1, 2);
    return hsb;
}

COLORREF FromHsb(int h, int s, int b) {
    const int hsb[3] = {h, s, b};
    BYTE rgb[3];
    i32ColorspaceConvert(rgb, hsb, 1, 3);
    return RGB(rgb[0], rgb[1], rgb[2]);
}

TEST(PaletteImagesTest, TheHueBarRunsFromHueZeroToThreeHundredFiftySix) {
    Image bar(8, 128);
    // A hue of -1 asks for the hue bar; a hue from 0 up asks for the wash of that hue.
    ASSERT_TRUE(gfnMakeGradient(bar.h, 8, 128, -1, 0));
    EXPECT_EQ(bar.Colour(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(bar.Colour(7, 0), RGB(255, 0, 0)) << "a row is one colour";
    EXPECT_EQ(bar.Colour(0, 127), FromHsb(356, 255, 255));
    EXPECT_EQ(Hsb(bar.Colour(0, 127))[0], 356);
    // Row 64 is 64 * 359 / 128 = 179.5, which rounds up to 180.
    EXPECT_EQ(Hsb(bar.Colour(0, 64))[0], 180);
}

TEST(PaletteImagesTest, TheWashRunsThroughEverySaturationAndBrightness) {
    Image wash(160, 128);
    ASSERT_TRUE(gfnMakeGradient(wash.h, 160, 128, 0, 0));
    EXPECT_EQ(wash.Colour(0, 0), RGB(255, 255, 255));
    // Above any byte value, so the first row passes the comparison.
    int previous = 256;
    for (int y = 0; y < 128; ++y) {
        const COLORREF c = wash.Colour(0, y);
        ASSERT_TRUE(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c)) << "grey at row " << y;
        // Equal neighbours are allowed; the brightness may just not rise on the way down.
        ASSERT_LE(GetRValue(c), previous);
        previous = GetRValue(c);
    }
    // Steps of 255 / 160 and 255 / 128 counted from zero stop short of the end: column 159 gives
    // 253.4, cut to 253, and row 127 is 253 below full, leaving a brightness of 2.
    EXPECT_EQ(wash.Colour(159, 0), FromHsb(0, 253, 255));
    EXPECT_EQ(wash.Colour(0, 127), FromHsb(0, 0, 2));
    EXPECT_EQ(wash.Colour(159, 127), FromHsb(0, 253, 2));
    // A filter moves the illegal colours of the field only.
    Image yellow(160, 128);
    ASSERT_TRUE(gfnMakeGradient(yellow.h, 160, 128, 60, ZFC_FILTER_NTSC));
    EXPECT_EQ(yellow.Colour(159, 0), zlColorFilter(FromHsb(60, 253, 255), ZFC_FILTER_NTSC, nullptr, FALSE));
    // Makes sure that the filter really moves this colour; otherwise the line before would prove
    // nothing.
    EXPECT_NE(yellow.Colour(159, 0), FromHsb(60, 253, 255));
    EXPECT_EQ(yellow.Colour(0, 0), RGB(255, 255, 255));
}

TEST(PaletteImagesTest, TheShadeGridOfTheFirstBaseColour) {
    Image grid(144, 128);
    // The base colour, hue 120 at full saturation and brightness, lands in column 3, row 2.
    // Columns step the hue by 10, so column 0 is 120 - 30 = 90. The two rows above lose 60 of
    // saturation each, down to 135, and the five below lose 30 of brightness each, down to 105.
    ASSERT_TRUE(gfnMakeSwatchGrid(grid.h, 7, 2, 5, 0, 120, 255, 255, 10, 60, 30));
    // Cells of 18 x 16; hues 90 .. 160, saturation rows then brightness rows.
    const int sat[8] = {135, 195, 255, 255, 255, 255, 255, 255};
    const int bri[8] = {255, 255, 255, 225, 195, 165, 135, 105};
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 8; ++r) {
            const COLORREF expected = FromHsb(90 + 10 * c, sat[r], bri[r]);
            ASSERT_EQ(grid.Colour(c * 18, r * 16), expected) << c << "," << r;
            // The first and the last pixel of the cell are compared, so the colour must reach from
            // corner to corner without a gap.
            ASSERT_EQ(grid.Colour(c * 18 + 17, r * 16 + 15), expected) << c << "," << r;
        }
    // Hues wrap round, a low saturation and brightness are raised.
    ASSERT_TRUE(gfnMakeSwatchGrid(grid.h, 7, 2, 5, 0, 0, 100, 100, 8, 40, 30));
    // Hue 0 - 3 * 8 = -24 wraps to 336. The base saturation 100 is raised to 165 and the
    // brightness to 235, so that two steps of 40 and five steps of 30 both end at 85 and not
    // lower.
    EXPECT_EQ(grid.Colour(0, 0), FromHsb(336, 85, 235));
    EXPECT_EQ(grid.Colour(3 * 18, 7 * 16), FromHsb(0, 165, 85));
}

TEST(PaletteImagesTest, TheGreyGrid) {
    Image grid(144, 128);
    ASSERT_TRUE(gfnMakeGrayGrid(grid.h, 8, 8, 0));
    // The saturation grows by 7 with each column away from the pure grey column 3, with blue to
    // its left and red to its right.
    const int sat[8] = {21, 14, 7, 0, 7, 14, 21, 28};
    const int hue[8] = {240, 240, 240, 0, 0, 0, 0, 0};
    // The brightness falls by 5 times the square of the row, so the steps widen downwards: row 3
    // is 255 - 45 = 210, row 7 is 255 - 245 = 10.
    const int bri[8] = {255, 250, 235, 210, 175, 130, 75, 10};
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 8; ++r)
            ASSERT_EQ(grid.Colour(c * 18 + 5, r * 16 + 5), FromHsb(hue[c], sat[c], bri[r])) << c << "," << r;
    EXPECT_GT(GetBValue(grid.Colour(0, 0)), GetRValue(grid.Colour(0, 0))) << "bluish on the left";
}

// A page is a block of columns, and the indices fill it row by row before the next page starts to
// its right. In the full layout x 176 therefore begins with index 128, and in the compact one x 44
// begins with 64.
TEST(PaletteImagesTest, PaletteGridsRunThroughThePagesRowByRow) {
    struct Case {
        int w, h, page, blocks, columns;
        struct Probe {
            int x, y, index;
        } probes[4];
    } cases[] = {
        // Full: two pages of 16 columns x 8 rows, cells 11 x 16.
        {352, 128, 176, 2, 16, {{0, 0, 0}, {11 * 15, 16 * 7, 127}, {176, 0, 128}, {351, 127, 255}}},
        // Compact: four pages of 4 columns x 16 rows.
        {176, 256, 44, 4, 4, {{11, 0, 1}, {0, 16, 4}, {44, 0, 64}, {175, 255, 255}}},
        // Sixteen entries, full: one page of 4 x 4 cells 44 x 32.
        {352, 128, 176, 1, 4, {{0, 0, 0}, {44, 0, 1}, {0, 32, 4}, {175, 127, 15}}},
    };
    for (const Case& c : cases) {
        Image grid(c.w, c.h, 8);
        // The compact case has 4 columns too, so the width is needed to pick out the one with
        // sixteen entries.
        const int n = c.w == 352 && c.columns == 4 ? 16 : 256;
        ASSERT_TRUE(gfnMakePaletteGrid(grid.h, c.page, c.blocks, c.columns, n));
        for (const auto& p : c.probes)
            EXPECT_EQ(grid.Pixel(p.x, p.y)[0], p.index) << c.w << "x" << c.h << " at " << p.x << "," << p.y;
    }
    Image grid(352, 128, 8);
    EXPECT_FALSE(gfnMakePaletteGrid(grid.h, 176, 2, 16, 16)) << "fewer entries than one row";
}

TEST(PaletteImagesTest, HitTestsFindTheCellOfTheVisiblePage) {
    CLRGRIDLAYOUT full{}, compact{}, sixteen{}, narrow{};
    // The cell size and the gap add up to the pitch: 10 + 1 by 15 + 1 is 11 x 16. A page 176 wide
    // then has 16 columns, and a height of 128 gives 8 rows, 128 cells a page.
    gfnSetGridLayout(&full, 10, 15, 1, 176, 2);
    gfnSetGridLayout(&compact, 10, 15, 1, 44, 4);
    gfnSetGridLayout(&sixteen, 43, 31, 1, 176, 1);
    gfnSetGridLayout(&narrow, 10, 15, 1, 10, 1); // narrower than one column
    struct Case {
        CLRGRIDLAYOUT layout;
        int page, height, x, y;
        BOOL hit;
        int index;
        RECT cell;
    } cases[] = {
        {full, 0, 128, 0, 0, TRUE, 0, {0, 0, 11, 16}},
        {full, 0, 128, 12, 17, TRUE, 17, {11, 16, 22, 32}},
        {full, 1, 128, 0, 0, TRUE, 128, {0, 0, 11, 16}},
        {full, 1, 128, 175, 127, TRUE, 255, {165, 112, 176, 128}},
        {full, 0, 128, 176, 0, FALSE, 0, {}},
        {compact, 3, 256, 43, 255, TRUE, 255, {33, 240, 44, 256}},
        {compact, 2, 256, 0, 16, TRUE, 132, {0, 16, 11, 32}},
        {sixteen, 0, 128, 100, 70, TRUE, 10, {88, 64, 132, 96}},
        {narrow, 0, 128, 0, 0, FALSE, 0, {}},
        {full, 0, 10, 0, 0, FALSE, 0, {}}, // lower than one row
        {full, 0, 128, -1, 0, FALSE, 0, {}},
    };
    // The index is page * cells per page + row * columns + column. Compact, page 2, at (0, 16) is
    // 2 * 64 + 1 * 4 + 0 = 132; the sixteen-entry grid at (100, 70) is row 2, column 2, so 10.
    for (const Case& c : cases) {
        CLRGRIDLAYOUT layout = c.layout;
        layout.nCurPage = c.page;
        int index = -1;
        RECT cell{};
        EXPECT_EQ(gfnHitTestCell(&layout, c.height, c.x, c.y, &index, &cell), c.hit) << c.x << "," << c.y;
        // After a miss the index and the cell are not looked at; just the return value counts.
        if (c.hit) {
            EXPECT_EQ(index, c.index) << c.x << "," << c.y;
            EXPECT_TRUE(EqualRect(&cell, &c.cell))
                << c.x << "," << c.y << ": " << cell.left << "," << cell.top;
        }
    }
}

// The page is noted before each step, so four pages give 0, 1, 2, 3 and then 0 again. The step
// from the last page back to the first counts as a success, while a single page returns FALSE and
// stays at 0.
TEST(PaletteImagesTest, GridPagesStepRoundAndAOnePageGridStaysPut) {
    CLRGRIDLAYOUT layout{};
    gfnSetGridLayout(&layout, 10, 15, 1, 44, 4);
    int seen[5];
    for (int& page : seen) {
        page = layout.nCurPage;
        ASSERT_TRUE(gfnNextGridPage(&layout));
    }
    const int expected[5] = {0, 1, 2, 3, 0};
    EXPECT_EQ(0, memcmp(seen, expected, sizeof seen));
    gfnSetGridLayout(&layout, 16, 14, 2, 144, 1);
    EXPECT_FALSE(gfnNextGridPage(&layout));
    EXPECT_EQ(layout.nCurPage, 0);
}

TEST(PaletteImagesTest, PixelReadsGiveTheColourOrRecordTheMiss) {
    Image picture(4, 3);
    const BYTE red[3] = {255, 0, 0};
    buf32MergeMem(picture.h, 2, 1, red, 1, 1);
    BYTE rgb[3] = {};
    ASSERT_TRUE(gfnGetColorAt(picture.h, nullptr, 2, 1, rgb));
    EXPECT_EQ(RGB(rgb[0], rgb[1], rgb[2]), 0x000000FFu);
    // Clears what earlier calls left, so the values read below come from this miss. Column 4 is
    // the first one outside a picture 4 wide.
    c32ResetDLLErrInfo();
    int code = 0, place = 0, module = 0;
    EXPECT_FALSE(gfnGetColorAt(picture.h, nullptr, 4, 0, rgb));
    c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, nullptr, &place);
    EXPECT_EQ(code, 1001);
    EXPECT_EQ(module, 19441);
    EXPECT_EQ(place, 18);

    Image indexed(2, 2, 8);
    const BYTE five = 5;
    buf32MergeMem(indexed.h, 1, 1, &five, 1, 1);
    // The vector is zeroed, so the entries other than 5 are black and a wrong index cannot give 1,
    // 2, 3.
    std::vector<BYTE> raw(sizeof(LOGPALETTE) + 16 * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(raw.data());
    log->palVersion = 0x300;
    log->palNumEntries = 16;
    log->palPalEntry[5] = {1, 2, 3, 0};
    HPALETTE pal = CreatePalette(log);
    // For an 8-bit picture the pixel is looked up in the palette: the value 5 gives the colour of
    // entry 5.
    ASSERT_TRUE(gfnGetColorAt(indexed.h, pal, 1, 1, rgb));
    EXPECT_EQ(RGB(rgb[0], rgb[1], rgb[2]), RGB(1, 2, 3));
    EXPECT_FALSE(gfnGetColorAt(indexed.h, pal, 0, -1, rgb));
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, &place);
    // A miss in an 8-bit picture is recorded at place 19 and one in a 24-bit picture at 18, so the
    // error tells which read failed.
    EXPECT_EQ(place, 19);
    DeleteObject(pal);
}

// Yellow must come out exactly as the filter turns it and the dark colour must stay untouched.
// Blue just has to be legal afterwards, whether it was moved or not.
TEST(PaletteImagesTest, FilteringAPictureMovesOnlyIllegalPixels) {
    Image picture(3, 1);
    const BYTE pixels[9] = {255, 255, 0, 10, 20, 30, 0, 0, 255};
    buf32MergeMem(picture.h, 0, 0, pixels, 3, 1);
    ASSERT_TRUE(gfnFilterImage(picture.h, ZFC_FILTER_PAL));
    EXPECT_EQ(picture.Colour(0, 0), zlColorFilter(RGB(255, 255, 0), ZFC_FILTER_PAL, nullptr, FALSE));
    EXPECT_EQ(picture.Colour(1, 0), RGB(10, 20, 30));
    EXPECT_TRUE(zlIsColorLegal(picture.Colour(2, 0), ZFC_FILTER_PAL));
}

} // namespace
