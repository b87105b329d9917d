// The time code word: frame counts, milliseconds and text in the three time
// formats, and the layout of the records hosts and plug-ins exchange.

#include <gtest/gtest.h>

#include "capture/plugins/devif/DevIf.h"

using namespace devif;

namespace {

DEVTIMECODE Tc(int h, int m, int s, int f) {
    return MakeTimeCode(h, m, s, f);
}

TEST(TimeCode, FrameCounts) {
    struct Case {
        DEVTIMECODE tc;
        int rate, format;
        int64_t frames;
    } cases[] = {
        {Tc(0, 10, 0, 0), 30, DEVTF_NTSC_DF, 17980}, // 120 an hour, not SMPTE's 108
        {Tc(0, 1, 0, 2), 30, DEVTF_NTSC_DF, 1800},
        {Tc(1, 0, 0, 0), 30, DEVTF_NTSC_DF, 108000 - 120},
        {Tc(0, 10, 0, 0), 30, DEVTF_NTSC_NDF, 18000},
        {Tc(1, 2, 3, 4), 25, DEVTF_PAL, 4 + 25 * 3723},
        {Tc(0, 0, 0, 0), 30, DEVTF_NTSC_DF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeCodeToFrames(c.tc, c.rate, c.format), c.frames) << std::hex << c.tc;
}

TEST(TimeCode, FromMilliseconds) {
    struct Case {
        int64_t ms;
        int rate, format;
        DEVTIMECODE tc;
    } cases[] = {
        {60000, 30, DEVTF_NTSC_DF, Tc(0, 1, 0, 2)},
        {600000, 30, DEVTF_NTSC_DF, Tc(0, 10, 0, 2)},
        {60000, 30, DEVTF_NTSC_NDF, Tc(0, 1, 0, 0)},
        {0, 30, DEVTF_NTSC_DF, Tc(0, 0, 0, 0)}, // the first minute keeps its frames
        {3723160, 25, DEVTF_PAL, Tc(1, 2, 3, 4)},
        {999, 30, DEVTF_NTSC_NDF, Tc(0, 0, 0, 29)}, // never frame 30 of a second
        {-5, 30, DEVTF_NTSC_NDF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MsToTimeCode(c.ms, c.rate, c.format), c.tc) << c.ms;
}

TEST(TimeCode, RoundTripsThroughMilliseconds) {
    struct Case {
        int rate, format;
    } cases[] = {{30, DEVTF_NTSC_NDF}, {25, DEVTF_PAL}};
    for (const Case& c : cases)
        for (int h : {0, 1, 23})
            for (int m : {0, 7, 59})
                for (int s : {0, 31, 59})
                    for (int f = 0; f < c.rate; ++f) {
                        const DEVTIMECODE tc = Tc(h, m, s, f);
                        EXPECT_EQ(MsToTimeCode(TimeCodeToMs(tc, c.rate), c.rate, c.format), tc)
                            << h << ":" << m << ":" << s << ":" << f << " at " << c.rate;
                    }
    // Milliseconds ignore drop frames: 00:01:00:02 is 60,066 ms.
    EXPECT_EQ(TimeCodeToMs(Tc(0, 1, 0, 2), 30), 60066);
    // A rate of 0 is taken as 30 rather than dividing by it.
    EXPECT_EQ(TimeCodeToMs(Tc(0, 0, 1, 15), 0), 1500);
}

TEST(TimeCode, TextAndSplit) {
    char text[12];
    TimeCodeText(Tc(1, 2, 3, 4), text);
    EXPECT_STREQ(text, "01:02:03:04");
    TimeCodeText(0, text);
    EXPECT_STREQ(text, "00:00:00:00");
    EXPECT_EQ(Tc(1, 2, 3, 4), 0x01020304u);
    const TimeCodeParts p = SplitTimeCode(0x17203B1Du);
    EXPECT_EQ(p.hours, 0x17);
    EXPECT_EQ(p.minutes, 0x20);
    EXPECT_EQ(p.seconds, 0x3B);
    EXPECT_EQ(p.frames, 0x1D);
}

} // namespace
