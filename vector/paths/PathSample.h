#pragma once
// Positions along a path by fractions of its length (motion and text along a
// path), a path read as the graph of a function, reversal of a path's
// direction, and the intersections of two cubic curves.

#include "platform/base/Export.h"
#include "vector/paths/PathRecords.h"

// One position found by zpathGetdTs.
struct tagPathdT {
    INT nSegStart; // start node of the segment holding the position
    INT nSegEnd;   // its end node (0 for the closing segment)
    double dT;     // curve parameter on that segment
};

// The points at the fractions pFractions[0..n-1] of the path's length. The
// fractions must lie in [0, 1] and must not decrease; otherwise code 3200 is
// recorded and nothing is written. A missing path or array gives 0 without a
// record. Outputs are written as they are found, so a late failure keeps
// the earlier ones.
KN_EXTERN_C int zpathGetPoints(tagZPATH* pPath, const double* pFractions, int n, tagDPOINT* pPoints);
// The same, giving the segment and curve parameter of each position. The path
// is not changed.
KN_EXPORT int zpathGetdTs(const tagZPATH* pPath, const double* pFractions, int n, tagPathdT* pOut);
// The same, giving the point and the tangent (one third of the curve's
// derivative, not normalised) of each position.
KN_EXTERN_C int zpathGetPTVT(tagZPATH* pPath, const double* pFractions, int n, tagDPOINT* pPoints,
                             tagDPOINT* pTangents);

// The largest x where the path crosses the horizontal line through y: 1 with
// *pX set, 0 when there is no crossing (*pX is then -65536.0).
KN_EXTERN_C int zpathMapToXPoint(tagZPATH* pPath, double y, double* pX);
// x at n values of y spread evenly from node 0's y to the last node's y of an
// open path; 0 at the first value without a crossing (its slot holds -65536.0).
KN_EXTERN_C int zpathMapToXPoints(tagZPATH* pPath, int n, double* pX);
// The largest y where the path crosses the vertical line through x.
KN_EXTERN_C int zpathMapToYPoint(tagZPATH* pPath, double x, double* pY);
KN_EXTERN_C int zpathMapToYPoints(tagZPATH* pPath, int n, double* pY);

// Reverses the direction of the path; a closed path keeps node 0 first.
KN_EXTERN_C int zpathReverse(tagZPATH* pPath);

// Intersections of two cubic curves, excluding their end points: their
// parameters on a and on b go to the caller's arrays, each with room for 9
// (two distinct cubics cross at most 9 times; of curves that overlap along a
// stretch, the first 9 crossings found). Returns their number.
KN_EXPORT int BezierIntersect(tagDBEZIER a, tagDBEZIER b, double* pTa, double* pTb);
