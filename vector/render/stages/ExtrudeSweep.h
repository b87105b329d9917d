#pragma once
// The extrusion sweep of an extrude shadow: an object's silhouette swept
// along a whole-pixel offset (dx, dy), as the coverage of the swept area and,
// for a palette colour, the palette index of every swept pixel.
//
// The silhouette's edge pixels that face the offset are stamped at every
// step of a digital line from the far end back to the object, the whole
// silhouette is stamped at both ends, and with anti-aliasing the staircase
// edges of the result are ramped down. The results are (W + |dx|) x
// (H + |dy|): the object's own silhouette lies at (max(0, -dx), max(0, -dy))
// in them and the far copy at (max(dx, 0), max(dy, 0)).
//
// Failures return 0 after recording them: module 19322, message 1001,
// severity 2 when memory cannot be had; module 16001, message 1001,
// severity 1, function 3 when a buffer cannot be locked.

#include <vector>

#include "platform/base/Export.h"
#include "platform/base/Geometry.h"
#include "platform/suite/z32base/Buf32.h"

constexpr int EXTRUDE_MODULE = 19322;
constexpr int EXTRUDE_LOCK_MODULE = 16001;

// Kinds of sweep.
constexpr int EXTRUDE_PALETTE_ALONG = 0; // indices come from the source index mask
constexpr int EXTRUDE_PALETTE_AWAY = 1;  // indices grow toward the far end
constexpr int EXTRUDE_SINGLE = 2;        // coverage only

// Sweeps the W x H silhouette hA (with the index mask hB for the along kind,
// else null) by (dx, dy), not both 0. On success *phC (and *phD for the
// palette kinds) receive new unlocked buffers that the caller frees; on
// failure both are null. hA (and hB) may be changed by CloseDiagonalGaps.
KN_EXPORT int ExtrudeMasks(HBUF32 hA, HBUF32 hB, HBUF32* phC, HBUF32* phD, int dx, int dy, int nKind,
                           int bAntiAlias);

// Unit step of a direction code: 1 (-1, 0), 2 (1, 0), 3 (0, -1), 4 (0, 1),
// 5 (-1, -1), 6 (-1, 1), 7 (1, -1), 8 (1, 1); any other code (0, 0).
KN_EXPORT POINT GetDirectionStep(int nCode);

// Every pixel of the mask above 0 whose neighbour in the direction lies
// outside the mask or is 0, in row order, left to right within a row.
KN_EXPORT int GetEdgePixels(HBUF32 hMask, int nCode, std::vector<POINT>* pEdges);

// Closes diagonal gaps of hA so that a one-pixel shift cannot pass through
// them, scanning from the side given by the two flags (dx < 0, dy < 0); for
// the along kind the index mask hB follows. 0 when a buffer cannot be locked.
KN_EXPORT int CloseDiagonalGaps(HBUF32 hA, HBUF32 hB, int bXNeg, int bYNeg, int nKind);

// A new anti-aliased copy of hSource in *phOut: runs of edge pixels along
// the rows and the columns are lowered toward linear ramps.
KN_EXPORT int SmoothMaskEdges(HBUF32 hSource, HBUF32* phOut);
// One row y (or column x) of the locked target hT, from the locked source hS
// of the same size, against its neighbour row (column) on side nSide (-1 or
// +1).
KN_EXPORT int SmoothRowEdges(HBUF32 hS, HBUF32 hT, int y, int nSide);
KN_EXPORT int SmoothColumnEdges(HBUF32 hS, HBUF32 hT, int x, int nSide);

// Lowers pixels s .. e - 1 toward the ramp from a to b: pixel i becomes the
// smaller of itself and trunc(a + (b - a) / (e - s + 1) x (i - s + 1)),
// taken modulo 256. RampColumn does the same on column x of a locked 8-bit
// buffer's packed memory of width nWidth.
KN_EXPORT void RampRow(BYTE* pRow, int s, int e, int a, int b);
KN_EXPORT void RampColumn(BYTE* pMem, int nWidth, int x, int s, int e, int a, int b);
