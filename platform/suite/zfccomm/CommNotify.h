#pragma once
// The suite's common notification and the way its libraries reach the host
// program.
//
// The common notification ZFC_COMMNOTIFY travels between a library's
// windows and the host's main window in both directions: the code in the
// high word of wParam, a sub-code in the low word, lParam as the code says.
// Codes that carry addresses (4, 5, 10, 13, 15) are only ever exchanged
// inside one program.

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

#define ZFC_COMMNOTIFY 0x607 // WM_USER + 519
#define ZFC_MAKECODE(code, sub) ((static_cast<WPARAM>(code) << 16) | (static_cast<WPARAM>(sub) & 0xFFFF))

// Sends a message to the host program's main window (the application's main
// window) and returns its answer. Called with all four arguments 0 it
// returns that window itself (as an LRESULT). Without a main window it
// answers 1 and sends nothing. The last argument is 0.
KN_EXTERN_C LRESULT zfcRunCallBack(UINT msg, WPARAM wParam, LPARAM lParam, LPARAM reserved);
