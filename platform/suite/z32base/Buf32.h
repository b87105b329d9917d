#pragma once
// Image buffers named by a handle: 8-bit masks and palette indices, 16-bit
// 5-5-5 images (a little-endian word per pixel, red in the high bits),
// 24-bit images (three bytes per pixel in the byte order of a colour value,
// red first) and 32-bit scratch planes. A buffer's pixels lie row after row
// without gaps; it is also divided into cells (rectangular tiles, cell 0 at
// the top left, then along the rows), which can be locked one at a time as
// packed rows of their own. Buffers of the same size made by buf32Alloc have
// the same cells. Locks nest and are counted; every function that touches
// pixels directly (buf32Line, buf32PointAddr) expects a locked buffer.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

struct tagBUF32;
typedef tagBUF32* HBUF32;

// Cell size of the buffers that buf32Alloc makes.
constexpr int BUF32_CELL_WIDTH = 128;
constexpr int BUF32_CELL_HEIGHT = 128;

// Largest buffer buf32Alloc makes, in bytes: a size computed from damaged
// input fails cleanly instead of asking for a huge block.
constexpr unsigned long long BUF32_MAX_BYTES = 1ULL << 34;

// Lock modes.
constexpr int BUF32_LOCK_READ = 1;
constexpr int BUF32_LOCK_READWRITE = 3;
// buf32Line modes.
constexpr int BUF32_LINE_READ = 1;
constexpr int BUF32_LINE_WRITE = 2;

// Description of a buffer (buf32GetInfo).
struct tagBUF32INFO {
    int nKind;          // 0: pixels held in memory
    int nBitsPerPixel;  // 8, 16, 24 or 32
    int nBytesPerPixel; // 1, 2, 3 or 4
    int nWidth;
    int nHeight;
    int nCellNo;       // number of cells
    int nMaxCellWidth; // size of the largest cell
    int nMaxCellHeight;
    int nLockCount; // outstanding buf32Lock calls
};

// Makes a buffer of nBits (8, 16, 24 or 32) per pixel. With nFill 1 every pixel
// holds the first 1, 2, 3 or 4 bytes at pValue (zero when pValue is null);
// otherwise the pixels start as zero too. Nonzero on success, with the handle
// in *phBuf; 0 (handle untouched) on a bad size (also one above
// BUF32_MAX_BYTES), depth or lack of memory.
KN_EXTERN_C int buf32Alloc(HBUF32* phBuf, int nBits, int nWidth, int nHeight, int nFill, const void* pValue);
// buf32Alloc with cells of the given size instead of the usual ones, for
// callers that must work on a particular tiling.
KN_EXTERN_C int buf32AllocEx(HBUF32* phBuf, int nBits, int nWidth, int nHeight, int nFill, const void* pValue,
                             int nCellWidth, int nCellHeight);
// Frees a buffer, whatever locks it still holds. Nonzero when a buffer was freed.
KN_EXTERN_C int buf32Free(HBUF32 hBuf);
// A new buffer with the size, depth, cells and pixels of hSrc (unlocked).
KN_EXTERN_C int buf32DupBuf(HBUF32 hSrc, HBUF32* phDst);

// Takes one lock in mode 1 (read) or 3 (read and write); *ppMem (optional)
// receives the pixel memory. Nonzero on success.
KN_EXTERN_C int buf32Lock(HBUF32 hBuf, int nMode, void** ppMem);
// Releases one lock: nonzero when a lock was released, 0 when the buffer held
// none (harmless). Clean-up releases every lock with `while (buf32Unlock(h));`.
KN_EXTERN_C int buf32Unlock(HBUF32 hBuf);

// Width, height and bytes per pixel into the optional out ints. Nonzero on success.
KN_EXTERN_C int buf32GetWHU(HBUF32 hBuf, int* pnWidth, int* pnHeight, int* pnBytesPerPixel);
KN_EXTERN_C int buf32GetInfo(HBUF32 hBuf, tagBUF32INFO* pInfo);

// Locks cell nCell (0 to count - 1): *ppMem receives the cell's pixels as
// packed rows of its own width, and the optional ints its place and size.
// Changes reach the buffer when the last lock of the cell is released.
KN_EXTERN_C int buf32CellLock(HBUF32 hBuf, int nCell, void** ppMem, int* pnX, int* pnY, int* pnWidth,
                              int* pnHeight);
// Releases one lock of a cell: nonzero when one was released.
KN_EXTERN_C int buf32CellUnlock(HBUF32 hBuf, int nCell);

// Copies the rectangle at (x, y) of w x h pixels out as packed rows. Pixels of
// the rectangle outside the buffer are left as pOut held them.
KN_EXTERN_C int buf32GetMem(HBUF32 hBuf, int x, int y, int w, int h, void* pOut);
// The same with every pixel outside the buffer read as bytes of nBorder.
KN_EXTERN_C int buf32GetMemWithBC(HBUF32 hBuf, int x, int y, int w, int h, void* pOut, int nBorder);
// Writes a packed rectangle of w x h pixels back at (x, y); the part outside
// the buffer is dropped.
KN_EXTERN_C int buf32MergeMem(HBUF32 hBuf, int x, int y, const void* pIn, int w, int h);

// Reads (mode 1) or writes (mode 2) row nRow of a locked 8-bit buffer from or
// into pRow, width bytes. 0 on failure.
KN_EXTERN_C int buf32Line(HBUF32 hBuf, int nRow, int nMode, void* pRow);

// Address of pixel (x, y) of a locked buffer. Unchecked: the caller
// guarantees 0 <= x < width and 0 <= y < height.
KN_EXTERN_C BYTE* buf32PointAddr(HBUF32 hBuf, int x, int y);
// The same for coordinates that come from outside: null when the handle is
// null, the buffer is not locked or (x, y) lies outside it.
KN_EXTERN_C BYTE* buf32PointAddrChecked(HBUF32 hBuf, int x, int y);
