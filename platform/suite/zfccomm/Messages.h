#pragma once
// The suite's messages to the user and its memory check.

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

// Module number under which this library records its errors.
constexpr int ZFCCOMM_MODULE = 19901;

// A message box of the suite over `owner` (or none) with the MB_ style and
// text; the button pressed (IDOK 1, IDYES 6, IDNO 7 ...).
KN_EXTERN_C int zlShowMessageText(HWND owner, UINT uStyle, LPCSTR pszText);

// Records a failure about a file in the suite's error record, the path as
// its text (the other arguments as c32SetDLLErrInfo's). A path too long for
// the record keeps its end, where the file's name is, after "...". Returns 1.
KN_EXTERN_C int zlSetDLLErrInfo(LPCSTR pszPath, int nCode, int nSeverity, int nModule, int nFunction, int nPlace);

// Shows the error in the suite's error record over `owner` (or none), unless
// nothing is recorded (code 0) or the user cancelled (5200), and clears the
// record in every case. The button pressed, 0 when nothing was shown.
KN_EXTERN_C int zlShowErrMessage(HWND owner);

// TRUE when the system has dwBytes of memory available now (MemAvailable;
// a trial allocation where that cannot be read). Otherwise FALSE; in mode 1
// the allocation failure 1001 is shown too (and the error record is left
// clear), in mode 0 nothing is shown or recorded.
KN_EXTERN_C BOOL zlCheckMinMemory(int nMode, DWORD dwBytes);
// For tests: the figure zlCheckMinMemory takes as available; negative reads
// the system's again.
KN_EXTERN_C void zlInjectMemAvailable(long long llBytes);

// The largest image buffer, in bytes, the suite's image operations are to
// make (the program sets width x height x 8 of its current document); 0
// turns the check off. zlGetBufSizeChecking answers the limit in force.
KN_EXTERN_C void zlEnableBufSizeChecking(DWORD dwBytes);
KN_EXTERN_C DWORD zlGetBufSizeChecking();
