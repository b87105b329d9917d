// The add-noise filter against a plain transcription of its rule.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "effects/vfilters/tests/VftTestHost.h"
#include "platform/base/CRand.h"

using namespace vfttest;

namespace {

// Checks the add-noise plug-in against Reference, which turns random draws into noise through a
// table and mirrors each value into four places of the picture. The plug-in seeds from the clock,
// so the byte comparisons note the second before the call, use it as the seed and try again if the
// second has changed by the end. Grain records go in through a key sequence and come back through
// p.work, so the struct must keep the plug-in's layout. Other tests cover filtering in place, the
// flag and field codes, and the level between keys.
struct Grain {
    // Distribution 0 selects the uniform table and other values the bell-shaped one. The level is
    // a percentage of full range for the first and the standard deviation in byte steps for the
    // second.
    int32_t distribution, level;
};

// The run time's generator, written out.
struct Lcg {
    uint32_t state;
    int draw() {
        // The arithmetic has to wrap at 32 bits, hence the unsigned state. A draw exposes only
        // bits 16 to 30, so it lies in 0..32767.
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 32767);
    }
};

// The filter's rule; with inPlace every write reads the bytes as the
// writes before left them (a picture filtered onto itself). The generator's
// state after the last draw goes to *after.
Picture Reference(const Picture& src, int distribution, int level, uint32_t seed, bool inPlace = false,
                  uint32_t* after = nullptr) {
    Picture dst = src;
    std::vector<int> uniform(512);
    std::vector<int> varied(16386, 0);
    if (distribution == 0) {
        // Integer division truncates toward zero: at level 50, k = -255 gives -127, and at level 1
        // anything between -99 and 99 gives 0.
        for (int k = -255; k <= 255; ++k)
            uniform[k + 255] = k * level / 100;
        // There are 511 values of k but d >> 6 reaches 511, so the last cell repeats its
        // neighbour.
        uniform[511] = uniform[510];
    } else {
        std::vector<int> w(256);
        long long s = 0;
        for (int i = 0; i < 256; ++i) {
            // Weights follow a normal curve scaled to 10000. The level must be above 0 here, or i
            // = 0 divides zero by zero.
            double e = -double(i) * i / (2.0 * level * level);
            w[i] = e < -10 ? 0 : int(std::trunc(std::exp(e) * 10000));
            s += w[i];
        }
        long long a = 0;
        int p = 0;
        for (int k = 0; k < 256; ++k) {
            // Each magnitude k gets a share of the cells in proportion to its weight. At level 1
            // the weights are 10000, 6065, 1353, 111 and 3, so cells 0 to 9344 hold 0 and cells
            // 9345 to 15011 hold 1. Every share is rounded down, and cells that are not reached
            // keep 0.
            a += w[k] * 16384LL / s;
            while (a < 16384 && p < a)
                varied[p++] = k;
        }
        // A draw of 0 reads cell 16384, one past the range that the non-negative side uses.
        varied[16384] = varied[16383];
        varied[16385] = varied[16384];
    }
    Lcg random{seed};
    const int h = src.height(), rowBytes = src.width() * 3;
    auto byteOf = [](const Picture& pic, int k, int c) { return pic.at(k, c / 3, c % 3); };
    auto put = [&](int k, int c, int n) {
        // In place, a byte written twice starts its second sum from the clamped result of the
        // first, so the order of the put calls matters.
        const int v = byteOf(inPlace ? dst : src, k, c) + n;
        dst.at(k, c / 3, c % 3) = BYTE(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    // Only the top left quarter draws, middle row and column included; a 5x5 picture has 15 bytes
    // per row and takes 3 * 8 = 24 draws. The mirror works on bytes, not pixels, so channel 0 on
    // the left shares its noise with channel 2 on the right.
    for (int j = 0; j <= (h - 1) / 2; ++j)
        for (int c = 0; c <= (rowBytes - 1) / 2; ++c) {
            const int d = random.draw();
            // The varied table stores magnitudes, and the side of 16384 on which d falls gives the
            // sign: at level 1, d = 25729 reads cell 9345 and gives 1, while d = 7039 reads the
            // same cell and gives -1.
            int n;
            if (distribution == 0)
                n = uniform[d >> 6];
            else
                n = d - 16384 >= 0 ? varied[d - 16384] : -varied[16384 - d];
            put(j, c, n);
            put(j, rowBytes - 1 - c, n);
            put(h - 1 - j, c, n);
            put(h - 1 - j, rowBytes - 1 - c, n);
        }
    if (after)
        *after = random.state;
    return dst;
}

// Filters through the plug-in and the reference within one second of the
// clock (the filter seeds with the time in seconds).
void FilterAndReference(Plugin& plugin, const Picture& src, const Grain& g, int fieldCode, int flag,
                        Picture& got, Picture& want) {
    KeySeq keys(0, {{0, Bytes(g)}});
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        got = Picture(src.width(), src.height());
        // A failed assertion leaves only this helper, so the caller goes on with whatever got and
        // want hold, in a test already marked as failed.
        ASSERT_EQ(FilterOnce(plugin, src, got, &keys.seq, 1, 0, fieldCode, flag), 1);
        // The same second before and after proves which seed the filter used; otherwise the result
        // is dropped and the run repeated.
        if (std::time(nullptr) != before)
            continue;
        want = Reference(src, g.distribution, g.level, uint32_t(before));
        return;
    }
    FAIL() << "the clock kept moving";
}

TEST(GrainFilter, MatchesTheReferenceByteForByte) {
    Plugin plugin("grainfilter");
    ASSERT_TRUE(plugin.action);
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{5, 5}, {6, 7}, {80, 60}, {161, 121}};
    int seed = 1;
    for (const Size& s : sizes)
        for (Fill fill : {Fill::Flat, Fill::Gradient, Fill::Random})
            for (int distribution : {0, 1})
                for (int level : {1, 50, 100}) {
                    const Picture src = MakePicture(s.w, s.h, fill, seed++);
                    Picture got(1, 1), want(1, 1);
                    FilterAndReference(plugin, src, {distribution, level}, 0, 0, got, want);
                    ASSERT_EQ(got.bits, want.bits) << s.w << "x" << s.h << " fill " << int(fill)
                                                   << " distribution " << distribution << " level " << level;
                }
    const Picture big = MakePicture(720, 576, Fill::Random, 99);
    Picture got(1, 1), want(1, 1);
    FilterAndReference(plugin, big, {1, 50}, 0, 0, got, want);
    EXPECT_EQ(got.bits, want.bits);
}

// A picture filtered onto itself (the middle column and row take their
// noise twice); the run time's generator is left where the draws leave it.
TEST(GrainFilter, FiltersInPlaceAndLeavesTheGeneratorAfterItsDraws) {
    Plugin plugin("grainfilter");
    ASSERT_TRUE(plugin.action);
    struct Size {
        int w, h;
    };
    // With 15, 18 and 99 bytes per row, these sizes cover a shared middle row and column together,
    // a middle row alone and a middle column alone.
    const Size sizes[] = {{5, 5}, {6, 7}, {33, 20}};
    unsigned seed = 7;
    for (const Size& s : sizes)
        for (int distribution : {0, 1}) {
            KeySeq keys(0, {{0, Bytes(Grain{distribution, 100})}});
            bool checked = false;
            for (int attempt = 0; attempt < 5 && !checked; ++attempt) {
                const std::time_t before = std::time(nullptr);
                const Picture src = MakePicture(s.w, s.h, Fill::Random, seed);
                // The filter overwrites picture, so src stays behind as the input for Reference.
                Picture picture = src;
                ASSERT_EQ(FilterOnce(plugin, picture, picture, &keys.seq, 1, 0), 1);
                // This must be the first draw after the filter, since any other would move the
                // generator on from the state being checked.
                const int next = crt_rand();
                if (std::time(nullptr) != before)
                    continue;
                uint32_t after = 0;
                EXPECT_EQ(picture.bits,
                          Reference(src, distribution, 100, uint32_t(before), true, &after).bits)
                    << s.w << "x" << s.h << " distribution " << distribution;
                EXPECT_EQ(next, Lcg{after}.draw()) << s.w << "x" << s.h;
                checked = true;
            }
            EXPECT_TRUE(checked) << "the clock kept moving";
            ++seed;
        }
}

TEST(GrainFilter, FlagAndFieldCodes) {
    Plugin plugin("grainfilter");
    ASSERT_TRUE(plugin.action);
    const Picture src = MakePicture(12, 9, Fill::Gradient);
    struct {
        int flag, fieldCode;
        bool untouched;
    } cases[] = {{1, 11, true}, {1, 12, true}, {1, 0, false}, {0, 11, false}, {0, 12, false}, {1, 13, false}};
    // The helper also asserts a return of 1, so the untouched cases must still report success.
    // Reference knows nothing of field codes: wherever the filter does run, the code must not
    // change the result.
    for (const auto& c : cases) {
        Picture got(1, 1), want(1, 1);
        FilterAndReference(plugin, src, {0, 100}, c.fieldCode, c.flag, got, want);
        if (c.untouched)
            EXPECT_EQ(got.bits, std::vector<BYTE>(got.bits.size(), 0)) << c.flag << "/" << c.fieldCode;
        else
            EXPECT_EQ(got.bits, want.bits) << c.flag << "/" << c.fieldCode;
    }
}

TEST(GrainFilter, LevelOneUniformStaysWithinTwoAndMirrors) {
    Plugin plugin("grainfilter");
    ASSERT_TRUE(plugin.action);
    const Picture src = MakePicture(31, 20, Fill::Flat);
    // Level 1 maps -255..255 onto -2..2. The checks hold for any seed, so no clock loop is needed.
    KeySeq keys(0, {{0, Bytes(Grain{0, 1})}});
    Picture dst(31, 20);
    ASSERT_EQ(FilterOnce(plugin, src, dst, &keys.seq, 1, 0), 1);
    bool someNoise = false;
    const int rowBytes = 31 * 3;
    for (int k = 0; k < 20; ++k)
        for (int c = 0; c < rowBytes; ++c) {
            const int n = dst.at(k, c / 3, c % 3) - 128;
            EXPECT_LE(std::abs(n), 2);
            someNoise |= n != 0;
            // This pairs each byte with the one diagonally opposite and the next check with the
            // one in the mirrored row; together they imply the left to right mirror as well.
            EXPECT_EQ(n, dst.at(19 - k, (rowBytes - 1 - c) / 3, (rowBytes - 1 - c) % 3) - 128);
            EXPECT_EQ(n, dst.at(19 - k, c / 3, c % 3) - 128);
        }
    EXPECT_TRUE(someNoise);
}

// A varied pass at level 2 then at level 82 gives level 82's own noise:
// level 2 fills its table further (to cell 16381, level 82 to 16246), and
// nothing of it may be left.
TEST(GrainFilter, VariedTableIsRebuiltWholeForEveryFrame) {
    Plugin plugin("grainfilter");
    ASSERT_TRUE(plugin.action);
    const Picture src = MakePicture(80, 60, Fill::Flat);
    KeySeq keys(1, {{0, Bytes(Grain{1, 2})}, {1, Bytes(Grain{1, 82})}});
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        Picture dst(80, 60);
        VFPARAM p = Param(VFACTION_BEGIN, src, dst, &keys.seq, 2, 0);
        ASSERT_EQ(plugin.action(nullptr, &p), 1);
        p.action = VFACTION_FILTER;
        ASSERT_EQ(plugin.action(nullptr, &p), 1);
        // The second frame goes into the same dst within the same begin and end. It is compared
        // with a Reference started from the seed, so the filter must seed anew for each frame
        // instead of drawing on.
        p.time = 1;
        ASSERT_EQ(plugin.action(nullptr, &p), 1);
        p.action = VFACTION_END;
        ASSERT_EQ(plugin.action(nullptr, &p), 1);
        if (std::time(nullptr) != before)
            continue;
        EXPECT_EQ(dst.bits, Reference(src, 1, 82, uint32_t(before)).bits);
        return;
    }
}

// Options between keys: the level interpolated with the ratio in single
// precision, the distribution of the earlier key.
TEST(GrainFilter, InterpolatesTheLevel) {
    Plugin plugin("grainfilter");
    ASSERT_TRUE(plugin.action);
    struct Pair {
        unsigned ta, tb;
        Grain a, b;
    };
    const Pair pairs[] = {
        {0, 2, {0, 10}, {1, 0}}, // 10 -> 0 at 0.5: 10 + trunc(-4.5) = 6
        {0, 30, {1, 1}, {0, 100}},
        {5, 12, {0, 100}, {1, 3}},
        {0, 999, {0, 7}, {0, 93}},
    };
    Picture src(1, 1), dst(1, 1);
    for (const Pair& pr : pairs) {
        std::vector<std::pair<unsigned, std::vector<BYTE>>> list = {{0, Bytes(pr.a)}};
        // The list already has a key at 0, so the pair's first key is added only when it lies
        // later.
        if (pr.ta != 0)
            list.push_back({pr.ta, Bytes(pr.a)});
        list.push_back({pr.tb, Bytes(pr.b)});
        KeySeq keys(pr.tb, list);
        for (unsigned t = pr.ta; t <= pr.tb; ++t) {
            // No expected value is -1, so a field the plug-in leaves unwritten shows up as a
            // failure.
            Grain out{-1, -1};
            VFPARAM p = Param(VFACTION_OPTIONS, src, dst, &keys.seq, int(pr.tb) + 1, t);
            p.work = &out;
            ASSERT_EQ(plugin.action(nullptr, &p), 1);
            Grain want = t == pr.tb ? pr.b : pr.a;
            // Keys return their own record because the formula misses the end of a falling range:
            // 10 to 0 at r = 1 would give 10 + trunc(-9.5) = 1.
            if (t != pr.ta && t != pr.tb) {
                // The ratio is narrowed to float before the product, which can decide a result
                // close to a whole number. From 100 at 5 to 3 at 12, t = 6 gives 100 +
                // trunc(-13.857 + 0.5) = 87.
                const float r = float((double(t) - pr.ta) / (double(pr.tb) - pr.ta));
                want.level = pr.a.level + int(std::trunc(float(pr.b.level - pr.a.level) * r + 0.5));
            }
            EXPECT_EQ(out.level, want.level) << "t " << t;
            EXPECT_EQ(out.distribution, want.distribution) << "t " << t;
        }
    }
    // The sample from the table above, by hand.
    KeySeq keys(2, {{0, Bytes(Grain{0, 10})}, {2, Bytes(Grain{1, 0})}});
    Grain out{};
    VFPARAM p = Param(VFACTION_OPTIONS, src, dst, &keys.seq, 3, 1);
    p.work = &out;
    ASSERT_EQ(plugin.action(nullptr, &p), 1);
    EXPECT_EQ(out.level, 6);
    EXPECT_EQ(out.distribution, 0);
}

} // namespace
