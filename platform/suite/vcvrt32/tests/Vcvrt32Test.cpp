// Conversions checked against ffmpeg's own reading of the same frame
// written as a BMP file.

#include "platform/suite/vcvrt32/Vcvrt32.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/TestSupport.h"

namespace {

// Kept here as well because the converter's own function is local to its source file.
int Stride(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

// The block is laid out as vcConvert expects it, with the table or masks directly behind the
// header. The pointer from header() points into dib and holds until dib is resized.
struct Source {
    std::vector<uint8_t> dib; // header, table or masks, bits
    size_t bitsOffset = 0;
    const BITMAPINFOHEADER* header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()); }
};

// A frame of pseudo-random pixels at the depth; masks for bit fields.
Source Make(int width, int height, int bits, uint32_t compression, int colours, unsigned seed) {
    // The same seed gives the same frame, so a failure can be repeated. The height must be
    // positive, as it goes into the sizes unchanged.
    Source s;
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biCompression = compression;
    h.biClrUsed = DWORD(colours);
    int stride = Stride(width, bits);
    h.biSizeImage = DWORD(stride * height);
    // Three masks take 12 bytes. Otherwise there are 4 bytes a colour, where a count of 0 means
    // the full 2^bits table, and none at all above 8 bits.
    size_t extra =
        compression == BI_BITFIELDS ? 12 : size_t(4 * (colours ? colours : (bits <= 8 ? 1 << bits : 0)));
    s.dib.resize(sizeof h + extra + size_t(stride * height));
    std::memcpy(s.dib.data(), &h, sizeof h);
    unsigned state = seed;
    auto next = [&state] {
        // The byte comes from bits 16 to 23, since the low bits of such a generator repeat after
        // short periods.
        state = state * 1103515245u + 12345u;
        return uint8_t(state >> 16);
    };
    uint8_t* table = s.dib.data() + sizeof h;
    if (compression == BI_BITFIELDS) {
        uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(table, masks, 12);
    } else {
        for (size_t i = 0; i < extra; i += 4) {
            table[i] = next();
            table[i + 1] = next();
            table[i + 2] = next();
            table[i + 3] = 0;
        }
    }
    s.bitsOffset = sizeof h + extra;
    uint8_t* p = s.dib.data() + s.bitsOffset;
    // The number of valid indices; above 8 bits it plays no part.
    int used = colours ? colours : 1 << (bits <= 8 ? bits : 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stride; ++x) {
            uint8_t v = next();
            // With a full 256-entry table any byte is a valid index and stays as drawn.
            if (bits <= 8 && used < 256) {
                // Keep every index inside the table.
                int per = 8 / bits;
                uint8_t packed = 0;
                // Builds a byte from as many indices as it holds, each reduced below the table
                // size so that it cannot spill into its neighbour. With 20 colours at 8 bits this
                // is simply v % 20.
                for (int k = 0; k < per; ++k)
                    packed = uint8_t(packed << bits | ((v >> k) % used));
                v = packed;
            }
            // Odd bytes are the high halves of the 16-bit pixels; clearing their top bit leaves
            // the bit that 5-5-5 does not use at zero.
            if (bits == 16 && compression == BI_RGB && (x & 1))
                v &= 0x7F;
            // The loop runs over the whole stride, so the padding holds random bytes too, and a
            // converter that took padding for pixels would give a different picture.
            p[y * stride + x] = v;
        }
    return s;
}

std::vector<uint8_t> Ours(const Source& s) {
    const BITMAPINFOHEADER* h = s.header();
    BITMAPINFOHEADER d{};
    d.biSize = sizeof d;
    d.biWidth = h->biWidth;
    d.biHeight = h->biHeight;
    d.biPlanes = 1;
    d.biBitCount = 24;
    int stride = Stride(h->biWidth, 24);
    // The filler is not zero, so that bytes the conversion fails to write do not pass for black.
    std::vector<uint8_t> out(size_t(stride * h->biHeight), 0xEE);
    EXPECT_EQ(vcConvert(s.dib.data() + s.bitsOffset, h, out.data(), &d), 1);
    // Top-down rows without padding, as ffmpeg writes raw bgr24.
    std::vector<uint8_t> raw;
    // The frame is bottom-up, so the last stored row is the top one. Of each row 3 bytes a pixel
    // are kept: 39 of 40 at width 13.
    for (int y = h->biHeight - 1; y >= 0; --y)
        raw.insert(raw.end(), out.begin() + y * stride, out.begin() + y * stride + 3 * h->biWidth);
    return raw;
}

std::vector<uint8_t> Theirs(const Source& s, const std::string& name) {
    std::string dir = kntest::ScratchFolder(name);
    std::string bmp = dir + "/in.bmp", raw = dir + "/out.raw";
    {
        // The inner block closes the file before ffmpeg opens it. A BMP file is a 14-byte header
        // (the letters BM, the file size, 4 reserved bytes, the offset of the pixels) followed by
        // the same header, table and bits that vcConvert gets, so both sides read identical input.
        std::ofstream f(bmp, std::ios::binary);
        uint32_t size = uint32_t(14 + s.dib.size()), offset = uint32_t(14 + s.bitsOffset), zero = 0;
        f.write("BM", 2);
        f.write(reinterpret_cast<const char*>(&size), 4);
        f.write(reinterpret_cast<const char*>(&zero), 4);
        f.write(reinterpret_cast<const char*>(&offset), 4);
        f.write(reinterpret_cast<const char*>(s.dib.data()), std::streamsize(s.dib.size()));
    }
    EXPECT_EQ(kntest::RunTool(
                  {"ffmpeg", "-v", "error", "-y", "-i", bmp, "-f", "rawvideo", "-pix_fmt", "bgr24", raw}),
              0);
    std::ifstream in(raw, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The name serves as scratch folder and as part of the test's name, so it must be unique and made
// of letters, digits or underscores.
struct Case {
    const char* name;
    int bits;
    uint32_t compression;
    int colours;
};

class Vcvrt32Against : public ::testing::TestWithParam<Case> {};

TEST_P(Vcvrt32Against, EqualsFfmpegsConversion) {
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    const Case& c = GetParam();
    // A width of 13 leaves padding in source rows of up to 16 bits and in the 24-bit output, and
    // at 4 and 1 bits the row ends inside a byte.
    Source s = Make(13, 7, c.bits, c.compression, c.colours, 99u + unsigned(c.bits));
    std::vector<uint8_t> ours = Ours(s), theirs = Theirs(s, c.name);
    // This also stops a run in which ffmpeg wrote nothing.
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_TRUE(ours == theirs);
}

// A colour count of 0 stands for the full table; pal8used has 20 entries, so its pixels begin 80
// bytes behind the header, and a converter that assumed 256 entries would read from the wrong
// place.
INSTANTIATE_TEST_SUITE_P(Depths, Vcvrt32Against,
                         ::testing::Values(Case{"pal8", 8, BI_RGB, 0}, Case{"pal8used", 8, BI_RGB, 20},
                                           Case{"pal4", 4, BI_RGB, 0}, Case{"pal1", 1, BI_RGB, 0},
                                           Case{"rgb555", 16, BI_RGB, 0}, Case{"rgb565", 16, BI_BITFIELDS, 0},
                                           Case{"rgb32", 32, BI_RGB, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Vcvrt32, FieldsWidenToTheFullRangeAndRowsFlipForTopDown) {
    // Two 5-6-5 pixels, white and a mid colour, in a top-down source.
    uint8_t block[sizeof(BITMAPINFOHEADER) + 12 + 8] = {}; // rows of 4 bytes
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 1;
    h.biHeight = -2;
    h.biBitCount = 16;
    h.biCompression = BI_BITFIELDS;
    std::memcpy(block, &h, sizeof h);
    uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(block + sizeof h, masks, 12);
    uint8_t* bits = block + sizeof h + 12;
    bits[0] = 0xFF; // row 0 (top): white
    bits[1] = 0xFF;
    bits[4] = 0x10; // row 1: blue 16, green 0, red 0
    bits[5] = 0x00;
    // The destination differs from the source in the sign of its height, which is what makes the
    // rows change places.
    BITMAPINFOHEADER d = h;
    d.biHeight = 2; // bottom-up
    d.biBitCount = 24;
    d.biCompression = BI_RGB;
    // Two rows of 4 bytes, each one pixel and a byte of padding.
    uint8_t out[8] = {};
    ASSERT_EQ(vcConvert(bits, reinterpret_cast<BITMAPINFOHEADER*>(block), out, &d), 1);
    // Source row 1 comes out first, because the bottom-up destination stores its lowest row first.
    EXPECT_EQ(out[0], 132) << "blue 16 of 31 widened: 10000 -> 10000100";
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[4], 255);
    EXPECT_EQ(out[5], 255);
    EXPECT_EQ(out[6], 255);

    // The buffer is too small for two pixels a row, so the refusal has to come before anything is
    // written.
    d.biWidth = 2;
    EXPECT_EQ(vcConvert(bits, reinterpret_cast<BITMAPINFOHEADER*>(block), out, &d), 0) << "size differs";
    BITMAPINFOHEADER rle = h;
    rle.biCompression = 1;
    // The width is put back so that the compression is the one thing left to refuse. This header
    // stands alone with nothing behind it, so no table or masks may be read first.
    d.biWidth = 1;
    EXPECT_EQ(vcConvert(bits, &rle, out, &d), 0) << "compressed source";
}

TEST(Vcvrt32, EightBitOutputTakesTheNearestEntryOfTheFixedTable) {
    RGBQUAD table[256];
    vcFixedPalette(table);
    auto rgb = [](const RGBQUAD& q) { return std::vector<int>{q.rgbRed, q.rgbGreen, q.rgbBlue}; };
    EXPECT_EQ(rgb(table[0]), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rgb(table[180]), (std::vector<int>{255, 0, 0})) << "(5 x 6 + 0) x 6 + 0";
    EXPECT_EQ(rgb(table[5]), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(rgb(table[215]), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(rgb(table[216]), (std::vector<int>{0, 0, 0})) << "the grey ramp starts at black";
    // Entry 236 is step 20 of the ramp that starts at 216.
    EXPECT_EQ(rgb(table[236]), (std::vector<int>{131, 131, 131}));
    EXPECT_EQ(rgb(table[255]), (std::vector<int>{255, 255, 255}));

    // One row of 24-bit pixels (blue, green, red) and the index each gets.
    struct Pixel {
        uint8_t b, g, r;
        int index;
    };
    // For 128 the ramp's 131 is off by 3 in each field, 27 in squares, while the nearest cube
    // level, 153, is off by 25, 1875 in squares. For (30, 25, 20) the mean is 25 and the ramp's 26
    // gives 16 + 1 + 36 = 53; the nearest cube point, with blue 51 and the rest 0, gives 1466.
    const std::vector<Pixel> cases = {
        {0, 0, 255, 180},    // pure red
        {10, 200, 40, 60},   // red 40 -> 51, green 200 -> 204, blue 10 -> 0: (1 x 6 + 4) x 6 + 0
        {128, 128, 128, 236}, // mid grey is nearer the ramp's 131 than the cube's 102 or 153
        {255, 255, 255, 215}, // white: the cube wins a tie
        {30, 25, 20, 220},    // near grey 25: the ramp's 26 (step 4) is nearer than any cube point
    };
    const int width = static_cast<int>(cases.size());
    // Five pixels are 15 bytes, rounded up to a row of 16.
    std::vector<uint8_t> in((width * 3 + 3) & ~3);
    for (int x = 0; x < width; ++x) {
        in[3 * x] = cases[x].b;
        in[3 * x + 1] = cases[x].g;
        in[3 * x + 2] = cases[x].r;
    }
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = 24;
    BITMAPINFOHEADER d = h;
    d.biBitCount = 8;
    std::vector<uint8_t> out(8, 0xEE); // a stride of 8 bytes: 5 indices and 3 cleared
    ASSERT_EQ(vcConvert(in.data(), &h, out.data(), &d), 1);
    for (int x = 0; x < width; ++x)
        EXPECT_EQ(out[x], cases[x].index) << "pixel " << x;
    for (int x = width; x < 8; ++x)
        EXPECT_EQ(out[x], 0) << "padding " << x;
    // Whatever the pixel, the entry chosen is at least as near as any other.
    for (int x = 0; x < width; ++x) {
        auto distance = [&](int i) {
            const RGBQUAD& q = table[i];
            return (q.rgbRed - cases[x].r) * (q.rgbRed - cases[x].r) +
                   (q.rgbGreen - cases[x].g) * (q.rgbGreen - cases[x].g) +
                   (q.rgbBlue - cases[x].b) * (q.rgbBlue - cases[x].b);
        };
        // Trying all 256 entries checks the shortcut of picking cube levels field by field. Equal
        // distances must pass, since colours such as white stand in the table twice, at 215 and
        // 255.
        for (int i = 0; i < 256; ++i)
            EXPECT_LE(distance(out[x]), distance(i)) << "pixel " << x << " entry " << i;
    }
}

} // namespace
