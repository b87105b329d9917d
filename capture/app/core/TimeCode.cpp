// The deck's time code word, its frame counts and its text.

#include "capture/app/core/TimeCode.h"

#include <cctype>
#include <cstdio>

namespace capdesk {

// Converts between the packed time code word, frame counts, display text and the 7-byte record.
// MakeTimeCode and SplitTimeCode pack and unpack the word; TimeCodeToFrames and FramesToTimeCode
// build on them, and AddFrames goes through a frame count and back. The sign shares the top byte
// with the hours, so the readers mask it off before splitting. ReadNumberText stands apart and
// parses plain numbers.
uint32_t MakeTimeCode(int hours, int minutes, int seconds, int frames) {
    return (static_cast<uint32_t>(hours & 0xFF) << 24) | (static_cast<uint32_t>(minutes & 0xFF) << 16) |
           (static_cast<uint32_t>(seconds & 0xFF) << 8) | static_cast<uint32_t>(frames & 0xFF);
}

TimeCodeFields SplitTimeCode(uint32_t tc) {
    return {static_cast<int>(tc >> 24), static_cast<int>((tc >> 16) & 0xFF), static_cast<int>((tc >> 8) & 0xFF),
            static_cast<int>(tc & 0xFF)};
}

int DeckRate(int rate) {
    return rate <= 0 || rate > 30 ? 30 : rate;
}

long TimeCodeToFrames(uint32_t tc, int rate, int timeFormat) {
    const int r = DeckRate(rate);
    const TimeCodeFields f = SplitTimeCode(tc & ~kTimeCodeSign);
    const long s = (f.hours * 60L + f.minutes) * 60L + f.seconds;
    long n = f.frames + s * r;
    // At rate 30, 01:00:00:00 is 108000 frames by the clock, less 120 skipped numbers, so 107880.
    if (timeFormat == kTimeFormatDropFrame)
        n -= DropFrameCounting::Skipped(f.hours, f.minutes);
    return n;
}

uint32_t FramesToTimeCode(long n, int rate, int timeFormat) {
    if (n < 0)
        return kTimeCodeSign | FramesToTimeCode(-n, rate, timeFormat);
    const long r = DeckRate(rate);
    if (timeFormat != kTimeFormatDropFrame)
        return MakeTimeCode(static_cast<int>(n / r / 3600), static_cast<int>((n / r / 60) % 60),
                            static_cast<int>((n / r) % 60), static_cast<int>(n % r));
    const long perMinute = DropFrameCounting::FramesPerMinute(static_cast<int>(r));
    const long m = n / perMinute;
    const long k = n % perMinute;
    int hours = static_cast<int>(m / 60), minutes = static_cast<int>(m % 60);
    int seconds = static_cast<int>(k / r), frames = static_cast<int>(k % r);
    // At rate 30 a minute holds 1798 counts. Count 1798 gives minute 1 with remainder 0, which
    // becomes 00:00:59:28; count 1800 has remainder 2 and stays 00:01:00:02. Minute 0 of an hour
    // keeps its numbers 00 and 01, so it is left alone.
    if (minutes != 0 && seconds == 0 && frames < 2) {
        // Frame numbers 00 and 01 do not exist here: the count belongs to
        // the end of the minute before.
        --minutes;
        seconds = 59;
        frames += static_cast<int>(r) - 2;
    }
    return MakeTimeCode(hours, minutes, seconds, frames);
}

uint32_t AddFrames(uint32_t tc, long count, long per, int rate, int timeFormat) {
    const long r = DeckRate(rate);
    // Adding half of per rounds a positive count to the nearest frame: count 1 and per 2 at rate
    // 25 give (25 + 1) / 2 = 13. A per of 0 skips the division.
    const long d = per != 0 ? (r * count + per / 2) / per : count;
    return FramesToTimeCode(TimeCodeToFrames(tc, rate, timeFormat) + d, rate, timeFormat);
}

std::string FormatTimeCode(uint32_t tc, int currentTimeFormat) {
    // Left in place, the sign bit would add 128 to the hours shown.
    const TimeCodeFields f = SplitTimeCode(tc & ~kTimeCodeSign);
    char text[40];
    std::snprintf(text, sizeof text, "%c%02d:%02d:%02d%c%02d", (tc & kTimeCodeSign) ? '-' : ' ', f.hours, f.minutes,
                  f.seconds, currentTimeFormat == kTimeFormatDropFrame ? '.' : ':', f.frames);
    return text;
}

bool IsValidDropFrame(int, int minutes, int seconds, int frames, int timeFormat) {
    // In drop frame 00:01:00:01 is refused and 00:10:00:01 passes. The ranges of the fields are
    // not checked here, and non-drop accepts whatever it is given.
    return !(timeFormat == kTimeFormatDropFrame && frames < 2 && frames >= 0 && minutes % 10 != 0 && seconds == 0);
}

std::array<uint8_t, 7> TimeCodeRecord(uint32_t tc) {
    const TimeCodeFields f = SplitTimeCode(tc & ~kTimeCodeSign);
    const auto h = static_cast<uint32_t>(f.hours);
    // With the sign masked off the hours are at most 127, so the three upper bytes of the 32-bit
    // value are 0.
    return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16),
            static_cast<uint8_t>(h >> 24), static_cast<uint8_t>(f.minutes), static_cast<uint8_t>(f.seconds),
            static_cast<uint8_t>(f.frames)};
}

bool ReadNumberText(const std::string& text, long def, long* value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i == text.size()) {
        *value = def;
        return true;
    }
    bool negative = false;
    if (text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
        *value = 0;
        return false;
    }
    long n = 0;
    // Once n reaches 100000000 further digits are read but not added, which keeps n within a
    // 32-bit long: "12345678901" reads as 123456789.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (n < 100000000L)
            n = n * 10 + (text[i] - '0');
    // Only blanks may follow the digits: "12 " reads as 12, while "12x" and "1 2" give def and
    // still return true.
    for (; i < text.size(); ++i)
        if (text[i] != ' ') {
            *value = def;
            return true;
        }
    *value = negative ? -n : n;
    return true;
}

}  // namespace capdesk
