#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/image/IMGBasic.h"
#include "converter/engine/image/PalOpt.h"
#include "converter/engine/image/tests/ImageTestSupport.h"

using namespace framemill;
using imagetest::Bytes;
using imagetest::ImageTest;
using imagetest::MakeImage;

namespace {

using Entry = std::array<BYTE, 3>; // blue, green, red

Entry EntryAt(const Qimg& image, int index) {
    const BYTE* e = image.Palette + 3 * index;
    return {e[0], e[1], e[2]};
}

Entry Shown(const Qimg& indexed, LONG i) {
    return EntryAt(indexed, indexed.Pixels[i]);
}

class PaletteOptimiser : public ImageTest {};

TEST_F(PaletteOptimiser, FewColoursTakeTheLowPaletteDarkestFirst) {
    // Ten colours as blue, green, red; some channels below 4 and none a
    // multiple of 4, so the rounding down to the cell and the zeroing of
    // values below 4 both show.
    const Entry colours[10] = {{201, 199, 3},   {2, 3, 1},    {90, 13, 250},  {33, 66, 99},  {130, 7, 70},
                               {255, 254, 253}, {17, 170, 5}, {61, 181, 141}, {5, 250, 250}, {111, 222, 2}};
    std::vector<BYTE> bytes;
    for (const Entry& c : colours)
        bytes.insert(bytes.end(), c.begin(), c.end());
    Qimg source, indexed;
    MakeImage(source, 10, 1, 24, bytes);

    PalInit();
    PalCountColors(source);
    PalReduce(256);
    PalRemap(source, indexed, false);
    PalDone();

    auto reduced = [](BYTE v) { return static_cast<BYTE>(v < 4 ? 0 : 4 * (v / 4)); };
    std::set<Entry> expected, used;
    for (LONG i = 0; i < 10; ++i) {
        Entry want = {reduced(colours[i][0]), reduced(colours[i][1]), reduced(colours[i][2])};
        expected.insert(want);
        EXPECT_EQ(Shown(indexed, i), want) << "pixel " << i;
        used.insert(EntryAt(indexed, indexed.Pixels[i]));
        EXPECT_LT(indexed.Pixels[i], 10);
    }
    EXPECT_EQ(used, expected);
    // The entry nearest to black comes first; the rest of the palette is white.
    EXPECT_EQ(EntryAt(indexed, 0), (Entry{0, 0, 0}));
    for (int i = 10; i < 256; ++i)
        EXPECT_EQ(EntryAt(indexed, i), (Entry{255, 255, 255})) << "entry " << i;
    ImgFree(source);
    ImgFree(indexed);
}

// Reduces a four-colour image to the given count and returns the indices.
std::vector<BYTE> ReduceFourColours(LONG colours, Qimg& indexed) {
    Qimg source;
    MakeImage(source, 4, 1, 24, {0, 0, 0, 255, 255, 255, 0, 0, 250, 250, 0, 0});
    PalInit();
    PalCountColors(source);
    PalReduce(colours);
    PalRemap(source, indexed, false);
    PalDone();
    ImgFree(source);
    return Bytes(indexed);
}

TEST_F(PaletteOptimiser, ReduceToOneWorksAsTwo) {
    Qimg one, two, many, thousand;
    std::vector<BYTE> asOne = ReduceFourColours(1, one);
    std::vector<BYTE> asTwo = ReduceFourColours(2, two);
    EXPECT_EQ(asOne, asTwo);
    EXPECT_EQ(std::set<BYTE>(asOne.begin(), asOne.end()), (std::set<BYTE>{0, 1}));
    EXPECT_TRUE(std::equal(one.Palette, one.Palette + 768, two.Palette));
    // 1000 works as 256: all four colours keep entries of their own.
    std::vector<BYTE> asThousand = ReduceFourColours(1000, thousand);
    EXPECT_EQ(asThousand, ReduceFourColours(256, many));
    EXPECT_EQ(std::set<BYTE>(asThousand.begin(), asThousand.end()).size(), 4u);
    ImgFree(one);
    ImgFree(two);
    ImgFree(many);
    ImgFree(thousand);
}

TEST_F(PaletteOptimiser, FifteenBitAndTwentyFourBitWhiteShareACell) {
    Qimg fifteen, deep, a, b;
    MakeImage(fifteen, 1, 1, 15, {0xff, 0x7f});
    MakeImage(deep, 1, 1, 24, {248, 248, 248});
    PalInit();
    PalCountColors(fifteen);
    PalCountColors(deep);
    PalReduce(256);
    PalRemap(fifteen, a, false);
    PalRemap(deep, b, false);
    PalDone();
    EXPECT_EQ(a.Pixels[0], 0);
    EXPECT_EQ(b.Pixels[0], 0);
    EXPECT_EQ(EntryAt(a, 0), (Entry{248, 248, 248}));
    EXPECT_EQ(EntryAt(a, 1), (Entry{255, 255, 255})) << "one entry only";
    ImgFree(fifteen);
    ImgFree(deep);
    ImgFree(a);
    ImgFree(b);
}

// A colour never counted maps to the nearest entry, not to index 255 (which
// is white in a palette of fewer colours).
TEST_F(PaletteOptimiser, UncountedColourMapsToTheNearestEntry) {
    Qimg counted, other, indexed, other8, indexed8;
    MakeImage(counted, 3, 1, 24, {0, 0, 0, 255, 255, 255, 0, 0, 200});
    MakeImage(other, 3, 1, 24, {20, 20, 20, 230, 230, 230, 10, 10, 180});
    MakeImage(other8, 2, 1, 8, {1, 2});
    other8.Palette[3] = other8.Palette[4] = other8.Palette[5] = 24; // dark grey
    other8.Palette[8] = 170;                                        // red
    PalInit();
    PalCountColors(counted);
    PalReduce(256);
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dithered" : "plain");
        PalRemap(other, indexed, dither);
        EXPECT_EQ(Shown(indexed, 0), (Entry{0, 0, 0}));
        EXPECT_EQ(Shown(indexed, 1), (Entry{252, 252, 252}));
        EXPECT_EQ(Shown(indexed, 2), (Entry{0, 0, 200}));
    }
    PalRemap(other8, indexed8, false);
    EXPECT_EQ(Shown(indexed8, 0), (Entry{0, 0, 0}));
    EXPECT_EQ(Shown(indexed8, 1), (Entry{0, 0, 200}));
    PalDone();
    ImgFree(counted);
    ImgFree(other);
    ImgFree(indexed);
    ImgFree(other8);
    ImgFree(indexed8);
}

TEST_F(PaletteOptimiser, EightBitImagesAreCountedPerIndex) {
    Qimg source, indexed;
    MakeImage(source, 6, 1, 8, {4, 4, 4, 9, 9, 200});
    source.Palette[3 * 4 + 2] = 100; // entry 4 red
    source.Palette[3 * 9 + 1] = 100; // entry 9 green
    source.Palette[3 * 200] = 100;   // entry 200 blue
    ConvTo8bit(source, indexed, false);
    EXPECT_EQ(Shown(indexed, 0), (Entry{0, 0, 100}));
    EXPECT_EQ(Shown(indexed, 3), (Entry{0, 100, 0}));
    EXPECT_EQ(Shown(indexed, 5), (Entry{100, 0, 0}));
    EXPECT_EQ(indexed.Pixels[0], indexed.Pixels[2]);
    ImgFree(source);
    ImgFree(indexed);
}

// A working record released by a failed monitored block is forgotten, not
// used after it was freed.
TEST_F(PaletteOptimiser, ARecordReleasedByAFailedBlockIsNotUsed) {
    MonitoredCatch("test", [&] {
        PalInit();
        ErrSet(kErrFamilyMemory, 1, __LINE__);
    });
    EXPECT_EQ(MemCount(), 0);
    Qimg source, indexed;
    MakeImage(source, 1, 1, 24, {1, 2, 3});
    MonitoredCatch("test", [&] {
        PalCountColors(source);
        PalReduce(256);
    });
    EXPECT_EQ(ErrGetFamily(), kErrFamilyImage) << "no working record";
    // A new one works as usual.
    ConvTo8bit(source, indexed, false);
    EXPECT_EQ(EntryAt(indexed, indexed.Pixels[0]), (Entry{0, 0, 0}));
    ImgFree(source);
    ImgFree(indexed);
}

// One image converted on its own while a palette is being counted over
// many, and again while it is being applied: the longer sequence goes on
// with its own counts and palette.
TEST_F(PaletteOptimiser, ASingleConversionLeavesASequenceInProgressAlone) {
    Qimg first, second, other, alone;
    imagetest::MakePhoto(first, 32, 24, 1);
    imagetest::MakePhoto(second, 32, 24, 2);
    MakeImage(other, 2, 1, 24, {0, 0, 255, 255, 0, 0});
    auto sequence = [&](bool interrupted, Qimg& mapped) {
        PalInit();
        PalCountColors(first);
        if (interrupted)
            ConvTo8bit(other, alone, false);
        PalCountColors(second);
        PalReduce(256);
        if (interrupted)
            ConvTo8bit(other, alone, true);
        PalRemap(second, mapped, false);
        PalDone();
    };
    Qimg expected, got;
    sequence(false, expected);
    sequence(true, got);
    EXPECT_TRUE(ErrNone()) << ErrGetText();
    EXPECT_TRUE(std::equal(expected.Palette, expected.Palette + 768, got.Palette));
    EXPECT_EQ(Bytes(expected), Bytes(got));
    EXPECT_EQ(alone.BitsPerPixel, 8);
    for (Qimg* image : {&first, &second, &other, &alone, &expected, &got})
        ImgFree(*image);
}

TEST_F(PaletteOptimiser, RemapWithoutAWorkingRecordIsRefused) {
    Qimg source, indexed;
    MakeImage(source, 1, 1, 24, {1, 2, 3});
    MonitoredCatch("test", [&] { PalRemap(source, indexed, false); });
    EXPECT_EQ(ErrGetFamily(), kErrFamilyImage);
    ImgFree(source);
    ImgFree(indexed);
}

// The same picture shown through a fixed palette of 3 bits red, 3 green and
// 2 blue, the yardstick of the optimised one.
double FixedPalettePsnr(const Qimg& photo) {
    Qimg fixed;
    ImgAlloc(fixed, photo.Width, photo.Height, 8);
    for (int i = 0; i < 256; ++i) {
        fixed.Palette[3 * i] = static_cast<BYTE>((i & 3) * 255 / 3);
        fixed.Palette[3 * i + 1] = static_cast<BYTE>(((i >> 2) & 7) * 255 / 7);
        fixed.Palette[3 * i + 2] = static_cast<BYTE>((i >> 5) * 255 / 7);
    }
    for (LONG i = 0; i < photo.Width * photo.Height; ++i) {
        const BYTE* p = photo.Pixels + 3 * i;
        int r = (p[2] * 7 + 127) / 255, g = (p[1] * 7 + 127) / 255, b = (p[0] * 3 + 127) / 255;
        fixed.Pixels[i] = static_cast<BYTE>((r << 5) | (g << 2) | b);
    }
    double psnr = imagetest::Psnr(photo, fixed);
    ImgFree(fixed);
    return psnr;
}

// A photographic picture (gradients plus noise) reduced to 256 colours: the
// median cut runs, and the result stays close to the original. Measured:
// 28.8 dB plain and 28.1 dB dithered (dithering trades PSNR for smoother
// gradients); the fixed 3-3-2 palette gives 23.8 dB. The floors are 27 and
// 26 dB, and the optimiser must beat the fixed palette by 3 dB.
TEST_F(PaletteOptimiser, PhotographReducedTo256Colours) {
    Qimg photo;
    imagetest::MakePhoto(photo, 192, 144, 7);
    std::vector<BYTE> original = Bytes(photo);
    double fixedPsnr = FixedPalettePsnr(photo);
    std::printf("PSNR fixed 3-3-2 palette: %.2f dB\n", fixedPsnr);
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dithered" : "plain");
        Qimg indexed;
        ConvTo8bit(photo, indexed, dither);
        EXPECT_EQ(indexed.BitsPerPixel, 8);
        EXPECT_EQ(indexed.Width, 192);
        double psnr = imagetest::Psnr(photo, indexed);
        RecordProperty(dither ? "psnr_dithered" : "psnr_plain", std::to_string(psnr));
        std::printf("PSNR %s: %.2f dB\n", dither ? "dithered" : "plain", psnr);
        EXPECT_GT(psnr, dither ? 26.0 : 27.0);
        EXPECT_GT(psnr, fixedPsnr + 3.0);
        std::set<BYTE> used(indexed.Pixels, indexed.Pixels + indexed.Width * indexed.Height);
        EXPECT_GT(used.size(), 200u) << "the median cut fills the palette";
        EXPECT_EQ(Bytes(photo), original) << "the source is not changed by the remap";
        ImgFree(indexed);
    }
    ImgFree(photo);
}

TEST_F(PaletteOptimiser, DepthConversionOptionOneDithers) {
    Qimg photo, plain, dithered;
    imagetest::MakePhoto(photo, 64, 48, 3);
    ImgConvBppEx(photo, plain, 8, 0);
    ImgConvBppEx(photo, dithered, 8, 1);
    EXPECT_TRUE(std::equal(plain.Palette, plain.Palette + 768, dithered.Palette)) << "same palette";
    EXPECT_NE(Bytes(plain), Bytes(dithered)) << "different mapping";
    ImgFree(photo);
    ImgFree(plain);
    ImgFree(dithered);
}

TEST_F(PaletteOptimiser, RemapIntoItself) {
    Qimg image;
    MakeImage(image, 2, 1, 24, {0, 0, 0, 255, 255, 255});
    ConvTo8bit(image, image, false);
    EXPECT_EQ(image.BitsPerPixel, 8);
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{0, 1}));
    EXPECT_EQ(EntryAt(image, 1), (Entry{252, 252, 252}));
    EXPECT_EQ(MemCount(), 1);
    ImgFree(image);
}

} // namespace
