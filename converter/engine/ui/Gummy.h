#pragma once
// A proportional layout: each control's left, top, width and height may
// follow a point of a reference control (the form's client area, usually)
// as it changes, by a factor: factor 1 on the client width keeps a right
// margin (left) or stretches with the form (width), 0.5 shares the growth
// between two neighbours. Entries are resized in the order they were
// added, so a control may refer to one added before it.

#include <vector>

#include "platform/vcl/Vcl.h"

namespace framemill {

// Points of a control.
constexpr LONG kGummyLeft = 0;
constexpr LONG kGummyTop = 1;
constexpr LONG kGummyWidth = 2;
constexpr LONG kGummyHeight = 3;
constexpr LONG kGummyClientWidth = 4;
constexpr LONG kGummyClientHeight = 5;

struct QGummyRule {
    LONG Base = 0; // the control's value of the point when the rule was set
    bool Flex = false;
    TControl* RefControl = nullptr;
    LONG RefPoint = 0;
    LONG RefInitial = 0;
    double Factor = 0;
};

struct QGummyEntry {
    TControl* Control = nullptr;
    QGummyRule Rules[4]; // left, top, width, height
};

struct QGummyRec {
    std::vector<QGummyEntry>* Controls = nullptr;
    TCustomForm* Form = nullptr;
    LONG InitClientWidth = 0;
    LONG InitClientHeight = 0;
};

// A control's value of a point (the unset mark for another code).
LONG Gummy_PointOf(TControl* control, LONG point);

void Gummy_Init(QGummyRec& layout, TCustomForm* form, LONG clientWidth, LONG clientHeight);
void Gummy_Done(QGummyRec& layout);
LONG Gummy_AddControl(QGummyRec& layout, TControl* control);
// The rule of `point` of the control added last; a null reference is the
// control's parent.
void Gummy_SetFlex(QGummyRec& layout, LONG point, LONG refPoint, double factor, TControl* refControl);
// Adds the control with the rules of the model's (first) entry.
void Gummy_CopyControl(QGummyRec& layout, TControl* control, TControl* model);
void Gummy_Resize(QGummyRec& layout);

} // namespace framemill
