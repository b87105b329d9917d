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
