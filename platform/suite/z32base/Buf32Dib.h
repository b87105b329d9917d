#pragma once
// Image buffers over packed device-independent bitmaps, and the byte order
// of colour values.

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/suite/z32base/Buf32.h"

// A new 24-bit buffer (red, green, blue, top row first) with the pixels of
// a packed 24-bit bitmap in movable memory (blue, green, red, bottom row
// first unless the height is negative, rows padded to 4 bytes). Nonzero on
// success with the buffer in *phBuf; 0 for another depth, a block smaller
// than its header says, or lack of memory.
KN_EXTERN_C int buf32DIBBufAlloc(HBUF32* phBuf, HGLOBAL hDib);
// Frees a buffer of buf32DIBBufAlloc; the bitmap block stays the caller's.
KN_EXTERN_C int buf32DIBBufFree(HBUF32 hBuf, HGLOBAL* phDib);
// Swaps the first and third bytes of nCount 3-byte pixels from pSrc into
// pDst (the two may be the same).
KN_EXTERN_C void RGBToBGR(const BYTE* pSrc, BYTE* pDst, int nCount);
