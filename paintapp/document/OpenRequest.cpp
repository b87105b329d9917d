/*
 * Turns a command line into a request to open a file and holds the one request shared by the
 * process. The parser first resets the request, then applies leading switch words until one fails
 * to parse, and takes the remaining text as the file name. Number parsing is strict, so a word
 * that merely resembles a switch falls through to the name. Callers get the file and the /P flag
 * separately from the request, which carries kind, frame range and rate.
 */
#include "paintapp/document/OpenRequest.h"

#include <cstring>
#include <string_view>

#include "platform/suite/z32comm/ErrInfo.h"

void OpenRequest::Reset(int bKeep) {
    std::unique_ptr<FrbRelinkData> kept;
    // The pointer must be moved out before the assignment below, which replaces pRelink with null
    // and frees whatever it still holds.
    if (bKeep)
        kept = std::move(pRelink);
    *this = OpenRequest();
    pRelink = std::move(kept);
}

OpenRequest& FrbOpenRequest() {
    static OpenRequest s_request;
    return s_request;
}

void ResetOpenRequest(int bKeep) {
    FrbOpenRequest().Reset(bKeep);
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// One or more decimal digits, nothing else.
bool ParseNumber(std::string_view v, int32_t& out) {
    if (v.empty())
        return false;
    int64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
        // Checking after each digit keeps n small enough that the next multiplication cannot
        // overflow 64 bits.
        if (n > INT32_MAX)
            return false;
    }
    out = int32_t(n);
    return true;
}

// Digits with an optional decimal point, read as thousandths; decimals past
// the third are dropped.
bool ParseRate(std::string_view v, uint32_t& out) {
    uint64_t n = 0;
    uint64_t mult = 1000;
    bool point = false, digit = false;
    for (char c : v) {
        if (c == '.') {
            if (point)
                return false;
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        digit = true;
        if (!point) {
            n = n * 10 + uint64_t(c - '0');
            if (n > UINT32_MAX / 1000)
                return false;
        } else if (mult > 1) {
            mult /= 10;
            n = n * 10 + uint64_t(c - '0');
        }
    }
    if (!digit)
        return false;
    // mult makes up for missing decimals: "29.97" reaches here as 2997 with mult 10 and gives
    // 29970, while "25" gives 25 times 1000. The range test is still needed, since 4294967.999
    // passes the check on whole digits but exceeds 32 bits.
    uint64_t value = n * mult;
    if (value > UINT32_MAX)
        return false;
    out = uint32_t(value);
    return true;
}

// Applies a word when it is a whole switch; false when it is none.
bool ApplySwitch(std::string_view w, OpenRequest& r, FrbCommandLine& out) {
    if (w.size() < 2 || w[0] != '/')
        return false;
    std::string_view value = w.substr(2);
    int32_t n = 0;
    switch (w[1]) {
    case 'V':
    case 'I':
    case 'W':
    case 'P':
        // A path such as "/Videos/a.avi" starts like a switch, but the text after the letter makes
        // it a file name.
        if (!value.empty())
            return false;
        if (w[1] == 'V')
            r.nKind = FRB_OPEN_VIDEO;
        else if (w[1] == 'I')
            r.nKind = FRB_OPEN_IMAGE;
        else if (w[1] == 'W')
            r.nKind = FRB_OPEN_WORKFILE;
        else
            out.bPresent = true;
        return true;
    case 'B':
    case 'E':
    case 'D':
        if (!ParseNumber(value, n))
            return false;
        if (w[1] == 'B') {
            // Video frames count from 0 and work-file frames from 1, so "/B10" stores 10 and 11.
            // The largest value is kept as it is to avoid overflow.
            r.nVideoFirst = n;
            r.nWorkFirst = n < INT32_MAX ? n + 1 : n;
        } else if (w[1] == 'E') {
            r.nVideoLast = n;
            r.nWorkLast = n < INT32_MAX ? n + 1 : n;
        } else {
            r.nImageCount = n;
        }
        return true;
    case 'R': {
        uint32_t rate = 0;
        if (!ParseRate(value, rate))
            return false;
        if (rate != 0) { // a rate of 0 is no rate: the default stays
            r.nRateNum = rate;
            r.nRateDen = 1000;
        }
        return true;
    }
    default:
        return false;
    }
}

bool EndsWithZfb(const std::string& s) {
    size_t dot = s.find_last_of('.');
    size_t slash = s.find_last_of("/\\");
    // A dot before the last slash belongs to a folder name, as in "clips.zfb/one".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = s.substr(dot + 1);
    if (ext.size() != 3)
        return false;
    for (char& c : ext)
        c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == "zfb";
}

} // namespace

int FrbParseCommandLine(const char* pszText, int nLength, OpenRequest& request, FrbCommandLine& out) {
    out = FrbCommandLine();
    request.Reset(0);
    size_t len = 0;
    if (pszText && nLength > 0) {
        const void* nul = std::memchr(pszText, 0, size_t(nLength));
        len = nul ? size_t(static_cast<const char*>(nul) - pszText) : size_t(nLength);
    }
    if (len > size_t(FRB_CMDLINE_MAX)) {
        // The line is over 4096 characters here, so 40 are present to copy.
        std::string start(pszText, 40);
        c32SetDLLErrInfo((start + "...").c_str(), 4027, 2, 14004, 2, 1);
        return -1;
    }
    std::string_view text(pszText ? pszText : "", len);
    request.nKind = FRB_OPEN_ANY;

    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        size_t end = pos;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        std::string_view word = text.substr(pos, end - pos);
        if (word == "--") {
            pos = end;
            break;
        }
        // pos stays at the start of this word, so the word becomes the beginning of the file name.
        if (!ApplySwitch(word, request, out))
            break;
        pos = end;
    }

    // The rest is the file: blanks and quotes trimmed at both ends.
    size_t b = pos, e = text.size();
    auto trim = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
    while (e > b && trim(text[e - 1]))
        --e;
    while (b < e && trim(text[b]))
        ++b;
    if (b >= e) {
        request.Reset(0);
        return 0;
    }
    out.strFile.assign(text.substr(b, e - b));
    if (request.nKind == FRB_OPEN_ANY && EndsWithZfb(out.strFile))
        request.nKind = FRB_OPEN_WORKFILE;
    return 1;
}
