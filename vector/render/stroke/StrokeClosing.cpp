/*
 * Finishes a closed stroke at its starting node, where the last piece runs into the first.
 * CloseBorderPath drives the work: it trims the inner edges of both pieces, may let
 * FindClosingCorner cut the last piece's inner edge further, then fills the waiting joint, the
 * last piece's body and the closing joint, in that order. The body has to come after the cuts,
 * because it is scanned from the changed record, and it moves the palette position from the start
 * of the last piece to its end. The two FillClosingJoint routines serve the along mode alone and
 * return at once in the others.
 */
#include "vector/render/stroke/StrokeClosing.h"

#include <algorithm>
#include <cmath>

#include "platform/suite/aemath/AeMath.h"
#include "vector/render/stroke/ScanBody.h"
#include "vector/render/stroke/ScanPolygon.h"
#include "vector/render/stroke/ScanSector.h"
#include "vector/render/stroke/StrokeShape.h"

namespace {

using strokescan::kTiny;
using strokescan::Shape;

enum { kFnCorner = 51, kFnAlong = 52, kFnSplit = 53 };

bool Same(const tagDPOINT& a, const tagDPOINT& b) {
    return std::fabs(a.x - b.x) < kTiny && std::fabs(a.y - b.y) < kTiny;
}
tagDPOINT Mid(const tagDPOINT& a, const tagDPOINT& b) {
    return tagDPOINT{(a.x + b.x) / 2, (a.y + b.y) / 2};
}
double Dist(const tagDPOINT& a, const tagDPOINT& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The crossing of the lines p0-p1 and q0-q1, each handed over as
// a x + b y + c = 0.
bool Cross(const tagDPOINT& p0, const tagDPOINT& p1, const tagDPOINT& q0, const tagDPOINT& q1,
           tagDPOINT* pX) {
    double xy[2];
    if (SolveXYEqu(p1.y - p0.y, p0.x - p1.x, p1.x * p0.y - p0.x * p1.y, q1.y - q0.y, q0.x - q1.x,
                   q1.x * q0.y - q0.x * q1.y, xy) != 1)
        return false;
    *pX = tagDPOINT{xy[0], xy[1]};
    return true;
}

// X lies on the segment from a to b.
bool Between(const tagDPOINT& x, const tagDPOINT& a, const tagDPOINT& b) {
    // Holds for points on the line through a and b, which Cross supplies: the product is negative
    // inside the segment and 0 at its ends. With a at 0 and b at 10, x = 4 gives 4 * -6 = -24,
    // while x = 12 gives 12 * 2 = 24.
    return (x.x - a.x) * (x.x - b.x) + (x.y - a.y) * (x.y - b.y) <= 0;
}

int IndexOf(double position) {
    return strokescan::ToByte(position * 255.0);
}

void ScanAlong(Shape& s, int index, int aa, int soft, HBUF32 hMask, HBUF32 hIndex) {
    if (s.Poly())
        ScanPolygonAlong(s.Poly(), index, aa, soft, hMask, hIndex);
}

// Returns a reference into the record, which lets FindClosingCorner cut the edge in place.
tagDPOINT& EdgeStart(tagBORDSEG* s, int k) {
    return k == 1 ? s->dptAStart : s->dptBStart;
}
tagDPOINT& EdgeEnd(tagBORDSEG* s, int k) {
    return k == 1 ? s->dptAEnd : s->dptBEnd;
}

} // namespace

// The edge stands at a right angle to its cross-section, so the bisector meets the edge's line at
// the half width times the tangent of the angle at J0, which is |M - end| / |J0 - M|. With a half
// width of 5 and a turn of 90 degrees both distances are 3.54 and r is 5. The edge's end and the
// first piece's start must both lie at the half width from J0.
int FindClosingCorner(tagBORDSEG* pLast, const tagBORDSEG* pFirst, int k, double dHalfWidth) {
    const tagDPOINT j0 = pLast->dptCenterEnd;
    tagDPOINT& ls = EdgeStart(pLast, k);
    tagDPOINT& le = EdgeEnd(pLast, k);
    const tagDPOINT fs = k == 1 ? pFirst->dptAStart : pFirst->dptBStart;
    const tagDPOINT m = Mid(le, fs);
    const double d = Dist(j0, m);
    if (d < kTiny)
        return 0;
    // How far back from the edge's end the bisector through J0 and M meets it.
    const double r = Dist(m, le) * dHalfWidth / d;
    tagDPOINT x;
    if (r > Dist(ls, le)) {
        // Beyond the edge's start: the bisector cuts the start cross-section.
        if (!Cross(j0, m, pLast->dptCenterStart, ls, &x))
            return 0;
        // The edge now runs from the cross-section straight to the node, which drops the part of
        // the body beyond the bisector. Both ends change, so x has to be computed first.
        ls = x;
        le = j0;
        return 1;
    }
    if (!Cross(j0, m, ls, le, &x))
        return 0;
    le = x;
    return 2;
}

// T's start is expected on the cross-section between J and F's start, where FindClosingCorner puts
// it when it returns 1. The bevel is cut either on its outer side, leaving four corners, or on the
// side from J to E's end, leaving a triangle.
void FillClosingJointAlong(const tagDPOINT* pJ, const tagBORDEDGE* pE, const tagBORDEDGE* pF,
                           const tagBORDEDGE* pT, int /*nSide*/, double dPosition, double dHalfWidth,
                           int nJoint, int nMiterLimit, int nMode, int bAntiAlias, int bSoftEdge,
                           double /*dSoftWidth*/, HBUF32 hMask, HBUF32 hIndex) {
    if (nMode != STROKE_PALETTE_ALONG)
        return;
    const tagDPOINT& j = *pJ;
    const tagDPOINT& ee = pE->dptEnd;
    const tagDPOINT& fs = pF->dptStart;
    const tagDPOINT& ts = pT->dptStart;
    const tagDPOINT& te = pT->dptEnd;
    if (Same(ee, fs))
        return;
    const int index = IndexOf(dPosition);
    tagDPOINT x;
    switch (nJoint) {
    case 1: {
        if (!Cross(ts, te, ee, fs, &x))
            return;
        if (Between(x, ee, fs)) {
            Shape s({j, ee, x, ts}, kFnAlong, 1);
            ScanAlong(s, index, bAntiAlias, bSoftEdge, hMask, hIndex);
            return;
        }
        if (!Cross(ts, te, j, ee, &x))
            return;
        Shape s({j, x, ts}, kFnAlong, 2);
        ScanAlong(s, index, bAntiAlias, bSoftEdge, hMask, hIndex);
        return;
    }
    case 2: {
        const tagDPOINT m = GetMiterPoint(&j, pE, pF, dHalfWidth, nMiterLimit);
        if (!Cross(ts, te, m, fs, &x))
            return;
        // The mitre's sides are tried from F's start backwards. A crossing between the tip and F's
        // start keeps the tip and gives five corners; one between E's end and the tip cuts the tip
        // off and leaves four.
        if (Between(x, m, fs)) {
            Shape s({j, ee, m, x, ts}, kFnAlong, 3);
            ScanAlong(s, index, bAntiAlias, bSoftEdge, hMask, hIndex);
            return;
        }
        if (!Cross(ts, te, ee, m, &x))
            return;
        if (Between(x, ee, m)) {
            Shape s({j, ee, x, ts}, kFnAlong, 4);
            ScanAlong(s, index, bAntiAlias, bSoftEdge, hMask, hIndex);
            return;
        }
        if (!Cross(ts, te, j, m, &x))
            return;
        Shape s({j, x, ts}, kFnAlong, 5);
        ScanAlong(s, index, bAntiAlias, bSoftEdge, hMask, hIndex);
        return;
    }
    case 0: {
        // The point of T's line beyond T's start at the half width from J.
        const double h = Dist(ts, j), len = Dist(ts, te);
        if (len < kTiny)
            return;
        // T ends at the piece's far node, so the angle at J between T's two ends is a right one
        // and J-ts projects onto T's line with length h * h / len. q is the squared half width
        // less the squared distance of J from that line; s is the step beyond ts as a share of
        // len. For h = 3, len = 5 and a half width of 4, q = 16 - 5.76 = 10.24 and s = (3.2 - 1.8)
        // / 5 = 0.28.
        const double q = dHalfWidth * dHalfWidth - (1 - (h / len) * (h / len)) * h * h;
        const double s = (std::sqrt(std::max(0.0, q)) - h * h / len) / len;
        x = tagDPOINT{ts.x + s * (ts.x - te.x), ts.y + s * (ts.y - te.y)};
        const tagDPOINT dir = Mid(x, ee);
        ScanSectorAlong(&j, &ee, &x, &dir, dHalfWidth, index, bAntiAlias, bSoftEdge, hMask, hIndex);
        // The sector reaches only from E's end to x; this triangle adds the area between J, T's
        // start and x.
        Shape tri({j, ts, x}, kFnAlong, 6);
        ScanAlong(tri, index, bAntiAlias, bSoftEdge, hMask, hIndex);
        return;
    }
    default:
        return;
    }
}

void FillClosingJointSplit(const tagDPOINT* pJ, const tagBORDEDGE* pE, const tagBORDEDGE* pF, int /*nSide*/,
                           double dStartPosition, double dEndPosition, double dHalfWidth, int nJoint,
                           int nMiterLimit, int nMode, int bAntiAlias, int bSoftEdge, double /*dSoftWidth*/,
                           HBUF32 hMask, HBUF32 hIndex) {
    if (nMode != STROKE_PALETTE_ALONG)
        return;
    const tagDPOINT& j = *pJ;
    const tagDPOINT& ee = pE->dptEnd;
    const tagDPOINT& fs = pF->dptStart;
    if (Same(ee, fs))
        return;
    const int startIndex = IndexOf(dStartPosition), endIndex = IndexOf(dEndPosition);
    const tagDPOINT mid = Mid(ee, fs);
    switch (nJoint) {
    case 1: {
        Shape s1({j, fs, mid}, kFnSplit, 1);
        ScanAlong(s1, startIndex, bAntiAlias, bSoftEdge, hMask, hIndex);
        Shape s2({j, ee, mid}, kFnSplit, 2);
        ScanAlong(s2, endIndex, bAntiAlias, bSoftEdge, hMask, hIndex);
        return;
    }
    case 2: {
        const tagDPOINT m = GetMiterPoint(&j, pE, pF, dHalfWidth, nMiterLimit);
        Shape s1({j, fs, m}, kFnSplit, 3);
        ScanAlong(s1, startIndex, bAntiAlias, bSoftEdge, hMask, hIndex);
        Shape s2({j, ee, m}, kFnSplit, 4);
        ScanAlong(s2, endIndex, bAntiAlias, bSoftEdge, hMask, hIndex);
        return;
    }
    case 0: {
        if (Same(mid, j)) {
            // Head-on: one half disc ahead, in the start index.
            const tagDPOINT back = Mid(pF->dptEnd, pE->dptStart);
            // Mirrors the middle of the far ends through J, because the chord's midpoint gives no
            // direction here. With J at (10, 0) and far ends (0, 5) and (0, -5), dir becomes (20,
            // 0).
            const tagDPOINT dir{2 * j.x - back.x, 2 * j.y - back.y};
            ScanSectorAlong(&j, &ee, &fs, &dir, dHalfWidth, startIndex, bAntiAlias, bSoftEdge, hMask, hIndex);
            return;
        }
        // The middle of the arc, on the side of the chord's midpoint.
        const double hw2 = dHalfWidth * dHalfWidth;
        // Half-angle formula: for ends at angles u and v on the circle this is hw2 * (1 + cos(u +
        // v)) / 2, the squared x offset of the arc's middle. Ends at (5, 0) and (0, 5) from J give
        // 12.5, so bx and by are both 3.54. The squares lose the signs, which the chord's midpoint
        // restores, and the clamps keep rounding from making a root's argument negative.
        const double m = std::max(0.0, ((fs.x - j.x) * (ee.x - j.x) + hw2 - (fs.y - j.y) * (ee.y - j.y)) / 2);
        const double bx = std::sqrt(m), by = std::sqrt(std::max(0.0, hw2 - m));
        const tagDPOINT b{j.x + (mid.x > j.x ? bx : -bx), j.y + (mid.y > j.y ? by : -by)};
        const tagDPOINT d1 = Mid(b, ee), d2 = Mid(b, fs);
        ScanSectorAlong(&j, &ee, &b, &d1, dHalfWidth, endIndex, bAntiAlias, bSoftEdge, hMask, hIndex);
        ScanSectorAlong(&j, &fs, &b, &d2, dHalfWidth, startIndex, bAntiAlias, bSoftEdge, hMask, hIndex);
        return;
    }
    default:
        return;
    }
}

void CloseBorderPath(const tagSTROKECALL* pCall, tagBORDSEG* pLast, tagBORDSEG* pFirst,
                     const tagPENDINGJOINT* pPending, double dStartPosition, double* pPosition, int* pbTrim,
                     tagDPOINT* pBody) {
    const tagSTROKECALL& c = *pCall;
    tagBORDSEG& l = *pLast;
    tagBORDSEG& s = *pFirst;
    const tagDPOINT j0 = l.dptCenterEnd;
    const bool along = c.nMode == STROKE_PALETTE_ALONG;
    // Turn side of the last piece towards the first.
    const int inner = BorderInnerSide(&l, &s.dptCenterEnd);
    const int outer = inner == 0 ? 1 : 0;
    const int k = inner + 1;
    // Copied before TrimBorderInner changes the records, since the parallel test below needs the
    // uncut inner edges.
    const tagBORDEDGE li0 = BorderSegEdge(&l, inner), si0 = BorderSegEdge(&s, inner);
    const int r = TrimBorderInner(&l, &s, inner);
    // The corner to cut.
    bool searched = false;
    int corner;
    if (r == -1 && along &&
        Dist(s.dptCenterStart, s.dptCenterEnd) >= Dist(l.dptCenterStart, l.dptCenterEnd)) {
        corner = FindClosingCorner(&l, &s, k, c.dHalfWidth);
        searched = true;
    } else {
        // Parallel inner edges, as in a path that runs straight through its starting node, form no
        // corner, and 0 selects the undivided joint below. A corner that was not searched for gets
        // -1 and is still split in the along mode.
        const double cross = (li0.dptEnd.x - li0.dptStart.x) * (si0.dptEnd.y - si0.dptStart.y) -
                             (li0.dptEnd.y - li0.dptStart.y) * (si0.dptEnd.x - si0.dptStart.x);
        corner = std::fabs(cross) < kTiny ? 0 : -1;
    }
    // The joint before the last piece, cut along the same bisector when the
    // corner reached back across the last piece's start.
    if (pPending && pPending->bValid) {
        const tagPENDINGJOINT& p = *pPending;
        // Runs before the body is filled, while *pPosition is still the position at the start of
        // the last piece. The cut applies only when the bisector passed the start cross-section on
        // the side where this joint lies.
        if (searched && corner == 1 && p.nSide == inner) {
            const tagBORDEDGE t = BorderSegEdge(&l, inner);
            FillClosingJointAlong(&p.dptNode, &p.edgeFirst, &p.edgeSecond, &t, p.nSide, *pPosition,
                                  c.dHalfWidth, p.nJoint, c.nMiterLimit, c.nMode, c.bAntiAlias, c.bSoftEdge,
                                  c.dSoftWidth, c.hMask, c.hIndex);
        } else {
            FillBorderJoint(pCall, &p.dptNode, &p.edgeFirst, &p.edgeSecond, p.nSide, *pPosition, p.nJoint);
        }
    }
    // Uses the trim flag left by the join before, and advances *pPosition to the path's end, which
    // the closing joint then takes.
    FillBorderBody(pCall, &l, pBody, *pbTrim, pPosition);
    // The closing joint between the last and the first piece.
    const tagBORDEDGE e = BorderSegEdge(&l, outer), f = BorderSegEdge(&s, outer);
    if (corner == 0)
        FillBorderJoint(pCall, &j0, &e, &f, inner, *pPosition, c.nJoint);
    else if (along)
        FillClosingJointSplit(&j0, &e, &f, outer, dStartPosition, *pPosition, c.dHalfWidth, c.nJoint,
                              c.nMiterLimit, c.nMode, c.bAntiAlias, c.bSoftEdge, c.dSoftWidth, c.hMask,
                              c.hIndex);
    else
        FillBorderJoint(pCall, &j0, &e, &f, outer, *pPosition, c.nJoint);
    if (r == -1)
        FillInnerPatch(pCall, &l, &s, inner, *pPosition);
    *pbTrim = r != 0 ? 1 : 0;
}
