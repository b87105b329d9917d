#pragma once
// Double-byte characters. The system's 8-bit text is UTF-8, with every byte
// that is not part of valid UTF-8 taken as Latin-1: that is no double-byte
// code page, so no byte is ever the lead byte of a two-byte character, and
// the system reports double-byte support off (SM_DBCSENABLED is 0).

#include "platform/base/Types.h"

// FALSE for every byte.
KN_EXPORT BOOL IsDBCSLeadByte(BYTE testChar);
// FALSE for every byte in every code page.
KN_EXPORT BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
