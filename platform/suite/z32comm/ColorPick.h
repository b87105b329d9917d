#pragma once
// The suite's colour choice and its CMYK conversions.

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/user/UserTypes.h"

// Result of a colour dialog the user cancelled.
#define Z32_COLOR_CANCELLED (-128)

// Runs the colour dialog for owner, starting from *colour; 1 with the chosen
// colour in *colour, Z32_COLOR_CANCELLED when the user cancelled (the colour
// is left alone), 0 when the dialog could not run or colour is null.
KN_EXTERN_C int z32ChooseColor(HWND owner, COLORREF* colour);
// The same with prompt as the dialog's caption (the usual caption when null).
KN_EXTERN_C int z32ChooseColorEx(HWND owner, COLORREF* colour, const char* prompt);

// Works out the black-generation curve of the RGB to CMYK conversion; the
// conversion calls it itself when it has not been made.
KN_EXTERN_C void zfdCalcBGCurve();
// Red, green, blue bytes to cyan, magenta, yellow, black bytes (0 none, 255
// full ink): the grey part of the colour is printed with black by the curve,
// and the black is taken out of the three inks.
KN_EXTERN_C void zfdClrRgbToCmyk(const BYTE* rgb, BYTE* cmyk);
// Cyan, magenta, yellow, black bytes back to red, green, blue bytes.
KN_EXTERN_C void zfdClrCmykToRgb(const BYTE* cmyk, BYTE* rgb);
