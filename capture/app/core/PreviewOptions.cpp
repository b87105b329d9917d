/*
 * Builds the size and rate choices as text, reads such text back into numbers and brings typed
 * values into the accepted range. A size is looked up by parsing each entry, so matching goes by
 * number and not by spelling. Rates carry the caller's decimal character and are turned to '.'
 * only for parsing. Nothing is kept between calls; the checks return a corrected copy in which
 * message 0 means accepted.
 */
#include "capture/app/core/PreviewOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace capdesk {

std::vector<std::string> PreviewSizeList(const std::string& builtIn, const std::vector<std::string>& extras) {
    std::vector<std::string> list;
    size_t at = 0;
    // With an empty text or a trailing ':', at reaches the size; substr then gives an empty entry,
    // which is skipped, and the loop ends.
    while (at <= builtIn.size()) {
        const size_t colon = builtIn.find(':', at);
        const std::string entry = builtIn.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        if (!entry.empty())
            list.push_back(entry.substr(0, 7));
        if (colon == std::string::npos)
            break;
        at = colon + 1;
    }
    // The limit counts the extras looked at, so a skipped one still uses up one of the nine.
    for (size_t i = 0; i < extras.size() && i < 9; ++i) {
        std::string e = extras[i];
        const size_t comma = e.find(',');
        if (e.empty() || comma == std::string::npos)
            continue;
        e[comma] = 'x';
        list.push_back(e.substr(0, 7));
    }
    return list;
}

std::vector<std::string> PreviewRateList(char decimal) {
    std::vector<std::string> list = {"30", "29.97", "25", "24", "23.976", "15"};
    for (std::string& r : list)
        std::replace(r.begin(), r.end(), '.', decimal);
    return list;
}

bool ParsePreviewSize(const std::string& entry, int* width, int* height) {
    const size_t x = entry.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 >= entry.size())
        return false;
    char* end = nullptr;
    const long w = std::strtol(entry.c_str(), &end, 10);
    // The width's digits must run right up to the x, so "80 x60" fails; below, the height's must
    // end the text, so "80x60x2" fails.
    if (end != entry.c_str() + x)
        return false;
    const long h = std::strtol(entry.c_str() + x + 1, &end, 10);
    if (*end || w <= 0 || h <= 0)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

int PreviewSizeEntry(const std::vector<std::string>& list, int width, int height) {
    for (size_t i = 0; i < list.size(); ++i) {
        int w = 0, h = 0;
        if (ParsePreviewSize(list[i], &w, &h) && w == width && h == height)
            return static_cast<int>(i);
    }
    return -1;
}

std::string WithoutLeadingZeros(const std::string& text) {
    size_t at = 0;
    // A zero goes only when a digit follows: "007" gives "7", "000" gives "0" and "00.5" gives
    // "0.5".
    while (at + 1 < text.size() && text[at] == '0' && std::isdigit(static_cast<unsigned char>(text[at + 1])))
        ++at;
    return text.substr(at);
}

PreviewRateCheck CheckPreviewRate(const std::string& text, char decimal) {
    std::string dotted = text;
    // strtod follows the C locale, so this relies on that locale's decimal point being '.';
    // "29,97" with ',' then reads as 29.97.
    std::replace(dotted.begin(), dotted.end(), decimal, '.');
    char* end = nullptr;
    double v = std::strtod(dotted.c_str(), &end);
    if (end == dotted.c_str())
        v = 0;
    PreviewRateCheck r;
    r.rate = v;
    r.text = text;
    auto with = [decimal](std::string s) {
        std::replace(s.begin(), s.end(), '.', decimal);
        return s;
    };
    if (v < 1.0) {
        r.rate = 1.0;
        r.text = with("1.00");
        r.message = 5044;
    } else if (v > 30.0) {
        r.rate = 30.0;
        r.text = with("30.0");
        r.message = 5044;
    }
    return r;
}

PreviewSizeCheck CheckPreviewSize(int width, int height) {
    // One call corrects one field at most, width first: 10 x 10 comes back as 20 x 10 with field
    // 0, and checking that again gives 20 x 15 with field 1.
    PreviewSizeCheck r{width, height, 0, -1};
    if (width < 20) {
        r.width = 20;
        r.message = 5058;
        r.field = 0;
    } else if (height < 15) {
        r.height = 15;
        r.message = 5058;
        r.field = 1;
    }
    return r;
}

}  // namespace capdesk
