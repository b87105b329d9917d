#pragma once
// Two-plane merge of the suite's common class library: a colour plane blended
// into a target that has a colour plane and a mask plane.

#include "platform/base/Export.h"
#include "platform/base/Geometry.h"
#include "platform/base/Types.h"
#include "platform/suite/z32base/Buf32.h"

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

// Pastes a floating image through its mask into an image and its mask: the
// 24-bit hFloat (with the 8-bit hFloatMask of its size, null: fully
// opaque) is placed with its top-left at (x, y) of the 24-bit hImage and the
// 8-bit hMask, which are of one size. The arithmetic is zlMerge2Ex's: each
// colour channel moves from the image towards the floating pixel by
// coverage / 255 x (100 - transparency) / 100, rounded half away from zero,
// and the image's mask becomes max(mask, coverage x (100 - transparency) /
// 100). Parts outside the image are dropped. Nonzero on success; 0 for a
// missing buffer, wrong depths or sizes that do not match.
KN_EXTERN_C int zlBufPTMerge(HBUF32 hImage, HBUF32 hMask, HBUF32 hFloat, HBUF32 hFloatMask, int x, int y,
                             int nTransparency);
