/*
 * Checks how sample-frame positions become text for the time display, the ruler and cue labels,
 * how digits are grouped and how typed field text is classed. The texts depend on shared
 * preferences, so the table tests store the time format and frame-rate choice in AEPrefs before
 * asking for a text. Small tables hold each input beside the result it must give.
 */
#include <cstring>

#include "audioeditor/core/AETime.h"
#include "audioeditor/core/tests/AECoreTestEnv.h"
#include "platform/kernel/Profile.h"

namespace {

using namespace aetest;

class TimeTexts : public CoreTest {};

TEST_F(TimeTexts, FormatTimeInEveryFormatAndStyle) {
    struct Case {
        int format;
        int smpte; // frame-rate choice
        LONGLONG frame;
        DWORD rate;
        int style;
        const char* text;
    };
    // At 44100 Hz, 4410000 frames are 100 s, hence 01:40. Frame 44099 is just short of one second:
    // milliseconds are cut to 999, while the frame field rounds to 30 without carrying into the
    // seconds. In format 303, style 0 drops the separators and style 1 adds the unit. A rate of 0
    // gives an empty text.
    const Case cases[] = {
        {301, 203, 4410000, 44100, 2, "01:40.000"},
        {301, 203, 44099, 44100, 2, "00:00.999"},
        {301, 203, 264600000, 44100, 2, "100:00.000"}, // minutes are not wrapped into hours
        {302, 203, 44099, 44100, 2, "00:00:30"},       // rounded up to the frame rate
        {302, 202, 66150, 44100, 2, "00:01:13"},
        {303, 203, 1000005, 44100, 2, "1,000,005"},
        {303, 203, 1000005, 44100, 0, "1000005"},
        {303, 203, 1000005, 44100, 1, "1,000,005 samples"},
        {303, 203, 7, 44100, 2, "7"},
        {301, 203, 100, 0, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AEPrefs.timeFormat = c.format;
        AEPrefs.frameRateChoice = c.smpte;
        // Runs after the choice is stored, so that no row is formatted with what the previous row
        // derived.
        AEDeriveSmpteRate();
        EXPECT_STREQ(AEFormatTime(c.frame, c.rate, c.style), c.text);
    }
}

TEST_F(TimeTexts, ThousandsTakeTheProfilesSeparator) {
    char out[40];
    EXPECT_STREQ(AEGroupThousands(1000005, out), "1,000,005");
    EXPECT_STREQ(AEGroupThousands(999, out), "999");
    EXPECT_STREQ(AEGroupThousands(1000, out), "1,000");
    // The product needs more than 32 bits; a narrower argument would lose its top digits.
    EXPECT_STREQ(AEGroupThousands(4294967295ull * 3, out), "12,884,901,885");
    ASSERT_TRUE(WriteProfileString("intl", "sThousand", "."));
    EXPECT_STREQ(AEGroupThousands(1000005, out), "1.000.005");
}

TEST_F(TimeTexts, TheRulerTruncatesWhereFormatTimeRounds) {
    AEPrefs.frameRateChoice = 202;
    AEDeriveSmpteRate();
    struct Case {
        int format;
        LONGLONG frame;
        const char* ruler;
        const char* formatted;
    };
    // Frame 66150 is 1.5 s, and the half second falls between 12 and 13. Format 303 also differs:
    // the ruler leaves the digits ungrouped.
    const Case cases[] = {
        {302, 66150, "00:01:12", "00:01:13"},
        {302, 0, "00:00:00", "00:00:00"},
        {301, 4410000, "01:40.000", "01:40.000"},
        {303, 123456, "123456", "123,456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ruler);
        AEPrefs.timeFormat = c.format;
        char text[64];
        AERulerTimeText(c.frame, 44100, text);
        EXPECT_STREQ(text, c.ruler);
        EXPECT_STREQ(AEFormatTime(c.frame, 44100, 2), c.formatted);
    }
    // Filled beforehand, so the empty result proves that a rate of 0 still writes the text.
    char none[8] = "x";
    AERulerTimeText(5, 0, none);
    EXPECT_STREQ(none, "");
}

TEST_F(TimeTexts, ACueShowsItsTimeInPlaceOfTheToken) {
    const int slot = DocWith(Pcm(44100, 1, 16), std::vector<BYTE>(200000, 0));
    AEDocSlot& d = AEDocSlots[slot];
    const char* names[] = {"", "intro", "intro at ", "%time% and %time%"};
    std::snprintf(d.cueNames[0], AE_CUE_NAME, "%s", AECueTimeToken);
    std::snprintf(d.cueNames[1], AE_CUE_NAME, "%s", names[1]);
    std::snprintf(d.cueNames[2], AE_CUE_NAME, "%s%s", names[2], AECueTimeToken);
    std::snprintf(d.cueNames[3], AE_CUE_NAME, "%s", names[3]);
    // 88200 frames at 44100 Hz are 2 s.
    d.cuePos[0] = d.cuePos[1] = d.cuePos[2] = d.cuePos[3] = 88200;
    d.cueCount = 4;
    EXPECT_STREQ(AECueDisplayText(slot, 0), "00:02.000");
    EXPECT_STREQ(AECueDisplayText(slot, 1), "intro");
    EXPECT_STREQ(AECueDisplayText(slot, 2), "intro at 00:02.000");
    EXPECT_STREQ(AECueDisplayText(slot, 3), "00:02.000 and %time%") << "the first token only";
    // Index 4 equals cueCount, one past the last cue.
    EXPECT_STREQ(AECueDisplayText(slot, 4), "");
}

TEST_F(TimeTexts, FieldTexts) {
    struct Case {
        const char* text;
        AEFieldParse kind;
        int value;
    };
    // Digits followed by other characters count as empty, but text with no leading digit is
    // invalid.
    const Case cases[] = {
        {"7", AEFieldNumber, 7},    {" 75 ", AEFieldNumber, 75}, {"", AEFieldEmpty, 0},
        {"12x", AEFieldEmpty, 0},   {"x", AEFieldInvalid, 0},    {"-3", AEFieldNegative, 0},
        {"-", AEFieldInvalid, 0},   {"007", AEFieldNumber, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at -1 to show that refused texts set the value to 0.
        int value = -1;
        EXPECT_EQ(AEParseFieldText(c.text, &value), c.kind);
        EXPECT_EQ(value, c.value);
    }
}

} // namespace
