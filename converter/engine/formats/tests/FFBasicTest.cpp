/*
 * Checks the helpers that the formats share: conversions between counts, seconds and bytes,
 * four-character codes, the depth an image is saved in, and the preparation of an image for
 * saving. The conversions and the depth lookup are compared with fixed values. The preparation
 * tests follow an image through FFInit, which either points the QffImg at the caller's image or
 * builds a padded or converted one, and then through FFDone. Refused images have to leave an error
 * and no image behind.
 */
#include <functional>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/image/IMGBasic.h"

using namespace framemill;

namespace {

using FFBasicTest = enginetest::EngineBaseTest;

// A count, rate or size that is zero or negative gives 0 rather than an error, so callers need no
// check of their own before dividing by a rate.
TEST_F(FFBasicTest, CountsSecondsAndBytesTruncate) {
    EXPECT_EQ(CountConvert(10, 30, 25), 8);   // 8.33
    EXPECT_EQ(CountConvert(10, 25, 30), 12);  // 12
    EXPECT_EQ(CountConvert(7, 29.97, 25), 5); // 5.84
    EXPECT_EQ(CountConvert(0, 30, 25), 0);
    EXPECT_EQ(CountConvert(10, 0, 25), 0);
    EXPECT_EQ(CountConvert(10, 30, -1), 0);
    EXPECT_EQ(SecToCount(1.999, 10), 19);
    EXPECT_EQ(SecToCount(2.0, 25), 50);
    EXPECT_EQ(SecToCount(0.0399, 25), 0);
    EXPECT_EQ(SecToCount(-1, 25), 0);
    EXPECT_DOUBLE_EQ(CountToSec(0, 25), 0);
    EXPECT_DOUBLE_EQ(CountToSec(50, 25), 2.0);
    EXPECT_DOUBLE_EQ(CountToSec(1, 3), 1.0 / 3);
    EXPECT_DOUBLE_EQ(CountToSec(10, 0), 0);
    EXPECT_EQ(CountToBytes(100, 4), 400);
    EXPECT_EQ(CountToBytes(-1, 4), 0);
    EXPECT_EQ(CountToBytes(100, 0), 0);
    EXPECT_EQ(SecToBytes(4, 1.5, 44100), 264600);
    // The fraction is dropped once, after the whole product. Cutting to whole samples first would
    // give 0.441, so 0 samples and 0 bytes.
    EXPECT_EQ(SecToBytes(4, 0.00001, 44100), 1); // 1.764
    EXPECT_EQ(SecToBytes(0, 1.5, 44100), 0);
    // Beyond 32 bits the result stays at the largest value instead of wrapping.
    EXPECT_EQ(SecToBytes(4, 1e9, 44100), 2147483647);
    EXPECT_EQ(CountConvert(2000000000, 1, 48000), 2147483647);
}

TEST_F(FFBasicTest, FourCharacterCodesPutTheFirstLetterLow) {
    // The letters are 0x63, 0x76, 0x69 and 0x64, so the first one ends up in the lowest byte.
    EXPECT_EQ(MakeFourCC('c', 'v', 'i', 'd'), 0x64697663u);
    EXPECT_EQ(FourCCToStr(0x64697663u), "cvid");
    EXPECT_EQ(FourCCToStr(MakeFourCC('D', 'I', 'B', ' ')), "DIB ");
    // Where char is signed, '\xFF' is -1. It has to be cut to a byte before it is combined, or its
    // sign would fill the upper three bytes.
    EXPECT_EQ(MakeFourCC('\xFF', 0, 0, 0), 255u);
}

TEST_F(FFBasicTest, SaveDepthsFollowTheTable) {
    struct Case {
        LONG id, bits, expected;
    };
    // Each row gives format id, depth of the image and depth to save. Some formats round up, such
    // as 7 turning 15 into 16, and others fall back to 24. Both 0 and kUnsetMark mean that no
    // picture can be saved: ids 12 and 4, one of each kind, are refused by FFInit further down.
    const Case cases[] = {
        {7, 15, 16}, {7, 16, 16},         {7, 8, 8},           {7, 32, 24},         {6, 15, 15},
        {6, 16, 24}, {3, 1, 24},          {5, 24, 8},          {8, 8, 24},          {2, 15, 24},
        {1, 15, 15}, {12, 24, 0},         {18, 8, 0},          {19, 16, 0},         {17, 8, 24},
        {14, 8, 8},  {10, 8, 8},          {13, 8, 24},         {15, 32, 24},        {11, 8, 24},
        {9, 15, 24}, {4, 24, kUnsetMark}, {16, 8, kUnsetMark}, {0, 24, kUnsetMark}, {20, 24, kUnsetMark},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FFSaveBpp(c.id, c.bits), c.expected) << c.id << "/" << c.bits;
}

} // namespace

namespace {

struct FFInitCase {
    const char* name;
    LONG formatId, width, height, bits, block;
    LONG wantWidth, wantHeight, wantBits;
    bool usesTemp;
};

// The values run from 1 to 250 and never reach 0, so a painted byte can't be mistaken for the
// black padding.
void Paint(Qimg& image) {
    for (LONG i = 0; i < image.Size; ++i)
        image.Pixels[i] = static_cast<BYTE>(1 + i % 250);
}

TEST_F(FFBasicTest, InitPadsAndConvertsTheImageToSave) {
    // Sizes are rounded up to whole blocks: with blocks of 16, 100 becomes 7 * 16 = 112 and 50
    // becomes 4 * 16 = 64, while 96 and 48 already fit.
    const FFInitCase cases[] = {
        {"pad to blocks of 16", 11, 100, 50, 24, 16, 112, 64, 24, true},
        {"already whole blocks", 11, 96, 48, 24, 16, 96, 48, 24, false},
        {"depth of the format", 7, 20, 20, 15, 1, 20, 20, 16, true},
        {"keeps what fits", 6, 20, 20, 15, 1, 20, 20, 15, false},
        {"pads and converts", 8, 10, 10, 8, 16, 16, 16, 24, true},
    };
    for (const FFInitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Qimg image;
        ImgAlloc(image, c.width, c.height, c.bits);
        Paint(image);
        QffImg ffi;
        FFInit(c.formatId, ffi, image, c.block);
        ASSERT_TRUE(ErrNone());
        ASSERT_NE(ffi.Image, nullptr);
        EXPECT_EQ(ffi.Image->Width, c.wantWidth);
        EXPECT_EQ(ffi.Image->Height, c.wantHeight);
        EXPECT_EQ(ffi.Image->BitsPerPixel, c.wantBits);
        EXPECT_EQ(ffi.TempUsed != 0, c.usesTemp);
        // When nothing has to change, ffi.Image is the caller's own image and not a copy, so that
        // image has to stay alive until FFDone.
        EXPECT_EQ(ffi.Image == &image, !c.usesTemp);
        // Bytes can be compared one to one only if the depth stayed the same, which leaves the
        // first case.
        if (c.usesTemp && c.bits == c.wantBits) {
            // The picture at the top left, black to the right and below.
            const LONG bpp = image.BytesPerPixel;
            const Qimg& out = *ffi.Image;
            for (LONG y = 0; y < out.Height; ++y)
                for (LONG x = 0; x < out.Width; ++x)
                    for (LONG b = 0; b < bpp; ++b) {
                        // Rows follow each other without filler bytes, so the offset is computed
                        // from each image's own width: a row takes 336 bytes in the padded image
                        // and 300 in the source.
                        const BYTE got = out.Pixels[(y * out.Width + x) * bpp + b];
                        const BYTE want = (x < image.Width && y < image.Height)
                                              ? image.Pixels[(y * image.Width + x) * bpp + b]
                                              : 0;
                        ASSERT_EQ(got, want) << x << "," << y;
                    }
        }
        // FFDone clears the pointer but leaves the caller's image alone, which is why it is freed
        // separately afterwards.
        FFDone(ffi);
        EXPECT_EQ(ffi.Image, nullptr);
        ImgFree(image);
    }
}

TEST_F(FFBasicTest, InitRefusesWhatCannotBeSaved) {
    struct Case {
        const char* name;
        LONG formatId, width, height;
    };
    // A width of 3 or 4097 lies just outside what can be saved. All four cases give the same
    // error, so a caller can't tell the reasons apart by the code.
    const Case cases[] = {{"too small", 3, 3, 10},
                          {"too large", 3, 4097, 10},
                          {"GIF is not saved", 4, 10, 10},
                          {"sound", 12, 10, 10}};
    for (const Case& c : cases) {
        Qimg image;
        ImgAlloc(image, c.width, c.height, 24);
        QffImg ffi;
        // Asked for again before each call that is meant to fail, so that the error stays readable
        // afterwards.
        MonCatchNext();
        FFInit(c.formatId, ffi, image, 1);
        EXPECT_EQ(ErrGetFamily(), 14) << c.name;
        EXPECT_EQ(ErrGetCode(), 1) << c.name;
        EXPECT_EQ(ffi.Image, nullptr);
        ErrClear();
        ImgFree(image);
    }
    // An image that was never allocated is refused with an error of the same family.
    Qimg none;
    QffImg ffi;
    MonCatchNext();
    FFInit(3, ffi, none, 1);
    EXPECT_EQ(ErrGetFamily(), 14);
    ErrClear();

    // Success clears an error left before.
    Qimg image;
    ImgAlloc(image, 8, 8, 24);
    ErrSet(8, 1);
    FFInit(3, ffi, image, 1);
    EXPECT_TRUE(ErrNone());
    FFDone(ffi);
    ImgFree(image);
}

} // namespace
