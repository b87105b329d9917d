#pragma once
// A slider: a scroll bar bound to a read-only edit field, mapping a real
// range with a step and a number of decimals onto the bar's integer
// positions. The value shown and kept is cut (not rounded) to the
// decimals.

#include "converter/engine/ui/CtlEx.h"

namespace framemill {

struct QSliderRec {
    QScrollbar2* Bar = nullptr;
    TCustomEdit* Edit = nullptr; // may be null
    double Value = 0;
    double Min = 0;
    double Max = 100;
    double SmallStep = 1; // the value of one position
    double LargeStep = 1; // the value of one page
    LONG Decimals = 0;
    LONG Positions = 100;  // the bar's maximum
    bool Released = false; // the last change came with the mouse button up
    bool Updating = false; // the program itself moves the bar
};

// Replaces the bar by its release-aware copy (the given bar is freed) and
// makes the edit read-only, out of the tab order, in the button-face colour.
void Slider_Init(QSliderRec& slider, TScrollBar* bar, TCustomEdit* edit);
void Slider_Done(QSliderRec& slider);
void Slider_Prepare(QSliderRec& slider, double minimum, double maximum, double smallStep, double largeStep,
                    LONG decimals);
void Slider_SetValue(QSliderRec& slider, double value);
double Slider_GetFloat(const QSliderRec& slider);
// For the bar's change event: the value from the bar's position.
void Slider_OnChange(QSliderRec& slider);
void _EdShowValue(QSliderRec& slider);
// The value cut to that many decimals (0 to 10) as it is written in
// decimal: 0.29 stays 0.29, 3.016 becomes 3.01.
double SliderCut(LONG decimals, double value);

} // namespace framemill
