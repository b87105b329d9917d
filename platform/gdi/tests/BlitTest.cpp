/*
 * Checks blits, device-independent bitmaps, DrawDib and palettes by drawing a few pixels and
 * comparing them with values worked out by hand. Canvas is the usual destination: the test holds
 * its surface and reads pixels from it directly as 0xRRGGBB, while the GDI calls take COLORREF
 * values with red in the low byte. MemoryDC is the usual source, a bitmap selected into a memory
 * DC. Picture24 and Info supply a small picture and its header to several of the bitmap tests.
 * Selected objects are put back before they are deleted, an order the tests keep throughout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace {

// Holds the surface next to the DC that draws on it, so a test can set up and read pixels without
// going through GDI. The DC is deleted with the object.
struct Canvas {
    std::shared_ptr<kn::Surface> surface;
    HDC dc;
    Canvas(int w, int h, uint32_t fill) {
        surface = std::make_shared<kn::Surface>(w, h, fill);
        dc = kn::CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
    }
    ~Canvas() { DeleteDC(dc); }
};

// A memory DC with a 32-bit bitmap of one colour.
struct MemoryDC {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    MemoryDC(int w, int h, COLORREF fill) {
        // The screen DC is needed for the bitmap's depth: a bitmap made compatible with the fresh
        // memory DC would be monochrome. It can go as soon as the bitmap exists.
        HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        DeleteDC(screen);
        old = SelectObject(dc, bitmap);
        RECT r{0, 0, w, h};
        HBRUSH b = CreateSolidBrush(fill);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    ~MemoryDC() {
        // The bitmap must leave the DC before it is deleted, since GDI does not delete a bitmap
        // that is still selected.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// Runs all 256 raster operations. Bit n of a code is the result for the input combination n, with
// the pattern as bit 2, the source as bit 1 and the destination as bit 0; the three bytes used
// here list these combinations in order.
TEST(Blit, EveryTernaryCodeFollowsItsTruthTable) {
    // With pattern 0xF0, source 0xCC and destination 0xAA in every channel,
    // the result of any operation is its own code byte.
    MemoryDC src(1, 1, RGB(0xCC, 0xCC, 0xCC));
    Canvas dst(1, 1, 0);
    HBRUSH pattern = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
    SelectObject(dst.dc, pattern);
    for (int code = 0; code < 256; ++code) {
        // Set anew for each code, because the previous blit has overwritten the destination.
        dst.surface->SetPixel(0, 0, 0xAAAAAA);
        // The code sits in bits 16 to 23. The low word stays 0, so the operation has to be found
        // from the code byte alone.
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, static_cast<DWORD>(code) << 16));
        // Repeats the code in the three channels: 0x5A becomes 0x5A5A5A.
        uint32_t want = static_cast<uint32_t>(code) * 0x010101u;
        EXPECT_EQ(dst.surface->Pixel(0, 0), want) << "code " << std::hex << code;
    }
    SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pattern);
}

TEST(Blit, NamedOperations) {
    // f computes the expected pixel from pattern, source and destination, independently of the
    // blit.
    struct Case {
        const char* name;
        DWORD rop;
        uint32_t (*f)(uint32_t p, uint32_t s, uint32_t d);
    };
    const Case cases[] = {
        {"SRCCOPY", SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
        {"SRCPAINT", SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
        {"SRCAND", SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
        {"SRCINVERT", SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
        {"SRCERASE", SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
        {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
        {"NOTSRCERASE", NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
        {"MERGECOPY", MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
        {"MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
        {"PATCOPY", PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
        {"PATPAINT", PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
        {"PATINVERT", PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
        {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
        {"BLACKNESS", BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
        {"WHITENESS", WHITENESS, [](uint32_t, uint32_t, uint32_t) { return ~0u; }},
        {"DSxn", 0x00990066, [](uint32_t, uint32_t s, uint32_t d) { return ~(s ^ d); }},
    };
    // Three different mixed values, so that a mistaken operand shows. SRCAND, for example, must
    // give 0x66F0A5 & 0x9933CC = 0x003084.
    const uint32_t P = 0x3C5A0F, S = 0x66F0A5, D = 0x9933CC;
    for (const Case& c : cases) {
        // Brushes and GDI fills take a COLORREF, whose red and blue are the other way round from a
        // surface pixel, hence the conversion.
        MemoryDC src(2, 2, kn::ColorrefFromPixel(S));
        Canvas dst(2, 2, D);
        HBRUSH brush = CreateSolidBrush(kn::ColorrefFromPixel(P));
        SelectObject(dst.dc, brush);
        EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop)) << c.name;
        // The functions work on 32 bits, so an inversion also sets the top byte: ~0x66F0A5 is
        // 0xFF990F5A, and the mask leaves 0x990F5A.
        EXPECT_EQ(dst.surface->Pixel(1, 1), c.f(P, S, D) & 0xFFFFFF) << c.name;
        SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(brush);
    }
}

TEST(Blit, Xnor990066InvertsUnderBlackOnly) {
    // A marquee drawn as black on white and blitted with destination XNOR
    // source: black source pixels invert the screen, white ones keep it;
    // doing it again restores everything.
    MemoryDC marquee(4, 1, RGB(255, 255, 255));
    SetPixel(marquee.dc, 1, 0, RGB(0, 0, 0));
    Canvas screen(4, 1, 0x102030);
    screen.surface->SetPixel(3, 0, 0xABCDEF);
    BitBlt(screen.dc, 0, 0, 4, 1, marquee.dc, 0, 0, 0x990066);
    EXPECT_EQ(screen.surface->Pixel(0, 0), 0x102030u);
    // Under black the result is the inverse of the old pixel: ~0x102030 is 0xEFDFCF in 24 bits.
    EXPECT_EQ(screen.surface->Pixel(1, 0), 0xEFDFCFu);
    EXPECT_EQ(screen.surface->Pixel(3, 0), 0xABCDEFu);
    BitBlt(screen.dc, 0, 0, 4, 1, marquee.dc, 0, 0, 0x990066);
    EXPECT_EQ(screen.surface->Pixel(1, 0), 0x102030u);
}

TEST(Blit, PatInvertAndDstInvertUndoThemselves) {
    Canvas c(20, 20, 0);
    // A different value for every pixel, as x * 13 stays below 7000; a shifted or misplaced pixel
    // cannot go unnoticed.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            c.surface->SetPixel(x, y, static_cast<uint32_t>(x * 13 + y * 7000));
    kn::Surface before = *c.surface;
    // A hatch differs from pixel to pixel, so undoing PATINVERT also requires both calls to lay
    // the pattern at the same position.
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(200, 100, 50));
    SelectObject(c.dc, hatch);
    for (DWORD rop : {PATINVERT, DSTINVERT}) {
        PatBlt(c.dc, 2, 3, 15, 11, rop);
        PatBlt(c.dc, 2, 3, 15, 11, rop);
        // Compares the whole surface and not just the 15 by 11 rectangle, so stray drawing outside
        // it would show too.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(c.surface->Pixel(x, y), before.Pixel(x, y)) << rop;
    }
    EXPECT_FALSE(PatBlt(c.dc, 0, 0, 1, 1, SRCCOPY)); // needs a source
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(hatch);
}

// Source and destination are the same row, one pixel apart. A plain copy from left to right would
// read pixels it had already written and fill the row with 1.
TEST(Blit, OverlappingCopyScrolls) {
    Canvas c(6, 1, 0);
    for (int x = 0; x < 6; ++x)
        c.surface->SetPixel(x, 0, static_cast<uint32_t>(x + 1));
    BitBlt(c.dc, 1, 0, 5, 1, c.dc, 0, 0, SRCCOPY);
    const uint32_t want[6] = {1, 1, 2, 3, 4, 5};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(c.surface->Pixel(x, 0), want[x]);
}

TEST(Blit, MonochromeConversions) {
    // Monochrome to colour: 0 takes the text colour, 1 the background colour.
    HDC mono = CreateCompatibleDC(nullptr);
    // Created without bits. Pixel 0 is not written below, so the first expectation relies on the
    // bitmap starting out as zeros.
    HBITMAP mbm = CreateBitmap(2, 1, 1, 1, nullptr);
    HGDIOBJ oldMono = SelectObject(mono, mbm);
    SetPixel(mono, 1, 0, RGB(255, 255, 255));
    Canvas colour(2, 1, 0);
    // Unlike colours for the two monochrome values: pixel 0 must come out red and pixel 1 blue.
    SetTextColor(colour.dc, RGB(255, 0, 0));
    SetBkColor(colour.dc, RGB(0, 0, 255));
    BitBlt(colour.dc, 0, 0, 2, 1, mono, 0, 0, SRCCOPY);
    EXPECT_EQ(colour.surface->Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(colour.surface->Pixel(1, 0), 0x0000FFu);
    // Colour to monochrome: the source's background colour becomes 1.
    colour.surface->SetPixel(0, 0, 0x00FF00);
    colour.surface->SetPixel(1, 0, 0x123456);
    // The source DC's background is now green, so pixel 0 matches and turns white; 0x123456 does
    // not match and turns black.
    SetBkColor(colour.dc, RGB(0, 255, 0));
    BitBlt(mono, 0, 0, 2, 1, colour.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mono, 1, 0), RGB(0, 0, 0));
    // A memory DC starts with a monochrome bitmap, so bitmaps compatible
    // with it are monochrome too.
    HBITMAP compatible = CreateCompatibleBitmap(mono, 4, 4);
    BITMAP bm;
    GetObject(compatible, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    DeleteObject(compatible);
    SelectObject(mono, oldMono);
    DeleteObject(mbm);
    DeleteDC(mono);
}

TEST(Blit, StretchAndMirror) {
    MemoryDC src(2, 1, RGB(0, 0, 0));
    SetPixel(src.dc, 0, 0, RGB(255, 0, 0));
    SetPixel(src.dc, 1, 0, RGB(0, 0, 255));
    Canvas dst(4, 2, 0);
    // Twice the size both ways: columns 0 and 1 come from source column 0, columns 2 and 3 from
    // source column 1.
    StretchBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(dst.surface->Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(dst.surface->Pixel(1, 1), 0xFF0000u);
    EXPECT_EQ(dst.surface->Pixel(2, 0), 0x0000FFu);
    EXPECT_EQ(dst.surface->Pixel(3, 1), 0x0000FFu);
    // A negative destination width mirrors.
    StretchBlt(dst.dc, 3, 0, -4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    // The destination runs left from x = 3 to x = 0, so the red first column lands at the right
    // end.
    EXPECT_EQ(dst.surface->Pixel(3, 0), 0xFF0000u);
    EXPECT_EQ(dst.surface->Pixel(0, 0), 0x0000FFu);
}

TEST(Blit, MaskBltChoosesPerPixel) {
    MemoryDC src(2, 1, RGB(10, 20, 30));
    Canvas dst(2, 1, 0x777777);
    HBITMAP mask = CreateBitmap(2, 1, 1, 1, nullptr);
    HDC m = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(m, mask);
    // Sets only the first mask pixel; the second relies on the new bitmap starting as zeros.
    SetPixel(m, 0, 0, RGB(255, 255, 255));
    // The mask is taken out of its DC before MaskBlt receives it as a bitmap.
    SelectObject(m, old);
    DeleteDC(m);
    // Where the mask is set copy the source, elsewhere keep the destination.
    EXPECT_TRUE(MaskBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
    // The first operation of MAKEROP4 applies where the mask is 1, giving RGB(10, 20, 30) =
    // 0x0A141E. The second, code 0xAA, leaves the destination as it was.
    EXPECT_EQ(dst.surface->Pixel(0, 0), 0x0A141Eu);
    EXPECT_EQ(dst.surface->Pixel(1, 0), 0x777777u);
    DeleteObject(mask);
}

// A 3 x 2 picture at 24 bits, bottom row first, each 9-byte row padded to 12.
std::vector<uint8_t> Picture24() {
    std::vector<uint8_t> bits(24, 0xEE); // padding bytes carry rubbish
    const uint32_t top[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    const uint32_t bottom[3] = {0x111111, 0x222222, 0x333333};
    for (int x = 0; x < 3; ++x) {
        for (int c = 0; c < 3; ++c) {
            // Stores blue first, then green, then red: the top left 0xFF0000 becomes the bytes 00
            // 00 FF at offset 12. Bytes 9 to 11 and 21 to 23 keep the filler.
            bits[x * 3 + c] = static_cast<uint8_t>(bottom[x] >> (8 * c));
            bits[12 + x * 3 + c] = static_cast<uint8_t>(top[x] >> (8 * c));
        }
    }
    return bits;
}

// Builds an uncompressed header with the other fields zero. A negative height means the rows are
// stored top-down. BITMAPINFO has room for a single colour, so tests with a colour table or masks
// allocate a larger buffer.
BITMAPINFO Info(int w, int h, int bits) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = static_cast<WORD>(bits);
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

TEST(Dib, StretchDIBitsBottomUp24BitLandsUpright) {
    std::vector<uint8_t> bits = Picture24();
    BITMAPINFO bi = Info(3, 2, 24);
    Canvas c(5, 4, 0xFFFFFF);
    // The result is the number of rows of the picture. The 3 by 2 copy at (1, 1) leaves a border
    // of the white surface, which two corners check below.
    EXPECT_EQ(StretchDIBits(c.dc, 1, 1, 3, 2, 0, 0, 3, 2, bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(c.surface->Pixel(1, 1), 0xFF0000u);
    EXPECT_EQ(c.surface->Pixel(2, 1), 0x00FF00u);
    EXPECT_EQ(c.surface->Pixel(3, 1), 0x0000FFu);
    EXPECT_EQ(c.surface->Pixel(1, 2), 0x111111u);
    EXPECT_EQ(c.surface->Pixel(3, 2), 0x333333u);
    EXPECT_EQ(c.surface->Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(c.surface->Pixel(4, 3), 0xFFFFFFu);
    // Doubled: every pixel becomes 2 x 2.
    StretchDIBits(c.dc, 0, 0, 6, 4, 0, 0, 3, 2, bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    // The 6 by 4 result is wider than the 5-pixel surface and loses its last column. Pixel (4, 3)
    // comes from source column 2 in the bottom row.
    EXPECT_EQ(c.surface->Pixel(1, 1), 0xFF0000u);
    EXPECT_EQ(c.surface->Pixel(2, 1), 0x00FF00u);
    EXPECT_EQ(c.surface->Pixel(4, 3), 0x333333u);
    // The source rectangle of a bottom-up picture counts from its lower left.
    c.surface->Fill(0);
    StretchDIBits(c.dc, 0, 0, 1, 1, 2, 1, 1, 1, bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    // Row 1 counted from below is the top row, and column 2 there is blue.
    EXPECT_EQ(c.surface->Pixel(0, 0), 0x0000FFu);
}

TEST(Dib, SetDIBitsToDeviceCountsFromTheBottom) {
    // The same picture top-down: a part taken the way the converter does
    // it (y of the source = picture height - part height - part top).
    std::vector<uint8_t> bu = Picture24();
    std::vector<uint8_t> td(24);
    // Exchanges the two 12-byte rows, which turns the bottom-up picture into the same picture
    // top-down.
    std::memcpy(td.data(), bu.data() + 12, 12);
    std::memcpy(td.data() + 12, bu.data(), 12);
    for (bool topDown : {false, true}) {
        BITMAPINFO bi = Info(3, topDown ? -2 : 2, 24);
        Canvas c(3, 2, 0);
        int partTop = 1, partLeft = 1, partW = 2, partH = 1;
        // The source y works out as 2 - 1 - 1 = 0, the bottom row, for both storage orders. From
        // column 1 on that gives 0x222222 and 0x333333.
        int lines = SetDIBitsToDevice(c.dc, 0, 0, partW, partH, partLeft, 2 - partH - partTop, 0, 2,
                                      topDown ? td.data() : bu.data(), &bi, DIB_RGB_COLORS);
        // Counts the rows handed over, not the single row that was drawn.
        EXPECT_EQ(lines, 2);
        EXPECT_EQ(c.surface->Pixel(0, 0), 0x222222u) << topDown;
        EXPECT_EQ(c.surface->Pixel(1, 0), 0x333333u) << topDown;
        EXPECT_EQ(c.surface->Pixel(0, 1), 0u) << topDown;
    }
}

TEST(Dib, DepthsAndMasks) {
    Canvas c(2, 1, 0);
    struct Case {
        int bits;
        DWORD compression;
        std::vector<uint8_t> data;
        uint32_t first, second;
    };
    // Values of 16 bits are stored low byte first, so 00 7C is 0x7C00. In the 1-bit row the
    // leftmost pixel is the highest bit: 0x40 is index 0, then 1. In the 4-bit row it is the high
    // half of the byte: 0x10 is index 1, then 0. The fourth byte of a 32-bit pixel must not reach
    // the result.
    std::vector<Case> cases = {
        // 5-5-5: pure red 0x7C00 and pure blue 0x001F.
        {16, BI_RGB, {0x00, 0x7C, 0x1F, 0x00}, 0xFF0000, 0x0000FF},
        // 5-6-5 by masks: green 0x07E0 and white 0xFFFF.
        {16, BI_BITFIELDS, {0xE0, 0x07, 0xFF, 0xFF}, 0x00FF00, 0xFFFFFF},
        {32, BI_RGB, {0x01, 0x02, 0x03, 0xFF, 0x10, 0x20, 0x30, 0x00}, 0x030201, 0x302010},
        // 8 bits through the colour table, 1 bit with two colours.
        {8, BI_RGB, {0x01, 0x00, 0x00, 0x00}, 0xABCDEF, 0x000000},
        {1, BI_RGB, {0x40, 0x00, 0x00, 0x00}, 0x000000, 0xABCDEF},
        {4, BI_RGB, {0x10, 0x00, 0x00, 0x00}, 0xABCDEF, 0x000000},
    };
    for (const Case& k : cases) {
        // Space for a full table of 256 colours: with biClrUsed at 0, an 8-bit picture is taken to
        // have all of them.
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
        BITMAPINFO* bi = reinterpret_cast<BITMAPINFO*>(info.data());
        *bi = Info(2, 1, k.bits);
        bi->bmiHeader.biCompression = k.compression;
        if (k.compression == BI_BITFIELDS) {
            DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
            // With BI_BITFIELDS the red, green and blue masks stand where the colour table would
            // otherwise begin.
            std::memcpy(bi->bmiColors, masks, sizeof masks);
        }
        if (k.bits <= 8) {
            bi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
            // RGBQUAD lists blue, green, red, so this entry is the pixel 0xABCDEF.
            bi->bmiColors[1] = RGBQUAD{0xEF, 0xCD, 0xAB, 0};
        }
        // Overwrites the previous case's pixels, so a transfer that draws nothing cannot pass on
        // old results.
        c.surface->Fill(0x5A5A5A);
        EXPECT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 2, 1, 0, 0, 0, 1, k.data.data(), bi, DIB_RGB_COLORS), 1);
        EXPECT_EQ(c.surface->Pixel(0, 0), k.first) << k.bits << "/" << k.compression;
        EXPECT_EQ(c.surface->Pixel(1, 0), k.second) << k.bits << "/" << k.compression;
    }
}

// Each header has one bad property: an empty side, an unsupported depth, a compression that is not
// handled or does not fit the depth, a wrong header size, or dimensions that are too large. 30000
// by 30000 at 32 bits would take 3.6 billion bytes, more than a signed 32-bit size holds, and the
// lowest LONG has no positive counterpart to serve as a height.
TEST(Dib, DamagedHeadersAreRefused) {
    uint8_t bits[64] = {};
    Canvas c(2, 2, 0);
    struct Bad {
        LONG w, h;
        WORD bits;
        DWORD compression;
        DWORD size;
    };
    const Bad bad[] = {
        {0, 2, 24, BI_RGB, 40},       {2, 0, 24, BI_RGB, 40},         {2, 2, 7, BI_RGB, 40},
        {2, 2, 24, BI_BITFIELDS, 40}, {2, 2, 8, BI_RLE8, 40},         {2, 2, 24, BI_RGB, 12},
        {100000, 2, 24, BI_RGB, 40},  {30000, 30000, 32, BI_RGB, 40}, {2, -2147483647 - 1, 24, BI_RGB, 40},
    };
    for (const Bad& b : bad) {
        BITMAPINFO bi = Info(b.w, b.h, b.bits);
        bi.bmiHeader.biCompression = b.compression;
        bi.bmiHeader.biSize = b.size;
        EXPECT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 2, 2, 0, 0, 0, 2, bits, &bi, DIB_RGB_COLORS), 0) << b.w;
        EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 0) << b.w;
        // Starts as a non-null value, so the check below proves that a failed call clears the
        // pointer.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(c.dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0), nullptr) << b.w;
        EXPECT_EQ(p, nullptr);
    }
}

TEST(Dib, GetDIBitsRoundTrip) {
    MemoryDC m(3, 2, RGB(0, 0, 0));
    SetPixel(m.dc, 0, 0, RGB(255, 0, 0));
    SetPixel(m.dc, 2, 1, RGB(1, 2, 3));
    // Still owned by m, which deletes it; the test must not.
    HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(m.dc, OBJ_BITMAP));
    // Header only first.
    BITMAPINFO query{};
    // With biBitCount left at 0 and no buffer, the call only fills in the header.
    query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    EXPECT_EQ(GetDIBits(m.dc, bitmap, 0, 2, nullptr, &query, DIB_RGB_COLORS), 2);
    EXPECT_EQ(query.bmiHeader.biWidth, 3);
    EXPECT_EQ(query.bmiHeader.biHeight, 2);
    EXPECT_EQ(query.bmiHeader.biBitCount, 32);
    // 24 bits, bottom-up: the first row in the buffer is the bottom one.
    BITMAPINFO bi = Info(3, 2, 24);
    // Filled with 0xCC so that padding left unwritten would be noticed.
    std::vector<uint8_t> bits(24, 0xCC);
    EXPECT_EQ(GetDIBits(m.dc, bitmap, 0, 2, bits.data(), &bi, DIB_RGB_COLORS), 2);
    // Pixel (2, 1) is the third of the bottom row, bytes 6 to 8, stored as blue 3, green 2, red 1.
    EXPECT_EQ(bits[6], 3);
    EXPECT_EQ(bits[7], 2);
    EXPECT_EQ(bits[8], 1);
    // The top row starts at byte 12, and red is the third byte of its first pixel.
    EXPECT_EQ(bits[12 + 2], 255);
    EXPECT_EQ(bits[9], 0); // padding is cleared
    // Back into a second bitmap and out to a surface.
    MemoryDC n(3, 2, RGB(9, 9, 9));
    HBITMAP other = static_cast<HBITMAP>(GetCurrentObject(n.dc, OBJ_BITMAP));
    EXPECT_EQ(SetDIBits(n.dc, other, 0, 2, bits.data(), &bi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(GetPixel(n.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(n.dc, 2, 1), RGB(1, 2, 3));
}

TEST(Dib, SectionsShareTheirBits) {
    HDC dc = CreateCompatibleDC(nullptr);
    // 32 bits, bottom-up: drawing lands in the caller's memory directly.
    BITMAPINFO bi = Info(4, 3, 32);
    void* raw = nullptr;
    HBITMAP section = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &raw, nullptr, 0);
    ASSERT_NE(section, nullptr);
    ASSERT_NE(raw, nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    SetPixel(dc, 1, 0, RGB(0x10, 0x20, 0x30));
    uint32_t* px = static_cast<uint32_t*>(raw);
    // Row 0 of a bottom-up section of height 3 is the third row in memory, so pixel (1, 0) is
    // element 2 * 4 + 1 = 9.
    EXPECT_EQ(px[2 * 4 + 1], 0x102030u); // top row is the last in memory
    px[0] = 0x00ABCDEF;                  // bottom-left, written by the caller
    EXPECT_EQ(GetPixel(dc, 0, 2), RGB(0xAB, 0xCD, 0xEF));
    DIBSECTION ds;
    // Asking with the size of a DIBSECTION returns the bitmap, its header and the address of the
    // bits together.
    EXPECT_EQ(GetObject(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, raw);
    EXPECT_EQ(ds.dsBmih.biHeight, 3);
    // After this the section is deleted and its memory goes with it; raw and px must not be used
    // until raw is set again.
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(section));

    // 8 bits: drawing goes through the colour table.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
    BITMAPINFO* bi8 = reinterpret_cast<BITMAPINFO*>(info.data());
    *bi8 = Info(4, -2, 8);
    // Only three colours are given, so drawing has to choose among indices 0 to 2.
    bi8->bmiHeader.biClrUsed = 3;
    bi8->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    bi8->bmiColors[1] = RGBQUAD{0, 0, 255, 0};
    bi8->bmiColors[2] = RGBQUAD{255, 255, 255, 0};
    HBITMAP s8 = CreateDIBSection(dc, bi8, DIB_RGB_COLORS, &raw, nullptr, 0);
    ASSERT_NE(s8, nullptr);
    old = SelectObject(dc, s8);
    RECT r{0, 0, 2, 1};
    // Not in the table itself: the nearest entry is pure red, so the fill must store index 1.
    HBRUSH red = CreateSolidBrush(RGB(250, 10, 0));
    FillRect(dc, &r, red);
    uint8_t* b8 = static_cast<uint8_t*>(raw);
    EXPECT_EQ(b8[0], 1);
    EXPECT_EQ(b8[1], 1);
    // The rectangle ends before x = 2, so this byte still holds the zero the section started with.
    EXPECT_EQ(b8[2], 0);
    // Rows of four 8-bit pixels need no padding, so the second row starts at byte 4.
    b8[4] = 2; // second row, first pixel (top-down)
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 255, 255));
    RGBQUAD table[3];
    // Reads the table through the DC, so the section has to be selected at this point.
    EXPECT_EQ(GetDIBColorTable(dc, 0, 3, table), 3u);
    EXPECT_EQ(table[1].rgbRed, 255);
    SelectObject(dc, old);
    DeleteObject(red);
    DeleteObject(s8);
    DeleteDC(dc);
}

TEST(Dib, DrawDibStretchesAndRedraws) {
    // Header and bits in one block. At 24 bits there is no colour table, so the bits start
    // straight after the header.
    std::vector<uint8_t> packed(sizeof(BITMAPINFOHEADER) + 24);
    BITMAPINFOHEADER h = Info(3, 2, 24).bmiHeader;
    std::memcpy(packed.data(), &h, sizeof h);
    std::vector<uint8_t> bits = Picture24();
    std::memcpy(packed.data() + sizeof h, bits.data(), bits.size());
    HDRAWDIB hdd = DrawDibOpen();
    ASSERT_NE(hdd, nullptr);
    Canvas c(6, 4, 0);
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(packed.data());
    // The handle is used in a fixed order: open, begin, draw, end, close.
    EXPECT_TRUE(DrawDibBegin(hdd, c.dc, 6, 4, header, 3, 2, 0));
    // No bits: they follow the header. The source rectangle counts from the top.
    EXPECT_TRUE(DrawDibDraw(hdd, c.dc, 0, 0, 6, 4, header, nullptr, 0, 0, 3, 2, 0));
    EXPECT_EQ(c.surface->Pixel(0, 0), 0xFF0000u);
    // The picture is drawn at twice its size, so the last pixel comes from source (2, 1).
    EXPECT_EQ(c.surface->Pixel(5, 3), 0x333333u);
    EXPECT_TRUE(DrawDibDraw(hdd, c.dc, 0, 0, 1, 1, header, bits.data(), 1, 1, 1, 1, 0));
    // Source (1, 1) counted from the top is the middle of the bottom row. Counted from below it
    // would be green.
    EXPECT_EQ(c.surface->Pixel(0, 0), 0x222222u);
    c.surface->Fill(0);
    // DDF_UPDATE repeats the last drawing from what the handle kept, without header or bits. The
    // fill before it ensures the pixel is really drawn again.
    EXPECT_TRUE(DrawDibDraw(hdd, c.dc, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, DDF_UPDATE));
    EXPECT_EQ(c.surface->Pixel(0, 0), 0x222222u);
    EXPECT_EQ(DrawDibRealize(hdd, c.dc, FALSE), 0u);
    EXPECT_TRUE(DrawDibEnd(hdd));
    EXPECT_TRUE(DrawDibClose(hdd));
    // A closed handle must be refused.
    EXPECT_FALSE(DrawDibDraw(hdd, c.dc, 0, 0, 1, 1, header, nullptr, 0, 0, 1, 1, 0));
}

TEST(Palettes, TrueColourDeviceKeepsPaletteObjects) {
    // LOGPALETTE already contains one entry, so the buffer has room for one more than the three in
    // use.
    std::vector<uint8_t> buf(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
    LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    lp->palPalEntry[0] = PALETTEENTRY{0, 0, 0, 0};
    lp->palPalEntry[1] = PALETTEENTRY{255, 0, 0, PC_NOCOLLAPSE};
    lp->palPalEntry[2] = PALETTEENTRY{0, 0, 250, 0};
    HPALETTE pal = CreatePalette(lp);
    ASSERT_NE(pal, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HPALETTE old = SelectPalette(dc, pal, TRUE);
    EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
    // No entries are mapped on a true-colour device, hence 0.
    EXPECT_EQ(RealizePalette(dc), 0u);
    // Entry 2, (0, 0, 250), is off by only 10 in green and 10 in blue; the other two are much
    // further away.
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(0, 10, 240)), 2u);
    PALETTEENTRY e[3];
    // Five entries are asked for from index 1 on, but the palette ends after two. That also keeps
    // the write within the three elements of e.
    EXPECT_EQ(GetPaletteEntries(pal, 1, 5, e), 2u);
    EXPECT_EQ(e[0].peRed, 255);
    PALETTEENTRY green{0, 255, 0, 0};
    EXPECT_EQ(SetPaletteEntries(pal, 2, 1, &green), 1u);
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(0, 240, 0)), 2u);
    WORD count = 0;
    // For a palette GetObject yields just the number of entries, as a 2-byte WORD.
    EXPECT_EQ(GetObject(pal, sizeof count, &count), 2);
    EXPECT_EQ(count, 3);
    PALETTEENTRY sys[256];
    EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 256, sys), 256u);
    EXPECT_EQ(sys[255].peRed, 255);
    // The old palette goes back first, so that pal is no longer selected when it is deleted.
    SelectPalette(dc, old, TRUE);
    DeleteDC(dc);
    DeleteObject(pal);
}

} // namespace

namespace {
TEST(Dib, NegativeSourceHeightFlips) {
    std::vector<uint8_t> bits = Picture24();
    BITMAPINFO bi = Info(3, 2, 24);
    Canvas c(3, 2, 0);
    // Origin at the top row (1 from the bottom), running down: upside down.
    StretchDIBits(c.dc, 0, 0, 3, 2, 0, 1, 3, -2, bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    // The bottom row of the picture now comes first and the top row, starting with red, second.
    EXPECT_EQ(c.surface->Pixel(0, 0), 0x111111u);
    EXPECT_EQ(c.surface->Pixel(0, 1), 0xFF0000u);
}
} // namespace

namespace {
// A plain copy at the picture's own size takes a row-at-a-time path; the
// same transfer under 0x00CC0000 (the same source copy by its code alone)
// goes pixel by pixel. Both must leave the same pixels, clipped, offset,
// flipped and partly outside the picture.
TEST(Dib, PlainCopiesEqualThePixelByPixelTransfer) {
    // An odd width makes padding matter: 13 pixels at 24 bits are 39 bytes, so rows are 40 bytes
    // apart.
    constexpr int kW = 13, kH = 9;
    // x, y, w and h give the destination; xs, ys, ws and hs the source rectangle, with ys counted
    // as StretchDIBits does.
    struct Case {
        const char* what;
        int bits;
        bool topDown;
        int x, y, w, h, xs, ys, ws, hs;
        bool clip;
    } cases[] = {
        {"24-bit whole picture", 24, false, 2, 1, kW, kH, 0, 0, kW, kH, false},
        {"32-bit whole picture", 32, false, 2, 1, kW, kH, 0, 0, kW, kH, false},
        {"24-bit top-down", 24, true, 0, 0, kW, kH, 0, 0, kW, kH, false},
        {"a part, clipped to two rectangles", 24, false, 1, 2, 7, 5, 3, 2, 7, 5, true},
        {"32-bit top-down clipped", 32, true, -3, -2, kW, kH, 0, 0, kW, kH, true},
        {"partly outside the picture", 24, false, 0, 0, 8, 6, 9, 6, 8, 6, false},
        {"negative source height", 24, false, 1, 1, kW, kH, 0, kH - 1, kW, -kH, false},
        {"off the surface's edges", 32, false, 10, 7, kW, kH, 0, 0, kW, kH, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BITMAPINFO bi = Info(kW, k.topDown ? -kH : kH, k.bits);
        // Rounds the row up to a multiple of four bytes: (39 + 3) & ~3 is 40, and the 52 bytes of
        // a 32-bit row stay 52.
        const int stride = (kW * k.bits / 8 + 3) & ~3;
        std::vector<uint8_t> bits(static_cast<size_t>(stride) * kH);
        // The step 37 is odd, so the bytes run through all 256 values before they repeat. Padding
        // and the fourth byte of 32-bit pixels get values too, and a path that let them through
        // would differ.
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = static_cast<uint8_t>(i * 37 + 11);
        uint32_t results[2][20 * 14];
        for (int pass = 0; pass < 2; ++pass) {
            // A new surface for each pass, so the second result owes nothing to the first.
            Canvas c(20, 14, 0xABCDEF);
            if (k.clip) {
                HRGN a = CreateRectRgn(0, 0, 9, 6);
                HRGN b = CreateRectRgn(5, 4, 18, 12);
                // The two rectangles overlap in part, so the region is not a rectangle and the
                // visible span changes from row to row: 0 to 8 at the top, 0 to 17 in rows 4 and
                // 5, then 5 to 17.
                CombineRgn(a, a, b, RGN_OR);
                SelectClipRgn(c.dc, a);
                // SelectClipRgn works with a copy, so both regions can be deleted before drawing.
                DeleteObject(a);
                DeleteObject(b);
            }
            StretchDIBits(c.dc, k.x, k.y, k.w, k.h, k.xs, k.ys, k.ws, k.hs, bits.data(), &bi, DIB_RGB_COLORS,
                          pass == 0 ? SRCCOPY : 0x00CC0000);
            for (int y = 0; y < 14; ++y)
                for (int x = 0; x < 20; ++x)
                    results[pass][y * 20 + x] = c.surface->Pixel(x, y);
        }
        int changed = 0;
        for (int i = 0; i < 20 * 14; ++i) {
            EXPECT_EQ(results[0][i], results[1][i]) << "pixel " << i % 20 << ", " << i / 20;
            // Counts pixels that no longer have the fill colour. Without this, two passes that
            // both drew nothing would agree and pass.
            changed += results[1][i] != 0xABCDEFu;
        }
        EXPECT_GT(changed, 0) << "the transfer drew something";
    }
}
} // namespace
