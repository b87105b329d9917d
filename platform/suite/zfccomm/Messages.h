#pragma once
// The suite's messages to the user and its memory check.

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

// Module number under which this library records its errors.
constexpr int ZFCCOMM_MODULE = 19901;

// A message box of the suite over `owner` (or none) with the MB_ style and
// text; the button pressed (IDOK 1, IDYES 6, IDNO 7 ...).
KN_EXTERN_C int zlShowMessageText(HWND owner, UINT uStyle, LPCSTR pszText);

// Shows the error in the suite's error record over `owner` (or none), unless
// nothing is recorded (code 0) or the user cancelled (5200), and clears the
// record in every case. The button pressed, 0 when nothing was shown.
KN_EXTERN_C int zlShowErrMessage(HWND owner);

// TRUE when a block of dwBytes can be had now. Otherwise FALSE, with error
// 1001 recorded when bRecord is set.
KN_EXTERN_C BOOL zlCheckMinMemory(BOOL bRecord, DWORD dwBytes);
