// The ripple filter against a plain transcription of its rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effects/vfilters/tests/VftTestHost.h"

using namespace vfttest;

namespace {

// Recomputes both forms of the ripple in plain steps and demands the same bytes from the filter.
// The direction picks the form: 0 scales each pixel's distance from the centre, anything else
// shifts pixels along diagonal waves. Both fill a table of the wave, interpolate in it to find a
// source position, and blend four neighbours with weights in 256ths. They differ in what they
// read: the edge form samples the untouched source, while the centre form works in place, so its
// loop order is part of the rule. Two further tests check properties without using the reference.
struct Ripple {
    int32_t level, frequency, direction;
};

Picture EdgeReference(const Picture& src, const Ripple& o, int fieldCode) {
    const int h = src.height(), w = src.width();
    Picture t = src;
    float E[52];
    // The first sine repeats every 17 entries and the second is a half wave over 51, so three
    // ripples swell and fade within one table. Neither sine exceeds 1, which limits a shift to
    // level * (frequency + 1) / 75.
    for (int j = 0; j <= 50; ++j)
        E[j] = float(o.level * (o.frequency + 1) * 0.013333333333333334 *
                     std::sin((j % 17) * 0.3695991357058824 - 1.570796327) *
                     std::sin((j % 51) * 0.06159985588235294));
    // Interpolation at index 50 reads one entry further; the last value is held there, not wrapped
    // to E[0].
    E[51] = E[50];
    auto sample = [&](double s) {
        // Callers pass absolute values, so the remainder is never negative. For 27.5 the result is
        // the mean of E[27] and E[28].
        int i = int(std::trunc(s));
        double f = s - i;
        return (1 - f) * E[i % 51] + f * E[i % 51 + 1];
    };
    for (int i = 0; i < h; ++i) {
        // The wave is laid out in frame rows, so row i of a field stands for frame row 2i or 2i +
        // 1.
        const int y = fieldCode == 0 ? i : fieldCode == 2 ? 2 * i : 2 * i + 1;
        for (int x = 0; x < w; ++x) {
            const double dv = sample(std::fabs(25.5 - y / 2 + x));
            const double A = y + dv;
            // For a field the row comes from half the frame position, but the weight fy from the
            // frame position itself. With i = 10, field code 2 and a shift of 1.5, A is 21.5, so
            // iy is 10 and fy is 0.5.
            const double B = fieldCode == 0 ? i + dv : A / 2;
            const float fy = float(A - std::trunc(A));
            const double dh = sample(std::fabs(double(y - x / 2)));
            const double X = x + dh;
            const int ix = int(std::trunc(X));
            const float fx = float(X - ix);
            const int iy = int(std::trunc(B));
            // Skipped pixels keep their source bytes. The tests on fy and fx are needed besides
            // those on iy and ix: a position of -0.5 truncates to 0 and only its negative fraction
            // gives it away, and a fraction just under 1 can round up to 1 as a float.
            if (fy < 0 || fy >= 1 || fx < 0 || fx >= 1 || iy < 0 || iy + 1 >= h || ix < 0 || ix + 1 >= w)
                continue;
            const double K = double(fx) * 256 * fy * 256 / 256;
            const float J = float(K);
            // The top left weight takes whatever truncation loses, so the four add up to 256 and a
            // flat area stays unchanged. For fx = 0.5 and fy = 0.25 they are tl 96, tr 96, bl 32
            // and br 32.
            const int tr = int16_t(std::trunc(256.0 * fx - J)), bl = int16_t(std::trunc(256.0 * fy - J)),
                      br = int16_t(std::trunc(K)), tl = 256 - tr - bl - br;
            for (int ch = 0; ch < 3; ++ch)
                t.at(i, x, ch) = BYTE((tl * src.at(iy, ix, ch) + tr * src.at(iy, ix + 1, ch) +
                                       bl * src.at(iy + 1, ix, ch) + br * src.at(iy + 1, ix + 1, ch)) >>
                                      8);
        }
    }
    return t;
}

Picture CentreReference(const Picture& src, const Ripple& o) {
    const int h = src.height(), w = src.width();
    Picture t = src;
    float R[257];
    const int k = o.frequency == 0 ? 3 : o.frequency == 1 ? 5 : 7;
    R[0] = 0;
    R[256] = 1;
    // Each entry scales the offset from the centre: 1 leaves a pixel in place, and a negative
    // value samples from across the centre. The sine makes k waves along the radius, and the last
    // factor falls to about 0 at 255, so the ripple dies out at the ellipse.
    for (int j = 1; j <= 255; ++j)
        R[j] = float(
            std::cos(o.level * 0.0031447373913913914 * 3 *
                     ((std::sin(k * 0.012319971192156862 * 2 * j) + 1) * (1 - j * 0.00392156862745098))));
    const float cx = float((w - 1) * 0.5), cy = float((h - 1) * 0.5);
    // Only one quadrant is walked; the other three are written as its mirror images. A side of 1
    // or 2 pixels gives an empty loop, so the divisions below never meet a zero radius.
    for (int y = 1; y <= int(cy); ++y)
        for (int x = 1; x <= int(cx); ++x) {
            const double dx = x - double(cx), dy = y - double(cy);
            const double r2 = dx * dx / (double(cx) * cx) + dy * dy / (double(cy) * cy);
            if (r2 >= 1)
                continue;
            const double r = std::sqrt(r2) * 255;
            const int i = int(std::trunc(r));
            const float v = float((1 - (r - i)) * R[i] + (r - i) * R[i + 1]);
            const float sy = float(cy + v * dy), sx = float(cx + v * dx);
            const int iy = int(std::trunc(sy)), ix = int(std::trunc(sx));
            // This keeps the samples and their mirror images off the outermost rows and columns.
            if (iy < 1 || iy >= h - 2 || ix < 1 || ix >= w - 2)
                continue;
            const double fx = (double(sx) - ix) * 256, fy = (double(sy) - iy) * 256;
            const float K = float(fx * fy / 256);
            const int br = int(std::trunc(K)), bl = int(std::trunc(fy - K)), tr = int(std::trunc(fx - K));
            const int tl = 256 - br - bl - tr;
            // (target row, column) of each write and the rows and columns of
            // its four samples: top, bottom, left, right.
            struct Write {
                int row, col, top, bottom, left, right;
            };
            // Left and right, or top and bottom, swap in the mirrored entries so that the same
            // four weights fit. At width 61 with x = 10 and ix = 12, the mirrored write goes to
            // column 50 and reads 48 and 47.
            const Write writes[4] = {
                {y, x, iy, iy + 1, ix, ix + 1},
                {y, w - 1 - x, iy, iy + 1, w - 1 - ix, w - 2 - ix},
                {h - 1 - y, x, h - 1 - iy, h - 2 - iy, ix, ix + 1},
                {h - 1 - y, w - 1 - x, h - 1 - iy, h - 2 - iy, w - 1 - ix, w - 2 - ix},
            };
            for (const Write& wr : writes) {
                int px[3];
                // Samples come from t, so pixels already written feed later ones. Reading src here
                // would change the result.
                for (int ch = 0; ch < 3; ++ch)
                    px[ch] = (tl * t.at(wr.top, wr.left, ch) + tr * t.at(wr.top, wr.right, ch) +
                              bl * t.at(wr.bottom, wr.left, ch) + br * t.at(wr.bottom, wr.right, ch)) >>
                             8;
                for (int ch = 0; ch < 3; ++ch)
                    t.at(wr.row, wr.col, ch) = BYTE(px[ch]);
            }
        }
    return t;
}

Picture Reference(const Picture& src, const Ripple& o, int fieldCode) {
    // The centre form ignores the field code, so the filter must give the same picture for all
    // three codes.
    return o.direction == 0 ? CentreReference(src, o) : EdgeReference(src, o, fieldCode);
}

TEST(RippleFilter, MatchesTheReferenceByteForByte) {
    Plugin plugin("ripple");
    ASSERT_TRUE(plugin.action);
    // With a side of 1 both forms reduce to a plain copy.
    const int sizes[][2] = {{1, 1}, {4, 4}, {9, 1}, {1, 9}, {5, 5}, {6, 7}, {80, 60}, {161, 121}};
    int seed = 1;
    for (const auto& s : sizes)
        for (Fill fill : {Fill::Gradient, Fill::Random}) {
            const Picture src = MakePicture(s[0], s[1], fill, seed++);
            for (int level : {1, 500, 999})
                for (int frequency : {0, 1, 2})
                    for (int direction : {0, 1})
                        for (int fieldCode : {0, 1, 2}) {
                            const Ripple o{level, frequency, direction};
                            KeySeq keys(0, {{0, Bytes(o)}});
                            Picture got(s[0], s[1]);
                            ASSERT_EQ(FilterOnce(plugin, src, got, &keys.seq, 1, 0, fieldCode), 1);
                            ASSERT_EQ(got.bits, Reference(src, o, fieldCode).bits)
                                << s[0] << "x" << s[1] << " fill " << int(fill) << " level " << level
                                << " frequency " << frequency << " direction " << direction << " field "
                                << fieldCode;
                        }
        }
    const Picture big = MakePicture(720, 576, Fill::Random, 12);
    for (int direction : {0, 1}) {
        const Ripple o{500, 1, direction};
        KeySeq keys(0, {{0, Bytes(o)}});
        Picture got(720, 576);
        ASSERT_EQ(FilterOnce(plugin, big, got, &keys.seq, 1, 0), 1);
        EXPECT_EQ(got.bits, Reference(big, o, 0).bits) << direction;
    }
}

TEST(RippleFilter, CentreKeepsTheBorderAndTheOutside) {
    Plugin plugin("ripple");
    ASSERT_TRUE(plugin.action);
    const int w = 61, h = 41;
    const Picture src = MakePicture(w, h, Fill::Random, 21);
    KeySeq keys(0, {{0, Bytes(Ripple{999, 2, 0})}});
    Picture got(w, h);
    ASSERT_EQ(FilterOnce(plugin, src, got, &keys.seq, 1, 0), 1);
    // Odd sides put the centre exactly on a pixel, at 30 and 20.
    const double cx = (w - 1) * 0.5, cy = (h - 1) * 0.5;
    // Without this flag a filter that merely copied the source would pass.
    bool moved = false;
    for (int k = 0; k < h; ++k)
        for (int x = 0; x < w; ++x) {
            const double dx = x - cx, dy = k - cy;
            const bool outside = dx * dx / (cx * cx) + dy * dy / (cy * cy) >= 1;
            const bool border = k == 0 || k == h - 1 || x == 0 || x == w - 1;
            for (int ch = 0; ch < 3; ++ch) {
                if (outside || border) {
                    ASSERT_EQ(got.at(k, x, ch), src.at(k, x, ch)) << k << "," << x;
                }
                moved |= got.at(k, x, ch) != src.at(k, x, ch);
            }
        }
    EXPECT_TRUE(moved);
}

// The edge ripple moves no pixel further than level x (frequency + 1) / 75:
// on a picture whose pixels hold their own coordinates, every output pixel
// comes from near where it sits.
TEST(RippleFilter, EdgeShiftIsBounded) {
    Plugin plugin("ripple");
    ASSERT_TRUE(plugin.action);
    // Both sides stay below 256 so that each coordinate fits in a byte without wrapping.
    const int w = 200, h = 120;
    Picture src(w, h);
    for (int k = 0; k < h; ++k)
        for (int x = 0; x < w; ++x) {
            src.at(k, x, 0) = BYTE(x);
            src.at(k, x, 1) = BYTE(k);
        }
    for (int level : {1, 300, 999})
        for (int frequency : {0, 2}) {
            KeySeq keys(0, {{0, Bytes(Ripple{level, frequency, 1})}});
            Picture got(w, h);
            ASSERT_EQ(FilterOnce(plugin, src, got, &keys.seq, 1, 0), 1);
            // At level 999 and frequency 2 this is 999 * 3 / 75 = 39.96 pixels.
            const double bound = level * (frequency + 1) / 75.0;
            for (int k = 0; k < h; ++k)
                for (int x = 0; x < w; ++x) {
                    // A bilinear blend of neighbours lands within one pixel more.
                    EXPECT_LE(std::abs(got.at(k, x, 0) - x), bound + 1) << level << " " << k << "," << x;
                    EXPECT_LE(std::abs(got.at(k, x, 1) - k), bound + 1) << level << " " << k << "," << x;
                }
        }
}

} // namespace
