#pragma once
// Geometry of one segment shared by the engine's modules (not exported): the
// segment's Bezier and power form, evaluation, splitting, nearest points and
// extremes.

#include "vector/paths/PathRecords.h"

namespace pathcore {

// A segment is curved when its start node's next control or its end node's
// previous control is active.
inline bool IsCurve(const tagZNODE& a, const tagZNODE& b) {
    return a.bCtlNext || b.bCtlPrev;
}

// The Bezier of the segment from a to b. For a curve the inactive control
// points of the two ends are first set onto their nodes, in the caller's
// records; a line gets controls at one and two thirds of its length.
tagDBEZIER SegmentBezier(tagZNODE* a, tagZNODE* b);

// Power form c0 + c1 t + c2 t^2 + c3 t^3 of both coordinates: from the Bezier
// for a curve, linear (c2 = c3 = 0) for a line.
void PowerForm(const tagDBEZIER& bz, bool curve, double cx[4], double cy[4]);

// The point at t by repeated linear interpolation.
tagDPOINT BezierPoint(const tagDBEZIER& bz, double t);
inline tagDPOINT Lerp(const tagDPOINT& a, const tagDPOINT& b, double t) {
    return tagDPOINT{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// De Casteljau split at t into the pieces before and after it.
void SplitBezier(const tagDBEZIER& bz, double t, tagDBEZIER* before, tagDBEZIER* after);

// Flatness test of the length measurement: a piece needs splitting while an
// inner control point lies more than a twentieth of the chord off the chord
// line, or more than half a unit off it and that half unit still counts
// beside the chord (a ten-thousandth of it): a curve millions of units long is
// measured to the same relative precision as a small one, in as many pieces.
bool NeedsSplit(const tagDBEZIER& bz);
// The most pieces one curve's length is measured in: the limit of 20 pieces
// waiting bounds the pieces a level, not the levels, so a curve no halving
// makes flat (non-finite offsets) stops here instead of running for hours.
constexpr int kMaxLengthPieces = 1 << 20;
// Arc length by halving until flat, with at most 20 pieces waiting; the sum of
// the chords of the flat pieces, whose number goes to *pieces when given.
KN_EXPORT double BezierLength(const tagDBEZIER& bz, int* pieces = nullptr);

// Parameters 0 <= t <= 1 where the segment with power form cx, cy crosses the
// line through a and b, ascending, into roots (room for 3). Returns their
// number, or -1 when the segment lies on the line.
int LineCrossings(const double cx[4], const double cy[4], const tagDPOINT& a, const tagDPOINT& b,
                  double roots[3]);

// Nearest point of a cubic to q: candidates t = 0, the roots of the degree-5
// distance polynomial in [0, 1], and t = 1; the first strictly nearest wins.
// Returns the distance; *pPoint and *pT receive the point and its parameter.
double NearestOnBezier(const tagDBEZIER& bz, const tagDPOINT& q, tagDPOINT* pPoint, double* pT);
// Nearest point of the line p0-p3 to q, by projection clamped to the ends.
double NearestOnLine(const tagDPOINT& p0, const tagDPOINT& p3, const tagDPOINT& q, tagDPOINT* pPoint,
                     double* pT);

// Parameters strictly inside (0, 1) where the cubic c0 + c1 t + c2 t^2 +
// c3 t^3 has a zero derivative, ascending, into roots (room for 2); their
// number.
int StationaryParams(const double c[4], double roots[2]);

// Widens [lo, hi] by the values at the extremes 0 <= t <= 1 of the cubic c.
void WidenByExtremes(const double c[4], double* lo, double* hi);

double Distance(const tagDPOINT& a, const tagDPOINT& b);

// Places the control point *pCtl of a node at b on the ray from a through b,
// keeping its distance from b: the control then points straight away from a.
// Nothing moves when a and b coincide.
void PointAway(tagDPOINT* pCtl, const tagDPOINT& b, const tagDPOINT& a);
// The same for node b's previous control when it is active, else its next
// control.
void RealignAway(tagZNODE* b, const tagZNODE& a);

} // namespace pathcore
