/*
 * Allocates, measures and frees counted wide strings. Callers hold a pointer to the characters,
 * while the heap block begins one DWORD earlier with the byte length, so freeing and measuring
 * both step back by that much. The creating functions share one allocator that works in bytes.
 */
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>

namespace {

// Layout of one allocation: DWORD byte length, the characters, two zero bytes.
BSTR AllocBytes(const void* bytes, UINT len) {
    // Keeps the sum of prefix, text and terminator from wrapping where size_t has 32 bits.
    if (len > 0xFFFFFFF0u)
        return nullptr;
    char* block = static_cast<char*>(std::malloc(sizeof(DWORD) + size_t(len) + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    DWORD stored = len;
    std::memcpy(block, &stored, sizeof stored);
    char* chars = block + sizeof(DWORD);
    if (bytes)
        std::memcpy(chars, bytes, len);
    else
        std::memset(chars, 0, len);
    chars[len] = 0;
    chars[len + 1] = 0;
    return reinterpret_cast<BSTR>(chars);
}

size_t TextLength(const OLECHAR* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (!text)
        return nullptr;
    size_t n = TextLength(text);
    if (n > 0x7FFFFFF0u)
        return nullptr;
    return AllocBytes(text, static_cast<UINT>(n * sizeof(OLECHAR)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
    // Checked before doubling, so the byte count still fits a UINT.
    if (len > 0x7FFFFFF0u)
        return nullptr;
    return AllocBytes(text, len * static_cast<UINT>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT len) {
    return AllocBytes(bytes, len);
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
    if (!target)
        return FALSE;
    // The copy is made before the old string is freed, so text may point into *target, and a
    // failed allocation leaves *target untouched.
    BSTR fresh = SysAllocString(text);
    if (text && !fresh)
        return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(reinterpret_cast<char*>(text) - sizeof(DWORD));
}

UINT SysStringByteLen(BSTR text) {
    if (!text)
        return 0;
    DWORD stored;
    std::memcpy(&stored, reinterpret_cast<char*>(text) - sizeof(DWORD), sizeof stored);
    return stored;
}

UINT SysStringLen(BSTR text) {
    // An odd byte length rounds down: 5 bytes count as 2 characters.
    return SysStringByteLen(text) / sizeof(OLECHAR);
}
