/*
 * Compares, copies and changes the case of zero-terminated byte strings. The comparisons that
 * ignore case all end in _strnicmp, which folds both bytes through Fold and reports only -1, 0 or
 * 1.
 */
#include "platform/base/Strings.h"

#include <cstring>

namespace {
inline int Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
} // namespace

int lstrcmp(const char* a, const char* b) {
    // A null string sorts before any other, and two nulls are equal.
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    int r = std::strcmp(a, b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int _strnicmp(const char* a, const char* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        int x = Fold(static_cast<unsigned char>(a[i])), y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
        // Both strings end here, which is what lets _stricmp pass the largest possible count.
        if (x == 0)
            break;
    }
    return 0;
}

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, static_cast<size_t>(-1)); }

int lstrcmpi(const char* a, const char* b) {
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    return _stricmp(a, b);
}

int lstrlen(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

char* lstrcpyn(char* dst, const char* src, int max) {
    if (!dst || max <= 0)
        return dst;
    // The index stops at max - 1 to leave room for the terminator; a null source gives an empty
    // string.
    int i = 0;
    if (src)
        for (; i < max - 1 && src[i]; ++i)
            dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

char* lstrcpy(char* dst, const char* src) { return std::strcpy(dst, src ? src : ""); }
char* lstrcat(char* dst, const char* src) { return std::strcat(dst, src ? src : ""); }

char* _strupr(char* s) {
    for (char* p = s; p && *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - ('a' - 'A'));
    return s;
}

char* _strlwr(char* s) {
    for (char* p = s; p && *p; ++p)
        *p = static_cast<char>(Fold(static_cast<unsigned char>(*p)));
    return s;
}
