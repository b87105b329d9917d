#pragma once
// The deck's time code: the word (hours in bits 24 to 30, minutes 16 to 23,
// seconds 8 to 15, frames 0 to 7, bit 31 the sign), its frame counts in
// non-drop and drop-frame format, the text form, the 7-byte record the
// video file library stores, and the number fields of the dialogs.
//
// Two drop-frame rules live here side by side, and they differ on purpose:
// - counting (DropFrameCounting): two frame numbers are skipped at the
//   start of every minute after the first, the tenth minutes included, so
//   an hour holds 120 skipped numbers;
// - validation (IsValidDropFrame): frames 00 and 01 are refused at second
//   00 of a minute that is not a multiple of ten, so a typed 00:10:00:00 is
//   accepted (and counts as frame 17980).

#include <array>
#include <cstdint>
#include <string>

namespace capdesk {

inline constexpr uint32_t kTimeCodeSign = 0x80000000u;
// A time code with this bit (such as -1, "none") counts as 0 for the marks.
inline constexpr uint32_t kTimeCodeInvalidBit = 0x10000000u;
inline constexpr int kTimeFormatNonDrop = 0;
inline constexpr int kTimeFormatDropFrame = 1;

struct TimeCodeFields {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
};

uint32_t MakeTimeCode(int hours, int minutes, int seconds, int frames);
// Frames bits 0-7, seconds 8-15, minutes 16-23, hours 24-31.
TimeCodeFields SplitTimeCode(uint32_t tc);

// The deck's frame rate as the program uses it: 0, negative or above 30
// is taken as 30.
int DeckRate(int rate);

// The drop-frame counting rule: frame numbers 00 and 01 are skipped at the
// start of every minute but the first of the count, 120 numbers an hour.
struct DropFrameCounting {
    static long FramesPerMinute(int rate) { return 60L * rate - 2; }
    static long Skipped(int hours, int minutes) { return hours * 120L + minutes * 2L; }
};

// The frame count of a time code; `timeFormat` 1 is drop frame.
long TimeCodeToFrames(uint32_t tc, int rate, int timeFormat);
// The time code of frame `n` (a negative count gives the sign bit).
uint32_t FramesToTimeCode(long n, int rate, int timeFormat);
// `tc` moved by count / per seconds' worth of frames at the rate (rounded);
// per 0 moves by `count` frames. Hours may pass 23.
uint32_t AddFrames(uint32_t tc, long count, long per, int rate, int timeFormat);
// 12 characters: a blank or "-" (bit 31), then "hh:mm:ss:ff", with '.'
// before the frames when the current time format is drop frame.
std::string FormatTimeCode(uint32_t tc, int currentTimeFormat);
// The drop-frame validation rule for typed time codes.
bool IsValidDropFrame(int hours, int minutes, int seconds, int frames, int timeFormat);
// The 7-byte record of the video file library: hours as a 32-bit little-
// endian value, then minutes, seconds and frames a byte each.
std::array<uint8_t, 7> TimeCodeRecord(uint32_t tc);

// A dialog's number field: leading blanks skipped; empty gives `def` (and
// true); an optional '-' then a digit are required (else false, *value 0);
// digits, then only blanks (anything else gives `def`, true).
bool ReadNumberText(const std::string& text, long def, long* value);

}  // namespace capdesk
