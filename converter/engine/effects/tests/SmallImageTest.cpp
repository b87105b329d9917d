// Every effect on images too small for its neighbourhood: one pixel, one
// column, one row and two columns, at every depth, into a separate
// destination and into its own source (run under the sanitizers, these
// catch reads and writes outside the pixels).

#include <gtest/gtest.h>

#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/effects/tests/EffectsTestSupport.h"

using namespace framemill;
using namespace effectstest;

namespace {

using SmallImages = EffectsTest;

// Values that make each effect do real work.
QFnParams WorkingParams(LONG number) {
    switch (number) {
    case kFnAdjustRGB:
    case kFnBrightness:
    case kFnContrast:
        return MakeParams(number, 40, -30, 20);
    case kFnGamma:
        return MakeParams(number, 2, 0.5, 1.5);
    case kFnPosterize:
    case kFnSolarize:
        return MakeParams(number, 3, 100, 200);
    case kFnNoiseGaussian:
    case kFnNoiseUniform:
        return MakeParams(number, 100, 50, 25);
    case kFnChaos:
        return MakeParams(number, 10);
    case kFnDespeckle:
        return MakeParams(number, 2);
    case kFnHue:
        return MakeParams(number, 75);
    case kFnNoiseInterference:
        return MakeParams(number, 100, 1, 1);
    case kFnOilPainting:
        return MakeParams(number, 7);
    case kFnSaturation:
        return MakeParams(number, 60);
    case kFnPixelize:
        return MakeParams(number, 64, 64);
    default:
        return MakeParams(number);
    }
}

std::vector<Bgr> Pattern(LONG count) {
    std::vector<Bgr> out;
    for (LONG i = 0; i < count; ++i)
        out.push_back(Color(BYTE(8 * (i % 7) + 16), BYTE(8 * (i % 11) + 40), BYTE(248 - 8 * (i % 5))));
    return out;
}

TEST_F(SmallImages, EveryEffectEveryDepth) {
    const LONG sizes[][2] = {{1, 1}, {1, 5}, {5, 1}, {2, 3}, {3, 2}, {2, 1}, {1, 2}};
    for (LONG number = 1; number <= FnGetCount(); ++number) {
        QFnParams params = WorkingParams(number);
        std::vector<QFnParams> variants = {params};
        if (number == kFnDeinterlace) {
            variants = {MakeParams(number, 0, 0), MakeParams(number, 1, 0), MakeParams(number, 0, 1),
                        MakeParams(number, 1, 1)};
        }
        for (const QFnParams& p : variants)
            for (const auto& size : sizes)
                for (LONG bits : {8, 15, 16, 24, 32})
                    for (bool inPlace : {false, true}) {
                        SCOPED_TRACE("effect " + std::to_string(number) + ", " + std::to_string(size[0]) +
                                     " x " + std::to_string(size[1]) + ", " + std::to_string(bits) + " bits" +
                                     (inPlace ? ", in its own source" : ""));
                        TestImage a, b;
                        MakeImage(a.img, size[0], size[1], bits, Pattern(size[0] * size[1]));
                        QFnParams run = p;
                        run.InPlace = inPlace ? -1 : 0;
                        Qimg* result = nullptr;
                        ASSERT_TRUE(RunEffect(number, a.img, b.img, run, result)) << ErrGetText();
                        EXPECT_EQ(result->Width, size[0]);
                        EXPECT_EQ(result->Height, size[1]);
                        EXPECT_EQ(result->Size, size[0] * size[1] * result->BytesPerPixel);
                    }
    }
}

TEST_F(SmallImages, OnePixelWideImagesPassTheFiltersUnchanged) {
    const LONG filters[] = {kFnSoften,    kFnBlur,        kFnSharpen,      kFnEmboss,
                            kFnFindEdges, kFnEdgeEnhance, kFnTraceContour, kFnDespeckle};
    std::vector<Bgr> column = {Grey(0), Grey(200), Grey(16), Grey(248), Grey(40)};
    for (LONG number : filters) {
        SCOPED_TRACE("effect " + std::to_string(number));
        TestImage a, b;
        MakeImage(a.img, 1, 5, 24, column);
        Qimg* result = nullptr;
        ASSERT_TRUE(RunEffect(number, a.img, b.img, MakeParams(number, 1), result));
        EXPECT_EQ(ColorsText(Colors(*result)), ColorsText(column));
    }
}

TEST_F(SmallImages, TwoPixelWideImagesUseTheEdgeRules) {
    // Emboss on [a b] / [c d]: every pixel is d - a + 128, the edges
    // standing in for the missing neighbours.
    TestImage a, b;
    MakeImage(a.img, 2, 2, 24, {Grey(10), Grey(20), Grey(30), Grey(70)});
    Qimg* result = nullptr;
    ASSERT_TRUE(RunEffect(kFnEmboss, a.img, b.img, MakeParams(kFnEmboss), result));
    EXPECT_EQ(ColorsText(Colors(*result)), ColorsText({Grey(188), Grey(188), Grey(188), Grey(188)}));
    // Despeckle with the row itself above the first row: the first pixel's
    // mean (above, above right, right, below, below right) is 140 div 5 = 28,
    // the last pixel's (above left, above, left, below left, below) 230 div 5
    // = 46; in the second row both means are 28, within 20 of 10.
    TestImage c, d;
    MakeImage(c.img, 2, 2, 24, {Grey(100), Grey(10), Grey(10), Grey(10)});
    ASSERT_TRUE(RunEffect(kFnDespeckle, c.img, d.img, MakeParams(kFnDespeckle, 20), result));
    EXPECT_EQ(ColorsText(Colors(*result)), ColorsText({Grey(28), Grey(46), Grey(10), Grey(10)}));
}

TEST_F(SmallImages, OilPaintingRadiusIsLimitedByTheImage) {
    // A radius of 7 on a 5 x 5 image works with radius 2.
    std::vector<Bgr> input;
    for (int i = 0; i < 25; ++i)
        input.push_back(Grey(BYTE((i * 37) % 5 * 40)));
    TestImage a, seven, two, one;
    MakeImage(a.img, 5, 5, 24, input);
    Qimg* result = nullptr;
    ASSERT_TRUE(RunEffect(kFnOilPainting, a.img, seven.img, MakeParams(kFnOilPainting, 7), result));
    ASSERT_TRUE(RunEffect(kFnOilPainting, a.img, two.img, MakeParams(kFnOilPainting, 2), result));
    ASSERT_TRUE(RunEffect(kFnOilPainting, a.img, one.img, MakeParams(kFnOilPainting, 1), result));
    EXPECT_EQ(RawBytes(seven.img), RawBytes(two.img));
    EXPECT_NE(RawBytes(two.img), RawBytes(one.img));
}

} // namespace
