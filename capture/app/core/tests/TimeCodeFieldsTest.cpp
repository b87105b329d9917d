// The time code fields: typed texts, the drop-frame correction and the limits.

#include <gtest/gtest.h>

#include <vector>

#include "capture/app/core/TimeCodeFields.h"

using namespace capdesk;

// Checks the two stages of editing a time code. ReadTimeCodeFieldText turns one field's text into
// a number and may ask for the text to be rewritten. CorrectTimeCodeFields then adjusts all four
// numbers in place and reports which ones changed.
TEST(CapTimeCodeFields, TypedTexts) {
    struct Case {
        const char* text;
        int old;
        int value;
        const char* rewrite;
        bool restored;
    } cases[] = {
        {"07", 3, 7, "", false},  {"7", 3, 7, "", false},     {"", 3, 0, "", false},
        {"-5", 3, 3, "03", true}, {"ab", 3, 0, "00", false},  {"-", 3, 0, "00", false},
        {"5x", 3, 0, "", false},  {"99", 3, 99, "", false},
    };
    for (const Case& c : cases) {
        const TimeCodeFieldEntry e = ReadTimeCodeFieldText(c.text, c.old);
        EXPECT_EQ(e.value, c.value) << c.text;
        EXPECT_EQ(e.rewrite, c.rewrite) << c.text;
        EXPECT_EQ(e.restored, c.restored) << c.text;
    }
}

TEST(CapTimeCodeFields, DropFrameAndLimits) {
    struct Case {
        std::vector<int> before;
        int field;
        bool dropFrame;
        int rate;
        std::vector<int> after;
        // Bit n stands for field n, counted from the hours. Editing the minutes can change the
        // frames, so the first row edits field 1 but expects bit 3.
        unsigned changed;
    } cases[] = {
        {{0, 1, 0, 0}, 1, true, 30, {0, 1, 0, 2}, 1u << 3},   // 00:01:00:00 → 00:01:00:02
        {{0, 1, 0, 1}, 3, true, 30, {0, 1, 0, 2}, 1u << 3},
        {{0, 10, 0, 0}, 1, true, 30, {0, 10, 0, 0}, 0},       // every tenth minute keeps its frames
        {{0, 1, 0, 0}, 1, false, 30, {0, 1, 0, 0}, 0},        // non-drop counting
        {{0, 1, 1, 0}, 2, true, 30, {0, 1, 1, 0}, 0},
        {{100, 0, 0, 0}, 0, false, 30, {99, 0, 0, 0}, 1u << 0},
        {{0, 60, 0, 0}, 1, false, 30, {0, 59, 0, 0}, 1u << 1},
        {{0, 0, 75, 0}, 2, false, 30, {0, 0, 59, 0}, 1u << 2},
        {{0, 0, 0, 30}, 3, false, 30, {0, 0, 0, 29}, 1u << 3},
        {{0, 0, 0, 25}, 3, false, 25, {0, 0, 0, 24}, 1u << 3},  // frames below the deck's rate
        {{0, 0, 0, 29}, 3, false, 0, {0, 0, 0, 29}, 0},         // no rate: 30
    };
    for (const Case& c : cases) {
        // The correction works in place; the copy keeps the original values for the failure
        // message.
        std::vector<int> v = c.before;
        EXPECT_EQ(CorrectTimeCodeFields(v.data(), c.field, c.dropFrame, c.rate), c.changed)
            << c.before[0] << ":" << c.before[1] << ":" << c.before[2] << ":" << c.before[3];
        EXPECT_EQ(v, c.after);
    }
    EXPECT_EQ(TwoDigits(4), "04");
}
