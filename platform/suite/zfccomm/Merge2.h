#pragma once
// Two-plane merge of the suite's common class library: a colour plane blended
// into a target that has a colour plane and a mask plane.

#include "platform/base/Export.h"
#include "platform/base/Geometry.h"
#include "platform/base/Types.h"

// Blends a packed colour plane into the target cell of nDstWidth x
// nDstHeight pixels, and accumulates its coverage into the target's mask.
// pDstImage holds nBytesPerPixel bytes per pixel (3 for images), pDstMask one
// byte per pixel, both packed rows of the cell's width. The colour plane
// pSrc is packed over prcSrc and the 8-bit coverage pMask over prcMask, both
// rectangles in the cell's coordinates; the pixels merged are those of both
// rectangles that lie inside the cell.
//
// The colour is blended exactly as i32MergeEx does: each channel moves from
// the target towards the source by coverage / 255 x (100 - transparency) /
// 100, rounded half away from zero. The target mask becomes
//     max(target mask, coverage x (100 - transparency) / 100),
// the product rounded half up, so that objects merged one after the other
// leave the union of their coverages. nTransparency is a percentage, limited
// to 0 .. 100. Nonzero on success; 0 on a null plane or rectangle, a negative
// size or a pixel size outside 1 .. 4.
KN_EXTERN_C int zlMerge2Ex(void* pDstImage, void* pDstMask, int nDstWidth, int nDstHeight, const void* pSrc,
                           const RECT* prcSrc, const void* pMask, const RECT* prcMask, int nBytesPerPixel,
                           int nTransparency);
