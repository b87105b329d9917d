/*
 * Estimates from a ring of recent steps whose running sums are updated in place, so the sums are
 * not added up again for each estimate. Predict_Start must come first: it clears the ring and
 * starts the count of work and time from zero.
 */
#include "converter/engine/base/predict.h"

#include <cmath>

#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"

namespace framemill {

void Predict_Start(QPredict& estimate, LONG total) {
    TraceScope trace("predict.Predict_Start");
    estimate.total = total;
    estimate.index = 0;
    for (int i = 0; i < kPredictRing; ++i) {
        estimate.workSteps[i] = 0;
        estimate.timeSteps[i] = 0;
    }
    estimate.workSum = 0;
    estimate.timeSum = 0;
    estimate.previousDone = 0;
    estimate.previousTime = 0;
    TimerStart(estimate.watch);
}

double Predict_GetRemainingEx(QPredict& estimate, LONG done, double now) {
    TraceScope trace("predict.Predict_GetRemainingEx");
    double result = 0;
    if (estimate.total > 0) {
        LONG workStep = done - estimate.previousDone;
        double timeStep = now - estimate.previousTime;
        LONG i = estimate.index;
        // The step leaving the ring is subtracted before its slot is overwritten; unused slots
        // hold 0.
        estimate.workSum = estimate.workSum - estimate.workSteps[i] + workStep;
        estimate.timeSum = estimate.timeSum - estimate.timeSteps[i] + timeStep;
        estimate.workSteps[i] = workStep;
        estimate.timeSteps[i] = timeStep;
        estimate.index = WrapAround(i + 1, 0, kPredictRing - 1);
        // With total 100, 20 units in 10 seconds give 10 / 20 * 80 = 40 seconds.
        if (estimate.workSum > 0)
            result = estimate.timeSum / estimate.workSum * (estimate.total - done);
        // Written as a negation so that NaN also becomes 0.
        if (!(result >= 0))
            result = 0;
    }
    estimate.previousDone = done;
    estimate.previousTime = now;
    return result;
}

double Predict_TimeGranulate(double seconds) {
    TraceScope trace("predict.Predict_TimeGranulate");
    // A limit belongs to the finer step: 3600 still uses 60.
    double step = seconds > 3600 ? 300 : seconds > 900 ? 60 : seconds > 60 ? 5 : 1;
    return DivisibleFloat(seconds, step);
}

} // namespace framemill
