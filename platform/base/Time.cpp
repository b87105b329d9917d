/*
 * Converts between tick counts, calendar fields, Unix seconds and DOS words. Calendar work goes
 * through a day number counted from 1970, shifted by 134774 days to the 1601 start of file times.
 * Local times are the same ticks moved by the zone's offset, and the DOS conversions pass through
 * local time in both directions. The converters with a BOOL result check their pointers and return
 * FALSE for values they cannot represent.
 */
#include "platform/base/Time.h"

#include <ctime>
#include <sys/time.h>

namespace {

constexpr ULONGLONG kTicksPerSecond = 10000000ull;
constexpr ULONGLONG kTicksPerDay = kTicksPerSecond * 86400ull;

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // The year is taken to start in March, so January and February belong to the year before and a
    // leap day falls at the very end.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years too.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 here. The 153 / 5 formula yields the days before each month: 0 for March,
    // 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 days lie between 1 March of year 0 and
    // 1970-01-01, so that date gives 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil: day 0 gives 1 January 1970.
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365, so the last day of a leap year does not run
    // into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += (m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table directly.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Offset of local time from UTC in seconds at the given UTC instant.
long LocalOffsetAt(time_t utc) {
    struct tm local;
    // A failed lookup counts as UTC. Otherwise the offset is positive east of Greenwich.
    if (!localtime_r(&utc, &local))
        return 0;
    return local.tm_gmtoff;
}

} // namespace

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
    if (!ft || !st)
        return FALSE;
    ULONGLONG v = FileTimeToUInt64(*ft);
    // Counts with the top bit set are refused, so the day number stays well inside the signed
    // arithmetic below.
    if (v >= 0x8000000000000000ull)
        return FALSE;
    ULONGLONG days = v / kTicksPerDay;
    ULONGLONG rest = v % kTicksPerDay;
    // 1601-01-01 is day -134774 from the Unix epoch.
    long long y;
    unsigned m, d;
    CivilFromDays(static_cast<long long>(days) - 134774, y, m, d);
    // The largest accepted counts reach into the year 30828, beyond the last year
    // SystemTimeToFileTime takes. Nothing has been stored in st yet.
    if (y > 30827)
        return FALSE;
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    st->wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
    st->wHour = static_cast<WORD>(rest / (kTicksPerSecond * 3600));
    st->wMinute = static_cast<WORD>(rest / (kTicksPerSecond * 60) % 60);
    st->wSecond = static_cast<WORD>(rest / kTicksPerSecond % 60);
    st->wMilliseconds = static_cast<WORD>(rest / 10000 % 1000);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
    if (!st || !ft)
        return FALSE;
    // The month is checked before DaysInMonth uses it, so the order of these tests matters.
    // wDayOfWeek is ignored.
    if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
        st->wMilliseconds > 999)
        return FALSE;
    long long days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + 134774;
    ULONGLONG v = static_cast<ULONGLONG>(days) * kTicksPerDay +
                  (static_cast<ULONGLONG>(st->wHour) * 3600 + st->wMinute * 60ull + st->wSecond) * kTicksPerSecond +
                  st->wMilliseconds * 10000ull;
    *ft = UInt64ToFileTime(v);
    return TRUE;
}

FILETIME UnixTimeToFileTime(long long seconds, long nanoseconds) {
    long long ticks = seconds * static_cast<long long>(kTicksPerSecond) + nanoseconds / 100;
    return UInt64ToFileTime(static_cast<ULONGLONG>(ticks + static_cast<long long>(kFileTimeUnixEpoch)));
}

long long FileTimeToUnixTime(const FILETIME& ft) {
    long long ticks = static_cast<long long>(FileTimeToUInt64(ft)) - static_cast<long long>(kFileTimeUnixEpoch);
    // Rounds down on both sides of 1970: one tick before the epoch is second -1, where plain
    // division would give 0.
    return ticks >= 0 ? ticks / static_cast<long long>(kTicksPerSecond)
                      : -((-ticks + static_cast<long long>(kTicksPerSecond) - 1) / static_cast<long long>(kTicksPerSecond));
}

BOOL FileTimeToLocalFileTime(const FILETIME* ft, FILETIME* local) {
    if (!ft || !local)
        return FALSE;
    // The offset is the one in force at the converted instant, not today's. A negative one wraps
    // when made unsigned, and the addition then still moves the time back.
    long long offset = LocalOffsetAt(static_cast<time_t>(FileTimeToUnixTime(*ft)));
    *local = UInt64ToFileTime(FileTimeToUInt64(*ft) + static_cast<ULONGLONG>(offset * static_cast<long long>(kTicksPerSecond)));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* ft) {
    if (!local || !ft)
        return FALSE;
    // The offset is looked up at the local instant read as UTC, then once more
    // at the corrected instant, which settles it away from a change of offset.
    long long t = FileTimeToUnixTime(*local);
    // At five hours behind UTC the offset is -18000, so subtracting it turns local noon into 17:00
    // UTC.
    long long offset = LocalOffsetAt(static_cast<time_t>(t));
    offset = LocalOffsetAt(static_cast<time_t>(t - offset));
    *ft = UInt64ToFileTime(FileTimeToUInt64(*local) - static_cast<ULONGLONG>(offset * static_cast<long long>(kTicksPerSecond)));
    return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* ft, WORD* fatDate, WORD* fatTime) {
    if (!ft || !fatDate || !fatTime)
        return FALSE;
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(ft, &local) || !FileTimeToSystemTime(&local, &st))
        return FALSE;
    // The year has seven bits, 0 to 127 from 1980. Below it sit four bits of month and five of
    // day; the time word holds five bits of hour, six of minute and five of halved seconds.
    if (st.wYear < 1980 || st.wYear > 2107)
        return FALSE;
    *fatDate = static_cast<WORD>(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
    *fatTime = static_cast<WORD>((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
    return TRUE;
}

BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, FILETIME* ft) {
    if (!ft)
        return FALSE;
    // The words can hold impossible fields, such as month 0 or 62 seconds; SystemTimeToFileTime
    // turns those down and the result is FALSE.
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(1980 + (fatDate >> 9));
    st.wMonth = static_cast<WORD>((fatDate >> 5) & 15);
    st.wDay = static_cast<WORD>(fatDate & 31);
    st.wHour = static_cast<WORD>(fatTime >> 11);
    st.wMinute = static_cast<WORD>((fatTime >> 5) & 63);
    st.wSecond = static_cast<WORD>((fatTime & 31) * 2);
    FILETIME local;
    if (!SystemTimeToFileTime(&st, &local))
        return FALSE;
    return LocalFileTimeToFileTime(&local, ft);
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    ULONGLONG x = FileTimeToUInt64(*a), y = FileTimeToUInt64(*b);
    return x < y ? -1 : x > y ? 1 : 0;
}

void GetSystemTimeAsFileTime(FILETIME* ft) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    *ft = UnixTimeToFileTime(ts.tv_sec, ts.tv_nsec);
}

void GetSystemTime(SYSTEMTIME* st) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToSystemTime(&ft, st);
}

void GetLocalTime(SYSTEMTIME* st) {
    FILETIME ft, local;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToLocalFileTime(&ft, &local);
    FileTimeToSystemTime(&local, st);
}
