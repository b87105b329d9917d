/*
 * Task memory is malloc memory with a 16-byte header in front that records the requested size;
 * callers hold the address just past the header. The CoTaskMem functions do the work, and the
 * IMalloc object handed out by CoGetMalloc forwards to them, so a block may be allocated by one
 * route and freed by the other. A block must come back through these functions, since plain free
 * would be given an address inside it.
 */
#include "platform/com/TaskMemory.h"

#include <cstdlib>
#include <cstring>

namespace {

// Every block carries its requested size in a header, so that GetSize can
// answer; the header keeps the block aligned as malloc's are.
constexpr size_t kHeader = 16;

struct BlockHeader {
    SIZE_T size;
};

void* FromBlock(void* block) {
    return static_cast<char*>(block) + kHeader;
}
void* ToBlock(void* pv) {
    return static_cast<char*>(pv) - kHeader;
}

class TaskAllocator final : public IMalloc {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMalloc)) {
            *ppv = static_cast<IMalloc*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The task allocator lives as long as the process.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(void*) Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
    STDMETHODIMP_(void*) Realloc(void* pv, SIZE_T cb) override { return CoTaskMemRealloc(pv, cb); }
    STDMETHODIMP_(void) Free(void* pv) override { CoTaskMemFree(pv); }
    STDMETHODIMP_(SIZE_T) GetSize(void* pv) override {
        if (!pv)
            return static_cast<SIZE_T>(-1);
        BlockHeader h;
        std::memcpy(&h, ToBlock(pv), sizeof h);
        return h.size;
    }
    // No record of live blocks is kept, so a non-null pointer gets "cannot tell".
    STDMETHODIMP_(int) DidAlloc(void* pv) override { return pv ? -1 : 0; }
    STDMETHODIMP_(void) HeapMinimize() override {}
};

TaskAllocator& Allocator() {
    static TaskAllocator allocator;
    return allocator;
}

} // namespace

LPVOID CoTaskMemAlloc(SIZE_T cb) {
    // Without this test a cb of (SIZE_T)-1 would wrap to a 15-byte block. A cb of 0 is fine and
    // yields a non-null pointer to a header alone.
    if (cb > static_cast<SIZE_T>(-1) - kHeader)
        return nullptr;
    void* block = std::malloc(cb + kHeader);
    if (!block)
        return nullptr;
    BlockHeader h{cb};
    std::memcpy(block, &h, sizeof h);
    return FromBlock(block);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
    if (!pv)
        return CoTaskMemAlloc(cb);
    if (cb > static_cast<SIZE_T>(-1) - kHeader)
        return nullptr;
    // On failure the old block stays valid and still belongs to the caller. On success the copied
    // header holds the old size and must be rewritten.
    void* block = std::realloc(ToBlock(pv), cb + kHeader);
    if (!block)
        return nullptr;
    BlockHeader h{cb};
    std::memcpy(block, &h, sizeof h);
    return FromBlock(block);
}

void CoTaskMemFree(LPVOID pv) {
    if (pv)
        std::free(ToBlock(pv));
}

HRESULT CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc) {
    if (!ppMalloc)
        return E_INVALIDARG;
    if (dwMemContext != MEMCTX_TASK) {
        *ppMalloc = nullptr;
        return E_INVALIDARG;
    }
    *ppMalloc = &Allocator();
    return S_OK;
}
