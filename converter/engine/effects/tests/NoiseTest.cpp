// The effects that draw random numbers: the noises stay within their
// amounts, "Chaos" within its radius, and with a fixed seed every result is
// reproducible.

#include <algorithm>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "converter/engine/effects/Impress.h"
#include "converter/engine/effects/ImpressFilter.h"
#include "converter/engine/effects/ImpressRandom.h"
#include "converter/engine/effects/tests/EffectsTestSupport.h"

using namespace framemill;
using namespace effectstest;

namespace {

using Noise = EffectsTest;

// Every channel byte's change from before to after.
std::vector<int> Changes(const std::vector<Bgr>& before, const std::vector<Bgr>& after) {
    std::vector<int> changes;
    for (size_t i = 0; i < before.size(); ++i)
        for (int c = 0; c < 3; ++c)
            changes.push_back(int(after[i][c]) - int(before[i][c]));
    return changes;
}

TEST_F(Noise, UniformMovesEachByteByItsAmountOrNotAtAll) {
    // Amounts 50, 1, 100 for red, green, blue: 63, 1 and 127 steps.
    TestImage a, b;
    MakeImage(a.img, 32, 16, 24, std::vector<Bgr>(512, Grey(128)));
    ImgNoiseUniform(a.img, b.img, 50, 1, 100);
    std::set<int> seen[3];
    for (const Bgr& p : Colors(b.img))
        for (int c = 0; c < 3; ++c)
            seen[c].insert(p[c]);
    EXPECT_EQ(seen[2], (std::set<int>{65, 128, 191}));
    EXPECT_EQ(seen[1], (std::set<int>{127, 128, 129}));
    EXPECT_EQ(seen[0], (std::set<int>{1, 128, 255}));
}

TEST_F(Noise, UniformAtTheLimitsIsClamped) {
    TestImage a, b;
    std::vector<Bgr> input;
    for (int i = 0; i < 256; ++i)
        input.push_back(i % 2 ? Grey(0) : Grey(255));
    MakeImage(a.img, 16, 16, 24, input);
    ImgNoiseUniform(a.img, b.img, 100, 100, 100);
    std::vector<Bgr> out = Colors(b.img);
    std::set<int> fromBlack, fromWhite;
    for (size_t i = 0; i < out.size(); ++i)
        for (int c = 0; c < 3; ++c)
            (i % 2 ? fromBlack : fromWhite).insert(out[i][c]);
    EXPECT_EQ(fromBlack, (std::set<int>{0, 127}));
    EXPECT_EQ(fromWhite, (std::set<int>{128, 255}));
}

TEST_F(Noise, GaussianMovesByAtMostTwoAmountsAndMostlyNotAtAll) {
    TestImage a, b;
    MakeImage(a.img, 64, 64, 24, std::vector<Bgr>(4096, Grey(128)));
    ImgNoiseGaussian(a.img, b.img, 40, 40, 40); // 50 steps
    std::vector<int> changes = Changes(Colors(a.img), Colors(b.img));
    size_t unchanged = 0;
    std::set<int> kinds;
    for (int d : changes) {
        ASSERT_TRUE(d == 0 || d == 50 || d == -50 || d == 100 || d == -100) << d;
        kinds.insert(d);
        unchanged += d == 0;
    }
    EXPECT_EQ(kinds.size(), 5u);
    // About two thirds of a normal distribution lie within one deviation.
    double share = double(unchanged) / changes.size();
    EXPECT_GT(share, 0.6);
    EXPECT_LT(share, 0.75);
}

TEST_F(Noise, AmountsBeyondTheRangeAreLimited) {
    TestImage a, b, c;
    MakeImage(a.img, 16, 8, 24, std::vector<Bgr>(128, Grey(100)));
    ImgNoiseUniform(a.img, b.img, 500, 500, 500);
    ImgNoiseUniform(a.img, c.img, 100, 100, 100);
    EXPECT_EQ(RawBytes(b.img), RawBytes(c.img));
}

TEST_F(Noise, AFixedSeedGivesTheSameNoiseAndAnotherSeedOther) {
    struct Run {
        const char* name;
        void (*run)(Qimg&, Qimg&);
    } runs[] = {
        {"uniform", [](Qimg& s, Qimg& d) { ImgNoiseUniform(s, d, 30, 60, 90); }},
        {"gaussian", [](Qimg& s, Qimg& d) { ImgNoiseGaussian(s, d, 30, 60, 90); }},
        {"interference", [](Qimg& s, Qimg& d) { ImgNoiseInterference(s, d, 100); }},
        {"chaos", [](Qimg& s, Qimg& d) { ImgChaos(s, d, 4); }},
    };
    std::vector<Bgr> input;
    for (int i = 0; i < 40 * 30; ++i)
        input.push_back(Color(BYTE(i), BYTE(i / 40 * 8), BYTE(100)));
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        TestImage a, first, second, other;
        MakeImage(a.img, 40, 30, 24, input);
        r.run(a.img, first.img);
        ImpRandSetState(12345); // the noise must not depend on the state before
        r.run(a.img, second.img);
        ImpSetSeedSource([]() -> DWORD { return 777; });
        r.run(a.img, other.img);
        EXPECT_EQ(RawBytes(first.img), RawBytes(second.img));
        EXPECT_NE(RawBytes(first.img), RawBytes(other.img));
        EXPECT_NE(RawBytes(first.img), RawBytes(a.img));
        ImpSetSeedSource([]() -> DWORD { return kTestSeed; });
    }
}

TEST_F(Noise, TheClockSeedsDifferBetweenCalls) {
    ImpSetSeedSource(nullptr);
    std::set<DWORD> seeds;
    for (int i = 0; i < 5; ++i)
        seeds.insert(ImpSeed());
    EXPECT_GT(seeds.size(), 1u);
}

TEST_F(Noise, InterferencePaintsGreyStreaksOfTheExpectedNumber) {
    // 100 on 300 x 100: 1,001 streaks plus a random quarter at most, each of
    // 1 to 3 pixels of grey 160 to 255. The generator tells how many draws
    // the effect made: one for the extra number, five per streak.
    TestImage a, b;
    MakeImage(a.img, 300, 100, 24, std::vector<Bgr>(30000, Grey(0)));
    ImgNoiseInterference(a.img, b.img, 100);
    DWORD after = ImpRandGetState();
    ImpRandSetState(kTestSeed);
    long draws = 0;
    while (ImpRandGetState() != after && draws < 100000) {
        ImpRandom(1);
        ++draws;
    }
    ASSERT_EQ((draws - 1) % 5, 0) << draws;
    long streaks = (draws - 1) / 5;
    EXPECT_GE(streaks, 1001);
    EXPECT_LE(streaks, 1250);

    size_t painted = 0;
    for (const Bgr& p : Colors(b.img)) {
        if (p == Grey(0))
            continue;
        ++painted;
        ASSERT_EQ(p[0], p[1]);
        ASSERT_EQ(p[1], p[2]);
        ASSERT_GE(p[0], 160);
    }
    EXPECT_LE(painted, static_cast<size_t>(3 * streaks));
    EXPECT_GT(painted, static_cast<size_t>(streaks)); // overlaps are few on 30,000 pixels
}

// Every pixel of the result is either its own source pixel or one from at
// most the radius away in each direction; the pixel encodes where it came
// from (blue x, green y).
void CheckChaos(LONG bits, LONG radius, LONG effective) {
    SCOPED_TRACE(std::to_string(bits) + " bits, radius " + std::to_string(radius));
    std::vector<Bgr> input;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            input.push_back(Color(BYTE(x), BYTE(y), 200));
    TestImage a, b;
    MakeImage(a.img, 16, 16, bits, input);
    ImpRandSetState(4242);
    ImgChaos(a.img, b.img, radius);
    EXPECT_EQ(ImpRandGetState(), 4242u) << "the generator's sequence moved";
    EXPECT_EQ(b.img.BitsPerPixel, bits == 8 ? 8 : 24);
    std::vector<Bgr> out = Colors(b.img);
    int moved = 0, farthest = 0;
    for (int ty = 0; ty < 16; ++ty)
        for (int tx = 0; tx < 16; ++tx) {
            const Bgr& p = out[ty * 16 + tx];
            ASSERT_EQ(p[2], 200);
            int dx = std::abs(int(p[0]) - tx), dy = std::abs(int(p[1]) - ty);
            ASSERT_LE(dx, effective);
            ASSERT_LE(dy, effective);
            moved += dx || dy;
            farthest = std::max({farthest, dx, dy});
        }
    EXPECT_GT(moved, 16);
    EXPECT_EQ(farthest, effective);
}

TEST_F(Noise, ChaosStaysWithinItsRadius) {
    CheckChaos(24, 3, 3);
    CheckChaos(8, 1, 1);
    CheckChaos(32, 50, 10); // limited to 10
}

} // namespace
