/*
 * Converts between narrow text and UTF-16, with UTF-8 as the narrow encoding for the system code
 * pages too. The two exported Windows-style functions check their arguments, have a shared helper
 * build the full result, and then either report its size or copy it out. The code page matters
 * only for malformed input: CP_UTF8 substitutes U+FFFD or fails on request, while the system pages
 * always find some replacement. The kn helpers use the same path with CP_ACP.
 */
#include "platform/com/CodePages.h"

#include <algorithm>
#include <vector>

#include "platform/base/Utf8.h"
#include "platform/kernel/Errors.h"

namespace {

using kn::AppendUtf8;
using kn::DecodeUtf8;

bool IsSystemCodePage(UINT cp) {
    return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP;
}



// Both conversions first build their whole result, then copy it out, which
// keeps the size query and the copy in step.
bool ToWide(UINT cp, DWORD flags, const unsigned char* s, size_t n, std::u16string& out) {
    size_t i = 0;
    while (i < n) {
        char32_t c;
        size_t len = DecodeUtf8(s, i, n, c);
        if (len == 0) {
            if (cp == CP_UTF8) {
                // The strict flag is honoured for CP_UTF8 only; a system code page never fails
                // here.
                if (flags & MB_ERR_INVALID_CHARS)
                    return false;
                c = 0xFFFD;
            } else {
                // A lone byte 0xE9 becomes U+00E9. Converting back gives the two bytes C3 A9, so
                // such input does not round-trip.
                c = s[i]; // Latin-1 reading of a stray byte
            }
            // Skips just the one bad byte, so decoding resumes at the next and the loop always
            // advances.
            len = 1;
        }
        if (c >= 0x10000) {
            // Splits into a surrogate pair. U+1F600 leaves 0xF600, whose upper bits give 0xD83D
            // and lower ten bits 0xDE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return true;
}

bool ToNarrow(UINT cp, DWORD flags, const char16_t* s, size_t n, const char* defaultChar, bool& usedDefault,
              std::string& out) {
    for (size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        // Joins a high surrogate with the low one after it: 0xD83D, 0xDE00 gives 0x1F600. The
        // bound on i + 1 keeps a high surrogate at the very end from reading past the text; it
        // then counts as unpaired.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (cp == CP_UTF8) {
                if (flags & WC_ERR_INVALID_CHARS)
                    return false;
                AppendUtf8(out, 0xFFFD);
            } else {
                // Only the first byte of defaultChar is used. Unpaired surrogates are the sole
                // case that sets usedDefault, since UTF-8 can hold every other character.
                out += defaultChar ? std::string(defaultChar, 1) : std::string("?");
                usedDefault = true;
            }
            continue;
        }
        AppendUtf8(out, c);
    }
    return true;
}

} // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr) || (CodePage != CP_UTF8 && !IsSystemCodePage(CodePage))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted too, so "ab" yields 3. With an explicit
    // length no terminator is added.
    size_t n = cbMultiByte == -1 ? std::char_traits<char>::length(lpMultiByteStr) + 1 : size_t(cbMultiByte);
    std::u16string wide;
    if (!ToWide(CodePage, dwFlags, reinterpret_cast<const unsigned char*>(lpMultiByteStr), n, wide)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (wide.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cchWideChar == 0)
        return static_cast<int>(wide.size());
    // Nothing is written when the buffer is too small; the caller never sees a partial result.
    if (wide.size() > size_t(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(wide.begin(), wide.end(), lpWideCharStr);
    return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
    // CP_UTF8 accepts neither a default character nor the flag that reports its use, so both
    // pointers must be null for it.
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) || (CodePage != CP_UTF8 && !IsSystemCodePage(CodePage)) ||
        (CodePage == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n =
        cchWideChar == -1 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1 : size_t(cchWideChar);
    std::string narrow;
    bool usedDefault = false;
    if (!ToNarrow(CodePage, dwFlags, lpWideCharStr, n, lpDefaultChar, usedDefault, narrow)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // Set before the size checks, so a size query reports it as well.
    if (lpUsedDefaultChar)
        *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (narrow.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cbMultiByte == 0)
        return static_cast<int>(narrow.size());
    if (narrow.size() > size_t(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(narrow.begin(), narrow.end(), lpMultiByteStr);
    return static_cast<int>(narrow.size());
}

namespace kn {

std::u16string ToOle(std::string_view text) {
    std::u16string out;
    // The result can be ignored because CP_ACP has no failing case.
    ToWide(CP_ACP, 0, reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
    return out;
}

std::string FromOle(std::u16string_view text) {
    std::string out;
    bool used = false;
    // An unpaired surrogate turns into "?", and the caller is not told.
    ToNarrow(CP_ACP, 0, text.data(), text.size(), nullptr, used, out);
    return out;
}

std::string FromOle(const OLECHAR* text) {
    // Reads up to the first zero character, whereas the view overload keeps embedded zeros.
    return text ? FromOle(std::u16string_view(text)) : std::string();
}

} // namespace kn
