/*
 * Keeps the controls of a form in proportion when a reference control changes size. Gummy_Init
 * makes the list, Gummy_AddControl appends a control, and Gummy_SetFlex gives rules to the one
 * added last, recording the starting measures. Gummy_Resize then computes new bounds from those
 * measures, and Gummy_Done frees the list. Without a list the other calls do nothing.
 */
#include "converter/engine/ui/Gummy.h"

#include <cmath>

#include "converter/engine/base/Basic.h"

namespace framemill {

LONG Gummy_PointOf(TControl* control, LONG point) {
    if (!control)
        return kUnsetMark;
    switch (point) {
    case kGummyLeft:
        return control->Left();
    case kGummyTop:
        return control->Top();
    case kGummyWidth:
        return control->Width();
    case kGummyHeight:
        return control->Height();
    case kGummyClientWidth:
        return control->ClientWidth();
    case kGummyClientHeight:
        return control->ClientHeight();
    default:
        return kUnsetMark;
    }
}

// The record owns the list made here. Call Gummy_Done before initialising the same record again,
// because an earlier list is not freed.
void Gummy_Init(QGummyRec& layout, TCustomForm* form, LONG clientWidth, LONG clientHeight) {
    layout.Controls = new std::vector<QGummyEntry>;
    layout.Form = form;
    layout.InitClientWidth = clientWidth;
    layout.InitClientHeight = clientHeight;
}

void Gummy_Done(QGummyRec& layout) {
    delete layout.Controls;
    layout.Controls = nullptr;
}

LONG Gummy_AddControl(QGummyRec& layout, TControl* control) {
    if (!layout.Controls)
        return -1;
    QGummyEntry entry;
    entry.Control = control;
    layout.Controls->push_back(entry);
    // The index of the new entry, counted from 0; -1 above means that there is no list.
    return static_cast<LONG>(layout.Controls->size()) - 1;
}

void Gummy_SetFlex(QGummyRec& layout, LONG point, LONG refPoint, double factor, TControl* refControl) {
    if (!layout.Controls || layout.Controls->empty() || point < 0 || point > 3)
        return;
    QGummyEntry& entry = layout.Controls->back();
    TControl* reference = refControl ? refControl : static_cast<TControl*>(entry.Control->Parent());
    QGummyRule& rule = entry.Rules[point];
    rule.RefControl = reference;
    rule.RefPoint = refPoint;
    // The form's client size is taken as it was designed.
    if (reference && reference == layout.Form && refPoint == kGummyClientWidth)
        rule.RefInitial = layout.InitClientWidth;
    else if (reference && reference == layout.Form && refPoint == kGummyClientHeight)
        rule.RefInitial = layout.InitClientHeight;
    else
        rule.RefInitial = Gummy_PointOf(reference, refPoint);
    // Measured at this moment, so the control must already stand at its designed place when its
    // rule is set.
    rule.Base = Gummy_PointOf(entry.Control, point);
    rule.Flex = true;
    rule.Factor = factor;
}

void Gummy_CopyControl(QGummyRec& layout, TControl* control, TControl* model) {
    if (!layout.Controls)
        return;
    const QGummyEntry* found = nullptr;
    for (const QGummyEntry& e : *layout.Controls)
        if (e.Control == model) {
            found = &e;
            break;
        }
    // The entry is copied before the list grows.
    QGummyEntry modelEntry = found ? *found : QGummyEntry{};
    Gummy_AddControl(layout, control);
    if (!found)
        return;
    // The rules are set again rather than copied whole, so that Base is measured from the new
    // control's own bounds and the reference from its present size.
    for (LONG point = 0; point < 4; ++point) {
        const QGummyRule& rule = modelEntry.Rules[point];
        if (rule.Flex)
            Gummy_SetFlex(layout, point, rule.RefPoint, rule.Factor, rule.RefControl);
    }
}

void Gummy_Resize(QGummyRec& layout) {
    if (!layout.Controls)
        return;
    for (QGummyEntry& entry : *layout.Controls) {
        LONG values[4];
        for (LONG point = 0; point < 4; ++point) {
            const QGummyRule& rule = entry.Rules[point];
            if (rule.Flex) {
                // The change is counted from the starting measure, not from the last resize, so
                // rounding does not add up. With a start of 400, a client width of 501, factor 0.5
                // and Base 200, delta is 101, 50.5 is cut to 50 and the result is 250.
                const double delta =
                    static_cast<double>(Gummy_PointOf(rule.RefControl, rule.RefPoint) - rule.RefInitial);
                values[point] = rule.Base + static_cast<LONG>(std::trunc(delta * rule.Factor));
            } else {
                values[point] = Gummy_PointOf(entry.Control, point);
            }
        }
        // Applied before the next entry is computed, so a later control that refers to this one
        // sees its new bounds.
        entry.Control->SetBounds(values[0], values[1], values[2], values[3]);
    }
}

} // namespace framemill
