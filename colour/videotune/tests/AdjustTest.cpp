// The colour adjustment of frames and the attribute table.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "colour/videotune/Adjust.h"
#include "colour/videotune/Calibrate.h"
#include "colour/videotune/tests/Frames.h"

namespace {

// Owns the block and keeps it locked for its whole life, so header stays valid until the
// destructor. Do not copy it: two copies would free the same block, which is why the tests pass
// pointers.
struct Frame {
    HGLOBAL block;
    BITMAPINFOHEADER* header;
    int width, lines;
    Frame(int w, int h, const std::function<Bgr(int, int)>& pixel, WORD bits = 24)
        : block(MakeFrame(w, h, pixel, bits)), width(w), lines(h) {
        header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    }
    ~Frame() {
        GlobalUnlock(block);
        GlobalFree(block);
    }
    // Takes y from the top and turns it into the bottom-up storage order. It assumes three bytes a
    // pixel, so it does not suit the 8-bit frame.
    Bgr At(int x, int y) const {
        const BYTE* p = reinterpret_cast<const BYTE*>(header + 1) + Stride(width) * (lines - 1 - y) + 3 * x;
        return {p[0], p[1], p[2]};
    }
    // The whole block with header and row padding, so a comparison shows any byte written.
    std::vector<BYTE> Bytes() const {
        const BYTE* p = reinterpret_cast<const BYTE*>(header);
        return std::vector<BYTE>(p, p + GlobalSize(block));
    }
};

bool operator==(const Bgr& a, const Bgr& b) {
    return a.b == b.b && a.g == b.g && a.r == b.r;
}

// Red, green, blue and grey pixels over 2 x 2 and 3 x 2 frames (the odd
// width pads its rows).
Bgr Sample(int x, int y) {
    // Stored blue first, so {0, 0, 255} is red. At width 3 the top row is red, green, blue and the
    // lower row is grey, a mixed green and white; at width 2 the lower row is grey and the mixed
    // green.
    const Bgr colours[6] = {{0, 0, 255},  {0, 255, 0},   {255, 0, 0},
                            {90, 90, 90}, {10, 200, 60}, {255, 255, 255}};
    return colours[(y * 3 + x) % 6];
}

TEST(AdjustTest, AllZeroCopiesTheFrame) {
    for (int w : {2, 3}) {
        // The target starts with a colour the source does not contain, so equal pixels can only
        // come from the copy.
        Frame source(w, 2, Sample), target(w, 2, [](int, int) { return Bgr{1, 2, 3}; });
        CALIBATTR none{0, 0, 0, 0, 0};
        ASSERT_EQ(CalibrateApply(source.header, target.header, &none), 1);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_TRUE(target.At(x, y) == source.At(x, y)) << w << ": " << x << "," << y;
    }
}

TEST(AdjustTest, HueAndSaturation) {
    Frame source(3, 2, Sample), target(3, 2, Sample);
    CALIBATTR hue{1, 180, 0, 0, 0};
    ASSERT_EQ(CalibrateApply(source.header, target.header, &hue), 1);
    EXPECT_TRUE(target.At(0, 0) == (Bgr{255, 255, 0})) << "red turns cyan";
    EXPECT_TRUE(target.At(0, 1) == (Bgr{90, 90, 90})) << "grey stays grey";
    EXPECT_TRUE(target.At(2, 1) == (Bgr{255, 255, 255}));

    // Saturation -100 turns each pixel into a grey of its largest channel: {10, 200, 60} becomes
    // 200 three times.
    CALIBATTR grey{1, 0, -100, 0, 0};
    ASSERT_EQ(CalibrateApply(source.header, target.header, &grey), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const Bgr s = source.At(x, y);
            const BYTE v = std::max({s.b, s.g, s.r});
            EXPECT_TRUE(target.At(x, y) == (Bgr{v, v, v})) << x << "," << y;
        }
}

TEST(AdjustTest, TheBrightnessCurveIsAppliedTwice) {
    BYTE table[256];
    vtBrightnessContrastTable(100, 0, table);
    // One curve: T[0] = 127 and T rising to 255 from input 128 on.
    BYTE once[256];
    vtBrightnessContrastTable(0, 0, once);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(once[x], x) << "no brightness or contrast: the identity";
    // Brightness 100: the curve runs from (0, 127) to (128, 255), so T[0] =
    // 127, T[127] = 254, and applied twice F[0] = T[T[0]] = T[127] = 254.
    EXPECT_EQ(table[0], 254);
    EXPECT_EQ(table[255], 255);
    Frame source(2, 2, [](int, int) { return Bgr{0, 0, 0}; }), target(2, 2, Sample);
    CALIBATTR bright{1, 0, 0, 100, 0};
    ASSERT_EQ(CalibrateApply(source.header, target.header, &bright), 1);
    // Black goes through the table in all three channels, so each becomes 254.
    EXPECT_TRUE(target.At(1, 1) == (Bgr{table[0], table[0], table[0]}));
    // Both steps together: hue first, then the curve.
    Frame red(2, 2, [](int, int) { return Bgr{0, 0, 255}; });
    CALIBATTR both{1, 180, 0, 100, 0};
    ASSERT_EQ(CalibrateApply(red.header, target.header, &both), 1);
    // Red turns into cyan {255, 255, 0}, and the curve then lifts the zero to 254 and leaves 255
    // alone.
    EXPECT_TRUE(target.At(0, 0) == (Bgr{255, 255, table[0]}));
}

TEST(AdjustTest, FramesOfAnotherKindOrSizeAreRefusedUntouched) {
    Frame source(3, 2, Sample);
    CALIBATTR hue{1, 90, 0, 0, 0};
    // Each target differs from the 3 x 2 source in one respect: width, bit depth or number of
    // lines.
    Frame narrower(2, 2, Sample), eightBit(3, 2, Sample, 8), lower(3, 1, Sample);
    for (Frame* target : {&narrower, &eightBit, &lower}) {
        const std::vector<BYTE> before = target->Bytes();
        EXPECT_EQ(CalibrateApply(source.header, target->header, &hue), 0);
        EXPECT_EQ(target->Bytes(), before);
    }
    Frame topDown(3, 2, Sample);
    // A negative height marks a top-down frame; it is refused both as target and as source.
    topDown.header->biHeight = -2;
    const std::vector<BYTE> before = topDown.Bytes();
    EXPECT_EQ(CalibrateApply(source.header, topDown.header, &hue), 0);
    EXPECT_EQ(topDown.Bytes(), before);
    EXPECT_EQ(CalibrateApply(topDown.header, source.header, &hue), 0);
    EXPECT_EQ(CalibrateApply(source.header, nullptr, &hue), 0);
}

TEST(AttributeTest, HandlesAreReusedAndTheTableGrows) {
    // Handles of earlier tests are freed first: the table starts with ten free slots.
    for (int h = 1; h <= 40; ++h)
        CalibrateFreeAttribute(h);
    CALIBATTR a{0, 10, 20, 30, 40};
    EXPECT_EQ(CalibrateSetAttribute(&a), 1);
    a.nHue = 11;
    EXPECT_EQ(CalibrateSetAttribute(&a), 2);
    a.nHue = 12;
    EXPECT_EQ(CalibrateSetAttribute(&a), 3);
    EXPECT_EQ(CalibrateFreeAttribute(2), 1);
    a.nHue = 13;
    // Slots 1 and 3 are taken, and the search begins at the lowest index, so the gap at 2 is
    // filled first.
    EXPECT_EQ(CalibrateSetAttribute(&a), 2) << "a freed handle comes back";
    CALIBATTR out{};
    ASSERT_EQ(CalibrateGetAttribute(2, &out), 1);
    EXPECT_EQ(out.nHue, 13);
    // The record was passed with nEnable 0; storing it sets 1 as the in-use mark.
    EXPECT_EQ(out.nEnable, 1);
    EXPECT_EQ(out.nContrast, 40);
    // Together with handles 1 to 3 these fill all ten slots, so that the next record has to
    // enlarge the table.
    for (int h = 4; h <= 10; ++h)
        EXPECT_EQ(CalibrateSetAttribute(&a), h);
    a.nHue = 99;
    EXPECT_EQ(CalibrateSetAttribute(&a), 11) << "the eleventh grows the table";
    ASSERT_EQ(CalibrateGetAttribute(11, &out), 1);
    EXPECT_EQ(out.nHue, 99);
    ASSERT_EQ(CalibrateGetAttribute(1, &out), 1);
    EXPECT_EQ(out.nHue, 10) << "older records survive the growth";
    EXPECT_EQ(CalibrateGetAttribute(0, &out), 0);
    EXPECT_EQ(CalibrateFreeAttribute(0), 0);
    // After one growth the table has 20 slots, which makes 21 the first handle out of range. This
    // needs a table that no earlier test has enlarged.
    EXPECT_EQ(CalibrateGetAttribute(21, &out), 0) << "beyond the table";
    EXPECT_EQ(CalibrateFreeAttribute(1000), 0);
    EXPECT_EQ(CalibrateGetAttribute(-3, &out), 0);
    // Frees what was stored, as the table outlives the test.
    for (int h = 1; h <= 11; ++h)
        EXPECT_EQ(CalibrateFreeAttribute(h), 1);
}

} // namespace
