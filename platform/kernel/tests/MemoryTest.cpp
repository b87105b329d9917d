/*
 * Exercises the global, local and private heap allocation calls, and the memory status report. The
 * global tests rest on one distinction: a fixed block's handle is its own address, while a movable
 * block has a separate handle, a lock count and an address obtained by locking. Two parameterized
 * suites run the same steps over tables of flags, and single tests cover discarding, conversion,
 * foreign addresses, oversized requests and threads. Blocks are filled with known bytes before
 * they are resized, so that lost contents and unzeroed growth can be seen.
 */
#include <atomic>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Memory.h"

namespace {

// The range is half open: from is checked and to is not. An empty range gives true without reading
// memory.
bool AllBytesAre(const void* p, size_t from, size_t to, unsigned char value) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = from; i < to; ++i)
        if (b[i] != value)
            return false;
    return true;
}

// Leaves dirty memory of about that size for the C library to hand out
// next, so that a block which is not zeroed shows it.
void DirtyTheNextBlock(size_t size) {
    void* p = std::malloc(size);
    std::memset(p, 0xAB, size);
    std::free(p);
}

// The last two fields are what the test expects of the flags: whether the handle differs from the
// pointer, and whether the new bytes must read as zero.
struct AllocCase {
    const char* name;
    UINT flags;
    bool movable;
    bool zeroed;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const AllocCase& c, std::ostream* os) {
    *os << c.name;
}

class GlobalAllocKinds : public ::testing::TestWithParam<AllocCase> {};

// Follows one block from allocation through two locks and their unlocks to a refused second free,
// with the branches on movable holding the points where the two kinds differ.
TEST_P(GlobalAllocKinds, LockCountsSizesAndHandles) {
    const AllocCase& c = GetParam();
    DirtyTheNextBlock(100);
    HGLOBAL h = GlobalAlloc(c.flags, 100);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(kn::IsGlobalHandle(h));
    EXPECT_EQ(GlobalSize(h), 100u) << "exactly the size asked for";
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);

    char* p = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    // Contents are checked just for the zeroing kinds; the bytes of the others are unspecified, so
    // nothing is expected of them.
    if (c.zeroed) {
        EXPECT_TRUE(AllBytesAre(p, 0, 100, 0));
    }
    std::memset(p, 'x', 100);
    if (c.movable) {
        EXPECT_NE(static_cast<void*>(p), h) << "a movable block has a handle of its own";
        EXPECT_FALSE(kn::IsGlobalHandle(p));
    } else {
        EXPECT_EQ(static_cast<void*>(p), h) << "a fixed block's handle is its pointer";
    }
    EXPECT_EQ(GlobalHandle(p), h) << "the pointer leads back to its handle while locked";

    // Locking again must not move the block. A movable block now counts 2 locks, while a fixed
    // block keeps no count and stays at 0.
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, c.movable ? 2u : 0u);

    // The last error starts as a failure code, so finding NO_ERROR further down proves that the
    // unlock itself wrote it.
    SetLastError(ERROR_GEN_FAILURE);
    if (c.movable) {
        // The count goes from 2 to 1 and the call returns true, then from 1 to 0 and it returns
        // false with NO_ERROR. A third call finds nothing locked and also returns false, so
        // callers need the last error to tell the two apart.
        EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
        EXPECT_FALSE(GlobalUnlock(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR)) << "the last unlock is no failure";
        EXPECT_FALSE(GlobalUnlock(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
        EXPECT_EQ(GlobalHandle(p), h) << "and also once unlocked";
    } else {
        EXPECT_TRUE(GlobalUnlock(h));
    }

    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_FALSE(kn::IsGlobalHandle(h));
    SetLastError(0);
    // A size of 0 is also valid for an empty block, so the error code is what marks the handle as
    // dead.
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // GlobalFree reports failure by handing the handle back and success by returning null.
    EXPECT_EQ(GlobalFree(h), h) << "a second free is refused";
}

INSTANTIATE_TEST_SUITE_P(Memory, GlobalAllocKinds,
                         ::testing::Values(AllocCase{"Fixed", GMEM_FIXED, false, false},
                                           AllocCase{"Gptr", GPTR, false, true},
                                           AllocCase{"Moveable", GMEM_MOVEABLE, true, false},
                                           AllocCase{"Ghnd", GHND, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// allocFlags make the 16-byte block and reFlags go to the re-allocation. sameHandle has no effect
// in a case that is expected to fail, because the test returns before reading it.
struct ReAllocCase {
    const char* name;
    UINT allocFlags;
    bool locked; // the block is locked while it is re-allocated
    UINT reFlags;
    SIZE_T newSize;
    bool succeeds;
    bool sameHandle; // when it succeeds
};

void PrintTo(const ReAllocCase& c, std::ostream* os) {
    *os << c.name;
}

class GlobalReAllocCases : public ::testing::TestWithParam<ReAllocCase> {};

TEST_P(GlobalReAllocCases, SizeContentsAndHandle) {
    const ReAllocCase& c = GetParam();
    HGLOBAL h = GlobalAlloc(c.allocFlags, 16);
    ASSERT_NE(h, nullptr);
    char* p = static_cast<char*>(GlobalLock(h));
    std::memset(p, 'k', 16);
    // An unlocked movable block may move in the next step. The address p is used again just in the
    // failing branch, where the block must still be where it was.
    if (!c.locked)
        GlobalUnlock(h);
    DirtyTheNextBlock(c.newSize);

    HGLOBAL r = GlobalReAlloc(h, c.newSize, c.reFlags);
    // Failure must be free of side effects: the old handle stays valid with its 16 bytes, and the
    // caller still has to free it.
    if (!c.succeeds) {
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        EXPECT_EQ(GlobalSize(h), 16u) << "a failed re-allocation leaves the block as it was";
        EXPECT_TRUE(AllBytesAre(p, 0, 16, 'k'));
        EXPECT_EQ(GlobalFree(h), nullptr);
        return;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r == h, c.sameHandle);
    EXPECT_EQ(GlobalSize(r), c.newSize);
    if (r != h) {
        EXPECT_FALSE(kn::IsGlobalHandle(h)) << "a moved fixed block leaves no handle behind";
    }
    // A count of 1 is expected just for a movable block that was left locked. A fixed block has no
    // count, even though GlobalLock was called on it.
    EXPECT_EQ(GlobalFlags(r) & GMEM_LOCKCOUNT, (c.locked && (c.allocFlags & GMEM_MOVEABLE)) ? 1u : 0u)
        << "the lock count survives";
    // The address is fetched anew because a successful re-allocation may have moved the memory
    // even where the handle is unchanged.
    char* q = static_cast<char*>(GlobalLock(r));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(GlobalHandle(q), r);
    // Only the bytes common to both sizes must survive: 4 of them when 16 shrinks to 4, and all 16
    // when the block grows.
    EXPECT_TRUE(AllBytesAre(q, 0, std::min<SIZE_T>(16, c.newSize), 'k'));
    if ((c.reFlags & GMEM_ZEROINIT) && c.newSize > 16) {
        EXPECT_TRUE(AllBytesAre(q, 16, c.newSize, 0)) << "the grown part is zeroed";
    }
    EXPECT_EQ(GlobalFree(r), nullptr);
}

// 1,048,576 bytes, far more than the small blocks here can reach without moving, so growing to
// this size tells moving and staying put apart.
constexpr SIZE_T kBig = 1 << 20;

// GMEM_MOVEABLE among the re-allocation flags permits a move that would otherwise be refused,
// which matters for fixed blocks and for locked movable ones. An unlocked movable block may move
// without it. When a fixed block moves its handle changes with its address, whereas a movable
// block keeps its handle.
INSTANTIATE_TEST_SUITE_P(
    Memory, GlobalReAllocCases,
    ::testing::Values(
        ReAllocCase{"FixedMovesWhenAllowed", GMEM_FIXED, false, GMEM_MOVEABLE | GMEM_ZEROINIT, kBig, true,
                    false},
        ReAllocCase{"FixedStaysPutOtherwise", GMEM_FIXED, false, GMEM_ZEROINIT, kBig, false, false},
        ReAllocCase{"FixedShrinksInPlace", GMEM_FIXED, false, 0, 4, true, true},
        ReAllocCase{"MovableUnlockedMoves", GMEM_MOVEABLE, false, GMEM_ZEROINIT, kBig, true, true},
        ReAllocCase{"MovableLockedStaysPut", GMEM_MOVEABLE, true, GMEM_ZEROINIT, kBig, false, true},
        ReAllocCase{"MovableLockedMovesWhenAllowed", GMEM_MOVEABLE, true, GMEM_MOVEABLE | GMEM_ZEROINIT, kBig,
                    true, true},
        ReAllocCase{"MovableGrowsWithoutZero", GHND, false, 0, 300, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Memory, GrownPartIsZeroedEvenInPlace) {
    // A block shrunk where it stands keeps its old bytes behind its end;
    // growing it back in place must clear them when asked to.
    for (UINT kind : {GMEM_FIXED, GMEM_MOVEABLE}) {
        HGLOBAL h = GlobalAlloc(kind, 64);
        char* p = static_cast<char*>(GlobalLock(h));
        std::memset(p, 0xEE, 64);
        // The block goes from 64 to 16 and back to 64 bytes. Bytes 0 to 15 must still be 0xEE, and
        // bytes 16 to 63, which held 0xEE before the shrink, must come back as zero.
        ASSERT_EQ(GlobalReAlloc(h, 16, 0), h);
        ASSERT_EQ(GlobalReAlloc(h, 64, GMEM_ZEROINIT), h);
        EXPECT_EQ(GlobalLock(h), p) << "grown where it stands";
        EXPECT_TRUE(AllBytesAre(p, 0, 16, 0xEE));
        EXPECT_TRUE(AllBytesAre(p, 16, 64, 0));
        GlobalFree(h);
    }
}

TEST(Memory, MovableBlockOfSizeZeroIsDiscarded) {
    HGLOBAL h = GlobalAlloc(GHND, 32);
    // Resizing an unlocked movable block to 0 gives up its memory but keeps its handle, which can
    // be given memory again later.
    ASSERT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
    EXPECT_TRUE(kn::IsGlobalHandle(h));
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_TRUE(GlobalFlags(h) & GMEM_DISCARDED);
    SetLastError(0);
    // Null from GlobalLock alone does not tell a discarded block from a bad handle;
    // ERROR_DISCARDED does.
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISCARDED));

    ASSERT_EQ(GlobalReAlloc(h, 8, GMEM_MOVEABLE | GMEM_ZEROINIT), h) << "memory again";
    EXPECT_FALSE(GlobalFlags(h) & GMEM_DISCARDED);
    void* p = GlobalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytesAre(p, 0, 8, 0));
    // The lock taken just above is still held, and discarding would leave p pointing at released
    // memory.
    EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), nullptr) << "a locked block is not discarded";
    GlobalFree(h);

    // A movable block allocated with size 0 starts out discarded, and its handle still has to be
    // freed.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(GlobalFlags(empty) & GMEM_DISCARDED);
    EXPECT_EQ(GlobalFree(empty), nullptr);

    HGLOBAL fixedEmpty = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(fixedEmpty, nullptr) << "a fixed block of 0 bytes still has an address";
    EXPECT_EQ(GlobalSize(fixedEmpty), 0u);
    EXPECT_EQ(GlobalFree(fixedEmpty), nullptr);
}

TEST(Memory, ModifyTurnsAFixedBlockMovable) {
    HGLOBAL fixed = GlobalAlloc(GPTR, 24);
    char* p = static_cast<char*>(fixed);
    std::strcpy(p, "kept");
    // With GMEM_MODIFY the size argument is ignored, so the 0 does not discard the block. The old
    // handle, which was the address, stops being a handle, while the memory stays where it is.
    HGLOBAL h = GlobalReAlloc(fixed, 0, GMEM_MODIFY | GMEM_MOVEABLE);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h, fixed);
    EXPECT_FALSE(kn::IsGlobalHandle(fixed));
    EXPECT_EQ(GlobalSize(h), 24u) << "the size is not touched";
    // This lock and the one on the next line are the two that the count of 2 below refers to.
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_STREQ(static_cast<char*>(GlobalLock(h)), "kept");
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(Memory, FreeingALockedBlockReleasesIt) {
    HGLOBAL h = GlobalAlloc(GHND, 40);
    void* p = GlobalLock(h);
    // Two locks are outstanding, yet the free must succeed and forget both the handle and the
    // address it was reached by.
    GlobalLock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_FALSE(kn::IsGlobalHandle(h));
    EXPECT_EQ(GlobalHandle(p), nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr);
}

TEST(Memory, LockedBlocksCrossModulesByTheirPointer) {
    // A request for 0 bytes is served as a block of 1 byte, so the caller gets a usable pointer in
    // that case too.
    for (size_t size : {size_t{0}, size_t{1}, size_t{64}}) {
        SCOPED_TRACE(size);
        auto* p = static_cast<unsigned char*>(kn::AllocLocked(size));
        ASSERT_NE(p, nullptr);
        // The receiver needs just the pointer: GlobalHandle leads from it to the movable block,
        // which comes back already locked once.
        HGLOBAL h = GlobalHandle(p);
        ASSERT_NE(h, nullptr);
        EXPECT_NE(static_cast<void*>(h), static_cast<void*>(p)) << "a movable block";
        EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
        EXPECT_EQ(GlobalSize(h), size > 0 ? size : 1);
        for (size_t i = 0; i < GlobalSize(h); ++i)
            EXPECT_EQ(p[i], 0u);
        kn::FreeLocked(p);
        EXPECT_FALSE(kn::IsGlobalHandle(h));
    }
    kn::FreeLocked(nullptr);
    int onStack = 0;
    kn::FreeLocked(&onStack); // not a block: left alone
    // A request that cannot be met must return null, not a pointer to a smaller block.
    EXPECT_EQ(kn::AllocLocked(SIZE_MAX / 2), nullptr);
}

TEST(Memory, ForeignAddressesAreNotOurs) {
    int onStack = 0;
    void* fromMalloc = std::malloc(32);
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 32);
    HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 32);
    // An address one byte into a live block must not be taken for the block, so lookups have to
    // match its start exactly. The address four bytes into the fixed block below tests the same.
    char* inside = static_cast<char*>(GlobalLock(movable)) + 1;
    for (void* foreign :
         {static_cast<void*>(&onStack), fromMalloc, static_cast<void*>(static_cast<char*>(fixed) + 4),
          static_cast<void*>(inside), static_cast<void*>(nullptr)}) {
        SCOPED_TRACE(foreign);
        EXPECT_FALSE(kn::IsGlobalHandle(foreign));
        EXPECT_EQ(GlobalHandle(foreign), nullptr);
        SetLastError(0);
        EXPECT_EQ(GlobalSize(foreign), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GlobalLock(foreign), nullptr);
        EXPECT_EQ(GlobalFlags(foreign), GMEM_INVALID_HANDLE);
        // The failed re-allocation must not fall back to making a new block for an address it does
        // not know.
        EXPECT_EQ(GlobalReAlloc(foreign, 64, GMEM_MOVEABLE), nullptr);
        EXPECT_EQ(GlobalFree(foreign), foreign) << "not freed";
    }
    std::memset(fromMalloc, 1, 32); // still ours to use and free
    std::free(fromMalloc);
    GlobalFree(fixed);
    GlobalFree(movable);
}

TEST(Memory, HugeRequestsFailCleanly) {
    // Half of the address range passes as a number but cannot be allocated, so it also catches
    // sizes that overflow when bookkeeping bytes are added.
    const SIZE_T huge = static_cast<SIZE_T>(-1) / 2;
    for (UINT kind : {GMEM_FIXED, GHND}) {
        SetLastError(0);
        EXPECT_EQ(GlobalAlloc(kind, huge), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    }
    HGLOBAL h = GlobalAlloc(GHND, 8);
    // The handle survives the failed growth with its old size of 8, so it must still be freed.
    EXPECT_EQ(GlobalReAlloc(h, huge, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(h), 8u);
    GlobalFree(h);
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, huge), nullptr);
}

TEST(Memory, LocalFunctionsShareTheTable) {
    // The block is made by the local call and then queried and freed by the global ones, so both
    // families must agree on handles, sizes and flags.
    HLOCAL h = LocalAlloc(LHND | LMEM_DISCARDABLE, 10);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(AllBytesAre(LocalLock(h), 0, 10, 0));
    EXPECT_EQ(LocalFlags(h) & LMEM_LOCKCOUNT, 1u);
    EXPECT_EQ(LocalFlags(h) & LMEM_DISCARDABLE, LMEM_DISCARDABLE);
    EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDABLE, GMEM_DISCARDABLE);
    EXPECT_EQ(GlobalSize(h), 10u);
    // The single lock from the content check above is released here; false means that the count
    // has reached 0.
    EXPECT_FALSE(LocalUnlock(h));
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(Memory, ThreadsShareTheTable) {
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&faults, t] {
            for (int i = 0; i < 2000; ++i) {
                // Odd rounds use movable blocks and even rounds fixed ones, with sizes from 8 to
                // 71. The later size of 100 to 149 is larger in each round, so the block always
                // grows.
                HGLOBAL h = GlobalAlloc((i & 1) ? GHND : GPTR, 8 + i % 64);
                char* p = static_cast<char*>(GlobalLock(h));
                p[0] = static_cast<char>(t);
                // The handle must be taken from the result, since a fixed block may move and get a
                // new one. The movable block is still locked, which is why the flag is needed to
                // let it move.
                h = GlobalReAlloc(h, 100 + i % 50, GMEM_MOVEABLE);
                p = static_cast<char*>(GlobalLock(h));
                if (!p || p[0] != static_cast<char>(t) || GlobalHandle(p) != h)
                    ++faults;
                // Two unlocks match the locks before and after the re-allocation. A count left
                // over would mean that the re-allocation lost or added one.
                GlobalUnlock(h);
                GlobalUnlock(h);
                if (GlobalFlags(h) & GMEM_LOCKCOUNT)
                    ++faults;
                if (GlobalFree(h) != nullptr)
                    ++faults;
            }
        });
    // Joining before the counter is read makes sure that no thread can still add a fault.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(faults.load(), 0);
}

TEST(Heap, BlocksSizesAndZeroing) {
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    DirtyTheNextBlock(200);
    char* a = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 200));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(AllBytesAre(a, 0, 200, 0));
    EXPECT_EQ(HeapSize(heap, 0, a), 200u);
    std::memset(a, 'h', 200);

    // Shrink and grow back in place: the returning bytes are zeroed.
    ASSERT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, a, 50), a);
    // The first 50 bytes were never given up and keep their 'h'; the 150 that return must be
    // zeroed although they held 'h' before the shrink.
    ASSERT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY | HEAP_ZERO_MEMORY, a, 200), a);
    EXPECT_TRUE(AllBytesAre(a, 0, 50, 'h'));
    EXPECT_TRUE(AllBytesAre(a, 50, 200, 0));
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, a, kBig), nullptr) << "no room where it stands";
    EXPECT_EQ(HeapSize(heap, 0, a), 200u);

    // Without the in-place flag the heap may move the block, so a must not be used after this
    // call. HEAP_ZERO_MEMORY covers the bytes beyond the old size of 200, while the first 200 are
    // copied.
    char* b = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, a, kBig));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, b), kBig);
    EXPECT_TRUE(AllBytesAre(b, 0, 50, 'h'));
    EXPECT_TRUE(AllBytesAre(b, 200, kBig, 0));

    // The process heap does not know this heap's blocks.
    SetLastError(0);
    EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, b));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // HeapSize reports failure as the largest SIZE_T value, because 0 is a valid size.
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, b), static_cast<SIZE_T>(-1));
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));

    // Blocks still allocated go with the heap (the leak checker of the
    // sanitizer build sees it if they do not).
    HeapAlloc(heap, 0, 1000);
    // Destroying the heap ends the life of b as well, which is why it is not freed on its own.
    EXPECT_TRUE(HeapDestroy(heap));
    SetLastError(0);
    EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(HeapDestroy(heap));
}

// With a limit of 1000 and 600 in use, another 600 is refused, but 400 fills the heap exactly.
// Growing that block to 401 would make 1001 and fails.
TEST(Heap, MaximumSizeLimitsTheTotal) {
    HANDLE heap = HeapCreate(0, 0, 1000);
    void* a = HeapAlloc(heap, 0, 600);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(HeapAlloc(heap, 0, 600), nullptr);
    void* b = HeapAlloc(heap, 0, 400);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(HeapReAlloc(heap, 0, b, 401), nullptr);
    EXPECT_TRUE(HeapFree(heap, 0, a));
    // With a gone, b alone may grow from 400 to the full 1000. This works only if the old 400
    // bytes are not counted beside the new block.
    void* c = HeapReAlloc(heap, 0, b, 1000);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, c), 1000u);
    EXPECT_TRUE(HeapDestroy(heap));
}

TEST(Heap, ProcessHeapStays) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(GetProcessHeap(), heap);
    void* p = HeapAlloc(heap, 0, 16);
    // The process heap is shared by the whole program, so destroying it is refused and its blocks
    // stay valid.
    EXPECT_FALSE(HeapDestroy(heap));
    EXPECT_EQ(HeapSize(heap, 0, p), 16u) << "still there";
    EXPECT_TRUE(HeapFree(heap, 0, p));
}

TEST(MemoryStatus, ReportsThisMachine) {
    MEMORYSTATUSEX ex{};
    // The caller states the size of the structure before the call; the last part of this test
    // shows that another size is refused.
    ex.dwLength = sizeof ex;
    ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
    const DWORDLONG phys = DWORDLONG(sysconf(_SC_PHYS_PAGES)) * DWORDLONG(sysconf(_SC_PAGESIZE));
    // The two figures may be obtained in different ways, so they are allowed to differ by 1
    // percent.
    EXPECT_NEAR(static_cast<double>(ex.ullTotalPhys), static_cast<double>(phys), phys * 0.01);
    EXPECT_GT(ex.ullAvailPhys, 0u);
    EXPECT_LE(ex.ullAvailPhys, ex.ullTotalPhys);
    EXPECT_GE(ex.ullTotalPageFile, ex.ullTotalPhys);
    EXPECT_LE(ex.ullAvailPageFile, ex.ullTotalPageFile);
    EXPECT_LE(ex.dwMemoryLoad, 100u);
    EXPECT_GT(ex.ullTotalVirtual, ex.ullTotalPhys);
    EXPECT_LE(ex.ullAvailVirtual, ex.ullTotalVirtual);

    MEMORYSTATUS ms{};
    GlobalMemoryStatus(&ms);
    EXPECT_EQ(ms.dwLength, sizeof ms);
    EXPECT_EQ(ms.dwTotalPhys, ex.ullTotalPhys);
    EXPECT_EQ(ms.dwTotalPageFile, ex.ullTotalPageFile);

    // The length of the older structure in the newer one must be refused before a field is
    // written, so the total stays 0.
    MEMORYSTATUSEX wrong{};
    wrong.dwLength = sizeof(MEMORYSTATUS);
    SetLastError(0);
    EXPECT_FALSE(GlobalMemoryStatusEx(&wrong));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(wrong.ullTotalPhys, 0u);
}

} // namespace
