// Colour and tone effects: the depths they work in and keep, palette
// processing of 8-bit images, and the channel tables.

#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/effects/ImpressFilter.h"
#include "converter/engine/effects/ImpressTone.h"
#include "converter/engine/effects/tests/EffectsTestSupport.h"

using namespace framemill;
using namespace effectstest;

namespace {

using Tone = EffectsTest;

// Runs the tone effects on tiny images built in memory and compares depth, palette, raw bytes or
// colours with values worked out by hand. Tests of 15 and 16 bits write raw words with this
// helper, and where the exact bits matter they read them back with Words, so no colour conversion
// can hide a changed bit. Other tests build images from colours with MakeImage and compare them as
// text. The table tests skip the images and call the functions that fill the 256-entry tables,
// which lets them check a whole curve.
void Make16(Qimg& image, std::vector<WORD> words, LONG bits) {
    ImgAlloc(image, static_cast<LONG>(words.size()), 1, bits);
    std::memcpy(image.Pixels, words.data(), 2 * words.size());
}

// Copies the pixels as one unbroken run of words, so it suits 15- and 16-bit images whose rows
// have no padding between them, such as the one-row images of Make16.
std::vector<WORD> Words(const Qimg& image) {
    std::vector<WORD> words(static_cast<size_t>(image.Width) * image.Height);
    std::memcpy(words.data(), image.Pixels, 2 * words.size());
    return words;
}

TEST_F(Tone, NegativeKeeps16BitsAndComplementsEachField) {
    TestImage a;
    Make16(a.img, {0x0000, 0x1234, 0xFFFF}, 16);
    ImgNegative(a.img, a.img);
    EXPECT_EQ(a.img.BitsPerPixel, 16);
    // Complementing each colour field in place equals complementing the whole word: 0x1234 gives
    // 0xEDCB, as the two add up to 0xFFFF.
    EXPECT_EQ(Words(a.img), (std::vector<WORD>{0xFFFF, 0xEDCB, 0x0000}));
}

TEST_F(Tone, NegativeOf15BitsGives24Bits) {
    TestImage a, b;
    Make16(a.img, {0x7FFF, 0x0000}, 15);
    ImgNegative(a.img, b.img);
    EXPECT_EQ(b.img.BitsPerPixel, 24);
    // The largest 5-bit value, 31, widens to 31 x 8 = 248, not 255, so its negative is 255 - 248 =
    // 7. Zero gives a full 255.
    EXPECT_EQ(ColorsText(Colors(b.img)), ColorsText({Grey(7), Grey(255)}));
}

TEST_F(Tone, PaletteEffectsChangeThePaletteAndKeepTheIndices) {
    TestImage a, b;
    MakeImage(a.img, 3, 1, 8, {Grey(10), Grey(100), Grey(10)});
    // The indices are saved before the effect so that the result can be compared byte for byte:
    // with a palette the colours must change without a pixel being touched.
    std::vector<BYTE> indices = RawBytes(a.img);
    ImgBrightness(a.img, b.img, 20, 20, 20);
    EXPECT_EQ(b.img.BitsPerPixel, 8);
    EXPECT_EQ(RawBytes(b.img), indices);
    // Every entry went through the table, used or not.
    EXPECT_EQ(b.img.Palette[0], 61);
    // Brightness 20 adds 20% of 255, which is 51: entry 0 goes from 10 to 61 and entry 1 from 100
    // to 151. Entry 255, used by no pixel, goes from 0 to 51.
    EXPECT_EQ(b.img.Palette[3], 151);
    EXPECT_EQ(b.img.Palette[3 * 255], 51);
    // Source and result are separate images here, so the effect must work on a palette of its own.
    EXPECT_EQ(a.img.Palette[0], 10) << "the source palette changed";
}

TEST_F(Tone, NothingToDoCopiesTheImageAtItsDepth) {
    struct {
        const char* name;
        void (*run)(Qimg&, Qimg&);
    } table[] = {
        {"brightness 0", [](Qimg& s, Qimg& d) { ImgBrightness(s, d, 0, 0, 0); }},
        {"contrast 0", [](Qimg& s, Qimg& d) { ImgContrast(s, d, 0, 0, 0); }},
        {"adjust RGB 0", [](Qimg& s, Qimg& d) { ImgAdjustRGB(s, d, 0, 0, 0); }},
        {"saturation 0", [](Qimg& s, Qimg& d) { ImgSaturation(s, d, 0); }},
        {"hue 0", [](Qimg& s, Qimg& d) { ImgHue(s, d, 0); }},
        {"uniform noise 0", [](Qimg& s, Qimg& d) { ImgNoiseUniform(s, d, 0, 0, 0); }},
        {"gaussian noise 0", [](Qimg& s, Qimg& d) { ImgNoiseGaussian(s, d, 0, 0, 0); }},
    };
    // Each effect gets zero strength and must hand back 16 bits. An effect that went through its
    // usual 24-bit path would fail the depth check even if the colours survived.
    for (const auto& t : table) {
        SCOPED_TRACE(t.name);
        TestImage a, b;
        Make16(a.img, {0x1234, 0xF00F, 0x0001}, 16);
        t.run(a.img, b.img);
        EXPECT_EQ(b.img.BitsPerPixel, 16);
        EXPECT_EQ(Words(b.img), Words(a.img));
    }
}

TEST_F(Tone, DepthsKeptOrRaised) {
    // Each row names a source depth, an effect and the depth expected of the result. Effects that
    // move whole rows can keep 15 and 16 bits, while those that rework single pixels raise them to
    // 24. An 8-bit image stays at 8 unless new colours must be mixed, as soften does.
    struct {
        const char* name;
        LONG bits;
        void (*run)(Qimg&, Qimg&);
        LONG resultBits;
    } table[] = {
        {"mirror vertical keeps 16", 16, [](Qimg& s, Qimg& d) { ImgMirrorV(s, d); }, 16},
        {"mirror vertical keeps 15", 15, [](Qimg& s, Qimg& d) { ImgMirrorV(s, d); }, 15},
        {"mirror vertical keeps 32", 32, [](Qimg& s, Qimg& d) { ImgMirrorV(s, d); }, 32},
        {"mirror horizontal raises 16", 16, [](Qimg& s, Qimg& d) { ImgMirrorH(s, d); }, 24},
        {"mirror horizontal keeps 8", 8, [](Qimg& s, Qimg& d) { ImgMirrorH(s, d); }, 8},
        {"grayscale keeps 8", 8, [](Qimg& s, Qimg& d) { ImgGray(s, d); }, 8},
        {"grayscale raises 32", 32, [](Qimg& s, Qimg& d) { ImgGray(s, d); }, 24},
        {"chaos keeps 8", 8, [](Qimg& s, Qimg& d) { ImgChaos(s, d, 2); }, 8},
        {"chaos raises 16", 16, [](Qimg& s, Qimg& d) { ImgChaos(s, d, 2); }, 24},
        {"deinterlace duplicating keeps 16", 16, [](Qimg& s, Qimg& d) { ImgDeinterlace(s, d, 1, 1); }, 16},
        {"deinterlace duplicating keeps 8", 8, [](Qimg& s, Qimg& d) { ImgDeinterlace(s, d, 0, 1); }, 8},
        {"deinterlace interpolating raises 16", 16, [](Qimg& s, Qimg& d) { ImgDeinterlace(s, d, 1, 0); }, 24},
        {"soften raises 8", 8, [](Qimg& s, Qimg& d) { ImgSoften(s, d); }, 24},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.name);
        TestImage a, b;
        // The greys are multiples of 8, so five bits per channel hold them exactly. The checks
        // below look at depth and size, not at the colours.
        MakeImage(a.img, 2, 2, t.bits, {Grey(8), Grey(16), Grey(24), Grey(32)});
        t.run(a.img, b.img);
        EXPECT_EQ(b.img.BitsPerPixel, t.resultBits);
        EXPECT_EQ(b.img.Width, 2);
        EXPECT_EQ(b.img.Height, 2);
    }
}

TEST_F(Tone, SaturationTiesGiveTheEarlierByteTheHigherRole) {
    // Blue and green are equal: blue (byte 0) is the highest and green the
    // middle, which ends one above it: t[d] = d div 2, spread 12.
    TestImage a, b;
    MakeImage(a.img, 1, 1, 24, {Color(100, 100, 50)});
    ImgSaturation(a.img, b.img, 50);
    // Blue rises by the spread, 100 + 12 = 112, and red falls by it, 50 - 12 = 38. Green lands on
    // 113, which shows that the tie was settled by byte order.
    EXPECT_EQ(ColorsText(Colors(b.img)), ColorsText({Color(112, 113, 38)}));
}

TEST_F(Tone, PosterizeMakesValuePlusOneLevelsFromBlackToWhite) {
    // Counting the distinct outputs proves the number of levels: x = 1 leaves just 0 and 255. The
    // order check also rules out a table with the right levels in the wrong places.
    for (int x = 1; x <= 255; ++x) {
        BYTE t[256];
        PosterizeCalc_(x, t);
        std::set<int> levels(t, t + 256);
        EXPECT_EQ(levels.size(), static_cast<size_t>(x + 1)) << x;
        EXPECT_EQ(t[0], 0) << x;
        EXPECT_EQ(t[255], 255) << x;
        for (int i = 1; i < 256; ++i)
            ASSERT_GE(t[i], t[i - 1]) << x;
    }
    BYTE t[256];
    // With 256 levels there is nothing to merge, so the table must be the identity.
    PosterizeCalc_(255, t);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t[i], i);
}

TEST_F(Tone, ContrastTables) {
    BYTE up[256], down[256];
    ContrastCalc_(100, up);
    ContrastCalc_(-100, down);
    for (int i = 0; i < 256; ++i) {
        // Full contrast is a threshold at 128, and full negative contrast flattens each level to
        // that same middle value.
        EXPECT_EQ(up[i], i < 128 ? 0 : 255) << i;
        EXPECT_EQ(down[i], 128) << i;
    }
    // Halfway: k = trunc(128 / 64.5) = 1.
    BYTE half[256];
    ContrastCalc_(50, half);
    // The sum is -64 and is clamped to 0.
    EXPECT_EQ(half[0], 0);     // 0 - (63 + 1)
    EXPECT_EQ(half[100], 86);  // 100 - (13 + 1)
    EXPECT_EQ(half[200], 237); // 200 + 36 + 1
}

TEST_F(Tone, GammaTable) {
    BYTE one[256], two[256], half[256];
    GammaCalc_(1, one);
    GammaCalc_(2, two);
    GammaCalc_(0.5, half);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(one[i], i);
    // 255 x sqrt(64 / 255) is about 127.75, so 128 shows that the table rounds to nearest instead
    // of cutting off.
    EXPECT_EQ(two[64], 128);
    EXPECT_EQ(half[128], 64); // 255 (128/255)^2 = 64.25
    // Black and white are fixed points of the curve for both gammas.
    for (const BYTE* t : {two, half}) {
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(t[255], 255);
    }
}

TEST_F(Tone, EqualizeOfAnEmptyImageLeavesTheTable) {
    TestImage a;
    ImgSetSize(a.img, 0, 0, 24);
    BYTE table[768];
    // The fill value makes any write visible: with no pixels there is no share to compute, so all
    // three 256-byte channel tables must come back as they went in.
    std::memset(table, 0x5A, sizeof table);
    EqualizeCalc_(a.img, table);
    for (BYTE v : table)
        ASSERT_EQ(v, 0x5A);
}

TEST_F(Tone, EqualizeOf8BitsCountsPixelsByTheirPaletteColour) {
    // Greys 29 (one pixel) and 76 (two pixels): the curve is the share of
    // pixels up to each level, 255 x 1 / 3 = 85 and 255; the unused palette
    // entries count for nothing.
    TestImage a, b;
    MakeImage(a.img, 3, 1, 8, {Grey(29), Grey(76), Grey(76)});
    ImgEqualize(a.img, b.img);
    EXPECT_EQ(b.img.BitsPerPixel, 8);
    EXPECT_EQ(ColorsText(Colors(b.img)), ColorsText({Grey(85), Grey(255), Grey(255)}));
    // A coloured palette entry is counted by its luminance: red 255 is 76.
    TestImage c, d;
    MakeImage(c.img, 3, 1, 8, {Grey(29), Color(0, 0, 255), Grey(76)});
    ImgEqualize(c.img, d.img);
    // Red counts as level 76, so the curve is the same as above: 29 gives 85 and 76 gives 255. The
    // curve is then applied to each channel of the entry, where 0 stays 0 and 255 stays 255, so
    // red itself does not change.
    EXPECT_EQ(ColorsText(Colors(d.img)), ColorsText({Grey(85), Color(0, 0, 255), Grey(255)}));
}

} // namespace
