#pragma once
// Locale information. The user's locale is the C library's: the one the
// environment names for numbers (LC_ALL, then LC_NUMERIC, then LANG), read
// afresh on every call, so the process's own locale setting (which printf
// follows) is never changed. A locale that is not installed counts as the
// "C" locale.

#include "platform/base/Time.h"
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

// Results of CompareString.
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

// Flags of CompareString.
#define NORM_IGNORECASE 0x00000001u

// Compares two strings in the collation order of the locale (the
// environment's LC_ALL, LC_COLLATE or LANG for LOCALE_USER_DEFAULT and
// LOCALE_SYSTEM_DEFAULT, byte order for any other identifier), case
// sensitively unless NORM_IGNORECASE is given (which folds ASCII letters). A
// length of -1 means up to the terminator. Returns CSTR_LESS_THAN,
// CSTR_EQUAL or CSTR_GREATER_THAN; 0 with ERROR_INVALID_PARAMETER for a null
// string or ERROR_INVALID_FLAGS for other flags.
KN_EXPORT int CompareString(LCID locale, DWORD flags, LPCSTR a, int lengthA, LPCSTR b, int lengthB);
KN_EXPORT int CompareStringA(LCID locale, DWORD flags, LPCSTR a, int lengthA, LPCSTR b, int lengthB);

// Flags of GetDateFormat and GetTimeFormat.
#define DATE_SHORTDATE 0x00000001u
#define DATE_LONGDATE 0x00000002u

// A date or time as text, by a picture of the platform's kind: for dates d,
// dd (day), ddd, dddd (day name), M, MM (month), MMM, MMMM (month name), y,
// yy, yyyy (year); for times h, hh (12 hours), H, HH (24 hours), m, mm, s,
// ss, t (A or P), tt (AM or PM); text in single quotes ('' a quote) is
// copied. A null picture takes the locale's short or long date ("M/d/yyyy",
// "dddd, MMMM d, yyyy") or its time ("h:mm:ss tt"); names are English. A
// null time means now, in local time. Returns as GetLocaleInfo, 0 with
// ERROR_INVALID_PARAMETER for a time that is not valid.
KN_EXPORT int GetDateFormat(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR picture, LPSTR buffer,
                            int size);
KN_EXPORT int GetTimeFormat(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR picture, LPSTR buffer,
                            int size);
