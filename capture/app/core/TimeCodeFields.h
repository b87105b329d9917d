#pragma once
// The rules of a group of four two-digit time code fields (hours, minutes,
// seconds, frames): what a typed text counts as, and the corrections a new
// value gets (drop-frame counting skips frames 0 and 1 at the start of each
// minute but every tenth; each field stays below its limit).

#include <string>

namespace capdesk {

// The limits: 100 hours, 60 minutes, 60 seconds, the deck's frame rate.
int TimeCodeFieldLimit(int field, int rate);

// What the text typed into a field counts as.
struct TimeCodeFieldEntry {
    int value = 0;
    std::string rewrite;  // the text the field is to show instead; empty: it stays
    bool restored = false; // a negative number: the old value is put back
};
TimeCodeFieldEntry ReadTimeCodeFieldText(const std::string& text, int old);

// Applies the corrections after `field` of `values` took a new value: the
// drop-frame rule (minutes not a multiple of 10, seconds 0 and frames 0 or
// 1 → frames 2) and the limit of the field. The fields changed, as bits
// (1 << field).
unsigned CorrectTimeCodeFields(int values[4], int field, bool dropFrame, int rate);

// Two digits of a value.
std::string TwoDigits(int value);

}  // namespace capdesk
