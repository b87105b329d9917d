#pragma once
// The fill blend of the suite's common class library: a colour plane
// blended into a target plane by one of twelve modes.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

// Blend modes (the paint program names them with strings 28001..28013;
// 8 is not a mode). Per channel, with d the target byte and s the colour
// byte, both 0..255, and divisions by 255 rounded half up:
//    1 normal      b = s
//    2 multiply    b = d x s / 255
//    3 screen      b = 255 - (255 - d)(255 - s) / 255
//    4 darken      b = min(d, s)
//    5 lighten     b = max(d, s)
//    6 difference  b = |d - s|
//    7 add         b = min(255, d + s)
//    9 subtract    b = max(0, d - s)
//   10 overlay     b = d < 128 ? 2 d s / 255 : 255 - 2 (255 - d)(255 - s) / 255
//   11 exclusion   b = d + s - 2 d s / 255
//   12 average     b = (d + s + 1) / 2
//   13 invert      b = 255 - d (the colour is not used)
// The target then moves towards b by coverage / 255 x (100 - transparency)
// / 100: d' = d + (b - d) x c x (100 - t) / 25500, rounded half away from
// zero, so coverage 255 at transparency 0 gives b exactly and coverage 0 or
// transparency 100 leaves d.
#define ZL_MERGE_FIRST 1
#define ZL_MERGE_LAST 13

// The blended value of one channel (no coverage); -1 for an unknown mode.
KN_EXTERN_C int zlMergeValue(int nMode, int d, int s);
// Blends nCount pixels of nBytesPerPixel (1..4) bytes: pSrc (the colour
// plane, as many bytes as the target) into pDst through the 8-bit pMask
// (one byte per pixel; null: coverage 255 everywhere). nTransparency is a
// percentage, limited to 0..100. Nonzero on success; 0 for a null plane, a
// negative count, a bad pixel size or an unknown mode.
KN_EXTERN_C int zlMerge(void* pDst, const void* pSrc, const void* pMask, int nCount, int nBytesPerPixel,
                        int nMode, int nTransparency);
