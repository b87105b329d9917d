#pragma once
// The border stroker: the paths of a graphic object stroked with the border
// settings of its style into an 8-bit coverage mask, and for a palette
// (gradient) line colour also into a palette index buffer. Each path is cut
// into straight pieces (Bezier segments flattened into chords); every piece
// gets a body between its two offset edges, the wedge between neighbouring
// pieces is filled with the style's joint, and open paths get caps. Every
// filled shape goes straight to a scan routine that adds its coverage to
// the mask, so no outline of the whole border is ever built.
//
// Node points are shifted by the origin (added to every x and y) into the
// pixels of the buffers, which the caller has allocated, cleared and locked
// and keeps. The half width includes the soft-edge extension the caller has
// added (the soft-edge width, 0 with the soft edge off). Cap kinds: 0 round,
// 1 square, 2 flat; joint kinds: 0 round, 1 bevel, 2 miter (the miter limit
// is 2 half widths). Palette modes: 0 along (the index follows the length of
// all paths from the first node of the first), 1 outward (it follows the
// distance from the edge, 127.5 on the centre line running to 0 at side A and
// 255 at side B), 2 symmetric (255 on the centre line, 0 at both edges).
//
// Both return 1 on success, also when there is nothing to stroke (a null
// path array, no paths, paths of one node), and 0 when a block or buffer of
// their own cannot be allocated or locked (recorded in the error record, the
// buffers holding what was written before). Paths are only read; null or
// malformed paths of the array are passed over.

#include "platform/base/Export.h"
#include "platform/suite/z32base/Buf32.h"
#include "vector/paths/PathRecords.h"

KN_EXPORT int StrokePathsPure(tagZPATH** ppPaths, int nCount, tagDPOINT dptOrigin, double dHalfWidth,
                              int nCap, int nJoint, int bAntiAlias, int bSoftEdge, double dSoftWidth,
                              HBUF32 hMask);

KN_EXPORT int StrokePathsPalette(tagZPATH** ppPaths, int nCount, tagDPOINT dptOrigin, double dHalfWidth,
                                 int nCap, int nJoint, int nMode, int bAntiAlias, int bSoftEdge,
                                 double dSoftWidth, HBUF32 hMask, HBUF32 hIndex);
