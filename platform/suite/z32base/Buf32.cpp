/*
 * Implements pixel buffers as one contiguous zero-initialised block plus a table of cell locks.
 * Create does the validation and allocation for both allocators and for duplication. Rectangle
 * transfers go through CopyRect, which clips with Clip and finds rows with Pixel, so callers may
 * pass rectangles that reach outside the buffer. Cell locks use the same copy: the first lock
 * copies a cell out and the last unlock copies it back, unless the cell spans the full width and
 * can be used in place.
 */
#include "platform/suite/z32base/Buf32.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// State of one cell. While count is 0 there is no memory behind it; owned tells whether mem came
// from malloc and must be copied back and freed, or merely points into the buffer.
struct CellLock {
    int count = 0;
    BYTE* mem = nullptr; // the cell's packed rows; points into the buffer for full-width cells
    bool owned = false;
};

} // namespace

struct tagBUF32 {
    int bits = 0;
    int bytes = 0;
    int width = 0;
    int height = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    int cellsX = 0;
    int cellsY = 0;
    // Counts whole-buffer locks only; cell locks are counted separately in cells.
    int lockCount = 0;
    BYTE* mem = nullptr;
    // Stays empty until the first buf32CellLock, so buffers that never use cells pay nothing for
    // the table.
    std::vector<CellLock> cells;
};

namespace {

// Returns 0 for an unsupported depth, which Create takes as a refusal.
int BytesForBits(int bits) {
    switch (bits) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    default:
        return 0;
    }
}

size_t RowBytes(const tagBUF32* b) {
    return static_cast<size_t>(b->width) * b->bytes;
}

// No bounds check. In a 24-bit buffer 100 pixels wide, pixel (5, 2) lies at byte (2 * 100 + 5) * 3
// = 615.
BYTE* Pixel(const tagBUF32* b, int x, int y) {
    return b->mem + (static_cast<size_t>(y) * b->width + x) * b->bytes;
}

// Cells in the last column and row are cut to what remains. For a 300 x 200 buffer with 128 x 128
// cells there are 3 columns, so cell 5 is column 2, row 1: it starts at (256, 128) and measures 44
// x 72.
void CellRect(const tagBUF32* b, int cell, int* x, int* y, int* w, int* h) {
    const int cx = cell % b->cellsX, cy = cell / b->cellsX;
    *x = cx * b->cellWidth;
    *y = cy * b->cellHeight;
    *w = std::min(b->cellWidth, b->width - *x);
    *h = std::min(b->cellHeight, b->height - *y);
}

// Frees the private copies without writing them back, so changes in cells still locked are lost.
// Cells that point into the buffer are skipped because that memory is freed with the buffer.
void ReleaseCellMemory(tagBUF32* b) {
    for (CellLock& c : b->cells)
        if (c.owned)
            std::free(c.mem);
    b->cells.clear();
}

tagBUF32* Create(int bits, int width, int height, int cellWidth, int cellHeight) {
    const int bytes = BytesForBits(bits);
    if (!bytes || width <= 0 || height <= 0 || cellWidth <= 0 || cellHeight <= 0)
        return nullptr;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Dividing the limit rather than multiplying the pixel count keeps the check itself from
    // overflowing.
    if (pixels > BUF32_MAX_BYTES / static_cast<unsigned>(bytes))
        return nullptr;
    tagBUF32* b = new (std::nothrow) tagBUF32;
    if (!b)
        return nullptr;
    b->mem = static_cast<BYTE*>(std::calloc(pixels, bytes));
    if (!b->mem) {
        delete b;
        return nullptr;
    }
    b->bits = bits;
    b->bytes = bytes;
    b->width = width;
    b->height = height;
    // A cell never exceeds the buffer, so a buffer 50 pixels wide gets cells 50 wide, which then
    // count as full-width when locked.
    b->cellWidth = std::min(cellWidth, width);
    b->cellHeight = std::min(cellHeight, height);
    // Rounds up so that a partial cell covers the remainder: a width of 300 with cells of 128
    // gives (300 + 127) / 128 = 3.
    b->cellsX = (width + b->cellWidth - 1) / b->cellWidth;
    b->cellsY = (height + b->cellHeight - 1) / b->cellHeight;
    return b;
}

// The part of the rectangle (x, y, w, h) that lies in the buffer, or false.
bool Clip(const tagBUF32* b, int x, int y, int w, int h, int* x0, int* y0, int* x1, int* y1) {
    // The sums are made in 64 bits because x + w can overflow an int. With x = -5 and w = 10 the
    // columns kept are 0 up to, but not including, 5.
    const long long l = std::max<long long>(x, 0), t = std::max<long long>(y, 0);
    const long long r = std::min<long long>(static_cast<long long>(x) + w, b->width);
    const long long btm = std::min<long long>(static_cast<long long>(y) + h, b->height);
    if (l >= r || t >= btm)
        return false;
    *x0 = static_cast<int>(l);
    *y0 = static_cast<int>(t);
    *x1 = static_cast<int>(r);
    *y1 = static_cast<int>(btm);
    return true;
}

// Copies between the buffer and a packed rectangle at (x, y) of width w.
void CopyRect(tagBUF32* b, int x, int y, int w, int h, BYTE* packed, bool toBuffer) {
    int x0, y0, x1, y1;
    if (!Clip(b, x, y, w, h, &x0, &y0, &x1, &y1))
        return;
    const size_t run = static_cast<size_t>(x1 - x0) * b->bytes;
    for (int row = y0; row < y1; ++row) {
        // The packed side keeps the layout of the unclipped rectangle, so its row length is w and
        // the clipped columns are skipped: with x = -5 the first copied pixel is number 5 of its
        // row.
        BYTE* outside = packed + ((static_cast<size_t>(row - y) * w) + (x0 - x)) * b->bytes;
        if (toBuffer)
            std::memcpy(Pixel(b, x0, row), outside, run);
        else
            std::memcpy(outside, Pixel(b, x0, row), run);
    }
}

} // namespace

int buf32AllocEx(HBUF32* phBuf, int nBits, int nWidth, int nHeight, int nFill, const void* pValue,
                 int nCellWidth, int nCellHeight) {
    if (!phBuf)
        return 0;
    tagBUF32* b = Create(nBits, nWidth, nHeight, nCellWidth, nCellHeight);
    if (!b)
        return 0;
    if (nFill == 1 && pValue) {
        const BYTE* v = static_cast<const BYTE*>(pValue);
        // An all-zero value needs no fill, since calloc has already cleared the pixels.
        bool zero = true;
        for (int i = 0; i < b->bytes; ++i)
            zero = zero && v[i] == 0;
        if (!zero) {
            // Fills the first row pixel by pixel, then copies that row to the others.
            BYTE* p = b->mem;
            for (int i = 0; i < b->width; ++i, p += b->bytes)
                std::memcpy(p, v, b->bytes);
            for (int row = 1; row < b->height; ++row)
                std::memcpy(Pixel(b, 0, row), b->mem, RowBytes(b));
        }
    }
    *phBuf = b;
    return 1;
}

int buf32Alloc(HBUF32* phBuf, int nBits, int nWidth, int nHeight, int nFill, const void* pValue) {
    return buf32AllocEx(phBuf, nBits, nWidth, nHeight, nFill, pValue, BUF32_CELL_WIDTH, BUF32_CELL_HEIGHT);
}

int buf32Free(HBUF32 hBuf) {
    if (!hBuf)
        return 0;
    ReleaseCellMemory(hBuf);
    std::free(hBuf->mem);
    delete hBuf;
    return 1;
}

int buf32DupBuf(HBUF32 hSrc, HBUF32* phDst) {
    if (!hSrc || !phDst)
        return 0;
    tagBUF32* b = Create(hSrc->bits, hSrc->width, hSrc->height, hSrc->cellWidth, hSrc->cellHeight);
    if (!b)
        return 0;
    // Copies the buffer's own memory, so changes still held in a private cell copy are not
    // included. Locks are not carried over.
    std::memcpy(b->mem, hSrc->mem, RowBytes(b) * b->height);
    *phDst = b;
    return 1;
}

// The mode is only validated, not stored: both modes count the same and give the same writable
// pointer.
int buf32Lock(HBUF32 hBuf, int nMode, void** ppMem) {
    if (!hBuf || (nMode != BUF32_LOCK_READ && nMode != BUF32_LOCK_READWRITE))
        return 0;
    ++hBuf->lockCount;
    if (ppMem)
        *ppMem = hBuf->mem;
    return 1;
}

// Refusing at 0 keeps the count from going negative and lets a release loop end.
int buf32Unlock(HBUF32 hBuf) {
    if (!hBuf || hBuf->lockCount <= 0)
        return 0;
    --hBuf->lockCount;
    return 1;
}

int buf32GetWHU(HBUF32 hBuf, int* pnWidth, int* pnHeight, int* pnBytesPerPixel) {
    if (!hBuf)
        return 0;
    if (pnWidth)
        *pnWidth = hBuf->width;
    if (pnHeight)
        *pnHeight = hBuf->height;
    if (pnBytesPerPixel)
        *pnBytesPerPixel = hBuf->bytes;
    return 1;
}

int buf32GetInfo(HBUF32 hBuf, tagBUF32INFO* pInfo) {
    if (!hBuf || !pInfo)
        return 0;
    pInfo->nKind = 0;
    pInfo->nBitsPerPixel = hBuf->bits;
    pInfo->nBytesPerPixel = hBuf->bytes;
    pInfo->nWidth = hBuf->width;
    pInfo->nHeight = hBuf->height;
    pInfo->nCellNo = hBuf->cellsX * hBuf->cellsY;
    pInfo->nMaxCellWidth = hBuf->cellWidth;
    pInfo->nMaxCellHeight = hBuf->cellHeight;
    pInfo->nLockCount = hBuf->lockCount;
    return 1;
}

int buf32CellLock(HBUF32 hBuf, int nCell, void** ppMem, int* pnX, int* pnY, int* pnWidth, int* pnHeight) {
    if (!hBuf || nCell < 0 || nCell >= hBuf->cellsX * hBuf->cellsY)
        return 0;
    if (hBuf->cells.empty()) {
        try {
            hBuf->cells.resize(static_cast<size_t>(hBuf->cellsX) * hBuf->cellsY);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    int x, y, w, h;
    CellRect(hBuf, nCell, &x, &y, &w, &h);
    CellLock& c = hBuf->cells[nCell];
    // Only the first lock prepares memory; nested locks of a cell share the same pointer and see
    // each other's changes.
    if (c.count == 0) {
        // Changes made through a full-width cell are in the buffer at once, without waiting for
        // the unlock.
        if (w == hBuf->width) {
            // A cell as wide as the buffer is already packed in its memory.
            c.mem = Pixel(hBuf, 0, y);
            c.owned = false;
        } else {
            c.mem = static_cast<BYTE*>(std::malloc(static_cast<size_t>(w) * h * hBuf->bytes));
            // The count is still 0 here, so after a failure the cell remains unlocked and can be
            // tried again.
            if (!c.mem)
                return 0;
            c.owned = true;
            CopyRect(hBuf, x, y, w, h, c.mem, false);
        }
    }
    ++c.count;
    if (ppMem)
        *ppMem = c.mem;
    if (pnX)
        *pnX = x;
    if (pnY)
        *pnY = y;
    if (pnWidth)
        *pnWidth = w;
    if (pnHeight)
        *pnHeight = h;
    return 1;
}

int buf32CellUnlock(HBUF32 hBuf, int nCell) {
    // Testing against the table's size also refuses the call when no cell has been locked yet.
    if (!hBuf || nCell < 0 || static_cast<size_t>(nCell) >= hBuf->cells.size())
        return 0;
    CellLock& c = hBuf->cells[nCell];
    if (c.count <= 0)
        return 0;
    if (--c.count == 0) {
        if (c.owned) {
            int x, y, w, h;
            CellRect(hBuf, nCell, &x, &y, &w, &h);
            // The whole cell is written back, even after mere reading, so it replaces pixels
            // changed in that area by other means since the first lock.
            CopyRect(hBuf, x, y, w, h, c.mem, true);
            std::free(c.mem);
        }
        c.mem = nullptr;
        c.owned = false;
    }
    return 1;
}

int buf32GetMem(HBUF32 hBuf, int x, int y, int w, int h, void* pOut) {
    if (!hBuf || !pOut || w <= 0 || h <= 0)
        return 0;
    // A rectangle wholly outside the buffer copies nothing and still counts as success.
    CopyRect(hBuf, x, y, w, h, static_cast<BYTE*>(pOut), false);
    return 1;
}

int buf32GetMemWithBC(HBUF32 hBuf, int x, int y, int w, int h, void* pOut, int nBorder) {
    if (!hBuf || !pOut || w <= 0 || h <= 0)
        return 0;
    // Fills the whole output first; the copy then overwrites the part inside the buffer, leaving
    // the border value around it.
    std::memset(pOut, static_cast<BYTE>(nBorder), static_cast<size_t>(w) * h * hBuf->bytes);
    CopyRect(hBuf, x, y, w, h, static_cast<BYTE*>(pOut), false);
    return 1;
}

int buf32MergeMem(HBUF32 hBuf, int x, int y, const void* pIn, int w, int h) {
    if (!hBuf || !pIn || w <= 0 || h <= 0)
        return 0;
    // The cast drops const only to fit the shared helper, which just reads from the packed side in
    // this direction.
    CopyRect(hBuf, x, y, w, h, const_cast<BYTE*>(static_cast<const BYTE*>(pIn)), true);
    return 1;
}

int buf32Line(HBUF32 hBuf, int nRow, int nMode, void* pRow) {
    // One byte per pixel is required because the copies below use the width as their byte count.
    if (!hBuf || !pRow || hBuf->lockCount <= 0 || hBuf->bytes != 1 || nRow < 0 || nRow >= hBuf->height)
        return 0;
    if (nMode == BUF32_LINE_READ)
        std::memcpy(pRow, Pixel(hBuf, 0, nRow), hBuf->width);
    else if (nMode == BUF32_LINE_WRITE)
        std::memcpy(Pixel(hBuf, 0, nRow), pRow, hBuf->width);
    else
        return 0;
    return 1;
}

BYTE* buf32PointAddr(HBUF32 hBuf, int x, int y) {
    return Pixel(hBuf, x, y);
}

BYTE* buf32PointAddrChecked(HBUF32 hBuf, int x, int y) {
    if (!hBuf || hBuf->lockCount <= 0 || x < 0 || y < 0 || x >= hBuf->width || y >= hBuf->height)
        return nullptr;
    return Pixel(hBuf, x, y);
}
