#pragma once
// Miscellaneous services of the suite. Its functions are known to the
// suite by ordinal; here each ordinal is a function of its own name:
//
//   ordinal 20  z32MiscDialogStart
//   ordinal 42  z32MiscGetErrorText

#include "platform/base/Export.h"
#include "platform/base/Types.h"

// Ordinal 20: called once by a dialog as it starts, with the dialog and 1.
// Nothing in the suite depends on what it does; it answers 1.
KN_EXTERN_C int z32MiscDialogStart(HWND hDlg, int nFlag);

// Ordinal 42: the text of an error result of the suite's dialogs (the
// negative results of the browse dialogs). Copies the text into pszText
// (nSize bytes with the terminator, cut to fit) and returns 0; returns the
// id of a string of the caller's resource library instead, leaving pszText
// empty, when the result names one (results from -10000 down to -19999
// name string 10000 to 19999 minus the result). Results of 0 and above are
// no errors: an empty text and 0.
KN_EXTERN_C int z32MiscGetErrorText(int nResult, LPSTR pszText, int nSize);
