/*
 * Builds and fills the parts of a stroked border: piece bodies, joints between pieces and caps at
 * open ends. JoinBorderPieces is the central step: it makes the record of the next piece, trims
 * the inner edges of both neighbours, fills the earlier body and then fills or postpones the joint
 * on the outer side. Each piece therefore stays unfilled until its successor is known. The joint
 * and cap routines reduce their shape to polygons or circle sectors and pass them to a scan
 * routine, chosen by the palette mode where there is one. The trim flag and the palette position
 * travel from one join to the next through the caller's pointers.
 */
#include "vector/render/stroke/StrokeJoints.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/suite/aemath/AeMath.h"
#include "vector/render/stroke/ScanBody.h"
#include "vector/render/stroke/ScanPolygon.h"
#include "vector/render/stroke/ScanSector.h"
#include "vector/render/stroke/ScanSupport.h"
#include "vector/render/stroke/StrokeShape.h"

namespace {

using strokescan::kTiny;
using strokescan::Shape;

// Passed to Shape together with a number that is different at each place using the same code.
enum { kFnJointPure = 31, kFnJointPalette = 32, kFnCapPure = 33, kFnCapPalette = 34 };

bool Same(const tagDPOINT& a, const tagDPOINT& b) {
    return std::fabs(a.x - b.x) < kTiny && std::fabs(a.y - b.y) < kTiny;
}
tagDPOINT Mid(const tagDPOINT& a, const tagDPOINT& b) {
    return tagDPOINT{(a.x + b.x) / 2, (a.y + b.y) / 2};
}
double Side(const tagDPOINT& a, double dx, double dy, const tagDPOINT& p) {
    // Cross product of the line's direction with the vector from a to p. Its sign tells the side
    // of the line, and it is 0 on the line.
    return dx * (p.y - a.y) - dy * (p.x - a.x);
}

// The offset point at distance d from p across the line through p with
// direction (dx, dy), on the other side of that line than q.
tagDPOINT PushAway(const tagDPOINT& p, double dx, double dy, double d, const tagDPOINT& q) {
    tagDPOINT a, b;
    GetOffsetPoints(&p, dx, dy, d, &a, &b);
    // Opposite signs mean opposite sides. If q lies on the line itself the product is 0 and b is
    // returned, so callers pass a q that is clearly off the line.
    const double sq = Side(p, dx, dy, q);
    return Side(p, dx, dy, a) * sq < 0 ? a : b;
}

} // namespace

tagDPOINT GetMiterPoint(const tagDPOINT* pJ, const tagBORDEDGE* pE, const tagBORDEDGE* pF, double dHalfWidth,
                        int nMiterLimit) {
    const tagDPOINT& j = *pJ;
    const tagBORDEDGE& e = *pE;
    const tagBORDEDGE& f = *pF;
    const double hw = dHalfWidth;
    const int limit = nMiterLimit;
    const double reach = limit * hw;
    double xy[2];
    // Each edge becomes a x + b y + c = 0. The edge from (0, 5) to (10, 5) gives a = 0, b = -10
    // and c = 50, which is y = 5.
    const double a1 = e.dptEnd.y - e.dptStart.y, b1 = e.dptStart.x - e.dptEnd.x;
    const double c1 = e.dptEnd.x * e.dptStart.y - e.dptStart.x * e.dptEnd.y;
    const double a2 = f.dptEnd.y - f.dptStart.y, b2 = f.dptStart.x - f.dptEnd.x;
    const double c2 = f.dptEnd.x * f.dptStart.y - f.dptStart.x * f.dptEnd.y;
    // Without a single crossing, as for a head-on turn, the tip is placed straight ahead of J
    // along E at the full reach. An edge E without length has no direction, and J itself is
    // returned.
    if (SolveXYEqu(a1, b1, c1, a2, b2, c2, xy) != 1) {
        const double dx = e.dptEnd.x - e.dptStart.x, dy = e.dptEnd.y - e.dptStart.y;
        const double len = std::hypot(dx, dy);
        if (!(len > 0))
            return j;
        return tagDPOINT{j.x + reach * dx / len, j.y + reach * dy / len};
    }
    tagDPOINT m{xy[0], xy[1]};
    const double dist = std::hypot(m.x - j.x, m.y - j.y);
    // A tip that is too far away is pulled back towards J and not replaced by a bevel. With a half
    // width of 5 and a limit of 4 the reach is 20, so a crossing at distance 50 moves in by the
    // factor 0.4.
    if (dist > reach) {
        m.x = j.x + (m.x - j.x) * reach / dist;
        m.y = j.y + (m.y - j.y) * reach / dist;
    }
    return m;
}

namespace {

int IndexOf(double position) {
    return strokescan::ToByte(position * 255.0);
}

// The polygon scan of a palette mode.
void ScanPalettePolygon(const tagBORDPOLY* poly, int nMode, int nIndex, int nSide, int aa, int soft,
                        HBUF32 hMask, HBUF32 hIndex, HBUF32 hScratch) {
    if (!poly)
        return;
    switch (nMode) {
    case STROKE_PALETTE_ALONG:
        ScanPolygonAlong(poly, nIndex, aa, soft, hMask, hIndex);
        break;
    case STROKE_PALETTE_OUTWARD:
        ScanPolygonOutward(poly, nSide, aa, soft, hMask, hIndex, hScratch);
        break;
    case STROKE_PALETTE_SYMMETRIC:
        ScanPolygonSymmetric(poly, aa, soft, hMask, hIndex);
        break;
    default:
        break;
    }
}

// The sector scan of a palette mode.
void ScanPaletteSector(const tagDPOINT& c, const tagDPOINT& a, const tagDPOINT& b, const tagDPOINT& m,
                       double r, int nMode, int nIndex, int bReversal, int nSide, int aa, int soft,
                       HBUF32 hMask, HBUF32 hIndex, HBUF32 hScratch) {
    switch (nMode) {
    case STROKE_PALETTE_ALONG:
        ScanSectorAlong(&c, &a, &b, &m, r, nIndex, aa, soft, hMask, hIndex);
        break;
    case STROKE_PALETTE_OUTWARD:
        ScanSectorOutward(&c, &a, &b, &m, r, bReversal, nSide, aa, soft, hMask, hIndex, hScratch);
        break;
    case STROKE_PALETTE_SYMMETRIC:
        ScanSectorSymmetric(&c, &a, &b, &m, r, aa, soft, hMask, hIndex);
        break;
    default:
        break;
    }
}

// The bevel pushed forward by the soft-edge width: E's end moved on along E
// and F's start moved back along F, meeting where the two pushes cross.
// Returns the number of points written to pts (4 or 5), point 0 being J.
int SoftBevel(const tagDPOINT& j, const tagBORDEDGE& e, const tagBORDEDGE& f, double softWidth,
              tagDPOINT pts[5], tagDPOINT* pE2, tagDPOINT* pF2) {
    // The direction passed is that of the cross-section from the edge's end to J, so the push runs
    // along the edge itself, and naming the edge's other end as the point to avoid makes it go
    // forward.
    const tagDPOINT e2 = PushAway(e.dptEnd, j.x - e.dptEnd.x, j.y - e.dptEnd.y, softWidth, e.dptStart);
    const tagDPOINT f2 = PushAway(f.dptStart, j.x - f.dptStart.x, j.y - f.dptStart.y, softWidth, f.dptEnd);
    *pE2 = e2;
    *pF2 = f2;
    // ClipOffsetEdges works on copies, so *pE2 and *pF2 keep the full pushes, which the palette
    // bevel needs for a head-on turn.
    tagDPOINT es = e.dptEnd, ee = e2, fs = f2, fe = f.dptStart;
    if (ClipOffsetEdges(&es, &ee, &fs, &fe) == 1) {
        pts[0] = j;
        pts[1] = e.dptEnd;
        pts[2] = ee;
        pts[3] = f.dptStart;
        return 4;
    }
    pts[0] = j;
    pts[1] = e.dptEnd;
    pts[2] = e2;
    pts[3] = f2;
    pts[4] = f.dptStart;
    return 5;
}

// The two cap points pushed outward by depth, away from the far centre g.
void PushCap(const tagDPOINT& a, const tagDPOINT& b, const tagDPOINT& g, double depth, tagDPOINT* pA2,
             tagDPOINT* pB2) {
    // The cap points span the cross-section, so pushing across their line moves both along the
    // centre line.
    const double dx = a.x - b.x, dy = a.y - b.y;
    *pA2 = PushAway(a, dx, dy, depth, g);
    *pB2 = PushAway(b, dx, dy, depth, g);
}

} // namespace

void FillJointPure(const tagDPOINT* pJ, const tagBORDEDGE* pE, const tagBORDEDGE* pF, double dHalfWidth,
                   int nJoint, int nMiterLimit, int bAntiAlias, int bSoftEdge, double dSoftWidth,
                   HBUF32 hMask) {
    const tagDPOINT& j = *pJ;
    const tagBORDEDGE& e = *pE;
    const tagBORDEDGE& f = *pF;
    // Edges that meet leave no wedge.
    if (Same(e.dptEnd, f.dptStart))
        return;
    const tagDPOINT mid = Mid(e.dptEnd, f.dptStart);
    switch (nJoint) {
    case 0: {
        // Head-on (180 degrees): the half disc straight ahead of the previous piece.
        tagDPOINT dir = mid;
        // On a head-on turn the chord's midpoint falls on J and can't tell which half of the
        // circle to fill. For J at (10, 0), E starting at (0, 5) and F ending at (0, -5), back is
        // (0, 0) and dir is (20, 0), ahead of the previous piece.
        if (Same(mid, j)) {
            const tagDPOINT back = Mid(e.dptStart, f.dptEnd);
            dir = tagDPOINT{2 * j.x - back.x, 2 * j.y - back.y};
        }
        ScanSectorPure(&j, &e.dptEnd, &f.dptStart, &dir, dHalfWidth, bAntiAlias, bSoftEdge, hMask);
        break;
    }
    case 1: {
        if (!bSoftEdge) {
            Shape s({j, e.dptEnd, f.dptStart}, kFnJointPure, 1);
            if (s.Poly())
                ScanPolygonPure(s.Poly(), bAntiAlias, bSoftEdge, hMask);
            break;
        }
        // A soft edge needs room beyond the bevel to fade out, so the shape is extended by the
        // soft width.
        tagDPOINT pts[5], e2, f2;
        const int n = SoftBevel(j, e, f, dSoftWidth, pts, &e2, &f2);
        Shape s = n == 4 ? Shape({pts[0], pts[1], pts[2], pts[3]}, kFnJointPure, 2)
                         : Shape({pts[0], pts[1], pts[2], pts[3], pts[4]}, kFnJointPure, 3);
        if (s.Poly())
            ScanPolygonPure(s.Poly(), bAntiAlias, bSoftEdge, hMask);
        break;
    }
    case 2: {
        const tagDPOINT m = GetMiterPoint(&j, &e, &f, dHalfWidth, nMiterLimit);
        Shape s({j, e.dptEnd, m, f.dptStart}, kFnJointPure, 4);
        if (s.Poly())
            ScanPolygonPure(s.Poly(), bAntiAlias, bSoftEdge, hMask);
        break;
    }
    default:
        break;
    }
}

void FillJointPalette(const tagDPOINT* pJ, const tagBORDEDGE* pE, const tagBORDEDGE* pF, int nSide,
                      double dPosition, double dHalfWidth, int nJoint, int nMiterLimit, int nMode,
                      int bAntiAlias, int bSoftEdge, double dSoftWidth, HBUF32 hMask, HBUF32 hIndex,
                      HBUF32 hScratch) {
    const tagDPOINT& j = *pJ;
    const tagBORDEDGE& e = *pE;
    const tagBORDEDGE& f = *pF;
    if (Same(e.dptEnd, f.dptStart))
        return;
    const tagDPOINT mid = Mid(e.dptEnd, f.dptStart);
    const bool reversal = Same(mid, j);
    // Only the along mode takes its colour from this index; the other modes work theirs out from
    // the shape.
    const int index = IndexOf(dPosition);
    const int other = nSide == 0 ? 1 : 0;
    switch (nJoint) {
    case 0: {
        tagDPOINT dir = mid;
        if (reversal) {
            const tagDPOINT back = Mid(e.dptStart, f.dptEnd);
            dir = tagDPOINT{2 * j.x - back.x, 2 * j.y - back.y};
        }
        ScanPaletteSector(j, e.dptEnd, f.dptStart, dir, dHalfWidth, nMode, index, reversal ? 1 : 0, nSide,
                          bAntiAlias, bSoftEdge, hMask, hIndex, hScratch);
        break;
    }
    case 1: {
        if (!(bSoftEdge && dSoftWidth > kTiny)) {
            // J lies on the line between the two edge ends here, so the triangle would have no
            // area.
            if (reversal)
                break;
            Shape s({j, e.dptEnd, f.dptStart}, kFnJointPalette, 1);
            ScanPalettePolygon(s.Poly(), nMode, index, nSide, bAntiAlias, bSoftEdge, hMask, hIndex, hScratch);
            break;
        }
        tagDPOINT pts[5], e2, f2;
        const int n = SoftBevel(j, e, f, dSoftWidth, pts, &e2, &f2);
        if (reversal && nMode == STROKE_PALETTE_OUTWARD) {
            // Each half of the head-on bevel runs outward towards its own side.
            const tagDPOINT m = Mid(e2, f2);
            Shape h1({j, m, e2, e.dptEnd}, kFnJointPalette, 2);
            if (h1.Poly())
                ScanHalfPolygonOutward(h1.Poly(), nSide, bAntiAlias, bSoftEdge, hMask, hIndex, hScratch);
            Shape h2({j, m, f2, f.dptStart}, kFnJointPalette, 3);
            if (h2.Poly())
                ScanHalfPolygonOutward(h2.Poly(), other, bAntiAlias, bSoftEdge, hMask, hIndex, hScratch);
            break;
        }
        // Head-on pushes run parallel and have no crossing, so the five-corner outline with both
        // full pushes is used. With J at (10, 0), a half width of 5 and a soft width of 2 it is a
        // strip from x = 10 to x = 12.
        Shape s = (n == 4 && !reversal) ? Shape({pts[0], pts[1], pts[2], pts[3]}, kFnJointPalette, 4)
                                        : Shape({j, e.dptEnd, e2, f2, f.dptStart}, kFnJointPalette, 5);
        ScanPalettePolygon(s.Poly(), nMode, index, nSide, bAntiAlias, bSoftEdge, hMask, hIndex, hScratch);
        break;
    }
    case 2: {
        const tagDPOINT m = GetMiterPoint(&j, &e, &f, dHalfWidth, nMiterLimit);
        // A head-on turn shows both sides of the stroke at the tip, so the mitre is divided at J-M
        // and each triangle runs outward on its own side.
        if (reversal && nMode == STROKE_PALETTE_OUTWARD) {
            Shape t1({j, e.dptEnd, m}, kFnJointPalette, 6);
            if (t1.Poly())
                ScanPolygonOutward(t1.Poly(), nSide, bAntiAlias, bSoftEdge, hMask, hIndex, hScratch);
            Shape t2({j, f.dptStart, m}, kFnJointPalette, 7);
            if (t2.Poly())
                ScanPolygonOutward(t2.Poly(), other, bAntiAlias, bSoftEdge, hMask, hIndex, hScratch);
            break;
        }
        Shape s({j, e.dptEnd, m, f.dptStart}, kFnJointPalette, 8);
        ScanPalettePolygon(s.Poly(), nMode, index, nSide, bAntiAlias, bSoftEdge, hMask, hIndex, hScratch);
        break;
    }
    default:
        break;
    }
}

void FillCapPure(const tagBORDSEG* pSeg, const tagDPOINT* pA, const tagDPOINT* pB, double dHalfWidth,
                 int bStart, int nCap, int bAntiAlias, int bSoftEdge, double dSoftWidth, HBUF32 hMask) {
    const tagDPOINT c = bStart ? pSeg->dptCenterStart : pSeg->dptCenterEnd;
    const tagDPOINT g = bStart ? pSeg->dptCenterEnd : pSeg->dptCenterStart;
    if (nCap == 0) {
        // pA, pB and c lie on one line, so the direction of the half disc comes from mirroring the
        // far centre g through c.
        const tagDPOINT dir{2 * c.x - g.x, 2 * c.y - g.y};
        ScanSectorPure(&c, pA, pB, &dir, dHalfWidth, bAntiAlias, bSoftEdge, hMask);
        return;
    }
    // Kind 1 extends the stroke by the half width. Kind 2 adds only the soft width, and nothing at
    // all without a soft edge, so the stroke then stops at the end point. With the cap at (0, 0),
    // the far centre at (10, 0) and a half width of 5, kind 1 puts the pushed corners at x = -5.
    if (nCap != 1 && !(nCap == 2 && bSoftEdge))
        return;
    tagDPOINT a2, b2;
    PushCap(*pA, *pB, g, nCap == 1 ? dHalfWidth : dSoftWidth, &a2, &b2);
    Shape s({c, *pA, a2, b2, *pB}, kFnCapPure, 1);
    if (s.Poly())
        ScanPolygonPure(s.Poly(), bAntiAlias, bSoftEdge, hMask);
}

void FillCapPalette(const tagBORDSEG* pSeg, const tagDPOINT* pA, const tagDPOINT* pB, double dHalfWidth,
                    int bStart, double dPosition, int nCap, int nMode, int bAntiAlias, int bSoftEdge,
                    double dSoftWidth, HBUF32 hMask, HBUF32 hIndex, HBUF32 hScratch) {
    const tagDPOINT c = bStart ? pSeg->dptCenterStart : pSeg->dptCenterEnd;
    const tagDPOINT g = bStart ? pSeg->dptCenterEnd : pSeg->dptCenterStart;
    const int index = IndexOf(dPosition);
    if (nCap == 0) {
        const tagDPOINT dir{2 * c.x - g.x, 2 * c.y - g.y};
        // A round cap is a half disc just like a head-on joint, so it is scanned with the reversal
        // flag set.
        ScanPaletteSector(c, *pA, *pB, dir, dHalfWidth, nMode, index, 1, 0, bAntiAlias, bSoftEdge, hMask,
                          hIndex, hScratch);
        return;
    }
    if (nCap != 1 && !(nCap == 2 && bSoftEdge))
        return;
    tagDPOINT a2, b2;
    PushCap(*pA, *pB, g, nCap == 1 ? dHalfWidth : dSoftWidth, &a2, &b2);
    const tagDPOINT m = Mid(a2, b2);
    // Two halves, one per side of the centre line.
    switch (nMode) {
    case STROKE_PALETTE_ALONG: {
        Shape h1({c, m, a2, *pA}, kFnCapPalette, 1);
        if (h1.Poly())
            ScanPolygonAlong(h1.Poly(), index, bAntiAlias, bSoftEdge, hMask, hIndex);
        Shape h2({c, m, b2, *pB}, kFnCapPalette, 2);
        if (h2.Poly())
            ScanPolygonAlong(h2.Poly(), index, bAntiAlias, bSoftEdge, hMask, hIndex);
        break;
    }
    case STROKE_PALETTE_OUTWARD: {
        Shape h1({c, m, a2, *pA}, kFnCapPalette, 3);
        if (h1.Poly())
            ScanHalfPolygonOutward(h1.Poly(), 0, bAntiAlias, bSoftEdge, hMask, hIndex, hScratch);
        Shape h2({c, m, b2, *pB}, kFnCapPalette, 4);
        if (h2.Poly())
            ScanHalfPolygonOutward(h2.Poly(), 1, bAntiAlias, bSoftEdge, hMask, hIndex, hScratch);
        break;
    }
    case STROKE_PALETTE_SYMMETRIC: {
        // The symmetric halves list their corners in the opposite direction from the other modes:
        // the edge after c runs across the stroke to the cap point and not ahead to m.
        Shape h1({c, *pA, a2, m}, kFnCapPalette, 5);
        if (h1.Poly())
            ScanPolygonSymmetric(h1.Poly(), bAntiAlias, bSoftEdge, hMask, hIndex);
        Shape h2({c, *pB, b2, m}, kFnCapPalette, 6);
        if (h2.Poly())
            ScanPolygonSymmetric(h2.Poly(), bAntiAlias, bSoftEdge, hMask, hIndex);
        break;
    }
    default:
        break;
    }
}

// Both ends are offset with the same direction, so the two edges start out parallel to the centre
// line and equally long. Start and end must differ, since the direction comes from them;
// ChordStroker drops shorter chords for this reason.
tagBORDSEG MakeBorderSeg(const tagDPOINT* pStart, const tagDPOINT* pEnd, double dHalfWidth) {
    tagBORDSEG s{};
    s.dptCenterStart = *pStart;
    s.dptCenterEnd = *pEnd;
    const double dx = pEnd->x - pStart->x, dy = pEnd->y - pStart->y;
    GetOffsetPoints(pStart, dx, dy, dHalfWidth, &s.dptAStart, &s.dptBStart);
    GetOffsetPoints(pEnd, dx, dy, dHalfWidth, &s.dptAEnd, &s.dptBEnd);
    s.bAValid = s.bBValid = 1;
    return s;
}

// The six points go once round the piece, up side A and back down side B, with the two centre
// points between the sides. pBody is the caller's buffer with room for BORDER_BODY_POINTS points
// and is overwritten on each call.
void FillBorderBody(const tagSTROKECALL* pCall, const tagBORDSEG* pSeg, tagDPOINT* pBody, int bAdd,
                    double* pPosition) {
    pBody[0] = pSeg->dptCenterStart;
    pBody[1] = pSeg->dptAStart;
    pBody[2] = pSeg->dptAEnd;
    pBody[3] = pSeg->dptCenterEnd;
    pBody[4] = pSeg->dptBEnd;
    pBody[5] = pSeg->dptBStart;
    const tagBORDPOLY body{pBody, BORDER_BODY_POINTS};
    // The scan receives the position at the start of the piece and returns the piece's share, so
    // afterwards *pPosition is the position at its end.
    if (pCall->bPalette)
        *pPosition += ScanBodyPalette(&body, *pPosition, pCall->dTotalLength, pCall->dHalfWidth, pCall->nMode,
                                      pCall->bAntiAlias, pCall->bSoftEdge, pCall->hMask, pCall->hIndex,
                                      pCall->hScratch, bAdd);
    else
        ScanBodyPure(&body, pCall->dHalfWidth, pCall->bAntiAlias, pCall->bSoftEdge, pCall->hMask, bAdd);
}

tagBORDEDGE BorderSegEdge(const tagBORDSEG* pSeg, int nSide) {
    tagBORDEDGE e = nSide == 0 ? tagBORDEDGE{pSeg->dptAStart, pSeg->dptAEnd}
                               : tagBORDEDGE{pSeg->dptBStart, pSeg->dptBEnd};
    // An edge that the trimming shrank to a point has lost its direction, which mitres and head-on
    // joints need. The start is rebuilt by going back the length of the centre line: for a centre
    // line from (0, 0) to (10, 0) and an edge collapsed at (4, 5) the result runs from (-6, 5) to
    // (4, 5).
    if (!(nSide == 0 ? pSeg->bAValid : pSeg->bBValid)) {
        e.dptStart.x = e.dptEnd.x + (pSeg->dptCenterStart.x - pSeg->dptCenterEnd.x);
        e.dptStart.y = e.dptEnd.y + (pSeg->dptCenterStart.y - pSeg->dptCenterEnd.y);
    }
    return e;
}

// Takes the cross product of the way back along the previous piece and the way on to pFar. For a
// piece from (0, 0) to (10, 0), pFar at (10, 10) gives -100 and side 0, while (10, -10) gives 100
// and side 1. Pieces in one line, straight on or head-on, give 0 and so side 0.
int BorderInnerSide(const tagBORDSEG* pPrev, const tagDPOINT* pFar) {
    const tagDPOINT& c = pPrev->dptCenterEnd;
    const double ux = pPrev->dptCenterStart.x - c.x, uy = pPrev->dptCenterStart.y - c.y;
    const double wx = pFar->x - c.x, wy = pFar->y - c.y;
    return ux * wy - uy * wx > 0 ? 1 : 0;
}

void FillBorderJoint(const tagSTROKECALL* pCall, const tagDPOINT* pJ, const tagBORDEDGE* pE,
                     const tagBORDEDGE* pF, int nSide, double dPosition, int nJoint) {
    if (pCall->bPalette)
        FillJointPalette(pJ, pE, pF, nSide, dPosition, pCall->dHalfWidth, nJoint, pCall->nMiterLimit,
                         pCall->nMode, pCall->bAntiAlias, pCall->bSoftEdge, pCall->dSoftWidth, pCall->hMask,
                         pCall->hIndex, pCall->hScratch);
    else
        FillJointPure(pJ, pE, pF, pCall->dHalfWidth, nJoint, pCall->nMiterLimit, pCall->bAntiAlias,
                      pCall->bSoftEdge, pCall->dSoftWidth, pCall->hMask);
}

// Changes both records in place through pointers to the chosen side, so it has to run before
// either body is filled. The result of ClipOffsetEdges is handed on; callers tell 0, -1 and other
// values apart.
int TrimBorderInner(tagBORDSEG* pPrev, tagBORDSEG* pNext, int nInner) {
    tagBORDSEG& p = *pPrev;
    tagBORDSEG& n = *pNext;
    tagDPOINT* ps = nInner == 0 ? &p.dptAStart : &p.dptBStart;
    tagDPOINT* pe = nInner == 0 ? &p.dptAEnd : &p.dptBEnd;
    tagDPOINT* ns = nInner == 0 ? &n.dptAStart : &n.dptBStart;
    tagDPOINT* ne = nInner == 0 ? &n.dptAEnd : &n.dptBEnd;
    const int r = ClipOffsetEdges(ps, pe, ns, ne);
    // The flag is cleared for an edge without length, so that BorderSegEdge rebuilds its direction
    // from the centre line. It is not set again here, so an edge that collapsed at one node is
    // still marked at the next.
    if (Same(*ps, *pe))
        (nInner == 0 ? p.bAValid : p.bBValid) = 0;
    if (Same(*ns, *ne))
        (nInner == 0 ? n.bAValid : n.bBValid) = 0;
    return r;
}

namespace {

// Both parameters of the crossing of the lines p0-p1 and q0-q1 within 0..1.
bool CrossesWithin(const tagDPOINT& p0, const tagDPOINT& p1, const tagDPOINT& q0, const tagDPOINT& q1) {
    double s, t;
    return IntersectLines(&p0, &p1, &q0, &q1, &s, &t) && s >= 0 && s <= 1 && t >= 0 && t <= 1;
}

} // namespace

void FillInnerPatch(const tagSTROKECALL* pCall, const tagBORDSEG* pPrev, const tagBORDSEG* pNext, int nInner,
                    double dPosition) {
    const tagBORDSEG& p = *pPrev;
    const tagBORDSEG& n = *pNext;
    // The patch is drawn only when the previous piece's start cross-section crosses both
    // cross-sections of the next piece, each time within the lengths of the two. The points come
    // from the records after trimming.
    if (!pCall->bPalette || pCall->nMode != STROKE_PALETTE_ALONG ||
        !CrossesWithin(p.dptAStart, p.dptBStart, n.dptAEnd, n.dptBEnd) ||
        !CrossesWithin(p.dptAStart, p.dptBStart, n.dptAStart, n.dptBStart))
        return;
    const tagBORDEDGE ie = BorderSegEdge(&p, nInner);
    const tagBORDEDGE ifd = BorderSegEdge(&n, nInner);
    // Joint kind 0 fills a sector round the node, here between the inner edges where an ordinary
    // joint uses the outer ones. That kind doesn't read the mitre limit or the soft width, so the
    // 0.0 has no effect.
    FillJointPalette(&p.dptCenterEnd, &ie, &ifd, nInner, dPosition, pCall->dHalfWidth, 0, pCall->nMiterLimit,
                     STROKE_PALETTE_ALONG, pCall->bAntiAlias, pCall->bSoftEdge, 0.0, pCall->hMask,
                     pCall->hIndex, pCall->hScratch);
}

// The new piece must start at the previous one's centre end, which serves as the node. *pbTrim
// comes in as the flag of the join before and applies to the previous body; it leaves as the flag
// of this join, for the time when the new piece's body is filled. *pNext stays unfilled until the
// next join or the end of the path.
int JoinBorderPieces(const tagSTROKECALL* pCall, tagBORDSEG* pPrev, const tagDPOINT* pStart,
                     const tagDPOINT* pEnd, int nJoint, tagDPOINT* pBody, int* pbTrim, double* pPosition,
                     tagBORDSEG* pNext, tagPENDINGJOINT* pPending) {
    tagBORDSEG& p = *pPrev;
    tagBORDSEG& n = *pNext;
    n = MakeBorderSeg(pStart, pEnd, pCall->dHalfWidth);
    const int inner = BorderInnerSide(&p, &n.dptCenterEnd);
    const int outer = inner == 0 ? 1 : 0;
    const int r = TrimBorderInner(&p, &n, inner);
    // Needs the previous piece's edges trimmed at both ends, and moves *pPosition to the node, so
    // the joint and the patch below take the position found there.
    FillBorderBody(pCall, &p, pBody, *pbTrim, pPosition);
    const tagBORDEDGE e = BorderSegEdge(&p, outer);
    const tagBORDEDGE f = BorderSegEdge(&n, outer);
    // Everything the joint needs is copied into the record, edges included, so trimming the new
    // piece at its other end later doesn't change the waiting joint.
    if (pPending) {
        pPending->bValid = 1;
        pPending->dptNode = p.dptCenterEnd;
        pPending->edgeFirst = e;
        pPending->edgeSecond = f;
        pPending->nSide = outer;
        pPending->nJoint = nJoint;
    } else {
        FillBorderJoint(pCall, &p.dptCenterEnd, &e, &f, outer, *pPosition, nJoint);
    }
    // Short pieces in a sharp turn leave a gap on the inner side, which a
    // round patch covers in the along mode.
    if (r == -1)
        FillInnerPatch(pCall, &p, &n, inner, *pPosition);
    *pbTrim = r != 0 ? 1 : 0;
    return r;
}
