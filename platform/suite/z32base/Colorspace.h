#pragma once
// Conversion between colour bytes (red, green, blue) and hue, saturation and
// value: hue in whole degrees 0 to 359, or 0x7FFF when it is undefined (a
// grey); saturation and value 0 to 255.

#include "platform/base/Export.h"

constexpr int I32_HUE_UNDEFINED = 0x7FFF;

// nMode 2: pSrc holds nCount pixels of three bytes, pDst receives three ints
// (hue, saturation, value) per pixel. nMode 3: the reverse, from ints to
// bytes; a hue outside 0 to 359 is taken modulo 360, saturation and value are
// limited to 0 to 255, and an undefined hue or a zero saturation gives the
// grey of the value. Nonzero on success.
KN_EXTERN_C int i32ColorspaceConvert(void* pDst, const void* pSrc, int nCount, int nMode);
