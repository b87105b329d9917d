/*
 * Converts byte strings between UTF-8 and Latin-1 in one forward pass each. Both loops consume at
 * least one byte per step, so malformed or cut-off input still ends and gives a result instead of
 * an error.
 */
#include "platform/display/TextCodes.h"

namespace kn {

std::string Utf8OfText(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    auto b = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = b[i];
        int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool ok = len > 0 && i + static_cast<size_t>(len) <= n;
        for (int k = 1; ok && k < len; ++k)
            ok = (b[i + k] & 0xC0) == 0x80;
        if (ok && len == 2 && c < 0xC2)
            ok = false; // overlong
        if (ok) {
            out.append(s, i, static_cast<size_t>(len));
            i += static_cast<size_t>(len);
        } else {
            // Only bytes from 0x80 up get here, and two bytes hold their Latin-1 character: 0xE9
            // gives 0xC3 and 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
            ++i;
        }
    }
    return out;
}

std::string Latin1OfUtf8(const std::string& utf8) {
    std::string out;
    auto b = reinterpret_cast<const unsigned char*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = b[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            unsigned cp = ((c & 0x1Fu) << 6) | (b[i + 1] & 0x3Fu);
            out += cp <= 0xFF ? static_cast<char>(cp) : '?';
            i += 2;
        } else {
            out += '?';
            ++i;
            // The remaining bytes of a longer sequence are passed over, so a three-byte character
            // leaves one '?' and not three.
            while (i < utf8.size() && (b[i] & 0xC0) == 0x80)
                ++i;
        }
    }
    return out;
}

} // namespace kn
