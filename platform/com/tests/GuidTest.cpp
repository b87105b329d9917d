/*
 * Checks the text form of GUIDs in both directions, and the operators that compare and order them.
 * Two constants feed the tests: they are formatted, parsed back from text in either letter case,
 * and one also serves as the known old value when malformed text is refused. The constants are the
 * only shared state, so the tests can run in any order.
 */
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

#include "platform/com/CodePages.h"
#include "platform/com/TaskMemory.h"

namespace {

const GUID kSample = {0x0000000B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Nearly every byte differs, so a swapped field or byte order would show in the text.
const GUID kMixed = {0x89ABCDEF, 0x0123, 0xFEDC, {0xBA, 0x98, 0x76, 0x54, 0x32, 0x10, 0x0F, 0xF0}};

} // namespace

TEST(Guid, FormatsInUpperCaseWithBraces) {
    // The text takes 38 characters, braces and hyphens included, plus the terminator: 39, which is
    // also the count returned.
    OLECHAR buf[39];
    ASSERT_EQ(StringFromGUID2(kMixed, buf, 39), 39);
    EXPECT_EQ(kn::FromOle(buf), "{89ABCDEF-0123-FEDC-BA98-765432100FF0}");
    ASSERT_EQ(StringFromGUID2(kSample, buf, 39), 39);
    EXPECT_EQ(kn::FromOle(buf), "{0000000B-0000-0000-C000-000000000046}");
    // With room for 38 the terminator no longer fits, and the result is 0.
    EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);

    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(kMixed, &text), S_OK);
    EXPECT_EQ(kn::FromOle(text), "{89ABCDEF-0123-FEDC-BA98-765432100FF0}");
    // StringFromCLSID allocates the text, and the caller has to free it.
    CoTaskMemFree(text);
}

TEST(Guid, ParsesWhatItFormatsInEitherCase) {
    CLSID parsed{};
    ASSERT_EQ(CLSIDFromString(kn::ToOle("{89abcdef-0123-fedc-ba98-765432100ff0}").c_str(), &parsed), NOERROR);
    EXPECT_TRUE(IsEqualCLSID(parsed, kMixed));
    OLECHAR buf[39];
    StringFromGUID2(kSample, buf, 39);
    IID iid{};
    ASSERT_EQ(IIDFromString(buf, &iid), S_OK);
    EXPECT_EQ(iid, kSample);
}

TEST(Guid, RefusesMalformedText) {
    const char* bad[] = {
        "",
        "89ABCDEF-0123-FEDC-BA98-765432100FF0",    // no braces
        "{89ABCDEF-0123-FEDC-BA98-765432100FF0",   // no closing brace
        "{89ABCDEF-0123-FEDC-BA98-765432100FF0}x", // trailing text
        "{89ABCDEF-0123-FEDC-BA98-76543210 FF0}",  // not a digit
        "{89ABCDEF+0123-FEDC-BA98-76543210 FF0}",  // wrong separator
        "{89ABCDE-F0123-FEDC-BA98-76543210 FF0}",  // misplaced separator
    };
    for (const char* text : bad) {
        // Starts from a non-zero value so that a write by the failing call would be noticed.
        CLSID c = kSample;
        EXPECT_EQ(CLSIDFromString(kn::ToOle(text).c_str(), &c), CO_E_CLASSSTRING) << text;
        EXPECT_EQ(c, kSample) << "left unchanged";
        IID i{};
        EXPECT_EQ(IIDFromString(kn::ToOle(text).c_str(), &i), E_INVALIDARG) << text;
    }
    CLSID c{};
    EXPECT_EQ(CLSIDFromString(nullptr, &c), CO_E_CLASSSTRING);
}

TEST(Guid, OrdersAndCompares) {
    GUID a = kSample, b = kSample;
    EXPECT_TRUE(a == b);
    b.Data4[7] = 0x47;
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < a);
}
