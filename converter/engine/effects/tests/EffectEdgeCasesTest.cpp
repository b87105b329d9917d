// The colour, tone, filter and pattern effects on small hand-worked images,
// each at every depth it can be given exactly (15 and 16 bits only hold
// colours whose low bits are zero, so some cases have a variant with such
// colours), run both into a separate destination and with the source as its
// own destination.

#include <cctype>

#include <gtest/gtest.h>

#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/effects/tests/EffectsTestSupport.h"

using namespace framemill;
using namespace effectstest;

namespace {

// One bit for each depth, so that a case can name the depths at which its input colours can be
// stored exactly.
constexpr unsigned kD8 = 1, kD16 = 2, kD24 = 4, kD32 = 8;
constexpr unsigned kAll = kD8 | kD16 | kD24 | kD32;
// For inputs that 5-6-5 would change on the way in. Blue and red must be multiples of 8 and green
// a multiple of 4: Color(8, 20, 32) fits, Grey(100) does not.
constexpr unsigned kNo16 = kD8 | kD24 | kD32;

// One row of the table, run by the parameterised test below at each depth in its mask, once into a
// separate image and once in place.
struct EdgeCase {
    // The name also becomes part of the test's name, so after the conversion at the end of the
    // file it must differ from that of each other case.
    const char* name;
    LONG number;
    // For the per-channel effects the order is red, green, blue, while Color takes blue, green,
    // red. Values 10, 0, -10 on Grey(100) therefore give Color(75, 100, 125).
    double v1, v2, v3;
    LONG width, height;
    // Pixels are listed row by row from the top, width to a row. The expected list must have the
    // same length, which the test checks first.
    std::vector<Bgr> input;
    std::vector<Bgr> expected;
    // This speaks of the input only. An expected value such as 223 does not fit a 5-6-5 field, so
    // a 16-bit source can give a result of greater depth.
    unsigned depths;
};

// Takes int so that plain numbers can be listed. The cast to a byte would wrap anything outside 0
// to 255 without a warning, so keep the values in that range.
std::vector<Bgr> Greys(std::initializer_list<int> values) {
    std::vector<Bgr> out;
    for (int v : values)
        out.push_back(Grey(static_cast<BYTE>(v)));
    return out;
}

// A 3 x 3 image of one colour with another in the centre.
std::vector<Bgr> Centre(Bgr around, Bgr centre) {
    // Nine pixels in rows of three put index 4 at row 1, column 1. It is the only pixel with all
    // eight neighbours inside the image, so the filter cases can show one full set of weights
    // around it.
    std::vector<Bgr> out(9, around);
    out[4] = centre;
    return out;
}

// The colours kA to kE have blue and red in multiples of 8 and green in multiples of 4, so they
// pass through 16 bits unchanged. Keep to that when changing them, because the cases that use them
// run at all depths.
const Bgr kA = Color(8, 16, 24);
const Bgr kB = Color(16, 32, 48);
const Bgr kC = Color(200, 200, 200);
// Chosen with kA and kB so that their means are whole numbers in each channel. Deinterlacing
// expects (16 + 64) / 2, (32 + 128) / 2 and (48 + 248) / 2, that is 40, 80, 148, from kB and kD,
// and 36, 72, 136 from kA and kD.
const Bgr kD = Color(64, 128, 248);
const Bgr kE = Color(96, 40, 8);
// The three channels differ so that a filter mixing them up would show. On an even area soften
// must return the colour itself, while find edges gives 0, trace contour 255 and emboss 128 in
// each channel.
const Bgr kUniform = Color(40, 80, 160);
const Bgr kX = Color(8, 16, 24);
const Bgr kY = Color(200, 100, 48);

// Many effects appear twice: once with inputs right at a limit, which 16 bits cannot hold, and
// once with nearby 5-6-5 colours at all depths. Solarize at 128 leaves 127 alone and turns 128
// into 255 - 128 = 127; the second version uses 248, which becomes 7. When adding a case with new
// colours, choose its mask by the same rule.
std::vector<EdgeCase> Cases() {
    // Edge pixels are worth working out by hand before a change. In the 3 x 2 emboss case the
    // third pixel, 30, has no column to its right, so its own column stands in: 60 - 20 + 128 =
    // 168. In the pixelize case the first block is (0 + 8 + 40 + 48) / 4 = 24, and the narrow
    // block at the top right averages only its two pixels, (32 + 72) / 2 = 52. Deinterlace counts
    // rows from 0: a first value of 0 keeps rows 1, 3 and so on, 1 keeps rows 0, 2 and so on.
    return {
        // Brightness 50 adds trunc(127.5) = 127; -50 takes 127 away.
        {"brightness +50", kFnBrightness, 50, 50, 50, 2, 1, Greys({100, 200}), Greys({227, 255}), kNo16},
        {"brightness +50 (5-6-5 colours)", kFnBrightness, 50, 50, 50, 2, 1, Greys({96, 200}),
         Greys({223, 255}), kAll},
        {"brightness -50", kFnBrightness, -50, -50, -50, 3, 1, Greys({100, 200, 127}), Greys({0, 73, 0}),
         kNo16},
        {"brightness per channel",
         kFnBrightness,
         10,
         0,
         -10,
         1,
         1,
         {Color(100, 100, 100)},
         {Color(75, 100, 125)},
         kNo16},
        // Contrast +100 is a threshold at 128, -100 makes everything 128, +1
        // moves 127 and 128 one step apart.
        {"contrast +100", kFnContrast, 100, 100, 100, 4, 1, Greys({127, 128, 0, 255}),
         Greys({0, 255, 0, 255}), kNo16},
        {"contrast +100 (5-6-5 colours)", kFnContrast, 100, 100, 100, 3, 1, Greys({120, 128, 248}),
         Greys({0, 255, 255}), kAll},
        {"contrast -100", kFnContrast, -100, -100, -100, 3, 1, Greys({0, 96, 248}), Greys({128, 128, 128}),
         kAll},
        {"contrast +1", kFnContrast, 1, 1, 1, 2, 1, Greys({127, 128}), Greys({126, 129}), kNo16},
        {"contrast +1 (5-6-5 colours)", kFnContrast, 1, 1, 1, 2, 1, Greys({120, 200}), Greys({119, 201}),
         kAll},
        // Adjust RGB scales a channel by 1 + value / 100.
        {"adjust RGB red -100",
         kFnAdjustRGB,
         -100,
         0,
         0,
         1,
         1,
         {Color(48, 60, 72)},
         {Color(48, 60, 0)},
         kAll},
        {"adjust RGB red +100",
         kFnAdjustRGB,
         100,
         0,
         0,
         2,
         1,
         {Color(48, 60, 72), Color(48, 60, 200)},
         {Color(48, 60, 144), Color(48, 60, 255)},
         kAll},
        // Gamma 2: 255 x sqrt(64 / 255) = 127.75.
        {"gamma 2", kFnGamma, 2, 2, 2, 3, 1, Greys({0, 64, 255}), Greys({0, 128, 255}), kNo16},
        {"gamma 2 (5-6-5 colours)", kFnGamma, 2, 2, 2, 2, 1, Greys({0, 64}), Greys({0, 128}), kAll},
        {"gamma 1", kFnGamma, 1, 1, 1, 1, 1, {Color(10, 100, 200)}, {Color(10, 100, 200)}, kNo16},
        {"posterize 1", kFnPosterize, 1, 1, 1, 5, 1, Greys({0, 120, 127, 128, 255}),
         Greys({0, 0, 0, 255, 255}), kNo16},
        {"posterize 1 (5-6-5 colours)", kFnPosterize, 1, 1, 1, 4, 1, Greys({0, 120, 128, 248}),
         Greys({0, 0, 255, 255}), kAll},
        {"solarize 128", kFnSolarize, 128, 128, 128, 3, 1, Greys({127, 128, 255}), Greys({127, 127, 0}),
         kNo16},
        {"solarize 128 (5-6-5 colours)", kFnSolarize, 128, 128, 128, 3, 1, Greys({120, 128, 248}),
         Greys({120, 127, 7}), kAll},
        {"grayscale", kFnGrayscale, 0, 0, 0, 1, 1, {Color(10, 20, 31)}, {Grey(20)}, kNo16},
        {"grayscale (5-6-5 colours)", kFnGrayscale, 0, 0, 0, 1, 1, {Color(8, 20, 32)}, {Grey(20)}, kAll},
        {"saturation -100", kFnSaturation, -100, 0, 0, 1, 1, {Color(10, 20, 30)}, {Grey(20)}, kNo16},
        {"saturation -100 (5-6-5 colours)",
         kFnSaturation,
         -100,
         0,
         0,
         1,
         1,
         {Color(8, 20, 32)},
         {Grey(20)},
         kAll},
        // More colour: the middle channel is capped at 255, never wrapped.
        {"saturation +100",
         kFnSaturation,
         100,
         0,
         0,
         1,
         1,
         {Color(0, 130, 255)},
         {Color(0, 255, 255)},
         kNo16},
        {"saturation +100 (5-6-5 colours)",
         kFnSaturation,
         100,
         0,
         0,
         1,
         1,
         {Color(0, 128, 248)},
         {Color(0, 255, 255)},
         kAll},
        {"hue -120", kFnHue, -120, 0, 0, 1, 1, {Color(0, 0, 255)}, {Color(255, 0, 0)}, kNo16},
        {"hue +120", kFnHue, 120, 0, 0, 1, 1, {Color(0, 0, 255)}, {Color(0, 255, 0)}, kNo16},
        {"hue -120 (5-6-5 colours)",
         kFnHue,
         -120,
         0,
         0,
         2,
         1,
         {Color(0, 0, 248), Color(8, 16, 24)},
         {Color(248, 0, 0), Color(24, 8, 16)},
         kAll},
        {"hue +120 (5-6-5 colours)",
         kFnHue,
         120,
         0,
         0,
         2,
         1,
         {Color(0, 0, 248), Color(8, 16, 24)},
         {Color(0, 248, 0), Color(16, 24, 8)},
         kAll},
        {"mirror vertical, 4 rows", kFnMirrorV, 0, 0, 0, 1, 4, {kA, kB, kC, kD}, {kA, kB, kB, kA}, kAll},
        {"mirror vertical, 3 rows",
         kFnMirrorV,
         0,
         0,
         0,
         2,
         3,
         {kA, kE, kB, kC, kC, kD},
         {kA, kE, kB, kC, kA, kE},
         kAll},
        {"mirror horizontal", kFnMirrorH, 0, 0, 0, 5, 1, {kA, kB, kC, kD, kE}, {kA, kB, kC, kB, kA}, kAll},
        {"negative", kFnNegative, 0, 0, 0, 1, 1, {Color(0, 100, 255)}, {Color(255, 155, 0)}, kNo16},
        // Pixels of 50 and 100 in equal numbers: the curve maps them to half
        // and all of 255.
        {"equalize 50 and 100", kFnEqualize, 0, 0, 0, 2, 2, Greys({50, 100, 50, 100}),
         Greys({127, 255, 127, 255}), kNo16},
        {"equalize 48 and 96", kFnEqualize, 0, 0, 0, 2, 2, Greys({48, 96, 96, 48}),
         Greys({127, 255, 255, 127}), kAll},
        {"soften uniform", kFnSoften, 0, 0, 0, 3, 3, std::vector<Bgr>(9, kUniform),
         std::vector<Bgr>(9, kUniform), kAll},
        {"find edges uniform", kFnFindEdges, 0, 0, 0, 3, 3, std::vector<Bgr>(9, kUniform),
         std::vector<Bgr>(9, Grey(0)), kAll},
        {"trace contour uniform", kFnTraceContour, 0, 0, 0, 3, 3, std::vector<Bgr>(9, kUniform),
         std::vector<Bgr>(9, Grey(255)), kAll},
        {"emboss uniform", kFnEmboss, 0, 0, 0, 3, 3, std::vector<Bgr>(9, kUniform),
         std::vector<Bgr>(9, Grey(128)), kAll},
        // Emboss is below-right minus above-left plus 128; on the first row
        // the row itself stands in for the row above, in the first column
        // the pixel's own column for the one on its left.
        {"emboss at the edges", kFnEmboss, 0, 0, 0, 3, 2, Greys({10, 20, 30, 40, 50, 60}),
         Greys({168, 178, 168, 168, 178, 168}), kNo16},
        {"emboss at the edges (5-6-5 colours)", kFnEmboss, 0, 0, 0, 3, 2, Greys({8, 16, 24, 32, 40, 48}),
         Greys({160, 168, 160, 160, 168, 160}), kAll},
        // Sharpen: 255 x 8 div 4 = 510 limited to 255; the neighbours' sums
        // are negative and end at 0.
        {"sharpen lone pixel", kFnSharpen, 0, 0, 0, 3, 3, Centre(Grey(0), Grey(255)),
         Centre(Grey(0), Grey(255)), kNo16},
        {"sharpen lone pixel (5-6-5 colours)", kFnSharpen, 0, 0, 0, 3, 3, Centre(Grey(0), Grey(248)),
         Centre(Grey(0), Grey(255)), kAll},
        // Blur weighs the diagonal neighbours 3, the direct ones 1 and the
        // pixel itself 0, over 16.
        {"blur lone pixel", kFnBlur, 0, 0, 0, 3, 3, Centre(Grey(0), Grey(160)),
         Greys({30, 10, 30, 10, 0, 10, 30, 10, 30}), kAll},
        {"soften lone pixel", kFnSoften, 0, 0, 0, 3, 3, Centre(Grey(0), Grey(160)),
         Greys({10, 10, 10, 10, 80, 10, 10, 10, 10}), kAll},
        {"despeckle keeps 14 among 10", kFnDespeckle, 10, 0, 0, 3, 3, Centre(Grey(10), Grey(14)),
         Centre(Grey(10), Grey(14)), kNo16},
        {"despeckle replaces 40 among 10", kFnDespeckle, 10, 0, 0, 3, 3, Centre(Grey(10), Grey(40)),
         std::vector<Bgr>(9, Grey(10)), kNo16},
        {"despeckle keeps 24 among 16", kFnDespeckle, 10, 0, 0, 3, 3, Centre(Grey(16), Grey(24)),
         Centre(Grey(16), Grey(24)), kAll},
        {"despeckle replaces 40 among 16", kFnDespeckle, 10, 0, 0, 3, 3, Centre(Grey(16), Grey(40)),
         std::vector<Bgr>(9, Grey(16)), kAll},
        // 2 x 2 blocks, 1 x 2 and 2 x 1 blocks on the right and bottom edges,
        // a single pixel in the corner; pixel (x, y) is 8 (x + 5 y).
        // clang-format off
        {"pixelize 2 x 2 on 5 x 5", kFnPixelize, 2, 2, 0, 5, 5,
         Greys({  0,   8,  16,  24,  32,
                 40,  48,  56,  64,  72,
                 80,  88,  96, 104, 112,
                120, 128, 136, 144, 152,
                160, 168, 176, 184, 192}),
         Greys({ 24,  24,  40,  40,  52,
                 24,  24,  40,  40,  52,
                104, 104, 120, 120, 132,
                104, 104, 120, 120, 132,
                164, 164, 180, 180, 192}),
         kAll},
        // clang-format on
        {"deinterlace odd lines, interpolate",
         kFnDeinterlace,
         0,
         0,
         0,
         2,
         4,
         {kA, kA, kB, kB, kC, kC, kD, kD},
         {kB, kB, kB, kB, Color(40, 80, 148), Color(40, 80, 148), kD, kD},
         kAll},
        {"deinterlace even lines, interpolate",
         kFnDeinterlace,
         1,
         0,
         0,
         1,
         3,
         {kA, kC, kD},
         {kA, Color(36, 72, 136), kD},
         kAll},
        {"deinterlace even lines, duplicate",
         kFnDeinterlace,
         1,
         1,
         0,
         1,
         4,
         {kA, kB, kC, kD},
         {kA, kA, kC, kC},
         kAll},
        {"deinterlace odd lines, duplicate",
         kFnDeinterlace,
         0,
         1,
         0,
         1,
         4,
         {kA, kB, kC, kD},
         {kB, kB, kB, kD},
         kAll},
        {"deinterlace odd lines of one row", kFnDeinterlace, 0, 0, 0, 3, 1, {kA, kB, kC}, {kA, kB, kC}, kAll},
        // Five pixels of X and four of Y: the majority wins in the centre;
        // where the counts tie, the value listed first in the window wins.
        {"oil painting majority",
         kFnOilPainting,
         1,
         0,
         0,
         3,
         3,
         {kX, kY, kX, kY, kX, kY, kX, kY, kX},
         {kX, kX, kX, kX, kX, kX, kY, kY, kY},
         kAll},
    };
}

class EffectEdgeCases : public EffectsTest, public ::testing::WithParamInterface<EdgeCase> {};

// A case with the full mask makes eight runs, four depths each done two ways, and one without 16
// bits makes six. All runs share one expected list, so neither the depth nor the choice of
// destination may alter a colour.
TEST_P(EffectEdgeCases, EveryDepthBothWays) {
    const EdgeCase& c = GetParam();
    ASSERT_EQ(c.expected.size(), c.input.size());
    for (LONG bits : {8, 16, 24, 32}) {
        unsigned mask = bits == 8 ? kD8 : bits == 16 ? kD16 : bits == 24 ? kD24 : kD32;
        // A depth outside the mask is passed over silently, so a case with an empty mask would
        // pass without testing anything.
        if (!(c.depths & mask))
            continue;
        // The in-place run matters most for the filters, which read neighbouring pixels. In the
        // lone-pixel blur the corner becomes 30; if that were read back for the pixel beside it,
        // the 10 expected there would come out higher.
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + (inPlace ? "in its own source" : "separate"));
            // Both images are made anew for each run, since an in-place run leaves its source
            // changed in colours and possibly in depth.
            TestImage source;
            TestImage destination;
            MakeImage(source.img, c.width, c.height, bits, c.input);
            // Taken before the effect runs and compared as raw bytes, which is stricter than
            // comparing colours: a change of the stored data that left the visible colours alone
            // would still be noticed.
            std::vector<BYTE> before = RawBytes(source.img);
            QFnParams params = MakeParams(c.number, c.v1, c.v2, c.v3);
            // Set after MakeParams so that the loop, and not the effect's usual setting, decides
            // where the result goes. Effects that normally need a separate destination are thereby
            // run in place too.
            params.InPlace = inPlace ? -1 : 0;
            Qimg* result = nullptr;
            ASSERT_TRUE(RunEffect(c.number, source.img, destination.img, params, result)) << ErrGetText();
            // This stops the test on failure because the checks that follow read the image through
            // result, and looking at the wrong one would only add misleading messages.
            ASSERT_EQ(result, inPlace ? &source.img : &destination.img);
            EXPECT_EQ(result->Width, c.width);
            EXPECT_EQ(result->Height, c.height);
            EXPECT_EQ(ColorsText(Colors(*result)), ColorsText(c.expected));
            // Only a separate destination promises an untouched source. In place the source is the
            // result, so its bytes change and its depth may grow to hold colours that 16 bits
            // cannot.
            if (!inPlace) {
                EXPECT_EQ(RawBytes(source.img), before) << "the source changed";
                EXPECT_EQ(source.img.BitsPerPixel, bits);
            }
        }
    }
}

// The last argument turns each case name into a test name. GoogleTest accepts only letters, digits
// and underscores there and refuses duplicates, so the conversion must keep different names apart.
INSTANTIATE_TEST_SUITE_P(Table, EffectEdgeCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // The signs are spelled out because an underscore for both would
                                 // give brightness +50 and brightness -50 the same name. They
                                 // become brightness_plus50 and brightness_minus50. The hyphens in
                                 // 5-6-5 are replaced as well, giving 5minus6minus5.
                                 if (*p == '+')
                                     name += "plus";
                                 else if (*p == '-')
                                     name += "minus";
                                 else
                                     name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

} // namespace
