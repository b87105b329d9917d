#pragma once
// The suite's colour choosers: the colour picker and the colour menu. Both
// take the owner window, the address of the colour to edit and 0, change
// the colour in place and return non-zero when it changed.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

// The picker: the colour dialog, fully open, starting at *colour, with the
// library's 16 custom colours (kept for the process).
KN_EXTERN_C int clrOpenZCP(HWND owner, COLORREF* colour, int flags);

// The colour menu at the cursor: 16 named colours (the current one
// checked) and "More Colors...", which opens the picker.
KN_EXTERN_C int clrShowPopupMenu(HWND owner, COLORREF* colour, int flags);

// The suite's colour picker as a dialog result: the colour dialog on
// *colour; on OK *colour takes the chosen colour passed through the colour
// filter of the mode (0 unfiltered, 1 NTSC, 2 PAL; others unfiltered) and
// the answer is TRUE, whether or not the colour changed. FALSE when the user
// cancelled (error 5200 recorded) or the dialog failed (its error recorded).
KN_EXTERN_C BOOL OpenQuarroColorPicker(COLORREF* colour, HWND owner, int mode);

// Module number under which this library records its errors.
#define ZFCCOLOR_MODULE 19902

// Commands of the colour menu: the first named colour, and the picker.
#define CLR_MENU_FIRST 0x7100
#define CLR_MENU_MORE 0x7180

// Start and end of the library's use by a program: InitZFCCOLOR starts the
// picker's custom colours white (hInstance and nReserved are not used) and
// ExitZFCCOLOR clears them. Both return 1.
KN_EXTERN_C int InitZFCCOLOR(HINSTANCE hInstance, int nReserved);
KN_EXTERN_C int ExitZFCCOLOR();
// The picker's custom colour n (0..15); 0 outside.
KN_EXTERN_C COLORREF clrGetCustomColor(int n);
