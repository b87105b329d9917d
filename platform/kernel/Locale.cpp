/*
 * Supplies number separators, string comparison and date and time text through the platform's
 * calls, built on the C library's locale functions. Separators and collation follow the
 * environment's locale only for the two default locale ids; date and time text ignores the locale
 * id and uses the English names below. The calls that fill a buffer share one protocol: size 0
 * asks for the length needed, a short buffer fails with nothing written, and 0 means failure.
 */
#include "platform/kernel/Locale.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>

#include "platform/kernel/Errors.h"

namespace {

// The numeric text of the environment's locale (or of "C").
std::string NumericItem(LCID locale, nl_item item) {
    const char* fallback = item == RADIXCHAR ? "." : "";
    if (locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT)
        return fallback;
    // The empty name selects the locale from the environment, without changing the process's
    // global locale.
    locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (!numeric)
        return fallback;
    // Copied into a string before freelocale, because the returned pointer belongs to the locale
    // object.
    std::string value = nl_langinfo_l(item, numeric);
    freelocale(numeric);
    // An empty thousands separator is a valid answer (no grouping mark), but a decimal separator
    // must not be empty.
    if (item == RADIXCHAR && value.empty())
        value = fallback;
    return value;
}

} // namespace

int GetLocaleInfo(LCID locale, LCTYPE type, LPSTR buffer, int size) {
    std::string value;
    switch (type & ~LOCALE_NOUSEROVERRIDE) {
    case LOCALE_SDECIMAL:
        value = NumericItem(locale, RADIXCHAR);
        break;
    case LOCALE_STHOUSAND:
        value = NumericItem(locale, THOUSEP);
        break;
    default:
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // Counts the terminating zero, so "." needs 2 bytes.
    const int needed = static_cast<int>(value.size()) + 1;
    if (size == 0)
        return needed;
    if (!buffer || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, value.c_str(), static_cast<size_t>(needed));
    return needed;
}

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR buffer, int size) {
    return GetLocaleInfo(locale, type, buffer, size);
}

namespace {

// A negative length means the text runs to its terminator. Otherwise the piece ends at the length
// or at a zero byte, whichever comes first: "abc" with 2 gives "ab", "ab" with 5 gives "ab".
std::string Piece(LPCSTR text, int length) {
    if (length < 0)
        return text;
    size_t n = 0;
    while (n < size_t(length) && text[n])
        ++n;
    return std::string(text, n);
}

// Folds ASCII letters only. Bytes of other characters stay as they are, so accented letters still
// differ by case.
void FoldCase(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

} // namespace

int CompareString(LCID locale, DWORD flags, LPCSTR a, int lengthA, LPCSTR b, int lengthB) {
    if (!a || !b) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & ~NORM_IGNORECASE) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    std::string left = Piece(a, lengthA), right = Piece(b, lengthB);
    if (flags & NORM_IGNORECASE) {
        FoldCase(left);
        FoldCase(right);
    }
    int order = 0;
    locale_t collate = nullptr;
    // Other locale ids, and an environment locale that cannot be loaded, leave collate null and
    // fall back to plain byte order.
    if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT)
        collate = newlocale(LC_COLLATE_MASK, "", static_cast<locale_t>(nullptr));
    if (collate) {
        order = strcoll_l(left.c_str(), right.c_str(), collate);
        freelocale(collate);
    } else {
        order = std::strcmp(left.c_str(), right.c_str());
    }
    return order < 0 ? CSTR_LESS_THAN : order > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

int CompareStringA(LCID locale, DWORD flags, LPCSTR a, int lengthA, LPCSTR b, int lengthB) {
    return CompareString(locale, flags, a, lengthA, b, lengthB);
}

namespace {

const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// Must pass before Expand runs: the month range keeps the lookups in kMonthNames and in
// DayOfWeek's offsets within bounds.
bool ValidTime(const SYSTEMTIME& t) {
    return t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= 31 && t.wHour < 24 && t.wMinute < 60 &&
           t.wSecond < 60;
}

// The day of the week of a calendar date (0 Sunday).
int DayOfWeek(int year, int month, int day) {
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as part of the year before, so a leap day affects only the dates
    // after it. For 29 February 2024 the year becomes 2023, and 2023 + 505 - 20 + 5 + 3 + 29 =
    // 2545, which leaves 4 modulo 7: Thursday.
    if (month < 3)
        year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

// Pads with zeros on the left but never cuts: 5 with 2 digits gives "05", 12 with 1 digit gives
// "12".
std::string Number(int value, int digits) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < digits)
        text = std::string(static_cast<size_t>(digits) - text.size(), '0') + text;
    return text;
}

// Expands a picture; date and time letters are taken as the flag says.
std::string Expand(const SYSTEMTIME& t, const char* picture, bool date) {
    std::string out;
    for (const char* p = picture; *p;) {
        char c = *p;
        if (c == '\'') {
            ++p;
            while (*p) {
                // Inside quotes a doubled quote stands for one quote character, so "h 'o''clock'"
                // at 3:00 gives "3 o'clock". A quote left open runs to the end of the picture.
                if (*p == '\'' && p[1] == '\'') {
                    out += '\'';
                    p += 2;
                } else if (*p == '\'') {
                    ++p;
                    break;
                } else {
                    out += *p++;
                }
            }
            continue;
        }
        // The length of the run of equal letters selects the form: for the 5th, a Friday, d gives
        // "5", dd "05", ddd "Fri" and dddd "Friday".
        int n = 1;
        while (p[n] == c)
            ++n;
        bool used = true;
        if (date && c == 'd') {
            if (n <= 2)
                out += Number(t.wDay, n);
            else {
                // The weekday is computed from the date; the caller's wDayOfWeek is not consulted.
                std::string name = kDayNames[DayOfWeek(t.wYear, t.wMonth, t.wDay)];
                out += n == 3 ? name.substr(0, 3) : name;
            }
        } else if (date && c == 'M') {
            if (n <= 2)
                out += Number(t.wMonth, n);
            else {
                std::string name = kMonthNames[t.wMonth - 1];
                out += n == 3 ? name.substr(0, 3) : name;
            }
        } else if (date && c == 'y') {
            // For 2005, y gives "5", yy "05", and three or more letters "2005".
            out += n <= 2 ? Number(t.wYear % 100, n) : Number(t.wYear, 4);
        } else if (!date && c == 'h') {
            // On the 12-hour clock, hours 0 and 12 both show as 12, and 13 shows as 1.
            int h = t.wHour % 12;
            out += Number(h ? h : 12, n >= 2 ? 2 : 1);
        } else if (!date && c == 'H') {
            out += Number(t.wHour, n >= 2 ? 2 : 1);
        } else if (!date && c == 'm') {
            out += Number(t.wMinute, n >= 2 ? 2 : 1);
        } else if (!date && c == 's') {
            out += Number(t.wSecond, n >= 2 ? 2 : 1);
        } else if (!date && c == 't') {
            out += t.wHour < 12 ? (n >= 2 ? "AM" : "A") : (n >= 2 ? "PM" : "P");
        } else {
            used = false;
        }
        // Separators, and letters that belong to the other kind of picture, are copied as they
        // stand.
        if (!used)
            out.append(static_cast<size_t>(n), c);
        p += n;
    }
    return out;
}

int FormatTime(const SYSTEMTIME* time, const char* picture, bool date, LPSTR buffer, int size) {
    SYSTEMTIME now {};
    if (!time) {
        GetLocalTime(&now);
        time = &now;
    }
    // Checked after the default is filled in, so the current time passes through the same test as
    // a caller's.
    if (!ValidTime(*time)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string value = Expand(*time, picture, date);
    const int needed = static_cast<int>(value.size()) + 1;
    if (size == 0)
        return needed;
    if (!buffer || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, value.c_str(), static_cast<size_t>(needed));
    return needed;
}

} // namespace

int GetDateFormat(LCID, DWORD flags, const SYSTEMTIME* time, LPCSTR picture, LPSTR buffer, int size) {
    // The flag matters only without a picture: 29 February 2024 gives "Thursday, February 29,
    // 2024" with DATE_LONGDATE, else "2/29/2024".
    if (!picture)
        picture = (flags & DATE_LONGDATE) ? "dddd, MMMM d, yyyy" : "M/d/yyyy";
    return FormatTime(time, picture, true, buffer, size);
}

int GetTimeFormat(LCID, DWORD, const SYSTEMTIME* time, LPCSTR picture, LPSTR buffer, int size) {
    // With the default picture, 13:05:09 gives "1:05:09 PM".
    return FormatTime(time, picture ? picture : "h:mm:ss tt", false, buffer, size);
}
