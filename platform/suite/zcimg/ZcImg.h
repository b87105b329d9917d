#pragma once
// The image converter: device-independent bitmaps made from image files and
// from packed pixels, and turned back into packed pixels.
//
// Packed pixels are 24-bit rows, red, green, blue, top row first, without
// padding (the image buffers' layout). Bitmaps are packed: a
// BITMAPINFOHEADER, its colour table, then the rows bottom row first, blue,
// green, red, each padded to 4 bytes.
//
// Failures return 0 and are recorded in the suite's error record (module
// 17920): 1001 out of memory, 3200 a bad argument, 4020 a damaged bitmap.

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"
#include "platform/suite/z32base/Buf32.h"

// Modes of a read request.
#define IMG_READ_OWNDEPTH 1 // the bitmap keeps the file's depth (palette, grey, 16 or 24 bits)
#define IMG_READ_24BIT 2    // the bitmap is always 24 bits

// A read request of imgReadImage.
typedef struct tagIMGREADREQ {
    HGLOBAL hData;    // file-data block of the image file (zfFileGetFileData)
    HWND hProgress;   // progress control that follows the rows read, or null
    DWORD bThumbnail; // read the file's thumbnail instead of the image
    DWORD dwReserved; // not used
    DWORD dwMode;     // IMG_READ_*
} IMGREADREQ, *LPIMGREADREQ;

// Fills the 40-byte header at the start of a bitmap block for a bottom-up,
// uncompressed bitmap of the size and depth (1, 4, 8, 16, 24 or 32); the
// colour count is 1 << bits for 8 bits or less (the table is the caller's).
// 1, or 0 for a bad argument.
KN_EXTERN_C int imgPrepareBIH(void* pBlock, int nWidth, int nHeight, int nBits);

// Packed pixels of the bitmap's width x height into a prepared 24-bit
// bitmap. 1, or 0 for a bitmap that is not 24 bits.
KN_EXTERN_C int imgCvtMemToDIB(const BYTE* pMem, void* pDib);

// Any bitmap the converter reads (1 to 32 bits) into nWidth x nHeight
// packed pixels: the overlap of the two sizes is copied from the top left,
// the rest of pMem is zeroed. 1, or 0 for a damaged bitmap.
KN_EXTERN_C int imgCvtDIBToMem(const void* pDib, BYTE* pMem, int nWidth, int nHeight);

// Decodes the image (or thumbnail) of a file-data block into a new bitmap in
// movable memory (*phDib; the caller frees it). 1 on success, 0 on failure
// (error recorded).
KN_EXTERN_C int imgReadImage(const IMGREADREQ* pRequest, HGLOBAL* phDib);

// A bitmap block (movable memory, as imgReadImage makes it) into a new
// 24-bit image buffer of its size (*phBuf; the caller frees it). 1, or 0
// with the error recorded (3200 a bad argument, 4020 a damaged bitmap, 1001
// no memory); the bitmap stays the caller's either way.
KN_EXTERN_C int imgCvtDIBToBuf(HGLOBAL hDib, HBUF32* phBuf);
