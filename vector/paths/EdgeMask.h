#pragma once
// The edge-smoothed fill mask: the inside of the paths filled with 255 along
// one sample line per pixel row, straight into a raster target, and the
// edges raised to a coverage estimate in three passes (rows, columns,
// nodes). Every path takes part, open ones as if closed.

#include "platform/base/Export.h"
#include "vector/paths/OutlineDraw.h"
#include "vector/paths/PathRecords.h"

// Fills the paths into the one-byte target (nEvenOdd 0 by the nonzero
// winding rule, any other value by the even-odd rule). A path point (x, y)
// lands at (f x, f y), f from dZoom as for the outlines; dptOrg is not
// applied. Values are never added: a pixel gets 255 or the larger of its
// value and the estimate, so earlier content survives where it is larger.
// Spans are clipped to rcArea silently; an edge or node write outside it
// is skipped with a warning record (code 3200, severity 1) and the call goes
// on. 1, or 0 with the error recorded (module 71001): 4026 for a bad path
// array, target or a zoom of 0, 1001 when memory runs out.
KN_EXTERN_C int zpathGetMask(tagZPATH** ppPaths, int nCount, int nEvenOdd, tagOUTLINEMEM* pMem);
