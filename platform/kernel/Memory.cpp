/*
 * Hands out global memory blocks and private heaps on top of the C library's allocator, and
 * reports the machine's memory figures. Both allocators list their live blocks in a table of their
 * own, guarded by one mutex, so a handle or pointer is looked up before use and an unknown one is
 * refused rather than passed to free. Blocks leave their table before their memory is freed.
 * AllocLocked and FreeLocked are built from the global functions, which take the lock themselves,
 * so they must not be called with it held.
 */
#include "platform/kernel/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unordered_map>

#include "platform/kernel/Errors.h"

namespace {

// Requests above this size are refused at once: no machine commits them,
// and handing them to the C library gains nothing.
constexpr SIZE_T kMaxBlock = SIZE_T(1) << 39;

// A block of the C library; never null for a successful request, even of
// 0 bytes, so that every block has an address of its own.
void* AllocBytes(SIZE_T bytes, bool zero) {
    // malloc(0) is allowed to return null, which the callers would read as out of memory.
    SIZE_T n = bytes ? bytes : 1;
    return zero ? std::calloc(n, 1) : std::malloc(n);
}

// Resizes a C library block (or allocates one when old is null). A block
// that may not move is resized where it stands, which succeeds when it
// shrinks or when its allocation already has room. Returns null when the
// request cannot be met; the block is then unchanged. With zero set, the
// bytes beyond the old size are cleared.
void* Resize(void* old, SIZE_T oldSize, SIZE_T bytes, bool mayMove, bool zero) {
    // The in-place case only checks the room and hands back the same pointer: with a usable size
    // of 104, a request for 104 bytes succeeds and one for 105 gives null. realloc is asked for at
    // least 1 byte, because a size of 0 could free the block and return null, which would look
    // like a failure that left it unchanged.
    void* result;
    if (!old)
        result = AllocBytes(bytes, false);
    else if (!mayMove)
        result = (bytes <= oldSize || bytes <= malloc_usable_size(old)) ? old : nullptr;
    else
        result = std::realloc(old, bytes ? bytes : 1);
    // malloc and realloc leave new bytes undefined. A discarded block comes here with old size 0,
    // so all of its new memory is cleared.
    if (result && zero && bytes > oldSize)
        std::memset(static_cast<char*>(result) + oldSize, 0, bytes - oldSize);
    return result;
}

// One block of global memory. A fixed block's handle is its data pointer;
// a movable block's handle is the address of this record, whose first field
// is the block's pointer as in the classic handle table.
struct Block {
    // Null only while a movable block is discarded; a fixed block needs memory because its pointer
    // is its handle.
    void* data = nullptr;
    SIZE_T size = 0;
    unsigned locks = 0;
    bool movable = false;
    // Kept for GlobalFlags to report; no step here discards a block because of it.
    bool discardable = false;
};

// Owns the block records. Both maps must change together under the lock: a movable block with
// memory stands in both, a fixed or discarded one in handles alone.
struct GlobalTable {
    std::mutex lock;
    std::unordered_map<const void*, Block*> handles;     // every live handle
    std::unordered_map<const void*, Block*> movableData; // a movable block's pointer
};

GlobalTable& Globals() {
    static GlobalTable* table = new GlobalTable; // lives until the process ends
    return *table;
}

// The caller must hold the lock. The last error is left alone, so each caller decides what a miss
// means.
Block* FindHandle(GlobalTable& t, const void* handle) {
    auto it = t.handles.find(handle);
    return it == t.handles.end() ? nullptr : it->second;
}

// The handle depends on movable and, for a fixed block, on data, so a change to either field means
// the map keys must be redone.
const void* HandleOf(const Block* b) {
    return b->movable ? static_cast<const void*>(b) : b->data;
}

} // namespace

// Allocates without the lock and takes it only to list the finished block. The unique_ptr owns the
// record until then, so a failed allocation leaves nothing behind.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (bytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto block = std::make_unique<Block>();
    block->movable = (flags & GMEM_MOVEABLE) != 0;
    block->discardable = block->movable && (flags & GMEM_DISCARDABLE);
    block->size = bytes;
    // A movable block of size 0 starts discarded: a handle without memory.
    if (!block->movable || bytes > 0) {
        block->data = AllocBytes(bytes, (flags & GMEM_ZEROINIT) != 0);
        if (!block->data) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    GlobalTable& t = Globals();
    std::lock_guard<std::mutex> guard(t.lock);
    Block* b = block.release();
    t.handles[HandleOf(b)] = b;
    if (b->movable && b->data)
        t.movableData[b->data] = b;
    return const_cast<void*>(HandleOf(b));
}

// Takes one of three ways, tested in this order: GMEM_MODIFY changes attributes and ignores the
// size, size 0 discards a movable block, and the rest is a resize. The lock is held during the
// resize too: once realloc gives up the old address another thread may receive it, and that thread
// must not list it before the old key is gone.
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    GlobalTable& t = Globals();
    std::lock_guard<std::mutex> guard(t.lock);
    Block* b = FindHandle(t, mem);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (flags & GMEM_MODIFY) {
        // Attributes only: a fixed block becomes movable (its pointer stays
        // valid and gets a handle of its own), a movable one may become
        // discardable or not.
        if (b->movable) {
            b->discardable = (flags & GMEM_DISCARDABLE) != 0;
        } else if (flags & GMEM_MOVEABLE) {
            // The handle changes from the data pointer to the record's address, so the old key
            // goes first. The caller must use the returned handle from here on.
            t.handles.erase(b->data);
            b->movable = true;
            b->discardable = (flags & GMEM_DISCARDABLE) != 0;
            t.handles[b] = b;
            t.movableData[b->data] = b;
        }
        return const_cast<void*>(HandleOf(b));
    }
    if (bytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A fixed block of size 0 goes through the resize below instead, since it needs an address to
    // have a handle.
    if (b->movable && bytes == 0) {
        // Resizing a movable block to nothing discards it.
        if (b->locks > 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (b->data) {
            t.movableData.erase(b->data);
            std::free(b->data);
        }
        b->data = nullptr;
        // With size 0 recorded, a later resize with GMEM_ZEROINIT clears the whole new memory.
        b->size = 0;
        return mem;
    }
    // A lock pins a movable block because its pointer is in use; a fixed block is pinned because
    // its pointer is its handle. GMEM_MOVEABLE overrides both.
    bool mayMove = (flags & GMEM_MOVEABLE) || (b->movable && b->locks == 0);
    void* old = b->data;
    void* data = Resize(old, b->size, bytes, mayMove, (flags & GMEM_ZEROINIT) != 0);
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b->size = bytes;
    // After a move a movable block needs only a new pointer key, while a fixed block gets a new
    // handle. old is null when a discarded block receives memory again, and then there is no key
    // to erase.
    if (data != old) {
        if (b->movable) {
            if (old)
                t.movableData.erase(old);
            t.movableData[data] = b;
        } else {
            t.handles.erase(old);
            t.handles[data] = b;
        }
        b->data = data;
    }
    return const_cast<void*>(HandleOf(b));
}

// A discarded block and an unknown handle both give 0; only the unknown handle sets the last
// error.
SIZE_T GlobalSize(HGLOBAL mem) {
    GlobalTable& t = Globals();
    std::lock_guard<std::mutex> guard(t.lock);
    Block* b = FindHandle(t, mem);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return b->size;
}

UINT GlobalFlags(HGLOBAL mem) {
    GlobalTable& t = Globals();
    std::lock_guard<std::mutex> guard(t.lock);
    Block* b = FindHandle(t, mem);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GMEM_INVALID_HANDLE;
    }
    // The cap keeps the count out of the flag bits: 300 locks are reported as 255, though the
    // record still counts 300.
    UINT flags = std::min(b->locks, GMEM_LOCKCOUNT);
    if (b->discardable)
        flags |= GMEM_DISCARDABLE;
    if (b->movable && !b->data)
        flags |= GMEM_DISCARDED;
    return flags;
}

// Each success on a movable block raises the count and needs its own GlobalUnlock; a fixed block
// gives its pointer uncounted.
LPVOID GlobalLock(HGLOBAL mem) {
    GlobalTable& t = Globals();
    std::lock_guard<std::mutex> guard(t.lock);
    Block* b = FindHandle(t, mem);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!b->movable)
        return b->data;
    if (!b->data) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    ++b->locks;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL mem) {
    GlobalTable& t = Globals();
    std::lock_guard<std::mutex> guard(t.lock);
    Block* b = FindHandle(t, mem);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!b->movable)
        return TRUE;
    if (b->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    // From 2 locks, the first call leaves 1 and returns TRUE, the second reaches 0 and returns
    // FALSE. NO_ERROR overwrites any older error, so this FALSE can be told from a failure.
    if (--b->locks == 0) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    return TRUE;
}

// The keys are erased under the lock before the memory is freed, because a freed address can be
// handed out again at once and its new owner would meet the stale key.
HGLOBAL GlobalFree(HGLOBAL mem) {
    if (!mem)
        return nullptr;
    Block* b;
    {
        GlobalTable& t = Globals();
        std::lock_guard<std::mutex> guard(t.lock);
        b = FindHandle(t, mem);
        if (!b) {
            SetLastError(ERROR_INVALID_HANDLE);
            return mem;
        }
        t.handles.erase(mem);
        if (b->movable && b->data)
            t.movableData.erase(b->data);
    }
    // data is null for a discarded block, which free accepts.
    std::free(b->data);
    delete b;
    return nullptr;
}

// Looks among the handles first, then among the pointers of movable blocks. Both are exact
// matches, so an address inside a block is not found.
HGLOBAL GlobalHandle(LPCVOID pointer) {
    GlobalTable& t = Globals();
    std::lock_guard<std::mutex> guard(t.lock);
    if (Block* b = FindHandle(t, pointer))
        return const_cast<void*>(HandleOf(b));
    auto it = t.movableData.find(pointer);
    if (it != t.movableData.end())
        return const_cast<void*>(HandleOf(it->second));
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

namespace kn {

bool IsGlobalHandle(const void* handle) {
    GlobalTable& t = Globals();
    std::lock_guard<std::mutex> guard(t.lock);
    return handle && FindHandle(t, handle) != nullptr;
}

} // namespace kn

// ---- Heaps ----

namespace {

// A heap's handle is the address of this record. used is the sum of the sizes in blocks and must
// change with them, or the maximum is judged by a wrong total.
struct Heap {
    std::unordered_map<void*, SIZE_T> blocks;
    SIZE_T maximum = 0; // 0: grows as needed
    SIZE_T used = 0;
    bool process = false;
};

// The one lock guards the list of heaps and the contents of each heap.
struct HeapTable {
    std::mutex lock;
    std::unordered_map<const void*, Heap*> heaps;
    Heap* processHeap = nullptr;
};

HeapTable& Heaps() {
    static HeapTable* table = new HeapTable; // lives until the process ends
    return *table;
}

// The caller must hold the lock. Unlike FindHandle, this sets the last error itself, so callers
// simply return on null.
Heap* FindHeap(HeapTable& t, HANDLE heap) {
    auto it = t.heaps.find(heap);
    if (it == t.heaps.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

// Tells whether a block fits once the released bytes are given back. Written with subtractions so
// that no sum can wrap around. With a maximum of 100, 80 used and 30 released, 50 bytes fit (50 <=
// 50) but 51 do not (50 <= 49 fails). released must not exceed used.
bool WithinMaximum(const Heap& h, SIZE_T released, SIZE_T bytes) {
    return h.maximum == 0 || (bytes <= h.maximum && h.used - released <= h.maximum - bytes);
}

} // namespace

HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T maximumSize) {
    auto heap = std::make_unique<Heap>();
    heap->maximum = maximumSize;
    HeapTable& t = Heaps();
    std::lock_guard<std::mutex> guard(t.lock);
    Heap* h = heap.release();
    t.heaps[h] = h;
    return h;
}

// Once the heap is out of the table no later look-up can reach it, so its blocks are freed without
// the lock.
BOOL HeapDestroy(HANDLE heap) {
    Heap* h;
    {
        HeapTable& t = Heaps();
        std::lock_guard<std::mutex> guard(t.lock);
        h = FindHeap(t, heap);
        if (!h)
            return FALSE;
        if (h->process) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        t.heaps.erase(heap);
    }
    for (auto& [p, size] : h->blocks)
        std::free(p);
    delete h;
    return TRUE;
}

// The heap is made on the first call, under the lock, so threads that race here get the same one.
HANDLE GetProcessHeap() {
    HeapTable& t = Heaps();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!t.processHeap) {
        t.processHeap = new Heap;
        t.processHeap->process = true;
        t.heaps[t.processHeap] = t.processHeap;
    }
    return t.processHeap;
}

// Allocates between two locked steps so that other threads are not held up. The first check of the
// maximum spares a useless allocation; the second one decides.
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (bytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HeapTable& t = Heaps();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        Heap* h = FindHeap(t, heap);
        if (!h)
            return nullptr;
        if (!WithinMaximum(*h, 0, bytes)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    void* p = AllocBytes(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        // The heap may have been destroyed, or filled, meanwhile.
        std::lock_guard<std::mutex> guard(t.lock);
        Heap* h = FindHeap(t, heap);
        if (h && WithinMaximum(*h, 0, bytes)) {
            h->blocks[p] = bytes;
            h->used += bytes;
            return p;
        }
        // When the heap is gone, FindHeap has already set the error.
        if (h)
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    std::free(p);
    return nullptr;
}

// Keeps the lock during the resize, unlike HeapAlloc: the block must not be freed meanwhile, and
// its old address must leave the map before another thread can list it.
LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID mem, SIZE_T bytes) {
    if (bytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HeapTable& t = Heaps();
    std::lock_guard<std::mutex> guard(t.lock);
    Heap* h = FindHeap(t, heap);
    if (!h)
        return nullptr;
    auto it = h->blocks.find(mem);
    if (!mem || it == h->blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SIZE_T oldSize = it->second;
    // The old size counts as given back, so a full heap can still shrink a block.
    if (!WithinMaximum(*h, oldSize, bytes)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* p =
        Resize(mem, oldSize, bytes, !(flags & HEAP_REALLOC_IN_PLACE_ONLY), (flags & HEAP_ZERO_MEMORY) != 0);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    h->used = h->used - oldSize + bytes;
    if (p != mem) {
        h->blocks.erase(it);
        h->blocks[p] = bytes;
    } else {
        it->second = bytes;
    }
    return p;
}

SIZE_T HeapSize(HANDLE heap, DWORD, LPCVOID mem) {
    HeapTable& t = Heaps();
    std::lock_guard<std::mutex> guard(t.lock);
    Heap* h = FindHeap(t, heap);
    if (!h)
        return static_cast<SIZE_T>(-1);
    auto it = h->blocks.find(const_cast<void*>(mem));
    if (it == h->blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<SIZE_T>(-1);
    }
    return it->second;
}

// The heap is checked before the pointer, so NULL with an unknown heap still fails.
BOOL HeapFree(HANDLE heap, DWORD, LPVOID mem) {
    {
        HeapTable& t = Heaps();
        std::lock_guard<std::mutex> guard(t.lock);
        Heap* h = FindHeap(t, heap);
        if (!h)
            return FALSE;
        if (!mem)
            return TRUE;
        auto it = h->blocks.find(mem);
        if (it == h->blocks.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        h->used -= it->second;
        h->blocks.erase(it);
    }
    std::free(mem);
    return TRUE;
}

// ---- Memory status ----

namespace {

struct MemoryFigures {
    DWORDLONG totalPhys = 0, availPhys = 0, totalSwap = 0, freeSwap = 0;
};

// Reads "Name:   1234 kB" lines of a /proc file; values in bytes.
bool ReadKilobytes(const char* path, std::initializer_list<std::pair<const char*, DWORDLONG*>> wanted) {
    FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    char line[256];
    bool any = false;
    while (std::fgets(line, sizeof line, f)) {
        for (auto& [name, out] : wanted) {
            // Comparing from the start of the line keeps Cached from matching SwapCached, and the
            // colon rules out longer names. "Cached: 1000 kB" stores 1024000.
            size_t n = std::strlen(name);
            if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
                *out = std::strtoull(line + n + 1, nullptr, 10) * 1024;
                any = true;
            }
        }
    }
    std::fclose(f);
    // True when at least one name was found. The others keep the values they came in with, which
    // ReadMemoryFigures relies on.
    return any;
}

MemoryFigures ReadMemoryFigures() {
    MemoryFigures m;
    // The largest value marks MemAvailable as absent, since 0 could be a real figure.
    DWORDLONG memFree = 0, buffers = 0, cached = 0, available = ~DWORDLONG(0);
    if (ReadKilobytes("/proc/meminfo", {{"MemTotal", &m.totalPhys},
                                        {"MemFree", &memFree},
                                        {"MemAvailable", &available},
                                        {"Buffers", &buffers},
                                        {"Cached", &cached},
                                        {"SwapTotal", &m.totalSwap},
                                        {"SwapFree", &m.freeSwap}}) &&
        m.totalPhys > 0) {
        // Older kernels give no estimate of available memory.
        m.availPhys = available != ~DWORDLONG(0) ? available : memFree + buffers + cached;
    } else {
        struct sysinfo si {};
        if (sysinfo(&si) == 0) {
            // sysinfo counts in units of mem_unit bytes; 0 is taken as 1.
            DWORDLONG unit = si.mem_unit ? si.mem_unit : 1;
            m.totalPhys = si.totalram * unit;
            m.availPhys = (si.freeram + si.bufferram) * unit;
            m.totalSwap = si.totalswap * unit;
            m.freeSwap = si.freeswap * unit;
        }
    }
    // FillStatus subtracts available from total in unsigned arithmetic, so available must not be
    // the larger.
    m.availPhys = std::min(m.availPhys, m.totalPhys);
    m.freeSwap = std::min(m.freeSwap, m.totalSwap);
    return m;
}

void FillStatus(MEMORYSTATUSEX& s) {
    MemoryFigures m = ReadMemoryFigures();
    s.ullTotalPhys = m.totalPhys;
    s.ullAvailPhys = m.availPhys;
    s.ullTotalPageFile = m.totalPhys + m.totalSwap;
    s.ullAvailPageFile = m.availPhys + m.freeSwap;
    // With 16 GB in total and 4 GB available this is 12 * 100 / 16 = 75. A total of 0 gives 0
    // instead of a division by zero.
    s.dwMemoryLoad = m.totalPhys ? static_cast<DWORD>((m.totalPhys - m.availPhys) * 100 / m.totalPhys) : 0;

    // The user address space of a 64-bit process (47 bits), or less when
    // the process is limited; the free part is what it has not mapped yet.
    DWORDLONG total = (DWORDLONG(1) << 47) - 0x10000;
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        total = std::min<DWORDLONG>(total, limit.rlim_cur);
    DWORDLONG mapped = 0;
    // If the figure cannot be read, mapped stays 0 and the whole space counts as free.
    ReadKilobytes("/proc/self/status", {{"VmSize", &mapped}});
    s.ullTotalVirtual = total;
    s.ullAvailVirtual = mapped < total ? total - mapped : 0;
    s.ullAvailExtendedVirtual = 0;
}

} // namespace

// Sets dwLength itself, whereas GlobalMemoryStatusEx demands it from the caller.
void GlobalMemoryStatus(LPMEMORYSTATUS status) {
    if (!status)
        return;
    MEMORYSTATUSEX s{};
    FillStatus(s);
    status->dwLength = sizeof(MEMORYSTATUS);
    status->dwMemoryLoad = s.dwMemoryLoad;
    status->dwTotalPhys = static_cast<SIZE_T>(s.ullTotalPhys);
    status->dwAvailPhys = static_cast<SIZE_T>(s.ullAvailPhys);
    status->dwTotalPageFile = static_cast<SIZE_T>(s.ullTotalPageFile);
    status->dwAvailPageFile = static_cast<SIZE_T>(s.ullAvailPageFile);
    status->dwTotalVirtual = static_cast<SIZE_T>(s.ullTotalVirtual);
    status->dwAvailVirtual = static_cast<SIZE_T>(s.ullAvailVirtual);
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FillStatus(*status);
    return TRUE;
}

namespace kn {

void* AllocLocked(size_t bytes, bool zeroed) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | (zeroed ? GMEM_ZEROINIT : 0u), bytes > 0 ? bytes : 1);
    if (!mem)
        return nullptr;
    void* p = GlobalLock(mem);
    // Only the pointer is returned, so without this the handle would be lost.
    if (!p)
        GlobalFree(mem);
    return p;
}

void FreeLocked(void* pointer) {
    if (!pointer)
        return;
    HGLOBAL mem = GlobalHandle(pointer);
    if (!mem)
        return;
    // Undoes the lock taken by AllocLocked; GlobalFree releases the block even if more locks
    // remain.
    GlobalUnlock(mem);
    GlobalFree(mem);
}

} // namespace kn
