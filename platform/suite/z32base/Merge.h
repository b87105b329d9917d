#pragma once
// Blending of pixel runs through an 8-bit mask: each channel becomes
// background + (foreground - background) x weight, the weight being
// mask / 255 x (100 - transparency) / 100, rounded half away from zero.

#include "platform/base/Export.h"
#include "platform/base/Geometry.h"
#include "platform/base/Types.h"

// Blends nCount pixels of nBytesPerPixel bytes: pDst = pBack blended towards
// pFore through pMask (one byte per pixel; null weighs every pixel 255).
// nMaskMode is 1 (one mask byte per pixel); nTransparency is a percentage
// (0 keeps the full weight). pDst may be pBack or pFore. With an all-zero
// background the result is the foreground scaled by the mask. Nonzero on
// success.
KN_EXTERN_C int i32Merge(void* pDst, const void* pBack, const void* pMask, const void* pFore,
                         int nBytesPerPixel, int nCount, int nMaskMode, int nTransparency);

// Blends a packed colour plane into a target cell of nDstWidth x nDstHeight
// pixels. The mask is a packed plane over prcMask and the colour a packed
// plane over prcSrc, both in the cell's coordinates; the pixels blended are
// those of both rectangles inside the cell. nBytesPerPixel is that of the
// target and the colour (3 for images); nMaskMode is 1. Nonzero on success.
KN_EXTERN_C int i32MergeEx(void* pDst, int nDstWidth, int nDstHeight, const void* pMask, const RECT* prcMask,
                           const void* pSrc, const RECT* prcSrc, int nBytesPerPixel, int nMaskMode,
                           int nTransparency);
