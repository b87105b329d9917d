#pragma once
// The suite's configuration library. Its functions are known to the suite
// by ordinal; here each ordinal is a function of its own name:
//
//   ordinal 3   z32CfgGetDefaultFont

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"

// Which font z32CfgGetDefaultFont describes.
#define Z32CFG_FONT_INTERFACE 200

// Ordinal 3: fills *pFont with the default font of the suite's interface
// for the number Z32CFG_FONT_INTERFACE (8-point "MS Sans Serif", height
// -11). The module is the caller's and is not needed here. Returns 1; 0
// (and *pFont untouched) for another number or a null pointer.
KN_EXTERN_C int z32CfgGetDefaultFont(HINSTANCE hModule, int nWhich, LOGFONTA* pFont);
