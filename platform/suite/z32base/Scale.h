#pragma once
// Reducing and enlarging packed pixel planes by whole factors.

#include "platform/base/Export.h"

// Reduces a plane of nWidth x nHeight pixels of nBytesPerPixel bytes to
// ceil(nWidth / fx) x ceil(nHeight / fy): each target pixel is the rounded
// mean of its block (blocks at the right and bottom edges may be smaller).
// pDst may be pSrc. nFlag is 0. Nonzero on success.
KN_EXTERN_C int mem32ReduceExt(void* pDst, const void* pSrc, int nWidth, int nHeight, int fx, int fy,
                               int nBytesPerPixel, int nFlag);

// Enlarges a plane to nWidth fx x nHeight fy pixels by repeating each pixel
// over an fx x fy block. pDst must not overlap pSrc. nFlag is 0. Nonzero on
// success.
KN_EXTERN_C int mem32EnlargeExt(void* pDst, const void* pSrc, int nWidth, int nHeight, int fx, int fy,
                                int nBytesPerPixel, int nFlag);
