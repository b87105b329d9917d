#pragma once
// Frame-by-frame capture from a deck: how many deck steps come before each
// output frame when the movie's rate differs from the deck's. Two clocks
// run, the deck's (a step a deck frame) and the movie's (a frame's time
// each); they start again together at the start of every block of a deck
// second whose count of frames is whole.

#include <cstdint>

namespace capdesk {

// Microseconds per frame of a rate given as frames × 100 (2997 for 29.97).
int64_t MicrosecondsPerFrame(int rateX100);

struct StepClock {
    int64_t deckSteps = 0;   // steps since the last restart
    int64_t targetTime = 0;  // microseconds since the last restart
    long steps = 0;          // deck steps taken in all
};

// The deck steps to take before output frame n (0-based), the clock moved.
int StepsBeforeFrame(StepClock& clock, long n, int rateX100, int deckRate);

}  // namespace capdesk
