#pragma once
// The remaining-time estimate of a conversion: the average time per unit of
// work over the last 50 calls, times the work still to do.

#include "converter/engine/base/Basic.h"

namespace framemill {

constexpr int kPredictRing = 50;

struct QPredict {
    LONG total = 0;
    LONG index = 0;
    LONG workSteps[kPredictRing] = {};
    double timeSteps[kPredictRing] = {};
    LONG workSum = 0;
    double timeSum = 0;
    LONG previousDone = 0;
    double previousTime = 0;
    QStopwatch watch;
};

void Predict_Start(QPredict& estimate, LONG total);
// Seconds still needed after done units of work at now seconds.
double Predict_GetRemainingEx(QPredict& estimate, LONG done, double now);
// The seconds rounded down to a step of 1, 5, 60 or 300 seconds by their size.
double Predict_TimeGranulate(double seconds);

} // namespace framemill
