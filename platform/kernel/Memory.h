#pragma once
// Global and local memory, private heaps and the memory status.
//
// Global memory: a fixed block's handle is its own pointer; a movable block
// has a handle from the block table, and GlobalLock gives its pointer while
// counting locks. GlobalSize is exactly the size asked for. A movable block
// of size 0 is a discarded block: it keeps its handle, but GlobalLock gives
// NULL until GlobalReAlloc gives it memory again. The Local functions are
// the same functions under their other names (one table serves both).
//
// Heaps: each heap keeps the blocks it gave out, so HeapSize is exact, a
// block freed through the wrong heap is refused, and HeapDestroy frees every
// block that is still allocated. A heap created with a maximum size refuses
// allocations beyond it in total.
//
// All functions may be called from any thread.

#include <cstring>

#include "platform/base/Types.h"
#include "platform/kernel/Errors.h"

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_NOCOMPACT 0x0010u
#define GMEM_NODISCARD 0x0020u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_MODIFY 0x0080u
#define GMEM_DISCARDABLE 0x0100u
#define GMEM_NOT_BANKED 0x1000u
#define GMEM_SHARE 0x2000u
#define GMEM_DDESHARE 0x2000u
#define GMEM_NOTIFY 0x4000u
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_VALID_FLAGS 0x7F72u
#define GMEM_INVALID_HANDLE 0x8000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
// GlobalFlags: the lock count in the low byte, and these bits.
#define GMEM_DISCARDED 0x4000u
#define GMEM_LOCKCOUNT 0x00FFu

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_NOCOMPACT 0x0010u
#define LMEM_NODISCARD 0x0020u
#define LMEM_ZEROINIT 0x0040u
#define LMEM_MODIFY 0x0080u
#define LMEM_DISCARDABLE 0x0F00u
#define LMEM_VALID_FLAGS 0x0F72u
#define LMEM_INVALID_HANDLE 0x8000u
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED
#define LMEM_DISCARDED 0x4000u
#define LMEM_LOCKCOUNT 0x00FFu

#define HEAP_NO_SERIALIZE 0x00000001u
#define HEAP_GROWABLE 0x00000002u
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010u
#define HEAP_CREATE_ENABLE_EXECUTE 0x00040000u

#define CopyMemory(dst, src, len) std::memcpy((dst), (src), (len))
#define MoveMemory(dst, src, len) std::memmove((dst), (src), (len))
#define FillMemory(dst, len, fill) std::memset((dst), (fill), (len))
#define ZeroMemory(dst, len) std::memset((dst), 0, (len))

KN_EXPORT HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Resizes a block (GMEM_ZEROINIT zeroes the grown part) or, with
// GMEM_MODIFY, changes its attributes only. A fixed block moves only with
// GMEM_MOVEABLE (the handle returned is then its new pointer); a movable
// block keeps its handle and moves freely while unlocked, and while locked
// only with GMEM_MOVEABLE. On failure the block is left as it was.
KN_EXPORT HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
KN_EXPORT SIZE_T GlobalSize(HGLOBAL mem);
KN_EXPORT UINT GlobalFlags(HGLOBAL mem);
KN_EXPORT LPVOID GlobalLock(HGLOBAL mem);
// TRUE while the block stays locked; FALSE with NO_ERROR when its lock count
// reaches 0, FALSE with ERROR_NOT_LOCKED when it was not locked. Fixed
// blocks are never locked: unlocking one does nothing and returns TRUE.
KN_EXPORT BOOL GlobalUnlock(HGLOBAL mem);
// NULL on success (locked blocks are freed too); the handle on failure.
KN_EXPORT HGLOBAL GlobalFree(HGLOBAL mem);
// The handle of the block that begins at the pointer (a fixed block's own
// pointer, a movable block's pointer whether locked or not, or a movable
// handle itself); NULL for any other address.
KN_EXPORT HGLOBAL GlobalHandle(LPCVOID pointer);

namespace kn {
// True when the value is a live handle of the global memory table: a fixed
// block's pointer or a movable block's handle.
KN_EXPORT bool IsGlobalHandle(const void* handle);

// A movable block allocated and locked at once, the form in which blocks
// cross between modules: only the locked pointer is kept. NULL when memory
// is short. A size of 0 gives a block of 1 byte (a size-0 movable block is
// a discarded one and cannot be locked).
KN_EXPORT void* AllocLocked(size_t bytes, bool zeroed = true);
// Releases a block of AllocLocked by its pointer (its handle looked up,
// unlocked and freed); nothing for NULL or an address that is no block.
KN_EXPORT void FreeLocked(void* pointer);
} // namespace kn

namespace kn {
// The discardable bits of the Local flags differ from the Global ones.
inline UINT LocalToGlobalFlags(UINT flags) {
    return (flags & ~LMEM_DISCARDABLE) | ((flags & LMEM_DISCARDABLE) ? GMEM_DISCARDABLE : 0u);
}
} // namespace kn

inline HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    return GlobalAlloc(kn::LocalToGlobalFlags(flags), bytes);
}
inline HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags) {
    return GlobalReAlloc(mem, bytes, kn::LocalToGlobalFlags(flags));
}
inline SIZE_T LocalSize(HLOCAL mem) {
    return GlobalSize(mem);
}
inline UINT LocalFlags(HLOCAL mem) {
    UINT g = GlobalFlags(mem);
    return (g & GMEM_DISCARDABLE) ? (g & ~GMEM_DISCARDABLE) | LMEM_DISCARDABLE : g;
}
inline LPVOID LocalLock(HLOCAL mem) {
    return GlobalLock(mem);
}
inline BOOL LocalUnlock(HLOCAL mem) {
    return GlobalUnlock(mem);
}
inline HLOCAL LocalFree(HLOCAL mem) {
    return GlobalFree(mem);
}
inline HLOCAL LocalHandle(LPCVOID pointer) {
    return GlobalHandle(pointer);
}

// A maximum size of 0 makes a heap that grows as needed.
KN_EXPORT HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);
// Frees every block of the heap. The process heap cannot be destroyed.
KN_EXPORT BOOL HeapDestroy(HANDLE heap);
KN_EXPORT HANDLE GetProcessHeap();
KN_EXPORT LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
// HEAP_ZERO_MEMORY zeroes the grown part; HEAP_REALLOC_IN_PLACE_ONLY fails
// rather than move the block. On failure the block is left as it was.
KN_EXPORT LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID mem, SIZE_T bytes);
// The size of a block of that heap, or (SIZE_T)-1.
KN_EXPORT SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID mem);
// Freeing NULL succeeds; a block that is not of that heap is refused.
KN_EXPORT BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID mem);

typedef struct _MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

typedef struct _MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile;
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual;
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

static_assert(sizeof(MEMORYSTATUS) == 8 + 6 * sizeof(SIZE_T), "MEMORYSTATUS layout");
static_assert(sizeof(MEMORYSTATUSEX) == 64, "MEMORYSTATUSEX layout");

// Physical memory and the memory the system can still commit. The "page
// file" figures are the commit limit: physical memory plus swap. The virtual
// figures describe this process's user address space.
KN_EXPORT void GlobalMemoryStatus(LPMEMORYSTATUS status);
// FALSE with ERROR_INVALID_PARAMETER unless dwLength is the record's size.
KN_EXPORT BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);
