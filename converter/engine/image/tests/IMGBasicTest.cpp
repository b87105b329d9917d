/*
 * Checks the image record routines on tiny images whose result bytes can be worked out by hand:
 * depth conversion, colour counting and the set-up of image operations. MakeImage lays down the
 * source pixels, a routine runs, and the outcome is compared byte by byte, often with the geometry
 * fields as well. Ownership matters as much as pixels: MemCount and MemIsTracked show whether a
 * conversion, exchange or rotation left just the blocks it should. Refused calls run inside
 * MonitoredCatch, after which the error is read back. Tests must free their records, because the
 * ImageTest fixture fails a test that leaves tracked blocks.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/image/IMGBasic.h"
#include "converter/engine/image/ImgGeometry.h"
#include "converter/engine/image/tests/ImageTestSupport.h"

using namespace framemill;
using imagetest::Bytes;
using imagetest::ImageTest;
using imagetest::MakeImage;

namespace {

// ---------------------------------------------------------------------------
// Depth conversion

struct Colour {
    // Blue comes first, the byte order of 24-bit pixels and of palette entries here.
    BYTE b, g, r;
};

// Colours whose channels every depth holds exactly: multiples of 8.
const Colour kExact[] = {{0, 0, 0}, {248, 248, 248}, {8, 16, 24}, {200, 104, 56}, {0, 248, 0}, {136, 0, 240}};
constexpr int kExactCount = sizeof(kExact) / sizeof(kExact[0]);

// The pixel bytes of the exact colours in one depth; 8-bit pixels are the
// indices 0.. into a palette that holds the colours.
std::vector<BYTE> Encoded(LONG bits) {
    // Serves both as the source for a depth and as the expected result of converting to it, so
    // both sides of a comparison follow the same packing.
    std::vector<BYTE> out;
    for (int i = 0; i < kExactCount; ++i) {
        const Colour& c = kExact[i];
        switch (bits) {
        case 8:
            out.push_back(static_cast<BYTE>(i));
            break;
        case 15: {
            // Five bits a channel, low byte first. {8, 16, 24} has red 3, green 2, blue 1: 0xC00 +
            // 0x40 + 1 = 0x0C41, stored as 0x41, 0x0C.
            unsigned v = ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
            out.push_back(static_cast<BYTE>(v));
            out.push_back(static_cast<BYTE>(v >> 8));
            break;
        }
        case 16: {
            // Green has six bits here. A multiple of 8 leaves the lowest of them zero, so going
            // through 15 bits loses nothing: green 16 is 4 here and 2 there.
            unsigned v = ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3);
            out.push_back(static_cast<BYTE>(v));
            out.push_back(static_cast<BYTE>(v >> 8));
            break;
        }
        case 24:
            out.insert(out.end(), {c.b, c.g, c.r});
            break;
        case 32:
            // The fourth byte is compared too, so a conversion to 32 bits has to write zero there.
            out.insert(out.end(), {c.b, c.g, c.r, 0});
            break;
        }
    }
    return out;
}

// Builds a single row with one pixel per exact colour. At 8 bits the pixels are only indices, so
// the palette entries they point to must be filled in as well.
void MakeExact(Qimg& image, LONG bits) {
    MakeImage(image, kExactCount, 1, bits, Encoded(bits));
    if (bits == 8)
        for (int i = 0; i < kExactCount; ++i) {
            image.Palette[3 * i] = kExact[i].b;
            image.Palette[3 * i + 1] = kExact[i].g;
            image.Palette[3 * i + 2] = kExact[i].r;
        }
}

const LONG kDepths[] = {8, 15, 16, 24, 32};

class DepthConversion : public ImageTest, public ::testing::WithParamInterface<std::tuple<LONG, LONG>> {};

// Every pair of depths, into a second record and into the record itself.
TEST_P(DepthConversion, EveryPairKeepsExactColours) {
    auto [from, to] = GetParam();
    for (bool intoItself : {false, true}) {
        SCOPED_TRACE(intoItself ? "into itself" : "into another record");
        Qimg source, other;
        MakeExact(source, from);
        // In the second round both arguments of ImgConvBpp are the same record, and the checks
        // below read the converted source through this reference.
        Qimg& destination = intoItself ? source : other;
        ImgConvBpp(source, destination, to);
        EXPECT_EQ(destination.BitsPerPixel, to);
        EXPECT_EQ(destination.BytesPerPixel, (to + 7) / 8);
        EXPECT_EQ(destination.Width, kExactCount);
        EXPECT_EQ(destination.Height, 1);
        EXPECT_TRUE(MemIsTracked(destination.Pixels));
        // Where the optimiser puts a colour in the palette is not fixed, so each pixel is followed
        // through its index to the colour instead of comparing index bytes.
        if (to == 8) {
            // An optimised palette of these few colours holds each of them.
            for (int i = 0; i < kExactCount; ++i) {
                const BYTE* e = destination.Palette + 3 * destination.Pixels[i];
                EXPECT_EQ(e[0], kExact[i].b) << "pixel " << i;
                EXPECT_EQ(e[1], kExact[i].g) << "pixel " << i;
                EXPECT_EQ(e[2], kExact[i].r) << "pixel " << i;
            }
        } else {
            EXPECT_EQ(Bytes(destination), Encoded(to));
        }
        if (!intoItself && from != to) {
            EXPECT_EQ(Bytes(source), Encoded(from)) << "the source must stay as it was";
        }
        // In the into-itself round `other` was never given pixels, so ImgFree is also exercised on
        // an unused record.
        ImgFree(source);
        ImgFree(other);
    }
}

// Five depths against five give 25 pairs, equal depths included, and each pair runs both rounds of
// the test.
INSTANTIATE_TEST_SUITE_P(AllDepths, DepthConversion,
                         ::testing::Combine(::testing::ValuesIn(kDepths), ::testing::ValuesIn(kDepths)));

// One row of source pixels with the bytes expected after conversion. The width is not stored: the
// test derives it from the number of source bytes, which must therefore be a whole number of
// pixels.
struct LossyCase {
    const char* name;
    LONG from;
    std::vector<BYTE> source;
    LONG to;
    LONG option;
    std::vector<BYTE> expected;
};

class LossyConversion : public ImageTest, public ::testing::WithParamInterface<LossyCase> {};

TEST_P(LossyConversion, FollowsTheBitRules) {
    const LossyCase& c = GetParam();
    Qimg source, destination;
    // Rounding up makes 15 bits take two bytes. For grey24 the six source bytes at three a pixel
    // give a width of 2.
    LONG bytes = (c.from + 7) / 8;
    MakeImage(source, static_cast<LONG>(c.source.size()) / bytes, 1, c.from, c.source);
    ImgConvBppEx(source, destination, c.to, c.option);
    EXPECT_EQ(Bytes(destination), c.expected);
    ImgFree(source);
    ImgFree(destination);
}

// The name of a case becomes part of the gtest test name, so it must be unique and hold only
// letters, digits and underscores. In grey15 the black pixel gives 9, not 0, because the low bits
// are filled in: (7 + 14 + 7) div 3 = 9.
INSTANTIATE_TEST_SUITE_P(Values, LossyConversion,
                         ::testing::Values(
                             // 15 bits 0x7FFF is 248 in every channel (no bit replication).
                             LossyCase{"white15to24", 15, {0xff, 0x7f}, 24, 0, {248, 248, 248}},
                             LossyCase{"white15to32", 15, {0xff, 0x7f}, 32, 0, {248, 248, 248, 0}},
                             LossyCase{"white24to15", 24, {255, 255, 255}, 15, 0, {0xff, 0x7f}},
                             LossyCase{"white24to16", 24, {255, 255, 255}, 16, 0, {0xff, 0xff}},
                             LossyCase{"white32to16", 32, {255, 255, 255, 77}, 16, 0, {0xff, 0xff}},
                             LossyCase{"low24to15", 24, {7, 7, 7}, 15, 0, {0, 0}},
                             // 16 to 15 drops the lowest green bit; 15 to 16 adds a zero one.
                             LossyCase{"green16to15", 16, {0xe0, 0x07}, 15, 0, {0xe0, 0x03}},
                             LossyCase{"green15to16", 15, {0xe0, 0x03}, 16, 0, {0xc0, 0x07}},
                             LossyCase{"green16to24", 16, {0xe0, 0x07}, 24, 0, {0, 252, 0}},
                             LossyCase{"fourthByteIgnored", 32, {1, 2, 3, 99}, 24, 0, {1, 2, 3}},
                             // Grey: (red + green + blue) div 3.
                             LossyCase{"grey24", 24, {10, 20, 30, 255, 255, 255}, 8, 2, {20, 255}},
                             LossyCase{"grey32", 32, {10, 20, 30, 0}, 8, 4, {20}},
                             // 15 bits: red and blue v * 8 + 7, green v * 8 | 14: (255 + 254 + 255) div 3.
                             LossyCase{"grey15", 15, {0xff, 0x7f, 0, 0}, 8, 2, {254, 9}},
                             // 16 bits: green v * 4 | 6: (7 + 6 + 7) div 3 = 6 for black.
                             LossyCase{"grey16", 16, {0xff, 0xff, 0, 0}, 8, 2, {254, 6}}),
                         [](const auto& info) { return std::string(info.param.name); });

class DepthRecords : public ImageTest {};

// Entry i of the palette is the grey (i, i, i), so a pixel index is also its brightness. This is
// why the grey cases above can compare index bytes without looking at a palette.
TEST_F(DepthRecords, GreyConversionGivesTheGreyRamp) {
    Qimg source, grey;
    MakeImage(source, 1, 1, 24, {10, 20, 30});
    ImgConvBppEx(source, grey, 8, 2);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(grey.Palette[3 * i], i);
        EXPECT_EQ(grey.Palette[3 * i + 1], i);
        EXPECT_EQ(grey.Palette[3 * i + 2], i);
    }
    ImgFree(source);
    ImgFree(grey);
}

TEST_F(DepthRecords, OwnDepthLeavesTheRecordUntouched) {
    Qimg image;
    MakeImage(image, 2, 1, 24, {1, 2, 3, 4, 5, 6});
    // Comparing the pointer as well as the bytes catches a conversion that copies needlessly into
    // a new block.
    BYTE* before = image.Pixels;
    ImgConvBpp(image, image, 24);
    EXPECT_EQ(image.Pixels, before);
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{1, 2, 3, 4, 5, 6}));
    ImgFree(image);
}

TEST_F(DepthRecords, IntoItselfReplacesTheTrackedBlock) {
    Qimg image;
    MakeImage(image, 2, 1, 24, {8, 16, 24, 0, 0, 248});
    ImgConvBpp(image, image, 15);
    EXPECT_EQ(MemCount(), 1) << "the old block is freed";
    EXPECT_TRUE(MemIsTracked(image.Pixels));
    // Two pixels of two bytes, with no padding at the row end. The second pixel has red 248, so 31
    // << 10 = 0x7C00 is stored as 0x00, 0x7C.
    EXPECT_EQ(image.Size, 4);
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{0x41, 0x0c, 0x00, 0x7c}));
    ImgFree(image);
}

TEST_F(DepthRecords, AttachedPixelsConvertedIntoItselfStayTheOwners) {
    // A local array that the memory tracker knows nothing about. A nonzero Attached marks it as
    // borrowed, and ImgSetSize then describes its layout without allocating.
    BYTE theirs[6] = {10, 20, 30, 40, 50, 60};
    Qimg image;
    image.Pixels = theirs;
    image.Attached = -1;
    ImgSetSize(image, 2, 1, 24);
    EXPECT_EQ(image.Size, 6);
    ImgConvBpp(image, image, 32);
    // The converted pixels need 8 bytes, more than the borrowed 6, so they go to a new tracked
    // block that the record now owns. The array keeps its contents, and the final ImgFree brings
    // the count back to zero.
    EXPECT_EQ(image.Attached, 0);
    EXPECT_NE(image.Pixels, theirs);
    EXPECT_TRUE(MemIsTracked(image.Pixels));
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{10, 20, 30, 0, 40, 50, 60, 0}));
    EXPECT_EQ(theirs[0], 10);
    EXPECT_EQ(MemCount(), 1);
    ImgFree(image);
    EXPECT_EQ(MemCount(), 0);
}

TEST_F(DepthRecords, UnknownDepthIsAnError) {
    Qimg source, destination;
    MakeImage(source, 1, 1, 24, {1, 2, 3});
    // MonitoredCatch stops the error from leaving the test but keeps it readable, so family and
    // code can be checked afterwards.
    MonitoredCatch("test", [&] { ImgConvBpp(source, destination, 12); });
    EXPECT_EQ(ErrGetFamily(), kErrFamilyImage);
    EXPECT_EQ(ErrGetCode(), 1);
    ImgFree(source);
    ImgFree(destination);
}

TEST_F(DepthRecords, ExchangeKeepsEachBlockRegisteredWithItsRecord) {
    Qimg a, b;
    MakeImage(a, 1, 1, 24, {1, 2, 3});
    MakeImage(b, 2, 1, 8, {7, 8});
    BYTE* pa = a.Pixels;
    ImgXchg(a, b);
    EXPECT_EQ(b.Pixels, pa);
    EXPECT_EQ(a.Width, 2);
    EXPECT_EQ(b.BitsPerPixel, 24);
    // Each record can now resize its own block in place of allocating anew.
    ImgAlloc(b, 2, 1, 24);
    // Growing b from 3 to 6 bytes must not add a block: a third one would mean the old
    // registration had stayed with the other record.
    EXPECT_EQ(MemCount(), 2);
    ImgFree(a);
    ImgFree(b);
}

TEST_F(DepthRecords, CopyDuplicatesPixelsAndPalette) {
    Qimg source, copy;
    MakeImage(source, 3, 1, 8, {0, 1, 2});
    // Byte 5 is the last byte of entry 1, its red value, which marks the palette so that a copy of
    // the pixels alone would be noticed.
    source.Palette[5] = 99;
    ImgCopy(source, copy);
    EXPECT_NE(copy.Pixels, source.Pixels);
    EXPECT_EQ(Bytes(copy), Bytes(source));
    EXPECT_EQ(copy.Palette[5], 99);
    EXPECT_EQ(copy.BitsPerPixel, 8);
    ImgFree(source);
    ImgFree(copy);
}

TEST_F(DepthRecords, ExpandTo24AndLookUpTables) {
    BYTE two[2] = {0xff, 0x03}; // 15 bits: red 0, green 31, blue 31
    BYTE out[3];
    // With false the 15-bit pixel comes out red first, with true blue first. For three-byte input
    // true reverses the bytes.
    ImgExpandTo24(false, 2, 1, out, two);
    EXPECT_EQ(std::vector<BYTE>(out, out + 3), (std::vector<BYTE>{0, 248, 248}));
    ImgExpandTo24(true, 2, 1, out, two);
    EXPECT_EQ(std::vector<BYTE>(out, out + 3), (std::vector<BYTE>{248, 248, 0}));
    BYTE three[3] = {1, 2, 3};
    ImgExpandTo24(true, 3, 1, out, three);
    EXPECT_EQ(std::vector<BYTE>(out, out + 3), (std::vector<BYTE>{3, 2, 1}));

    BYTE tables[768];
    for (int i = 0; i < 256; ++i) {
        tables[i] = static_cast<BYTE>(i + 1);   // red
        tables[256 + i] = static_cast<BYTE>(i); // green
        tables[512 + i] = 0;                    // blue
    }
    BYTE pixel[3] = {50, 60, 70};
    // The tables lie red first while the pixel is blue first, so red 70 goes through the first
    // table to 71, green 60 stays, and blue 50 becomes 0.
    ImgApplyLUT(1, tables, out, pixel);
    EXPECT_EQ(std::vector<BYTE>(out, out + 3), (std::vector<BYTE>{0, 60, 71}));
}

// ---------------------------------------------------------------------------
// Colour counting

class ColourCount : public ImageTest {};

TEST_F(ColourCount, DuplicatesOverTwoFramesCountOnce) {
    Qimg first, second;
    MakeImage(first, 3, 1, 24, {0, 0, 255, 0, 255, 0, 0, 0, 255}); // red, green, red
    // The 9 is a fourth byte and must not make this green differ from the one in the first frame.
    MakeImage(second, 2, 1, 32, {0, 255, 0, 9, 255, 0, 0, 0});     // green, blue
    ImgColorsCount(first);
    ImgColorsCount(second);
    // Counting runs on over calls until ImgColorsDone returns the total and ends it, so the second
    // call finds nothing.
    EXPECT_EQ(ImgColorsDone(), 3);
    EXPECT_EQ(ImgColorsDone(), 0);
    ImgFree(first);
    ImgFree(second);
}

TEST_F(ColourCount, OneColourInTwoImagesIsOne) {
    Qimg a, b;
    MakeImage(a, 2, 1, 24, {5, 6, 7, 5, 6, 7});
    MakeImage(b, 1, 1, 24, {5, 6, 7});
    ImgColorsCount(a);
    ImgColorsCount(b);
    EXPECT_EQ(ImgColorsDone(), 1);
    ImgFree(a);
    ImgFree(b);
}

TEST_F(ColourCount, PaletteIndicesOfTheSameColourCountOnce) {
    Qimg image;
    MakeImage(image, 4, 1, 8, {3, 7, 3, 7});
    image.Palette[9] = image.Palette[21] = 40; // entries 3 and 7: blue 40
    ImgColorsCount(image);
    EXPECT_EQ(ImgColorsDone(), 1);
    ImgFree(image);
}

TEST_F(ColourCount, FifteenBitWhiteMeetsItsTwentyFourBitValue) {
    Qimg fifteen, sixteen, deep;
    MakeImage(fifteen, 2, 1, 15, {0xff, 0x7f, 0x00, 0x00});
    // Colours are compared as expanded 24-bit values. Six-bit green 63 becomes 252, not 248, so
    // 16-bit white stays apart from 15-bit white, and the four pixels hold three colours.
    MakeImage(sixteen, 1, 1, 16, {0xff, 0xff}); // 248, 252, 248
    MakeImage(deep, 1, 1, 24, {248, 248, 248});
    ImgColorsCount(fifteen);
    ImgColorsCount(sixteen);
    ImgColorsCount(deep);
    EXPECT_EQ(ImgColorsDone(), 3); // 248 grey, black, and 248/252/248
    ImgFree(fifteen);
    ImgFree(sixteen);
    ImgFree(deep);
}

TEST_F(ColourCount, ACounterReleasedByAFailedBlockStartsAfresh) {
    Qimg a, b;
    MakeImage(a, 2, 1, 24, {1, 1, 1, 2, 2, 2});
    MakeImage(b, 1, 1, 24, {3, 3, 3});
    MonitoredCatch("test", [&] {
        ImgColorsCount(a);
        // The error ends the block after the counter has been started inside it. The records were
        // allocated outside, so their two blocks survive, and the next count starts from nothing:
        // 1, not 3.
        ErrSet(kErrFamilyMemory, 1, __LINE__);
    });
    EXPECT_EQ(MemCount(), 2) << "the counter went with the failed block";
    ImgColorsCount(b);
    EXPECT_EQ(ImgColorsDone(), 1);
    ImgFree(a);
    ImgFree(b);
}

TEST_F(ColourCount, NeverStartedIsZero) {
    EXPECT_EQ(ImgColorsDone(), 0);
}

// ---------------------------------------------------------------------------
// Operations

class Operations : public ImageTest {};

TEST_F(Operations, NotInPlaceWithoutDestinationIsRefused) {
    Qimg source;
    MakeImage(source, 2, 2, 24, std::vector<BYTE>(12, 1));
    QimgOpInfo info;
    ImgInfo(info, kImgOpResize);
    QimgOpState state;
    // Only the missing destination is at issue; the state is never started, so no ImgDone follows.
    MonitoredCatch("test", [&] { ImgInitEx(info, state, &source, nullptr, 4, 4); });
    EXPECT_EQ(ErrGetFamily(), kErrFamilyImage);
    EXPECT_EQ(ErrGetCode(), 6);
    EXPECT_EQ(ErrGetText(), "Cannot initialize image function.");
    ImgFree(source);
}

TEST_F(Operations, SpriteAndInsertIntoThemselvesDoNothing) {
    Qimg image;
    MakeImage(image, 2, 1, 24, {1, 2, 3, 4, 5, 6});
    ImgInsert(image, image, 0, 0);
    ImgSprite(image, image, 0, 0, 0);
    EXPECT_TRUE(ErrNone());
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{1, 2, 3, 4, 5, 6}));
    ImgFree(image);
}

TEST_F(Operations, PaletteOperationChangesOnlyTheEntries) {
    Qimg source, destination;
    MakeImage(source, 3, 1, 8, {0, 5, 255});
    source.Palette[0] = 1;
    source.Palette[2] = 3;
    ImgSwapRB(source, destination);
    EXPECT_EQ(destination.BitsPerPixel, 8);
    // The indices stay as they are, while entry 0 changes from blue 1, red 3 to blue 3, red 1.
    EXPECT_EQ(Bytes(destination), (std::vector<BYTE>{0, 5, 255}));
    EXPECT_EQ(destination.Palette[0], 3);
    EXPECT_EQ(destination.Palette[2], 1);
    EXPECT_EQ(source.Palette[0], 1) << "the source palette is unchanged";
    ImgFree(source);
    ImgFree(destination);
}

TEST_F(Operations, WorkingDepthComesFromTheTable) {
    struct Case {
        LONG code;
        LONG sourceBits;
        LONG workBits;
    } cases[] = {
        {kImgOpFlipH, 8, 8},     {kImgOpFlipH, 16, 24}, {kImgOpFlipV, 15, 15}, {kImgOpFlipV, 32, 32},
        {kImgOpResample, 8, 24}, {19, 16, 16},          {19, 15, 24},          {1, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Qimg source, destination;
        ImgAlloc(source, 2, 2, c.sourceBits);
        QimgOpInfo info;
        ImgInfo(info, c.code);
        QimgOpState state;
        // ImgInfo must fill the operation's description before ImgInit reads it, and ImgDone
        // closes the state before the records are freed.
        ImgInit(info, state, &source, &destination);
        EXPECT_EQ(state.Src->BitsPerPixel, c.workBits);
        EXPECT_EQ(state.Dst->BitsPerPixel, c.workBits);
        // Two pixels a row: 4 bytes at 15 or 16 bits, 6 at 24, 8 at 32.
        EXPECT_EQ(state.SrcRowBytes, 2 * ((c.workBits + 7) / 8));
        ImgDone(state);
        EXPECT_EQ(destination.BitsPerPixel, c.workBits);
        ImgFree(source);
        ImgFree(destination);
    }
}

TEST_F(Operations, InPlaceNotAllowedWorksThroughATemporaryAndExchanges) {
    Qimg image;
    MakeImage(image, 2, 1, 24, {1, 2, 3, 4, 5, 6});
    ImgRotate(image, image, 1); // a quarter turn needs a second buffer
    EXPECT_EQ(image.Width, 1);
    EXPECT_EQ(image.Height, 2);
    // The row becomes a column with the left pixel on top, so the bytes keep their order and only
    // the width and height show the turn. A count of 1 shows the temporary is gone.
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(MemCount(), 1);
    ImgFree(image);
}

} // namespace
