#pragma once
// The colour adjustment of a row of pixels (blue, green, red).

#include "colour/videotune/Calibrate.h"

// Hue and saturation of `count` pixels from `source` into `target`.
void vtHueSaturation(const BYTE* source, BYTE* target, int count, int hue, int saturation);
// The brightness and contrast table F (applied to every channel).
KN_EXPORT void vtBrightnessContrastTable(int brightness, int contrast, BYTE table[256]);
void vtApplyTable(const BYTE* source, BYTE* target, int count, const BYTE table[256]);
