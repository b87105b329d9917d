#pragma once
// The two passes over a convex polygon shared by the polygon and body scan
// routines. Coverage mode accumulates each pixel row in a row buffer from 4
// sub-rows (anti-aliased) or 1 and hands every merged column to the
// routine's pixel rule; soft-edge mode samples the pixel corners of each
// row inside the polygon and hands each sample to the routine's sample rule.
// Rows and columns are limited to the target buffers.

#include "vector/render/stroke/ScanSupport.h"

namespace strokescan {

// onCover(x, y, b, BYTE* mask) for every column of the touched range whose
// row value b is nonzero (every column when bMergeAll). Anti-aliased, the
// sub-rows from the top y up to the bottom y, that one excluded, count. Returns false when
// the row buffer could not be had (nothing written).
template <class CoverFn>
bool CoverPolygon(const tagDPOINT* p, int n, bool bBody, bool bAntiAlias, const Target& tg, bool bMergeAll,
                  int nFunction, CoverFn onCover) {
    PolygonWalk walk(p, n, bBody);
    const double top = walk.Top(), bottom = walk.Bottom();
    if (std::floor(bottom) < 0 || std::floor(top) > tg.height - 1 || std::floor(walk.MaxX()) < 0 ||
        std::floor(walk.MinX()) > tg.width - 1)
        return true;
    const int r0 = FloorIn(top, 0, tg.height - 1), r1 = FloorIn(bottom, 0, tg.height - 1);
    RowBuffer rb;
    if (!rb.Allocate(FloorIn(walk.MinX(), 0, tg.width - 1), FloorIn(walk.MaxX(), 0, tg.width - 1), nFunction))
        return false;
    const int c = SubRows(bAntiAlias);
    const double step = SubRowStep(c);
    for (int r = r0; r <= r1; ++r) {
        rb.Begin();
        bool usedUp = false;
        for (int k = 0; k < c; ++k) {
            const double y = r + k * step;
            if (bAntiAlias ? !SubRowFrom(y, top) : y < top)
                continue;
            if (bAntiAlias && !SubRowBefore(y, bottom))
                break;
            if (!walk.Advance(y)) {
                usedUp = true;
                break;
            }
            double xl, xr;
            walk.Interval(y, &xl, &xr);
            if (xl <= xr)
                rb.AddSpan(xl, xr, SubRowWeight(c, k), bAntiAlias);
        }
        if (rb.First() <= rb.Last()) {
            BYTE* m = tg.MaskRow(rb.First(), r) - rb.First();
            const BYTE* values = rb.Values();
            const int lo = rb.Lo(), last = rb.Last();
            for (int x = rb.First(); x <= last; ++x) {
                const int b = values[x - lo];
                if (b || bMergeAll)
                    onCover(x, r, b, m + x);
            }
        }
        if (usedUp)
            break;
    }
    return true;
}

// onSample(x, y, BYTE* mask) for every pixel corner (x, y) inside the
// polygon, rows from ceil(top) to floor(bottom).
template <class SampleFn>
void SamplePolygon(const tagDPOINT* p, int n, bool bBody, const Target& tg, SampleFn onSample) {
    PolygonWalk walk(p, n, bBody);
    const double top = walk.Top(), bottom = walk.Bottom();
    if (std::floor(bottom) < 0 || std::ceil(top) > tg.height - 1)
        return;
    const int r0 = CeilIn(top, 0, tg.height - 1), r1 = FloorIn(bottom, 0, tg.height - 1);
    for (int r = r0; r <= r1; ++r) {
        if (!walk.Advance(r))
            break;
        double xl, xr;
        walk.Interval(r, &xl, &xr);
        if (!(xl <= xr) || std::floor(xr) < 0 || std::ceil(xl) > tg.width - 1)
            continue;
        const int c0 = CeilIn(xl, 0, tg.width - 1), c1 = FloorIn(xr, 0, tg.width - 1);
        if (c0 > c1)
            continue;
        BYTE* m = tg.MaskRow(c0, r) - c0;
        for (int x = c0; x <= c1; ++x)
            onSample(x, r, m + x);
    }
}

} // namespace strokescan
