#pragma once
// The suite's colour filter: keeps colours inside what a television system
// can carry. The composite signal of a colour (its luma plus or minus the
// amplitude of its chroma, as a share of white) must stay within
//   filter 1, NTSC: -20 % .. 110 %
//   filter 2, PAL:  -30 % .. 120 %
// A colour outside is moved inside by scaling its chroma down with luma and
// hue kept, to the strongest colour that still fits. Legal colours come back
// unchanged, so filtering twice gives what filtering once gave. Filter 0 (or
// any other value) leaves every colour alone.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

#define ZFC_FILTER_NONE 0
#define ZFC_FILTER_NTSC 1
#define ZFC_FILTER_PAL 2

// Returns the filtered colour (red in the low byte; the top byte is
// cleared). Callers that filter in place assign the result back. With
// bWarn set and a window given, a colour that had to change is announced
// with the warning beep.
KN_EXTERN_C COLORREF zlColorFilter(COLORREF colour, int nFilter, HWND window, BOOL bWarn);

// TRUE when the colour lies inside the filter's range (always for 0).
KN_EXTERN_C BOOL zlIsColorLegal(COLORREF colour, int nFilter);
