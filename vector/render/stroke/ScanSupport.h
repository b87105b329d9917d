#pragma once
// Internals shared by the stroker's scan routines: the common extent of the
// target buffers, the row buffer with its coverage accumulation and merge,
// the walk down the two chains of a convex polygon, the fan distance of a
// joint or cap polygon, and the rounding and limiting of values into bytes.
// Every coordinate that becomes a pixel, row or column is limited to the
// buffers before it is converted, so a piece that reaches past the buffers,
// or a value that is not finite, never writes outside them.

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/suite/z32base/Buf32.h"
#include "vector/render/stroke/StrokeRecords.h"

namespace strokescan {

constexpr double kTiny = 1e-8;

// Rounds half away from zero into lo..hi; values below lo, and values that
// are not numbers, give lo.
inline int RoundLimited(double v, int lo, int hi) {
    if (!(v > lo))
        return lo;
    if (v >= hi)
        return hi;
    return static_cast<int>(v + 0.5);
}
// A byte value 0..255.
inline int ToByte(double v) {
    return RoundLimited(v, 0, 255);
}
// A soft-edge mask value: round(255 (1 - d)), and at least 1 on every sampled pixel.
inline int SoftValue(double d) {
    const int v = ToByte(255.0 * (1.0 - d));
    return v < 2 ? 1 : v;
}
inline int AtLeastOne(int v) {
    return v < 2 ? 1 : v;
}

// floor or ceil of v limited to lo..hi, as an int.
inline int FloorIn(double v, int lo, int hi) {
    const double f = std::floor(v);
    if (!(f > lo))
        return lo;
    return f >= hi ? hi : static_cast<int>(f);
}
inline int CeilIn(double v, int lo, int hi) {
    const double f = std::ceil(v);
    if (!(f > lo))
        return lo;
    return f >= hi ? hi : static_cast<int>(f);
}

inline bool Finite(const tagDPOINT& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
bool AllFinite(const tagDPOINT* p, int n);

// Records a memory failure of the stroker in the error record.
void RecordMemoryError(int nFunction, int nPlace);

// The buffers of one scan call and the extent they all have.
struct Target {
    HBUF32 hMask = nullptr;
    HBUF32 hIndex = nullptr;
    HBUF32 hScratch = nullptr;
    int width = 0;
    int height = 0;

    // False when a buffer that is given has no size: nothing can be written.
    bool Init(HBUF32 mask, HBUF32 index = nullptr, HBUF32 scratch = nullptr);

    BYTE* MaskRow(int x, int y) const { return buf32PointAddr(hMask, x, y); }
    BYTE* Index(int x, int y) const { return buf32PointAddr(hIndex, x, y); }
    float Scratch(int x, int y) const {
        float v;
        std::memcpy(&v, buf32PointAddr(hScratch, x, y), sizeof v);
        return v;
    }
    void SetScratch(int x, int y, float v) const {
        std::memcpy(buf32PointAddr(hScratch, x, y), &v, sizeof v);
    }
};

// Saturating merges of a row value into a mask pixel.
inline void MergeAdd(BYTE* m, int v) {
    if (*m < 255) {
        const int s = *m + v;
        *m = static_cast<BYTE>(s > 255 ? 255 : s);
    }
}
inline void MergeMax(BYTE* m, int v) {
    if (v > *m)
        *m = static_cast<BYTE>(v);
}

// The coverage of one pixel row over the columns lo..hi: sub-row intervals
// are accumulated as exact horizontal coverage (anti-aliased) or whole
// pixels, and the touched columns are tracked for the merge.
class RowBuffer {
public:
    // False (with the error recorded under nFunction) when the memory cannot be had.
    bool Allocate(int lo, int hi, int nFunction);
    // Clears what the last row touched (the rest is still 0).
    void Begin() {
        if (m_first <= m_last)
            std::memset(m_row + (m_first - m_lo), 0, static_cast<size_t>(m_last - m_first + 1));
        m_first = m_hi + 1;
        m_last = m_lo - 1;
    }
    // Adds the interval [xl, xr] of one sub-row with weight w.
    void AddSpan(double xl, double xr, int w, bool antiAlias);
    int Lo() const { return m_lo; }
    int First() const { return m_first; }
    int Last() const { return m_last; }
    int At(int x) const { return m_row[x - m_lo]; }
    // The values of columns Lo() on, for loops that write mask bytes (which
    // could otherwise be the buffer's own).
    const BYTE* Values() const { return m_row; }

private:
    BYTE m_small[1024];
    std::unique_ptr<BYTE[]> m_heap;
    BYTE* m_row = nullptr;
    int m_lo = 0, m_hi = -1;
    int m_first = 0, m_last = -1;
};

// Sub-row layout of coverage mode: c sub-rows, weights 256/c with 1 less on
// the last, so that a fully covered pixel reaches exactly 255.
inline int SubRows(bool antiAlias) {
    return antiAlias ? 4 : 1;
}
inline int SubRowWeight(int c, int k) {
    // 256 / c for the two layouts, without a division on every sub-row.
    return (c == 1 ? 256 : 64) - (k == c - 1 ? 1 : 0);
}
// The distance of the sub-rows, 1 / c: sub-row k lies at r + k x step, the
// same value as r + k / c (c is 1 or 4), without a division.
inline double SubRowStep(int c) {
    return 1.0 / c;
}

// Anti-aliased, a piece takes the sub-rows from its top up to its bottom, the
// one on the bottom left to the piece below: pieces that meet along a
// horizontal edge then share its sub-rows out, and the edge's coverage is its
// exact area as that of any other edge. A top or bottom within kSubRowSnap
// below a sub-row counts as on it, so the offset edges moved 1e-6 off the
// pixel centre rows (GetOffsetPoints) keep their sub-row.
constexpr double kSubRowSnap = 1e-5;
inline bool SubRowFrom(double y, double top) {
    return y >= top - kSubRowSnap;
}
inline bool SubRowBefore(double y, double bottom) {
    return y < bottom - kSubRowSnap;
}

// The walk down a convex polygon: its extremes, and its left and right
// chains advanced to a height.
class PolygonWalk {
public:
    // bBody selects the body rule for the direction of the chains.
    PolygonWalk(const tagDPOINT* p, int n, bool bBody);
    double Top() const { return m_p[m_top].y; }
    double Bottom() const { return m_p[m_bottom].y; }
    double MinX() const { return m_minX; }
    double MaxX() const { return m_maxX; }
    // Advances both chains to height y; false once the polygon is used up.
    bool Advance(double y);
    // The interval [xl, xr] of the polygon at height y (chains advanced).
    void Interval(double y, double* xl, double* xr) const;

private:
    bool AdvanceChain(int* s, int* e, int dir, double y);
    int Step(int i, int dir) const { return (i + dir + m_n) % m_n; }

    const tagDPOINT* m_p;
    int m_n;
    int m_top = 0, m_bottom = 0;
    double m_minX = 0, m_maxX = 0;
    int m_ls = 0, m_le = 0, m_ldir = -1; // left chain: current edge and direction
    int m_rs = 0, m_re = 0, m_rdir = 1;
    int m_j = 1; // points passed, shared by both chains
};

// Result of the fan search from point 0 of a joint or cap polygon towards a
// sample: the far edge met (m, or -1), t on the line from point 0 to the
// sample and s on the edge.
struct FanHit {
    int m = -1;
    double t = 0;
    double s = 0;
};
// bInside: only crossings at or beyond the sample (t >= 1) count; otherwise
// any crossing of the edge counts, and t is -1 when there is none.
FanHit FanSearch(const tagDPOINT* p, int n, double x, double y, bool bInside);

// The soft-edge value of a fan sample: 255 without an edge, else
// round(255 (t - 1)/t), at least 1.
inline int FanSoftValue(const FanHit& h) {
    if (h.m < 0)
        return 255;
    return AtLeastOne(ToByte(255.0 * (h.t - 1.0) / h.t));
}

} // namespace strokescan
