#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Locale.h"
#include "tests/TestSupport.h"

namespace {

std::string Decimal(LCID locale = LOCALE_USER_DEFAULT) {
    char buffer[8] = "?";
    return GetLocaleInfo(locale, LOCALE_SDECIMAL, buffer, sizeof buffer) ? buffer : "(failed)";
}

TEST(Locale, DecimalSymbolFollowsTheEnvironmentsNumericLocale) {
    {
        kntest::NumericLocale comma(",", ".");
        if (!comma.Ready())
            GTEST_SKIP() << "localedef cannot make a test locale";
        EXPECT_EQ(Decimal(), ",");
        EXPECT_EQ(Decimal(LOCALE_SYSTEM_DEFAULT), ",");
        char thousands[8] = "?";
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
    setenv("LC_NUMERIC", "xx_NOWHERE", 1);
    EXPECT_EQ(Decimal(), ".");
}

TEST(Locale, BufferSizesAndUnknownTypes) {
    EXPECT_EQ(GetLocaleInfo(LOCALE_INVARIANT, LOCALE_SDECIMAL, nullptr, 0), 2) << "size with the terminator";
    char one[1] = {'x'};
    SetLastError(0);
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
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, nullptr, -1, "x", -1), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0x100, "x", -1, "x", -1), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
}

} // namespace
