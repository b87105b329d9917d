// Hue and saturation are made fast without changing a single output byte:
// both are compared here, for every angle and amount, with a plain
// pixel-by-pixel transcription of their arithmetic on noise, gradients, grey
// ramps and pixels with equal channels.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/effects/ImpressTone.h"
#include "converter/engine/effects/tests/EffectsTestSupport.h"

using namespace framemill;
using namespace effectstest;

namespace {

using HueSaturation = EffectsTest;

// Blue, green, red pixels of every kind that matters.
std::vector<Bgr> Pixels() {
    std::vector<Bgr> pixels;
    DWORD seed = 99;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<BYTE>(seed >> 24);
    };
    for (int i = 0; i < 1024; ++i)
        pixels.push_back(Color(next(), next(), next()));
    for (int x = 0; x < 256; ++x)
        pixels.push_back(Color(static_cast<BYTE>(x), static_cast<BYTE>(255 - x), static_cast<BYTE>(x / 2 + 60)));
    for (int v = 0; v < 256; ++v)
        pixels.push_back(Grey(static_cast<BYTE>(v)));
    // Two channels equal, in every arrangement, above and below the third.
    for (int v : {0, 1, 7, 100, 128, 254, 255})
        for (int w : {0, 3, 99, 200, 255}) {
            const BYTE a = static_cast<BYTE>(v), b = static_cast<BYTE>(w);
            pixels.push_back(Color(a, a, b));
            pixels.push_back(Color(a, b, a));
            pixels.push_back(Color(b, a, a));
        }
    return pixels;
}

// The hue rotation: a 3 x 3 matrix of weights that sum to at most 255 a row.
std::vector<Bgr> SlowHue(const std::vector<Bgr>& in, LONG angle) {
    LONG a = -std::clamp<LONG>(angle, -180, 180);
    if (a < 0)
        a += 360;
    if (a == 0)
        return in;
    LONG sector = a / 60;
    LONG t = (a - 60 * sector) * 255 / 60;
    LONG c[9] = {};
    auto set = [&](int i1, int i2, int i3, LONG v) { c[i1] = c[i2] = c[i3] = v; };
    switch (sector) {
    case 0: set(0, 4, 8, 510 - t); set(1, 5, 6, t); break;
    case 1: set(0, 4, 8, 255 - t); set(1, 5, 6, 255 + t); break;
    case 2: set(1, 5, 6, 510 - t); set(2, 3, 7, t); break;
    case 3: set(1, 5, 6, 255 - t); set(2, 3, 7, 255 + t); break;
    case 4: set(2, 3, 7, 510 - t); set(0, 4, 8, t); break;
    default: set(2, 3, 7, 255 - t); set(0, 4, 8, 255 + t); break;
    }
    for (LONG& k : c)
        k /= 2;
    std::vector<Bgr> out;
    for (const Bgr& p : in) {
        const LONG b = p[0], g = p[1], r = p[2];
        out.push_back(Color(static_cast<BYTE>((c[6] * r + c[7] * g + c[8] * b) / 255),
                            static_cast<BYTE>((c[3] * r + c[4] * g + c[5] * b) / 255),
                            static_cast<BYTE>((c[0] * r + c[1] * g + c[2] * b) / 255)));
    }
    return out;
}

// Saturation: towards or away from the grey of the pixel; raising it keeps
// the order of the channels, the earlier byte taking the higher role between
// equal values.
std::vector<Bgr> SlowSaturation(const std::vector<Bgr>& in, LONG amount) {
    amount = std::clamp<LONG>(amount, -100, 100);
    if (amount == 0)
        return in;
    const LONG a = amount < 0 ? -amount : amount;
    auto t = [&](int d) { return static_cast<int>(a * d / 100); };
    std::vector<Bgr> out;
    for (const Bgr& p : in) {
        int v[3] = {p[0], p[1], p[2]};
        Bgr d{};
        if (amount < 0) {
            int g = (v[0] + v[1] + v[2]) / 3;
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<BYTE>(v[c] < g ? v[c] + t(g - v[c]) : v[c] - t(v[c] - g));
        } else {
            int order[3] = {0, 1, 2};
            auto before = [&](int i1, int i2) { return v[i1] > v[i2] || (v[i1] == v[i2] && i1 < i2); };
            std::sort(order, order + 3, [&](int x, int y) { return before(x, y); });
            int h = v[order[0]], m = v[order[1]], l = v[order[2]];
            int spread = t(h - l) / 2;
            int nl = std::max(0, l - spread);
            int nh = std::min(255, h + spread);
            int nm = std::min(255, nl + (m - l) + t(m - l));
            d[order[0]] = static_cast<BYTE>(nh);
            d[order[1]] = static_cast<BYTE>(nm);
            d[order[2]] = static_cast<BYTE>(nl);
        }
        out.push_back(d);
    }
    return out;
}

void ExpectSame(const std::vector<Bgr>& got, const std::vector<Bgr>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << what << ", pixel " << i << " of " << ColorsText({Pixels()[i]});
}

struct ToneCase {
    const char* name;
    void (*apply)(Qimg&, Qimg&, LONG);
    std::vector<Bgr> (*slow)(const std::vector<Bgr>&, LONG);
    LONG from, to; // every value of the effect's range
};

const ToneCase kTones[] = {
    {"hue angle", ImgHue, SlowHue, -180, 180},
    {"saturation amount", ImgSaturation, SlowSaturation, -100, 100},
};

TEST_F(HueSaturation, EveryValueIsThePlainArithmetic) {
    const std::vector<Bgr> pixels = Pixels();
    for (const ToneCase& tone : kTones)
        for (LONG value = tone.from; value <= tone.to; ++value) {
            TestImage a, b;
            MakeImage(a.img, static_cast<LONG>(pixels.size()), 1, 24, pixels);
            tone.apply(a.img, b.img, value);
            ExpectSame(Colors(b.img), tone.slow(pixels, value), std::string(tone.name) + " " + std::to_string(value));
        }
}

// In place (source and destination one image) the answer is the same.
TEST_F(HueSaturation, InPlaceGivesTheSamePixels) {
    const std::vector<Bgr> pixels = Pixels();
    TestImage a;
    MakeImage(a.img, static_cast<LONG>(pixels.size()), 1, 24, pixels);
    ImgHue(a.img, a.img, 75);
    ImgSaturation(a.img, a.img, 40);
    ExpectSame(Colors(a.img), SlowSaturation(SlowHue(pixels, 75), 40), "hue 75 then saturation 40");
}

} // namespace
