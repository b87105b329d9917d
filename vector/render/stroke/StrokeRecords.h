#pragma once
// Records and geometry shared by every layer of the border stroker: the
// record of one straight piece of a border, the shapes handed to the scan
// routines, and the few line computations that the drivers, the joint and
// cap routines, the curve routines and the scan routines all use.
//
// A piece runs from its centre start to its centre end on the border's
// centre line. Side A is its offset edge along (-dy, dx)/length of the
// piece's direction (dx, dy), side B the one along (dy, -dx)/length; a
// routine that takes a side value gets 0 for side A and 1 for side B.

#include "platform/base/Export.h"
#include "platform/suite/aematrix/DPoint.h"
#include "vector/paths/PathRecords.h"

// One straight piece of a border (a straight segment or one chord of a
// flattened curve), in memory only.
struct tagBORDSEG {
    tagDPOINT dptCenterStart;
    tagDPOINT dptCenterEnd;
    tagDPOINT dptAStart; // side A: half width along (-dy, dx)/length
    tagDPOINT dptAEnd;
    tagDPOINT dptBStart; // side B: half width along (dy, -dx)/length
    tagDPOINT dptBEnd;
    int bAValid; // 1 while built; 0 once trimming has shrunk the edge to a point
    int bBValid;
};

// A shape for a polygon or body scan routine: a block of points and their
// count. Joint and cap shapes have 3 to 5 points with point 0 the node on
// the centre line; a body has the six points of its outline.
struct tagBORDPOLY {
    tagDPOINT* pPoints;
    int nPoints;
};

// An offset edge of a piece, from its start to its end.
struct tagBORDEDGE {
    tagDPOINT dptStart;
    tagDPOINT dptEnd;
};

// Number of points of a body outline and the bytes of the block that holds it.
constexpr int BORDER_BODY_POINTS = 6;

// Error record entries of the stroker.
constexpr int STROKE_ERR_MEMORY = 1001;
constexpr int STROKE_ERR_SEVERITY = 2;
constexpr int STROKE_MODULE = 19321;

// The miter limit of every stroke: a miter point lies at most this many half
// widths from its node.
constexpr int STROKE_MITER_LIMIT = 2;

// The four points of the cubic from pStart to pEnd: the first node, its next
// control (the node itself when bCtlNext is 0), the second node's previous
// control (the node itself when bCtlPrev is 0) and the second node. The
// nodes are only read.
KN_EXPORT void GetNodeBezier(const tagZNODE* pStart, const tagZNODE* pEnd, tagDPOINT pBezier[4]);

// The two offset points at distance d from p for the direction (dx, dy):
// *pA = p + d (-dy, dx)/L and *pB = p + d (dy, -dx)/L with L the length of the
// direction. For a vertical direction through a pixel centre column (x.5)
// pA's x is moved 1e-6 towards p.x, and for a horizontal one through a pixel
// centre row pA's y likewise, so that the edge does not lie exactly on the
// sample points; pB is never moved.
KN_EXPORT void GetOffsetPoints(const tagDPOINT* p, double dx, double dy, double d, tagDPOINT* pA,
                               tagDPOINT* pB);

// Trims two offset edges E (pEStart-pEEnd) and F (pFStart-pFEnd) at their
// crossing. Edges that are not parallel: -1 when both ends of one edge lie
// strictly on one side of the other edge's line (they do not cross), else 1
// with E's end and F's start both moved to the crossing. Parallel edges are
// left alone: 1 when they run the same way, 0 when they run opposite ways
// (the path turns back on itself).
KN_EXPORT int ClipOffsetEdges(tagDPOINT* pEStart, tagDPOINT* pEEnd, tagDPOINT* pFStart, tagDPOINT* pFEnd);

// The crossing of the lines p0-p1 and q0-q1: 1 with *pS and *pT such that
// p0 + s (p1 - p0) = q0 + t (q1 - q0); 0 (nothing written) when they are
// parallel within 1e-8.
KN_EXPORT int IntersectLines(const tagDPOINT* p0, const tagDPOINT* p1, const tagDPOINT* q0,
                             const tagDPOINT* q1, double* pS, double* pT);
