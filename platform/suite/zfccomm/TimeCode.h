#pragma once
// Time-code text of the suite's common class library.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

// "HH:MM:SS:FF" for a frame count at a frame rate rounded to whole frames
// (at least 1), into pszOut (12 bytes at least). nFlags 0 is the only form;
// a negative count reads as 0 and hours go past 99 when they must. Returns
// the length written, 0 for a null buffer.
KN_EXTERN_C int zlTimeCodeGetString(LONG lFrames, double dRate, int nFlags, char* pszOut);
