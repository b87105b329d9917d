/*
 * Computes with single path segments, in two forms. SegmentBezier makes four control points from a
 * pair of nodes, and splitting, length and nearest-point search work on these; PowerForm turns
 * them into polynomials in t, the form that LineCrossings, StationaryParams and WidenByExtremes
 * expect. The functions share no state, but SegmentBezier, PointAway and RealignAway write into
 * records the caller passes.
 */
#include "vector/paths/SegmentMath.h"

#include <cmath>

#include "platform/suite/aemath/AeMath.h"

namespace pathcore {

tagDBEZIER SegmentBezier(tagZNODE* a, tagZNODE* b) {
    tagDBEZIER bz;
    bz.dpt[0] = a->dptNode;
    bz.dpt[3] = b->dptNode;
    if (IsCurve(*a, *b)) {
        if (!a->bCtlNext)
            a->dptCtlNext = a->dptNode;
        if (!b->bCtlPrev)
            b->dptCtlPrev = b->dptNode;
        bz.dpt[1] = a->dptCtlNext;
        bz.dpt[2] = b->dptCtlPrev;
    } else {
        const tagDPOINT& p0 = bz.dpt[0];
        const tagDPOINT& p3 = bz.dpt[3];
        // Controls at the thirds make the cubic run along the line at constant speed, so t is the
        // fraction of the length covered: x from 0 to 9 gets controls at 3 and 6.
        bz.dpt[1] = tagDPOINT{(2.0 * p0.x + p3.x) / 3.0, (2.0 * p0.y + p3.y) / 3.0};
        bz.dpt[2] = tagDPOINT{(p0.x + 2.0 * p3.x) / 3.0, (p0.y + 2.0 * p3.y) / 3.0};
    }
    return bz;
}

void PowerForm(const tagDBEZIER& bz, bool curve, double cx[4], double cy[4]) {
    const tagDPOINT* p = bz.dpt;
    // Writing the linear form directly makes the higher coefficients exactly zero, where the
    // general formula could leave rounding residue that looks like a curve.
    if (!curve) {
        cx[0] = p[0].x;
        cx[1] = p[3].x - p[0].x;
        cy[0] = p[0].y;
        cy[1] = p[3].y - p[0].y;
        cx[2] = cx[3] = cy[2] = cy[3] = 0.0;
        return;
    }
    cx[0] = p[0].x;
    cx[1] = 3.0 * (p[1].x - p[0].x);
    cx[2] = 3.0 * p[0].x - 6.0 * p[1].x + 3.0 * p[2].x;
    cx[3] = p[3].x - p[0].x + 3.0 * p[1].x - 3.0 * p[2].x;
    cy[0] = p[0].y;
    cy[1] = 3.0 * (p[1].y - p[0].y);
    cy[2] = 3.0 * p[0].y - 6.0 * p[1].y + 3.0 * p[2].y;
    cy[3] = p[3].y - p[0].y + 3.0 * p[1].y - 3.0 * p[2].y;
}

tagDPOINT BezierPoint(const tagDBEZIER& bz, double t) {
    const tagDPOINT q0 = Lerp(bz.dpt[0], bz.dpt[1], t);
    const tagDPOINT q1 = Lerp(bz.dpt[1], bz.dpt[2], t);
    const tagDPOINT q2 = Lerp(bz.dpt[2], bz.dpt[3], t);
    return Lerp(Lerp(q0, q1, t), Lerp(q1, q2, t), t);
}

void SplitBezier(const tagDBEZIER& bz, double t, tagDBEZIER* before, tagDBEZIER* after) {
    const tagDPOINT q0 = Lerp(bz.dpt[0], bz.dpt[1], t);
    const tagDPOINT q1 = Lerp(bz.dpt[1], bz.dpt[2], t);
    const tagDPOINT q2 = Lerp(bz.dpt[2], bz.dpt[3], t);
    const tagDPOINT r0 = Lerp(q0, q1, t);
    const tagDPOINT r1 = Lerp(q1, q2, t);
    const tagDPOINT s = Lerp(r0, r1, t);
    // Both pieces are complete before either is stored, so an output may be bz itself. Ordinates
    // 0, 3, 3, 0 split at 0.5 into 0, 1.5, 2.25, 2.25 and 2.25, 2.25, 1.5, 0.
    const tagDBEZIER b{{bz.dpt[0], q0, r0, s}};
    const tagDBEZIER a{{s, r1, q2, bz.dpt[3]}};
    if (before)
        *before = b;
    if (after)
        *after = a;
}

int StationaryParams(const double c[4], double roots[2]) {
    double coef[3];
    tagPOLYNOMIAL deriv{0, coef};
    // Passes on the degree the derivative reports, and a failure counts as having no stationary
    // points.
    if (!GetPolyDeriative(3, c, &deriv))
        return 0;
    double found[2];
    tagROOTS r{0, found};
    FindQuadraticRoot(deriv.nDegree, coef, &r);
    int n = 0;
    for (int i = 0; i < r.nRootNo; ++i)
        if (IsGreat(found[i], 0.0) && IsLess(found[i], 1.0))
            roots[n++] = found[i];
    return n;
}

double Distance(const tagDPOINT& a, const tagDPOINT& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

void PointAway(tagDPOINT* pCtl, const tagDPOINT& b, const tagDPOINT& a) {
    const double len = Distance(b, a);
    // Coinciding points give no direction, and the division below would be by zero.
    if (IsZero(len))
        return;
    // With a at (0, 0), b at (3, 4) and the control 10 away from b, the control lands on (9, 12).
    const double e = Distance(*pCtl, b);
    *pCtl = tagDPOINT{b.x + e * (b.x - a.x) / len, b.y + e * (b.y - a.y) / len};
}

void RealignAway(tagZNODE* b, const tagZNODE& a) {
    PointAway(b->bCtlPrev ? &b->dptCtlPrev : &b->dptCtlNext, b->dptNode, a.dptNode);
}

// A piece whose control points lie within this fraction of its chord off
// the chord is longer than the chord by about the square of it (1e-8).
constexpr double kRelativeFlatness = 1e-4;

bool NeedsSplit(const tagDBEZIER& bz) {
    const tagDPOINT* p = bz.dpt;
    const double dx = p[3].x - p[0].x, dy = p[3].y - p[0].y;
    const double chord = std::hypot(dx, dy);
    double off[2];
    // The offset is taken along the axis in which the chord is shorter, which keeps the slope at
    // most 1. It therefore exceeds the true distance from the chord line by a factor of at most
    // the square root of 2.
    if (std::fabs(dx) > std::fabs(dy) && std::fabs(dx) >= 1e-8) {
        for (int k = 0; k < 2; ++k) {
            off[k] = std::fabs(p[0].y + (p[k + 1].x - p[0].x) * dy / dx - p[k + 1].y);
            // Coordinates beyond 1e154 overflow the product: the slope
            // first (it is at most 1 here) keeps the offset finite.
            if (!std::isfinite(off[k]))
                off[k] = std::fabs(p[0].y + (p[k + 1].x - p[0].x) * (dy / dx) - p[k + 1].y);
        }
    } else if (std::fabs(dy) >= std::fabs(dx) && std::fabs(dy) >= 1e-8) {
        for (int k = 0; k < 2; ++k) {
            off[k] = std::fabs(p[0].x + (p[k + 1].y - p[0].y) * dx / dy - p[k + 1].x);
            if (!std::isfinite(off[k]))
                off[k] = std::fabs(p[0].x + (p[k + 1].y - p[0].y) * (dx / dy) - p[k + 1].x);
        }
    } else {
        // The ends practically coincide, so there is no chord line to measure from. A loop must
        // still be split, since its chord would give a length near zero; only controls that also
        // sit on the start make it a point.
        for (int k = 1; k <= 2; ++k)
            if (std::fabs(p[k].x - p[0].x) >= 1e-8 || std::fabs(p[k].y - p[0].y) >= 1e-8)
                return true;
        return false;
    }
    // The effective limit is a twentieth of the chord below 10 units, half a unit from 10 to 5000,
    // and a ten-thousandth of the chord beyond: 0.2 for a chord of 4, 0.5 for 100, and 100 for
    // 1000000.
    for (double o : off)
        if (o > 0.05 * chord || (o > 0.5 && o > kRelativeFlatness * chord))
            return true;
    return false;
}

double BezierLength(const tagDBEZIER& bz, int* pieces) {
    tagDBEZIER stack[20];
    int waiting = 0;
    tagDBEZIER cur = bz;
    double length = 0.0;
    int measured = 0;
    for (;;) {
        // The bound on waiting is also the size of the stack. With the stack full or the piece
        // limit reached, a piece is measured by its chord even if it is not flat, so the loop
        // still ends.
        if (waiting < 20 && measured < kMaxLengthPieces && NeedsSplit(cur)) {
            tagDBEZIER left, right;
            SplitBezier(cur, 0.5, &left, &right);
            stack[waiting++] = right;
            cur = left;
        } else {
            length += Distance(cur.dpt[0], cur.dpt[3]);
            ++measured;
            // Takes the latest right half, so pieces are measured from start to end; the count
            // falls below zero once none is left. A curve split once is measured as left, then
            // right, and stops with measured = 2.
            if (--waiting < 0)
                break;
            cur = stack[waiting];
        }
    }
    if (pieces)
        *pieces = measured;
    return length;
}

int LineCrossings(const double cx[4], const double cy[4], const tagDPOINT& a, const tagDPOINT& b,
                  double roots[3]) {
    // (ya - yb) x(t) + (xb - xa) y(t) - (ya (xb - xa) + xa (ya - yb)) = 0
    double k[4];
    // Puts x(t) and y(t) into the equation of the line. For the line through (0, 1) and (1, 1)
    // this leaves y(t) - 1.
    for (int i = 0; i < 4; ++i)
        k[i] = (a.y - b.y) * cx[i] + (b.x - a.x) * cy[i];
    k[0] -= a.y * (b.x - a.x) + a.x * (a.y - b.y);
    // Also the result when a and b coincide, because each coefficient then vanishes.
    if (IsZero(k[0]) && IsZero(k[1]) && IsZero(k[2]) && IsZero(k[3]))
        return -1;
    double found[3];
    tagROOTS r{0, found};
    FindCubicRoot(3, k, &r);
    int n = 0;
    // Limits only the position on the segment; the line through a and b is endless, so a crossing
    // may lie outside the stretch between them. A root beyond 0 or 1 by less than the tolerance is
    // kept as found, not clamped.
    for (int i = 0; i < r.nRootNo; ++i)
        if (!IsLess(found[i], 0.0) && !IsGreat(found[i], 1.0))
            roots[n++] = found[i];
    return n;
}

double NearestOnBezier(const tagDBEZIER& bz, const tagDPOINT& q, tagDPOINT* pPoint, double* pT) {
    // Weights for multiplying a cubic by a quadratic in Bezier form: entry [j][i] is C(3,i) C(2,j)
    // / C(5,i+j), for example 3 * 2 / 10 = 0.6 at i = j = 1.
    static const double z[3][4] = {{1.0, 0.6, 0.3, 0.1}, {0.4, 0.6, 0.6, 0.4}, {0.1, 0.3, 0.6, 1.0}};
    tagDPOINT c[4], d[3];
    for (int i = 0; i < 4; ++i)
        c[i] = tagDPOINT{bz.dpt[i].x - q.x, bz.dpt[i].y - q.y};
    for (int j = 0; j < 3; ++j)
        d[j] = tagDPOINT{3.0 * (bz.dpt[j + 1].x - bz.dpt[j].x), 3.0 * (bz.dpt[j + 1].y - bz.dpt[j].y)};
    double w[6] = {0, 0, 0, 0, 0, 0};
    // At a nearest inner point the vector from q is at right angles to the tangent, so their dot
    // product is zero. Here c holds the curve relative to q, d its derivative, and w the degree-5
    // Bezier coefficients of the product.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            w[i + j] += (c[i].x * d[j].x + c[i].y * d[j].y) * z[j][i];
    double roots[5];
    tagROOTS r{0, roots};
    FindDegree5BezierRoot(6, w, &r);

    // t = 1 is a candidate of its own: the end point is often the nearest
    // point, and the distance polynomial need not vanish there.
    double cand[7];
    int n = 0;
    cand[n++] = 0.0;
    for (int i = 0; i < r.nRootNo; ++i)
        cand[n++] = roots[i];
    cand[n++] = 1.0;

    double best = -1.0, bestT = 0.0;
    tagDPOINT bestPt = bz.dpt[0];
    for (int i = 0; i < n; ++i) {
        const tagDPOINT p = BezierPoint(bz, cand[i]);
        const double dist = Distance(p, q);
        // A negative best means that no candidate has been taken yet; on a tie the earlier one
        // stays.
        if (best < 0.0 || dist < best) {
            best = dist;
            bestT = cand[i];
            bestPt = p;
        }
    }
    if (pPoint)
        *pPoint = bestPt;
    if (pT)
        *pT = bestT;
    return best;
}

double NearestOnLine(const tagDPOINT& p0, const tagDPOINT& p3, const tagDPOINT& q, tagDPOINT* pPoint,
                     double* pT) {
    const double dx = p3.x - p0.x, dy = p3.y - p0.y;
    const double len2 = dx * dx + dy * dy;
    double t;
    tagDPOINT p;
    // The test is on the squared length, so a line counts as a point only when its square is
    // within the tolerance.
    if (IsZero(len2)) {
        t = 0.0;
        p = p0;
    } else {
        // For the line from (0, 0) to (10, 0) and q at (4, 3), t is 40 / 100 = 0.4, the point is
        // (4, 0) and the distance 3.
        t = ((q.x - p0.x) * dx + (q.y - p0.y) * dy) / len2;
        if (t <= 0.0) {
            t = 0.0;
            p = p0;
        } else if (t >= 1.0) {
            t = 1.0;
            p = p3;
        } else {
            p = tagDPOINT{p0.x + t * dx, p0.y + t * dy};
        }
    }
    if (pPoint)
        *pPoint = p;
    if (pT)
        *pT = t;
    return Distance(p, q);
}

// Only widens, so the caller must set lo and hi beforehand, for instance to the values at the two
// ends; they stay as they are if the derivative fails.
void WidenByExtremes(const double c[4], double* lo, double* hi) {
    double dc[3];
    tagPOLYNOMIAL d{2, dc};
    if (!GetPolyDeriative(3, c, &d))
        return;
    double roots[2];
    tagROOTS r{0, roots};
    FindQuadraticRoot(2, dc, &r);
    for (int i = 0; i < r.nRootNo; ++i) {
        if (roots[i] < 0.0 || roots[i] > 1.0)
            continue;
        const double v = PolyValue(3, c, roots[i]);
        if (v < *lo)
            *lo = v;
        if (v > *hi)
            *hi = v;
    }
}

} // namespace pathcore
