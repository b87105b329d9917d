#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/image/IMGBasic.h"
#include "converter/engine/image/ImgDisplay.h"
#include "converter/engine/image/tests/ImageTestSupport.h"
#include "platform/gdi/Gdi.h"

using namespace framemill;
using imagetest::Bytes;
using imagetest::ImageTest;
using imagetest::MakeImage;

namespace {

constexpr uint32_t kBackground = 0x123456;

// A surface and a DC drawing on it.
struct Canvas {
    std::shared_ptr<kn::Surface> surface;
    HDC dc;
    Canvas(int w, int h) {
        surface = std::make_shared<kn::Surface>(w, h, kBackground);
        dc = kn::CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
    }
    ~Canvas() { DeleteDC(dc); }
    uint32_t At(int x, int y) const { return surface->Pixel(x, y); }
};

inline uint32_t Rgb(BYTE r, BYTE g, BYTE b) {
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// A test picture of the given size and depth whose pixel (x, y) shows as
// the colour Expected(x, y): red 40 x + 8, green 32 y + 16, blue 24.
uint32_t Expected(LONG x, LONG y) {
    return Rgb(static_cast<BYTE>(40 * x + 8), static_cast<BYTE>(32 * y + 16), 24);
}

void MakePicture(Qimg& image, LONG w, LONG h, LONG bits) {
    ImgAlloc(image, w, h, 24);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            uint32_t c = Expected(x, y);
            BYTE* p = image.Pixels + 3 * (y * w + x);
            p[0] = static_cast<BYTE>(c);
            p[1] = static_cast<BYTE>(c >> 8);
            p[2] = static_cast<BYTE>(c >> 16);
        }
    // The colours are multiples of 8 (and 4 for 16-bit green): every depth
    // holds them exactly.
    if (bits != 24)
        ImgConvBpp(image, image, bits);
}

struct DrawCase {
    const char* name;
    LONG bits;
    LONG width; // 3 pixels at 8, 24 bits: rows that are not a multiple of 4 bytes
};

class Draw : public ImageTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(Draw, EveryDepthShowsItsColoursAtThePosition) {
    const DrawCase& c = GetParam();
    Canvas canvas(12, 8);
    Qimg image;
    MakePicture(image, c.width, 3, c.bits);
    ImgPut(image, canvas.dc, 2, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            bool inside = x >= 2 && x < 2 + c.width && y >= 1 && y < 4;
            uint32_t want = inside ? Expected(x - 2, y - 1) : kBackground;
            uint32_t got = canvas.At(x, y);
            if (inside && (c.bits == 15 || c.bits == 16)) {
                // The drawing layer fills the low bits of 5- and 6-bit
                // channels its own way: the top bits must match.
                uint32_t mask = c.bits == 15 ? 0xf8f8f8 : 0xf8fcf8;
                got &= mask;
                want &= mask;
            }
            EXPECT_EQ(got, want) << x << "," << y;
        }
    ImgFree(image);
}

INSTANTIATE_TEST_SUITE_P(Depths, Draw,
                         ::testing::Values(DrawCase{"bits8odd", 8, 3}, DrawCase{"bits8", 8, 4},
                                           DrawCase{"bits15", 15, 3}, DrawCase{"bits15even", 15, 4},
                                           DrawCase{"bits16", 16, 3}, DrawCase{"bits24odd", 24, 3},
                                           DrawCase{"bits24", 24, 4}, DrawCase{"bits32", 32, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

class Display : public ImageTest {};

TEST_F(Display, RectangleIsCorrectedAndWrittenBack) {
    struct Case {
        QimgRect in;
        QimgRect out;
    } cases[] = {
        {{1, 1, 2, 1}, {1, 1, 2, 1}},   // a part
        {{5, 0, 0, 0}, {0, 0, 4, 3}},   // left outside, sizes 0: the whole image
        {{2, 3, -1, 9}, {2, 0, 2, 3}},  // top outside, width below 0, height cut
        {{3, 2, 10, 10}, {3, 2, 1, 1}}, // cut at the right and bottom
    };
    for (const Case& c : cases) {
        Canvas canvas(10, 10);
        Qimg image;
        MakePicture(image, 4, 3, 24);
        QimgRect rect = c.in;
        ImgPutEx(image, rect, canvas.dc, 5, 4, 0);
        EXPECT_EQ(rect.Left, c.out.Left);
        EXPECT_EQ(rect.Top, c.out.Top);
        EXPECT_EQ(rect.Width, c.out.Width);
        EXPECT_EQ(rect.Height, c.out.Height);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                int ix = x - 5 + rect.Left, iy = y - 4 + rect.Top;
                bool inside = x >= 5 && x < 5 + rect.Width && y >= 4 && y < 4 + rect.Height;
                EXPECT_EQ(canvas.At(x, y), inside ? Expected(ix, iy) : kBackground) << x << "," << y;
            }
        ImgFree(image);
    }
}

TEST_F(Display, AnImageWithoutPixelsDrawsNothing) {
    Canvas canvas(4, 4);
    Qimg empty;
    ImgPut(empty, canvas.dc, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(canvas.At(x, y), kBackground);
    EXPECT_TRUE(ErrNone());
}

TEST_F(Display, PaletteRealisationDoesNothingOnATrueColourDevice) {
    Canvas canvas(2, 2);
    ASSERT_EQ(GetDeviceCaps(canvas.dc, RASTERCAPS) & RC_PALETTE, 0);
    HGDIOBJ before = GetCurrentObject(canvas.dc, OBJ_PAL);
    BYTE palette[768] = {};
    PalPut(palette, canvas.dc);
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PAL), before);
    EXPECT_EQ(MemCount(), 0);
}

// A packed bitmap as a clipboard or a capture driver hands it over.
std::vector<BYTE> PackedBitmap(LONG w, LONG h, WORD bitCount, const std::vector<BYTE>& table,
                               const std::vector<BYTE>& rows) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = BI_RGB;
    std::vector<BYTE> out(sizeof(header));
    std::memcpy(out.data(), &header, sizeof(header));
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

TEST_F(Display, BitmapsBecomeImages) {
    // 24 bits, 1 pixel wide: rows of 3 bytes padded to 4, bottom row first.
    std::vector<BYTE> deep = PackedBitmap(1, 2, 24, {}, {1, 2, 3, 0, 4, 5, 6, 0});
    Qimg image;
    DibToQimg(image, reinterpret_cast<const BITMAPINFOHEADER*>(deep.data()));
    EXPECT_EQ(image.BitsPerPixel, 24);
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{4, 5, 6, 1, 2, 3}));

    // 16 bits become 15.
    std::vector<BYTE> word = PackedBitmap(2, 1, 16, {}, {0xff, 0x7f, 0x1f, 0x00});
    DibToQimg(image, reinterpret_cast<const BITMAPINFOHEADER*>(word.data()));
    EXPECT_EQ(image.BitsPerPixel, 15);
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{0xff, 0x7f, 0x1f, 0x00}));

    // 8 bits take the colour table as the palette.
    std::vector<BYTE> table(1024, 0);
    table[4 * 2] = 10;      // entry 2 blue
    table[4 * 2 + 2] = 200; // entry 2 red
    std::vector<BYTE> indexed = PackedBitmap(3, 1, 8, table, {2, 0, 2, 0});
    DibToQimg(image, reinterpret_cast<const BITMAPINFOHEADER*>(indexed.data()));
    EXPECT_EQ(image.BitsPerPixel, 8);
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{2, 0, 2}));
    EXPECT_EQ(image.Palette[6], 10);
    EXPECT_EQ(image.Palette[8], 200);
    ImgFree(image);

    // Depths an image cannot hold are refused rather than misread.
    std::vector<BYTE> mono = PackedBitmap(8, 1, 1, std::vector<BYTE>(8, 0), {0xff, 0, 0, 0});
    Qimg none;
    MonitoredCatch("test", [&] { DibToQimg(none, reinterpret_cast<const BITMAPINFOHEADER*>(mono.data())); });
    EXPECT_EQ(ErrGetFamily(), kErrFamilyImage);
    EXPECT_EQ(ErrGetCode(), 1);
    ImgFree(none);
}

} // namespace
