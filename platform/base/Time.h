#pragma once
// File times (100-nanosecond ticks since 1 January 1601, UTC), calendar
// times and DOS date/time words.

#include "platform/base/Types.h"

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

static_assert(sizeof(FILETIME) == 8 && sizeof(SYSTEMTIME) == 16, "stored time records");

// The file time as one 64-bit count, and back.
inline ULONGLONG FileTimeToUInt64(const FILETIME& ft) {
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME UInt64ToFileTime(ULONGLONG v) {
    return FILETIME{static_cast<DWORD>(v & 0xffffffffu), static_cast<DWORD>(v >> 32)};
}
// Ticks between 1601-01-01 and the Unix epoch.
constexpr ULONGLONG kFileTimeUnixEpoch = 116444736000000000ull;

KN_EXPORT BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
KN_EXPORT BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
KN_EXPORT BOOL FileTimeToLocalFileTime(const FILETIME* ft, FILETIME* local);
KN_EXPORT BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* ft);
// DOS times hold local time to 2 seconds, years 1980 to 2107.
KN_EXPORT BOOL FileTimeToDosDateTime(const FILETIME* ft, WORD* fatDate, WORD* fatTime);
KN_EXPORT BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, FILETIME* ft);
KN_EXPORT LONG CompareFileTime(const FILETIME* a, const FILETIME* b);
KN_EXPORT void GetSystemTime(SYSTEMTIME* st);
KN_EXPORT void GetLocalTime(SYSTEMTIME* st);
KN_EXPORT void GetSystemTimeAsFileTime(FILETIME* ft);
// Unix seconds (with nanoseconds) to a file time.
KN_EXPORT FILETIME UnixTimeToFileTime(long long seconds, long nanoseconds);
KN_EXPORT long long FileTimeToUnixTime(const FILETIME& ft);
