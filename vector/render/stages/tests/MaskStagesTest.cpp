/*
 * Exercises the mask stages on small buffers and compares single pixels with values worked out by
 * hand or by a plain loop in the test. The painters share one table of before and after pixels: a
 * helper loads a case, a painter runs, and a second helper checks the image and alpha. The
 * merging, combining and softening tests set a few mask pixels and read the result back, several
 * of them also checking the lock count. The tone curve tests check the shape of the sampled table
 * first, then its use on a mask.
 */
#include "vector/render/stages/MaskStages.h"

#include <gtest/gtest.h>

#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/render/stages/tests/StageBuffers.h"

namespace {

using stagetest::Buf;

constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;

// One pixel before and after painting. The colour and coverage are the painter's input, and the
// name appears in failure messages so that a shared check still tells which case broke.
struct PaintCase {
    const char* name;
    int before[3];
    int alphaBefore;
    COLORREF color;
    int cover;
    int after[3];
    int alphaAfter;
};

// Worked from the compositing rule. Second row: alpha 128 and coverage 128 give d = 127 * 128 +
// 255 * 128 = 48896, and 48896 / 255 truncates to alpha 191. Fifth row: alpha 100 and coverage 64
// give d = 155 * 64 + 255 * 100 = 35420, so red is 255 * 64 * 255 / 35420 = 117 and alpha 138.
// Rounding instead of truncating would give 192 and 139 for the two alphas.
const PaintCase kPaintCases[] = {
    {"red over nothing", {0, 0, 0}, 0, kRed, 128, {255, 0, 0}, 128},
    {"red again over half red", {255, 0, 0}, 128, kRed, 128, {255, 0, 0}, 191},
    {"blue over opaque red", {255, 0, 0}, 255, kBlue, 255, {0, 0, 255}, 255},
    {"faint red over opaque black", {0, 0, 0}, 255, kRed, 64, {64, 0, 0}, 255},
    {"faint red over faint black", {0, 0, 0}, 100, kRed, 64, {117, 0, 0}, 138},
    {"no coverage keeps the pixel", {10, 20, 30}, 40, kRed, 0, {10, 20, 30}, 40},
};

// Coverage has its own position (cx, cy) because the offset painters read it at a different place
// from the image pixel (x, y) they write.
void Prepare(const PaintCase& c, const Buf& image, const Buf& alpha, const Buf& cover, int x, int y, int cx,
             int cy) {
    image.SetRgb(x, y, c.before[0], c.before[1], c.before[2]);
    alpha.Set(x, y, c.alphaBefore);
    cover.Set(cx, cy, c.cover);
}

void Check(const PaintCase& c, const Buf& image, const Buf& alpha, int x, int y) {
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(image.At(x, y, k), c.after[k]) << c.name << " channel " << k;
    EXPECT_EQ(alpha.At(x, y), c.alphaAfter) << c.name;
}

TEST(PaintersTest, OverCompositingOfEveryPainter) {
    // A palette whose entry 7 is the case's colour, the rest grey.
    BYTE table[1028];
    // The filler differs from every expected channel, so a painter that reads the wrong entry or
    // is off by a byte shows up as 99.
    for (int i = 0; i < 1028; ++i)
        table[i] = 99;
    for (const PaintCase& c : kPaintCases) {
        // Skips the 4 bytes before the painters' table address, then seven 4-byte entries. The
        // colour goes into bytes 1 to 3 of the entry, and the painters are given table + 4.
        BYTE* entry = table + 4 + 4 * 7;
        entry[1] = c.color & 0xFF;
        entry[2] = (c.color >> 8) & 0xFF;
        entry[3] = (c.color >> 16) & 0xFF;
        {
            Buf image(24, 1, 1), alpha(8, 1, 1), cover(8, 1, 1);
            Prepare(c, image, alpha, cover, 0, 0, 0, 0);
            ASSERT_EQ(PaintColorThroughMask(image.h, c.color, cover.h, alpha.h), 1);
            Check(c, image, alpha, 0, 0);
        }
        {
            Buf image(24, 1, 1), alpha(8, 1, 1), cover(8, 1, 1), index(8, 1, 1);
            Prepare(c, image, alpha, cover, 0, 0, 0, 0);
            index.Set(0, 0, 7);
            ASSERT_EQ(PaintPaletteThroughMask(image.h, table + 4, cover.h, index.h, alpha.h), 1);
            Check(c, image, alpha, 0, 0);
        }
        {
            // Offset painters: coverage (1, 0) paints image pixel (3, 2).
            Buf image(24, 5, 4), alpha(8, 5, 4), cover(8, 2, 1), index(8, 2, 1), source(24, 2, 1);
            Prepare(c, image, alpha, cover, 3, 2, 1, 0);
            index.Set(1, 0, 7);
            // The source pixel sits at the coverage pixel's own position (1, 0), not at the
            // painted position (3, 2).
            source.SetRgb(1, 0, c.color & 0xFF, (c.color >> 8) & 0xFF, (c.color >> 16) & 0xFF);
            ASSERT_EQ(PaintColorThroughMaskAt(image.h, c.color, 2, 2, cover.h, alpha.h), 1);
            Check(c, image, alpha, 3, 2);
            // The previous painter has changed the image and alpha, so the case is loaded again
            // before each further painter; otherwise the paint would build up.
            Prepare(c, image, alpha, cover, 3, 2, 1, 0);
            ASSERT_EQ(PaintPaletteThroughMaskAt(image.h, table + 4, 2, 2, cover.h, index.h, alpha.h), 1);
            Check(c, image, alpha, 3, 2);
            Prepare(c, image, alpha, cover, 3, 2, 1, 0);
            ASSERT_EQ(PaintImageThroughMask(cover.h, source.h, alpha.h, image.h, 2, 2), 1);
            Check(c, image, alpha, 3, 2);
            EXPECT_EQ(alpha.At(2, 2), 0) << c.name; // coverage (0, 0) is empty
        }
    }
}

TEST(PaintersTest, OffsetPaintersWalkEveryCellAndDropWhatFallsOutside) {
    // A 40 x 30 coverage ramp in 16 x 16 cells painted at (-5, 7) into a
    // 30 x 30 image in cells of its own size: every coverage pixel whose
    // target lies in the image lands there, the rest is dropped.
    Buf cover(8, 40, 30, 16, 16), alpha(8, 30, 30), image(24, 30, 30);
    // The values run from 1 to 255 and are never 0, so an alpha of 0 in the result can only mean
    // that nothing was painted there.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            cover.Set(x, y, 1 + (x * 7 + y) % 255);
    ASSERT_EQ(PaintColorThroughMaskAt(image.h, 0x204060, -5, 7, cover.h, alpha.h), 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            // The inverse of the offset (-5, 7). For x 0..29 the coverage column is 5..34, always
            // inside its width of 40, so only the rows above y = 7 stay unpainted.
            const int cx = x + 5, cy = y - 7;
            const int expected = cy >= 0 ? cover.At(cx, cy) : 0;
            ASSERT_EQ(alpha.At(x, y), expected) << x << "," << y;
            if (expected) {
                ASSERT_EQ(image.At(x, y, 0), 0x60);
                ASSERT_EQ(image.At(x, y, 2), 0x20);
            }
        }
    EXPECT_EQ(cover.Locks() + alpha.Locks() + image.Locks(), 0);
}

TEST(PaintersTest, MismatchedBuffersAreRefusedWithTheArgumentRecord) {
    Buf image(24, 4, 4), alpha(8, 4, 4), cover(8, 5, 4);
    // Clears the error record first, so that the code and module read below come from this call.
    c32ResetDLLErrInfo();
    EXPECT_EQ(PaintColorThroughMask(image.h, kRed, cover.h, alpha.h), 0);
    int code = 0, module = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, &module, nullptr, nullptr);
    EXPECT_EQ(code, 3200);
    EXPECT_EQ(module, 19325);
    // Coverage may differ in size from the image here, and it doubles as the index mask so that
    // those two agree. That leaves the null palette as the reason for refusal.
    EXPECT_EQ(PaintPaletteThroughMaskAt(image.h, nullptr, 0, 0, cover.h, cover.h, alpha.h), 0);
    EXPECT_EQ(image.Locks() + alpha.Locks() + cover.Locks(), 0);
}

TEST(MaskOpsTest, MergeMaskAtRaisesTheTargetAtTheOffset) {
    Buf src(8, 3, 2), target(8, 4, 4);
    src.Set(0, 0, 50);
    src.Set(2, 0, 200);
    src.Set(1, 1, 10);
    target.Set(1, 1, 100); // under source (0, 0): stays 100
    target.Set(2, 2, 90);  // under source (1, 1): stays 90
    ASSERT_EQ(MergeMaskAt(src.h, target.h, 1, 1), 1);
    EXPECT_EQ(target.At(1, 1), 100);
    EXPECT_EQ(target.At(3, 1), 200);
    EXPECT_EQ(target.At(2, 2), 90);
    EXPECT_EQ(target.At(0, 0), 0);
    // Partly outside on the left: the rest is dropped.
    ASSERT_EQ(MergeMaskAt(src.h, target.h, -2, 3), 1);
    // With offset (-2, 3) only source (2, 0) lands inside, at (0, 3). Source (0, 0) goes to x =
    // -2, and (1, 1) to (-1, 4).
    EXPECT_EQ(target.At(0, 3), 200);
}

TEST(MaskOpsTest, CombineModes) {
    struct Case {
        int mode;
        int expected[4];
    };
    // target, source, selector per pixel: (10, 20, 0), (30, 5, 0), (40, 7, 1), (0, 0, 9)
    const Case cases[] = {
        {COMBINE_MAX, {20, 30, 40, 0}},
        {COMBINE_SELECT, {10, 30, 7, 0}},
        {COMBINE_SELECT_OR_MAX, {20, 30, 7, 0}},
    };
    for (const Case& c : cases) {
        // The target is overwritten in place, so each mode starts from fresh buffers.
        Buf target(8, 4, 1), source(8, 4, 1), selector(8, 4, 1);
        const int t[4] = {10, 30, 40, 0}, s[4] = {20, 5, 7, 0}, sel[4] = {0, 0, 1, 9};
        for (int i = 0; i < 4; ++i) {
            target.Set(i, 0, t[i]);
            source.Set(i, 0, s[i]);
            selector.Set(i, 0, sel[i]);
        }
        ASSERT_EQ(CombineMasks(source.h, selector.h, target.h, c.mode), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(target.At(i, 0), c.expected[i]) << "mode " << c.mode << " pixel " << i;
    }
    // Mode 11 with an empty selector is the maximum.
    Buf target(8, 2, 1), source(8, 2, 1), selector(8, 2, 1);
    target.Set(0, 0, 9);
    source.Set(1, 0, 8);
    ASSERT_EQ(CombineMasks(source.h, selector.h, target.h, COMBINE_SELECT_OR_MAX), 1);
    EXPECT_EQ(target.Row(0), (std::vector<int>{9, 8}));
    // A null selector is allowed, so it is the unknown mode 7 that makes the call fail.
    EXPECT_EQ(CombineMasks(source.h, nullptr, target.h, 7), 0);
}

TEST(MaskOpsTest, BoxSoftenOfOnePixel) {
    Buf src(8, 1, 1);
    src.Set(0, 0, 255);
    Buf out;
    ASSERT_EQ(BoxSoftenMask(src.h, 1, &out.h), 1);
    ASSERT_EQ(out.Width(), 3);
    ASSERT_EQ(out.Height(), 3);
    // Each of the nine 3 x 3 windows contains the single source pixel, so every result is 255 / 9,
    // truncated to 28.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(out.At(x, y), 28);
    EXPECT_EQ(out.Locks(), 0);
}

TEST(MaskOpsTest, BoxSoftenAcrossCellsIsTheCentredAverage) {
    // A 140 x 5 source (two cells wide): every result pixel (X, Y) is the
    // truncated average of the 5 x 5 source square centred on (X - 2, Y - 2).
    Buf src(8, 140, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 140; ++x)
            src.Set(x, y, (x * 37 + y * 11) % 256);
    Buf out;
    ASSERT_EQ(BoxSoftenMask(src.h, 2, &out.h), 1);
    ASSERT_EQ(out.Width(), 144);
    ASSERT_EQ(out.Height(), 9);
    for (int Y = 0; Y < 9; ++Y)
        for (int X = 0; X < 144; ++X) {
            int sum = 0;
            for (int v = -2; v <= 2; ++v)
                for (int u = -2; u <= 2; ++u) {
                    const int x = X - 2 + u, y = Y - 2 + v;
                    if (x >= 0 && y >= 0 && x < 140 && y < 5)
                        sum += src.At(x, y);
                }
            // The divisor stays 25 even where the window hangs over the border. Result pixel (1,
            // 0) sees only source values 0 and 37, giving 37 / 25 = 1.
            ASSERT_EQ(out.At(X, Y), sum / 25) << X << "," << Y;
        }
}

TEST(MaskOpsTest, SoftenReplacesTheMaskByALockedGrownOne) {
    // Radii 1 and 2 go through the box average, 3 and 6 through the soft-edge filter, so both
    // paths must keep the same contract.
    for (int radius : {1, 2, 3, 6}) {
        Buf mask(8, 20, 10);
        mask.Set(10, 5, 255);
        // SoftenMask expects a mask that is already locked.
        buf32Lock(mask.h, BUF32_LOCK_READWRITE, nullptr);
        HBUF32 h = mask.h;
        ASSERT_EQ(SoftenMask(&h, radius), 1) << radius;
        // The old mask was freed by the call, so the wrapper must take over the new handle before
        // anything else is read through it.
        mask.h = h;
        EXPECT_EQ(mask.Width(), 20 + 2 * radius);
        EXPECT_EQ(mask.Height(), 10 + 2 * radius);
        EXPECT_EQ(mask.Locks(), 1);
        EXPECT_GT(mask.At(10 + radius, 5 + radius), 0) << radius;
        // The pixel set at (10, 5) moves by the radius in both directions, and its left and right
        // neighbours must match, which catches a blur shifted sideways.
        EXPECT_EQ(mask.At(9 + radius, 5 + radius), mask.At(11 + radius, 5 + radius)) << radius;
        EXPECT_EQ(mask.At(0, 0), 0);
    }
}

TEST(ToneCurveTest, IdentityAtFullSoftEdge) {
    // One ratio on each side of 1, since the curve bends differently there; at 100 percent neither
    // may bend at all.
    for (double ratio : {0.5, 3.0}) {
        BYTE t[256];
        ASSERT_EQ(BuildToneCurve(t, 256, 100, ratio), 1);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(t[i], i) << i;
    }
}

TEST(ToneCurveTest, ThinSoftEdgesRiseFastWideOnesGently) {
    // At 40 percent a soft edge no wider than the line (ratio 1) rises above
    // the identity at once; a wider one (ratio 3) starts below it and ends
    // above it.
    BYTE wide[256], thin[256];
    ASSERT_EQ(BuildToneCurve(wide, 256, 40, 3.0), 1);
    ASSERT_EQ(BuildToneCurve(thin, 256, 40, 1.0), 1);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(wide[255], 255);
    int thinAbove = 0;
    for (int i = 1; i < 256; ++i) {
        EXPECT_GE(wide[i], wide[i - 1]) << i; // rises without a dip
        EXPECT_GE(thin[i], thin[i - 1]) << i;
        EXPECT_GE(thin[i], wide[i]) << i;
        thinAbove += thin[i] > i;
    }
    // Index 255 cannot lie above itself, so at most 254 entries can count; the bound leaves room
    // for four that only equal their index.
    EXPECT_GE(thinAbove, 250);
    EXPECT_LT(wide[16], 16);
    EXPECT_GT(wide[160], 160);
    EXPECT_GT(thin[64], 64 + 20);
}

TEST(ToneCurveTest, ZeroPixelsStayZero) {
    Buf mask(8, 200, 3); // two cells wide
    // Column 150 lies in the second cell and column 5 in the first, so a walk that stops after one
    // cell fails.
    mask.Set(150, 1, 10);
    mask.Set(5, 2, 255);
    BYTE t[256];
    BuildToneCurve(t, 256, 20, 0.5);
    ASSERT_EQ(ApplyToneCurve(mask.h, 20, 0.5), 1);
    EXPECT_EQ(mask.At(150, 1), t[10]);
    EXPECT_GT(mask.At(150, 1), 10);
    // The curve ends at (255, 255), so full coverage is unchanged.
    EXPECT_EQ(mask.At(5, 2), 255);
    for (int x = 0; x < 200; ++x)
        ASSERT_EQ(mask.At(x, 1), x == 150 ? t[10] : 0) << x;
}

} // namespace
