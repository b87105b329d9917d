// The step clock of frame-by-frame capture.

#include "capture/app/core/StepClock.h"

namespace capdesk {

int64_t MicrosecondsPerFrame(int rateX100) {
    if (rateX100 <= 0)
        rateX100 = 3000;
    return (200000000LL / rateX100 + 1) / 2;
}

int StepsBeforeFrame(StepClock& clock, long n, int rateX100, int deckRate) {
    if (deckRate <= 0)
        deckRate = 30;
    const int decimal = rateX100 % 100;
    if (n % deckRate == 0 && (n / deckRate) * decimal % 100 == 0) {
        clock.deckSteps = 0;
        clock.targetTime = 0;
    }
    clock.targetTime += MicrosecondsPerFrame(rateX100);
    // The deck's time is kept exactly: step k is at k × 1,000,000 / rate.
    int steps = 0;
    while (clock.deckSteps * 1000000 < clock.targetTime * deckRate) {
        ++clock.deckSteps;
        ++steps;
    }
    clock.steps += steps;
    return steps;
}

}  // namespace capdesk
