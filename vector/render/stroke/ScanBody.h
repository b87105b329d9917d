#pragma once
// Scan routines for the body of a straight piece of a border: the band
// between its two offset edges, given as its six-point outline in the order
// centre start, side A start, side A end, centre end, side B end, side B
// start. The axis runs from point 0 to point 3; the normalised distance of a
// sample is its distance from the axis line divided by the half width.
//
// The add flag selects how the body's coverage meets the mask: nonzero adds
// it (saturating at 255), 0 keeps the larger of the two, for a body that
// overlaps its neighbour where the path turns back on itself. Otherwise
// coverage, soft-edge values and palette indices follow the polygon routines
// (ScanPolygon.h). Nothing outside the buffers is written.

#include "platform/base/Export.h"
#include "platform/suite/z32base/Buf32.h"
#include "vector/render/stroke/StrokeRecords.h"

// Palette modes of a line colour ramp.
constexpr int STROKE_PALETTE_ALONG = 0;     // the index follows the length from the first node
constexpr int STROKE_PALETTE_OUTWARD = 1;   // the index follows the distance from the edge
constexpr int STROKE_PALETTE_SYMMETRIC = 2; // the index follows the distance from the centre line

// Coverage (or soft-edge value) of the body into the mask.
KN_EXPORT void ScanBodyPure(const tagBORDPOLY* pBody, double dHalfWidth, int bAntiAlias, int bSoftEdge,
                            HBUF32 hMask, int bAdd);

// Coverage of the body and its palette index in palette mode nMode (along:
// the index ramps from dStart over the body's share of dTotalLength; outward
// and symmetric as the polygon routines). Returns the body's share of the
// palette, its axis length divided by dTotalLength (0 when the total length
// is not positive), also when nothing could be written; any other mode
// writes nothing.
KN_EXPORT double ScanBodyPalette(const tagBORDPOLY* pBody, double dStart, double dTotalLength,
                                 double dHalfWidth, int nMode, int bAntiAlias, int bSoftEdge, HBUF32 hMask,
                                 HBUF32 hIndex, HBUF32 hScratch, int bAdd);
