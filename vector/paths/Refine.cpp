#include "vector/paths/Refine.h"

#include <algorithm>
#include <utility>

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/NodeEdit.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/PathQuery.h"
#include "vector/paths/SegmentMath.h"

using namespace pathcore;

namespace {

enum Function {
    kAddNodeAtOutBound = 30,
    kAddNodeAtT = 31,
};

// A guard against rectangles far smaller than the paths they refine: no path
// gets more than this many splits per original segment in one pass (sound
// refinement needs a handful).
constexpr int kMaxSplitsPerSegment = 64;

int SegmentCount(const tagZPATH* pPath) {
    const int n = pPath->nNodeNo;
    if (n < 2)
        return 0;
    return pPath->bClosed ? n : n - 1;
}

int SegmentEnd(const tagZPATH* pPath, int k) {
    return k + 1 < pPath->nNodeNo ? k + 1 : 0;
}

// Ascending order for the few parameters of one segment.
void SortParams(double* ts, int n) {
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && ts[j] < ts[j - 1]; --j)
            std::swap(ts[j], ts[j - 1]);
}

// Splits what a path may still receive in one pass.
class SplitBudget {
public:
    explicit SplitBudget(const tagZPATH* pPath) : m_nLeft(kMaxSplitsPerSegment * (SegmentCount(pPath) + 1)) {}
    bool Take() { return m_nLeft-- > 0; }

private:
    int m_nLeft;
};

// Splits the segment that starts at node k at the ascending parameters
// ts[0..n-1] of the whole segment; each split cuts the piece that remains
// after the previous one, so its parameter is converted to that piece. 0
// when the callback or the insertion fails; -1 when the budget ran out.
int SplitSegmentAt(tagZPATH* pPath, int k, const double* ts, int n, PFNSETFREENODENO pfnSetFreeNodeNo,
                   SplitBudget* pBudget) {
    double p = 0.0;
    int start = k;
    for (int i = 0; i < n; ++i) {
        if (IsZero(1.0 - p))
            continue;
        if (!pBudget->Take())
            return -1;
        if (pPath->nFreeNodeNo <= 1 && !pfnSetFreeNodeNo(pPath, 4))
            return 0;
        tagHITINFO hit{HIT_SEGMENT, tagDPOINT{0.0, 0.0},     (ts[i] - p) / (1.0 - p), 0,
                       start,       SegmentEnd(pPath, start)};
        if (!zpathAddNode(pPath, &hit))
            return 0;
        ++start; // the remaining piece starts at the new node
        p = ts[i];
    }
    return 1;
}

// Outside the rectangle's horizontal or vertical band; its edges are inside.
bool OutsideBands(const tagDPOINT& pt, const tagDRECT& rc) {
    return IsSameSign(pt.y - rc.top, pt.y - rc.bottom) || IsSameSign(pt.x - rc.left, pt.x - rc.right);
}

void SegmentPowerForm(tagZNODE* a, tagZNODE* b, double cx[4], double cy[4]) {
    const bool curve = IsCurve(*a, *b);
    PowerForm(SegmentBezier(a, b), curve, cx, cy);
}

// Parameters strictly inside the segment where its tangent is vertical or
// horizontal, ascending (at most four).
int ExtremaParams(tagZNODE* a, tagZNODE* b, double ts[4]) {
    double c[2][4];
    SegmentPowerForm(a, b, c[0], c[1]);
    int n = 0;
    for (const auto& axis : c)
        n += StationaryParams(axis, ts + n);
    SortParams(ts, n);
    return n;
}

// Parameters where the coordinate c(t) (one axis of the power form) equals
// v, for the splits of the size refinement: roots within [0, 1], ascending,
// without those at the ends.
int CrossingParams(const double c[4], double v, double ts[3]) {
    double k[4] = {c[0] - v, c[1], c[2], c[3]};
    double roots[3];
    tagROOTS r{0, roots};
    FindCubicRoot(3, k, &r);
    int n = 0;
    for (int i = 0; i < r.nRootNo; ++i) {
        const double t = roots[i];
        if (IsLess(t, 0.0) || IsGreat(t, 1.0) || IsZero(t) || IsEqual(t, 1.0))
            continue;
        ts[n++] = t;
    }
    SortParams(ts, n);
    return n;
}

// One axis of the size refinement on the segment that starts at node k:
// axis 0 compares widths with dExtent, axis 1 heights.
int SplitBySize(tagZPATH* pPath, int k, int axis, double f, double dExtent, PFNSETFREENODENO pfnSetFreeNodeNo,
                SplitBudget* pBudget) {
    // Nothing can be split to a fraction of an extent that is not there.
    if (!IsGreat(dExtent, 0.0))
        return 1;
    tagZNODE* a = &pPath->pNode[k];
    tagZNODE* b = &pPath->pNode[SegmentEnd(pPath, k)];
    auto coord = [axis](const tagDPOINT& p) { return axis == 0 ? p.x : p.y; };
    const double box[4] = {coord(a->dptNode), coord(a->dptCtlNext), coord(b->dptCtlPrev), coord(b->dptNode)};
    const auto [lo, hi] = std::minmax_element(box, box + 4);
    if (!((*hi - *lo) * f > dExtent))
        return 1;
    tagDRECT bounds;
    zpathGetSegBoundingRect2(a, b, &bounds);
    const double bLo = axis == 0 ? bounds.left : bounds.top;
    const double bHi = axis == 0 ? bounds.right : bounds.bottom;
    if (!((bHi - bLo) * f > dExtent))
        return 1;
    double cx[4], cy[4];
    SegmentPowerForm(a, b, cx, cy);
    double ts[3];
    const int n = CrossingParams(axis == 0 ? cx : cy, bLo + (bHi - bLo) / f, ts);
    return SplitSegmentAt(pPath, k, ts, n, pfnSetFreeNodeNo, pBudget);
}

} // namespace

int zpathAddNodeAtOutBound(tagZPATH** ppPaths, int nCount, tagDRECT rect, PFNSETFREENODENO pfnSetFreeNodeNo) {
    if (!pfnSetFreeNodeNo)
        return Fail(ZPATH_ERR_COMPUTE, 1, ZPATH_MODULE_TRANSFORM, kAddNodeAtOutBound, 0);
    for (int p = 0; p < nCount; ++p) {
        tagZPATH* path = ppPaths[p];
        SplitBudget budget(path);
        // The walk visits the pieces that splitting creates as well.
        for (int k = 0; k < SegmentCount(path); ++k) {
            tagZNODE* a = &path->pNode[k];
            tagZNODE* b = &path->pNode[SegmentEnd(path, k)];
            if (!OutsideBands(a->dptCtlNext, rect) && !OutsideBands(b->dptCtlPrev, rect))
                continue;
            double ts[4];
            const int n = ExtremaParams(a, b, ts);
            const int r = SplitSegmentAt(path, k, ts, n, pfnSetFreeNodeNo, &budget);
            if (r == 0)
                return 0;
            if (r < 0)
                break;
        }
    }
    return 1;
}

int zpathAddNodeAtT(tagZPATH** ppPaths, int nCount, int nType, tagDRECT rect,
                    PFNSETFREENODENO pfnSetFreeNodeNo) {
    double f;
    switch (nType) {
    case 0:
        return 1;
    case 1:
        f = 2.0;
        break;
    case 2:
        f = 3.0;
        break;
    default:
        return Fail(ZPATH_ERR_COMPUTE, 1, ZPATH_MODULE_TRANSFORM, kAddNodeAtT, 0);
    }
    if (!pfnSetFreeNodeNo)
        return Fail(ZPATH_ERR_COMPUTE, 1, ZPATH_MODULE_TRANSFORM, kAddNodeAtT, 1);
    const double w = rect.right - rect.left, h = rect.bottom - rect.top;
    for (int p = 0; p < nCount; ++p) {
        tagZPATH* path = ppPaths[p];
        SplitBudget budget(path);
        for (int k = 0; k < SegmentCount(path); ++k) {
            // The height is judged on the first piece that the width left.
            int r = SplitBySize(path, k, 0, f, w, pfnSetFreeNodeNo, &budget);
            if (r > 0)
                r = SplitBySize(path, k, 1, f, h, pfnSetFreeNodeNo, &budget);
            if (r == 0)
                return 0;
            if (r < 0)
                break;
        }
    }
    return 1;
}
