#pragma once
// Byte-string helpers with the platform's semantics. Comparisons without
// regard to case fold ASCII letters only; other bytes compare as unsigned.

#include "platform/base/Types.h"

KN_EXPORT int lstrcmp(const char* a, const char* b);
KN_EXPORT int lstrcmpi(const char* a, const char* b);
KN_EXPORT int _stricmp(const char* a, const char* b);
KN_EXPORT int _strnicmp(const char* a, const char* b, size_t count);
KN_EXPORT int lstrlen(const char* s);
// Copies at most max-1 characters and always terminates (max > 0).
KN_EXPORT char* lstrcpyn(char* dst, const char* src, int max);
KN_EXPORT char* lstrcpy(char* dst, const char* src);
KN_EXPORT char* lstrcat(char* dst, const char* src);
KN_EXPORT char* _strupr(char* s);
KN_EXPORT char* _strlwr(char* s);
