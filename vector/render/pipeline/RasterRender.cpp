/*
 * Renders a graphic object into its planes: first the coverage masks of fill and line, then the
 * image with its alpha and, by shadow type, a shadow beside it or an extrusion inside it, and a
 * transparency plane last. Existing planes are reused where the plane they belong with is there
 * too. A stage that fails throws RenderFailure with the error already recorded; RenderRasterPlanes
 * turns that into 0 and frees temporaries and planes alike. The two mask functions at the end draw
 * plain and layer paths as separate groups and combine the results.
 */
#include "vector/render/pipeline/RasterRender.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zur/Zur.h"
#include "vector/paths/FillMask.h"
#include "vector/render/CzStyle.h"
#include "vector/render/pipeline/RasterGeometry.h"
#include "vector/render/stages/ExtrudeSweep.h"
#include "vector/render/stages/MaskStages.h"
#include "vector/render/stages/RenderRounding.h"
#include "vector/render/stroke/BorderStroker.h"

namespace {

constexpr int ERR_MEMORY = 1001;
constexpr int ERR_ARGUMENT = 3200;

// Function numbers of the error records.
enum { FN_RENDER = 1, FN_FILL_BUFFER = 2, FN_BORD_BUFFER = 3 };

int Record(int nCode, int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, 2, GRAPHICS_MODULE, nFunction, nPlace);
    return 0;
}

// Ends a render whose failure is in the error record.
struct RenderFailure {};

// A stage's result: the stage has recorded its own failure.
void Stage(int ok) {
    if (!ok)
        throw RenderFailure{};
}
// A step of the pipeline itself.
void Need(bool ok, int nPlace, int nCode = ERR_MEMORY) {
    // Records the error before throwing, so that the catch of RenderFailure has nothing left to
    // report; nPlace tells which step failed.
    if (!ok) {
        Record(nCode, FN_RENDER, nPlace);
        throw RenderFailure{};
    }
}

void FreeBuffer(HBUF32 h) {
    if (!h)
        return;
    // A failed stage may leave a buffer locked more than once, so the locks are undone until none
    // is left before the buffer is freed.
    while (buf32Unlock(h))
        ;
    buf32Free(h);
}

// Temporary buffers of one render, unlocked and freed at its end.
class Temporaries {
public:
    // With room for eight handles reserved, Keep does not allocate for the few buffers a render
    // holds at once, so a buffer just made is not lost to a failing push_back.
    Temporaries() { m_bufs.reserve(8); }
    ~Temporaries() { FreeAll(); }
    Temporaries(const Temporaries&) = delete;
    Temporaries& operator=(const Temporaries&) = delete;

    HBUF32 Alloc(int bits, int w, int h, int nPlace) {
        HBUF32 b = nullptr;
        Need(buf32Alloc(&b, bits, w, h, 1, nullptr), nPlace);
        return Keep(b);
    }
    HBUF32 Dup(HBUF32 src, int nPlace) {
        HBUF32 b = nullptr;
        Need(buf32DupBuf(src, &b), nPlace);
        return Keep(b);
    }
    HBUF32 Keep(HBUF32 b) {
        if (b)
            m_bufs.push_back(b);
        return b;
    }
    void Drop(HBUF32& h) {
        if (!h)
            return;
        // Taken off the list before it is freed, or FreeAll would free it a second time.
        m_bufs.erase(std::remove(m_bufs.begin(), m_bufs.end(), h), m_bufs.end());
        FreeBuffer(h);
        h = nullptr;
    }
    void FreeAll() {
        for (HBUF32 h : m_bufs)
            FreeBuffer(h);
        m_bufs.clear();
    }

private:
    std::vector<HBUF32> m_bufs;
};

void AllocPlane(CBuf& plane, int bits, int w, int h, const void* value, int nPlace) {
    static const BYTE zero[3] = {0, 0, 0};
    Need(plane.bufAllocCore(bits, w, h, 1, value ? value : zero, nullptr, 0), nPlace);
}

void LockPlane(HBUF32 h, int nPlace) {
    Need(h && buf32Lock(h, BUF32_LOCK_READWRITE, nullptr), nPlace);
}

// A COLORREF holds red in its lowest byte, so 0x00332211 gives the bytes 0x11, 0x22, 0x33 in the
// order red, green, blue.
void ColorBytes(COLORREF cr, BYTE* v) {
    v[0] = static_cast<BYTE>(cr & 0xFF);
    v[1] = static_cast<BYTE>((cr >> 8) & 0xFF);
    v[2] = static_cast<BYTE>((cr >> 16) & 0xFF);
}

// Softens a locked mask plane in place (SoftenMask on its handle).
void SoftenPlane(CBuf& plane, int nRadius) {
    // SoftenMask takes the address of the handle and may change it, so the handle is stored back.
    // The mask can come back larger, and callers have to read its size again.
    HBUF32 h = plane;
    Stage(SoftenMask(&h, nRadius));
    plane = h;
}

// A flat shadow colour plane at the size of its mask, when it is missing.
void FlatPlane(CBuf& plane, const CBuf& mask, COLORREF cr, int nPlace) {
    if (plane.m_hBuf)
        return;
    int w = 0, h = 0;
    buf32GetWHU(mask, &w, &h, nullptr);
    BYTE v[3];
    ColorBytes(cr, v);
    AllocPlane(plane, 24, w, h, v, nPlace);
}

// Both groups keep the order of the list. The entries are dereferenced, so none may be null;
// fnUpdateRaster checks that before it renders.
void Split(tagZPATH** ppPaths, int nCount, std::vector<tagZPATH*>* plain, std::vector<tagZPATH*>* layer) {
    for (int i = 0; i < nCount; ++i)
        (ppPaths[i]->bLayer ? layer : plain)->push_back(ppPaths[i]);
}

// The fill coverage of a group of paths. A group without paths adds nothing:
// the path engine refuses a path list without an array.
int MaskGroup(tagZPATH** ppPaths, int nCount, tagDPOINT origin, int bEvenOdd, int bAntiAlias, HBUF32 hMask) {
    if (nCount <= 0)
        return 1;
    return zpathGetMask1(ppPaths, nCount, origin.x, origin.y, 1.0, bEvenOdd, bAntiAlias, hMask);
}
int MaskGroup(std::vector<tagZPATH*>& group, tagDPOINT origin, int bEvenOdd, int bAntiAlias, HBUF32 hMask) {
    return MaskGroup(group.data(), static_cast<int>(group.size()), origin, bEvenOdd, bAntiAlias, hMask);
}

// One render: the object's settings and the planes.
class Render {
public:
    Render(const tagRASTERSOURCE& src, const tagRASTERPLANES& planes, Temporaries& temps)
        : m_src(src), m_s(*src.pStyle), m_p(planes), m_temps(temps) {}

    void Run(int bSubPixel);

private:
    void FillMask();
    void LineMask();
    void ObjectImage();
    void DropShadow();
    void GlowShadow();
    void Extrusion();
    void PaintObject(bool bAt, int ox, int oy, bool bTone);
    void PaintLine(bool bAt, int ox, int oy, bool bTone);
    void PaintFill(bool bAt, int ox, int oy);
    void Complete();

    // Layer paths need the grouped drawing of RenderBordBuffer, here as kind 1; without them all
    // paths are stroked in one call.
    int StrokePure(tagDPOINT origin, double hw, int bSoft, double e, int bAntiAlias, HBUF32 hMask) const {
        if (m_layer)
            return RenderBordBuffer(m_src.ppPaths, m_src.nCount, origin, hw, bSoft, e, bAntiAlias,
                                    m_s.m_bEvenOdd, 1, 0, m_s.m_nLineCap, m_s.m_nLineJoint, hMask, nullptr);
        return StrokePathsPure(m_src.ppPaths, m_src.nCount, origin, hw, m_s.m_nLineCap, m_s.m_nLineJoint,
                               bAntiAlias, bSoft, e, hMask);
    }
    int StrokePalette(tagDPOINT origin, double hw, int nMode, int bSoft, double e, int bAntiAlias,
                      HBUF32 hMask, HBUF32 hIndex) const {
        if (m_layer)
            return RenderBordBuffer(m_src.ppPaths, m_src.nCount, origin, hw, bSoft, e, bAntiAlias,
                                    m_s.m_bEvenOdd, 4, nMode, m_s.m_nLineCap, m_s.m_nLineJoint, hMask,
                                    hIndex);
        return StrokePathsPalette(m_src.ppPaths, m_src.nCount, origin, hw, m_s.m_nLineCap, m_s.m_nLineJoint,
                                  nMode, bAntiAlias, bSoft, e, hMask, hIndex);
    }

    const tagRASTERSOURCE& m_src;
    const CzStyle& m_s;
    const tagRASTERPLANES& m_p;
    Temporaries& m_temps;

    tagRASTERGEOMETRY m_g{};
    // The current working size. ObjectImage raises it by the soft growth and Extrusion sets it to
    // the swept size, so stages that read it depend on their place in the order.
    int m_W = 0, m_H = 0;
    int m_fill = 0, m_lineType = 0, m_precedence = 0, m_P = 0;
    // m_fillDrawn and m_lineDrawn say that this run drew the mask. A reused mask has had its
    // softening or tone curve already, and the flags keep these from being applied twice.
    bool m_line = false, m_layer = false, m_fillDrawn = false, m_lineDrawn = false;
    int m_n = 0; // soft growth of a filled object without a line
    BYTE m_lineTable[ZUR_COLOR_TABLE_SIZE] = {};
};

// The masks come first because image, glow and extrusion read them, and DropShadow copies the
// alpha that ObjectImage makes. Complete releases the locks the stages leave and so comes last.
void Render::Run(int bSubPixel) {
    const double hw = m_s.m_LineColor.m_nType != 0 ? m_s.m_dLineWidth * 0.5 : 0.0;
    bool closed = false;
    for (int i = 0; i < m_src.nCount; ++i) {
        closed = closed || m_src.ppPaths[i]->bClosed;
        m_layer = m_layer || m_src.ppPaths[i]->bLayer > 0;
    }
    m_fill = m_s.m_FillColor.m_nType;
    // Past this point there is a line or a fill, which Extrusion relies on when it copies the fill
    // mask of an object without a line.
    if (hw < 1e-8 && (!closed || m_fill == 0))
        return; // nothing to draw
    m_g = GetRasterGeometry(m_s, m_src.rcBounds, bSubPixel);
    m_W = m_g.nWidth;
    m_H = m_g.nHeight;
    m_line = m_g.bLine;
    m_lineType = m_s.m_LineColor.m_nType;
    m_precedence = m_fill != 0 ? m_s.m_bFillPrecedence : 0;
    m_P = m_s.m_nSoftEdge;

    if (m_fill != 0)
        FillMask();
    if (m_line)
        LineMask();
    switch (m_s.m_ShadowStyle.m_nType) {
    case 1:
        ObjectImage();
        DropShadow();
        break;
    case 2:
        ObjectImage();
        GlowShadow();
        break;
    case 3:
        Extrusion();
        break;
    default:
        ObjectImage();
        break;
    }
    Complete();
}

void Render::FillMask() {
    CBuf& fm = *m_p.pFillMask;
    if (fm.m_hBuf) {
        LockPlane(fm, 1);
        return;
    }
    AllocPlane(fm, 8, m_W, m_H, nullptr, 2);
    LockPlane(fm, 3);
    if (m_layer && (m_line || m_s.m_bEvenOdd))
        Stage(RenderFillBuffer(m_src.ppPaths, m_src.nCount, m_g.dptOrigin, m_s.m_bEvenOdd,
                               m_s.m_bAntiAliasing, fm));
    else
        Stage(MaskGroup(m_src.ppPaths, m_src.nCount, m_g.dptOrigin, m_s.m_bEvenOdd, m_s.m_bAntiAliasing, fm));
    m_fillDrawn = true;
}

// Leaves the line's coverage locked, and for a palette line its index too. The half width passed
// on already contains the soft extension.
void Render::LineMask() {
    CBuf& lm = *m_p.pLineMask;
    CBuf& li = *m_p.pLineIndex;
    const bool palette = m_lineType == 4;
    // A palette line's coverage is only kept together with its index.
    if (lm.m_hBuf && palette && !li.m_hBuf)
        lm.bufFree();
    if (lm.m_hBuf) {
        LockPlane(lm, 10);
        if (palette)
            LockPlane(li, 11);
    } else {
        AllocPlane(lm, 8, m_W, m_H, nullptr, 12);
        LockPlane(lm, 13);
        const double hw = m_g.dHalfWidth, e = m_g.nSoftWidth;
        if (m_lineType == 1) {
            Stage(StrokePure(m_g.dptOrigin, hw, m_g.bSoftEdge, e, m_s.m_bAntiAliasing, lm));
        } else if (palette) {
            if (li.m_hBuf)
                li.bufFree();
            AllocPlane(li, 8, m_W, m_H, nullptr, 14);
            LockPlane(li, 15);
            Stage(StrokePalette(m_g.dptOrigin, hw, m_s.m_LineColor.m_Palette.m_nApplyMode, m_g.bSoftEdge, e,
                                m_s.m_bAntiAliasing, lm, li));
        }
        m_lineDrawn = true;
    }
    // The table is not kept with the planes, so it is derived even when the masks are reused.
    if (palette)
        Need(zurDeriveColorTable(&m_s.m_LineColor.m_Palette.m_GradOption, m_lineTable), 16, ERR_ARGUMENT);
}

void Render::PaintLine(bool bAt, int ox, int oy, bool bTone) {
    CBuf& lm = *m_p.pLineMask;
    CBuf& img = *m_p.pImage;
    CBuf& im = *m_p.pImageMask;
    if (bTone && m_lineDrawn && m_P > 0) {
        const double e = m_g.nSoftWidth;
        // The half width contains e, so the difference is the plain one: with 10 and e 4 the ratio
        // is 4 / 6. The curve changes the stored line mask itself, hence the test of m_lineDrawn.
        Stage(ApplyToneCurve(lm, m_P, e / (m_g.dHalfWidth - e)));
    }
    if (m_lineType == 1) {
        const COLORREF c = m_s.m_LineColor.m_PureColor;
        Stage(bAt ? PaintColorThroughMaskAt(img, c, ox, oy, lm, im) : PaintColorThroughMask(img, c, lm, im));
    } else if (m_lineType == 4) {
        const BYTE* table = m_lineTable + 4;
        HBUF32 li = *m_p.pLineIndex;
        Stage(bAt ? PaintPaletteThroughMaskAt(img, table, ox, oy, lm, li, im)
                  : PaintPaletteThroughMask(img, table, lm, li, im));
    }
}

// A single colour is painted straight through the mask. Gradient and texture are first drawn as a
// full 24-bit picture of the mask's size, which is then painted through the mask.
void Render::PaintFill(bool bAt, int ox, int oy) {
    CBuf& fm = *m_p.pFillMask;
    CBuf& img = *m_p.pImage;
    CBuf& im = *m_p.pImageMask;
    if (m_fill == 1) {
        const COLORREF c = m_s.m_FillColor.m_PureColor;
        Stage(bAt ? PaintColorThroughMaskAt(img, c, ox, oy, fm, im) : PaintColorThroughMask(img, c, fm, im));
    } else if (m_fill == 2 || m_fill == 3) {
        // The engine's colours over the fill mask's size.
        int w = 0, h = 0;
        buf32GetWHU(fm, &w, &h, nullptr);
        HBUF32 t = m_temps.Alloc(24, w, h, 20);
        ZurFillRequest rq;
        rq.hBuf = t;
        rq.pOption = m_fill == 2 ? static_cast<const void*>(&m_s.m_FillColor.m_Gradient.m_GradOption)
                                 : static_cast<const void*>(&m_s.m_FillColor.m_Texture.m_TextureOption);
        rq.nWidth = w;
        rq.nStride = 3 * w;
        rq.nBytesPerPixel = 3;
        rq.nHeight = h;
        rq.nQualityLevel = m_src.nQuality == 1 ? 10 : 0;
        rq.nQuality = m_src.nQuality;
        rq.nOne = 1;
        int ok = m_fill == 2 ? zurGradEngine(&rq) : zurTextureEngine(&rq);
        if (ok)
            ok = PaintImageThroughMask(fm, t, im, img, bAt ? ox : 0, bAt ? oy : 0);
        m_temps.Drop(t);
        Stage(ok);
    }
}

// The line under the fill (fill precedence) or over it, and the fill.
void Render::PaintObject(bool bAt, int ox, int oy, bool bTone) {
    if (m_precedence && m_line)
        PaintLine(bAt, ox, oy, bTone);
    PaintFill(bAt, ox, oy);
    if (!m_precedence && m_line)
        PaintLine(bAt, ox, oy, bTone);
}

void Render::ObjectImage() {
    CBuf& fm = *m_p.pFillMask;
    CBuf& img = *m_p.pImage;
    CBuf& im = *m_p.pImageMask;
    const bool grow = m_fill != 0 && !m_line && m_P > 0;
    if (grow) {
        m_n = GetSoftGrowth(m_W, m_H, m_P);
        // The soft edge grows the fill mask, in the call that drew it.
        if (m_fillDrawn)
            SoftenPlane(fm, m_n);
        // The growth was taken from the size before softening. A reused mask has it already, so
        // the size is read back from the mask either way.
        buf32GetWHU(fm, &m_W, &m_H, nullptr);
    }
    // An image is only kept together with its alpha.
    if (!im.m_hBuf && img.m_hBuf)
        img.bufFree();
    if (!im.m_hBuf)
        AllocPlane(im, 8, m_W, m_H, nullptr, 30);
    LockPlane(im, 31);
    const bool reuse = img.m_hBuf != nullptr;
    if (!reuse)
        AllocPlane(img, 24, m_W, m_H, nullptr, 32);
    LockPlane(img, 33);
    if (!reuse)
        PaintObject(false, 0, 0, true);
    // The offset leads from the corner of the bounds to the corner of the image. Bounds at 10 with
    // a margin of 2 have the origin -8, which gives -10 + 8 = -2. Without a line, a soft growth of
    // 10 moves the corner out by 10.
    const tagRASTERGEOMETRY& g = m_g;
    *m_p.pImageOffset = tagDPOINT{-g.rcBounds.left - g.dptOrigin.x, -g.rcBounds.top - g.dptOrigin.y};
    if (!m_line) {
        m_p.pImageOffset->x -= m_n;
        m_p.pImageOffset->y -= m_n;
    }
}

// The shadow's coverage is a copy of the image's alpha, softened if asked for, under a plane of
// one colour. It needs ObjectImage to have run, for the alpha and for the grown size that b is
// taken from.
void Render::DropShadow() {
    const CzDropShadow& d = m_s.m_ShadowStyle.m_DropShadow;
    CBuf& sm = *m_p.pShadowMask;
    CBuf& sc = *m_p.pShadow;
    const int b = d.m_nSoftEdge != 0 ? GetSoftGrowth(m_W, m_H, d.m_nSoftEdge) : 0;
    if (!sm.m_hBuf) {
        Need(m_p.pImageMask->bufDupBuf(sm), 40);
        if (b > 0) {
            LockPlane(sm, 41);
            SoftenPlane(sm, b);
            buf32Unlock(sm);
        }
    }
    FlatPlane(sc, sm, d.m_Color, 42);
    // Softening widens the mask by b on each side, so the corner moves back by b: an offset of 5,
    // an image at -2 and b = 3 place the shadow at 0.
    const tagRASTERGEOMETRY& g = m_g;
    *m_p.pShadowOffset = tagDPOINT{d.m_dOffsetX - (g.dptOrigin.x + g.rcBounds.left) - b,
                                   d.m_dOffsetY - (g.dptOrigin.y + g.rcBounds.top) - b};
    if (!m_line) {
        m_p.pShadowOffset->x -= m_n;
        m_p.pShadowOffset->y -= m_n;
    }
}

void Render::GlowShadow() {
    const CzGlowShadow& gl = m_s.m_ShadowStyle.m_GlowShadow;
    CBuf& sm = *m_p.pShadowMask;
    CBuf& sc = *m_p.pShadow;
    const double I = gl.m_dIntensity;
    // An object without a line glows from its softened outline, which lies m_n further out.
    const double r = I + (m_line ? 0 : m_n);
    const int b = gl.m_nSoftEdge > 0 ? std::max(1, renderround::RoundInt(gl.m_nSoftEdge * I * 0.01)) : 0;
    const double f = m_g.dFactor;
    const double shift = renderround::CeilTol(r * f);
    if (!sm.m_hBuf) {
        // The glow is a wide line around the object, softened, over the fill.
        const int g = renderround::CeilTolInt(f * I);
        AllocPlane(sm, 8, m_W + 2 * g, m_H + 2 * g, nullptr, 50);
        LockPlane(sm, 51);
        const tagDPOINT origin{m_g.dptOrigin.x + shift, m_g.dptOrigin.y + shift};
        Stage(StrokePure(origin, m_g.dHalfWidth + r, 0, 0.0, m_s.m_bAntiAliasing, sm));
        if (b > 0)
            SoftenPlane(sm, b);
        // The fill mask lies g inside the glow, and softening adds b in front of that: an
        // intensity of 4, factor 1 and a soft edge of 50 give g = 4 and b = 2, so the fill goes to
        // 6, 6.
        if (m_p.pFillMask->m_hBuf)
            Stage(MergeMaskAt(*m_p.pFillMask, sm, b + g, b + g));
        buf32Unlock(sm);
    }
    FlatPlane(sc, sm, gl.m_Color, 52);
    const tagRASTERGEOMETRY& g = m_g;
    // shift already contains m_n through r, so just the image offset is corrected for it below.
    const tagDPOINT image{-g.rcBounds.left - g.dptOrigin.x, -g.rcBounds.top - g.dptOrigin.y};
    *m_p.pShadowOffset = tagDPOINT{image.x - shift - b, image.y - shift - b};
    *m_p.pImageOffset = image;
    if (!m_line) {
        m_p.pImageOffset->x -= m_n;
        m_p.pImageOffset->y -= m_n;
    }
}

// Sweeps a source mask along the offset, makes the swept shape the image and then paints the
// object over it in the same planes. There is no shadow plane, which is why fnVerifyRaster does
// not ask for one at type 3.
void Render::Extrusion() {
    const CzExtrudeShadow& ex = m_s.m_ShadowStyle.m_ExtrudeShadow;
    const CzLineColor& C = ex.m_Color;
    CBuf& img = *m_p.pImage;
    CBuf& im = *m_p.pImageMask;
    // The pair already holds object and extrusion; the offset set when it was made is kept.
    if (img.m_hBuf && im.m_hBuf) {
        LockPlane(img, 60);
        LockPlane(im, 61);
        return;
    }
    // An image is only kept together with its alpha.
    img.bufFree();
    im.bufFree();
    int dx = renderround::RoundInt(ex.m_dOffsetX), dy = renderround::RoundInt(ex.m_dOffsetY);
    int ox = 0, oy = 0;
    if ((dx == 0 && dy == 0) || C.m_nType == 0) {
        // No extrusion: the object alone, at its own place.
        dx = dy = 0;
        AllocPlane(img, 24, m_W, m_H, nullptr, 62);
        AllocPlane(im, 8, m_W, m_H, nullptr, 63);
    } else {
        const bool palette = C.m_nType == 4;
        const bool along = palette && C.m_Palette.m_nApplyMode == 0;
        const double hw = m_g.dHalfWidth;
        // A is the coverage to sweep. B is its palette index, made just when along is set.
        HBUF32 A = nullptr, B = nullptr;
        CBuf& lm = *m_p.pLineMask;
        CBuf& li = *m_p.pLineIndex;
        CBuf& fm = *m_p.pFillMask;
        if (along) {
            // The line's own masks can serve when it too has a palette with mode 0 and is wide
            // enough; otherwise the paths are stroked again, at least 0.5 to each side.
            if (hw >= 0.5 && m_lineType == 4 && m_s.m_LineColor.m_Palette.m_nApplyMode == 0) {
                A = m_temps.Dup(lm, 64);
                B = m_temps.Dup(li, 65);
            } else {
                A = m_temps.Alloc(8, m_W, m_H, 66);
                B = m_temps.Alloc(8, m_W, m_H, 67);
                Need(buf32Lock(A, BUF32_LOCK_READWRITE, nullptr) &&
                         buf32Lock(B, BUF32_LOCK_READWRITE, nullptr),
                     68);
                Stage(StrokePalette(m_g.dptOrigin, hw < 0.5 ? 0.5 : hw, 0, 0, 0.0, 1, A, B));
                buf32Unlock(A);
                buf32Unlock(B);
                if (hw < 1.0 && m_s.m_bAntiAliasing && m_fill != 0)
                    Stage(MergeMaskAt(fm, A, 0, 0));
            }
        } else if (hw >= 0.5) {
            A = m_temps.Dup(lm, 69);
            if (m_fill != 0)
                Stage(MergeMaskAt(fm, A, 0, 0));
        } else if (hw >= 1e-8) {
            A = m_temps.Alloc(8, m_W, m_H, 70);
            Need(buf32Lock(A, BUF32_LOCK_READWRITE, nullptr), 71);
            // The half width 0.5 is the one GetRasterGeometry used for margin and size in this
            // case.
            Stage(StrokePure(m_g.dptOrigin, 0.5, 0, 0.0, m_s.m_bAntiAliasing, A));
            buf32Unlock(A);
        } else {
            A = m_temps.Dup(fm, 72);
        }
        // Both source masks are copies without locks.
        while (buf32Unlock(A))
            ;
        if (B)
            while (buf32Unlock(B))
                ;
        const int kind = palette ? (along ? EXTRUDE_PALETTE_ALONG : EXTRUDE_PALETTE_AWAY) : EXTRUDE_SINGLE;
        HBUF32 C1 = nullptr, D1 = nullptr;
        const int ok = ExtrudeMasks(A, B, &C1, &D1, dx, dy, kind, m_s.m_bAntiAliasing);
        // The results are handed to m_temps before ok is tested, so that buffers left by a failed
        // sweep are freed too.
        m_temps.Keep(C1);
        m_temps.Keep(D1);
        m_temps.Drop(A);
        m_temps.Drop(B);
        Stage(ok);
        buf32GetWHU(C1, &m_W, &m_H, nullptr);
        if (palette) {
            BYTE table[ZUR_COLOR_TABLE_SIZE];
            Need(zurDeriveColorTable(&C.m_Palette.m_GradOption, table), 73, ERR_ARGUMENT);
            AllocPlane(img, 24, m_W, m_H, nullptr, 74);
            AllocPlane(im, 8, m_W, m_H, nullptr, 75);
            Stage(PaintPaletteThroughMask(img, table + 4, C1, D1, im));
            m_temps.Drop(D1);
        } else {
            BYTE v[3];
            ColorBytes(C.m_PureColor, v);
            // With one colour the whole image is filled with it and the swept mask becomes the
            // alpha, so the extrusion needs no painting.
            AllocPlane(img, 24, m_W, m_H, v, 76);
            Need(buf32DupBuf(C1, &im.m_hBuf), 77);
        }
        m_temps.Drop(C1);
        // An offset of -10 extends the image to the left, so the object lies 10 pixels in; with 10
        // it stays at 0 and the extrusion runs out on the right.
        ox = std::max(0, -dx);
        oy = std::max(0, -dy);
    }
    LockPlane(img, 78);
    LockPlane(im, 79);
    // The object over its extrusion, at its place in it; no tone curve.
    PaintObject(true, ox, oy, false);
    const tagRASTERGEOMETRY& g = m_g;
    *m_p.pImageOffset = tagDPOINT{std::min(dx, 0) - g.dptOrigin.x - g.rcBounds.left,
                                  std::min(dy, 0) - g.dptOrigin.y - g.rcBounds.top};
}

// The transparency plane takes the size of the finished image, so it cannot be made before soft
// growth and extrusion have settled that size.
void Render::Complete() {
    for (CBuf* plane : {m_p.pFillMask, m_p.pLineMask, m_p.pLineIndex, m_p.pImage, m_p.pImageMask, m_p.pShadow,
                        m_p.pShadowMask})
        while (buf32Unlock(*plane))
            ;
    CBuf& tm = *m_p.pTransMask;
    if (!tm.m_hBuf && m_s.m_Trans.m_nType == 1) {
        int w = 0, h = 0;
        buf32GetWHU(*m_p.pImage, &w, &h, nullptr);
        AllocPlane(tm, 8, w, h, nullptr, 90);
        // A gradient the engine cannot fill is a bad style, not a lack of memory.
        Need(m_s.m_Trans.m_GradFill.fnFillBuf(tm), 91, ERR_ARGUMENT);
    }
}

void ClearPlanes(const tagRASTERPLANES& p) {
    for (CBuf* plane : {p.pImage, p.pImageMask, p.pTransMask, p.pShadow, p.pShadowMask, p.pLineMask,
                        p.pLineIndex, p.pFillMask}) {
        // FreeBuffer gets a copy of the handle, so the member is cleared by hand; otherwise the
        // CBuf would keep a freed handle.
        FreeBuffer(*plane);
        plane->m_hBuf = nullptr;
    }
}

} // namespace

// Returns 1 when the render went through, also for an object that draws nothing, whose planes are
// left alone. On failure it returns 0 with every plane freed, those passed in included. Exceptions
// other than the two caught here pass through to the caller, and fnUpdateRaster catches the
// CException kinds.
int RenderRasterPlanes(const tagRASTERSOURCE& src, int bSubPixel, const tagRASTERPLANES& planes) {
    Temporaries temps;
    try {
        if (!src.pStyle || (src.nCount > 0 && !src.ppPaths))
            Need(false, 0, ERR_ARGUMENT);
        Render(src, planes, temps).Run(bSubPixel);
        return 1;
    } catch (const RenderFailure&) {
    } catch (const std::bad_alloc&) {
        Record(ERR_MEMORY, FN_RENDER, 99);
    }
    temps.FreeAll();
    ClearPlanes(planes);
    return 0;
}

// hMask must be locked and still blank: the copy for the layer paths is taken before anything is
// drawn and starts with the same content. Each group is filled by itself, so under the even-odd
// rule a plain path does not cancel a layer path.
int RenderFillBuffer(tagZPATH** ppPaths, int nCount, tagDPOINT dptOrigin, int bEvenOdd, int bAntiAlias,
                     HBUF32 hMask) {
    std::vector<tagZPATH*> plain, layer;
    try {
        Split(ppPaths, nCount, &plain, &layer);
    } catch (const std::bad_alloc&) {
        return Record(ERR_MEMORY, FN_FILL_BUFFER, 1);
    }
    HBUF32 copy = nullptr;
    if (!buf32DupBuf(hMask, &copy))
        return Record(ERR_MEMORY, FN_FILL_BUFFER, 2);
    int ok = MaskGroup(plain, dptOrigin, bEvenOdd, bAntiAlias, hMask);
    if (ok) {
        if (!buf32Lock(copy, BUF32_LOCK_READWRITE, nullptr)) {
            ok = Record(ERR_MEMORY, FN_FILL_BUFFER, 3);
        } else {
            ok = MaskGroup(layer, dptOrigin, bEvenOdd, bAntiAlias, copy);
            buf32Unlock(copy);
        }
    }
    // The fill is the union of both groups.
    if (ok)
        ok = CombineMasks(copy, nullptr, hMask, COMBINE_MAX);
    buf32Free(copy);
    return ok;
}

// Strokes plain paths into hQ and hR and layer paths into the copies S and T, then combines them
// with the help of the filled layer area L. The copies have to be made before their source is
// drawn on, as they start from its blank content. Kinds other than 1 and 4 draw nothing and
// succeed.
int RenderBordBuffer(tagZPATH** ppPaths, int nCount, tagDPOINT dptOrigin, double dHalfWidth, int bSoftEdge,
                     double dSoftWidth, int bAntiAlias, int bEvenOdd, int nKind, int nApplyMode, int nCap,
                     int nJoint, HBUF32 hQ, HBUF32 hR) {
    if (nKind != 1 && nKind != 4)
        return 1;
    std::vector<tagZPATH*> plain, layer;
    try {
        Split(ppPaths, nCount, &plain, &layer);
    } catch (const std::bad_alloc&) {
        return Record(ERR_MEMORY, FN_BORD_BUFFER, 1);
    }
    const int nPlain = static_cast<int>(plain.size()), nLayer = static_cast<int>(layer.size());
    HBUF32 L = nullptr, S = nullptr, T = nullptr;
    // Each exit from here on goes through done, which frees the copies; L, S and T start as null
    // and are filled in step by step.
    auto done = [&](int result) {
        buf32Free(L);
        buf32Free(S);
        buf32Free(T);
        return result;
    };
    // L: the filled area of the layer paths.
    if (!buf32DupBuf(hQ, &L) || !buf32Lock(L, BUF32_LOCK_READWRITE, nullptr))
        return done(Record(ERR_MEMORY, FN_BORD_BUFFER, 2));
    const int filled = MaskGroup(layer, dptOrigin, bEvenOdd, bAntiAlias, L);
    buf32Unlock(L);
    if (!filled)
        return done(0);
    if (!buf32DupBuf(hQ, &S))
        return done(Record(ERR_MEMORY, FN_BORD_BUFFER, 3));
    if (nKind == 1) {
        if (!StrokePathsPure(plain.data(), nPlain, dptOrigin, dHalfWidth, nCap, nJoint, bAntiAlias, bSoftEdge,
                             dSoftWidth, hQ))
            return done(0);
        if (!buf32Lock(S, BUF32_LOCK_READWRITE, nullptr))
            return done(Record(ERR_MEMORY, FN_BORD_BUFFER, 4));
        const int ok = StrokePathsPure(layer.data(), nLayer, dptOrigin, dHalfWidth, nCap, nJoint, bAntiAlias,
                                       bSoftEdge, dSoftWidth, S);
        buf32Unlock(S);
        if (!ok)
            return done(Record(ERR_MEMORY, FN_BORD_BUFFER, 5));
        return done(CombineMasks(S, L, hQ, COMBINE_SELECT_OR_MAX));
    }
    if (!buf32DupBuf(hR, &T))
        return done(Record(ERR_MEMORY, FN_BORD_BUFFER, 6));
    if (!StrokePathsPalette(plain.data(), nPlain, dptOrigin, dHalfWidth, nCap, nJoint, nApplyMode, bAntiAlias,
                            bSoftEdge, dSoftWidth, hQ, hR))
        return done(0);
    if (!buf32Lock(S, BUF32_LOCK_READWRITE, nullptr) || !buf32Lock(T, BUF32_LOCK_READWRITE, nullptr)) {
        buf32Unlock(S);
        return done(Record(ERR_MEMORY, FN_BORD_BUFFER, 7));
    }
    const int ok = StrokePathsPalette(layer.data(), nLayer, dptOrigin, dHalfWidth, nCap, nJoint, nApplyMode,
                                      bAntiAlias, bSoftEdge, dSoftWidth, S, T);
    buf32Unlock(S);
    buf32Unlock(T);
    if (!ok)
        return done(Record(ERR_MEMORY, FN_BORD_BUFFER, 8));
    // Where a layer line covers a pixel its palette index wins.
    return done(CombineMasks(S, L, hQ, COMBINE_SELECT_OR_MAX) && CombineMasks(T, S, hR, COMBINE_SELECT));
}
