// The emboss filter against a plain transcription of its rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effects/vfilters/tests/VftTestHost.h"

using namespace vfttest;

namespace {

// Runs the emboss plug-in over generated pictures and compares its bytes with a second computation
// of the same rule. Reference takes two samples from opposite ends of a window around each pixel
// and stores their difference plus a coating byte, clamped to 0..255. The tests put Emboss records
// into a key sequence as bytes and also have the plug-in fill one through p.work, so field order
// and sizes must match the plug-in's own record. Simple cases with known answers and the
// interpolation between two keys are checked separately.
struct Emboss {
    int32_t direction, depth;
    uint32_t coating;
};

Picture Reference(const Picture& src, const Emboss& o, int fieldCode) {
    const int h = src.height(), w = src.width();
    int l = o.depth + 1;
    // On a field, a two-row window would put both samples of the vertical directions on row t,
    // since j = 0 and j = 1 with c = 1 both give t, and each difference would be zero. Depth 1
    // therefore gets three rows there, which yields rows t and t + 1.
    if (fieldCode != 0 && l <= 2 && (o.direction == 0 || o.direction == 4))
        l = o.depth + 2;
    const int m = l - 1, half = l / 2;
    // (column, row) of q and p in the window.
    const int q[8][2] = {{half, 0}, {m, 0}, {m, half}, {m, m}, {half, m}, {0, m}, {0, half}, {0, 0}};
    // Entry by entry this is the side or corner facing the one in q, so the two tables must keep
    // the same order.
    const int p[8][2] = {{half, m}, {0, m}, {0, half}, {0, 0}, {half, 0}, {m, 0}, {m, half}, {m, m}};
    const int c = std::max(1, l / 2);
    auto windowRow = [&](int t, int j) {
        int row = t + j - c;
        // Two window rows count as one picture row on a field, and rows below the centre go one
        // further: with c = 2, j = 0..4 gives t - 1, t, t, t + 1, t + 2. This relies on the
        // division truncating toward zero for j < c.
        if (fieldCode != 0)
            row = t + (j - c) / 2 + (j > c ? 1 : 0);
        return std::clamp(row, 0, h - 1);
    };
    // Channel 0 takes the highest of the three bytes: 0x204060 adds 32, 64 and 96 to channels 0, 1
    // and 2.
    const int coat[3] = {int((o.coating >> 16) & 0xFF), int((o.coating >> 8) & 0xFF), int(o.coating & 0xFF)};
    Picture dst(w, h);
    for (int t = 0; t < h; ++t)
        for (int x = 0; x < w; ++x) {
            // Columns outside the picture repeat the edge pixel, as windowRow does for rows.
            const int qx = std::clamp(x + q[o.direction][0] - half, 0, w - 1);
            const int px = std::clamp(x + p[o.direction][0] - half, 0, w - 1);
            const int qy = windowRow(t, q[o.direction][1]);
            const int py = windowRow(t, p[o.direction][1]);
            for (int ch = 0; ch < 3; ++ch) {
                const int v = src.at(qy, qx, ch) + coat[ch] - src.at(py, px, ch);
                dst.at(t, x, ch) = BYTE(std::clamp(v, 0, 255));
            }
        }
    return dst;
}

TEST(EmbossFilter, MatchesTheReferenceByteForByte) {
    Plugin plugin("emboss");
    ASSERT_TRUE(plugin.action);
    struct Size {
        int w, h;
    };
    // At depth 5 the window is six wide, so on the 5x5 picture it overhangs an edge at every
    // pixel.
    const Size sizes[] = {{5, 5}, {6, 7}, {80, 60}, {161, 121}};
    int seed = 1;
    for (const Size& s : sizes)
        for (Fill fill : {Fill::Flat, Fill::Gradient, Fill::Random}) {
            const Picture src = MakePicture(s.w, s.h, fill, seed++);
            for (int direction = 0; direction < 8; ++direction)
                for (int depth = 1; depth <= 5; ++depth)
                    for (int fieldCode : {0, 1})
                        for (uint32_t coating : {0x808080u, 0x204060u}) {
                            const Emboss o{direction, depth, coating};
                            KeySeq keys(0, {{0, Bytes(o)}});
                            Picture got(s.w, s.h);
                            ASSERT_EQ(FilterOnce(plugin, src, got, &keys.seq, 1, 0, fieldCode), 1);
                            ASSERT_EQ(got.bits, Reference(src, o, fieldCode).bits)
                                << s.w << "x" << s.h << " fill " << int(fill) << " direction " << direction
                                << " depth " << depth << " field " << fieldCode << " coating " << coating;
                        }
        }
    const Picture big = MakePicture(720, 576, Fill::Random, 7);
    // Direction 3 at depth 4 has l = 5 and half = 2, so it subtracts the pixel two up and two left
    // from the one two down and two right.
    const Emboss o{3, 4, 0x102030};
    KeySeq keys(0, {{0, Bytes(o)}});
    Picture got(720, 576);
    ASSERT_EQ(FilterOnce(plugin, big, got, &keys.seq, 1, 0), 1);
    EXPECT_EQ(got.bits, Reference(big, o, 0).bits);
}

TEST(EmbossFilter, FlatGreyAndTheRowAboveOrBelow) {
    Plugin plugin("emboss");
    ASSERT_TRUE(plugin.action);
    // A flat picture under a grey coating is flat grey.
    const Picture flat = MakePicture(9, 8, Fill::Random, 3);
    Picture uniform(9, 8);
    // The channels hold 40, 100 and 160, so 128 comes out only if both samples are read from the
    // same channel.
    for (int k = 0; k < 8; ++k)
        for (int x = 0; x < 9; ++x)
            for (int ch = 0; ch < 3; ++ch)
                uniform.at(k, x, ch) = BYTE(40 + 60 * ch);
    KeySeq grey(0, {{0, Bytes(Emboss{5, 3, 0x808080})}});
    Picture got(9, 8);
    ASSERT_EQ(FilterOnce(plugin, uniform, got, &grey.seq, 1, 0), 1);
    for (int k = 0; k < 8; ++k)
        for (int x = 0; x < 9; ++x)
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(got.at(k, x, ch), 128);

    // Depth 1 from the top: row above minus this row; in a field the row
    // below is the other sample.
    KeySeq top(0, {{0, Bytes(Emboss{0, 1, 0x808080})}});
    for (int fieldCode : {0, 1}) {
        Picture out(9, 8);
        ASSERT_EQ(FilterOnce(plugin, flat, out, &top.seq, 1, 0, fieldCode), 1);
        for (int k = 0; k < 8; ++k)
            for (int x = 0; x < 9; ++x) {
                // The max and min mirror the edge clamp: row 0 of a frame and row 7 of a field
                // subtract themselves and give 128.
                const int want = fieldCode == 0 ? 128 + flat.at(std::max(k - 1, 0), x, 1) - flat.at(k, x, 1)
                                                : 128 + flat.at(k, x, 1) - flat.at(std::min(k + 1, 7), x, 1);
                ASSERT_EQ(out.at(k, x, 1), std::clamp(want, 0, 255))
                    << k << "," << x << " field " << fieldCode;
            }
    }
}

// Every field interpolated, the colour byte by byte.
TEST(EmbossFilter, InterpolatesEveryFieldAndEachColourByte) {
    Plugin plugin("emboss");
    ASSERT_TRUE(plugin.action);
    const Emboss a{0, 1, 0x00FF10}, b{7, 5, 0xFF0030};
    KeySeq keys(8, {{0, Bytes(a)}, {8, Bytes(b)}});
    Picture src(1, 1), dst(1, 1);
    // Adding 0.5 before truncating toward zero treats falling values differently from rising ones:
    // 0 to 7 at 0.5 gives 4, while 255 to 0 at 0.5 gives 255 - 127 = 128.
    auto lerp = [](int x, int y, double r) { return x + int(std::trunc((y - x) * r + 0.5)); };
    for (unsigned t = 0; t <= 8; ++t) {
        Emboss out{};
        VFPARAM p = Param(VFACTION_OPTIONS, src, dst, &keys.seq, 9, t);
        p.work = &out;
        ASSERT_EQ(plugin.action(nullptr, &p), 1);
        if (t == 0 || t == 8) {
            // At a key: its own record (the formula would give 255 - 254 = 1
            // for the green byte at r = 1).
            const Emboss& key = t == 0 ? a : b;
            EXPECT_EQ(out.direction, key.direction);
            EXPECT_EQ(out.depth, key.depth);
            EXPECT_EQ(out.coating, key.coating);
            continue;
        }
        const double r = t / 8.0;
        EXPECT_EQ(out.direction, lerp(0, 7, r)) << t;
        EXPECT_EQ(out.depth, lerp(1, 5, r)) << t;
        // Each byte is interpolated alone, with no carry between them: at t = 4 the bytes are
        // 0x20, 0x80 and 0x80 from the lowest up, so the colour is 0x808020.
        const uint32_t colour = uint32_t(lerp(0x10, 0x30, r)) | uint32_t(lerp(0xFF, 0x00, r)) << 8 |
                                uint32_t(lerp(0x00, 0xFF, r)) << 16;
        EXPECT_EQ(out.coating, colour) << t;
    }
}

} // namespace
