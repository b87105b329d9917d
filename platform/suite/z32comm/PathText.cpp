/*
 * Splits and tidies path strings in the caller's buffers and asks the system for free disk space.
 * The helpers share the separator test and the 260-character limit but keep no state.
 */
#include "platform/suite/z32comm/PathText.h"

#include <cstring>

#include "platform/kernel/Files.h"

namespace {

constexpr size_t kMaxPath = 260;

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

int zfdSplitPathname(LPCSTR pszPath, LPSTR pszFolder, LPSTR pszName) {
    if (!pszPath)
        return 0;
    const size_t length = std::strlen(pszPath);
    if (length >= kMaxPath)
        return 0;
    size_t split = 0;
    // Searches from the end, so split is the index just after the last separator: 7 for
    // "/video/clip0001.png", 0 for a bare name.
    for (size_t i = length; i > 0; --i) {
        if (IsSeparator(pszPath[i - 1])) {
            split = i;
            break;
        }
    }
    if (pszFolder) {
        std::memcpy(pszFolder, pszPath, split);
        pszFolder[split] = '\0';
    }
    if (pszName)
        std::memcpy(pszName, pszPath + split, length - split + 1);
    return 1;
}

LPSTR zfdAddSlash(LPSTR pszPath) {
    if (!pszPath)
        return pszPath;
    const size_t length = std::strlen(pszPath);
    // The slash and the terminator both need room: 258 characters grow to 259, while 259 stay as
    // they are.
    if (length == 0 || IsSeparator(pszPath[length - 1]) || length + 1 >= kMaxPath)
        return pszPath;
    pszPath[length] = '/';
    pszPath[length + 1] = '\0';
    return pszPath;
}

LPSTR zfdRemoveBlanks(LPSTR pszText) {
    if (!pszText)
        return pszText;
    size_t begin = 0;
    size_t end = std::strlen(pszText);
    while (begin < end && (pszText[begin] == ' ' || pszText[begin] == '\t'))
        ++begin;
    while (end > begin && (pszText[end - 1] == ' ' || pszText[end - 1] == '\t'))
        --end;
    // Source and destination overlap when leading blanks are dropped, which memmove allows and
    // memcpy does not.
    std::memmove(pszText, pszText + begin, end - begin);
    pszText[end - begin] = '\0';
    return pszText;
}

double zfdGetDiskFreeSpace(LPCSTR pszFolder) {
    ULARGE_INTEGER free{};
    if (!pszFolder || !GetDiskFreeSpaceEx(pszFolder, &free, nullptr, nullptr))
        return -1;
    return static_cast<double>(free.QuadPart);
}
