#pragma once
// A preview: a display control inside a panel that shows each image fitted
// into the panel (less its margin on every side), keeping its proportions.

#include "converter/engine/ui/CtlDisplay.h"

namespace framemill {

struct QPreviewRec {
    double Scale = 1; // shown width / image width
    TWinControl* Panel = nullptr;
    LONG Margin = 0;
    TDisplayControl* Display = nullptr;
};

void Preview_Init(QPreviewRec& preview, TWinControl* panel, LONG margin);
void Preview_SetColor(QPreviewRec& preview, TColor colour);
void Preview_Show(QPreviewRec& preview, Qimg& image);
void Preview_Done(QPreviewRec& preview);
// False: previews are resized to the nearest pixel (fast); true: filtered.
void SetGlobalFlag(bool filtered);
bool GetGlobalFlag();

} // namespace framemill
