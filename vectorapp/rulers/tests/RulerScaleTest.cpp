// The ruler scale worked out from the settings and walked along a ruler:
// golden label steps, subdivisions, tick lengths and the draw calls the
// walk makes.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "vectorapp/rulers/RulerScale.h"

namespace {

tagRULERSET Settings(int zoom, int w = 720, int h = 480) {
    tagRULERSET set;
    set.nCanvasWidth = w;
    set.nCanvasHeight = h;
    set.nZoom = zoom;
    return set;
}

struct Calls {
    std::vector<std::pair<int, int>> labels; // bar offset, value
    std::vector<std::pair<int, int>> ticks;  // bar offset, length
};

Calls Walk(const tagRULERSET& set, int start, int origin, int extent) {
    Calls calls;
    RulerWalkScale(
        set, start, origin, extent, [&](int x, int v) { calls.labels.emplace_back(x, v); },
        [&](int x, int i) { calls.ticks.emplace_back(x, RulerTickLength(set, i)); });
    return calls;
}

struct ScaleCase {
    const char* name;
    int zoom;
    int step;
    double labelSpacing;
    double tickSpacing;
    std::vector<int> quotients; // running quotients, coarse to fine
};

TEST(RulerScale, LabelStepSubdivisionsAndSpacingsFollowTheZoom) {
    // Digits 6 x 10 over a 720 x 480 canvas: a label needs 32 pixels (three
    // digits stacked, plus 2).
    const ScaleCase cases[] = {
        {"zoom 1", 1, 50, 50, 5, {2, 1}},
        {"zoom 4: a quarter of the room, in document pixels", 4, 10, 10, 1, {5, 1}},
        {"zoom 8", 8, 5, 5, 1, {1}},
        {"zoom -2: half a screen pixel per unit", -2, 100, 50, 5, {5, 1}},
        {"zoom -8", -8, 500, 62.5, 6.25, {2, 1}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        tagRULERSET set = Settings(c.zoom);
        ASSERT_TRUE(RulerComputeScale(&set, 6, 10));
        EXPECT_EQ(set.nLabelStep, c.step);
        EXPECT_DOUBLE_EQ(set.dLabelSpacing, c.labelSpacing);
        EXPECT_DOUBLE_EQ(set.dTickSpacing, c.tickSpacing);
        ASSERT_EQ(set.nLevels, static_cast<int>(c.quotients.size()));
        for (int i = 0; i < set.nLevels; ++i)
            EXPECT_EQ(set.nDivisors[i], c.quotients[i]) << "level " << i;
    }
}

TEST(RulerScale, ZoomsWithoutAScaleAndDigitsWithoutASizeFail) {
    for (int zoom : {0, -1, 9, -9}) {
        tagRULERSET set = Settings(zoom);
        EXPECT_FALSE(RulerComputeScale(&set, 6, 10)) << zoom;
    }
    tagRULERSET set = Settings(1);
    EXPECT_FALSE(RulerComputeScale(&set, 0, 10));
}

TEST(RulerScale, AStepOfTwoHalvesOnceThenAlternates) {
    // Wider digits at zoom 4 need 20 document pixels: step 20, halved to
    // 10, then 2 and 5 down to single pixels.
    tagRULERSET set = Settings(4, 72000, 480);
    ASSERT_TRUE(RulerComputeScale(&set, 12, 10)); // 5 digits x 12 + 2 = 62 -> 16 at zoom 4
    EXPECT_EQ(set.nLabelStep, 20);
    ASSERT_EQ(set.nLevels, 3);
    EXPECT_EQ(set.nDivisors[0], 10);
    EXPECT_EQ(set.nDivisors[1], 5);
    EXPECT_EQ(set.nDivisors[2], 1);
    EXPECT_DOUBLE_EQ(set.dTickSpacing, 1);
    // 4, 6 and 8 pixels.
    EXPECT_EQ(RulerTickLength(set, 1), 4);
    EXPECT_EQ(RulerTickLength(set, 5), 6);
    EXPECT_EQ(RulerTickLength(set, 10), 8);
}

TEST(RulerScale, FinestTicksAreFourPixelsAndEachCoarserLevelTwoMore) {
    tagRULERSET set = Settings(1);
    ASSERT_TRUE(RulerComputeScale(&set, 6, 10));
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(RulerTickLength(set, i), i % 2 ? 4 : 6) << "tick " << i;
}

TEST(RulerScale, ZoomOneWalkPutsLabelsEveryFiftyAndTicksEveryFive) {
    tagRULERSET set = Settings(1);
    ASSERT_TRUE(RulerComputeScale(&set, 6, 10));
    const Calls calls = Walk(set, 0, 0, 120);
    const std::vector<std::pair<int, int>> labels = {{0, 0}, {50, 50}, {100, 100}, {150, 150}};
    EXPECT_EQ(calls.labels, labels) << "the last is the trailing label beyond the end";
    std::vector<std::pair<int, int>> ticks;
    for (int x = 5; x < 120; x += 5)
        if (x % 50)
            ticks.emplace_back(x, x % 10 ? 4 : 6);
    EXPECT_EQ(calls.ticks, ticks);
}

TEST(RulerScale, PositionsLeftOfTheOriginAreLabelledPositive) {
    tagRULERSET set = Settings(1);
    ASSERT_TRUE(RulerComputeScale(&set, 6, 10));
    // The scale starts 120 frame pixels left of the origin, 7 pixels past a
    // label: the first label (100) is 20 pixels in.
    const Calls calls = Walk(set, -20, 100, 130);
    const std::vector<std::pair<int, int>> labels = {{20, 100}, {70, 50}, {120, 0}, {170, 50}};
    EXPECT_EQ(calls.labels, labels);
    ASSERT_FALSE(calls.ticks.empty());
    EXPECT_EQ(calls.ticks[0], std::make_pair(0, 6)) << "-120 at the scale start";
    EXPECT_EQ(calls.ticks[1], std::make_pair(5, 4)) << "-115";
}

TEST(RulerScale, ZoomFourAdvancesFourBarPixelsPerFramePixel) {
    tagRULERSET set = Settings(4);
    ASSERT_TRUE(RulerComputeScale(&set, 6, 10));
    // Frame pixel 6 at the scale start: document pixel 1.5, so the first
    // whole pixel (2) is 2 bar pixels in; labels every 10 document pixels.
    const Calls calls = Walk(set, 6, 0, 100);
    const std::vector<std::pair<int, int>> labels = {{2 + 8 * 4, 10}, {2 + 18 * 4, 20}, {2 + 28 * 4, 30}};
    EXPECT_EQ(calls.labels, labels);
    ASSERT_GE(calls.ticks.size(), 6u);
    EXPECT_EQ(calls.ticks[0], std::make_pair(2, 4)) << "document pixel 2";
    EXPECT_EQ(calls.ticks[3], std::make_pair(2 + 3 * 4, 6)) << "document pixel 5";
}

TEST(RulerScale, ZoomMinusTwoLabelsTwoUnitsPerScreenPixel) {
    tagRULERSET set = Settings(-2);
    ASSERT_TRUE(RulerComputeScale(&set, 6, 10));
    const Calls calls = Walk(set, 10, 0, 100);
    // Screen pixel 10 is unit 20; labels at units 100 and 200 (screen 50 and 100).
    const std::vector<std::pair<int, int>> labels = {{40, 100}, {90, 200}, {140, 300}};
    EXPECT_EQ(calls.labels, labels);
    ASSERT_GE(calls.ticks.size(), 4u);
    EXPECT_EQ(calls.ticks[0], std::make_pair(0, 4)) << "unit 20";
    EXPECT_EQ(calls.ticks[3], std::make_pair(15, 6)) << "unit 50";
}

} // namespace
