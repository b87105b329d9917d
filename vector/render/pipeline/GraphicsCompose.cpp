// A graphic object's rendered look for others: its raster merged onto frame
// targets with a fade, rendered into stand-alone images, the rectangle it
// paints and hit tests against it.

#include "vector/render/CzGraphics.h"

#include <algorithm>
#include <cmath>

#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/render/pipeline/RasterGeometry.h"
#include "vector/render/pipeline/RasterRender.h"
#include "vector/render/stages/RenderRounding.h"

namespace {

using renderround::CeilTol;
using renderround::Round;

enum { FN_GET_IMAGE = 20, FN_GET_IMAGE_MASK = 21 };

int Record3200(int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, 3200, 2, GRAPHICS_MODULE, nFunction, nPlace);
    return 0;
}

// The transparency T seen through the fade, both percentages: the opacities
// multiply.
int Faded(int nTransparency, int nFade) {
    // With T 50 and a fade of 50, half of the half opacity is left: 100 - 50 x 50 x 0.01 = 75. A
    // fade of 0 gives T back, a fade of 100 gives 100.
    return static_cast<int>(Round(100 - (100 - nTransparency) * (100 - nFade) * 0.01));
}

CPointd TopLeft(const CRectd& rc) {
    return CPointd(rc.left, rc.top);
}

} // namespace

// Decides from the style which planes a finished raster must have. A shadow plane is needed for
// types above 0 except 3, whose extrusion is painted into the image itself, and a transparency
// plane for a type 1 transparency. With bUpdate 0 this is a pure query that returns 0 for an
// incomplete raster; otherwise the missing planes are rendered.
int CzGraphics::fnVerifyRaster(int bUpdate) {
    const int shadow = m_Style->m_ShadowStyle.m_nType;
    const bool complete = m_Raster.m_bufImage.m_hBuf &&
                          (m_Raster.m_bufShadow.m_hBuf || shadow <= 0 || shadow == 3) &&
                          (m_Raster.m_bufTransMask.m_hBuf || m_Style->m_Trans.m_nType != 1);
    if (complete)
        return 1;
    return bUpdate ? fnUpdateRaster(1) : 0;
}

// The four merges: the shadow under the object, each at its transparency
// through the fade. The SP forms pass nReserved on.
template <class Target, class... Reserved>
static int MergeBoth(CzGraphics& g, Target* pTarget, int nFade,
                     int (CzRaster::*shadow)(Target*, const CPointd&, int, Reserved...) const,
                     int (CzRaster::*image)(Target*, const CPointd&, int, Reserved...) const,
                     Reserved... reserved) {
    if (!g.fnVerifyRaster(1))
        return 0;
    const CPointd origin = TopLeft(g.fnGetBoundingRect());
    const int shadowT = Faded(g.m_Style->m_ShadowStyle.fnGetTransparency(), nFade);
    // The shadow goes first because the image must cover it.
    if (!(g.m_Raster.*shadow)(pTarget, origin, shadowT, reserved...))
        return 0;
    // A gradient transparency acts through its plane.
    const int t = g.m_Style->m_Trans.m_nType == 0 ? g.m_Style->m_Trans.m_nPercent : 0;
    return (g.m_Raster.*image)(pTarget, origin, Faded(t, nFade), reserved...);
}

// Naming the target type fixes the member pointer types of MergeBoth, and that picks the matching
// overloads of fnMergeShadow and fnMergeImage.
int CzGraphics::fnMergeRaster(tagOUTLINEMEM* pTarget, int nFade) {
    return MergeBoth<tagOUTLINEMEM>(*this, pTarget, nFade, &CzRaster::fnMergeShadow, &CzRaster::fnMergeImage);
}

int CzGraphics::fnMergeRaster(tagOUTLINEMEM2* pTarget, int nFade) {
    return MergeBoth<tagOUTLINEMEM2>(*this, pTarget, nFade, &CzRaster::fnMergeShadow,
                                     &CzRaster::fnMergeImage);
}

int CzGraphics::fnMergeRasterSP(tagOUTLINEMEM* pTarget, int nFade, int nReserved) {
    return MergeBoth<tagOUTLINEMEM, int>(*this, pTarget, nFade, &CzRaster::fnMergeShadowSP,
                                         &CzRaster::fnMergeImageSP, nReserved);
}

int CzGraphics::fnMergeRasterSP(tagOUTLINEMEM2* pTarget, int nFade, int nReserved) {
    return MergeBoth<tagOUTLINEMEM2, int>(*this, pTarget, nFade, &CzRaster::fnMergeShadowSP,
                                          &CzRaster::fnMergeImageSP, nReserved);
}

CRectd CzGraphics::fnGetImageRect() {
    fnVerifyRaster(1);
    return m_Raster.fnGetImageRect(TopLeft(fnGetBoundingRect()));
}

CRectd CzGraphics::fnGetShadowRect() {
    fnVerifyRaster(1);
    return m_Raster.fnGetShadowRect(TopLeft(fnGetBoundingRect()));
}

CRectd CzGraphics::fnGetRasterRect() {
    const CRectd image = fnGetImageRect(), shadow = fnGetShadowRect();
    // An empty rectangle is left out of the union, since its coordinates would otherwise stretch
    // the result towards them.
    if (image.IsRectEmpty())
        return shadow;
    if (shadow.IsRectEmpty())
        return image;
    return CRectd(std::min(image.left, shadow.left), std::min(image.top, shadow.top),
                  std::max(image.right, shadow.right), std::max(image.bottom, shadow.bottom));
}

namespace {

// Where a buffer of the given size takes the union U: the document point
// pOrigin on its top-left pixel, U itself when the buffer has U's size, else
// U centred in the buffer.
tagDPOINT ImageOrigin(const CRectd& u, int w, int h, int bufW, int bufH, const CPointd* pOrigin) {
    if (pOrigin)
        return tagDPOINT{-pOrigin->x, -pOrigin->y};
    if (bufW == w && bufH == h)
        return tagDPOINT{-u.left, -u.top};
    // A union from 10 to 30 in a buffer 100 wide gives 50 - 20 = 30, so its left edge falls on
    // pixel 40 and its centre on pixel 50.
    return tagDPOINT{bufW / 2.0 - (u.left + u.Width() / 2), bufH / 2.0 - (u.top + u.Height() / 2)};
}

} // namespace

// Paints the object, shadow included, cell by cell into the caller's buffer or, when there is
// none, into a new white 24-bit one of the union's size. A buffer that was passed in is painted
// over without being cleared and stays allocated on failure; one made here is freed again.
int CzGraphics::fnGetImage(CBuf& image, CPointd* pOrigin) {
    // A render that fails is not retried by the rectangle queries below,
    // which would make an image of part of the object.
    if (!fnVerifyRaster(1))
        return 0;
    const CRectd u = fnGetImageRect() | fnGetShadowRect();
    const int w = u.IsRectEmpty() ? 0 : renderround::RoundInt(u.right - u.left);
    const int h = u.IsRectEmpty() ? 0 : renderround::RoundInt(u.bottom - u.top);
    // An object that paints nothing leaves a given buffer as it is and succeeds; without a buffer
    // there is no size to allocate, which is an error.
    if (w <= 0 || h <= 0)
        return image.m_hBuf ? 1 : Record3200(FN_GET_IMAGE, 1);
    bool allocated = false;
    if (!image.m_hBuf) {
        const BYTE white[3] = {0xFF, 0xFF, 0xFF};
        if (!image.bufAllocCore(24, w, h, 1, white, nullptr, 0))
            return 0;
        allocated = true;
    }
    tagBUF32INFO info{};
    bool ok = buf32Lock(image, BUF32_LOCK_READWRITE, nullptr) != 0;
    if (ok && !buf32GetInfo(image, &info)) {
        buf32Unlock(image);
        ok = false;
    }
    if (ok) {
        const tagDPOINT org = ImageOrigin(u, w, h, info.nWidth, info.nHeight, pOrigin);
        for (int cell = 0; ok && cell < info.nCellNo; ++cell) {
            void* mem = nullptr;
            int x = 0, y = 0, cw = 0, ch = 0;
            if (!buf32CellLock(image, cell, &mem, &x, &y, &cw, &ch)) {
                ok = false;
                break;
            }
            // A cell is a part of the image with its own memory; the RECT says which pixels it
            // holds, so the same origin serves all cells.
            tagOUTLINEMEM target{static_cast<BYTE*>(mem), RECT{x, y, x + cw, y + ch}, 1.0, org};
            ok = fnMergeRaster(&target, 0) != 0;
            buf32CellUnlock(image, cell);
        }
        buf32Unlock(image);
    }
    if (!ok && allocated)
        image.bufFree();
    return ok ? 1 : 0;
}

// Works as the form without a mask, but merges into an image and a mask together through
// tagOUTLINEMEM2. Either buffer may be passed in or left to be allocated, and the two are tracked
// separately so that a failure frees just those made here.
int CzGraphics::fnGetImage(CBuf& image, CBuf& mask, CPointd* pOrigin) {
    // A render that fails is not retried by the rectangle queries below,
    // which would make an image of part of the object.
    if (!fnVerifyRaster(1))
        return 0;
    const CRectd u = fnGetImageRect() | fnGetShadowRect();
    const int w = u.IsRectEmpty() ? 0 : renderround::RoundInt(u.right - u.left);
    const int h = u.IsRectEmpty() ? 0 : renderround::RoundInt(u.bottom - u.top);
    if (w <= 0 || h <= 0)
        return image.m_hBuf && mask.m_hBuf ? 1 : Record3200(FN_GET_IMAGE_MASK, 1);
    bool madeImage = false, madeMask = false;
    auto fail = [&](int result) {
        if (madeImage)
            image.bufFree();
        if (madeMask)
            mask.bufFree();
        return result;
    };
    if (!image.m_hBuf) {
        const BYTE white[3] = {0xFF, 0xFF, 0xFF};
        if (!image.bufAllocCore(24, w, h, 1, white, nullptr, 0))
            return fail(0);
        madeImage = true;
    }
    if (!mask.m_hBuf) {
        const BYTE zero = 0;
        if (!mask.bufAllocCore(8, w, h, 1, &zero, nullptr, 0))
            return fail(0);
        madeMask = true;
    }
    if (!buf32Lock(image, BUF32_LOCK_READWRITE, nullptr))
        return fail(0);
    if (!buf32Lock(mask, BUF32_LOCK_READWRITE, nullptr)) {
        buf32Unlock(image);
        return fail(0);
    }
    tagBUF32INFO ii{}, mi{};
    bool ok = buf32GetInfo(image, &ii) && buf32GetInfo(mask, &mi);
    // One cell number must mean the same pixels in both buffers, because the mask cell is locked
    // without asking for its position. A caller who passes an image of 100 x 80 and no mask gets a
    // new mask of the union's size, and the call fails unless the two sizes agree.
    if (ok && (ii.nWidth != mi.nWidth || ii.nHeight != mi.nHeight || ii.nCellNo != mi.nCellNo)) {
        Record3200(FN_GET_IMAGE_MASK, 2);
        ok = false;
    }
    if (ok) {
        const tagDPOINT org = ImageOrigin(u, w, h, ii.nWidth, ii.nHeight, pOrigin);
        for (int cell = 0; ok && cell < ii.nCellNo; ++cell) {
            void* pi = nullptr;
            void* pm = nullptr;
            int x = 0, y = 0, cw = 0, ch = 0;
            if (!buf32CellLock(image, cell, &pi, &x, &y, &cw, &ch)) {
                ok = false;
                break;
            }
            if (!buf32CellLock(mask, cell, &pm, nullptr, nullptr, nullptr, nullptr)) {
                buf32CellUnlock(image, cell);
                ok = false;
                break;
            }
            tagOUTLINEMEM2 target{static_cast<BYTE*>(pi), static_cast<BYTE*>(pm), RECT{x, y, x + cw, y + ch},
                                  1.0, org};
            ok = fnMergeRaster(&target, 0) != 0;
            buf32CellUnlock(mask, cell);
            buf32CellUnlock(image, cell);
        }
    }
    // Both locks are released before fail, which may free the buffers.
    buf32Unlock(mask);
    buf32Unlock(image);
    return ok ? 1 : fail(0);
}

// At ratio 1 the rectangle is computed once and kept until m_bPaintRectStale is set again. Other
// ratios are computed on each call and leave the cached rectangle alone.
CRectd CzGraphics::fnGetRasterPaintRect(int bSubPixel, double dRatio) {
    if (std::fabs(dRatio - 1.0) > 1e-6)
        return fnCalcRasterPaintRect(bSubPixel, dRatio);
    if (m_bPaintRectStale) {
        m_rcPaintRect = fnCalcRasterPaintRect(bSubPixel, dRatio);
        m_bPaintRectStale = 0;
    }
    return m_rcPaintRect;
}

// Gives the painted rectangle without starting a render. A complete raster at ratio 1 answers
// directly; otherwise the steps of GetRasterGeometry and of the shadow stages are repeated from
// the style alone. Changes to sizes or offsets there have to be made here too, or the predicted
// rectangle no longer fits what is painted.
CRectd CzGraphics::fnCalcRasterPaintRect(int bSubPixel, double dRatio) {
    const bool scaled = dRatio > 1.0 || dRatio < -1.0;
    // Ratios above 1 multiply and those below -1 divide: 8 becomes 16 at ratio 2 and 4 at ratio
    // -2. Ratios from -1 to 1 change nothing.
    auto scale = [&](double v) { return dRatio > 1.0 ? v * dRatio : dRatio < -1.0 ? v / -dRatio : v; };
    CRectd result;
    if (!scaled && fnVerifyRaster(0)) {
        result = m_Raster.fnGetRasterRect(TopLeft(fnGetBoundingRect()));
    } else {
        const CzStyle& s = *m_Style;
        CRectd B = fnGetBoundingRect();
        // Scaled bounds start at 0, so the result is relative to the object's own corner and no
        // longer in document coordinates.
        if (scaled)
            B = CRectd(0, 0, scale(B.Width()), scale(B.Height()));
        // Half line width, as the pipeline takes it at this zoom.
        double hw = 0.0;
        if (s.m_LineColor.m_nType != 0) {
            double width = s.m_dLineWidth;
            // A line must not vanish when zoomed out: a width of 2 at ratio -4 becomes 0.5 and is
            // raised to 1 without antialiasing. A width below 1e-8 means no line and stays that
            // way.
            if (scaled && width >= 1e-8) {
                width = scale(width);
                const double least = s.m_bAntiAliasing ? 0.1 : 1.0;
                width = std::max(width, least);
            }
            hw = width / 2;
        }
        int P = s.m_nSoftEdge;
        if (s.m_FillColor.m_nType == 0 && hw < 1e-8)
            P = 0;
        double softR = 0.0;
        if (s.m_ShadowStyle.m_nType != 3 && P > 0 && hw >= 1e-8) {
            // With a half width of 6 and P 50 this is (6 - 2) x 0.5 + 2 = 4, so the half width
            // becomes 10.
            softR = Round((std::max(hw, 4.0) - 2.0) * P * 0.01 + 2.0);
            hw += softR;
        }
        double f = 1.0;
        if (hw >= 1e-8) {
            if (s.m_nLineJoint == 2)
                f = 2.0;
            if (s.m_nLineCap == 1)
                f = std::max(f, std::sqrt(2.0));
            else if (s.m_nLineCap == 2 && softR >= 1e-8)
                f = std::max(f, std::sqrt(softR * softR + hw * hw) / hw);
        }
        const double m = hw * f;
        // With bSubPixel, bounds starting at 10 and a margin of 2 give ox = -8, so the image
        // starts at 8.
        const double ox = bSubPixel ? CeilTol(m) - B.left : CeilTol(-B.left) + CeilTol(m);
        const double oy = bSubPixel ? CeilTol(m) - B.top : CeilTol(-B.top) + CeilTol(m);
        if (hw < 0.5 && s.m_ShadowStyle.m_nType == 3)
            hw = 0.5;
        double W = CeilTol(B.Width() + 2 * hw * f) + 2, H = CeilTol(B.Height() + 2 * hw * f) + 2;
        // The soft growth of a filled object without a line.
        const bool thin = hw < 1e-8;
        const int shadowType = s.m_ShadowStyle.m_nType;
        if (shadowType >= 0 && shadowType <= 2 && s.m_FillColor.m_nType != 0 && thin && P > 0) {
            // The growth is added on both sides, and from here on P holds pixels, no longer a
            // percentage. A 100 x 60 raster at P 50 gets n = 15 and becomes 130 x 90.
            const int n = GetSoftGrowth(renderround::ToInt(W), renderround::ToInt(H), P);
            W += 2 * n;
            H += 2 * n;
            P = n;
        }
        const double lower = thin ? P : 0;
        const CzShadowStyle& sh = s.m_ShadowStyle;
        switch (sh.m_nType) {
        case 0:
            result = CRectd(-ox - lower, -oy - lower, -ox - lower + W, -oy - lower + H);
            break;
        case 1: {
            const int soft = sh.m_DropShadow.m_nSoftEdge;
            const int k = soft == 0 ? 0 : GetSoftGrowth(renderround::ToInt(W), renderround::ToInt(H), soft);
            const double dx = scaled ? scale(sh.m_DropShadow.m_dOffsetX) : sh.m_DropShadow.m_dOffsetX;
            const double dy = scaled ? scale(sh.m_DropShadow.m_dOffsetY) : sh.m_DropShadow.m_dOffsetY;
            const CRectd image(-ox - lower, -oy - lower, -ox - lower + W, -oy - lower + H);
            // The shadow starts k further out than the image and is moved by the offset. With ox
            // 2, dx 5 and k 3 it starts at 0 while the image starts at -2, and the union covers
            // both.
            const double sl = dx - (k + ox) - lower, st = dy - (k + oy) - lower;
            result = image | CRectd(sl, st, sl + W + 2 * k, st + H + 2 * k);
            break;
        }
        case 2: {
            const double g = scaled ? scale(sh.m_GlowShadow.m_dIntensity) : sh.m_GlowShadow.m_dIntensity;
            // W already contains the growth of an object without a line, but left and top do not,
            // so P is added to the glow for the position and left out of the size.
            const double G = thin ? g + P : g;
            const int soft = sh.m_GlowShadow.m_nSoftEdge;
            const int k = soft <= 0 ? 0 : std::max(1, renderround::RoundInt(soft * g * 0.01));
            W += 2 * CeilTol(g * f) + 2 * k;
            H += 2 * CeilTol(g * f) + 2 * k;
            const double left = -ox - G * f - k, top = -oy - G * f - k;
            result = CRectd(left, top, left + W, top + H);
            break;
        }
        case 3: {
            const CzExtrudeShadow& ex = sh.m_ExtrudeShadow;
            // An offset of -10 moves the left edge out by 10 and one of 10 the right edge; either
            // way the size grows by 10.
            const double ix = Round(scaled ? scale(ex.m_dOffsetX) : ex.m_dOffsetX);
            const double iy = Round(scaled ? scale(ex.m_dOffsetY) : ex.m_dOffsetY);
            const double left = std::min(ix, 0.0) - ox, top = std::min(iy, 0.0) - oy;
            result = CRectd(left, top, left + std::fabs(ix) + W, top + std::fabs(iy) + H);
            break;
        }
        default:
            return CRectd(-1, -1, 1, 1);
        }
    }
    return CRectd(result.left - 1, result.top - 1, result.right + 1, result.bottom + 1);
}

// Controls, nodes and the outline are asked before the raster, so a hit on them wins over the
// painted area and needs no render. The raster test works without the zoom.
int CzGraphics::fnHitTestRaster(tagHITINFO* pHit, const CPointd& pt, int nZoom, double dTolerance) {
    // The zoom of the view the point comes from: the handle sizes and the
    // outline tolerance are in its pixels.
    const double zoom = nZoom;
    if (fnHitTestCtl(pHit, pt, zoom) || fnHitTestNode(pHit, pt, zoom) ||
        fnHitTestOutline(pHit, pt, zoom, dTolerance))
        return 1;
    if (!fnVerifyRaster(1))
        return 0;
    return m_Raster.fnHitTest(pt, TopLeft(fnGetBoundingRect()));
}
