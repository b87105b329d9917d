#pragma once
// Frames of the suite's colour boxes and pictures.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"

// One-pixel frames just inside the rectangle:
#define ZL_BOX_PLAIN 0  // black: a selected box
#define ZL_BOX_SUNKEN 3 // shadow top and left, highlight bottom and right
#define ZL_BOX_RAISED 7 // highlight top and left, shadow bottom and right
// TRUE when drawn; FALSE for another style or an empty rectangle.
KN_EXTERN_C BOOL zlDrawBox(HDC dc, const RECT* rect, int style);
