#pragma once
// Counted wide strings: the pointer addresses the characters, a 32-bit byte
// length sits just before them and a terminator just after.

#include "platform/com/ComTypes.h"

// A new string holding a copy of the terminated text; null for null.
KN_EXPORT BSTR SysAllocString(const OLECHAR* text);
// A new string of len characters, copied from text (zero-filled when null).
KN_EXPORT BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
// A new string of len bytes, copied from bytes (zero-filled when null).
KN_EXPORT BSTR SysAllocStringByteLen(LPCSTR bytes, UINT len);
// Replaces *target by a copy of text; FALSE when memory runs out.
KN_EXPORT INT SysReAllocString(BSTR* target, const OLECHAR* text);
KN_EXPORT void SysFreeString(BSTR text);
// Length in characters and in bytes; 0 for null.
KN_EXPORT UINT SysStringLen(BSTR text);
KN_EXPORT UINT SysStringByteLen(BSTR text);
