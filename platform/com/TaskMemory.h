#pragma once
// The task allocator: memory that one module allocates and another frees
// (names in STATSTG records, strings from StringFromCLSID, ...).

#include "platform/com/Unknown.h"

DEFINE_GUID(IID_IMalloc, 0x00000002, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IMalloc : public IUnknown {
    STDMETHOD_(void*, Alloc)(SIZE_T cb) PURE;
    STDMETHOD_(void*, Realloc)(void* pv, SIZE_T cb) PURE;
    STDMETHOD_(void, Free)(void* pv) PURE;
    // The size asked for when the block was allocated; (SIZE_T)-1 for null.
    STDMETHOD_(SIZE_T, GetSize)(void* pv) PURE;
    // 1 when the block is the allocator's, 0 when not, -1 when it cannot tell.
    STDMETHOD_(int, DidAlloc)(void* pv) PURE;
    STDMETHOD_(void, HeapMinimize)() PURE;

protected:
    ~IMalloc() = default;
};
using LPMALLOC = IMalloc*;

#define MEMCTX_TASK 1

KN_EXPORT LPVOID CoTaskMemAlloc(SIZE_T cb);
KN_EXPORT LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
KN_EXPORT void CoTaskMemFree(LPVOID pv);
// The task allocator itself (dwMemContext must be MEMCTX_TASK).
KN_EXPORT HRESULT CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc);
