/*
 * Writes and reads a text list of clips, one line a row: a path, then optional fields such as
 * "|vIn=101|vLen=50". Export asks a callback for row after row until it refuses, and import hands
 * each parsed row to a callback that can stop it. In and out of the text, in-points move between
 * counting from 1 and counting from 0. A field that is missing or cannot be read becomes an unset
 * mark, so the receiver can tell it from a real value.
 */
#include "converter/app/files/vflformat.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"

namespace framemill {

namespace {

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Counts from 1 in the file, from 0 in the row.
std::string OneBased(LONG value) {
    // Widened before adding, so the largest LONG gives 2147483648 instead of overflowing.
    return std::to_string(static_cast<long long>(value) + 1);
}

LONG ZeroBased(LONG value) {
    // The unset mark must pass through unchanged to stay recognizable, and the smallest LONG has
    // no value below it. Otherwise 101 in the text becomes 100.
    return value == kUnsetMark || value == -2147483647 - 1 ? value : value - 1;
}

} // namespace

std::string VFLRateText(double rate) {
    if (!std::isfinite(rate))
        return "0";
    // Fixed notation can need over 300 characters for very large or very small doubles. to_chars
    // ignores the locale, so the decimal sign is a point: 29.97 gives "29.97".
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, rate, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer, end) : "0";
}

std::string _VFLGetStr(const std::string& line, const std::string& key) {
    // Finds the key in any letter case. Lowering keeps the length, so the position also holds in
    // the original line.
    const size_t at = Lower(line).find(Lower(key));
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + key.size();
    const size_t bar = line.find('|', start);
    return Trim(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
}

LONG _VFLGetInt(const std::string& line, const std::string& key, LONG defaultValue) {
    const std::string value = _VFLGetStr(line, key);
    return value.empty() ? defaultValue : StrToIntDef(value, defaultValue);
}

double _VFLGetFloat(const std::string& line, const std::string& key, double defaultValue) {
    const std::string value = _VFLGetStr(line, key);
    if (value.empty())
        return defaultValue;
    const double result = StrToFloatDef(value, defaultValue);
    // Keeps an infinity or a NaN written in the text from reaching the row.
    return std::isfinite(result) ? result : defaultValue;
}

void VFLExport(bool fullRows, const QVFLCallback& callback, std::string& text) {
    TraceScope trace("vflformat.VFLExport");
    text.clear();
    if (!callback)
        return;
    // The callback alone ends the list; there is no other limit on the rows.
    for (LONG n = 0;; ++n) {
        QVFLRec row;
        row.row = n;
        if (!callback(row))
            break;
        text += row.name;
        if (fullRows) {
            text += "|vIn=" + OneBased(row.videoIn);
            text += "|vLen=" + std::to_string(row.videoLength);
            text += "|vFPS=" + VFLRateText(row.frameRate);
            text += "|aIn=" + OneBased(row.audioIn);
            text += "|aLen=" + std::to_string(row.audioLength);
        }
        text += "\r\n";
    }
}

void VFLImport(const std::string& text, const std::string& folder, const QVFLCallback& callback,
               void* userData) {
    TraceScope trace("vflformat.VFLImport");
    if (text.empty() || !callback)
        return;
    LONG row = 0;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(position, end - position);
        // Past the last line this is beyond the text's size, which ends the loop.
        position = end + 1;
        // Accepts both "\r\n" and "\n" line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t bar = line.find('|');
        std::string name = Trim(line.substr(0, bar));
        if (name.empty())
            continue;
        if (name.find('/') == std::string::npos)
            name = AddBS(folder) + name;
        // The fields follow the path; a path that holds a key's letters is
        // no field.
        const std::string fields = bar == std::string::npos ? std::string() : line.substr(bar);
        QVFLRec rec;
        rec.name = name;
        // Only lines that yield a row are counted, so comments and blank lines leave no gaps.
        rec.row = row++;
        rec.videoIn = ZeroBased(_VFLGetInt(fields, "vIn=", kUnsetMark));
        rec.videoLength = _VFLGetInt(fields, "vLen=", kUnsetMark);
        rec.frameRate = _VFLGetFloat(fields, "vFPS=", kUnsetMarkFloat);
        rec.audioIn = ZeroBased(_VFLGetInt(fields, "aIn=", kUnsetMark));
        rec.audioLength = _VFLGetInt(fields, "aLen=", kUnsetMark);
        rec.multiFrame = rec.videoLength > 1 ? -1 : 0;
        rec.userData = userData;
        if (!callback(rec))
            break;
    }
}

} // namespace framemill
