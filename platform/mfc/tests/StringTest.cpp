// CString: pieces, searches, case, trimming, formatting and buffers.

#include <gtest/gtest.h>

#include "platform/mfc/Afx.h"

namespace {

// Counts and starts outside the text are clamped, not refused. A negative count gives an empty
// piece, a negative start counts as 0, and a count past the end stops there: Mid(4, 10) of these
// six characters is "ef".
TEST(CString, PiecesClampToTheString) {
    CString s("abcdef");
    struct {
        CString got;
        const char* expected;
    } cases[] = {
        {s.Left(2), "ab"},    {s.Left(0), ""},         {s.Left(-3), ""},     {s.Left(99), "abcdef"},
        {s.Right(2), "ef"},   {s.Right(99), "abcdef"}, {s.Right(-1), ""},    {s.Mid(2), "cdef"},
        {s.Mid(2, 3), "cde"}, {s.Mid(4, 10), "ef"},    {s.Mid(-2, 2), "ab"}, {s.Mid(6), ""},
        {s.Mid(10, 2), ""},   {s.Mid(1, -1), ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(static_cast<LPCSTR>(c.got), c.expected);
}

TEST(CString, SearchesFromBothEnds) {
    CString s("a.b.c\\d");
    // Positions are zero-based and count from the start of the whole string even when a start is
    // given, so Find('.', 2) answers 3, not 1.
    EXPECT_EQ(s.Find('.'), 1);
    EXPECT_EQ(s.Find('.', 2), 3);
    EXPECT_EQ(s.Find('.', 99), -1);
    EXPECT_EQ(s.Find("b.c"), 2);
    EXPECT_EQ(s.Find("b.c", 3), -1);
    EXPECT_EQ(s.Find("x"), -1);
    EXPECT_EQ(s.ReverseFind('.'), 3);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    // The earliest position of any listed character wins, whatever their order in the set: 'c'
    // stands at 4, the backslash at 5.
    EXPECT_EQ(s.FindOneOf("\\c"), 4);
    EXPECT_EQ(s.Replace('\\', '|'), 1);
    EXPECT_STREQ(static_cast<LPCSTR>(s), "a.b.c|d");
    EXPECT_EQ(s.Replace(".", "::"), 2);
    EXPECT_STREQ(static_cast<LPCSTR>(s), "a::b::c|d");
    // Empty search text matches nothing; matching between characters would have no natural end.
    EXPECT_EQ(s.Replace("", "x"), 0);
}

TEST(CString, CaseAndComparison) {
    // The two escaped bytes are one UTF-8 letter. Case changes must leave both alone, since
    // changing a single byte would break the sequence.
    CString s("Hello, W\xC3\xB6rld 42");
    s.MakeUpper();
    EXPECT_STREQ(static_cast<LPCSTR>(s), "HELLO, W\xC3\xB6RLD 42");
    s.MakeLower();
    EXPECT_STREQ(static_cast<LPCSTR>(s), "hello, w\xC3\xB6rld 42");
    EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    // Compare goes by character code, so 'B' (0x42) sorts before 'a' (0x61).
    EXPECT_LT(CString("B").Compare("a"), 0);
    EXPECT_GT(CString("abc").Compare("ab"), 0);
    EXPECT_TRUE(CString("x") == "x");
    EXPECT_TRUE("x" != CString("y"));
    EXPECT_TRUE(CString("a") < CString("b"));
}

TEST(CString, Trimming) {
    CString s(" \t\r\n text \n");
    s.TrimLeft();
    EXPECT_STREQ(static_cast<LPCSTR>(s), "text \n");
    s.TrimRight();
    EXPECT_STREQ(static_cast<LPCSTR>(s), "text");
    CString t("xxabcyx");
    t.TrimLeft('x');
    // The argument is a set, not a suffix: the final 'x' goes first, then the 'y' before it, and
    // 'c' stops the trimming.
    t.TrimRight("xy");
    EXPECT_STREQ(static_cast<LPCSTR>(t), "abc");
    CString blank("   ");
    blank.TrimRight();
    EXPECT_TRUE(blank.IsEmpty());
}

TEST(CString, ConcatenationAndAssignment) {
    CString a("ab");
    CString b = a + "cd" + 'e' + CString("f");
    EXPECT_STREQ(static_cast<LPCSTR>(b), "abcdef");
    EXPECT_STREQ(static_cast<LPCSTR>("<" + a), "<ab");
    // The text to append is the target's own buffer, so it must survive any growth of that buffer.
    a += a;
    EXPECT_STREQ(static_cast<LPCSTR>(a), "abab");
    a = static_cast<LPCSTR>(a) + 1; // assignment from the string's own text
    EXPECT_STREQ(static_cast<LPCSTR>(a), "bab");
    a = nullptr;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_STREQ(static_cast<LPCSTR>(CString('z', 3)), "zzz");
    EXPECT_EQ(CString("abc", 2).GetLength(), 2);
}

TEST(CString, FormatAndBuffers) {
    CString s;
    s.Format("%s-%04d-%.2f", "x", 42, 1.5);
    EXPECT_STREQ(static_cast<LPCSTR>(s), "x-0042-1.50");
    CString long1;
    long1.Format("%0500d", 7);
    EXPECT_EQ(long1.GetLength(), 500);

    LPSTR p = s.GetBuffer(20);
    std::strcpy(p, "written");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 7);
    EXPECT_STREQ(static_cast<LPCSTR>(s), "written");
    // Asking for no extra room keeps the present text. The terminator written at index 3 then cuts
    // "written" to "wri" when ReleaseBuffer measures it.
    p = s.GetBuffer(0);
    p[3] = '\0';
    s.ReleaseBuffer();
    EXPECT_STREQ(static_cast<LPCSTR>(s), "wri");
    p = s.GetBuffer(10);
    std::memcpy(p, "0123456789", 10);
    // The ten copied bytes have no terminator, so the length has to be given here.
    s.ReleaseBuffer(4);
    EXPECT_STREQ(static_cast<LPCSTR>(s), "0123");
}

TEST(CString, ElementAccessOutsideIsTheMemoryException) {
    CString s("ab");
    EXPECT_EQ(s[1], 'b');
    s.SetAt(0, 'x');
    EXPECT_EQ(s.GetAt(0), 'x');
    // Index 2 equals the length and is already outside for GetAt. The exception arrives as a
    // pointer, and the catcher must Delete it.
    for (int bad : {-1, 2}) {
        try {
            s.GetAt(bad);
            ADD_FAILURE() << bad;
        } catch (CMemoryException* e) {
            e->Delete();
        }
    }
}

} // namespace
