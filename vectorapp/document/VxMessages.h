#pragma once
// Messages of the vector program: every box goes through the suite's
// message function with the program's name as its caption.

#include "platform/base/Types.h"
#include "platform/user/UserTypes.h"

// The string of an id along the resource chain ("" when missing).
const char* VxString(UINT nId);
// A box without owner (or over hwndOwner) with the text and MB_ style; the
// button pressed.
int VxMessageBox(LPCSTR pszText, UINT uStyle, HWND hwndOwner = nullptr);
int VxMessageBoxId(UINT nTextId, UINT uStyle, HWND hwndOwner = nullptr);
// Shows the suite's recorded error (none for codes 0 and 5200, which are
// kept) and clears it; the button pressed, 0 when nothing was shown.
int ShowLastError(HWND hwndOwner = nullptr);
