#pragma once
// Evaluation and queries: points of segments, nearest points, hit tests,
// exact bounding rectangles, arc lengths, and the splitting of a segment or a
// line at the edges of a clip rectangle for drawing. Queries never change the
// shape of a path, but evaluating a curved segment sets the inactive control
// points of its two nodes onto the nodes, in the caller's records.

#include "platform/base/Export.h"
#include "vector/paths/PathRecords.h"

// The point at t of the segment from pStart to pEnd (t is used as given, also
// outside [0, 1]).
KN_EXTERN_C void GetBezierPoint(tagZNODE* pStart, tagZNODE* pEnd, double t, tagDPOINT* pOut);

// Distance from (x, y) to the nearest point of the curve, which *pOut
// receives; -1.0 for a null curve.
KN_EXTERN_C double FindNearestPoint(const tagDBEZIER* pCurve, int x, int y, tagDPOINT* pOut);

// Finds the node within a square of half-side dTolerance around (x, y), else
// the segment within a circle of radius dTolerance. 1 on a hit (with *pHit
// filled when given), 0 without one (nHitType HIT_NONE) or on an invalid array.
KN_EXTERN_C int zpathHitTest(tagZPATH** ppPaths, int nCount, double x, double y, double dTolerance,
                             tagHITINFO* pHit);

// Bounding rectangle of the segment from pStart to pEnd.
KN_EXTERN_C int zpathGetSegBoundingRect2(tagZNODE* pStart, tagZNODE* pEnd, tagDRECT* pOut);
// Bounding rectangle of the stretch from node nStart to node nEnd; nStart >=
// nEnd wraps round the path (nStart = nEnd covers it all).
KN_EXTERN_C int zpathGetSegBoundingRect(tagZPATH* pPath, int nStart, int nEnd, tagDRECT* pOut);
// Bounding rectangle of the stretch from parameter t0 of the segment that
// starts at node nA to parameter t1 of the segment that starts at node nC
// (parameters limited to [0, 1]); on a closed path a stretch that ends before
// it starts wraps round the path. 0 without a record when nA = nC and t0 = t1.
KN_EXTERN_C int zpathGetSegBoundingRectEx(tagZPATH* pPath, int nA, double t0, int nC, double t1,
                                          tagDRECT* pOut);
// Bounding rectangle of every path of the array; all zero when no path has a node.
KN_EXTERN_C int zpathGetBoundingRect(tagZPATH** ppPaths, int nCount, tagDRECT* pOut);

// Arc length of the path, and from node 0 to node nNode.
KN_EXTERN_C int zpathGetLength(tagZPATH* pPath, double* pLength);
KN_EXTERN_C int zpathGetNodeLength(tagZPATH* pPath, int nNode, double* pLength);

// Splits the segment from pStart to pEnd at its crossings of the clip
// rectangle's edges into at most 14 nodes at pOut, in curve order; consecutive
// nodes alternate between pieces inside and outside the clip, starting with
// *pStartInside (1 when pStart lies in the clip). Returns the number of nodes,
// -1 for a null argument.
KN_EXTERN_C int zpathGetDrawingNodes(tagZNODE* pStart, tagZNODE* pEnd, const tagDRECT* pClip, tagZNODE* pOut,
                                     int* pStartInside);
// Clips the line p0-p1 to the rectangle: 2 with the visible part in *pOut0 and
// *pOut1, 0 when nothing is visible, -1 for a null argument.
KN_EXTERN_C int zpathGetDrawingLine(const tagDPOINT* p0, const tagDPOINT* p1, const tagDRECT* pClip,
                                    tagDPOINT* pOut0, tagDPOINT* pOut1);
