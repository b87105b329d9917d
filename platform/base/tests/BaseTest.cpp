/*
 * Checks the base helpers against known results: scaling and rounding, the random sequence, word
 * packing, rectangles, string comparison, time conversion and UTF-8. Tables drive the scaling,
 * rounding and UTF-8 tests, and the other tests state their values in line. The tests share no
 * fixture, but the random test reseeds its thread's generator and the DOS time test changes the
 * time zone of the whole process.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/base/Utf8.h"

#include "platform/base/Base.h"

namespace {

struct MulDivCase {
    int number, numerator, denominator, expected;
};

TEST(MulDiv, RoundsHalfAwayFromZeroWithWideIntermediate) {
    const MulDivCase cases[] = {
        {10, 3, 4, 8},                           // 7.5 rounds up
        {-10, 3, 4, -8},                         // -7.5 rounds away from zero
        {10, -3, 4, -8},
        {10, 3, -4, -8},
        {-10, -3, 4, 8},
        {7, 1, 3, 2},                            // 2.33
        {8, 1, 3, 3},                            // 2.67
        {5, 1, 2, 3},                            // 2.5
        {-5, 1, 2, -3},
        {2000000000, 2000000000, 2000000000, 2000000000}, // needs 64 bits in between
        {1, 1, 0, -1},                           // division by zero
        {0, 5, 0, -1},
        {2000000000, 4, 2, -1},                  // result does not fit
        {0, 0, 7, 0},
    };
    // The inputs are printed on failure because the table rows have no names.
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(CRand, FollowsTheRunTimeSequence) {
    // Seeding makes the result independent of earlier draws on this thread. From state 1 the next
    // state is 2745024, whose upper half is 41.
    crt_srand(1);
    EXPECT_EQ(crt_rand(), 41);
    EXPECT_EQ(crt_rand(), 18467);
    EXPECT_EQ(crt_rand(), 6334);
    EXPECT_EQ(crt_rand(), 26500);
    crt_srand(1);
    EXPECT_EQ(crt_rand(), 41) << "reseeding restarts the sequence";
}

TEST(Macros, PackAndUnpackWords) {
    // The top bit is set, so the packed LONG is negative and the expected value needs the same
    // cast.
    EXPECT_EQ(MAKELONG(0x1234, 0xABCD), static_cast<LONG>(0xABCD1234u));
    EXPECT_EQ(LOWORD(0xABCD1234u), 0x1234);
    EXPECT_EQ(HIWORD(0xABCD1234u), 0xABCD);
    // A negative low part is the hard case: -5 is stored as 0xFFFB and must neither change the 300
    // above it nor come back as 65531.
    LPARAM lp = MAKELPARAM(-5, 300);
    EXPECT_EQ(GET_X_LPARAM(lp), -5);
    EXPECT_EQ(GET_Y_LPARAM(lp), 300);
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    // Includes halves on both sides of zero: -0.5 has the odd floor -1 and so goes up to 0. The
    // values next to 2.5 show that only an exact half looks at evenness.
    const double in[] = {0.5, 1.5, 2.5, -0.5, -1.5, 2.4999, 2.5001, -2.6};
    const double out[] = {0, 2, 2, 0, -2, 2, 3, -3};
    for (size_t i = 0; i < ARRAYSIZE(in); ++i)
        EXPECT_EQ(RoundHalfEven(in[i]), out[i]) << in[i];
}

TEST(Rect, HelpersFollowTheExclusiveEdges) {
    RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, r;
    EXPECT_TRUE(IntersectRect(&r, &a, &b));
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right, 10);
    // Starts at x = 10, the first column outside a, so the overlap has no width.
    RECT c{10, 0, 20, 10};
    EXPECT_FALSE(IntersectRect(&r, &a, &c)) << "touching rectangles do not overlap";
    EXPECT_TRUE(IsRectEmpty(&r));
    EXPECT_TRUE(PtInRect(&a, POINT{0, 0}));
    EXPECT_FALSE(PtInRect(&a, POINT{10, 5}));
    EXPECT_TRUE(UnionRect(&r, &a, &c));
    EXPECT_EQ(r.right, 20);
    RECT e{};
    EXPECT_TRUE(UnionRect(&r, &a, &e));
    EXPECT_TRUE(EqualRect(&r, &a)) << "an empty rectangle adds nothing";
    // Each side moves out by the full amount, turning 0, 0, 10, 10 into -2, -3, 12, 13; the offset
    // below then brings the top back to 0.
    InflateRect(&r, 2, 3);
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.bottom, 13);
    OffsetRect(&r, 2, 3);
    EXPECT_EQ(r.top, 0);
    // The cut spans the full width and starts at the top edge, so what remains begins at its
    // bottom, 4.
    RECT s{0, 0, 10, 10}, cut{0, 0, 10, 4};
    EXPECT_TRUE(SubtractRect(&r, &s, &cut));
    EXPECT_EQ(r.top, 4);
}

TEST(Strings, CompareWithoutRegardToCase) {
    EXPECT_EQ(lstrcmpi("Hello", "hELLO"), 0);
    // The raw bytes would order these the other way, as a capital B (66) comes before a small a
    // (97).
    EXPECT_LT(lstrcmpi("apple", "Banana"), 0);
    EXPECT_GT(_stricmp("b", "A"), 0);
    // Six characters reach just past the dot; the seventh compares a with m.
    EXPECT_EQ(_strnicmp("VIDEO.AVI", "video.mpg", 6), 0);
    EXPECT_NE(_strnicmp("VIDEO.AVI", "video.mpg", 7), 0);
    char buf[5];
    lstrcpyn(buf, "truncated", 5);
    EXPECT_STREQ(buf, "trun");
}

TEST(Time, SystemTimeRoundTripAndKnownInstants) {
    // The third field is the day of the week, given as 0 here and ignored on the way in; the 3
    // expected below is worked out from the day count.
    SYSTEMTIME st{2026, 12, 0, 16, 19, 38, 20, 125};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, 2026);
    EXPECT_EQ(back.wMonth, 12);
    EXPECT_EQ(back.wDay, 16);
    EXPECT_EQ(back.wDayOfWeek, 3) << "16 December 2026 is a Wednesday";
    EXPECT_EQ(back.wHour, 19);
    EXPECT_EQ(back.wMilliseconds, 125);

    // Ties the calendar arithmetic to the separately written epoch constant.
    SYSTEMTIME epoch{1970, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&epoch, &ft));
    EXPECT_EQ(FileTimeToUInt64(ft), kFileTimeUnixEpoch);
    EXPECT_EQ(FileTimeToUnixTime(ft), 0);

    SYSTEMTIME bad{2025, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft)) << "29 February in a common year";
}

TEST(Time, DosDateTimeRoundTripHasTwoSecondResolution) {
    // DOS words hold local time, so the zone is fixed to make the packed values predictable; tzset
    // makes the C library read the new setting.
    setenv("TZ", "UTC", 1);
    tzset();
    SYSTEMTIME st{2003, 7, 0, 14, 13, 45, 37, 0};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    WORD date = 0, time = 0;
    ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &time));
    EXPECT_EQ(date, ((2003 - 1980) << 9) | (7 << 5) | 14);
    // 37 seconds are stored as 18, which comes back as 36.
    EXPECT_EQ(time, (13 << 11) | (45 << 5) | (37 / 2));
    FILETIME back;
    ASSERT_TRUE(DosDateTimeToFileTime(date, time, &back));
    SYSTEMTIME sb;
    FileTimeToSystemTime(&back, &sb);
    EXPECT_EQ(sb.wSecond, 36) << "odd seconds round down to the even one";
    EXPECT_EQ(sb.wMinute, 45);
    EXPECT_EQ(sb.wYear, 2003);

    // A valid file time one day before the DOS range, so the refusal comes from the year check and
    // not from the fields.
    SYSTEMTIME early{1979, 12, 0, 31, 0, 0, 0, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&early, &ft));
    EXPECT_FALSE(FileTimeToDosDateTime(&ft, &date, &time)) << "DOS dates start in 1980";
}

} // namespace

// Sequences decode only in their shortest form, within the code space and
// outside the surrogates; every code point encodes back to its bytes.
TEST(Utf8Test, StrictDecodingAndRoundTrips) {
    // Valid rows cover each length from one to four bytes and the last code point. Among the
    // others, E0 80 AF decodes to 0x2F, below the 0x800 that three bytes must reach, and F4 90 80
    // 80 to 0x110000.
    struct Case {
        std::string bytes;
        size_t length; // 0: not a valid sequence
        char32_t cp;
    } cases[] = {
        {"A", 1, U'A'},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x8E\xAC", 4, 0x1F3AC},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xC0\xAF", 0, 0},          // overlong "/"
        {"\xE0\x80\xAF", 0, 0},     // overlong in three bytes
        {"\xED\xA0\x80", 0, 0},     // a surrogate
        {"\xF4\x90\x80\x80", 0, 0}, // beyond U+10FFFF
        {"\xE2\x82", 0, 0},          // cut short
        {"\xE2(\xAC", 0, 0},         // not a continuation byte
        {"\x80", 0, 0},               // a lone continuation byte
    };
    for (const Case& c : cases) {
        // Names the failing row by its bytes.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        char32_t cp = 0;
        const size_t n = kn::DecodeUtf8(reinterpret_cast<const unsigned char*>(c.bytes.data()), 0, c.bytes.size(), cp);
        EXPECT_EQ(n, c.length);
        // After a result of 0 the code point is undefined, so only accepted sequences are compared
        // and encoded again.
        if (n) {
            EXPECT_EQ(cp, c.cp);
            std::string again;
            kn::AppendUtf8(again, cp);
            EXPECT_EQ(again, c.bytes);
        }
    }
}

