#include "vector/render/CzRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/suite/z32base/Z32Base.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Merge2.h"
#include "vector/render/stages/RenderRounding.h"

namespace {

// Function numbers of the error records.
enum { FN_MERGE = 1, FN_MERGE_SP = 2 };

// Working planes get this much room to spare.
constexpr size_t kSpare = 32;

// Largest working plane, in pixels: a cell of a frame is far smaller, so
// anything beyond comes from a damaged placement.
constexpr long long kMaxWorkPixels = 1LL << 28;

using renderround::RoundInt;

// The target's zoom as a whole factor; anything from -1 to 1 means 1:1.
int ZoomFactor(double dZoom) {
    if (!(dZoom == dZoom))
        return 1;
    dZoom = std::clamp(dZoom, -4096.0, 4096.0);
    const int z = static_cast<int>(dZoom);
    return (z >= 2 || z <= -2) ? z : 1;
}

int ScaleCoord(double v, int z) {
    if (z >= 2)
        return RoundInt(v * z);
    if (z <= -2)
        return RoundInt(v / -z);
    return RoundInt(v);
}

int ScaleCount(int n, int z) {
    long long v = n;
    if (z >= 2)
        v = static_cast<long long>(n) * z;
    else if (z <= -2)
        v = (static_cast<long long>(n) + (-z) - 1) / -z;
    return renderround::ToInt(static_cast<double>(v));
}

// A target of either form.
struct Target {
    BYTE* pImage;
    BYTE* pMask; // null for a colour-only target
    RECT rcArea;
    double dZoom;
    tagDPOINT dptOrg;
    bool bTwoPlanes;
};

bool TargetFrom(const tagOUTLINEMEM* p, Target& t) {
    if (!p || !p->pBits)
        return false;
    t = Target{p->pBits, nullptr, p->rcArea, p->dZoom, p->dptOrg, false};
    return true;
}

bool TargetFrom(const tagOUTLINEMEM2* p, Target& t) {
    if (!p || !p->pImage || !p->pMask)
        return false;
    t = Target{p->pImage, p->pMask, p->rcArea, p->dZoom, p->dptOrg, true};
    return true;
}

int Blend(const Target& t, const BYTE* colour, const BYTE* mask, const RECT& rc, int nTransparency) {
    const int w = t.rcArea.right - t.rcArea.left, h = t.rcArea.bottom - t.rcArea.top;
    if (t.bTwoPlanes)
        return zlMerge2Ex(t.pImage, t.pMask, w, h, colour, &rc, mask, &rc, 3, nTransparency);
    return i32MergeEx(t.pImage, w, h, mask, &rc, colour, &rc, 3, 1, nTransparency);
}

// The planes of one merge.
struct Planes {
    const CBuf& image;
    const CBuf& mask;
    const CBuf* trans; // the gradient-transparency plane, or null
    const CPointd& offset;
};

// Working memory; false (with the error record) when it cannot be had.
bool Reserve(std::vector<BYTE>& v, long long pixels, int bytes, int nFunction, int nPlace) {
    if (pixels < 0 || pixels > kMaxWorkPixels) {
        c32SetDLLErrInfo(nullptr, RASTER_ERR_MEMORY, 2, RASTER_MODULE, nFunction, nPlace);
        return false;
    }
    try {
        v.assign(static_cast<size_t>(pixels) * bytes + kSpare, 0);
    } catch (const std::bad_alloc&) {
        c32SetDLLErrInfo(nullptr, RASTER_ERR_MEMORY, 2, RASTER_MODULE, nFunction, nPlace);
        return false;
    }
    return true;
}

// Reads the coverage over rc into mask (n bytes); without a mask plane every
// pixel of the image counts as covered.
int ReadMask(const CBuf& mask, const RECT& rc, BYTE* out, bool bBorder) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (!static_cast<HBUF32>(mask)) {
        std::memset(out, 255, static_cast<size_t>(w) * h);
        return 1;
    }
    return bBorder ? mask.bufGetMemWithBC(rc.left, rc.top, w, h, out, 0)
                   : mask.bufGetMem(rc.left, rc.top, w, h, out);
}

// Weighs the mask by the gradient-transparency plane: n bytes of mask become
// trans x mask / 255. colour has room for 2n + 32 bytes.
void ApplyTransPlane(const CBuf& trans, const RECT& rc, BYTE* colour, BYTE* mask, size_t n, bool bBorder) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    std::memset(colour, 0, n);
    BYTE* plane = colour + n + kSpare;
    if (bBorder)
        trans.bufGetMemWithBC(rc.left, rc.top, w, h, plane, 0);
    else
        trans.bufGetMem(rc.left, rc.top, w, h, plane);
    i32Merge(colour, colour, mask, plane, 1, static_cast<int>(n), 1, 0);
    std::memcpy(mask, colour, n);
}

int MergeZoomed(const Planes& p, const Target& t, const CPointd& origin, int nTransparency) {
    int w = 0, h = 0;
    if (!buf32GetWHU(p.image, &w, &h, nullptr))
        return 0;
    const int z = ZoomFactor(t.dZoom);
    const double left = origin.x + p.offset.x + t.dptOrg.x, top = origin.y + p.offset.y + t.dptOrg.y;
    RECT d;
    d.left = ScaleCoord(left, z);
    d.top = ScaleCoord(top, z);
    d.right = d.left + ScaleCount(w, z);
    d.bottom = d.top + ScaleCount(h, z);
    RECT c;
    if (!IntersectRect(&c, &d, &t.rcArea))
        return 1;
    OffsetRect(&c, -d.left, -d.top);
    // Back to image pixels.
    if (z >= 2) {
        const int l = c.left / z, tp = c.top / z;
        c.right = l + (c.right - l * z + z - 1) / z;
        c.bottom = tp + (c.bottom - tp * z + z - 1) / z;
        c.left = l;
        c.top = tp;
    } else if (z <= -2) {
        c.left *= -z;
        c.top *= -z;
        c.right *= -z;
        c.bottom *= -z;
    }
    const int cw = c.right - c.left, ch = c.bottom - c.top;
    const long long n = static_cast<long long>(cw) * ch;
    if (cw <= 0 || ch <= 0 || n <= 0)
        return 1;

    std::vector<BYTE> colour, mask, bigColour, bigMask;
    // The colour plane also carries the transparency plane behind the first
    // n bytes.
    if (!Reserve(colour, n, 3, FN_MERGE, 1) || !Reserve(mask, n, 1, FN_MERGE, 2))
        return 0;
    if (z >= 2 &&
        (!Reserve(bigColour, n * z * z, 3, FN_MERGE, 3) || !Reserve(bigMask, n * z * z, 1, FN_MERGE, 4)))
        return 0;

    ReadMask(p.mask, c, mask.data(), false);
    if (p.trans)
        ApplyTransPlane(*p.trans, c, colour.data(), mask.data(), static_cast<size_t>(n), false);
    p.image.bufGetMem(c.left, c.top, cw, ch, colour.data());

    BYTE* col = colour.data();
    BYTE* msk = mask.data();
    if (z >= 2) {
        mem32EnlargeExt(bigColour.data(), col, cw, ch, z, z, 3, 0);
        mem32EnlargeExt(bigMask.data(), msk, cw, ch, z, z, 1, 0);
        col = bigColour.data();
        msk = bigMask.data();
    } else if (z <= -2) {
        mem32ReduceExt(col, col, cw, ch, -z, -z, 3, 0);
        mem32ReduceExt(msk, msk, cw, ch, -z, -z, 1, 0);
    }
    // Back to zoomed pixels, relative to the cell.
    RECT out{ScaleCount(c.left, z), ScaleCount(c.top, z), ScaleCount(c.right, z), ScaleCount(c.bottom, z)};
    OffsetRect(&out, d.left - t.rcArea.left, d.top - t.rcArea.top);
    return Blend(t, col, msk, out, nTransparency);
}

// The placement of one axis to a fraction of a pixel: the whole pixel, the
// fraction (0 when none) and whether the extent grows by one.
void SubPixel(double v, int& whole, double& fraction, int& extent) {
    const double vt = std::clamp(v, -1073741824.0, 1073741824.0);
    whole = static_cast<int>(vt);
    const double f = vt - whole;
    fraction = 0.0;
    if (std::fabs(f - 1.0) <= 1e-6) {
        ++whole;
    } else if (std::fabs(f + 1.0) <= 1e-6) {
        --whole;
    } else if (std::fabs(f) > 1e-6) {
        ++extent;
        if (vt < 0)
            --whole;
        fraction = vt - whole;
    }
}

// The shift of Resample with N sources a pixel, at offsets off from the
// first and with weights wt.
template <int N>
void ResampleWith(BYTE* colour, BYTE* mask, int cw, int ow, int oh, const int* off, const double* wt) {
    for (int j = 0; j < oh; ++j) {
        for (int i = 0; i < ow; ++i) {
            const int i0 = j * cw + i;
            int mk[N];
            bool same = true;
            for (int k = 0; k < N; ++k) {
                mk[k] = mask[i0 + off[k]];
                same = same && mk[k] == mk[0];
            }
            BYTE m;
            if (same) {
                m = static_cast<BYTE>(mk[0]);
            } else {
                double sum = 0.0;
                for (int k = 0; k < N; ++k)
                    sum += wt[k] * mk[k];
                m = static_cast<BYTE>(std::clamp(renderround::RoundInt(sum), 0, 255));
            }
            const int o = j * ow + i;
            if (colour && m != 0) {
                // Covered alike by sources of one colour: the weights sum to 1
                // and the colour comes out as it is.
                bool flat = same;
                for (int k = 1; flat && k < N; ++k)
                    flat = std::memcmp(colour + (i0 + off[k]) * 3, colour + i0 * 3, 3) == 0;
                if (flat) {
                    std::memmove(colour + o * 3, colour + i0 * 3, 3);
                } else {
                    double total = 0.0;
                    for (int k = 0; k < N; ++k)
                        total += mk[k] ? wt[k] : 0.0;
                    const bool whole = std::fabs(total - 1.0) <= 1e-6;
                    double rgb[3] = {0.0, 0.0, 0.0};
                    for (int k = 0; k < N; ++k) {
                        if (!mk[k])
                            continue;
                        const double weight = whole ? wt[k] : wt[k] / total;
                        const BYTE* c = colour + (i0 + off[k]) * 3;
                        for (int q = 0; q < 3; ++q)
                            rgb[q] += weight * c[q];
                    }
                    for (int q = 0; q < 3; ++q)
                        colour[o * 3 + q] = static_cast<BYTE>(std::clamp(renderround::RoundInt(rgb[q]), 0, 255));
                }
            }
            mask[o] = m;
        }
    }
}

// The mask-only shift of Resample: every pixel the rounded weighted sum of
// its sources (sources that agree sum to their own value, so no pixel needs
// telling apart), two pixels at a time in the lanes of SSE2 with the
// arithmetic of the scalar loop, lane by lane.
template <int N>
void ResampleMask(BYTE* mask, int cw, int ow, int oh, const int* off, const double* wt) {
    for (int j = 0; j < oh; ++j) {
        const BYTE* in = mask + j * cw;
        BYTE* out = mask + j * ow;
        int i = 0;
#if defined(__SSE2__)
        __m128d w[N];
        for (int k = 0; k < N; ++k)
            w[k] = _mm_set1_pd(wt[k]);
        const __m128d half = _mm_set1_pd(0.5);
        for (; i + 1 < ow; i += 2) {
            __m128d sum = _mm_setzero_pd();
            for (int k = 0; k < N; ++k) {
                const __m128d v = _mm_set_pd(in[i + 1 + off[k]], in[i + off[k]]);
                sum = _mm_add_pd(sum, _mm_mul_pd(w[k], v));
            }
            const __m128i r = _mm_cvttpd_epi32(_mm_add_pd(sum, half));
            out[i] = static_cast<BYTE>(std::clamp(_mm_cvtsi128_si32(r), 0, 255));
            out[i + 1] = static_cast<BYTE>(std::clamp(_mm_cvtsi128_si32(_mm_srli_si128(r, 4)), 0, 255));
        }
#endif
        for (; i < ow; ++i) {
            double sum = 0.0;
            for (int k = 0; k < N; ++k)
                sum += wt[k] * in[i + off[k]];
            out[i] = static_cast<BYTE>(std::clamp(renderround::RoundInt(sum), 0, 255));
        }
    }
}

// Shifts packed planes of cw x ch pixels by the fractions dx, dy (each 0 or
// in (0, 1)), writing the result packed over the input: one column fewer
// when dx > 0, one row fewer when dy > 0. colour may be null (mask only).
// A pixel's mask is the weighted sum of its sources' (kept as it is where
// they agree), its colour the weighted sum of its covered sources' colours.
void Resample(BYTE* colour, BYTE* mask, int cw, int ch, double dx, double dy) {
    const bool bx = dx > 0.0, by = dy > 0.0;
    const int ow = bx ? cw - 1 : cw, oh = by ? ch - 1 : ch;
    if (ow <= 0 || oh <= 0)
        return;
    if (bx && by) {
        const int off[4] = {0, 1, cw, cw + 1};
        const double wt[4] = {dx * dy, dy * (1 - dx), dx * (1 - dy), (1 - dx) * (1 - dy)};
        if (colour)
            ResampleWith<4>(colour, mask, cw, ow, oh, off, wt);
        else
            ResampleMask<4>(mask, cw, ow, oh, off, wt);
    } else if (bx) {
        const int off[2] = {0, 1};
        const double wt[2] = {dx, 1 - dx};
        if (colour)
            ResampleWith<2>(colour, mask, cw, ow, oh, off, wt);
        else
            ResampleMask<2>(mask, cw, ow, oh, off, wt);
    } else {
        const int off[2] = {0, cw};
        const double wt[2] = {dy, 1 - dy};
        if (colour)
            ResampleWith<2>(colour, mask, cw, ow, oh, off, wt);
        else
            ResampleMask<2>(mask, cw, ow, oh, off, wt);
    }
}

int MergeSubPixel(const Planes& p, const Target& t, const CPointd& origin, int nTransparency, bool bShadow) {
    int w = 0, h = 0;
    if (!buf32GetWHU(p.image, &w, &h, nullptr))
        return 0;
    int ix = 0, iy = 0;
    double dx = 0.0, dy = 0.0;
    SubPixel(origin.x + p.offset.x + t.dptOrg.x, ix, dx, w);
    SubPixel(origin.y + p.offset.y + t.dptOrg.y, iy, dy, h);
    RECT d{ix, iy, ix + w, iy + h};
    RECT c;
    if (!IntersectRect(&c, &d, &t.rcArea))
        return 1;
    OffsetRect(&c, -ix, -iy);
    if (dx > 0.0)
        --c.left;
    if (dy > 0.0)
        --c.top;
    const int cw = c.right - c.left, ch = c.bottom - c.top;
    const long long n = static_cast<long long>(cw) * ch;
    if (cw <= 0 || ch <= 0 || n <= 0)
        return 1;
    std::vector<BYTE> colour, mask;
    if (!Reserve(colour, n, 3, FN_MERGE_SP, 1) || !Reserve(mask, n, 1, FN_MERGE_SP, 2))
        return 0;
    // Pixels outside the image read as uncovered.
    const int maskRead = ReadMask(p.mask, c, mask.data(), true);
    if (!maskRead && (t.bTwoPlanes || bShadow))
        return 0;
    if (p.trans)
        ApplyTransPlane(*p.trans, c, colour.data(), mask.data(), static_cast<size_t>(n), true);
    if (!p.image.bufGetMem(c.left, c.top, cw, ch, colour.data()))
        return 0;
    if (dx > 0.0 || dy > 0.0) {
        if (bShadow) {
            // The shadow is one colour throughout: only its coverage moves,
            // and the colour plane takes the rows of the shifted mask.
            Resample(nullptr, mask.data(), cw, ch, dx, dy);
            BYTE px[3];
            if (p.image.bufGetMem(0, 0, 1, 1, px))
                for (long long k = 0; k < n; ++k)
                    std::memcpy(&colour[static_cast<size_t>(k) * 3], px, 3);
        } else {
            Resample(colour.data(), mask.data(), cw, ch, dx, dy);
        }
        if (dx > 0.0)
            ++c.left;
        if (dy > 0.0)
            ++c.top;
    }
    OffsetRect(&c, ix - t.rcArea.left, iy - t.rcArea.top);
    return Blend(t, colour.data(), mask.data(), c, nTransparency);
}

template <class Mem>
int Merge(const CzRaster& r, bool bShadow, bool bSubPixel, Mem* pTarget, const CPointd& origin,
          int nTransparency) {
    const CBuf& image = bShadow ? r.m_bufShadow : r.m_bufImage;
    if (!static_cast<HBUF32>(image))
        return 1;
    Target t;
    if (!TargetFrom(pTarget, t)) {
        c32SetDLLErrInfo(nullptr, RASTER_ERR_TARGET, 2, RASTER_MODULE, bSubPixel ? FN_MERGE_SP : FN_MERGE, 0);
        return 0;
    }
    const CBuf* trans = (!bShadow && static_cast<HBUF32>(r.m_bufTransMask)) ? &r.m_bufTransMask : nullptr;
    const Planes p{image, bShadow ? r.m_bufShadowMask : r.m_bufImageMask, trans,
                   bShadow ? r.m_ptShadowOffset : r.m_ptImageOffset};
    return bSubPixel ? MergeSubPixel(p, t, origin, nTransparency, bShadow)
                     : MergeZoomed(p, t, origin, nTransparency);
}

CRectd PlaneRect(const CBuf& buf, const CPointd& offset, const CPointd& origin) {
    int w = 0, h = 0;
    if (!static_cast<HBUF32>(buf) || !buf32GetWHU(buf, &w, &h, nullptr))
        return CRectd();
    const double left = origin.x + offset.x, top = origin.y + offset.y;
    return CRectd(left, top, left + w, top + h);
}

// 1 when pt lies in the plane's rectangle and, with a mask, its coverage
// there is above 32; 0 when the mask says no; -1 when the mask cannot be
// read.
int HitPlane(const CBuf& image, const CBuf& mask, const CPointd& offset, const CPointd& pt,
             const CPointd& origin) {
    if (!static_cast<HBUF32>(image))
        return 0;
    const CRectd rc = PlaneRect(image, offset, origin);
    if (rc.IsRectEmpty() || pt.x < rc.left || pt.x > rc.right || pt.y < rc.top || pt.y > rc.bottom)
        return 0;
    if (!static_cast<HBUF32>(mask))
        return 1;
    if (!buf32Lock(mask, BUF32_LOCK_READ, nullptr))
        return -1;
    // A point on the right or bottom edge rounds to just past the mask and
    // reads as uncovered.
    const BYTE* px = buf32PointAddrChecked(mask, RoundInt(pt.x - rc.left), RoundInt(pt.y - rc.top));
    const int value = px ? *px : 0;
    buf32Unlock(mask);
    return value > 32 ? 1 : 0;
}

void CopyPlane(const CBuf& from, CBuf& to) {
    to.m_hBuf = nullptr;
    if (static_cast<HBUF32>(from))
        from.bufDupBuf(to);
}

} // namespace

CzRaster::~CzRaster() {
    fnClearRaster();
}

CzRaster::CzRaster(const CzRaster& other) {
    *this = other;
}

CzRaster& CzRaster::operator=(const CzRaster& other) {
    if (this == &other)
        return *this;
    fnClearRaster();
    CopyPlane(other.m_bufImage, m_bufImage);
    CopyPlane(other.m_bufImageMask, m_bufImageMask);
    CopyPlane(other.m_bufTransMask, m_bufTransMask);
    m_ptImageOffset = other.m_ptImageOffset;
    CopyPlane(other.m_bufShadow, m_bufShadow);
    CopyPlane(other.m_bufShadowMask, m_bufShadowMask);
    m_ptShadowOffset = other.m_ptShadowOffset;
    CopyPlane(other.m_bufLineIndex, m_bufLineIndex);
    CopyPlane(other.m_bufLineMask, m_bufLineMask);
    CopyPlane(other.m_bufFillMask, m_bufFillMask);
    return *this;
}

void CzRaster::fnClearRaster() {
    for (CBuf* b : {&m_bufImage, &m_bufImageMask, &m_bufTransMask, &m_bufShadow, &m_bufShadowMask,
                    &m_bufLineMask, &m_bufLineIndex, &m_bufFillMask})
        if (static_cast<HBUF32>(*b))
            b->bufFree();
}

CRectd CzRaster::fnGetImageRect(const CPointd& origin) const {
    return PlaneRect(m_bufImage, m_ptImageOffset, origin);
}

CRectd CzRaster::fnGetShadowRect(const CPointd& origin) const {
    return PlaneRect(m_bufShadow, m_ptShadowOffset, origin);
}

CRectd CzRaster::fnGetRasterRect(const CPointd& origin) const {
    CRectd rc = fnGetShadowRect(origin);
    rc.UnionRect(fnGetImageRect(origin));
    return rc;
}

int CzRaster::fnMergeImage(tagOUTLINEMEM* pTarget, const CPointd& origin, int nTransparency) const {
    return Merge(*this, false, false, pTarget, origin, nTransparency);
}

int CzRaster::fnMergeImage(tagOUTLINEMEM2* pTarget, const CPointd& origin, int nTransparency) const {
    return Merge(*this, false, false, pTarget, origin, nTransparency);
}

int CzRaster::fnMergeShadow(tagOUTLINEMEM* pTarget, const CPointd& origin, int nTransparency) const {
    return Merge(*this, true, false, pTarget, origin, nTransparency);
}

int CzRaster::fnMergeShadow(tagOUTLINEMEM2* pTarget, const CPointd& origin, int nTransparency) const {
    return Merge(*this, true, false, pTarget, origin, nTransparency);
}

int CzRaster::fnMergeImageSP(tagOUTLINEMEM* pTarget, const CPointd& origin, int nTransparency, int) const {
    return Merge(*this, false, true, pTarget, origin, nTransparency);
}

int CzRaster::fnMergeImageSP(tagOUTLINEMEM2* pTarget, const CPointd& origin, int nTransparency, int) const {
    return Merge(*this, false, true, pTarget, origin, nTransparency);
}

int CzRaster::fnMergeShadowSP(tagOUTLINEMEM* pTarget, const CPointd& origin, int nTransparency, int) const {
    return Merge(*this, true, true, pTarget, origin, nTransparency);
}

int CzRaster::fnMergeShadowSP(tagOUTLINEMEM2* pTarget, const CPointd& origin, int nTransparency, int) const {
    return Merge(*this, true, true, pTarget, origin, nTransparency);
}

int CzRaster::fnHitTest(const CPointd& pt, const CPointd& origin) const {
    if (HitPlane(m_bufImage, m_bufImageMask, m_ptImageOffset, pt, origin) == 1)
        return 1;
    return HitPlane(m_bufShadow, m_bufShadowMask, m_ptShadowOffset, pt, origin) == 1 ? 1 : 0;
}
