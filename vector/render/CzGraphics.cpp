/*
 * Keeps a shape's cached raster planes and paint rectangle in step with its paths and style. A
 * style change goes through StaleBits, which compares the stored record with the new one and
 * returns the planes to free; fnClearRaster frees them before the new style is stored, since the
 * comparison needs the old one. StaleBits can also shift the cached shadow's offset through
 * ShadowBits, so it must run once per change. Moving the shape shifts the paint rectangle, while
 * remapping the style clears the planes.
 */
#include "vector/render/CzGraphics.h"

#include <cmath>

#include "platform/mfc/Afx.h"

int CzGraphics::m_nQuality = 0;

namespace {

// The tolerance keeps rounding noise in line widths, glow intensities and extrude offsets from
// discarding cached planes.
bool Differ(double a, double b) {
    return std::fabs(a - b) > 1e-6;
}

bool HasLine(const CzStyle& s) {
    return s.m_LineColor.m_nType != 0;
}

// Line colours differ in kind or in how their ramps run.
bool LineKindChanged(const CzStyle& a, const CzStyle& b) {
    return a.m_LineColor.m_nType != b.m_LineColor.m_nType ||
           a.m_LineColor.m_Palette.m_nApplyMode != b.m_LineColor.m_Palette.m_nApplyMode;
}

bool ShapeDiffers(const CzStyle& a, const CzStyle& b) {
    return Differ(a.m_dLineWidth, b.m_dLineWidth) || a.m_nLineJoint != b.m_nLineJoint ||
           a.m_nLineCap != b.m_nLineCap;
}

} // namespace

// Starts stale so that ShiftPaintRect leaves the rectangle alone until it has been worked out.
CzGraphics::CzGraphics() : m_bPaintRectStale(1) {}

CzGraphics::~CzGraphics() {
    m_Raster.fnClearRaster();
    fnDeleteAll();
}

// The paint rectangle is invalidated even when nBits is 0. Planes without a buffer handle are
// skipped.
void CzGraphics::fnClearRaster(int nBits) {
    fnInvalidateRasterPaintRect();
    const struct {
        int bit;
        CBuf* buf;
    } planes[] = {{RASTER_IMAGE, &m_Raster.m_bufImage},
                  {RASTER_IMAGE_MASK, &m_Raster.m_bufImageMask},
                  {RASTER_TRANS_MASK, &m_Raster.m_bufTransMask},
                  {RASTER_SHADOW, &m_Raster.m_bufShadow},
                  {RASTER_SHADOW_MASK, &m_Raster.m_bufShadowMask},
                  {RASTER_LINE_MASK, &m_Raster.m_bufLineMask},
                  {RASTER_LINE_INDEX, &m_Raster.m_bufLineIndex},
                  {RASTER_FILL_MASK, &m_Raster.m_bufFillMask}};
    for (const auto& p : planes)
        if ((nBits & p.bit) && static_cast<HBUF32>(*p.buf))
            p.buf->bufFree();
}

// The shadow rules shared by whole and partial copies; a drop shadow whose
// offset alone changed moves the cached shadow instead of freeing it.
int CzGraphics::ShadowBits(const CzStyle& style, int bits) {
    const CzShadowStyle& o = m_Style->m_ShadowStyle;
    const CzShadowStyle& n = style.m_ShadowStyle;
    if (o.m_nType != n.m_nType) {
        bits |= 0x30;
        // A change to or from kind 3 reaches further planes. The last group is spared when the old
        // style has a line at least 1 wide and no soft edge.
        if (o.m_nType == 3 || n.m_nType == 3) {
            bits |= 0x7;
            if (!HasLine(*m_Style) || m_Style->m_dLineWidth < 1.0 || m_Style->m_nSoftEdge > 0)
                bits |= 0x700;
        }
        return bits;
    }
    switch (n.m_nType) {
    case 1:
        if (o.m_DropShadow.m_nSoftEdge != n.m_DropShadow.m_nSoftEdge)
            bits |= 0x30;
        else if (o.m_DropShadow.m_Color != n.m_DropShadow.m_Color)
            bits |= 0x10;
        // Bit 0x10 may also have been set by the caller, for instance by a fill change; the shadow
        // is then freed and there is nothing to shift. Otherwise an x offset going from 5 to 8
        // adds 3 to the cached one.
        if (!(bits & 0x10)) {
            m_Raster.m_ptShadowOffset.x += n.m_DropShadow.m_dOffsetX - o.m_DropShadow.m_dOffsetX;
            m_Raster.m_ptShadowOffset.y += n.m_DropShadow.m_dOffsetY - o.m_DropShadow.m_dOffsetY;
        }
        break;
    case 2:
        if (Differ(o.m_GlowShadow.m_dIntensity, n.m_GlowShadow.m_dIntensity) ||
            o.m_GlowShadow.m_nSoftEdge != n.m_GlowShadow.m_nSoftEdge)
            bits |= 0x30;
        else if (o.m_GlowShadow.m_Color != n.m_GlowShadow.m_Color)
            bits |= 0x10;
        break;
    case 3: {
        const bool moved = Differ(o.m_ExtrudeShadow.m_dOffsetX, n.m_ExtrudeShadow.m_dOffsetX) ||
                           Differ(o.m_ExtrudeShadow.m_dOffsetY, n.m_ExtrudeShadow.m_dOffsetY);
        if (moved || o.m_ExtrudeShadow.m_Color != n.m_ExtrudeShadow.m_Color)
            bits |= moved ? 0x7 : 0x3;
        break;
    }
    default:
        break;
    }
    return bits;
}

int CzGraphics::StaleBits(const CzStyle& style, int parts) {
    const CzStyle& o = *m_Style;
    const CzStyle& n = style;
    const bool oneFillNone = (o.m_FillColor.m_nType == 0) != (n.m_FillColor.m_nType == 0);
    if (parts == STYLE_ALL) {
        if (o == n)
            return 0;
        // Width, joint and cap count only if there is a line: going from width 1 to 2 on a shape
        // without one frees nothing here.
        if (o.m_nSoftEdge != n.m_nSoftEdge || o.m_bAntiAliasing != n.m_bAntiAliasing ||
            HasLine(o) != HasLine(n) || (HasLine(n) && ShapeDiffers(o, n)))
            return RASTER_ALL;
        int bits = 0;
        if (o.m_bEvenOdd != n.m_bEvenOdd && n.m_FillColor.m_nType != 0)
            bits |= 0x133;
        if (o.m_FillColor != n.m_FillColor) {
            bits |= 0x3;
            if (oneFillNone) {
                bits |= 0x100;
                if (n.m_ShadowStyle.m_nType != 3)
                    bits |= 0x30;
            }
        }
        if (o.m_bFillPrecedence != n.m_bFillPrecedence && HasLine(n) && n.m_FillColor.m_nType != 0)
            bits |= 0x3;
        if (o.m_LineColor != n.m_LineColor) {
            bits |= 0x3;
            if (LineKindChanged(o, n))
                bits |= 0x600;
        }
        if (o.m_Trans != n.m_Trans)
            bits |= 0x4;
        // ShadowBits runs last because it reads the bits gathered so far to decide whether the
        // cached shadow is kept and moved.
        return ShadowBits(n, bits);
    }

    int bits = 0;
    if (parts & STYLE_ATTRIBUTES) {
        // In a partial copy, fields outside parts keep their old values, so the line that will
        // remain is the new one only if STYLE_LINE is copied.
        const bool lineApplies = (parts & STYLE_LINE) ? HasLine(n) : HasLine(o);
        if (o.m_nSoftEdge != n.m_nSoftEdge || o.m_bAntiAliasing != n.m_bAntiAliasing ||
            (lineApplies && ShapeDiffers(o, n)))
            bits = RASTER_ALL;
        if (o.m_Trans != n.m_Trans)
            bits |= 0x4;
    }
    if ((parts & STYLE_LINE) && o.m_LineColor != n.m_LineColor) {
        if (HasLine(o) != HasLine(n))
            bits = RASTER_ALL;
        else
            bits |= 0x3 | (LineKindChanged(o, n) ? 0x600 : 0);
    }
    if (parts & STYLE_FILL) {
        if (o.m_bEvenOdd != n.m_bEvenOdd && n.m_FillColor.m_nType != 0)
            bits |= 0x133;
        if (o.m_FillColor != n.m_FillColor) {
            bits |= 0x3;
            if (oneFillNone) {
                bits |= 0x100;
                // The old shadow kind counts, and the new one as well when the shadow is copied
                // along with the fill.
                if (o.m_ShadowStyle.m_nType != 3 || ((parts & STYLE_SHADOW) && n.m_ShadowStyle.m_nType != 3))
                    bits |= 0x30;
            }
        }
        if (o.m_bFillPrecedence != n.m_bFillPrecedence && HasLine(o) && n.m_FillColor.m_nType != 0)
            bits |= 0x3;
    }
    if (parts & STYLE_SHADOW)
        bits = ShadowBits(n, bits);
    return bits;
}

void CzGraphics::fnSetStyle(const CzStyle* pStyle, int parts) {
    // Thrown before anything is freed, so the object is unchanged on a null style.
    if (!pStyle)
        AfxThrowMemoryException();
    fnClearRaster(StaleBits(*pStyle, parts));
    if (parts == STYLE_ALL) {
        m_Style = *pStyle;
    } else if (!m_Style.fnIsShared()) {
        m_Style.fnEdit().fnSetStyle(pStyle, parts);
    } else {
        // A shared record stays shared when the parts change nothing.
        CzStyle next = *m_Style;
        next.fnSetStyle(pStyle, parts);
        m_Style = next;
    }
}

void CzGraphics::fnShareStyle(const CzStyleRef& style) {
    fnClearRaster(StaleBits(*style, STYLE_ALL));
    m_Style = style;
}

int CzGraphics::fnCopyGraphics(const CzGraphics* pSrc) {
    if (!pSrc)
        AfxThrowMemoryException();
    fnShareStyle(pSrc->m_Style);
    // With equal paths, planes that the style change did not make stale stay cached.
    if (static_cast<const CzPaths&>(*this) == static_cast<const CzPaths&>(*pSrc))
        return 1;
    fnClearRaster(RASTER_ALL);
    return fnCopyPaths(pSrc);
}

void CzGraphics::ShiftPaintRect(const CPointd& offset) {
    // A stale rectangle has no values worth shifting.
    if (!m_bPaintRectStale) {
        m_rcPaintRect.left += offset.x;
        m_rcPaintRect.right += offset.x;
        m_rcPaintRect.top += offset.y;
        m_rcPaintRect.bottom += offset.y;
    }
}

void CzGraphics::fnMove(const CPointd& offset) {
    ShiftPaintRect(offset);
    CzPaths::fnMove(offset);
}

CPointd CzGraphics::fnMoveTo(const CPointd& point, AlignScheme alignX, AlignScheme alignY) {
    // The base class works out the actual offset from the alignment, and the paint rectangle has
    // to follow by that same amount.
    const CPointd offset = CzPaths::fnMoveTo(point, alignX, alignY, nullptr);
    ShiftPaintRect(offset);
    return offset;
}

void CzGraphics::fnMoveShadow(const CPointd& d) {
    if (std::fabs(d.x) <= 1e-6 && std::fabs(d.y) <= 1e-6)
        return;
    // The change goes through fnSetStyle on a temporary style, so that the usual cache rules
    // apply. A drop shadow moved by (2, 0) is then shifted by 2 in the cache instead of being
    // freed, unless it is freed anyway.
    CzStyle temp;
    temp.m_ShadowStyle = m_Style->m_ShadowStyle;
    CzShadowStyle& s = temp.m_ShadowStyle;
    switch (s.m_nType) {
    case 1:
        s.m_DropShadow.m_dOffsetX += d.x;
        s.m_DropShadow.m_dOffsetY += d.y;
        break;
    case 2:
        // A glow has no offset, so d.x changes its intensity and d.y is ignored.
        s.m_GlowShadow.m_dIntensity += d.x;
        break;
    case 3:
        s.m_ExtrudeShadow.m_dOffsetX += d.x;
        s.m_ExtrudeShadow.m_dOffsetY += d.y;
        break;
    default:
        break;
    }
    fnSetStyle(&temp, STYLE_SHADOW);
}

int CzGraphics::fnRenderingResize(double sx, double sy, int bClamp) {
    if (std::fabs(sx - 1.0) <= 1e-6 && std::fabs(sy - 1.0) <= 1e-6)
        return 1;
    if (!fnResize(CSized(sx, sy), CPointd(0.0, 0.0), nullptr))
        return 0;
    return fnRenderingRemap(sx, sy, bClamp);
}

int CzGraphics::fnRenderingRemap(double sx, double sy, int bClamp) {
    // The smaller factor governs style sizes: factors 1 and 3 resize the paths but leave the style
    // as it is.
    double r = std::min(sx, sy);
    // A factor of 0 gives no ratio to scale sizes by.
    if (std::fabs(r - 1.0) <= 1e-6 || r == 0.0 || !std::isfinite(r))
        return 1;
    // Reductions are passed as negative reciprocals: 0.5 becomes -2, while an enlargement of 2
    // stays 2.
    if (r <= 1.0)
        r = -1.0 / r;
    fnRemapStyle(r, bClamp);
    return 1;
}

void CzGraphics::fnRemapStyle(double r, int bClamp) {
    fnClearRaster(RASTER_ALL);
    m_Style.fnEdit().fnRemapStyle(r, bClamp);
}

// Paths come first, then the style; operator>> must read them in the same order.
CArchive& operator<<(CArchive& ar, const CzGraphics& graphics) {
    ar << static_cast<const CzPaths&>(graphics);
    ar << *graphics.m_Style;
    return ar;
}

CArchive& operator>>(CArchive& ar, CzGraphics& graphics) {
    ar >> static_cast<CzPaths&>(graphics);
    ar >> graphics.m_Style.fnEdit();
    // Planes cached before loading show the previous paths and style, so they are dropped.
    graphics.fnClearRaster();
    return ar;
}
