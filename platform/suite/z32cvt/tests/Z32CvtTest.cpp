// The picture converter: bitmaps of every depth read, buffers converted
// between types, the quantiser's palettes, and damaged bitmaps refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32cvt/Z32Cvt.h"

namespace {

// Owns one image buffer handle and frees it when the scope ends. As an aggregate it can take over
// a handle directly, as in Buf{RgbBuffer(...)}, or be filled through &buf.h.
struct Buf {
    HBUF32 h = nullptr;
    ~Buf() { buf32Free(h); }
};
struct Block {
    HGLOBAL h = nullptr;
    ~Block() {
        if (h)
            GlobalFree(h);
    }
    // Each call adds one lock to the block, so a test that calls it twice needs two GlobalUnlock
    // calls.
    BYTE* Lock() { return static_cast<BYTE*>(GlobalLock(h)); }
};
struct Palette {
    HPALETTE h = nullptr;
    ~Palette() {
        if (h)
            DeleteObject(h);
    }
};

// Bytes of one stored row, rounded up to a whole number of 32-bit words. Three pixels of 24 bits
// are 72 bits, (72 + 31) / 32 = 3 words, so 12 bytes; three pixels of 4 bits still take 4 bytes.
size_t Stride(int width, int bits) {
    return ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
}

// A packed bitmap in movable memory: header, table (given entries), extra
// bytes after the header (bit fields), then the rows as stored.
HGLOBAL MakeDib(int width, int height, int bits, const std::vector<RGBQUAD>& table, const std::vector<BYTE>& rows,
                DWORD compression = BI_RGB, const std::vector<DWORD>& masks = {}) {
    const size_t bytes = 40 + masks.size() * 4 + table.size() * 4 + rows.size();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    BITMAPINFOHEADER bih{};
    bih.biSize = 40;
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = static_cast<WORD>(bits);
    bih.biCompression = compression;
    // The table size becomes biClrUsed, so a bitmap without a table declares 0 colours.
    bih.biClrUsed = static_cast<DWORD>(table.size());
    std::memcpy(p, &bih, 40);
    // The running offset fixes the order the format demands: bit-field masks directly after the
    // header, then the colour table, then the rows.
    size_t at = 40;
    std::memcpy(p + at, masks.data(), masks.size() * 4);
    at += masks.size() * 4;
    std::memcpy(p + at, table.data(), table.size() * 4);
    at += table.size() * 4;
    std::memcpy(p + at, rows.data(), rows.size());
    GlobalUnlock(h);
    return h;
}

// The pixels of a 24-bit or 8-bit buffer.
std::vector<BYTE> Pixels(HBUF32 b) {
    int w = 0, h = 0, bytes = 0;
    // The third value serves as bytes a pixel, so the function also returns the words of a 16-bit
    // buffer, two bytes each.
    buf32GetWHU(b, &w, &h, &bytes);
    std::vector<BYTE> out(static_cast<size_t>(w) * h * bytes);
    void* mem = nullptr;
    buf32Lock(b, BUF32_LOCK_READ, &mem);
    // One copy takes the whole picture, which relies on the buffer's rows following each other
    // without padding.
    std::memcpy(out.data(), mem, out.size());
    buf32Unlock(b);
    return out;
}

// The caller owns the returned handle. The vector must hold exactly w * h * 3 bytes, because its
// whole length is copied into the buffer.
HBUF32 RgbBuffer(int w, int h, const std::vector<BYTE>& rgb) {
    HBUF32 b = nullptr;
    EXPECT_NE(buf32Alloc(&b, 24, w, h, 0, nullptr), 0);
    void* mem = nullptr;
    buf32Lock(b, BUF32_LOCK_READWRITE, &mem);
    std::memcpy(mem, rgb.data(), rgb.size());
    buf32Unlock(b);
    return b;
}

// Peak signal-to-noise ratio in decibels over all channel bytes; higher is closer. If every byte
// is off by 1 the mean squared error is 1 and the result is about 48.1. Both vectors must have the
// same length, since a's size drives the loop.
double Psnr(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i)
        se += (a[i] - b[i]) * (a[i] - b[i]);
    // Equal pictures would divide by zero below, so they get a fixed high score.
    if (se == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 * a.size() / se);
}

// A smooth picture with far more than 256 colours.
std::vector<BYTE> Gradient(int w, int h) {
    std::vector<BYTE> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            // Red runs from 0 to 255 across the row and green does the same down the picture.
            // Dividing by w - 1 and h - 1 reaches both ends exactly, but needs sides of at least
            // 2.
            p[0] = static_cast<BYTE>(x * 255 / (w - 1));
            p[1] = static_cast<BYTE>(y * 255 / (h - 1));
            // Blue follows the diagonal and stays in the lower half: at 160 x 120 the last pixel
            // gets 278 * 127 / 280 = 126.
            p[2] = static_cast<BYTE>((x + y) * 127 / (w + h));
        }
    return rgb;
}

TEST(Z32CvtDibTest, EveryStoredDepthReadsAsItsColours) {
    // A 3 x 2 picture: top row red, green, blue; bottom row white, black, grey 128.
    const BYTE want[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {{255, 255, 255}, {0, 0, 0}, {128, 128, 128}}};
    // RGBQUAD stores blue first, so {0, 0, 255, 0} is red. The six entries follow the picture's
    // pixels in reading order.
    const std::vector<RGBQUAD> table = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0},
                                        {255, 255, 255, 0}, {0, 0, 0, 0}, {128, 128, 128, 0}};
    // The pixel callback gets x and y counted from the top, and the row pointer is flipped with 1
    // - y. The bytes start at zero because the 4-bit case ORs two pixels into one byte, the left
    // pixel in the high half.
    auto rows = [](int bits, auto pixel) { // stored bottom row first
        std::vector<BYTE> out(Stride(3, bits) * 2, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                pixel(&out[Stride(3, bits) * (1 - y)], x, y);
        return out;
    };
    struct Case {
        const char* name;
        HGLOBAL dib;
        int type;
    };
    // Pixel (2, 1) gives 3 * 1 + 2 = 5, the grey entry of the table.
    auto index = [](int x, int y) { return 3 * y + x; };
    std::vector<Case> cases = {
        {"8-bit", MakeDib(3, 2, 8, table, rows(8, [&](BYTE* r, int x, int y) { r[x] = static_cast<BYTE>(index(x, y)); })),
         CVT32_TYPE_INDEX8},
        {"4-bit",
         MakeDib(3, 2, 4, table,
                 rows(4, [&](BYTE* r, int x, int y) { r[x / 2] |= static_cast<BYTE>(index(x, y) << ((x & 1) ? 0 : 4)); })),
         CVT32_TYPE_INDEX8},
        {"24-bit", MakeDib(3, 2, 24, {}, rows(24, [&](BYTE* r, int x, int y) {
                               r[3 * x] = want[y][x][2], r[3 * x + 1] = want[y][x][1], r[3 * x + 2] = want[y][x][0];
                           })),
         CVT32_TYPE_RGB24},
        {"32-bit", MakeDib(3, 2, 32, {}, rows(32, [&](BYTE* r, int x, int y) {
                               r[4 * x] = want[y][x][2], r[4 * x + 1] = want[y][x][1], r[4 * x + 2] = want[y][x][0];
                               r[4 * x + 3] = 0x55; // ignored byte
                           })),
         CVT32_TYPE_RGB24},
        {"16-bit bit fields 5-6-5", MakeDib(3, 2, 16, {}, rows(16, [&](BYTE* r, int x, int y) {
                                                // Grey 128 packs to 16 << 11 | 32 << 5 | 16 =
                                                // 0x8410, which is stored low byte first as 0x10,
                                                // 0x84.
                                                const int w = ((want[y][x][0] >> 3) << 11) | ((want[y][x][1] >> 2) << 5) |
                                                              (want[y][x][2] >> 3);
                                                r[2 * x] = static_cast<BYTE>(w), r[2 * x + 1] = static_cast<BYTE>(w >> 8);
                                            }),
                                            BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}),
         CVT32_TYPE_RGB24},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Block takes over the case's handle, so each bitmap is freed at the end of its own
        // pass.
        Block dib{c.dib};
        int w = 0, h = 0, type = 0;
        ASSERT_EQ(cvt32GetDIBPtrInfo(dib.Lock(), &w, &h, &type), 1);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(type, c.type);
        Buf buf, rgb;
        Palette pal;
        ASSERT_EQ(cvt32DIBPtrToBuf(dib.Lock(), &buf.h, &type, &pal.h), 1);
        // Two unlocks pair with the two Lock calls above.
        GlobalUnlock(dib.h);
        GlobalUnlock(dib.h);
        // A palette comes back only for the indexed cases, whose colour table is not a grey ramp.
        EXPECT_EQ(pal.h != nullptr, type == CVT32_TYPE_INDEX8);
        // Converting everything to 24 bits lets one comparison serve every depth. The palette
        // method has no bearing on a 24-bit target, and pal.h is null unless the source is
        // indexed.
        ASSERT_EQ(cvt32BufType(CVT32_PAL_OPTIMISED, 0, type, CVT32_TYPE_RGB24, buf.h, &rgb.h, nullptr, pal.h, nullptr, 0, 0), 1);
        // The tolerance of 4 covers the 5-bit channels: 128 is kept as 16, and 16 * 255 / 31 is
        // about 131.6.
        const std::vector<BYTE> px = Pixels(rgb.h);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int k = 0; k < 3; ++k) // 5 and 6 bits lose the low bits of 128
                    EXPECT_NEAR(px[(y * 3 + x) * 3 + k], want[y][x][k], 4) << x << "," << y;
    }
}

TEST(Z32CvtDibTest, GreyRampIsTypeGreyAndTopDownRowsStayInOrder) {
    // Entry i has all three channels equal to i, so an index is already its grey level and the
    // bitmap is typed as grey rather than indexed.
    std::vector<RGBQUAD> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    // Two 8-bit pixels are padded to a 4-byte row, so the second row starts at byte 4.
    std::vector<BYTE> rows(4 * 2);
    rows[0] = 10, rows[1] = 20; // stored first: with a negative height the top row
    rows[4] = 30, rows[5] = 40;
    Block dib{MakeDib(2, -2, 8, ramp, rows)};
    Buf buf;
    int type = 0;
    ASSERT_EQ(cvt32DIBPtrToBuf(dib.Lock(), &buf.h, &type, nullptr), 1);
    GlobalUnlock(dib.h);
    EXPECT_EQ(type, CVT32_TYPE_GRAY8);
    // The padding is gone and the stored order is kept, since the negative height already puts the
    // top row first.
    EXPECT_EQ(Pixels(buf.h), (std::vector<BYTE>{10, 20, 30, 40}));

    // Back to a bitmap: bottom row first, 256 grey entries.
    Block back;
    ASSERT_EQ(cvt32BufToDIB(buf.h, CVT32_TYPE_GRAY8, nullptr, &back.h), 1);
    const BYTE* p = back.Lock();
    const auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(p);
    EXPECT_EQ(bih->biBitCount, 8);
    EXPECT_EQ(bih->biClrUsed, 256u);
    // Header, 256 table entries of 4 bytes, and two rows of 2 pixels padded to 4 bytes each.
    EXPECT_EQ(GlobalSize(back.h), 40u + 1024u + 8u);
    EXPECT_EQ(p[40 + 4 * 77], 77);
    // Pixels start at 40 + 1024 = 1064. The bottom row (30, 40) now comes first and the top row
    // (10, 20) follows 4 bytes later.
    EXPECT_EQ(p[1064], 30);
    EXPECT_EQ(p[1064 + 4], 10);
    GlobalUnlock(back.h);
}

TEST(Z32CvtDibTest, DamagedBitmapsAreRefusedWithoutReadingPastTheBlock) {
    struct Case {
        const char* name;
        int width, height, bits;
        DWORD colours, compression;
        size_t rowBytes; // bytes of pixels actually in the block
    };
    // Each case breaks one rule. A 100-pixel row of 24 bits takes 300 bytes, so the first block is
    // one row short. With biClrUsed 0 an 8-bit bitmap means 256 entries, 1024 bytes that a block
    // of 40 bytes cannot hold. The huge height makes 4 bytes times 2^30 rows, 2^32 bytes, a
    // product that wraps to 0 in 32-bit arithmetic. Compression 1 is BI_RLE8.
    const Case cases[] = {
        {"rows missing", 100, 100, 24, 0, BI_RGB, 300 * 99},
        {"colour table past the block", 4, 4, 8, 0, BI_RGB, 0},
        {"huge height", 4, 0x40000000, 8, 2, BI_RGB, 16},
        {"zero width", 0, 4, 24, 0, BI_RGB, 64},
        {"run-length compression", 4, 4, 8, 2, 1, 64},
        {"odd depth", 4, 4, 7, 0, BI_RGB, 64},
        {"too many colours for 24 bits", 4, 4, 24, 0x10000, BI_RGB, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Table space is added only for 8-bit cases with a stated colour count; the "huge height"
        // block is 40 + 8 + 16 = 64 bytes. The 65536 colours claimed by the last case are
        // deliberately not backed by memory.
        Block dib{GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + (c.bits == 8 && c.colours ? c.colours * 4 : 0) + c.rowBytes)};
        auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(dib.Lock());
        *bih = BITMAPINFOHEADER{40, c.width, c.height, 1, static_cast<WORD>(c.bits), c.compression, 0, 0, 0, c.colours, 0};
        // Clearing the error record first ensures that the code read below was set by this call
        // and not by an earlier case.
        c32ResetDLLErrInfo();
        Buf buf;
        EXPECT_EQ(cvt32DIBPtrToBuf(bih, &buf.h, nullptr, nullptr), 0);
        EXPECT_EQ(buf.h, nullptr);
        int code = 0;
        c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(code, 4020);
        GlobalUnlock(dib.h);
        Block out;
        // The same block goes through the handle-based entry point too, which must also refuse it
        // and leave the result null.
        EXPECT_EQ(cvt32DIBToDIBOpt(dib.h, &out.h, CVT32_DIB_TO_8BIT_OPT, nullptr, 0), 0);
        EXPECT_EQ(out.h, nullptr);
    }
}

TEST(Z32CvtTypeTest, SixteenBitWordsAndGreyLevels) {
    struct Case {
        BYTE r, g, b;
        WORD word;  // 5-5-5, red high
        BYTE grey;  // 0.299 r + 0.587 g + 0.114 b
        BYTE back[3]; // the word expanded again
    };
    // The word keeps the top 5 bits of each channel: (8, 16, 24) becomes 1 << 10 | 2 << 5 | 3 =
    // 0x0443. Its grey is 2.392 + 9.392 + 2.736 = 14.52, which rounds to 15. In (7, 7, 7) only the
    // three dropped bits are set, so the word and the colour expanded from it are 0.
    const Case cases[] = {
        {255, 255, 255, 0x7FFF, 255, {255, 255, 255}}, {255, 0, 0, 0x7C00, 76, {255, 0, 0}},
        {0, 255, 0, 0x03E0, 150, {0, 255, 0}},        {0, 0, 255, 0x001F, 29, {0, 0, 255}},
        {8, 16, 24, 0x0443, 15, {8, 16, 24}},         {7, 7, 7, 0x0000, 7, {0, 0, 0}},
    };
    const int n = static_cast<int>(std::size(cases));
    std::vector<BYTE> rgb;
    for (const Case& c : cases)
        rgb.insert(rgb.end(), {c.r, c.g, c.b});
    Buf src{RgbBuffer(n, 1, rgb)}, w16, grey, back;
    // The palette method is 0 here and 2 in the next call; neither target has a palette, so both
    // must succeed.
    ASSERT_EQ(cvt32BufType(0, 0, CVT32_TYPE_RGB24, CVT32_TYPE_RGB16, src.h, &w16.h, nullptr, nullptr, nullptr, 0, 0), 1);
    ASSERT_EQ(cvt32BufType(2, 0, CVT32_TYPE_RGB24, CVT32_TYPE_GRAY8, src.h, &grey.h, nullptr, nullptr, nullptr, 0, 0), 1);
    ASSERT_EQ(cvt32BufType(0, 0, CVT32_TYPE_RGB16, CVT32_TYPE_RGB24, w16.h, &back.h, nullptr, nullptr, nullptr, 0, 0), 1);
    const std::vector<BYTE> words = Pixels(w16.h), greys = Pixels(grey.h), again = Pixels(back.h);
    for (int i = 0; i < n; ++i) {
        // Joins the two bytes low byte first, the order in which the buffer stores its words.
        EXPECT_EQ(words[2 * i] | (words[2 * i + 1] << 8), cases[i].word) << i;
        EXPECT_EQ(greys[i], cases[i].grey) << i;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(again[3 * i + k], cases[i].back[k]) << i;
    }

    // A 16-bit buffer as a bitmap keeps the words; the bitmap reads back as colours.
    Block dib;
    ASSERT_EQ(cvt32BufToDIB(w16.h, CVT32_TYPE_RGB16, nullptr, &dib.h), 1);
    const BYTE* p = dib.Lock();
    EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(p)->biBitCount, 16);
    // Pixel 1 is pure red. Its word sits right after pixel 0, with neither masks nor a colour
    // table between header and rows.
    EXPECT_EQ(p[40 + 2] | (p[40 + 3] << 8), 0x7C00);
    Buf fromDib;
    int type = 0;
    ASSERT_EQ(cvt32DIBPtrToBuf(p, &fromDib.h, &type, nullptr), 1);
    GlobalUnlock(dib.h);
    EXPECT_EQ(type, CVT32_TYPE_RGB24);
    // Reading the 16-bit bitmap must expand the words to the same colours as the direct buffer
    // conversion did.
    EXPECT_EQ(Pixels(fromDib.h), again);
}

TEST(Z32CvtTypeTest, ExistingTargetIsFilledOnlyWhenItFits) {
    Buf src{RgbBuffer(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}, fits, wrong;
    ASSERT_NE(buf32Alloc(&fits.h, 24, 2, 2, 0, nullptr), 0);
    // The handle is remembered to show that a fitting target is filled in place and not replaced
    // by a new buffer.
    HBUF32 before = fits.h;
    ASSERT_EQ(cvt32BufType(0, 0, CVT32_TYPE_RGB24, CVT32_TYPE_RGB24, src.h, &fits.h, nullptr, nullptr, nullptr, 0, 0), 1);
    EXPECT_EQ(fits.h, before);
    EXPECT_EQ(Pixels(fits.h), Pixels(src.h));

    // One pixel wider than the source, so the call must fail and leave the caller's handle as it
    // was.
    ASSERT_NE(buf32Alloc(&wrong.h, 24, 3, 2, 0, nullptr), 0);
    before = wrong.h;
    EXPECT_EQ(cvt32BufType(0, 0, CVT32_TYPE_RGB24, CVT32_TYPE_RGB24, src.h, &wrong.h, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(wrong.h, before);
    // A type the converter does not know, and an indexed source without palette.
    Buf none;
    EXPECT_EQ(cvt32BufType(0, 0, CVT32_TYPE_RGB24, 64, src.h, &none.h, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(cvt32BufType(0, 0, CVT32_TYPE_INDEX8, CVT32_TYPE_RGB24, src.h, &none.h, nullptr, nullptr, nullptr, 0, 0), 0);
    // Neither failed call may leave a new buffer behind, because the caller would not know to free
    // it.
    EXPECT_EQ(none.h, nullptr);
}

TEST(Z32CvtQuantiseTest, FewColoursAreKeptExactly) {
    // 200 distinct colours scattered over a 64 x 50 picture.
    std::mt19937 rng(7);
    // The generator has a fixed seed, so every run tests the same 200 colours.
    std::vector<BYTE> colours(200 * 3);
    for (BYTE& c : colours)
        c = static_cast<BYTE>(rng());
    std::vector<BYTE> rgb(64 * 50 * 3);
    // 64 * 50 is 3200 pixels, so each colour occurs 16 times. The row length is no multiple of
    // 200, which shifts the colours from row to row.
    for (size_t i = 0; i < 64 * 50; ++i)
        std::memcpy(&rgb[3 * i], &colours[3 * (i % 200)], 3);
    Buf src{RgbBuffer(64, 50, rgb)}, idx, back;
    Palette pal;
    // Null options select the defaults, which include the exact flag and 256 colours, enough for
    // the 200 in use.
    ASSERT_EQ(cvt32BufType(CVT32_PAL_OPTIMISED, 0, CVT32_TYPE_RGB24, CVT32_TYPE_INDEX8, src.h, &idx.h, nullptr, nullptr,
                           &pal.h, 0, 0),
              1);
    ASSERT_NE(pal.h, nullptr);
    // With a null array GetPaletteEntries only reports the number of entries. It must be 200: no
    // colour merged and no filler added.
    EXPECT_EQ(GetPaletteEntries(pal.h, 0, 0, nullptr), 200u);
    ASSERT_EQ(cvt32BufType(0, 0, CVT32_TYPE_INDEX8, CVT32_TYPE_RGB24, idx.h, &back.h, nullptr, pal.h, nullptr, 0, 0), 1);
    EXPECT_EQ(Pixels(back.h), rgb);
}

TEST(Z32CvtQuantiseTest, ManyColoursGetAPaletteThatKeepsThePictureClose) {
    const int w = 160, h = 120;
    const std::vector<BYTE> rgb = Gradient(w, h);
    Buf src{RgbBuffer(w, h, rgb)};
    struct Case {
        int method, dither;
        double minPsnr;
    };
    // The fixed cube is the floor an optimised palette must clear.
    const Case cases[] = {{CVT32_PAL_OPTIMISED, 0, 34}, {CVT32_PAL_OPTIMISED, 1, 33}, {CVT32_PAL_UNIFORM, 0, 24}};
    // Each keeps the best score of its kind; the optimised one is the maximum of the plain and the
    // dithered run.
    double uniform = 0, optimised = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method * 10 + c.dither);
        Buf idx, back;
        Palette pal;
        ASSERT_EQ(cvt32BufType(c.method, c.dither, CVT32_TYPE_RGB24, CVT32_TYPE_INDEX8, src.h, &idx.h, nullptr, nullptr,
                               &pal.h, 0, 0),
                  1);
        const UINT count = GetPaletteEntries(pal.h, 0, 0, nullptr);
        EXPECT_LE(count, 256u);
        // An index at or past the count would have no colour when the picture is converted back
        // below.
        for (BYTE i : Pixels(idx.h))
            ASSERT_LT(i, count);
        ASSERT_EQ(cvt32BufType(0, 0, CVT32_TYPE_INDEX8, CVT32_TYPE_RGB24, idx.h, &back.h, nullptr, pal.h, nullptr, 0, 0), 1);
        const double psnr = Psnr(rgb, Pixels(back.h));
        EXPECT_GE(psnr, c.minPsnr);
        (c.method == CVT32_PAL_UNIFORM ? uniform : optimised) = std::max(c.method == CVT32_PAL_UNIFORM ? uniform : optimised, psnr);
    }
    // Five decibels more means less than a third of the fixed cube's squared error.
    EXPECT_GT(optimised, uniform + 5);
}

TEST(Z32CvtQuantiseTest, FilmFrameBecomesAn8BitBitmapOf5864Bytes) {
    const std::vector<BYTE> rgb = Gradient(80, 60);
    Buf src{RgbBuffer(80, 60, rgb)};
    Block dib, opt;
    ASSERT_EQ(cvt32BufToDIB(src.h, CVT32_TYPE_RGB24, nullptr, &dib.h), 1);
    // A row of 80 pixels is 240 bytes, already a multiple of 4, so no padding is added.
    EXPECT_EQ(GlobalSize(dib.h), 40u + 240u * 60u);
    // The flags value 28 is 4 + 8 + 16: exact, refine and weighted together.
    const CVT32OPTIONS options{24, 28, 2, 0, 256, 0};
    ASSERT_EQ(cvt32DIBToDIBOpt(dib.h, &opt.h, CVT32_DIB_TO_8BIT_OPT, &options, 0), 1);
    // 40 for the header, 1024 for the table and 80 * 60 = 4800 pixels make 5864. The table keeps
    // 256 entries even if the palette needs fewer.
    EXPECT_EQ(GlobalSize(opt.h), 5864u);
    const BYTE* p = opt.Lock();
    const auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(p);
    EXPECT_EQ(bih->biBitCount, 8);
    EXPECT_EQ(bih->biWidth, 80);
    EXPECT_EQ(bih->biHeight, 60);
    EXPECT_EQ(bih->biClrUsed, 256u);
    // Read back through the converter's own reader: close to the frame.
    int w = 0, h = 0;
    std::vector<BYTE> back;
    // Passing the block's real size lets the reader check the bitmap against it. The pixels land
    // in a vector of their own, so the block can be unlocked before they are compared.
    ASSERT_TRUE(z32cvt::DibToRgb(p, GlobalSize(opt.h), &w, &h, &back));
    GlobalUnlock(opt.h);
    EXPECT_GE(Psnr(rgb, back), 34);

    // Method 3 is not a bitmap method. opt.h still holds the earlier result, so only the return
    // value is checked.
    EXPECT_EQ(cvt32DIBToDIBOpt(dib.h, &opt.h, 3, &options, 0), 0);
}

} // namespace
