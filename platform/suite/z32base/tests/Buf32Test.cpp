/*
 * Exercises the tiled pixel buffers through their public functions: allocation, buffer and cell
 * locks, rectangle and row transfer, point addresses, duplication and freeing. Most expectations
 * rest on small buffers with known contents, written by one route and read back by another, so
 * that a cell edit is checked through point addresses and a merge through row reads. Row and point
 * access happen between buf32Lock and buf32Unlock, while rectangle copies and cell locks are also
 * used without an outer lock.
 */
#include "platform/suite/z32base/Buf32.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// Frees the buffer at the end of a test.
struct Owned {
    // Starts as null so that a test which stops before allocating still ends cleanly; buf32Free
    // answers 0 for null. A copy of this struct would free the same buffer twice, so helpers take
    // it by reference.
    HBUF32 h = nullptr;
    ~Owned() { buf32Free(h); }
};

// The parameter is the depth in bits per pixel.
class CellVisitTest : public testing::TestWithParam<int> {};

TEST_P(CellVisitTest, CellLocksVisitEveryPixelExactlyOnce) {
    const int bits = GetParam();
    Owned b;
    ASSERT_NE(buf32AllocEx(&b.h, bits, 200, 100, 1, nullptr, 64, 48), 0);
    tagBUF32INFO info{};
    ASSERT_NE(buf32GetInfo(b.h, &info), 0);
    EXPECT_EQ(info.nKind, 0);
    EXPECT_EQ(info.nBitsPerPixel, bits);
    EXPECT_EQ(info.nWidth, 200);
    EXPECT_EQ(info.nHeight, 100);
    EXPECT_EQ(info.nCellNo, 4 * 3); // 64 x 48 cells do not divide 200 x 100
    EXPECT_EQ(info.nMaxCellWidth, 64);
    EXPECT_EQ(info.nMaxCellHeight, 48);

    ASSERT_NE(buf32Lock(b.h, BUF32_LOCK_READWRITE, nullptr), 0);
    const int bytes = info.nBytesPerPixel;
    for (int cell = 0; cell < info.nCellNo; ++cell) {
        void* mem = nullptr;
        int x = -1, y = -1, w = -1, h = -1;
        ASSERT_NE(buf32CellLock(b.h, cell, &mem, &x, &y, &w, &h), 0);
        // Cells are numbered row by row, four to a row. The last column is 200 - 3 x 64 = 8 pixels
        // wide and the last row 100 - 2 x 48 = 4 high.
        EXPECT_EQ(x, (cell % 4) * 64);
        EXPECT_EQ(y, (cell / 4) * 48);
        EXPECT_EQ(w, cell % 4 == 3 ? 8 : 64);
        EXPECT_EQ(h, cell / 4 == 2 ? 4 : 48);
        BYTE* p = static_cast<BYTE*>(mem);
        // The bytes start at zero, so one visit leaves 1, a missed pixel 0 and an overlap 2. The
        // flat loop also relies on cell rows being packed without padding.
        for (int i = 0; i < w * h * bytes; ++i)
            ++p[i];
        ASSERT_NE(buf32CellUnlock(b.h, cell), 0);
    }
    // Valid cell numbers end at nCellNo - 1.
    EXPECT_EQ(buf32CellLock(b.h, info.nCellNo, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // Reads through the whole buffer rather than the cells, which shows that the cell edits
    // arrived at the right coordinates.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            for (int k = 0; k < bytes; ++k)
                ASSERT_EQ(buf32PointAddr(b.h, x, y)[k], 1) << x << "," << y;
    buf32Unlock(b.h);
}

INSTANTIATE_TEST_SUITE_P(Depths, CellVisitTest, testing::Values(8, 16, 24));

TEST(Buf32Test, BuffersOfOneSizeShareTheirCells) {
    Owned a, b, narrow;
    ASSERT_NE(buf32Alloc(&a.h, 8, 300, 200, 1, nullptr), 0);
    ASSERT_NE(buf32Alloc(&b.h, 24, 300, 200, 1, nullptr), 0);
    tagBUF32INFO ia{}, ib{};
    buf32GetInfo(a.h, &ia);
    buf32GetInfo(b.h, &ib);
    // This must stop the test on failure, since the loop below uses one count for both buffers.
    ASSERT_EQ(ia.nCellNo, ib.nCellNo);
    for (int cell = 0; cell < ia.nCellNo; ++cell) {
        int r1[4], r2[4];
        ASSERT_NE(buf32CellLock(a.h, cell, nullptr, &r1[0], &r1[1], &r1[2], &r1[3]), 0);
        ASSERT_NE(buf32CellLock(b.h, cell, nullptr, &r2[0], &r2[1], &r2[2], &r2[3]), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(r1[i], r2[i]);
        buf32CellUnlock(a.h, cell);
        buf32CellUnlock(b.h, cell);
    }
    // A buffer narrower than a cell has cells as wide as itself.
    ASSERT_NE(buf32Alloc(&narrow.h, 8, 50, 300, 1, nullptr), 0);
    tagBUF32INFO in{};
    buf32GetInfo(narrow.h, &in);
    EXPECT_EQ(in.nMaxCellWidth, 50);
    // The buffer is a single column of cells, so three cells mean a default cell height from 100
    // to 149 rows.
    EXPECT_EQ(in.nCellNo, 3);
}

TEST(Buf32Test, NestedLocksAreCountedAndCleanUpReleasesThemAll) {
    Owned b;
    ASSERT_NE(buf32Alloc(&b.h, 8, 10, 10, 1, nullptr), 0);
    BYTE row[10] = {};
    // Row access and checked addresses are refused while no lock is held.
    EXPECT_EQ(buf32Line(b.h, 0, BUF32_LINE_READ, row), 0); // not locked
    EXPECT_EQ(buf32PointAddrChecked(b.h, 0, 0), nullptr);
    EXPECT_EQ(buf32Unlock(b.h), 0); // harmless on an unlocked buffer

    void* m1 = nullptr;
    void* m2 = nullptr;
    ASSERT_NE(buf32Lock(b.h, BUF32_LOCK_READWRITE, &m1), 0);
    ASSERT_NE(buf32Lock(b.h, BUF32_LOCK_READ, &m2), 0);
    ASSERT_NE(buf32Lock(b.h, BUF32_LOCK_READWRITE, nullptr), 0);
    // Nested locks of either mode give the same memory.
    EXPECT_EQ(m1, m2);
    // A refused lock must not raise the count, which is why 3 is expected below.
    EXPECT_EQ(buf32Lock(b.h, 2, nullptr), 0); // not a lock mode
    tagBUF32INFO info{};
    buf32GetInfo(b.h, &info);
    EXPECT_EQ(info.nLockCount, 3);

    int released = 0;
    // The loop ends because buf32Unlock answers 0 once no lock is left; clean-up code can use it
    // without knowing the depth of nesting.
    while (buf32Unlock(b.h))
        ++released;
    EXPECT_EQ(released, 3);
    buf32GetInfo(b.h, &info);
    EXPECT_EQ(info.nLockCount, 0);
}

TEST(Buf32Test, NestedCellLocksWriteBackOnTheLastRelease) {
    Owned b;
    // With 8 x 8 cells, cell 1 covers columns 8 to 15 of rows 0 to 7.
    ASSERT_NE(buf32AllocEx(&b.h, 8, 20, 10, 1, nullptr, 8, 8), 0);
    void* first = nullptr;
    void* second = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_NE(buf32CellLock(b.h, 1, &first, &x, &y, &w, &h), 0);
    ASSERT_NE(buf32CellLock(b.h, 1, &second, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(x, 8);
    // Index w + 2 is row 1, column 2 of the cell; with the cell's origin at (8, 0) that is buffer
    // pixel (10, 1), which is read back at the end.
    static_cast<BYTE*>(first)[w + 2] = 77; // cell pixel (2, 1)
    ASSERT_NE(buf32CellUnlock(b.h, 1), 0);
    ASSERT_NE(buf32CellUnlock(b.h, 1), 0);
    // Two locks allow two releases; a third is refused.
    EXPECT_EQ(buf32CellUnlock(b.h, 1), 0);
    buf32Lock(b.h, BUF32_LOCK_READ, nullptr);
    EXPECT_EQ(*buf32PointAddr(b.h, 10, 1), 77);
    buf32Unlock(b.h);
}

TEST(Buf32Test, AllocFillsEveryPixelAndRefusesBadRequests) {
    Owned rgb, f32;
    const BYTE colour[3] = {1, 2, 3};
    ASSERT_NE(buf32Alloc(&rgb.h, 24, 5, 4, 1, colour), 0);
    int w = 0, h = 0, bpp = 0;
    ASSERT_NE(buf32GetWHU(rgb.h, &w, &h, &bpp), 0);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(bpp, 3);
    std::vector<BYTE> all(5 * 4 * 3);
    ASSERT_NE(buf32GetMem(rgb.h, 0, 0, 5, 4, all.data()), 0);
    // The colour has one byte per channel, so it repeats every three bytes across the packed rows.
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], colour[i % 3]);

    const BYTE zero8[8] = {};
    ASSERT_NE(buf32Alloc(&f32.h, 32, 3, 3, 1, zero8), 0);
    // Outputs that are not wanted may be null.
    buf32GetWHU(f32.h, nullptr, nullptr, &bpp);
    EXPECT_EQ(bpp, 4);

    // A recognisable non-null value that is never dereferenced. It shows that a refused allocation
    // leaves the caller's handle alone.
    HBUF32 untouched = reinterpret_cast<HBUF32>(0x1234);
    EXPECT_EQ(buf32Alloc(&untouched, 12, 5, 5, 0, nullptr), 0);
    EXPECT_EQ(buf32Alloc(&untouched, 8, 0, 5, 0, nullptr), 0);
    EXPECT_EQ(buf32Alloc(&untouched, 8, 5, -1, 0, nullptr), 0);
    // Each side fits an int but their product does not fit 32 bits, so the size check has to use
    // wider arithmetic.
    EXPECT_EQ(buf32Alloc(&untouched, 8, 0x7FFFFFFF, 0x7FFFFFFF, 0, nullptr), 0);
    EXPECT_EQ(buf32Alloc(&untouched, 32, 65536, 65537, 0, nullptr), 0); // one row above the limit
    EXPECT_EQ(untouched, reinterpret_cast<HBUF32>(0x1234));
    EXPECT_EQ(buf32Alloc(nullptr, 8, 5, 5, 0, nullptr), 0);
}

// A 4 x 3 mask whose pixel (x, y) holds 10 y + x + 1.
void MakeNumbered(Owned& b) {
    // A fatal assertion in a helper leaves only the helper; the calling test carries on.
    ASSERT_NE(buf32Alloc(&b.h, 8, 4, 3, 1, nullptr), 0);
    buf32Lock(b.h, BUF32_LOCK_READWRITE, nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            *buf32PointAddr(b.h, x, y) = static_cast<BYTE>(10 * y + x + 1);
    buf32Unlock(b.h);
}

TEST(Buf32Test, RectanglesReadOutsideTheBufferAsTheBorder) {
    Owned b;
    MakeNumbered(b);
    BYTE out[6 * 5];
    // Starting at (-1, -1), 6 x 5 pixels surround the 4 x 3 buffer with one pixel of border on
    // each side.
    ASSERT_NE(buf32GetMemWithBC(b.h, -1, -1, 6, 5, out, 7), 0);
    const BYTE want[6 * 5] = {7, 7,  7,  7,  7,  7, //
                              7, 1,  2,  3,  4,  7, //
                              7, 11, 12, 13, 14, 7, //
                              7, 21, 22, 23, 24, 7, //
                              7, 7,  7,  7,  7,  7};
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(out[i], want[i]) << i;

    // Without a border the pixels outside keep what the caller's memory held.
    BYTE part[3 * 2];
    std::fill(part, part + 6, 0xEE);
    // Only (2, 2) and (3, 2) lie inside, holding 23 and 24; the other four bytes keep 0xEE.
    ASSERT_NE(buf32GetMem(b.h, 2, 2, 3, 2, part), 0);
    const BYTE wantPart[6] = {23, 24, 0xEE, 0xEE, 0xEE, 0xEE};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(part[i], wantPart[i]) << i;

    // Writing back drops what lies outside.
    const BYTE patch[2 * 2] = {90, 91, 92, 93};
    // The patch covers columns 3 and 4 of rows -1 and 0, so only its third value, 92, lands
    // inside, at (3, 0).
    ASSERT_NE(buf32MergeMem(b.h, 3, -1, patch, 2, 2), 0);
    BYTE row0[4];
    buf32Lock(b.h, BUF32_LOCK_READ, nullptr);
    ASSERT_NE(buf32Line(b.h, 0, BUF32_LINE_READ, row0), 0);
    buf32Unlock(b.h);
    EXPECT_EQ(row0[2], 3);
    EXPECT_EQ(row0[3], 92);
    // An empty rectangle is refused, not treated as a copy of nothing.
    EXPECT_EQ(buf32GetMem(b.h, 0, 0, 0, 1, part), 0);
}

TEST(Buf32Test, RowsAndPointsStayInsideTheBuffer) {
    Owned b, rgb;
    MakeNumbered(b);
    ASSERT_NE(buf32Alloc(&rgb.h, 24, 4, 3, 0, nullptr), 0);
    buf32Lock(b.h, BUF32_LOCK_READWRITE, nullptr);
    buf32Lock(rgb.h, BUF32_LOCK_READWRITE, nullptr);
    BYTE row[4] = {5, 6, 7, 8};
    EXPECT_NE(buf32Line(b.h, 2, BUF32_LINE_WRITE, row), 0);
    EXPECT_EQ(*buf32PointAddr(b.h, 3, 2), 8);
    EXPECT_EQ(buf32Line(b.h, 3, BUF32_LINE_READ, row), 0);
    EXPECT_EQ(buf32Line(b.h, -1, BUF32_LINE_READ, row), 0);
    EXPECT_EQ(buf32Line(b.h, 0, 3, row), 0);
    EXPECT_EQ(buf32Line(rgb.h, 0, BUF32_LINE_READ, row), 0); // rows are for 8-bit buffers

    EXPECT_EQ(buf32PointAddrChecked(b.h, 3, 2), buf32PointAddr(b.h, 3, 2));
    EXPECT_EQ(buf32PointAddrChecked(rgb.h, 1, 1), buf32PointAddr(rgb.h, 1, 1));
    // One row of 4 pixels plus one pixel is 5 pixels of 3 bytes, so rows follow each other without
    // padding.
    EXPECT_EQ(buf32PointAddr(rgb.h, 1, 1) - buf32PointAddr(rgb.h, 0, 0), 3 * 5);
    // The first four points lie just past each edge; the last is far outside both.
    const int outside[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {100000, 100000}};
    for (const auto& p : outside)
        EXPECT_EQ(buf32PointAddrChecked(b.h, p[0], p[1]), nullptr) << p[0] << "," << p[1];
    EXPECT_EQ(buf32PointAddrChecked(nullptr, 0, 0), nullptr);
    buf32Unlock(b.h);
    buf32Unlock(rgb.h);
}

TEST(Buf32Test, DuplicateIsAnIndependentCopy) {
    Owned b, copy;
    MakeNumbered(b);
    ASSERT_NE(buf32DupBuf(b.h, &copy.h), 0);
    ASSERT_NE(copy.h, b.h);
    BYTE patch = 200;
    // Changes the original after copying; the copy must still hold 1 in its first pixel and 10 x 2
    // + 3 + 1 = 24 in its last.
    buf32MergeMem(b.h, 0, 0, &patch, 1, 1);
    BYTE got[12];
    buf32GetMem(copy.h, 0, 0, 4, 3, got);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[11], 24);
    tagBUF32INFO info{};
    buf32GetInfo(copy.h, &info);
    EXPECT_EQ(info.nLockCount, 0);
    EXPECT_EQ(buf32DupBuf(nullptr, &copy.h), 0);
}

TEST(Buf32Test, FreeingALockedBufferReleasesEverything) {
    // A plain handle is used because the test frees the buffer itself; Owned would free it again.
    HBUF32 h = nullptr;
    ASSERT_NE(buf32AllocEx(&h, 24, 30, 30, 1, nullptr, 8, 8), 0);
    buf32Lock(h, BUF32_LOCK_READWRITE, nullptr);
    // Leaves a cell lock open on top of the buffer lock, so the free below has both to release.
    ASSERT_NE(buf32CellLock(h, 2, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_NE(buf32Free(h), 0); // the sanitizer build checks that nothing leaks
    EXPECT_EQ(buf32Free(nullptr), 0);
}

} // namespace
