#pragma once
// Scan routines for circular sectors: round joints (also those between the
// chords of a flattened curve) and round caps. A sector is the part of the
// disc of radius r around the centre between the radii to the rim points A
// (from-point) and B (to-point) that holds the direction point M; the
// stroker forms sectors of at most a half disc. Quadrant codes of the rim
// points replace angles: 1 right and above, 2 left and above, 4 left and
// below, 8 right and below the centre (y grows downwards).
//
// Coverage, soft-edge values and palette indices follow the polygon
// routines (ScanPolygon.h); the normalised distance of a sample is its
// distance from the centre divided by the radius. Nothing outside the
// buffers is written.

#include "platform/base/Export.h"
#include "platform/suite/z32base/Buf32.h"
#include "vector/render/stroke/StrokeRecords.h"

// Coverage (or soft-edge value) into the mask only.
KN_EXPORT void ScanSectorPure(const tagDPOINT* pCentre, const tagDPOINT* pA, const tagDPOINT* pB,
                              const tagDPOINT* pDir, double dRadius, int bAntiAlias, int bSoftEdge,
                              HBUF32 hMask);

// As ScanSectorPure, and the given palette index at every pixel touched.
KN_EXPORT void ScanSectorAlong(const tagDPOINT* pCentre, const tagDPOINT* pA, const tagDPOINT* pB,
                               const tagDPOINT* pDir, double dRadius, int nIndex, int bAntiAlias,
                               int bSoftEdge, HBUF32 hMask, HBUF32 hIndex);

// As ScanSectorPure, and the outward index where the sector is higher than
// the scratch buffer. Without bReversal the index runs from 127.5 at the
// centre to 0 (nSide 0) or 255 (nSide 1) at the rim; with bReversal (A and B
// on a diameter: a cap, or a joint where the path turns back) it runs along
// the diameter from A to B, 0 to 255 for nSide 0 and 255 to 0 for nSide 1.
KN_EXPORT void ScanSectorOutward(const tagDPOINT* pCentre, const tagDPOINT* pA, const tagDPOINT* pB,
                                 const tagDPOINT* pDir, double dRadius, int bReversal, int nSide,
                                 int bAntiAlias, int bSoftEdge, HBUF32 hMask, HBUF32 hIndex, HBUF32 hScratch);

// As ScanSectorPure, and the index raised to round(255 (1 - d)).
KN_EXPORT void ScanSectorSymmetric(const tagDPOINT* pCentre, const tagDPOINT* pA, const tagDPOINT* pB,
                                   const tagDPOINT* pDir, double dRadius, int bAntiAlias, int bSoftEdge,
                                   HBUF32 hMask, HBUF32 hIndex);
