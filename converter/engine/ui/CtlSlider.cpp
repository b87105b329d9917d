/*
 * Converts between a real value and the integer position of a scroll bar and keeps the edit's text
 * in step. Slider_Init comes first, then Slider_Prepare sets the range, and Slider_SetValue places
 * the value and writes the text. User moves come back through Slider_OnChange, which the bar's
 * change handler has to call; the Updating flag keeps the program's own moves from being read back
 * as input.
 */
#include "converter/engine/ui/CtlSlider.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "converter/engine/base/Basic.h"

namespace framemill {

double SliderCut(LONG decimals, double value) {
    // Cut on the shortest decimal text of the value: cutting value x 10^d
    // would turn 0.29 (28.999... hundredths in binary) into 0.28.
    const int d = std::clamp<int>(decimals, 0, 10);
    // The longest fixed text of a double has fewer than 350 characters, so it fits.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc())
        return value;
    std::string text(buffer, end);
    size_t point = text.find('.');
    // With 2 decimals "3.016" is cut to "3.01"; with none the point goes too, so "7.9" becomes
    // "7".
    if (point != std::string::npos && text.size() > point + 1 + static_cast<size_t>(d))
        text.resize(d == 0 ? point : point + 1 + static_cast<size_t>(d));
    double cut = 0;
    std::from_chars(text.data(), text.data() + text.size(), cut);
    // Cutting -0.004 to 2 decimals leaves a negative zero, which is returned as plain zero.
    return cut == 0 ? 0.0 : cut;
}

void Slider_Init(QSliderRec& slider, TScrollBar* bar, TCustomEdit* edit) {
    slider = QSliderRec();
    // The caller's bar pointer is no longer valid once the copy is made. The copy may be null, so
    // the other functions check Bar.
    slider.Bar = CloneScrollBar2(bar, true);
    slider.Edit = edit;
    if (edit) {
        edit->SetReadOnly(true);
        edit->SetTabStop(false);
        edit->SetColor(clBtnFace);
    }
}

void Slider_Done(QSliderRec& slider) {
    FreeAndNil(slider.Bar);
}

void Slider_Prepare(QSliderRec& slider, double minimum, double maximum, double smallStep, double largeStep,
                    LONG decimals) {
    slider.Updating = true;
    slider.Released = false;
    slider.Min = minimum;
    // A reversed range shrinks to the single value Min, which also gives std::clamp the ordered
    // limits it requires.
    slider.Max = maximum < minimum ? minimum : maximum;
    slider.Value = slider.Min;
    slider.SmallStep = smallStep;
    slider.LargeStep = largeStep;
    slider.Decimals = decimals;
    if (FloatEqual(smallStep, 0)) {
        slider.Positions = 0;
    } else {
        // In extended precision on the stored values: (5 - 0.01) / 0.01 is
        // just below 499, which a double division rounds up to 499.
        long double positions =
            std::trunc((static_cast<long double>(slider.Max) - static_cast<long double>(slider.Min)) /
                       static_cast<long double>(smallStep));
        // A range of 0 to 5 in steps of 0.25 gives 20 positions. The limits keep a negative or
        // huge quotient within a LONG.
        slider.Positions = static_cast<LONG>(std::clamp<long double>(positions, 0, 2147483631.0L));
    }
    if (QScrollbar2* bar = slider.Bar) {
        bar->SetParams(0, 0, slider.Positions);
        if (FloatEqual(slider.Max, slider.Min)) {
            bar->SetEnabled(false);
            bar->SetSmallChange(1);
            bar->SetLargeChange(1);
        } else {
            bar->SetEnabled(true);
            bar->SetSmallChange(1);
            // The page is turned into positions: 20 positions over a range of 5 with a large step
            // of 1 give 20 * 1 / 5 = 4.
            bar->SetLargeChange(
                static_cast<int>(std::lround(bar->Max() * largeStep / (slider.Max - slider.Min))));
        }
    }
    slider.Updating = false;
}

void Slider_SetValue(QSliderRec& slider, double value) {
    slider.Updating = true;
    // A value that is no number (a damaged stored effect) lands at the start.
    slider.Value = std::isnan(value) ? slider.Min : std::clamp(value, slider.Min, slider.Max);
    // The bar goes to the nearest position while Value stays exact: 1.3 in 0 to 5 with 20
    // positions is 5.2, so the bar stands at 5.
    if (slider.Bar && slider.Bar->Enabled() && !FloatEqual(slider.Max, slider.Min))
        slider.Bar->SetPosition(static_cast<int>(
            std::lround((slider.Value - slider.Min) * slider.Bar->Max() / (slider.Max - slider.Min))));
    _EdShowValue(slider);
    slider.Updating = false;
}

double Slider_GetFloat(const QSliderRec& slider) {
    return slider.Value;
}

void Slider_OnChange(QSliderRec& slider) {
    slider.Released = false;
    if (slider.Updating || !slider.Bar)
        return;
    QScrollbar2* bar = slider.Bar;
    // A bar without positions would divide by zero; it stands for Min instead.
    const double part = bar->Max() > 0 ? static_cast<double>(bar->Position()) / bar->Max() : 0;
    slider.Value = slider.Min + (slider.Max - slider.Min) * part;
    // Clamped after the cut, because cutting can fall below the range: a Min of 0.25 with 1
    // decimal is cut to 0.2 and brought back to 0.25.
    slider.Value = std::clamp(SliderCut(slider.Decimals, slider.Value), slider.Min, slider.Max);
    slider.Released = bar->Released();
    _EdShowValue(slider);
    bar->Invalidate();
}

void _EdShowValue(QSliderRec& slider) {
    // Cut again here because Slider_SetValue stores its value uncut.
    if (slider.Edit)
        slider.Edit->SetText(FloatToStrEx(0, slider.Decimals, SliderCut(slider.Decimals, slider.Value)));
}

} // namespace framemill
