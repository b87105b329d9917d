// Sizes as text.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/suite/z32file/Z32File.h"

int z32FileSizeToAscii(ULONGLONG qwBytes, int nFormat, char* pszOut, int nSize) {
    if (!pszOut || nSize < 1 || (nFormat != 1 && nFormat != 2))
        return 0;
    const ULONGLONG unit = nFormat == 1 ? 1024ULL : 1024ULL * 1024ULL;
    // Rounds half up by way of the remainder, which cannot overflow as adding half a unit to
    // qwBytes could: 1536 bytes give 1 with 512 left over, hence 2 KB.
    const ULONGLONG value = qwBytes / unit + (qwBytes % unit >= unit / 2 ? 1 : 0);
    const std::string plain = std::to_string(value);
    std::string text;
    for (size_t i = 0; i < plain.size(); ++i) {
        // A comma goes in where the number of digits left is a multiple of three, so 1206 becomes
        // 1,206.
        if (i > 0 && (plain.size() - i) % 3 == 0)
            text += ',';
        text += plain[i];
    }
    text += nFormat == 1 ? " KB" : " MB";
    if (text.size() + 1 > static_cast<size_t>(nSize))
        return 0;
    std::memcpy(pszOut, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}
