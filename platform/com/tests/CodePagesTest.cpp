/*
 * Checks the conversions between 8-bit text and UTF-16. Most calls follow one convention: the
 * result is the number of units written, or needed when no buffer is given, and 0 means failure
 * with the reason in GetLastError. A source length of -1 means zero-terminated text, and the
 * terminator is then converted and counted as well.
 */
#include "platform/com/CodePages.h"

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"

TEST(CodePages, Utf8RoundTripWithSurrogatePairs) {
    const char* text = "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x8e\xac"; // "Grüß € 🎬"
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    ASSERT_EQ(n, 10); // 8 units, a surrogate pair counting two, and the terminator
    std::u16string wide(size_t(n), u'\0');
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n), n);
    EXPECT_EQ(wide[2], u'\u00FC');
    EXPECT_EQ(wide[5], u'\u20AC');
    // U+1F3AC less 0x10000 is 0xF3AC: its upper ten bits 0x3C give 0xD83C, its lower ten bits
    // 0x3AC give 0xDFAC.
    EXPECT_EQ(wide[7], 0xD83C);
    EXPECT_EQ(wide[8], 0xDFAC);
    int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    std::string back(size_t(m), '\0');
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, back.data(), m, nullptr, nullptr), m);
    EXPECT_STREQ(back.c_str(), text);
}

TEST(CodePages, SystemCodePageReadsStrayBytesAsLatin1) {
    // 0xE9 alone is not UTF-8: it is "é" in Latin-1.
    const char text[] = {'c', 'a', 'f', char(0xE9)};
    char16_t wide[8];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 4, wide, 8), 4);
    EXPECT_EQ(wide[3], u'\u00E9');
    // Strict UTF-8 substitutes, or refuses when asked to.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, 4, wide, 8), 4);
    EXPECT_EQ(wide[3], 0xFFFD);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, 4, wide, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    // The trip is not byte for byte: the stray Latin-1 byte comes back as two bytes of UTF-8.
    EXPECT_EQ(kn::ToOle("caf\xe9"), u"caf\u00E9");
    EXPECT_EQ(kn::FromOle(u"caf\u00E9"), "caf\xc3\xa9");
}

TEST(CodePages, BufferRulesAndBadArguments) {
    char16_t wide[3];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", 4, wide, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, 3), 3); // no terminator without -1
    // A source length of 0 is an error, not an empty string.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(1250, 0, "abc", 3, wide, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // A lone surrogate has no 8-bit form.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    char out[8];
    BOOL used = FALSE;
    // The substitute character takes the surrogate's place and the flag reports that it was used.
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, lone, 3, out, 8, "#", &used), 3);
    EXPECT_EQ(std::string(out, 3), "a#b");
    EXPECT_TRUE(used);
    // UTF-8 output accepts no substitute character, so the call fails outright.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 8, "#", nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, out, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
}
