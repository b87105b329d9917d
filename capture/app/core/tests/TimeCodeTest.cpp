// The deck's time code: counts in both formats, moving by frames, the text
// form, the drop-frame validation, the library's record and number fields.

#include <gtest/gtest.h>

#include "capture/app/core/TimeCode.h"
#include "capture/app/core/tests/TimeCodeText.h"

using namespace capdesk;

// Checks conversions between frame counts and packed time codes, and the texts and records made
// from them. The format decides the counting: non-drop uses every number, while drop-frame leaves
// out frames 00 and 01 at the start of a minute. FramesToTimeCode and TimeCodeToFrames are tested
// on the same pairs, so a change to one of them has to be matched in the other.
TEST(CapTimeCode, FramesAndCodesBothWays) {
    struct Case {
        int format, rate;
        long frames;
        uint32_t tc;
        bool codeToFrames;  // also the way back (some codes are no frame's)
    } cases[] = {
        {kTimeFormatDropFrame, 30, 1800, Tc(0, 1, 0, 2), true},
        {kTimeFormatDropFrame, 30, 17980, Tc(0, 9, 59, 28), true},
        {kTimeFormatDropFrame, 30, 17982, Tc(0, 10, 0, 2), true},
        {kTimeFormatDropFrame, 30, 1799, Tc(0, 0, 59, 29), true},
        {kTimeFormatDropFrame, 30, 1798, Tc(0, 0, 59, 28), true},
        {kTimeFormatDropFrame, 30, 3597, Tc(0, 1, 59, 29), true},
        {kTimeFormatDropFrame, 30, 107880, Tc(1, 0, 0, 0), true},  // 120 skipped numbers an hour
        {kTimeFormatNonDrop, 30, 1800, Tc(0, 1, 0, 0), true},
        {kTimeFormatNonDrop, 30, 300, Tc(0, 0, 10, 0), true},
        {kTimeFormatNonDrop, 25, 90000, Tc(1, 0, 0, 0), true},
        {kTimeFormatNonDrop, 25, 24, Tc(0, 0, 0, 24), true},
        // A deck rate of 0 (or above 30) works at 30.
        {kTimeFormatNonDrop, 0, 1801, Tc(0, 1, 0, 1), true},
        {kTimeFormatNonDrop, 60, 31, Tc(0, 0, 1, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // Compares texts, so that a failure shows readable codes instead of packed numbers.
        EXPECT_EQ(Text(FramesToTimeCode(c.frames, c.rate, c.format)), Text(c.tc));
        EXPECT_EQ(TimeCodeToFrames(c.tc, c.rate, c.format), c.frames);
    }
    // The validation keeps tenth minutes: 00:10:00:00 is a code, counted as
    // 17980 like the 00:09:59:28 it stands for.
    EXPECT_EQ(TimeCodeToFrames(Tc(0, 10, 0, 0), 30, kTimeFormatDropFrame), 17980);
}

TEST(CapTimeCode, AddFramesCarriesAcrossMinutesAndHours) {
    struct Case {
        int format;
        uint32_t from;
        // With per 0 the count is in frames. Otherwise count / per is a time in seconds, converted
        // at the rate: 1 / 60 of a second at 30 is 0.5 frame, rounded up to 1.
        long count, per;
        uint32_t to;
    } cases[] = {
        {kTimeFormatDropFrame, Tc(0, 0, 59, 29), 1, 0, Tc(0, 1, 0, 2)},
        {kTimeFormatDropFrame, Tc(0, 9, 59, 29), 1, 0, Tc(0, 10, 0, 2)},  // the counting skips tenth minutes too
        {kTimeFormatDropFrame, Tc(0, 1, 0, 2), -1, 0, Tc(0, 0, 59, 29)},
        {kTimeFormatNonDrop, Tc(0, 0, 59, 29), 1, 0, Tc(0, 1, 0, 0)},
        {kTimeFormatNonDrop, Tc(23, 59, 59, 29), 1, 0, Tc(24, 0, 0, 0)},  // hours pass 23
        // count / per seconds, rounded: 1000 ms at 30 fps is 30 frames.
        {kTimeFormatNonDrop, Tc(0, 0, 0, 0), 1000, 1000, Tc(0, 0, 1, 0)},
        {kTimeFormatNonDrop, Tc(0, 0, 0, 0), 1, 60, Tc(0, 0, 0, 1)},  // 0.5 rounds up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.from) + " + " + std::to_string(c.count));
        EXPECT_EQ(Text(AddFrames(c.from, c.count, c.per, 30, c.format)), Text(c.to));
    }
}

// The first character is a space or a minus sign, which keeps the text at 12 characters.
// Drop-frame puts a point before the frames. A count of -35 is one second and 5 frames with the
// sign set.
TEST(CapTimeCode, TextForms) {
    EXPECT_EQ(FormatTimeCode(Tc(1, 2, 3, 4), kTimeFormatNonDrop), " 01:02:03:04");
    EXPECT_EQ(FormatTimeCode(Tc(1, 2, 3, 4), kTimeFormatDropFrame), " 01:02:03.04");
    EXPECT_EQ(FormatTimeCode(kTimeCodeSign | Tc(0, 0, 0, 5), kTimeFormatNonDrop), "-00:00:00:05");
    EXPECT_EQ(FormatTimeCode(FramesToTimeCode(-35, 30, kTimeFormatNonDrop), kTimeFormatNonDrop), "-00:00:01:05");
    EXPECT_EQ(FormatTimeCode(Tc(99, 59, 59, 29), kTimeFormatNonDrop).size(), 12u);
}

// Only frames 00 and 01 in second 0 of a minute can be invalid, and only in drop-frame. Minutes
// divisible by ten are accepted, so 10 passes and 21 does not.
TEST(CapTimeCode, DropFrameValidation) {
    struct Case {
        int h, m, s, f, format;
        bool valid;
    } cases[] = {
        {0, 1, 0, 0, kTimeFormatDropFrame, false}, {0, 1, 0, 1, kTimeFormatDropFrame, false},
        {0, 1, 0, 2, kTimeFormatDropFrame, true},  {0, 10, 0, 0, kTimeFormatDropFrame, true},
        {0, 0, 0, 0, kTimeFormatDropFrame, true},  {0, 1, 1, 0, kTimeFormatDropFrame, true},
        {0, 1, 0, 0, kTimeFormatNonDrop, true},    {1, 21, 0, 1, kTimeFormatDropFrame, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidDropFrame(c.h, c.m, c.s, c.f, c.format), c.valid)
            << c.h << ":" << c.m << ":" << c.s << ":" << c.f << " format " << c.format;
}

// The hour is followed by three zero bytes, then one byte each for minutes, seconds and frames: 4
// + 3 = 7.
TEST(CapTimeCode, LibraryRecordIsSevenBytes) {
    const auto r = TimeCodeRecord(Tc(0x12, 34, 56, 7));
    const std::array<uint8_t, 7> want = {0x12, 0, 0, 0, 34, 56, 7};
    EXPECT_EQ(r, want);
}

// Empty or blank text succeeds with the fallback 99, and so does a number with something after it.
// Text that does not begin with a number fails and gives 0.
TEST(CapTimeCode, NumberFields) {
    struct Case {
        const char* text;
        bool ok;
        long value;
    } cases[] = {
        {"  42", true, 42}, {"-7  ", true, -7}, {"", true, 99}, {"   ", true, 99},
        {"12x", true, 99},  {"x12", false, 0},  {"-", false, 0}, {"- 3", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a call that left the result unset would be noticed.
        long v = -1;
        EXPECT_EQ(ReadNumberText(c.text, 99, &v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
}
