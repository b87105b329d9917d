// The temporal-average accumulator.

#include <cstring>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/effects/tests/EffectsTestSupport.h"

using namespace framemill;
using namespace effectstest;

namespace {

using Average = EffectsTest;

// MonCatchNext comes before the call so that a refusal is left in the error state, where the tests
// read it with ErrNone and ErrGetFamily, and does not end the test as an exception.
void Add(const Qimg& image) {
    MonCatchNext();
    ImgAverage(image);
}

void Get(Qimg& image) {
    MonCatchNext();
    ImgAverageGet(image);
}

// Truncation shows in the red bytes: 255 + 254 + 255 = 764, and 764 / 3 = 254.67 gives 254 where
// rounding would give 255. Blue is 34 / 3, so 11, and green is 262 / 3, so 87.
TEST_F(Average, MeanOfThreeFramesTruncated) {
    const Bgr frames[] = {Color(10, 0, 255), Color(11, 255, 254), Color(13, 7, 255)};
    for (const Bgr& f : frames) {
        TestImage frame;
        MakeImage(frame.img, 2, 1, 24, {f, Grey(3)});
        Add(frame.img);
        ASSERT_TRUE(ErrNone()) << ErrGetText();
    }
    TestImage result;
    Get(result.img);
    ASSERT_TRUE(ErrNone()) << ErrGetText();
    EXPECT_EQ(result.img.BitsPerPixel, 24);
    EXPECT_EQ(ColorsText(Colors(result.img)), ColorsText({Color(11, 87, 254), Grey(3)}));
}

TEST_F(Average, EveryDepthAddsItsColours) {
    // 8 bits through the palette, 15 and 16 bits with the channels shifted
    // up, 32 bits ignoring the fourth byte: four frames of the same colour.
    for (LONG bits : {8, 15, 16, 24, 32}) {
        TestImage frame;
        // All three values are multiples of 8, so 5-bit and 6-bit fields hold them exactly and the
        // mean of equal frames comes back unchanged at each depth.
        MakeImage(frame.img, 1, 1, bits, {Color(248, 240, 16)});
        Add(frame.img);
        ASSERT_TRUE(ErrNone()) << bits;
    }
    TestImage result;
    Get(result.img);
    EXPECT_EQ(ColorsText(Colors(result.img)), ColorsText({Color(248, 240, 16)}));
}

TEST_F(Average, AnotherSizeIsOutOfRangeAndChangesNothing) {
    TestImage big, small, result;
    MakeImage(big.img, 4, 4, 24, std::vector<Bgr>(16, Grey(40)));
    MakeImage(small.img, 2, 2, 24, std::vector<Bgr>(4, Grey(200)));
    Add(big.img);
    ASSERT_TRUE(ErrNone());
    Add(small.img);
    EXPECT_EQ(ErrGetFamily(), 4);
    EXPECT_EQ(ErrGetCode(), 1);
    EXPECT_EQ(ErrGetText(), "Out of range.");
    // The mean must still be 40 and the size 4 x 4: the refused frame of 200 may reach neither the
    // sums nor the frame count.
    Get(result.img);
    ASSERT_TRUE(ErrNone());
    EXPECT_EQ(result.img.Width, 4);
    EXPECT_EQ(ColorsText(Colors(result.img)), ColorsText(std::vector<Bgr>(16, Grey(40))));
}

TEST_F(Average, NothingAddedIsAGeneralImageFault) {
    TestImage result;
    Get(result.img);
    EXPECT_EQ(ErrGetFamily(), 7);
    EXPECT_EQ(ErrGetCode(), 2147483647);
    EXPECT_EQ(ErrGetText(), "General image handling fault.");
    EXPECT_EQ(result.img.Pixels, nullptr);
}

TEST_F(Average, StaysActiveUntilReset) {
    TestImage frame, other, result;
    MakeImage(frame.img, 1, 1, 24, {Grey(10)});
    MakeImage(other.img, 1, 2, 24, {Grey(50), Grey(60)});
    Add(frame.img);
    Get(result.img);
    EXPECT_EQ(ColorsText(Colors(result.img)), ColorsText({Grey(10)}));
    // Reading the mean leaves the sums standing, so this frame joins the first one: (10 + 21) / 2
    // = 15.5, truncated to 15.
    MakeImage(frame.img, 1, 1, 24, {Grey(21)});
    Add(frame.img);
    Get(result.img);
    EXPECT_EQ(ColorsText(Colors(result.img)), ColorsText({Grey(15)}));
    EXPECT_EQ(MemCount(), 4); // the two frames, the result and the sums

    ImgAverageReset();
    EXPECT_EQ(MemCount(), 3);
    // This 1 x 2 frame is accepted only because the reset dropped the 1 x 1 size together with the
    // sums.
    Add(other.img);
    ASSERT_TRUE(ErrNone());
    Get(result.img);
    EXPECT_EQ(ColorsText(Colors(result.img)), ColorsText({Grey(50), Grey(60)}));
}

TEST_F(Average, AFailedRunThatReleasedTheSumsIsNoHarm) {
    // A monitored block around the run fails after the first frame: the
    // monitor releases the sums with everything else the run allocated.
    TestImage frame, result;
    // The frame is made before the monitored block is entered, so the clean-up spares it and it is
    // the one allocation counted afterwards.
    MakeImage(frame.img, 2, 2, 24, std::vector<Bgr>(4, Grey(90)));
    MonEnterCatch();
    try {
        ImgAverage(frame.img);
        ErrSet(6, 3);
    } catch (...) {
        MonExcept();
    }
    MonLeave();
    EXPECT_EQ(ErrGetFamily(), 6);
    EXPECT_EQ(MemCount(), 1);
    // A block allocated now may take the released address; resetting must
    // not free it, and a new run starts afresh.
    BYTE* other = nullptr;
    _memalloc_(other, 2 * 2 * 12, __LINE__, 0, "AverageTest.other");
    ImgAverageReset();
    EXPECT_TRUE(MemIsTracked(other));
    Add(frame.img);
    Get(result.img);
    EXPECT_EQ(ColorsText(Colors(result.img)), ColorsText(std::vector<Bgr>(4, Grey(90))));
    MemFree(other);
}

TEST_F(Average, AnImageWithoutPixelsIsRefused) {
    Qimg empty;
    ImgSetSize(empty, 3, 3, 24);
    Add(empty);
    EXPECT_EQ(ErrGetFamily(), 4);
    // A refused first frame must leave no sums allocated behind it.
    EXPECT_EQ(MemCount(), 0);
}

} // namespace
