#pragma once
// Resampling the pixels of a device-independent bitmap to another size.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"

// Scales the bits of an uncompressed bitmap (pSrcHeader: 8, 16 or 24 bits,
// rows bottom-up or top-down, each padded to 4 bytes) into nDstWidth x
// nDstHeight pixels at pDstBits, rows in the same order and padding and the
// same depth (an 8-bit target keeps the source's colour table, which the
// caller copies).
// nMode chooses the method: 1, 2 and 3 are the methods for 8-, 16- and
// 24-bit frames (8 bits: the nearest source pixel, since indices cannot be
// averaged; 16 and 24 bits: each target pixel is the mean of the source
// area it covers when reducing, and interpolated between its four nearest
// source pixels when enlarging); 4 takes the nearest source pixel at any
// depth. nFlag is accepted for the callers that pass 1 or 2 and changes
// nothing. Returns 1, or 0 for a bad argument or depth.
KN_EXTERN_C int vcResample(int nMode, const void* pSrcBits, const BITMAPINFOHEADER* pSrcHeader, void* pDstBits,
                           int nDstWidth, int nDstHeight, int nFlag);

// The parameters of one resampling, kept from vcResampleInit to
// vcResampleEnd: the source header and the target size and method.
typedef struct tagVCRESAMPLE {
    const BITMAPINFOHEADER* pSrcHeader;
    int nDstWidth;
    int nDstHeight;
    int nMode;
} VCRESAMPLE;

// Prepares a resampling of pSrcHeader's pixels to nDstWidth x nDstHeight
// with method nMode (as vcResample). Returns 1, or 0 for a bad argument.
KN_EXTERN_C int vcResampleInit(VCRESAMPLE* pParam, const BITMAPINFOHEADER* pSrcHeader, int nDstWidth,
                               int nDstHeight, int nMode);
// Resamples as vcResample; the size and source must be those given to
// vcResampleInit (0 otherwise).
KN_EXTERN_C int vcResampleEx(int nMode, const void* pSrcBits, const BITMAPINFOHEADER* pSrcHeader, void* pDstBits,
                             int nDstWidth, int nDstHeight, int nFlag, VCRESAMPLE* pParam);
// Ends a resampling; the record is cleared.
KN_EXTERN_C void vcResampleEnd(VCRESAMPLE* pParam);
