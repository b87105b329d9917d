#pragma once
// The suite's help call. Every program of the suite opens its help through
// it, so that help files are named the same way everywhere: a file name,
// then optionally blanks and '>' with the help window's name
// ("VX.HLP >d"). The blanks before '>' are dropped and the request goes to
// WinHelp, which records it like every other help request.

#include "platform/base/Export.h"
#include "platform/user/WinHelp.h"

// WinHelp's commands: 1 a topic (data is its context number), 2 quit, 3
// contents, 8 a topic as a popup, 11 the finder. Answers WinHelp's result;
// FALSE without a file name.
KN_EXTERN_C BOOL z32MyWinHelp(HWND hwnd, LPCSTR pszHelpFile, UINT uCommand, ULONG_PTR dwData);
