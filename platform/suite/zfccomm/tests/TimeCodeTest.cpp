/*
 * Checks the text form of a frame count, hours first, with the rate rounded up to whole frames a
 * second.
 */
#include <gtest/gtest.h>

#include "platform/suite/zfccomm/TimeCode.h"

TEST(TimeCode, FramesReadAsHoursMinutesSecondsAndFrames) {
    struct Case {
        LONG frames;
        double rate;
        const char* text;
    } cases[] = {
        {250, 25.0, "00:00:10:00"},
        {0, 25.0, "00:00:00:00"},
        {24, 25.0, "00:00:00:24"},
        {90061 * 30 + 29, 29.97, "25:01:01:29"}, // 29.97 counts as 30 whole frames
        {100, 0.0, "00:01:40:00"},               // a rate below one frame a second counts as 1
        {-5, 25.0, "00:00:00:00"},
    };
    // The result is the text's length, 11 characters. For the long case, 90061 seconds are 25 *
    // 3600 + 61, hence 25:01:01.
    for (const Case& c : cases) {
        char out[32] = {0};
        EXPECT_EQ(zlTimeCodeGetString(c.frames, c.rate, 0, out), 11) << c.text;
        EXPECT_STREQ(out, c.text);
    }
    EXPECT_EQ(zlTimeCodeGetString(1, 25, 0, nullptr), 0);
}
