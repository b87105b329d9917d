#pragma once
// Scan routines for the convex polygons of a border: bevel and miter
// joints, square and flat caps, and the halves of caps and reversal joints.
// Point 0 of such a polygon is the node on the border's centre line (the fan
// centre) and its far edges lie on the border's edge, so the normalised
// distance of a sample, its fan distance 1/t, runs from 0 at the node to 1 at
// the border's edge.
//
// Coordinates are pixels of the target buffers: pixel (i, j) is the unit
// square from (i, j) to (i + 1, j + 1). With the soft edge off the polygon's
// coverage is added to the 8-bit mask (saturating at 255), from 4 sub-rows
// per pixel row with exact horizontal coverage when anti-aliased, else from
// whole pixels; with the soft edge on each pixel corner inside is painted
// with a value falling from 255 at the node to 1 at the edge, keeping the
// larger value. The palette routines also write the 8-bit palette index
// buffer and, outward, the 32-bit float scratch buffer that holds the
// highest value written so far at each pixel. Buffers are locked by the
// caller; nothing outside them is written.

#include "platform/base/Export.h"
#include "platform/suite/z32base/Buf32.h"
#include "vector/render/stroke/StrokeRecords.h"

// Coverage (or soft-edge value) into the mask only.
KN_EXPORT void ScanPolygonPure(const tagBORDPOLY* pPoly, int bAntiAlias, int bSoftEdge, HBUF32 hMask);

// As ScanPolygonPure, and the given palette index (0 to 255) at every pixel
// the polygon touches, whatever index was there.
KN_EXPORT void ScanPolygonAlong(const tagBORDPOLY* pPoly, int nIndex, int bAntiAlias, int bSoftEdge,
                                HBUF32 hMask, HBUF32 hIndex);

// As ScanPolygonPure, and the index raised to round(255 (1 - d)): 255 on the
// centre line, 0 at the edge; an index is never lowered.
KN_EXPORT void ScanPolygonSymmetric(const tagBORDPOLY* pPoly, int bAntiAlias, int bSoftEdge, HBUF32 hMask,
                                    HBUF32 hIndex);

// As ScanPolygonPure, and the outward index where the polygon is higher than
// what the scratch buffer holds: 127.5 at the centre line running to 0 at side
// A's edge (nSide 0) or to 255 at side B's edge (any other nSide).
KN_EXPORT void ScanPolygonOutward(const tagBORDPOLY* pPoly, int nSide, int bAntiAlias, int bSoftEdge,
                                  HBUF32 hMask, HBUF32 hIndex, HBUF32 hScratch);

// As ScanPolygonOutward for half a cap or half a reversal joint: along its
// first far edge (point 1 to point 2) the outward offset grows from 0 at
// point 1 to full at point 2.
KN_EXPORT void ScanHalfPolygonOutward(const tagBORDPOLY* pPoly, int nSide, int bAntiAlias, int bSoftEdge,
                                      HBUF32 hMask, HBUF32 hIndex, HBUF32 hScratch);
