/*
 * Checks the geometric image operations by feeding them tiny pictures whose pixel values encode
 * their own position, so the output bytes reveal which source pixel landed where. Small builders
 * make the 8-bit, 24-bit, grey and sprite sources, and tables of cases drive the resize, resample
 * and insert or sprite tests through gtest parameters. Larger resamples are compared with computed
 * means or recorded hashes instead. Refused input runs inside MonitoredCatch, after which the test
 * reads the error family and code. Images are freed by hand before a test ends, because the
 * fixture expects no tracked block to remain.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/image/HavCodec.h"
#include "converter/engine/image/IMGBasic.h"
#include "converter/engine/image/ImgGeometry.h"
#include "converter/engine/image/tests/ImageTestSupport.h"

using namespace framemill;
using imagetest::Bytes;
using imagetest::ImageTest;
using imagetest::MakeImage;
using imagetest::Noise;
using imagetest::Pixel;

namespace {

// An 8-bit image whose pixel (x, y) is x + 16 y, so a result tells which
// source pixel each of its pixels came from.
void MakeIndexed(Qimg& image, LONG width, LONG height) {
    // The value stays unique only up to 16 columns and 16 rows: pixel (2, 1) is 18, but x = 16 in
    // row 0 would equal x = 0 in row 1, and y = 16 would wrap in the byte.
    std::vector<BYTE> bytes;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            bytes.push_back(static_cast<BYTE>(x + 16 * y));
    MakeImage(image, width, height, 8, bytes);
}

// ---------------------------------------------------------------------------
// Nearest-pixel resize

struct ResizeCase {
    // Becomes the last part of the test name through the lambda of the instantiation, so it must
    // be unique in its table and hold only characters gtest accepts there.
    const char* name;
    LONG sw, sh, w, h;
    std::vector<BYTE> columns; // source column of each destination column
    std::vector<BYTE> rows;    // source row of each destination row
};

class Resize : public ImageTest, public ::testing::WithParamInterface<ResizeCase> {};

// The same at 24 bits: pixel (x, y) is blue x, green y, red x + 16 y.
void MakeIndexed24(Qimg& image, LONG width, LONG height) {
    std::vector<BYTE> bytes;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            bytes.insert(bytes.end(),
                         {static_cast<BYTE>(x), static_cast<BYTE>(y), static_cast<BYTE>(x + 16 * y)});
    MakeImage(image, width, height, 24, bytes);
}

// Columns and rows are chosen independently, so two short lists describe the whole result: the
// pixel at (x, y) must be source pixel (columns[x], rows[y]). Running the same table at 8 and 24
// bits shows that the choice does not depend on the pixel size.
TEST_P(Resize, TakesTheNearestSourcePixels) {
    const ResizeCase& c = GetParam();
    for (LONG bits : {8, 24}) {
        SCOPED_TRACE(bits);
        Qimg source, result;
        if (bits == 8)
            MakeIndexed(source, c.sw, c.sh);
        else
            MakeIndexed24(source, c.sw, c.sh);
        ImgResize(source, result, c.w, c.h);
        // The size is asserted, not just expected, because the loops below index the result by the
        // requested width and height and would read outside a smaller buffer.
        ASSERT_EQ(result.Width, c.w);
        ASSERT_EQ(result.Height, c.h);
        EXPECT_EQ(result.BitsPerPixel, bits);
        for (LONG y = 0; y < c.h; ++y)
            for (LONG x = 0; x < c.w; ++x) {
                BYTE sx = c.columns[x], sy = c.rows[y];
                if (bits == 8)
                    EXPECT_EQ(result.Pixels[y * c.w + x], sx + 16 * sy) << x << "," << y;
                else
                    EXPECT_EQ(Pixel(result, x, y),
                              (std::vector<BYTE>{sx, sy, static_cast<BYTE>(sx + 16 * sy)}))
                        << x << "," << y;
            }
        ImgFree(source);
        ImgFree(result);
    }
}

// The expected positions follow i * source / destination, but round differently by direction.
// Reductions round halves up: five to two gives 0 and 2.5, so columns 0 and 3; six rows to four
// gives 0, 1.5, 3 and 4.5, so rows 0, 2, 3 and 5. Enlargements truncate: three rows to seven gives
// 0, 0.43, 0.86, 1.29, 1.71, 2.14 and 2.57, so rows 0, 0, 0, 1, 1, 2, 2.
INSTANTIATE_TEST_SUITE_P(
    Table, Resize,
    ::testing::Values(ResizeCase{"wider", 4, 1, 8, 1, {0, 0, 1, 1, 2, 2, 3, 3}, {0}},
                      ResizeCase{"narrower", 4, 1, 2, 1, {0, 2}, {0}},
                      ResizeCase{"threeToTwo", 3, 1, 2, 1, {0, 2}, {0}},
                      ResizeCase{"fiveToTwo", 5, 1, 2, 1, {0, 3}, {0}},
                      ResizeCase{"sixRowsToFour", 1, 6, 1, 4, {0}, {0, 2, 3, 5}},
                      ResizeCase{"fourRowsToEight", 1, 4, 1, 8, {0}, {0, 0, 1, 1, 2, 2, 3, 3}},
                      ResizeCase{"threeRowsToSeven", 2, 3, 3, 7, {0, 0, 1}, {0, 0, 0, 1, 1, 2, 2}},
                      ResizeCase{"same", 3, 2, 3, 2, {0, 1, 2}, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

class Geometry : public ImageTest {};

TEST_F(Geometry, ResizeRefusesAnEmptySize) {
    Qimg source, result;
    MakeIndexed(source, 2, 2);
    // One zero side is enough for a refusal, even though the height of 5 is usable.
    MonitoredCatch("test", [&] { ImgResize(source, result, 0, 5); });
    EXPECT_EQ(ErrGetFamily(), kErrFamilyImage);
    EXPECT_EQ(ErrGetCode(), 6);
    ImgFree(source);
    ImgFree(result);
}

TEST_F(Geometry, ResizeIntoItselfAndOfFifteenBits) {
    Qimg image;
    MakeIndexed(image, 4, 1);
    ImgResize(image, image, 8, 1);
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{0, 0, 1, 1, 2, 2, 3, 3}));
    // One live image must mean one tracked block: the four-pixel buffer has to be released when
    // the eight-pixel one takes its place.
    EXPECT_EQ(MemCount(), 1);
    Qimg fifteen, result;
    // The bytes are little-endian words, 0x7fff and 0x0000. A full 5-bit channel is 31 and becomes
    // 31 * 8 = 248 in the 24-bit result, not 255.
    MakeImage(fifteen, 2, 1, 15, {0xff, 0x7f, 0x00, 0x00});
    ImgResize(fifteen, result, 4, 1);
    EXPECT_EQ(result.BitsPerPixel, 24);
    EXPECT_EQ(Bytes(result), (std::vector<BYTE>{248, 248, 248, 248, 248, 248, 0, 0, 0, 0, 0, 0}));
    ImgFree(image);
    ImgFree(fifteen);
    ImgFree(result);
}

// ---------------------------------------------------------------------------
// Filtered resample

// A 24-bit image from grey values (every channel the same).
void MakeGrey(Qimg& image, LONG width, LONG height, const std::vector<BYTE>& values) {
    // The value list runs row by row from the top and must hold width * height entries, since
    // nothing here pads or checks it.
    std::vector<BYTE> bytes;
    for (BYTE v : values)
        bytes.insert(bytes.end(), {v, v, v});
    MakeImage(image, width, height, 24, bytes);
}

std::vector<BYTE> Greys(const Qimg& image) {
    std::vector<BYTE> out;
    // Steps 3 bytes per pixel with no row padding, so it fits 24-bit images only. The channel
    // check is an EXPECT, so a mismatch is reported while the list is still completed from the
    // blue bytes.
    for (LONG i = 0; i < image.Width * image.Height; ++i) {
        const BYTE* p = image.Pixels + 3 * i;
        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
        out.push_back(p[0]);
    }
    return out;
}

struct ResampleCase {
    const char* name;
    LONG sw, sh;
    // One grey value per pixel, row by row; the expected list below has the same layout at the new
    // size.
    std::vector<BYTE> source;
    LONG w, h;
    std::vector<BYTE> expected;
};

class Resample : public ImageTest, public ::testing::WithParamInterface<ResampleCase> {};

TEST_P(Resample, FiltersAsTheStepsSay) {
    const ResampleCase& c = GetParam();
    Qimg source, result;
    MakeGrey(source, c.sw, c.sh, c.source);
    ImgResample(source, result, c.w, c.h);
    EXPECT_EQ(result.Width, c.w);
    EXPECT_EQ(result.Height, c.h);
    EXPECT_EQ(result.BitsPerPixel, 24);
    EXPECT_EQ(Greys(result), c.expected);
    ImgFree(source);
    ImgFree(result);
}

// The means are truncated, as in 20 and 41 giving 30. Two rows to eight shows the order of the
// passes: the bottom-up pass turns 10, 21 into 10, 10, 15, 21, and the top-down pass then puts
// after each row its mean with the next, giving 10, 10, 10, 12, 15, 18, 21, 21. Swapping the
// directions would move the duplicated row to the other end.
INSTANTIATE_TEST_SUITE_P(
    Table, Resample,
    ::testing::Values(
        // Box averages: pixels 0+1, 2, 3+4, 5 (truncated means).
        ResampleCase{"sixToFour", 6, 1, {10, 20, 30, 40, 50, 61}, 4, 1, {15, 30, 45, 61}},
        ResampleCase{"sixRowsToFour", 1, 6, {10, 20, 30, 40, 50, 61}, 1, 4, {15, 30, 45, 61}},
        // Missing pixels are the means of their neighbours.
        ResampleCase{"threeToFive", 3, 1, {10, 20, 41}, 5, 1, {10, 15, 20, 30, 41}},
        // Doubling: each pixel followed by the mean with the next; the last by itself.
        ResampleCase{"twoToFour", 2, 1, {10, 21}, 4, 1, {10, 15, 21, 21}},
        ResampleCase{"threeRowsToFive", 1, 3, {10, 20, 41}, 1, 5, {10, 15, 20, 30, 41}},
        // A bottom-up doubling pass puts a copy of the first row on top.
        ResampleCase{"twoRowsToFour", 1, 2, {10, 21}, 1, 4, {10, 10, 15, 21}},
        // Then a top-down doubling pass.
        ResampleCase{"twoRowsToEight", 1, 2, {10, 21}, 1, 8, {10, 10, 10, 12, 15, 18, 21, 21}},
        ResampleCase{"same", 2, 2, {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reductions of 256 and more pixels into one give the true (truncated)
// mean; a count of 8 bits would wrap to 0 at 256.
TEST_F(Geometry, ResampleLargeReductionsGiveTheTrueMean) {
    struct Case {
        // Single rows and single columns exercise one direction alone, 256 sits exactly on the
        // wrap of a byte counter, and 300 x 300 reduces in both directions.
        LONG sw, sh;
    } cases[] = {{1000, 1}, {1, 1000}, {256, 1}, {1, 256}, {300, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh));
        Qimg source, result;
        ImgAlloc(source, c.sw, c.sh, 24);
        Noise noise(c.sw * 7 + c.sh);
        unsigned long long sums[3] = {0, 0, 0};
        for (LONG i = 0; i < c.sw * c.sh; ++i)
            for (int ch = 0; ch < 3; ++ch) {
                // The lower bound differs by channel (0, 40, 80), so the means lie near 127, 147
                // and 167 and a mixed-up channel shows. The sums are gathered while the noise is
                // drawn, so they describe exactly the bytes stored.
                BYTE v = static_cast<BYTE>(noise.Range(ch * 40, 255));
                source.Pixels[3 * i + ch] = v;
                sums[ch] += v;
            }
        ImgResample(source, result, 1, 1);
        ASSERT_EQ(result.Size, 3);
        for (int ch = 0; ch < 3; ++ch) {
            if (c.sw == 1 || c.sh == 1) {
                // With only one direction to reduce there is a single truncation, so the result
                // must equal the integer quotient exactly.
                EXPECT_EQ(result.Pixels[ch], sums[ch] / (c.sw * c.sh)) << "channel " << ch;
            } else {
                // Column means first, then their mean: each truncation loses
                // less than one.
                double mean = static_cast<double>(sums[ch]) / (c.sw * c.sh);
                // Two truncations, each losing less than one, keep the result within 2 of the real
                // mean, which is why this branch cannot ask for equality.
                EXPECT_NEAR(result.Pixels[ch], mean, 2.0) << "channel " << ch;
            }
        }
        ImgFree(source);
        ImgFree(result);
    }
}

// Resampling pictures of video sizes, and of sizes that exercise every
// pass, gives exactly the pixels it gave when the rules were first built
// (an FNV-1a hash of the result; the source is seeded noise with smooth
// stretches). Any speed-up must leave these alone.
TEST_F(Geometry, ResampledPicturesKeepTheirPixels) {
    // Source and target sizes. The hash belongs to this exact pair, because the noise seed below
    // is made from the source width and the target height.
    struct Case {
        LONG sw, sh, w, h;
        unsigned long long hash;
    } cases[] = {
        {720, 576, 640, 480, 1594865574589649908ull}, {720, 576, 352, 288, 15755933960289037628ull},
        {640, 480, 720, 576, 12387230465221539184ull}, {100, 80, 333, 250, 8610009164127892634ull},
        {64, 48, 64, 200, 5648442862053325648ull},    {200, 1, 37, 1, 10526695063621010859ull},
        {17, 300, 5, 45, 18263390067943108542ull},     {33, 7, 301, 7, 6694298008087290115ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        Qimg source, result;
        ImgAlloc(source, c.sw, c.sh, 24);
        Noise noise(static_cast<unsigned>(c.sw * 31 + c.h));
        // Runs of 97 bytes: the first of every three is noise, the other two a slow ramp. Bytes 0
        // to 96 are noise, 97 to 290 climb from 7 to 22, and noise resumes at 291. Noise is drawn
        // only inside noise runs, so any change to the run length, the ramp or the seed
        // invalidates the recorded hashes.
        for (LONG i = 0; i < source.Size; ++i)
            source.Pixels[i] = (i / 97) % 3 == 0 ? static_cast<BYTE>(noise.Range(0, 255)) : static_cast<BYTE>(i / 13);
        ImgResample(source, result, c.w, c.h);
        // The hash covers the pixel bytes but not the shape, so width and height are checked
        // separately.
        ASSERT_EQ(result.Width, c.w);
        ASSERT_EQ(result.Height, c.h);
        // The recorded values hold only for this start value and multiplier; the arithmetic wraps
        // at 64 bits, as unsigned types do.
        unsigned long long hash = 1469598103934665603ull;
        for (LONG i = 0; i < result.Size; ++i)
            hash = (hash ^ result.Pixels[i]) * 1099511628211ull;
        EXPECT_EQ(hash, c.hash);
        ImgFree(source);
        ImgFree(result);
    }
}

TEST_F(Geometry, ResampleOfEightBitsIsTwentyFourBitsAndWorksInPlace) {
    Qimg image;
    MakeImage(image, 2, 1, 8, {0, 1});
    // Bytes 3 to 5 are palette entry 1, now grey 100, while entry 0 is expected to be black. The
    // resample must average colours, not indexes: black and 100 give 50, where the mean of indexes
    // 0 and 1 would truncate to 0.
    image.Palette[3] = image.Palette[4] = image.Palette[5] = 100;
    ImgResample(image, image, 4, 1);
    EXPECT_EQ(image.BitsPerPixel, 24);
    EXPECT_EQ(Greys(image), (std::vector<BYTE>{0, 50, 100, 100}));
    Qimg deep;
    MakeGrey(deep, 3, 1, {10, 20, 41});
    ImgResample(deep, deep, 5, 1);
    EXPECT_EQ(Greys(deep), (std::vector<BYTE>{10, 15, 20, 30, 41}));
    // Two images are alive, so two blocks may be tracked; a third would be a source buffer left
    // behind by an in-place call.
    EXPECT_EQ(MemCount(), 2);
    ImgFree(image);
    ImgFree(deep);
}

// ---------------------------------------------------------------------------
// Rotation, flips, swap, crop

TEST_F(Geometry, RotationSizes) {
    struct Case {
        // Codes 1 and 3 exchange the sides. Code 2 keeps them, and so do 0 and 7, which shows that
        // a code outside 1 to 3 leaves the size as it was.
        LONG code, w, h;
    } cases[] = {{1, 480, 640}, {3, 480, 640}, {2, 640, 480}, {0, 640, 480}, {7, 640, 480}};
    for (const Case& c : cases) {
        LONG w, h;
        ImgRotateSize(640, 480, c.code, w, h);
        EXPECT_EQ(w, c.w) << c.code;
        EXPECT_EQ(h, c.h) << c.code;
    }
}

TEST_F(Geometry, RotationMovesEveryPixel) {
    struct Case {
        // The source rows are 0, 1, 2 and 16, 17, 18. Turned clockwise they become three rows of
        // two: 16, 0, then 17, 1, then 18, 2.
        LONG code, w, h;
        std::vector<BYTE> expected;
    } cases[] = {
        {1, 2, 3, {16, 0, 17, 1, 18, 2}}, // clockwise: the bottom-left pixel goes top-left
        {3, 2, 3, {2, 18, 1, 17, 0, 16}}, // anticlockwise
        {2, 3, 2, {18, 17, 16, 2, 1, 0}}, // half turn
        {0, 3, 2, {0, 1, 2, 16, 17, 18}}, // copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        for (bool intoItself : {false, true}) {
            Qimg source, other;
            MakeIndexed(source, 3, 2);
            // In the second round the result is the source itself, so a rotation that wrote pixels
            // before reading them all would spoil its own input. The unused image stays empty, and
            // freeing both covers either round.
            Qimg& result = intoItself ? source : other;
            ImgRotate(source, result, c.code);
            EXPECT_EQ(result.Width, c.w);
            EXPECT_EQ(result.Height, c.h);
            EXPECT_EQ(Bytes(result), c.expected);
            ImgFree(source);
            ImgFree(other);
        }
    }
}

TEST_F(Geometry, FlipsSeparateAndInPlace) {
    for (bool intoItself : {false, true}) {
        Qimg source, other;
        MakeIndexed(source, 3, 3);
        Qimg& result = intoItself ? source : other;
        ImgFlipV(source, result);
        EXPECT_EQ(Bytes(result), (std::vector<BYTE>{32, 33, 34, 16, 17, 18, 0, 1, 2}));
        // This flip works in place in both rounds and starts from the vertically flipped picture,
        // so the expected bytes are those of a half turn: 34 down to 0.
        ImgFlipH(result, result);
        EXPECT_EQ(Bytes(result), (std::vector<BYTE>{34, 33, 32, 18, 17, 16, 2, 1, 0}));
        ImgFree(source);
        ImgFree(other);
    }
    // A vertical flip keeps 15 bits; a horizontal one works in 24.
    Qimg fifteen, flipped;
    // A white pixel followed by a black one; after the horizontal flip the white one comes second,
    // as 248 in each channel.
    MakeImage(fifteen, 2, 1, 15, {0xff, 0x7f, 0x00, 0x00});
    ImgFlipV(fifteen, flipped);
    EXPECT_EQ(flipped.BitsPerPixel, 15);
    ImgFlipH(fifteen, flipped);
    EXPECT_EQ(flipped.BitsPerPixel, 24);
    EXPECT_EQ(Bytes(flipped), (std::vector<BYTE>{0, 0, 0, 248, 248, 248}));
    ImgFree(fifteen);
    ImgFree(flipped);
}

TEST_F(Geometry, SwapRedAndBlue) {
    Qimg image;
    MakeImage(image, 2, 1, 24, {1, 2, 3, 4, 5, 6});
    // Only the outer bytes of a pixel trade places: 1, 2, 3 becomes 3, 2, 1 and the green byte
    // stays.
    ImgSwapRB(image, image);
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{3, 2, 1, 6, 5, 4}));
    ImgFree(image);
}

TEST_F(Geometry, CropCutsToTheSource) {
    struct Case {
        LONG x, y, w, h;
        // The size left after cutting. Asking for 10 x 10 at (2, 1) of a 4 x 4 source leaves 4 - 2
        // = 2 columns and 4 - 1 = 3 rows, starting with pixel 2 + 16 = 18.
        LONG rw, rh;
        std::vector<BYTE> expected;
    } cases[] = {
        {1, 1, 2, 2, 2, 2, {17, 18, 33, 34}},
        {2, 1, 10, 10, 2, 3, {18, 19, 34, 35, 50, 51}}, // cut at the right and bottom
        {0, 3, 4, 1, 4, 1, {48, 49, 50, 51}},
    };
    for (const Case& c : cases) {
        for (bool intoItself : {false, true}) {
            Qimg source, other;
            MakeIndexed(source, 4, 4);
            Qimg& result = intoItself ? source : other;
            ImgCrop(source, result, c.x, c.y, c.w, c.h);
            EXPECT_EQ(result.Width, c.rw);
            EXPECT_EQ(result.Height, c.rh);
            EXPECT_EQ(Bytes(result), c.expected);
            if (intoItself) {
                // Size still counts the 4 x 4 source after an in-place crop, even when only 2 x 2
                // pixels remain. The picture's extent must therefore be taken from Width and
                // Height, not from Size.
                EXPECT_EQ(result.Size, 16) << "cropping in place keeps the buffer";
            }
            ImgFree(source);
            ImgFree(other);
        }
    }
    Qimg source, result;
    MakeIndexed(source, 4, 4);
    // Position 4 is the first one outside, since the last column and row are 3. Neither call may
    // raise an error or give the result a buffer, which is why only the source is freed.
    ImgCrop(source, result, 4, 0, 2, 2);
    ImgCrop(source, result, 0, 4, 2, 2);
    EXPECT_FALSE(ImgAssigned(result)) << "a position outside the source does nothing";
    EXPECT_TRUE(ErrNone());
    ImgFree(source);
}

// ---------------------------------------------------------------------------
// Insert and sprite

struct PutCase {
    const char* name;
    LONG x, y;
    // Zero in both means that nothing is copied.
    LONG columns, rows; // size of the copied block
};

class InsertAndSprite : public ImageTest, public ::testing::WithParamInterface<PutCase> {};

// A 4 x 3 source into a 10 x 8 destination of grey 7; source pixels
// (1, 1) and (3, 0) are black, the key colour of the sprite.
void MakeSource(Qimg& source) {
    std::vector<BYTE> bytes;
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 4; ++x) {
            // The other pixels run from 100 to 123 with half of that as green, so none of them can
            // be mistaken for the key colour 0 or the background 7.
            bool key = (x == 1 && y == 1) || (x == 3 && y == 0);
            BYTE v = key ? 0 : static_cast<BYTE>(100 + 10 * y + x);
            bytes.insert(bytes.end(), {v, static_cast<BYTE>(v / 2), v});
        }
    MakeImage(source, 4, 3, 24, bytes);
}

TEST_P(InsertAndSprite, ClipAtEveryEdge) {
    const PutCase& c = GetParam();
    for (bool sprite : {false, true}) {
        SCOPED_TRACE(sprite ? "sprite" : "insert");
        Qimg source, destination;
        MakeSource(source);
        // 240 bytes are 10 * 8 pixels of 3 bytes.
        MakeImage(destination, 10, 8, 24, std::vector<BYTE>(240, 7));
        if (sprite)
            ImgSprite(source, destination, c.x, c.y, 0);
        else
            ImgInsert(source, destination, c.x, c.y);
        for (LONG y = 0; y < 8; ++y)
            for (LONG x = 0; x < 10; ++x) {
                // With zero columns or rows this is false everywhere, so those cases demand an
                // untouched destination.
                bool inside = x >= c.x && x < c.x + c.columns && y >= c.y && y < c.y + c.rows;
                std::vector<BYTE> want = {7, 7, 7};
                if (inside) {
                    std::vector<BYTE> s = Pixel(source, x - c.x, y - c.y);
                    // A key pixel of a sprite lets the 7 beneath show through; a plain insert
                    // copies black like any other colour.
                    if (!(sprite && s == std::vector<BYTE>{0, 0, 0}))
                        want = s;
                }
                EXPECT_EQ(Pixel(destination, x, y), want) << x << "," << y;
            }
        ImgFree(source);
        ImgFree(destination);
    }
}

// The block sizes are what fits: at x = 8, 10 - 8 = 2 columns remain, and at y = 6, 8 - 6 = 2
// rows. A negative position is not clipped on the left but copies nothing, although three columns
// would overlap at x = -1.
INSTANTIATE_TEST_SUITE_P(Positions, InsertAndSprite,
                         ::testing::Values(PutCase{"topLeft", 0, 0, 4, 3}, PutCase{"inside", 3, 2, 4, 3},
                                           PutCase{"bottomRightExactly", 6, 5, 4, 3},
                                           PutCase{"rightEdge", 8, 2, 2, 3},
                                           PutCase{"bottomEdge", 3, 6, 4, 2}, PutCase{"corner", 9, 7, 1, 1},
                                           PutCase{"atWidth", 10, 0, 0, 0}, PutCase{"atHeight", 0, 8, 0, 0},
                                           PutCase{"negative", -1, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Geometry, InsertIntoASquareAtSixtyCopiesFortyByForty) {
    Qimg source, destination;
    MakeImage(source, 100, 100, 24, std::vector<BYTE>(30000, 9));
    MakeImage(destination, 100, 100, 24, std::vector<BYTE>(30000, 1));
    ImgInsert(source, destination, 60, 60);
    LONG changed = 0;
    // Counting one byte per pixel over the whole destination also catches stray writes outside the
    // block. The expected count is (100 - 60) * (100 - 60) = 1600.
    for (LONG i = 0; i < 10000; ++i)
        changed += destination.Pixels[3 * i] == 9;
    EXPECT_EQ(changed, 1600);
    EXPECT_EQ(Pixel(destination, 60, 60), (std::vector<BYTE>{9, 9, 9}));
    EXPECT_EQ(Pixel(destination, 59, 60), (std::vector<BYTE>{1, 1, 1}));
    ImgFree(source);
    ImgFree(destination);
}

TEST_F(Geometry, DepthsMeetAtTheDeeperOrTheSpriteDepth) {
    // Insert raises the shallower image: an 8-bit source into 24 bits.
    Qimg source, destination;
    MakeImage(source, 1, 1, 8, {5});
    // Index 5 has its blue, green and red at palette bytes 15 to 17, and those must arrive as the
    // 24-bit pixel.
    source.Palette[15] = 30;
    source.Palette[16] = 40;
    source.Palette[17] = 50;
    MakeImage(destination, 2, 1, 24, {1, 1, 1, 1, 1, 1});
    ImgInsert(source, destination, 1, 0);
    EXPECT_EQ(destination.BitsPerPixel, 24);
    EXPECT_EQ(Bytes(destination), (std::vector<BYTE>{1, 1, 1, 30, 40, 50}));
    EXPECT_EQ(source.BitsPerPixel, 8) << "the source itself is not changed";
    ImgFree(source);
    ImgFree(destination);

    // ... and a 16-bit destination under a 24-bit source is raised.
    MakeImage(source, 1, 1, 24, {8, 8, 8});
    // The first pixel is white and gets covered; the second is black and must survive the change
    // of depth.
    MakeImage(destination, 2, 1, 16, {0xff, 0xff, 0, 0});
    ImgInsert(source, destination, 0, 0);
    EXPECT_EQ(destination.BitsPerPixel, 24);
    EXPECT_EQ(Bytes(destination), (std::vector<BYTE>{8, 8, 8, 0, 0, 0}));
    ImgFree(source);
    ImgFree(destination);

    // A sprite converts the destination to its own depth and compares the
    // key at that width: a 16-bit source with key 0x001F (blue).
    MakeImage(source, 2, 1, 16, {0x1f, 0x00, 0x00, 0xf8});
    MakeImage(destination, 2, 1, 24, {0, 255, 0, 0, 255, 0});
    // At 16 bits the key 0xab001f is cut to 0x001f and matches the first source pixel. That pixel
    // keeps the green below it, which the conversion turned into 0x07e0, stored as e0 07; the
    // second becomes red, 0xf800, stored as 00 f8.
    ImgSprite(source, destination, 0, 0, 0xab001f);
    EXPECT_EQ(destination.BitsPerPixel, 16);
    EXPECT_EQ(Bytes(destination), (std::vector<BYTE>{0xe0, 0x07, 0x00, 0xf8}));
    ImgFree(source);
    ImgFree(destination);
}

// ---------------------------------------------------------------------------
// Building images

TEST_F(Geometry, MakeQimgFromStridedRows) {
    // Two rows of 3 bytes in rows of 4, bottom row first.
    const BYTE rows[8] = {4, 5, 6, 0, 1, 2, 3, 0};
    Qimg image;
    // The last argument tells whether the rows already run from top to bottom. With false the
    // second stored row comes out first; with true the order is kept. In both calls the fourth
    // byte of a row is padding and must be dropped.
    MakeQimg(image, rows, 3, 2, 8, 4, false);
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{1, 2, 3, 4, 5, 6}));
    MakeQimg(image, rows, 3, 2, 8, 4, true);
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{4, 5, 6, 1, 2, 3}));
    const BYTE packed[6] = {9, 8, 7, 6, 5, 4};
    MakeQimg(image, packed, 1, 2, 24, 3, true);
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{9, 8, 7, 6, 5, 4}));
    ImgFree(image);
}

std::vector<BYTE> FnHeader(LONG w, LONG h, LONG bpp, LONG packed) {
    std::vector<BYTE> out;
    // Writes the four values as 32-bit little-endian numbers, 16 bytes in all: 100000 becomes a0
    // 86 01 00. The third is bytes per pixel, so 3 means 24 bits, and the fourth is 0 for raw
    // pixels and 1 for a packed stream.
    for (LONG v : {w, h, bpp, packed})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<BYTE>(static_cast<DWORD>(v) >> (8 * i)));
    return out;
}

TEST_F(Geometry, PackedPictures) {
    // Raw 24-bit pixels.
    std::vector<BYTE> raw = FnHeader(2, 1, 3, 0);
    raw.insert(raw.end(), {1, 2, 3, 4, 5, 6});
    LONG w, h, bits;
    ASSERT_TRUE(ImgFnInfo(raw.data(), static_cast<LONG>(raw.size()), w, h, bits));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(bits, 24);
    Qimg image;
    ImgFromFn(raw.data(), static_cast<LONG>(raw.size()), image);
    EXPECT_EQ(Bytes(image), (std::vector<BYTE>{1, 2, 3, 4, 5, 6}));

    // An 8-bit picture packed with BEST, with its palette.
    std::vector<BYTE> pixels(293 * 5);
    // Runs of seven equal indexes from 0 to 4. A row of 293 is a multiple of neither 7 nor 4, so
    // runs cross row ends and any row padding would shift the pixels.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<BYTE>((i / 7) % 5);
    std::vector<BYTE> stream(pixels.size() + 8192);
    // The packer is not told how large the output buffer is, so the buffer must be sized
    // generously beforehand; it has 8192 bytes more than the pixels. The returned length marks how
    // much of it is stream.
    LONG n = HVDCBest(pixels.data(), stream.data(), nullptr, false, 1, 5, 293);
    ASSERT_GT(n, 0);
    std::vector<BYTE> packed = FnHeader(293, 5, 1, 1);
    // The palette's 768 bytes sit between header and stream. Repeating after 251 rather than 256
    // makes a shifted palette visible: byte 300 must be 49.
    for (int i = 0; i < 768; ++i)
        packed.push_back(static_cast<BYTE>(i % 251));
    packed.insert(packed.end(), stream.begin(), stream.begin() + n);
    ImgFromFn(packed.data(), static_cast<LONG>(packed.size()), image);
    EXPECT_EQ(image.BitsPerPixel, 8);
    EXPECT_EQ(Bytes(image), pixels);
    EXPECT_EQ(image.Palette[300], 300 % 251);
    ImgFree(image);

    // Bad headers and short data are errors, never reads past the end.
    struct Bad {
        std::vector<BYTE> data;
        // Code 4 is for headers: a zero width, 5 bytes per pixel, a picture of 40,000,000,000
        // bytes that overflows 32 bits, and data shorter than the header. Code 9 is for a sound
        // header with too little data after it.
        LONG code;
    } bad[] = {
        {FnHeader(0, 1, 3, 0), 4},           {FnHeader(2, 1, 5, 0), 4},
        {FnHeader(100000, 100000, 4, 0), 4}, {{1, 2, 3}, 4},
        {FnHeader(2, 1, 3, 0), 9},           {FnHeader(2, 1, 1, 0), 9},
    };
    for (const Bad& b : bad) {
        Qimg none;
        MonitoredCatch("test", [&] { ImgFromFn(b.data.data(), static_cast<LONG>(b.data.size()), none); });
        EXPECT_EQ(ErrGetFamily(), kErrFamilyImage);
        EXPECT_EQ(ErrGetCode(), b.code);
        ImgFree(none);
    }
    // Cuts bytes from the end of the stream only, so header and palette stay valid and the failure
    // has to come from the packed pixels.
    packed.resize(packed.size() - n / 2);
    Qimg cut;
    MonitoredCatch("test", [&] { ImgFromFn(packed.data(), static_cast<LONG>(packed.size()), cut); });
    EXPECT_FALSE(ErrNone());
    // The other images are already freed and this one is not freed by hand, so a count of zero
    // shows that its block went away with the error.
    EXPECT_EQ(MemCount(), 0) << "the failed block releases the image";
}

} // namespace
