#pragma once
// Conversion between 8-bit text and wide (UTF-16) text, for names that pass
// between the suite's 8-bit strings and COM's wide ones.
//
// The system's 8-bit code page (CP_ACP, CP_OEMCP, CP_THREAD_ACP) is UTF-8,
// with each byte that is not part of valid UTF-8 read as the Latin-1
// character of the same value. CP_UTF8 is strict UTF-8: a bad sequence
// becomes U+FFFD, or fails with MB_ERR_INVALID_CHARS.

#include <string>
#include <string_view>

#include "platform/com/ComTypes.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

// cbMultiByte -1: the text is terminated and the terminator is converted too.
// cchWideChar 0: returns the number of wide characters needed. A result of 0
// is a failure with the reason in GetLastError().
KN_EXPORT int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                  LPWSTR lpWideCharStr, int cchWideChar);
// A wide character with no 8-bit form (a lone surrogate) becomes
// lpDefaultChar (default '?') in the system code page, with
// *lpUsedDefaultChar set; in CP_UTF8 both must be null.
KN_EXPORT int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                  LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                  LPBOOL lpUsedDefaultChar);

namespace kn {
// The wide form of a system code page string, and back.
KN_EXPORT std::u16string ToOle(std::string_view text);
KN_EXPORT std::string FromOle(const OLECHAR* text);
KN_EXPORT std::string FromOle(std::u16string_view text);
} // namespace kn
