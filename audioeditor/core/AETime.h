#pragma once
// Frame numbers written as times, numbers with thousands separators, the
// rate texts of the New dialog, cue display texts and the parsing of the
// editor's number fields.

#include <string>

#include "audioeditor/core/AEState.h"

// A frame as a time in the time format of the preferences: 301 minutes,
// seconds and milliseconds (resource format 1028), 302 minutes, seconds and
// SMPTE frames, rounded (1036), 303 the frame number: style 0 plain, 2 with
// thousands separators, 1 in resource format 1062. The text lives in a
// shared buffer until the next call. A rate of 0 gives an empty text.
const char* AEFormatTime(LONGLONG frame, DWORD rate, int style);
// A number with the separator of the profile's "sThousand" in "intl"
// (default ","); returns out.
char* AEGroupThousands(ULONGLONG number, char* out);
// One time label of the ruler: like AEFormatTime without grouping, but the
// SMPTE frame is truncated. A rate of 0 gives no text.
void AERulerTimeText(LONGLONG frame, DWORD rate, char* out);

// The rate of the New dialog's field: whole kilohertz, the locale's decimal
// symbol and three digits (44100 Hz: "44" "," "100").
std::string AERateText(DWORD hz);
// The locale's decimal symbol (GetLocaleInfo, "." when it has none).
std::string AEDecimalSymbol();
// Reads a rate typed in kilohertz: 0 and the rate in hertz; 2025 for an
// empty, zero or malformed text; 2026 for a rate outside 5125 to 48000 Hz.
int AEParseRateText(const char* text, const std::string& decimal, DWORD* hz);

// The display text of a cue: its name with the first time token replaced
// by its position (AEFormatTime style 2 at the document's rate), in one
// shared 64-byte buffer valid until the next call.
const char* AECueDisplayText(int slot, int index);

// The text of a time field: leading blanks, an optional minus, digits,
// trailing blanks.
enum AEFieldParse { AEFieldNumber, AEFieldNegative, AEFieldEmpty, AEFieldInvalid };
AEFieldParse AEParseFieldText(const char* text, int* value);
