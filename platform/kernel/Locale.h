#pragma once
// Locale information. The user's locale is the C library's: the one the
// environment names for numbers (LC_ALL, then LC_NUMERIC, then LANG), read
// afresh on every call, so the process's own locale setting (which printf
// follows) is never changed. A locale that is not installed counts as the
// "C" locale.

#include "platform/base/Types.h"

typedef DWORD LCID;
typedef DWORD LCTYPE;

#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_INVARIANT 0x007Fu

#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_SDECIMAL 0x0000000Eu  // decimal symbol
#define LOCALE_STHOUSAND 0x0000000Fu // digit grouping symbol

// Copies the value of `type` for `locale` into buffer (size characters with
// the terminator) and returns the characters copied with the terminator;
// with size 0 returns the size needed. 0 with ERROR_INSUFFICIENT_BUFFER when
// it does not fit, ERROR_INVALID_FLAGS for a type that is not known.
// LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT give the environment's
// locale, any other identifier the "C" locale (decimal ".", no grouping
// symbol).
KN_EXPORT int GetLocaleInfo(LCID locale, LCTYPE type, LPSTR buffer, int size);
KN_EXPORT int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR buffer, int size);
