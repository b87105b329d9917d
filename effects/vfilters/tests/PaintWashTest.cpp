// The watercolour filter against a plain transcription of its rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effects/vfilters/tests/VftTestHost.h"

using namespace vfttest;

namespace {

// Recomputes the watercolour effect in plain steps and demands the same bytes from the filter. The
// reference measures edge strength around each pixel, replaces the pixel by the source pixel with
// the weakest edges in its window, then either blends the result with the source or darkens its
// edges, as moisture decides. One array holds first the edge map and then the painted picture, so
// the stages must run in this order. The tests sweep sizes, fills and options, then check the ends
// of the moisture range by themselves.
struct Wash {
    int32_t stroke, moisture;
};

Picture Reference(const Picture& src, const Wash& o, int fieldCode) {
    const int n = src.height(), w = src.width();
    Picture t = src;
    if (n < 5 || w < 5)
        return t;
    // E[k][x][ch]: the edge map, later the painted picture.
    std::vector<std::vector<std::array<int, 3>>> E(n, std::vector<std::array<int, 3>>(w, {0, 0, 0}));
    auto S = [&](int k, int x, int ch) { return int(src.at(k, x, ch)); };
    auto edge = [&](int k, int x) {
        // The weights 2, 2, 1 and 1 add up to 6, so a channel stays within 0 to 255. Where the
        // columns left and right of the pixel differ by 60 and the rows are alike, the result is
        // (0 + 120 + 60 + 60) / 6 = 40.
        for (int ch = 0; ch < 3; ++ch)
            E[k][x][ch] = (2 * std::abs(S(k - 1, x, ch) - S(k + 1, x, ch)) +
                           2 * std::abs(S(k, x - 1, ch) - S(k, x + 1, ch)) +
                           std::abs(S(k - 1, x + 1, ch) - S(k + 1, x - 1, ch)) +
                           std::abs(S(k - 1, x - 1, ch) - S(k + 1, x + 1, ch))) /
                          6;
    };
    auto sum = [&](int k, int x) { return E[k][x][0] + E[k][x][1] + E[k][x][2]; };
    const bool large = o.stroke == 1;
    // Rows outside this range keep an edge sum of 0 yet can still be looked at by the window. With
    // the large stroke, pixel (2, 2) of a frame therefore takes source pixel (0, 0) unless its own
    // sum is already 0.
    const int first = large ? 2 : 1, last = large ? n - 3 : n - 2;
    const int reach = large ? 2 : 1;
    for (int k = first; k <= last; ++k)
        for (int x = 1; x <= w - 2; ++x)
            edge(k, x);
    for (int k = first; k <= last; ++k)
        for (int x = reach; x <= w - 1 - reach; ++x) {
            // The search starts from the pixel itself and replaces it only on a strictly smaller
            // sum. Ties thus keep the centre, or else the first candidate found, columns before
            // rows; another loop order would pick other pixels.
            int best = sum(k, x), br = k, bc = x;
            for (int l = -reach; l <= reach; ++l)
                for (int m = -reach; m <= reach; ++m) {
                    int row = k + m;
                    if (large && fieldCode != 0) {
                        // For a field the large window shrinks to three rows by five columns. The
                        // repeated middle row changes nothing, because an equal sum never wins.
                        const int rows[5] = {k - 1, k, k, k, k + 1};
                        row = rows[m + 2];
                    }
                    if (sum(row, x + l) < best) {
                        best = sum(row, x + l);
                        br = row;
                        bc = x + l;
                    }
                }
            for (int ch = 0; ch < 3; ++ch)
                t.at(k, x, ch) = src.at(br, bc, ch);
        }
    // A snapshot is needed because the last stage overwrites t while still reading painted
    // neighbours.
    for (int k = 0; k < n; ++k)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch)
                E[k][x][ch] = t.at(k, x, ch);
    // Integer division cuts toward zero: moisture 30 gives -1, 31 gives 0, 50 gives 27 and 100
    // gives 100. The sign therefore splits the two modes exactly below 31.
    const int B = (100 * o.moisture - 3100) / 69;
    for (int k = 1; k <= n - 2; ++k)
        for (int x = 1; x <= w - 2; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                int v;
                if (B < 0) {
                    // The factor is about 1/31, so the painted share grows from 0 at moisture 0 to
                    // about 0.97 at 30. The arithmetic stays in float because the bytes must match
                    // exactly.
                    const float a = float(o.moisture) * 0.032258064f;
                    v = int(std::trunc(a * float(E[k][x][ch]) + (1 - a) * float(S(k, x, ch))));
                } else {
                    auto P = [&](int dk, int dx) { return E[k + dk][x + dx][ch]; };
                    const int gx = 2 * (P(0, 1) - P(0, -1)) + (P(-1, 1) + P(1, 1)) - (P(-1, -1) + P(1, -1));
                    const int gy = 2 * (P(-1, 0) - P(1, 0)) + (P(-1, -1) + P(-1, 1)) - (P(1, -1) + P(1, 1));
                    // With B at 27 and gradients adding up to 200, the pixel is darkened by 27 *
                    // 100 / 100 = 27.
                    const int e = std::min(255, B * ((std::abs(gx) + std::abs(gy)) >> 1) / 100);
                    v = E[k][x][ch] - e;
                }
                t.at(k, x, ch) = BYTE(std::clamp(v, 0, 255));
            }
    return t;
}

TEST(PaintWashFilter, MatchesTheReferenceByteForByte) {
    Plugin plugin("paintwash");
    ASSERT_TRUE(plugin.action);
    const int sizes[][2] = {{5, 5}, {6, 7}, {80, 60}, {161, 121}};
    int seed = 1;
    for (const auto& s : sizes)
        for (Fill fill : {Fill::Flat, Fill::Gradient, Fill::Random}) {
            const Picture src = MakePicture(s[0], s[1], fill, seed++);
            // The moistures include both sides of the switch from blending to darkening, at 30 and
            // 31.
            for (int stroke : {1, 2})
                for (int moisture : {0, 30, 31, 100})
                    for (int fieldCode : {0, 1}) {
                        const Wash o{stroke, moisture};
                        KeySeq keys(0, {{0, Bytes(o)}});
                        Picture got(s[0], s[1]);
                        ASSERT_EQ(FilterOnce(plugin, src, got, &keys.seq, 1, 0, fieldCode), 1);
                        ASSERT_EQ(got.bits, Reference(src, o, fieldCode).bits)
                            << s[0] << "x" << s[1] << " fill " << int(fill) << " stroke " << stroke
                            << " moisture " << moisture << " field " << fieldCode;
                    }
        }
    const Picture big = MakePicture(720, 576, Fill::Random, 11);
    KeySeq keys(0, {{0, Bytes(Wash{1, 50})}});
    Picture got(720, 576);
    ASSERT_EQ(FilterOnce(plugin, big, got, &keys.seq, 1, 0), 1);
    EXPECT_EQ(got.bits, Reference(big, {1, 50}, 0).bits);
}

TEST(PaintWashFilter, MoistureEnds) {
    Plugin plugin("paintwash");
    ASSERT_TRUE(plugin.action);
    const Picture src = MakePicture(23, 17, Fill::Random, 8);
    // Moisture 0 gives the source back; 31 the painted picture untouched by
    // the edge stage, which is what 30 already blends toward.
    KeySeq dry(0, {{0, Bytes(Wash{1, 0})}});
    Picture got(23, 17);
    ASSERT_EQ(FilterOnce(plugin, src, got, &dry.seq, 1, 0), 1);
    EXPECT_EQ(got.bits, src.bits);
    KeySeq wet(0, {{0, Bytes(Wash{1, 31})}});
    // The destination still holds the source from the dry pass, so a filter that wrote nothing
    // would fail the check below.
    ASSERT_EQ(FilterOnce(plugin, src, got, &wet.seq, 1, 0), 1);
    EXPECT_NE(got.bits, src.bits);
    // Below 5 x 5 pixels there is no neighbourhood to paint from.
    for (const auto& s : {std::array<int, 2>{4, 9}, {9, 4}, {1, 1}, {9, 1}}) {
        const Picture small = MakePicture(s[0], s[1], Fill::Random, 3);
        Picture out(s[0], s[1]);
        ASSERT_EQ(FilterOnce(plugin, small, out, &wet.seq, 1, 0), 1);
        EXPECT_EQ(out.bits, small.bits) << s[0] << "x" << s[1];
    }
}

} // namespace
