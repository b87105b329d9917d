#pragma once
// Globally unique identifiers of classes and interfaces, with their text
// form "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".

#include "platform/com/ComTypes.h"

typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

using IID = GUID;
using CLSID = GUID;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCLSID = CLSID*;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
inline bool operator==(REFGUID a, REFGUID b) {
    return IsEqualGUID(a, b);
}
inline bool operator!=(REFGUID a, REFGUID b) {
    return !IsEqualGUID(a, b);
}
// An order for GUIDs, so that they can key a table.
inline bool operator<(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return a.Data4[i] < b.Data4[i];
    return false;
}

// Defines a named GUID constant; one definition serves every unit.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                         \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

DEFINE_GUID(GUID_NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
#define CLSID_NULL GUID_NULL
#define IID_NULL GUID_NULL

// Parses "{...}" (braces required, hex digits in either case) into a CLSID;
// CO_E_CLASSSTRING when the text is not one.
KN_EXPORT HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
// The same for an interface identifier; E_INVALIDARG when the text is not one.
KN_EXPORT HRESULT IIDFromString(LPCOLESTR text, LPIID iid);
// Writes "{...}" in upper case with its terminator; returns the characters
// written including the terminator (39), or 0 when the buffer is too small.
KN_EXPORT int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax);
// The text form in a new string from CoTaskMemAlloc.
KN_EXPORT HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
KN_EXPORT HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
