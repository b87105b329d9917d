// The time code word and its conversions.

#include <cstdio>

#include "capture/plugins/devif/DevIf.h"

namespace devif {

namespace {

// A rate of 0 (or less) would divide by zero; the hosts take it as 30.
int Rate(int rate) {
    return rate > 0 ? rate : 30;
}

} // namespace

DEVTIMECODE MakeTimeCode(int hours, int minutes, int seconds, int frames) {
    return (static_cast<DEVTIMECODE>(hours & 0xFF) << 24) | (static_cast<DEVTIMECODE>(minutes & 0xFF) << 16) |
           (static_cast<DEVTIMECODE>(seconds & 0xFF) << 8) | static_cast<DEVTIMECODE>(frames & 0xFF);
}

TimeCodeParts SplitTimeCode(DEVTIMECODE tc) {
    return {static_cast<int>(tc >> 24), static_cast<int>((tc >> 16) & 0xFF), static_cast<int>((tc >> 8) & 0xFF),
            static_cast<int>(tc & 0xFF)};
}

int64_t TimeCodeToFrames(DEVTIMECODE tc, int rate, int timeFormat) {
    const TimeCodeParts p = SplitTimeCode(tc);
    int64_t n = p.frames + static_cast<int64_t>(Rate(rate)) * (3600LL * p.hours + 60LL * p.minutes + p.seconds);
    if (timeFormat == DEVTF_NTSC_DF)
        n -= 120LL * p.hours + 2LL * p.minutes;
    return n;
}

int64_t TimeCodeToMs(DEVTIMECODE tc, int rate) {
    const TimeCodeParts p = SplitTimeCode(tc);
    return static_cast<int64_t>(p.frames) * 1000 / Rate(rate) +
           1000LL * (3600LL * p.hours + 60LL * p.minutes + p.seconds);
}

DEVTIMECODE MsToTimeCode(int64_t ms, int rate, int timeFormat) {
    if (ms < 0)
        ms = 0;
    const int r = Rate(rate);
    const int64_t h = ms / 3600000;
    const int64_t m = (ms / 60000) % 60;
    const int64_t s = (ms / 1000) % 60;
    int64_t f = ((ms % 1000) * r + 500) / 1000;
    // The last milliseconds of a second round up to the frame rate itself,
    // which is no frame of this second: keep the last one.
    if (f >= r)
        f = r - 1;
    if (timeFormat == DEVTF_NTSC_DF && s == 0 && f < 2 && (m != 0 || h != 0))
        f += 2;
    return MakeTimeCode(static_cast<int>(h), static_cast<int>(m), static_cast<int>(s), static_cast<int>(f));
}

void TimeCodeText(DEVTIMECODE tc, char text[12]) {
    const TimeCodeParts p = SplitTimeCode(tc);
    // Two digits a field, as the word's fields never pass 99 in practice.
    const unsigned h = static_cast<unsigned>(p.hours) % 100u, m = static_cast<unsigned>(p.minutes) % 100u,
                   s = static_cast<unsigned>(p.seconds) % 100u, f = static_cast<unsigned>(p.frames) % 100u;
    std::snprintf(text, 12, "%02u:%02u:%02u:%02u", h, m, s, f);
}

} // namespace devif
