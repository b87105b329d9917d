#include "vector/paths/ScanCrossings.h"

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/SegmentMath.h"

namespace pathcore {

namespace {

tagDPOINT Map(const tagDPOINT& p, double ox, double oy, double scale) {
    return tagDPOINT{scale * (ox + p.x), scale * (oy + p.y)};
}

// Direction in which the segment crosses a scan line at t: the sign of the
// scan coordinate's derivative, with the rules for a flat start or end.
int Direction(const ScanSegment& s, int axis, double t) {
    const double va = s.End(axis, false), vb = s.End(axis, true);
    if (!s.curve) {
        if (IsZero(vb - va))
            return 0;
        return IsGreat(vb, va) ? 1 : -1;
    }
    const double* p = s.bz[axis];
    const double u = 1.0 - t;
    const double d = u * u * (p[1] - p[0]) + 2.0 * t * u * (p[2] - p[1]) + t * t * (p[3] - p[2]);
    if (!IsZero(d))
        return IsGreat(d, 0.0) ? 1 : -1;
    if (t == 0.0) {
        const double v = IsEqual(p[2], p[0]) ? p[3] : p[2];
        return IsGreat(v, p[0]) ? 1 : 0;
    }
    if (t == 1.0) {
        if (IsEqual(p[1], p[3]))
            return IsGreat(p[3], p[0]) ? 1 : 0;
        return IsGreat(p[1], p[3]) ? -1 : 0;
    }
    return 0;
}

} // namespace

void ScanRange(ScanSegment* s, int axis) {
    const double* c = s->Poly(axis);
    double dc[3];
    tagPOLYNOMIAL d{2, dc};
    GetPolyDeriative(3, c, &d);
    double roots[2];
    tagROOTS r{0, roots};
    FindQuadraticRoot(2, dc, &r);
    s->extremeNo = 0;
    s->extreme[0] = s->extreme[1] = -1.0;
    for (int i = 0; i < r.nRootNo; ++i)
        if (IsGreat(roots[i], 0.0) && IsLess(roots[i], 1.0))
            s->extreme[s->extremeNo++] = roots[i];
    if (s->extremeNo == 2 && IsGreat(s->extreme[0], s->extreme[1]))
        std::swap(s->extreme[0], s->extreme[1]);
    const double va = s->End(axis, false), vb = s->End(axis, true);
    s->minimum = std::min(va, vb);
    s->maximum = std::max(va, vb);
    for (int i = 0; i < s->extremeNo; ++i) {
        const double v = PolyValue(3, c, s->extreme[i]);
        s->minimum = std::min(s->minimum, v);
        s->maximum = std::max(s->maximum, v);
    }
}

bool CollectCrossings(const ScanSegment& s, int axis, double v, bool bRefined, CrossingList* list) {
    if (IsLess(v, s.minimum) || IsGreat(v, s.maximum))
        return true;
    const int other = axis == kScanY ? kScanX : kScanY;
    const double* scan = s.Poly(axis);
    const double* along = s.Poly(other);
    const double e0 = s.extreme[0];
    const double last = s.extremeNo == 2 ? s.extreme[1] : s.extreme[0];
    const double va = s.End(axis, false), vb = s.End(axis, true);
    bool startMark = false, endMark = false;

    if (IsEqual(va, v)) {
        if (s.extremeNo == 0) {
            if (IsLess(va, s.maximum)) {
                if (!list->Add(s.End(other, false), Direction(s, axis, 0.0)))
                    return false;
                if (bRefined)
                    return true;
            }
        } else if (IsLess(va, PolyValue(3, scan, e0))) {
            if (!list->Add(s.End(other, false), Direction(s, axis, 0.0)))
                return false;
            startMark = bRefined;
        }
    }
    if (IsEqual(vb, v)) {
        if (s.extremeNo == 0) {
            if (IsLess(vb, s.maximum))
                return list->Add(s.End(other, true), Direction(s, axis, 1.0));
        } else if (IsLess(vb, PolyValue(3, scan, last))) {
            if (!list->Add(s.End(other, true), Direction(s, axis, 1.0)))
                return false;
            endMark = bRefined;
        }
    }

    double c[4] = {scan[0] - v, scan[1], scan[2], scan[3]};
    double roots[3];
    tagROOTS r{0, roots};
    FindCubicRoot(3, c, &r);
    for (int i = 0; i < r.nRootNo; ++i) {
        const double t = roots[i];
        if (IsEqual(t, 1.0) || IsGreat(t, 1.0) || IsEqual(t, 0.0) || IsLess(t, 0.0))
            continue;
        if ((s.extremeNo >= 1 && IsEqual(t, s.extreme[0])) || (s.extremeNo == 2 && IsEqual(t, s.extreme[1])))
            continue;
        if ((startMark && IsLess(t, e0)) || (endMark && IsGreat(t, last)))
            continue;
        if (!list->Add(PolyValue(3, along, t), Direction(s, axis, t)))
            return false;
    }
    return true;
}

bool CollectAll(const std::vector<ScanSegment>& segs, int axis, double v, bool bRefined, bool evenOdd,
                CrossingList* list) {
    list->Clear();
    for (const ScanSegment& s : segs)
        if (!CollectCrossings(s, axis, v, bRefined, list))
            return false;
    if (!evenOdd)
        list->MergeNonzero();
    return true;
}

bool BuildScanSegments(tagZPATH* const* ppPaths, int nCount, double dOffsetX, double dOffsetY, double dScale,
                       bool bClosedOnly, std::vector<ScanSegment>* pSegs) {
    pSegs->clear();
    try {
        size_t nodes = 0;
        for (int p = 0; p < nCount; ++p)
            if (!bClosedOnly || ppPaths[p]->bClosed)
                nodes += static_cast<size_t>(ppPaths[p]->nNodeNo);
        pSegs->reserve(nodes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int p = 0; p < nCount; ++p) {
        const tagZPATH* path = ppPaths[p];
        if (bClosedOnly && !path->bClosed)
            continue;
        const int n = path->nNodeNo;
        for (int i = 0; i < n; ++i) {
            ScanSegment s{};
            s.path = p;
            s.startNode = i;
            s.endNode = (i + 1) % n;
            s.a = path->pNode[s.startNode];
            s.b = path->pNode[s.endNode];
            for (tagZNODE* node : {&s.a, &s.b}) {
                node->dptNode = Map(node->dptNode, dOffsetX, dOffsetY, dScale);
                node->dptCtlPrev = Map(node->dptCtlPrev, dOffsetX, dOffsetY, dScale);
                node->dptCtlNext = Map(node->dptCtlNext, dOffsetX, dOffsetY, dScale);
            }
            s.curve = IsCurve(s.a, s.b);
            tagZNODE a = s.a, b = s.b;
            const tagDBEZIER bz = SegmentBezier(&a, &b);
            for (int k = 0; k < 4; ++k) {
                s.bz[kScanX][k] = bz.dpt[k].x;
                s.bz[kScanY][k] = bz.dpt[k].y;
            }
            PowerForm(bz, s.curve, s.px, s.py);
            ScanRange(&s, kScanY);
            pSegs->push_back(s);
        }
    }
    return true;
}

} // namespace pathcore
