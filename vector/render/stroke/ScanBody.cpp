/*
 * Fills the band around one straight piece of a border into the mask and, for a palette colour,
 * into the index buffer. Both entry points turn the outline into an Axis, bind the buffers to a
 * Target and pass a per-pixel function to SamplePolygon for a soft edge or to CoverPolygon for
 * plain coverage. That function asks the Axis where the pixel lies and derives its values from the
 * answer. In outward mode the scratch buffer carries the best height of each pixel from one call
 * to the next, which settles whose index stays where shapes overlap.
 */
#include "vector/render/stroke/ScanBody.h"

#include <algorithm>

#include "vector/render/stroke/ScanWalk.h"

using namespace strokescan;

namespace {

enum { kFnPure = 21, kFnPalette = 22 };

// The axis of a body and the values of a sample against it.
struct Axis {
    tagDPOINT p0;
    double dx, dy, len2, halfWidth;

    // t along the axis (0 at point 0, 1 at point 3) and the normalised distance d.
    void At(double x, double y, double* t, double* d) const {
        *t = ((x - p0.x) * dx + (y - p0.y) * dy) / len2;
        // The foot of the perpendicular on the endless axis line; t is not clamped, so d ignores
        // the body's ends. With an axis from (0, 0) to (10, 0) and half width 2, the sample (12,
        // 1) gives t 1.2 and d 0.5.
        const double fx = p0.x + *t * dx, fy = p0.y + *t * dy;
        *d = std::sqrt((x - fx) * (x - fx) + (y - fy) * (y - fy)) / halfWidth;
    }
    // The sign of a cross product: for an axis along +x, side A has the larger y. A sample on the
    // axis counts as side A, where d is 0 and both sides give the same index.
    bool SideA(double x, double y) const { return (y - p0.y) * dx - (x - p0.x) * dy >= 0; }
};

bool MakeAxis(const tagBORDPOLY* pBody, double dHalfWidth, Axis* pAxis) {
    if (!pBody || !pBody->pPoints || pBody->nPoints != BORDER_BODY_POINTS ||
        !AllFinite(pBody->pPoints, pBody->nPoints) || !std::isfinite(dHalfWidth))
        return false;
    const tagDPOINT* p = pBody->pPoints;
    pAxis->p0 = p[0];
    pAxis->dx = p[3].x - p[0].x;
    pAxis->dy = p[3].y - p[0].y;
    pAxis->len2 = pAxis->dx * pAxis->dx + pAxis->dy * pAxis->dy;
    // len2 is a squared length, so its limit is squared too. The test also keeps At from dividing
    // by zero.
    pAxis->halfWidth = dHalfWidth;
    // A body without length has no area.
    return pAxis->len2 >= kTiny * kTiny;
}

void Merge(BYTE* m, int b, int bAdd) {
    if (bAdd)
        MergeAdd(m, b);
    else
        MergeMax(m, b);
}

int OutwardIndex(bool sideA, double d) {
    // At d 0.5 side A gives 127.5 * 0.5, about 64, and side B 127.5 * 1.5, about 191.
    return ToByte(127.5 * (sideA ? 1.0 - d : 1.0 + d));
}

} // namespace

void ScanBodyPure(const tagBORDPOLY* pBody, double dHalfWidth, int bAntiAlias, int bSoftEdge, HBUF32 hMask,
                  int bAdd) {
    Axis ax;
    Target tg;
    if (!MakeAxis(pBody, dHalfWidth, &ax) || !tg.Init(hMask))
        return;
    const tagDPOINT* p = pBody->pPoints;
    // The soft edge keeps the larger value whatever bAdd says.
    if (bSoftEdge) {
        SamplePolygon(p, BORDER_BODY_POINTS, true, tg, [&](int x, int y, BYTE* m) {
            double t, d;
            ax.At(x, y, &t, &d);
            MergeMax(m, SoftValue(d));
        });
        return;
    }
    CoverPolygon(p, BORDER_BODY_POINTS, true, bAntiAlias, tg, false, kFnPure,
                 [&](int, int, int b, BYTE* m) { Merge(m, b, bAdd); });
}

double ScanBodyPalette(const tagBORDPOLY* pBody, double dStart, double dTotalLength, double dHalfWidth,
                       int nMode, int bAntiAlias, int bSoftEdge, HBUF32 hMask, HBUF32 hIndex, HBUF32 hScratch,
                       int bAdd) {
    // The share is worked out before the other checks, so that a call that draws nothing still
    // returns it. An axis of 30 in a total of 120 gives 0.25.
    double f = 0;
    if (pBody && pBody->pPoints && pBody->nPoints == BORDER_BODY_POINTS && dTotalLength > 0) {
        const tagDPOINT* p = pBody->pPoints;
        f = std::hypot(p[3].x - p[0].x, p[3].y - p[0].y) / dTotalLength;
        if (!std::isfinite(f))
            f = 0;
    }
    if (nMode < STROKE_PALETTE_ALONG || nMode > STROKE_PALETTE_SYMMETRIC)
        return f;
    Axis ax;
    Target tg;
    if (!MakeAxis(pBody, dHalfWidth, &ax) ||
        !tg.Init(hMask, hIndex, nMode == STROKE_PALETTE_OUTWARD ? hScratch : nullptr) || !hIndex ||
        (nMode == STROKE_PALETTE_OUTWARD && !hScratch))
        return f;
    const tagDPOINT* p = pBody->pPoints;
    if (bSoftEdge) {
        SamplePolygon(p, BORDER_BODY_POINTS, true, tg, [&](int x, int y, BYTE* m) {
            double t, d;
            ax.At(x, y, &t, &d);
            BYTE* idx = tg.Index(x, y);
            if (nMode == STROKE_PALETTE_ALONG) {
                MergeMax(m, SoftValue(d));
                *idx = static_cast<BYTE>(ToByte(255.0 * (dStart + f * t)));
            } else if (nMode == STROKE_PALETTE_OUTWARD) {
                // Mask and index are written under one test, so both come from the same shape. On
                // a tie the earlier shape stays.
                const double h = 255.0 * (1.0 - d);
                const float hf = static_cast<float>(h);
                if (tg.Scratch(x, y) < hf) {
                    tg.SetScratch(x, y, hf);
                    *m = static_cast<BYTE>(AtLeastOne(ToByte(h)));
                    *idx = static_cast<BYTE>(OutwardIndex(ax.SideA(x, y), d));
                }
            } else {
                // The mask is taken from the merged index, not from this sample alone, and is at
                // least 1 so that an edge pixel with index 0 still counts as painted.
                MergeMax(idx, ToByte(255.0 * (1.0 - d)));
                *m = static_cast<BYTE>(AtLeastOne(*idx));
            }
        });
        return f;
    }
    CoverPolygon(p, BORDER_BODY_POINTS, true, bAntiAlias, tg, false, kFnPalette,
                 [&](int x, int y, int b, BYTE* m) {
                     double t, d;
                     // A pixel the body covers in part can have its corner outside it, so t may
                     // leave 0 to 1 and d may pass 1; hence the clamp and the min below.
                     ax.At(x, y, &t, &d);
                     BYTE* idx = tg.Index(x, y);
                     if (nMode == STROKE_PALETTE_ALONG) {
                         *idx = static_cast<BYTE>(ToByte(255.0 * (dStart + f * std::clamp(t, 0.0, 1.0))));
                     } else if (nMode == STROKE_PALETTE_OUTWARD) {
                         // A pixel whose corner lies beyond the body's ends counts by its
                         // coverage, so a neighbour that covers it more fully wins.
                         const double u = std::min(d, 1.0);
                         // At u 0.5 a pixel between the ends scores 127.5, while one beyond them
                         // with coverage 64 scores 32.
                         const double h = (t >= 0 && t <= 1) ? 255.0 * (1.0 - u) : (1.0 - u) * b;
                         const float hf = static_cast<float>(h);
                         if (tg.Scratch(x, y) < hf) {
                             tg.SetScratch(x, y, hf);
                             *idx = static_cast<BYTE>(OutwardIndex(ax.SideA(x, y), u));
                         }
                     } else {
                         MergeMax(idx, ToByte(255.0 * (1.0 - d)));
                     }
                     // Coverage is merged even where another shape keeps the index.
                     Merge(m, b, bAdd);
                 });
    return f;
}
