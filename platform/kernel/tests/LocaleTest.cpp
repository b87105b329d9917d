/*
 * Checks number formats, string comparison and date and time pictures of the kernel layer's locale
 * calls against literal results. The number tests change the numeric locale through the
 * environment and then ask GetLocaleInfo again, so they depend on the locale object being alive
 * while they query. Where a call fails, the tests look at the returned 0 and then at GetLastError,
 * which has to be read before another call can change it.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Locale.h"
#include "tests/TestSupport.h"

namespace {

// A failed call yields "(failed)", so a failure shows up in the caller's comparison as a readable
// mismatch instead of as stale buffer text.
std::string Decimal(LCID locale = LOCALE_USER_DEFAULT) {
    char buffer[8] = "?";
    return GetLocaleInfo(locale, LOCALE_SDECIMAL, buffer, sizeof buffer) ? buffer : "(failed)";
}

TEST(Locale, DecimalSymbolFollowsTheEnvironmentsNumericLocale) {
    {
        // The inner scope destroys the comma locale before the point locale below is made, so the
        // two settings do not overlap.
        kntest::NumericLocale comma(",", ".");
        if (!comma.Ready())
            GTEST_SKIP() << "localedef cannot make a test locale";
        EXPECT_EQ(Decimal(), ",");
        EXPECT_EQ(Decimal(LOCALE_SYSTEM_DEFAULT), ",");
        char thousands[8] = "?";
        // The result counts the terminator: one character for "." plus the zero byte makes 2.
        ASSERT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousands, sizeof thousands), 2);
        EXPECT_STREQ(thousands, ".");
        EXPECT_EQ(Decimal(LOCALE_INVARIANT), ".") << "other identifiers are the C locale";
        // The process's own locale is not touched: printf keeps its point.
        char printed[16];
        std::snprintf(printed, sizeof printed, "%.1f", 1.5);
        EXPECT_STREQ(printed, "1.5");
    }
    kntest::NumericLocale point(".", ",");
    if (point.Ready())
        EXPECT_EQ(Decimal(), ".");
}

TEST(Locale, MissingLocaleIsTheCLocale) {
    kntest::NumericLocale comma(",", ".");
    if (!comma.Ready())
        GTEST_SKIP() << "localedef cannot make a test locale";
    // The comma locale is in place first, so a "." here comes from the name that matches no
    // locale.
    setenv("LC_NUMERIC", "xx_NOWHERE", 1);
    EXPECT_EQ(Decimal(), ".");
}

TEST(Locale, BufferSizesAndUnknownTypes) {
    EXPECT_EQ(GetLocaleInfo(LOCALE_INVARIANT, LOCALE_SDECIMAL, nullptr, 0), 2) << "size with the terminator";
    char one[1] = {'x'};
    SetLastError(0);
    // The symbol "." needs two bytes with its terminator, so a buffer of one must be refused.
    EXPECT_EQ(GetLocaleInfo(LOCALE_INVARIANT, LOCALE_SDECIMAL, one, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char buffer[8];
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, 0x1234, buffer, sizeof buffer), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

} // namespace

namespace {

TEST(Locale, CompareStringIsCaseSensitiveAndHonoursLengths) {
    struct Case {
        const char* a;
        // A length of -1 means that the string runs to its terminator; other values give a number
        // of characters.
        int lengthA;
        const char* b;
        int lengthB;
        DWORD flags;
        int expected;
    };
    const Case cases[] = {
        {"Wipe", -1, "Wipe", -1, 0, CSTR_EQUAL},
        {"Wipe", -1, "wipe", -1, 0, CSTR_LESS_THAN}, // case counts
        {"wipe", -1, "Wipe", -1, 0, CSTR_GREATER_THAN},
        {"Wipe", -1, "wipe", -1, NORM_IGNORECASE, CSTR_EQUAL},
        {"Slide", -1, "Slides", -1, 0, CSTR_LESS_THAN},
        {"Slides", 5, "Slide", -1, 0, CSTR_EQUAL}, // only the first five characters
        {"ab\0zz", 5, "ab", -1, 0, CSTR_EQUAL},     // a length stops at the terminator too
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, c.flags, c.a, c.lengthA, c.b, c.lengthB), c.expected)
            << c.a << " / " << c.b;
    // A null string gives 0, which is distinct from the three CSTR_ results and so can only mean
    // failure.
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, nullptr, -1, "x", -1), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0x100, "x", -1, "x", -1), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
}

} // namespace

namespace {

TEST(Locale, DatesAndTimesFollowTheirPictures) {
    SYSTEMTIME t {};
    // This is Saturday, 7 March 2026, 15:04:09. Single-digit month, day, minute and second values
    // make missing or extra leading zeros visible.
    t.wYear = 2026, t.wMonth = 3, t.wDay = 7, t.wHour = 15, t.wMinute = 4, t.wSecond = 9;
    struct Case {
        bool date;
        const char* picture;
        const char* expected;
    };
    // A null picture selects the default format. Doubled letters pad, as "dd" gives "07" and "d"
    // gives "7"; lower-case "h" turns 15 into 3 while "HH" keeps 15. Quoted text is copied as it
    // stands, and two quotes inside it give one, so 'it''s' becomes it's.
    const Case cases[] = {
        {true, nullptr, "3/7/2026"},
        {true, "dd.MM.yy", "07.03.26"},
        {true, "ddd d MMM yyyy", "Sat 7 Mar 2026"},
        {true, "dddd', 'MMMM", "Saturday, March"},
        {false, nullptr, "3:04:09 PM"},
        {false, "hh':'mm':'ss tt", "03:04:09 PM"},
        {false, "HH'h'mm t", "15h04 P"},
        {false, "'it''s' h", "it's 3"},
    };
    for (const Case& c : cases) {
        char text[64] = {0};
        int n = c.date ? GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, c.picture, text, sizeof text)
                       : GetTimeFormat(LOCALE_USER_DEFAULT, 0, &t, c.picture, text, sizeof text);
        EXPECT_STREQ(text, c.expected) << (c.picture ? c.picture : "(default)");
        // The returned length includes the terminator, so "3/7/2026" with its 8 characters gives
        // 9.
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)) + 1);
    }
    // Hour 0 is the edge of the 12-hour clock: it is written as 12 and counts as AM.
    t.wHour = 0;
    char text[16] = {0};
    GetTimeFormat(LOCALE_USER_DEFAULT, 0, &t, "h tt", text, sizeof text);
    EXPECT_STREQ(text, "12 AM");
    // Too small a buffer, the size asked for, and a month that does not exist.
    EXPECT_EQ(GetDateFormat(LOCALE_USER_DEFAULT, 0, &t, "yyyy", text, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // A null buffer of size 0 asks for the space needed: four digits of the year and the
    // terminator make 5. The call before it offered 4 and failed for that one byte.
    EXPECT_EQ(GetDateFormat(LOCALE_USER_DEFAULT, 0, &t, "yyyy", nullptr, 0), 5);
    t.wMonth = 13;
    EXPECT_EQ(GetDateFormat(LOCALE_USER_DEFAULT, 0, &t, nullptr, text, sizeof text), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

} // namespace
