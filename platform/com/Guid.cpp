/*
 * Converts GUIDs to and from their braced text. Both parsing functions go through ParseGuid, which
 * checks the layout before it reads digits, and they differ in the error they give for bad text.
 * Both allocating functions go through StringFromGuidAlloc, which has StringFromGUID2 fill the new
 * buffer.
 */
#include "platform/com/Guid.h"

#include "platform/com/TaskMemory.h"

namespace {

int HexValue(OLECHAR c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[pos]; false when one is not a digit.
bool ReadHex(LPCOLESTR text, int pos, int digits, DWORD& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int v = HexValue(text[pos + i]);
        if (v < 0)
            return false;
        // Earlier digits move up four bits: "1F" gives 1, then 1 * 16 + 15 = 31. Eight digits
        // exactly fill a DWORD.
        value = (value << 4) | static_cast<DWORD>(v);
    }
    return true;
}

// The exact form "{8-4-4-4-12}" followed by the terminator.
bool ParseGuid(LPCOLESTR text, GUID& guid) {
    if (!text)
        return false;
    // Looks for a terminator among the first 38 characters before the fixed positions are tested,
    // so a short string is not read past its end.
    for (int i = 0; i < 38; ++i)
        if (text[i] == 0)
            return false;
    if (text[0] != u'{' || text[9] != u'-' || text[14] != u'-' || text[19] != u'-' || text[24] != u'-' ||
        text[37] != u'}' || text[38] != 0)
        return false;
    DWORD v;
    if (!ReadHex(text, 1, 8, v))
        return false;
    guid.Data1 = v;
    if (!ReadHex(text, 10, 4, v))
        return false;
    guid.Data2 = static_cast<WORD>(v);
    if (!ReadHex(text, 15, 4, v))
        return false;
    guid.Data3 = static_cast<WORD>(v);
    // Where each byte's two digits start; the step from 22 to 25 passes over the dash at 24.
    static const int kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePos[i], 2, v))
            return false;
        guid.Data4[i] = static_cast<BYTE>(v);
    }
    return true;
}

// On success the caller owns the string and frees it with CoTaskMemFree.
HRESULT StringFromGuidAlloc(REFGUID guid, LPOLESTR* text) {
    if (!text)
        return E_INVALIDARG;
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!*text)
        return E_OUTOFMEMORY;
    StringFromGUID2(guid, *text, 39);
    return S_OK;
}

} // namespace

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (!clsid)
        return E_INVALIDARG;
    // Parsed into a local, so the caller's identifier stays untouched when the text is bad.
    GUID g{};
    if (!ParseGuid(text, g))
        return CO_E_CLASSSTRING;
    *clsid = g;
    return NOERROR;
}

HRESULT IIDFromString(LPCOLESTR text, LPIID iid) {
    if (!iid)
        return E_INVALIDARG;
    GUID g{};
    if (!ParseGuid(text, g))
        return E_INVALIDARG;
    *iid = g;
    return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax) {
    if (!buffer || cchMax < 39)
        return 0;
    static const char kHex[] = "0123456789ABCDEF";
    int pos = 0;
    // Writes the highest digit first and keeps leading zeros: 0x2A with four digits becomes
    // "002A".
    auto put = [&](ULONGLONG value, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            buffer[pos++] = static_cast<OLECHAR>(kHex[(value >> (4 * i)) & 0xF]);
    };
    buffer[pos++] = u'{';
    put(guid.Data1, 8);
    buffer[pos++] = u'-';
    put(guid.Data2, 4);
    buffer[pos++] = u'-';
    put(guid.Data3, 4);
    buffer[pos++] = u'-';
    // The first two bytes of Data4 form the fourth group, the other six the last one.
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    buffer[pos++] = u'-';
    for (int i = 2; i < 8; ++i)
        put(guid.Data4[i], 2);
    buffer[pos++] = u'}';
    buffer[pos++] = 0;
    return pos;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
    return StringFromGuidAlloc(clsid, text);
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) {
    return StringFromGuidAlloc(iid, text);
}
