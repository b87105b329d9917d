#pragma once
// Standard shapes built into an empty path's spare slots: the ellipse of a
// rectangle, regular polygons and stars, and the elliptic arc, pie and chord
// that two radial points cut from the ellipse of a rectangle (the points only
// give directions from the centre). Every shape runs clockwise on a screen
// whose y axis points down (top, right, bottom, left), unless an arc is asked
// to run the other way.
//
// Of each node the constructors write the point, both control points, the
// type and both control flags; bSelected, the reserved word and nHitDetail
// keep what the slot held. They set bClosed as the shape requires and bLayer
// to 0. The nodes are written from slot 0 on; the path should be empty.
//
// Failures record code 4026 (module 71004) and return 0 with the path as it
// was, except where a function says otherwise.

#include "platform/base/Export.h"
#include "vector/paths/PathRecords.h"

// Four symmetric nodes at the middles of the rectangle's sides, node 0 at
// the top. The node count must be 4 and the path must have 4 spare slots.
KN_EXTERN_C int zpathEllipse(tagZPATH* pPath, const tagDRECT* pRect, int nNodeNo);

// A regular polygon of nCorners (at least 3) corners fitted into the
// rectangle, corner 0 at the middle of the top edge. A concavity of magnitude
// 1e-6 or more (at most 1.0) builds a star of 2 nCorners nodes instead: 1.0
// puts the inner corners on the centre, values near 0 near the middles of the
// polygon's edges, negative values outside them.
KN_EXTERN_C int zpathPolygon(tagZPATH* pPath, const tagDRECT* pRect, int nCorners, double dConcavity);
// The same about a centre, corner 0 at the given corner.
KN_EXTERN_C int zpathPolygonByCenter(tagZPATH* pPath, tagDPOINT dptCenter, tagDPOINT dptCorner, int nCorners,
                                     double dConcavity);

// The open arc of the rectangle's ellipse from the radial line through the
// start point to the one through the end point; nCounterClockwise 0 runs
// clockwise, 1 counterclockwise. It needs 6 spare slots and uses 2 to 6.
KN_EXTERN_C int zpathArc(tagZPATH* pPath, const tagDRECT* pRect, const tagDPOINT* pStart,
                         const tagDPOINT* pEnd, int nCounterClockwise);
// The arc closed through the centre of the rectangle (one more slot). When
// that slot is missing the arc stays in the path and 0 is returned.
KN_EXTERN_C int zpathPie(tagZPATH* pPath, const tagDRECT* pRect, const tagDPOINT* pStart,
                         const tagDPOINT* pEnd, int nCounterClockwise);
// The arc closed by a straight segment.
KN_EXTERN_C int zpathChord(tagZPATH* pPath, const tagDRECT* pRect, const tagDPOINT* pStart,
                           const tagDPOINT* pEnd, int nCounterClockwise);
