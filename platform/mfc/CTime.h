#pragma once
// A point in time in whole seconds since 1 January 1970 UTC. The parts
// (year, month, ...) and Format are in local time; FormatGmt in UTC. In
// archives a time is a DWORD of seconds (times from 1970 to 2106).

#include <ctime>

#include "platform/base/Time.h"
#include "platform/mfc/CString.h"

class CArchive;

class KN_EXPORT CTime {
public:
    CTime() = default;
    CTime(time_t time) : m_time(time) {}
    // Local time; nDST -1 lets the system decide whether daylight saving
    // applies. Values outside the calendar give the time 0.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
    CTime(const SYSTEMTIME& st, int nDST = -1);
    // A file time (UTC); 0 stands for "no time".
    CTime(const FILETIME& ft, int nDST = -1);

    static CTime PASCAL GetCurrentTime();

    time_t GetTime() const { return m_time; }
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday
    BOOL GetAsSystemTime(SYSTEMTIME& st) const;

    // strftime formats.
    CString Format(LPCSTR pFormat) const;
    CString FormatGmt(LPCSTR pFormat) const;

    bool operator==(CTime time) const { return m_time == time.m_time; }
    bool operator!=(CTime time) const { return m_time != time.m_time; }
    bool operator<(CTime time) const { return m_time < time.m_time; }
    bool operator>(CTime time) const { return m_time > time.m_time; }
    bool operator<=(CTime time) const { return m_time <= time.m_time; }
    bool operator>=(CTime time) const { return m_time >= time.m_time; }

private:
    bool LocalParts(struct tm& parts) const;
    time_t m_time = 0;
};

KN_EXPORT CArchive& AFXAPI operator<<(CArchive& ar, CTime time);
KN_EXPORT CArchive& AFXAPI operator>>(CArchive& ar, CTime& rtime);
