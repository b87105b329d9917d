#include "vector/paths/FillMask.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/PathQuery.h"
#include "vector/paths/SegmentMath.h"

using namespace pathcore;

namespace {

enum Function {
    kGetMask1 = 1,
    kGetMaskBuf = 2,
};

// Axes: a row pass scans along lines of constant y, a column pass along lines
// of constant x.
enum Axis { kY = 1, kX = 0 };

// One segment of a closed path, mapped to buffer coordinates.
struct Segment {
    double minimum, maximum; // range of the scan coordinate over the segment
    int path, startNode, endNode;
    tagZNODE a, b;
    double extreme[2]; // parameters strictly inside (0, 1) of the scan coordinate's extremes, -1 if absent
    int extremeNo;
    double px[4], py[4]; // power forms
    double bz[2][4];     // Bezier ordinates per axis (kX, kY): P0..P3
    bool curve;

    const double* Poly(int axis) const { return axis == kY ? py : px; }
    double End(int axis, bool atB) const {
        const tagDPOINT& p = atB ? b.dptNode : a.dptNode;
        return axis == kY ? p.y : p.x;
    }
};

struct Crossing {
    double at; // coordinate along the scan line
    int dir;   // +1, -1 or 0
};

// Crossings kept in ascending order as they arrive; equal coordinates keep
// their order of arrival.
class CrossingList {
public:
    bool Reserve() {
        try {
            items_.reserve(100);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    void Clear() { items_.clear(); }
    bool Add(double at, int dir) {
        try {
            items_.push_back(Crossing{at, dir});
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (size_t i = items_.size() - 1; i > 0 && items_[i].at < items_[i - 1].at; --i)
            std::swap(items_[i], items_[i - 1]);
        return true;
    }
    // Keeps, from each run of crossings whose directions sum to zero, its first
    // and last: each pair (2k, 2k + 1) then bounds a span of nonzero winding.
    void MergeNonzero() {
        size_t count = items_.size();
        for (size_t j = 0; j < count; j += 2) {
            int sum = 0;
            size_t i = j;
            for (;;) {
                sum += items_[i].dir;
                if (sum == 0)
                    break;
                if (++i == count)
                    break;
            }
            if (i > j + 1) {
                items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(j + 1),
                             items_.begin() + static_cast<std::ptrdiff_t>(i));
                count -= i - j - 1;
            }
        }
    }
    size_t Count() const { return items_.size(); }
    double At(size_t i) const { return items_[i].at; }

private:
    std::vector<Crossing> items_;
};

tagDPOINT Map(const tagDPOINT& p, double ox, double oy, double scale) {
    return tagDPOINT{scale * (ox + p.x), scale * (oy + p.y)};
}

// Extremes and range of the scan coordinate of a segment.
void ScanRange(Segment* s, int axis) {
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

// Direction in which the segment crosses a scan line at t: the sign of the
// scan coordinate's derivative, with the rules for a flat start or end.
int Direction(const Segment& s, int axis, double t) {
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

// Adds the crossings of a segment with the scan line at value v. An end point
// counts only for the monotone piece that runs from it towards greater values,
// so a vertex passed through gives one crossing, a vertex at a local minimum a
// zero-width pair and one at a local maximum none. In the column pass a start
// crossing does not end the segment and the marks are not used.
bool Collect(const Segment& s, int axis, double v, bool rowPass, CrossingList* list) {
    if (IsLess(v, s.minimum) || IsGreat(v, s.maximum))
        return true;
    const int other = axis == kY ? kX : kY;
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
                if (rowPass)
                    return true;
            }
        } else if (IsLess(va, PolyValue(3, scan, e0))) {
            if (!list->Add(s.End(other, false), Direction(s, axis, 0.0)))
                return false;
            startMark = rowPass;
        }
    }
    if (IsEqual(vb, v)) {
        if (s.extremeNo == 0) {
            if (IsLess(vb, s.maximum))
                return list->Add(s.End(other, true), Direction(s, axis, 1.0));
        } else if (IsLess(vb, PolyValue(3, scan, last))) {
            if (!list->Add(s.End(other, true), Direction(s, axis, 1.0)))
                return false;
            endMark = rowPass;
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

bool CollectAll(const std::vector<Segment>& segs, int axis, double v, bool rowPass, bool evenOdd,
                CrossingList* list) {
    list->Clear();
    for (const Segment& s : segs)
        if (!Collect(s, axis, v, rowPass, list))
            return false;
    if (!evenOdd)
        list->MergeNonzero();
    return true;
}

inline void AddCoverage(BYTE* row, long long width, long long p, int v) {
    if (p >= 0 && p < width)
        row[p] = static_cast<BYTE>(std::min(255, row[p] + v));
}

// Coverage of the span (x0, x1) on a sample line of the given weight.
void AddSpan(BYTE* row, int width, double x0, double x1, int weight, bool antiAlias) {
    if (!std::isfinite(x0) || !std::isfinite(x1))
        return;
    // Pixels beyond the buffer get nothing, so far coordinates can be pulled
    // in to one pixel outside without changing what lands inside.
    x0 = std::clamp(x0, -1.0, width + 1.0);
    x1 = std::clamp(x1, -1.0, width + 1.0);
    if (antiAlias) {
        const long long f0 = static_cast<long long>(std::floor(x0));
        const long long f1 = static_cast<long long>(std::floor(x1));
        if (f0 == f1) {
            AddCoverage(row, width, f0, static_cast<int>((x1 - x0) * weight));
            return;
        }
        AddCoverage(row, width, f0, static_cast<int>((1.0 - (x0 - f0)) * weight));
        const long long end = std::min<long long>(f1, width);
        for (long long p = std::max(f0 + 1, 0LL); p < end; ++p)
            row[p] = static_cast<BYTE>(std::min(255, row[p] + weight));
        AddCoverage(row, width, f1, static_cast<int>((x1 - f1) * weight));
        return;
    }
    // Aliased: from ceil(x0) to floor(x1), at least the pixel ceil(x0). Two
    // spans that meet in one pixel leave it at 255.
    const long long c0 = static_cast<long long>(std::ceil(x0));
    const long long last = std::max(static_cast<long long>(std::floor(x1)), c0);
    for (long long p = std::max(c0, 0LL); p <= last && p < width; ++p)
        row[p] = 255;
}

// Sets the pixel of a locked buffer when it lies inside; buf32PointAddr
// itself does not check.
inline void SetPixel(HBUF32 hBuf, int width, int height, long long x, long long y) {
    if (x >= 0 && x < width && y >= 0 && y < height)
        *buf32PointAddr(hBuf, static_cast<int>(x), static_cast<int>(y)) = 255;
}

int MemFail(int function, int place) {
    return Fail(ZPATH_ERR_MEMORY, 2, ZPATH_MODULE_MASK, function, place);
}

// Value truncated towards zero, or its ceiling when it lies 1e-8 or more
// above the truncation.
double CeilTol(double v) {
    const double t = std::trunc(v);
    return v - t >= 1e-8 ? std::ceil(v) : t;
}

} // namespace

int zpathGetMask1(tagZPATH** ppPaths, int nCount, double dOffsetX, double dOffsetY, double dScale,
                  int nEvenOdd, int nAntiAlias, HBUF32 hBuf) {
    if (!ValidPaths(ppPaths, nCount))
        return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_MASK, kGetMask1, 0);
    int width = 0, height = 0;
    if (!buf32GetWHU(hBuf, &width, &height, nullptr))
        return MemFail(kGetMask1, 1);
    const bool evenOdd = nEvenOdd != 0;
    const bool antiAlias = nAntiAlias == 1;

    std::vector<BYTE> row;
    std::vector<Segment> segs;
    CrossingList list;
    try {
        row.resize(static_cast<size_t>(width));
        size_t nodes = 0;
        for (int p = 0; p < nCount; ++p)
            if (ppPaths[p]->bClosed)
                nodes += static_cast<size_t>(ppPaths[p]->nNodeNo);
        segs.reserve(nodes);
    } catch (const std::bad_alloc&) {
        return MemFail(kGetMask1, 2);
    }
    if (!list.Reserve())
        return MemFail(kGetMask1, 3);

    for (int p = 0; p < nCount; ++p) {
        const tagZPATH* path = ppPaths[p];
        if (!path->bClosed)
            continue;
        const int n = path->nNodeNo;
        for (int i = 0; i < n; ++i) {
            Segment s{};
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
                s.bz[kX][k] = bz.dpt[k].x;
                s.bz[kY][k] = bz.dpt[k].y;
            }
            PowerForm(bz, s.curve, s.px, s.py);
            ScanRange(&s, kY);
            segs.push_back(s);
        }
    }

    const int lines = antiAlias ? 4 : 1;
    for (int r = 0; r < height; ++r) {
        if (!buf32Line(hBuf, r, BUF32_LINE_READ, row.data()))
            return MemFail(kGetMask1, 4);
        for (int j = 0; j < lines; ++j) {
            // Weights 64, 64, 64, 63 (sum 255) anti-aliased, 255 aliased.
            const int weight = (antiAlias ? 64 : 256) - (j == lines - 1 ? 1 : 0);
            if (!CollectAll(segs, kY, r + static_cast<double>(j) / lines, true, evenOdd, &list))
                return MemFail(kGetMask1, 5);
            const size_t count = list.Count();
            if (count == 0 || count % 2 != 0)
                continue;
            for (size_t k = 0; k < count; k += 2)
                if (!IsEqual(list.At(k), list.At(k + 1)))
                    AddSpan(row.data(), width, list.At(k), list.At(k + 1), weight, antiAlias);
        }
        if (!buf32Line(hBuf, r, BUF32_LINE_WRITE, row.data()))
            return MemFail(kGetMask1, 6);
    }

    if (!antiAlias) {
        // Columns: the ends of every vertical span are set, so that slivers
        // thinner than a row between two sample lines stay visible.
        for (Segment& s : segs)
            ScanRange(&s, kX);
        for (int c = 0; c < width; ++c) {
            if (!CollectAll(segs, kX, c, false, evenOdd, &list))
                return MemFail(kGetMask1, 7);
            const size_t count = list.Count();
            if (count == 0 || count % 2 != 0)
                continue;
            for (size_t k = 0; k < count; k += 2) {
                const double y0 = list.At(k), y1 = list.At(k + 1);
                if (IsEqual(y0, y1) || !std::isfinite(y0) || !std::isfinite(y1))
                    continue;
                SetPixel(hBuf, width, height, c,
                         static_cast<long long>(std::ceil(std::clamp(y0, -1.0, height + 1.0))));
                SetPixel(hBuf, width, height, c,
                         static_cast<long long>(std::floor(std::clamp(y1, -1.0, height + 1.0))));
            }
        }
    }
    return 1;
}

int zpathGetMaskBuf(tagZPATH** ppPaths, int nCount, double dScale, int nEvenOdd, int nAntiAlias,
                    HBUF32* phBuf, tagDPOINT* pOrigin) {
    if (!ValidPaths(ppPaths, nCount))
        return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_MASK, kGetMaskBuf, 0);
    if (!phBuf || !pOrigin)
        return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_MASK, kGetMaskBuf, 1);
    if (*phBuf)
        return 0;
    bool anyClosed = false;
    for (int p = 0; p < nCount; ++p)
        anyClosed = anyClosed || ppPaths[p]->bClosed;
    if (!anyClosed)
        return 0;

    tagDRECT rc;
    if (!zpathGetBoundingRect(ppPaths, nCount, &rc))
        return 0;
    const double originX = CeilTol(-rc.left), originY = CeilTol(-rc.top);
    const double w = CeilTol(rc.right - rc.left) + 2.0, h = CeilTol(rc.bottom - rc.top) + 2.0;
    if (!(w >= 1.0 && w <= INT_MAX && h >= 1.0 && h <= INT_MAX))
        return MemFail(kGetMaskBuf, 2);

    HBUF32 buf = nullptr;
    const BYTE zero[8] = {};
    if (!buf32Alloc(&buf, 8, static_cast<int>(w), static_cast<int>(h), 1, zero))
        return MemFail(kGetMaskBuf, 3);
    if (!buf32Lock(buf, BUF32_LOCK_READWRITE, nullptr)) {
        buf32Free(buf);
        return MemFail(kGetMaskBuf, 4);
    }
    const int ok = zpathGetMask1(ppPaths, nCount, originX, originY, dScale, nEvenOdd, nAntiAlias, buf);
    buf32Unlock(buf);
    if (!ok) {
        buf32Free(buf);
        return 0;
    }
    *phBuf = buf;
    *pOrigin = tagDPOINT{originX, originY};
    return 1;
}
