// The step clock: one deck step a frame at equal rates, 36 steps for 30
// frames of a 25-frame movie from a 30-frame deck (the deck's time kept
// exactly; a step truncated to 33,333 microseconds would give 37), the
// clocks restarting each block.

#include <gtest/gtest.h>

#include <vector>

#include "capture/app/core/StepClock.h"

using namespace capdesk;

TEST(CapStepClock, StepsBeforeEachFrame) {
    EXPECT_EQ(MicrosecondsPerFrame(2500), 40000);
    EXPECT_EQ(MicrosecondsPerFrame(3000), 33333);
    EXPECT_EQ(MicrosecondsPerFrame(2997), 33367);
    struct Case {
        int rateX100, deckRate;
        long frames;
        std::vector<long> twoSteps;  // the frames of a block with two steps before them
        long total;                  // steps for `frames` frames
    } cases[] = {
        {3000, 30, 90, {}, 90},
        {2500, 30, 60, {0, 5, 10, 15, 20, 25}, 72},  // 36 steps a block of 30
        {2500, 25, 50, {}, 50},
    };
    for (const Case& c : cases) {
        StepClock clock;
        for (long n = 0; n < c.frames; ++n) {
            const int steps = StepsBeforeFrame(clock, n, c.rateX100, c.deckRate);
            bool two = false;
            for (long t : c.twoSteps)
                two = two || t == n % c.deckRate;
            EXPECT_EQ(steps, two ? 2 : 1) << c.rateX100 << " from " << c.deckRate << ", frame " << n;
        }
        EXPECT_EQ(clock.steps, c.total) << c.rateX100 << " from " << c.deckRate;
    }
}
