/*
 * Holds a moment as a count of seconds and turns it into calendar parts on request. Constructors
 * go through mktime for local parts or FileTimeToUnixTime for file times. The getters break m_time
 * down again on each call through LocalParts, so no parts are cached. A failed breakdown shows as
 * 0, FALSE or an empty string.
 */
#include "platform/mfc/CTime.h"

#include "platform/mfc/CArchive.h"

namespace {

time_t FromLocalParts(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) {
    // struct tm counts years from 1900 and months from 0, so March 2024 goes in as 124 and 2.
    struct tm parts = {};
    parts.tm_year = nYear - 1900;
    parts.tm_mon = nMonth - 1;
    parts.tm_mday = nDay;
    parts.tm_hour = nHour;
    parts.tm_min = nMin;
    parts.tm_sec = nSec;
    parts.tm_isdst = nDST;
    // mktime carries parts that run over: 31 April comes out as 1 May. Only a result of -1 is
    // turned into 0.
    time_t t = mktime(&parts);
    return t == static_cast<time_t>(-1) ? 0 : t;
}

CString FormatParts(const struct tm& parts, LPCSTR pFormat) {
    if (!pFormat || !*pFormat)
        return CString();
    char text[512];
    // strftime returns 0 when the text and its terminator do not fit, so an overlong result
    // becomes an empty string.
    size_t n = strftime(text, sizeof text, pFormat, &parts);
    return CString(text, static_cast<int>(n));
}

} // namespace

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
    : m_time(FromLocalParts(nYear, nMonth, nDay, nHour, nMin, nSec, nDST)) {}

CTime::CTime(const SYSTEMTIME& st, int nDST)
    : m_time(FromLocalParts(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST)) {}

CTime::CTime(const FILETIME& ft, int) {
    // A zero file time leaves m_time at 0. The daylight saving argument is ignored because file
    // times are UTC.
    if (ft.dwLowDateTime || ft.dwHighDateTime)
        m_time = static_cast<time_t>(FileTimeToUnixTime(ft));
}

CTime CTime::GetCurrentTime() {
    return CTime(::time(nullptr));
}

bool CTime::LocalParts(struct tm& parts) const {
    return localtime_r(&m_time, &parts) != nullptr;
}

int CTime::GetYear() const {
    struct tm parts = {};
    return LocalParts(parts) ? parts.tm_year + 1900 : 0;
}

int CTime::GetMonth() const {
    struct tm parts = {};
    return LocalParts(parts) ? parts.tm_mon + 1 : 0;
}

int CTime::GetDay() const {
    struct tm parts = {};
    return LocalParts(parts) ? parts.tm_mday : 0;
}

int CTime::GetHour() const {
    struct tm parts = {};
    return LocalParts(parts) ? parts.tm_hour : 0;
}

int CTime::GetMinute() const {
    struct tm parts = {};
    return LocalParts(parts) ? parts.tm_min : 0;
}

int CTime::GetSecond() const {
    struct tm parts = {};
    return LocalParts(parts) ? parts.tm_sec : 0;
}

int CTime::GetDayOfWeek() const {
    struct tm parts = {};
    return LocalParts(parts) ? parts.tm_wday + 1 : 0;
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME& st) const {
    struct tm parts = {};
    if (!LocalParts(parts))
        return FALSE;
    st.wYear = static_cast<WORD>(parts.tm_year + 1900);
    st.wMonth = static_cast<WORD>(parts.tm_mon + 1);
    // SYSTEMTIME counts Sunday as 0, as struct tm does, so the + 1 of GetDayOfWeek is absent.
    st.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    st.wDay = static_cast<WORD>(parts.tm_mday);
    st.wHour = static_cast<WORD>(parts.tm_hour);
    st.wMinute = static_cast<WORD>(parts.tm_min);
    st.wSecond = static_cast<WORD>(parts.tm_sec);
    st.wMilliseconds = 0;
    return TRUE;
}

CString CTime::Format(LPCSTR pFormat) const {
    struct tm parts = {};
    if (!LocalParts(parts))
        return CString();
    return FormatParts(parts, pFormat);
}

CString CTime::FormatGmt(LPCSTR pFormat) const {
    struct tm parts = {};
    if (!gmtime_r(&m_time, &parts))
        return CString();
    return FormatParts(parts, pFormat);
}

CArchive& operator<<(CArchive& ar, CTime time) {
    return ar << static_cast<DWORD>(time.GetTime());
}

CArchive& operator>>(CArchive& ar, CTime& rtime) {
    DWORD dw = 0;
    ar >> dw;
    rtime = CTime(static_cast<time_t>(dw));
    return ar;
}
