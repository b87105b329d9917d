/*
 * Fills the fan-shaped polygons of joints and caps into the mask, with a palette index in the
 * forms that take one. Each routine rejects unusable polygons, binds its buffers to a Target and
 * passes a per-pixel function to SamplePolygon for a soft edge or to CoverPolygon for coverage.
 * The soft-edge values and the graded indices rest on FanSearch, whose t tells how far a sample
 * lies from the node. The two outward forms share ScanOutward and its scratch buffer, whose
 * heights carry over from one call to the next.
 */
#include "vector/render/stroke/ScanPolygon.h"

#include <algorithm>

#include "vector/render/stroke/ScanWalk.h"

using namespace strokescan;

namespace {

// Function numbers of the error record.
enum { kFnPure = 1, kFnAlong = 2, kFnSymmetric = 3, kFnOutward = 4, kFnHalfOutward = 5 };

bool Usable(const tagBORDPOLY* pPoly) {
    // Three points are the least that give the node one far edge.
    return pPoly && pPoly->pPoints && pPoly->nPoints >= 3 && AllFinite(pPoly->pPoints, pPoly->nPoints);
}

// round(127.5 (1 - k)) on side A, round(127.5 (1 + k)) on side B.
int OutwardIndex(int nSide, double k) {
    // At k 0.25 side A gives 127.5 * 0.75, about 96, and side B 127.5 * 1.25, about 159.
    return ToByte(127.5 * (nSide == 0 ? 1.0 - k : 1.0 + k));
}

// Keeps h in the scratch buffer when it is higher than what is there.
bool Raise(const Target& tg, int x, int y, double h) {
    // Compared as a float because the buffer stores floats; a double could exceed its own rounded
    // copy and win a tie.
    const float hf = static_cast<float>(h);
    // Written as a negated less-than so that a NaN height is turned away as well.
    if (!(tg.Scratch(x, y) < hf))
        return false;
    tg.SetScratch(x, y, hf);
    return true;
}

// The outward routines; bHalf scales the offset along the first far edge.
void ScanOutward(const tagBORDPOLY* pPoly, int nSide, int bAntiAlias, int bSoftEdge, HBUF32 hMask,
                 HBUF32 hIndex, HBUF32 hScratch, bool bHalf) {
    Target tg;
    if (!Usable(pPoly) || !hIndex || !hScratch || !tg.Init(hMask, hIndex, hScratch))
        return;
    const tagDPOINT* p = pPoly->pPoints;
    const int n = pPoly->nPoints;
    if (bSoftEdge) {
        SamplePolygon(p, n, false, tg, [&](int x, int y, BYTE* m) {
            // Without a far edge (m below 0) the sample is treated as lying at the node: full
            // height, and a t of 512 that puts the index next to the middle, 127 on side A and 128
            // on side B.
            const FanHit f = FanSearch(p, n, x, y, true);
            const double t = f.m < 0 ? 512.0 : f.t;
            const double h = f.m < 0 ? 255.0 : 255.0 * (1.0 - 1.0 / t);
            // A sample that does not rise above the stored height leaves mask and index alone, so
            // the two stay a pair from one polygon.
            if (!Raise(tg, x, y, h))
                return;
            *m = static_cast<BYTE>(AtLeastOne(ToByte(h)));
            // In a half polygon the offset along the first far edge is scaled by s. With s 0.5 and
            // t 2, k is 0.25 instead of 0.5, which on side A means index 96 instead of 64.
            const double k = (bHalf && f.m == 1) ? f.s / t : 1.0 / t;
            *tg.Index(x, y) = static_cast<BYTE>(OutwardIndex(nSide, k));
        });
        return;
    }
    CoverPolygon(p, n, false, bAntiAlias, tg, false, bHalf ? kFnHalfOutward : kFnOutward,
                 [&](int x, int y, int b, BYTE* m) {
                     // The mask before this polygon adds to it. On or beyond the far edge the
                     // height is 0 or less and cannot decide, so there the index changes only
                     // where b exceeds this earlier coverage.
                     const int m0 = *m;
                     // A fully covered pixel is judged by its centre, a partly
                     // covered one by its corner.
                     const double qx = b == 255 ? x + 0.5 : x, qy = b == 255 ? y + 0.5 : y;
                     const FanHit f = FanSearch(p, n, qx, qy, false);
                     if (f.t > 1) {
                         // At t 4 the height is 255 * 0.75 = 191.25.
                         if (Raise(tg, x, y, 255.0 * (1.0 - 1.0 / f.t))) {
                             const double k = (bHalf && f.m == 1) ? f.s / f.t : 1.0 / f.t;
                             *tg.Index(x, y) = static_cast<BYTE>(OutwardIndex(nSide, k));
                         }
                     } else if (f.t >= kTiny && m0 < b) {
                         // On or beyond the far edge: the edge's own index.
                         const double k = (bHalf && f.m == 1) ? std::min(f.s / f.t, 1.0) : 1.0;
                         *tg.Index(x, y) = static_cast<BYTE>(OutwardIndex(nSide, k));
                     }
                     // Coverage is added even where the index stays with an earlier polygon.
                     MergeAdd(m, b);
                 });
}

} // namespace

void ScanPolygonPure(const tagBORDPOLY* pPoly, int bAntiAlias, int bSoftEdge, HBUF32 hMask) {
    Target tg;
    if (!Usable(pPoly) || !tg.Init(hMask))
        return;
    const tagDPOINT* p = pPoly->pPoints;
    const int n = pPoly->nPoints;
    if (bSoftEdge) {
        SamplePolygon(p, n, false, tg,
                      [&](int x, int y, BYTE* m) { MergeMax(m, FanSoftValue(FanSearch(p, n, x, y, true))); });
        return;
    }
    CoverPolygon(p, n, false, bAntiAlias, tg, true, kFnPure,
                 [](int, int, int b, BYTE* m) { MergeAdd(m, b); });
}

void ScanPolygonAlong(const tagBORDPOLY* pPoly, int nIndex, int bAntiAlias, int bSoftEdge, HBUF32 hMask,
                      HBUF32 hIndex) {
    Target tg;
    if (!Usable(pPoly) || !hIndex || !tg.Init(hMask, hIndex))
        return;
    const tagDPOINT* p = pPoly->pPoints;
    const int n = pPoly->nPoints;
    // Clamped before the narrowing, since 256 cast to a byte would wrap to 0.
    const BYTE index = static_cast<BYTE>(std::clamp(nIndex, 0, 255));
    if (bSoftEdge) {
        SamplePolygon(p, n, false, tg, [&](int x, int y, BYTE* m) {
            MergeMax(m, FanSoftValue(FanSearch(p, n, x, y, true)));
            *tg.Index(x, y) = index;
        });
        return;
    }
    CoverPolygon(p, n, false, bAntiAlias, tg, false, kFnAlong, [&](int x, int y, int b, BYTE* m) {
        *tg.Index(x, y) = index;
        MergeAdd(m, b);
    });
}

void ScanPolygonSymmetric(const tagBORDPOLY* pPoly, int bAntiAlias, int bSoftEdge, HBUF32 hMask,
                          HBUF32 hIndex) {
    Target tg;
    if (!Usable(pPoly) || !hIndex || !tg.Init(hMask, hIndex))
        return;
    const tagDPOINT* p = pPoly->pPoints;
    const int n = pPoly->nPoints;
    if (bSoftEdge) {
        SamplePolygon(p, n, false, tg, [&](int x, int y, BYTE* m) {
            // A sample without a far edge gets the full index 255; one at t 4 raises the index to
            // 191. The mask then follows the merged index, but is at least 1.
            const FanHit f = FanSearch(p, n, x, y, true);
            BYTE* idx = tg.Index(x, y);
            if (f.m < 0)
                *idx = 255;
            else
                MergeMax(idx, ToByte(255.0 * (f.t - 1.0) / f.t));
            *m = static_cast<BYTE>(AtLeastOne(*idx));
        });
        return;
    }
    CoverPolygon(p, n, false, bAntiAlias, tg, false, kFnSymmetric, [&](int x, int y, int b, BYTE* m) {
        const FanHit f = FanSearch(p, n, x, y, false);
        // A t near zero or below leaves the index as it was and keeps the division away from zero;
        // the coverage is still added.
        if (f.t >= kTiny)
            MergeMax(tg.Index(x, y), ToByte(255.0 * (f.t - 1.0) / f.t));
        MergeAdd(m, b);
    });
}

void ScanPolygonOutward(const tagBORDPOLY* pPoly, int nSide, int bAntiAlias, int bSoftEdge, HBUF32 hMask,
                        HBUF32 hIndex, HBUF32 hScratch) {
    ScanOutward(pPoly, nSide, bAntiAlias, bSoftEdge, hMask, hIndex, hScratch, false);
}

void ScanHalfPolygonOutward(const tagBORDPOLY* pPoly, int nSide, int bAntiAlias, int bSoftEdge, HBUF32 hMask,
                            HBUF32 hIndex, HBUF32 hScratch) {
    ScanOutward(pPoly, nSide, bAntiAlias, bSoftEdge, hMask, hIndex, hScratch, true);
}
