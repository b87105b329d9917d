/*
 * Formats frame positions, sample rates and cue names as text, and parses typed rates and number
 * fields. The time functions split a frame into whole seconds and a rest, then follow
 * AEPrefs.timeFormat and AESmpteRate. AECueDisplayText builds on AEFormatTime to fill in the time
 * token. Some results live in static buffers, so a caller must copy a text it wants to keep past
 * the next call.
 */
#include "audioeditor/core/AETime.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "platform/kernel/Locale.h"
#include "platform/kernel/Profile.h"

namespace {

char gTimeText[64];
char gGroupedText[40];
char gCueText[AE_CUE_NAME];

// Formats with a resource text of the editor's own (its numbers are ours).
template <typename... Args>
void FormatWith(int formatId, const char* fallback, char* out, size_t size, Args... args) {
    // A resource text must hold the same conversions as the fallback, in number and type, because
    // the arguments are passed to snprintf unchecked.
    char format[64];
    if (AELoadString(formatId, format, sizeof format) <= 0)
        std::snprintf(format, sizeof format, "%s", fallback);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out, size, format, args...);
#pragma GCC diagnostic pop
}

} // namespace

char* AEGroupThousands(ULONGLONG number, char* out) {
    char separator[8] = ",";
    GetProfileString("intl", "sThousand", ",", separator, sizeof separator);
    const char sep = separator[0] ? separator[0] : ',';
    // The groups below the highest keep their leading zeros.
    std::string text = std::to_string(number % 1000);
    for (number /= 1000; number > 0; number /= 1000) {
        // A finished text of groups has length 3, 7, 11 and so on, so padding to remainder 3 fills
        // the group just written. 1000005 goes "5", "005", "0,005", "000,005", "1,000,005". This
        // relies on a separator of one character, which is why only the first is used.
        while (text.size() % 4 != 3)
            text.insert(text.begin(), '0');
        text = std::to_string(number % 1000) + sep + text;
    }
    // The largest number needs 20 digits, 6 separators and the ending zero, so out must hold 27
    // bytes.
    std::strcpy(out, text.c_str());
    return out;
}

const char* AEFormatTime(LONGLONG frame, DWORD rate, int style) {
    gTimeText[0] = 0;
    if (rate == 0)
        return gTimeText;
    if (frame < 0)
        frame = 0;
    const LONGLONG s = frame / rate;
    const LONGLONG r = frame % rate;
    switch (AEPrefs.timeFormat) {
    case AE_TIME_SMPTE:
        // Minutes run on past 59, as there is no hour field: 3700 seconds show as 61:40. The frame
        // number is rounded to the nearest, whereas AERulerTimeText cuts it: at rate 44100 and 30
        // frames, a rest of 1000 gives 1 here and 0 there.
        FormatWith(1036, "%02d:%02d:%02d", gTimeText, sizeof gTimeText, static_cast<int>(s / 60),
                   static_cast<int>(s % 60), static_cast<int>((r * AESmpteRate + rate / 2) / rate));
        break;
    case AE_TIME_SAMPLE:
        // Style 0 gives bare digits, style 2 grouped digits, and other styles put the grouped
        // digits into a resource text.
        if (style == 0) {
            std::snprintf(gTimeText, sizeof gTimeText, "%lld", static_cast<long long>(frame));
        } else {
            AEGroupThousands(static_cast<ULONGLONG>(frame), gGroupedText);
            if (style == 2)
                std::snprintf(gTimeText, sizeof gTimeText, "%s", gGroupedText);
            else
                FormatWith(1062, "%s", gTimeText, sizeof gTimeText, gGroupedText);
        }
        break;
    default:
        // The milliseconds are cut, not rounded, so they stay below 1000.
        FormatWith(1028, "%02d:%02d.%03d", gTimeText, sizeof gTimeText, static_cast<int>(s / 60),
                   static_cast<int>(s % 60), static_cast<int>(r * 1000 / rate));
        break;
    }
    return gTimeText;
}

// Uses fixed formats rather than resource texts. The size of out is not checked, so the caller
// must provide enough room for the longest text.
void AERulerTimeText(LONGLONG frame, DWORD rate, char* out) {
    out[0] = 0;
    if (rate == 0)
        return;
    if (frame < 0)
        frame = 0;
    const LONGLONG s = frame / rate;
    const LONGLONG r = frame % rate;
    switch (AEPrefs.timeFormat) {
    case AE_TIME_SMPTE:
        std::sprintf(out, "%02d:%02d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60),
                     static_cast<int>(r * AESmpteRate / rate));
        break;
    case AE_TIME_SAMPLE:
        std::sprintf(out, "%lld", static_cast<long long>(frame));
        break;
    default:
        std::sprintf(out, "%02d:%02d.%03d", static_cast<int>(s / 60), static_cast<int>(s % 60),
                     static_cast<int>(r * 1000 / rate));
        break;
    }
}

std::string AEDecimalSymbol() {
    char symbol[8] = {0};
    // The returned length counts the ending zero, so 1 means an empty symbol and 0 a failure.
    if (GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol, sizeof symbol) <= 1)
        return ".";
    return symbol;
}

std::string AERateText(DWORD hz) {
    char text[40];
    // The rest is padded to three digits: with a point as symbol, 44100 becomes 44.100 and 11025
    // becomes 11.025.
    std::snprintf(text, sizeof text, "%u%s%03u", hz / 1000, AEDecimalSymbol().c_str(), hz % 1000);
    return text;
}

// Reads a rate in kHz and returns 0 with *hz set, or a nonzero code with *hz untouched. 2025 means
// no usable number, including zero and trailing text; 2026 means out of range.
int AEParseRateText(const char* text, const std::string& decimal, DWORD* hz) {
    if (!text)
        return 2025;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    bool anyDigit = false;
    while (*p == '0') {
        anyDigit = true;
        ++p;
    }
    long long whole = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        whole = whole * 10 + (*p - '0');
        // Stopping here keeps a long row of digits from overflowing. The rest of the text is then
        // not looked at.
        if (whole > 1000000)
            return 2026;
        ++p;
        anyDigit = true;
    }
    int fraction = 0, fractionDigits = 0;
    if (!decimal.empty() && std::strncmp(p, decimal.c_str(), decimal.size()) == 0) {
        p += decimal.size();
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            // The fraction is cut to three digits.
            if (fractionDigits < 3)
                fraction = fraction * 10 + (*p - '0');
            ++fractionDigits;
            anyDigit = true;
            ++p;
        }
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != 0 || !anyDigit)
        return 2025;
    // Scales the fraction to thousandths. "44.1" has fraction 1 with one digit, which becomes 100
    // and gives 44100; "22.0505" is cut to 050 and gives 22050.
    for (int i = std::min(fractionDigits, 3); i < 3; ++i)
        fraction *= 10;
    long long rate = whole * 1000 + fraction;
    if (negative)
        rate = -rate;
    if (rate == 0)
        return 2025;
    // Accepts 5125 to 48000. A negative rate falls below the range, so it gets 2026 rather than
    // 2025.
    if (rate <= 5124 || rate >= 48001)
        return 2026;
    *hz = static_cast<DWORD>(rate);
    return 0;
}

const char* AECueDisplayText(int slot, int index) {
    gCueText[0] = 0;
    const AEDocSlot* d = AEDoc(slot);
    if (!d || index < 0 || index >= d->cueCount)
        return gCueText;
    const char* name = d->cueNames[index];
    const size_t tokenLength = std::strlen(AECueTimeToken);
    // strstr finds an empty token at the start of any name, so an empty one is treated as absent.
    // Only the first token in a name is replaced.
    const char* at = tokenLength ? std::strstr(name, AECueTimeToken) : nullptr;
    if (!at) {
        std::snprintf(gCueText, sizeof gCueText, "%s", name);
        return gCueText;
    }
    const std::string time = AEFormatTime(d->cuePos[index], AEDocRate(slot), 2);
    std::snprintf(gCueText, sizeof gCueText, "%.*s%s%s", static_cast<int>(at - name), name, time.c_str(),
                  at + tokenLength);
    return gCueText;
}

AEFieldParse AEParseFieldText(const char* text, int* value) {
    *value = 0;
    const char* p = text ? text : "";
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // A blank text is empty, while a lone minus goes on to the digit test and is invalid. Except
    // for AEFieldNumber, *value stays 0.
    if (!*p && !negative)
        return AEFieldEmpty;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return AEFieldInvalid;
    long long number = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Digits stop counting once the number has nine places, so it fits an int: 12345678901
        // gives 123456789. The remaining digits are still consumed, so they do not count as
        // trailing text.
        if (number < 100000000)
            number = number * 10 + (*p - '0');
        ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p)
        return AEFieldEmpty;
    if (negative)
        return AEFieldNegative;
    *value = static_cast<int>(number);
    return AEFieldNumber;
}
