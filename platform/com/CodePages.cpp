#include "platform/com/CodePages.h"

#include <algorithm>
#include <vector>

#include "platform/kernel/Errors.h"

namespace {

bool IsSystemCodePage(UINT cp) {
    return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP;
}

// Decodes one UTF-8 sequence at s[i..n); returns its length and the code
// point, or 0 when the bytes there are not a valid sequence.
size_t DecodeUtf8(const unsigned char* s, size_t i, size_t n, char32_t& cp) {
    unsigned char b = s[i];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t len;
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > n)
        return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char c = s[i + k];
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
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
                if (flags & MB_ERR_INVALID_CHARS)
                    return false;
                c = 0xFFFD;
            } else {
                c = s[i]; // Latin-1 reading of a stray byte
            }
            len = 1;
        }
        if (c >= 0x10000) {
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
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (cp == CP_UTF8) {
                if (flags & WC_ERR_INVALID_CHARS)
                    return false;
                AppendUtf8(out, 0xFFFD);
            } else {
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
    ToWide(CP_ACP, 0, reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
    return out;
}

std::string FromOle(std::u16string_view text) {
    std::string out;
    bool used = false;
    ToNarrow(CP_ACP, 0, text.data(), text.size(), nullptr, used, out);
    return out;
}

std::string FromOle(const OLECHAR* text) {
    return text ? FromOle(std::u16string_view(text)) : std::string();
}

} // namespace kn
