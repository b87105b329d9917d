/*
 * Pins the stored byte layout of the style record and implements comparing, checking, blending,
 * partial copying, scaling and archiving of styles. CzStyle handles its own scalars and passes the
 * rest to its member objects; CzTrans and CzShadowStyle then go by their type field to the
 * settings that count. The archive operators and fnSetStyle with STYLE_ALL move the record as one
 * block of bytes, which is valid only while it stays trivially copyable. A field that is moved or
 * resized stops the build at the assertions before it can change the document format. Loading,
 * copying and scaling do not call fnVerify.
 */
#include "vector/render/CzStyle.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/mfc/CArchive.h"
#include "vector/render/StyleMath.h"

// The stored layout: sizes and offsets of every class and field.
static_assert(std::is_standard_layout_v<CzStyle> && std::is_trivially_copyable_v<CzStyle>, "plain record");
static_assert(sizeof(GradOption) == 2128 && sizeof(TextureOption) == 2124);
static_assert(sizeof(CzPureColor) == 4 && offsetof(CzPureColor, m_crColor) == 0);
static_assert(sizeof(CzGradient) == 2128 && sizeof(CzTexture) == 2124);
static_assert(sizeof(CzPalette) == 2132 && offsetof(CzPalette, m_GradOption) == 0 &&
              offsetof(CzPalette, m_nApplyMode) == 2128);
static_assert(sizeof(CzColor) == 6392 && offsetof(CzColor, m_nType) == 0 &&
              offsetof(CzColor, m_PureColor) == 4 && offsetof(CzColor, m_Gradient) == 8 &&
              offsetof(CzColor, m_Texture) == 2136 && offsetof(CzColor, m_Palette) == 4260);
// The members follow one another without gaps: 8 + 2128 for the gradient gives 2136, and 2124 more
// for the texture gives 4260.
static_assert(sizeof(CzFillColor) == 4260 && offsetof(CzFillColor, m_nType) == 0 &&
              offsetof(CzFillColor, m_PureColor) == 4 && offsetof(CzFillColor, m_Gradient) == 8 &&
              offsetof(CzFillColor, m_Texture) == 2136);
static_assert(sizeof(CzLineColor) == 2140 && offsetof(CzLineColor, m_nType) == 0 &&
              offsetof(CzLineColor, m_PureColor) == 4 && offsetof(CzLineColor, m_Palette) == 8);
static_assert(sizeof(CzGradFill) == 64 && offsetof(CzGradFill, m_crStart) == 0 &&
              offsetof(CzGradFill, m_crEnd) == 4 && offsetof(CzGradFill, m_ptStart) == 8 &&
              offsetof(CzGradFill, m_ptEnd) == 16 && offsetof(CzGradFill, m_nKind) == 24 &&
              offsetof(CzGradFill, m_nColorSpace) == 28 && offsetof(CzGradFill, m_nColors) == 32 &&
              offsetof(CzGradFill, m_nStartPos) == 36 && offsetof(CzGradFill, m_nMidPos) == 40 &&
              offsetof(CzGradFill, m_nEndPos) == 44 && offsetof(CzGradFill, m_nRepeat) == 48 &&
              offsetof(CzGradFill, m_bExtend) == 52 && offsetof(CzGradFill, m_bMirror) == 56 &&
              offsetof(CzGradFill, m_bStep) == 60);
static_assert(sizeof(CzTrans) == 72 && offsetof(CzTrans, m_nType) == 0 &&
              offsetof(CzTrans, m_nPercent) == 4 && offsetof(CzTrans, m_GradFill) == 8);
static_assert(sizeof(CzDropShadow) == 32 && offsetof(CzDropShadow, m_dOffsetX) == 0 &&
              offsetof(CzDropShadow, m_dOffsetY) == 8 && offsetof(CzDropShadow, m_Color) == 16 &&
              offsetof(CzDropShadow, m_nSoftEdge) == 20 && offsetof(CzDropShadow, m_nTransparency) == 24 &&
              offsetof(CzDropShadow, m_nPad) == 28);
// The 4-byte colour would leave a gap before the 8-byte aligned intensity; m_nPad fills it, so
// those bytes are a named field with a defined value.
static_assert(sizeof(CzGlowShadow) == 24 && offsetof(CzGlowShadow, m_Color) == 0 &&
              offsetof(CzGlowShadow, m_nPad) == 4 && offsetof(CzGlowShadow, m_dIntensity) == 8 &&
              offsetof(CzGlowShadow, m_nSoftEdge) == 16 && offsetof(CzGlowShadow, m_nTransparency) == 20);
// 16 + 2140 ends the colour at 2156, which is no multiple of 8; m_nPad brings the size to 2160 and
// takes the place of hidden tail padding.
static_assert(sizeof(CzExtrudeShadow) == 2160 && offsetof(CzExtrudeShadow, m_dOffsetX) == 0 &&
              offsetof(CzExtrudeShadow, m_dOffsetY) == 8 && offsetof(CzExtrudeShadow, m_Color) == 16 &&
              offsetof(CzExtrudeShadow, m_nPad) == 2156);
static_assert(sizeof(CzShadowStyle) == 2224 && offsetof(CzShadowStyle, m_nType) == 0 &&
              offsetof(CzShadowStyle, m_nPad) == 4 && offsetof(CzShadowStyle, m_DropShadow) == 8 &&
              offsetof(CzShadowStyle, m_GlowShadow) == 40 && offsetof(CzShadowStyle, m_ExtrudeShadow) == 64);
// The sizes add up with no hidden padding: line colour 16 + 2140 = 2156, fill colour + 4260 =
// 6416, four ints to 6432, transparency + 72 = 6504, shadow + 2224 = 8728.
static_assert(sizeof(CzStyle) == 8728 && offsetof(CzStyle, m_dLineWidth) == 0 &&
              offsetof(CzStyle, m_nLineCap) == 8 && offsetof(CzStyle, m_nLineJoint) == 12 &&
              offsetof(CzStyle, m_LineColor) == 16 && offsetof(CzStyle, m_FillColor) == 2156 &&
              offsetof(CzStyle, m_bEvenOdd) == 6416 && offsetof(CzStyle, m_bFillPrecedence) == 6420 &&
              offsetof(CzStyle, m_bAntiAliasing) == 6424 && offsetof(CzStyle, m_nSoftEdge) == 6428 &&
              offsetof(CzStyle, m_Trans) == 6432 && offsetof(CzStyle, m_ShadowStyle) == 6504);
// Absolute offsets of every scalar of the record, for readers of stored
// documents.
static_assert(offsetof(CzStyle, m_LineColor.m_nType) == 16 &&
              offsetof(CzStyle, m_LineColor.m_PureColor) == 20 &&
              offsetof(CzStyle, m_LineColor.m_Palette.m_GradOption) == 24 &&
              offsetof(CzStyle, m_LineColor.m_Palette.m_nApplyMode) == 2152);
static_assert(offsetof(CzStyle, m_FillColor.m_nType) == 2156 &&
              offsetof(CzStyle, m_FillColor.m_PureColor) == 2160 &&
              offsetof(CzStyle, m_FillColor.m_Gradient) == 2164 &&
              offsetof(CzStyle, m_FillColor.m_Texture) == 4292);
static_assert(offsetof(CzStyle, m_Trans.m_nType) == 6432 && offsetof(CzStyle, m_Trans.m_nPercent) == 6436 &&
              offsetof(CzStyle, m_Trans.m_GradFill) == 6440);
// Each offset is the shadow style's base 6504 plus the place within it: the drop shadow lies at
// 6504 + 8 = 6512, the glow at 6504 + 40 = 6544, the extrude at 6504 + 64 = 6568.
static_assert(offsetof(CzStyle, m_ShadowStyle.m_nType) == 6504 &&
              offsetof(CzStyle, m_ShadowStyle.m_nPad) == 6508 &&
              offsetof(CzStyle, m_ShadowStyle.m_DropShadow.m_dOffsetX) == 6512 &&
              offsetof(CzStyle, m_ShadowStyle.m_DropShadow.m_dOffsetY) == 6520 &&
              offsetof(CzStyle, m_ShadowStyle.m_DropShadow.m_Color) == 6528 &&
              offsetof(CzStyle, m_ShadowStyle.m_DropShadow.m_nSoftEdge) == 6532 &&
              offsetof(CzStyle, m_ShadowStyle.m_DropShadow.m_nTransparency) == 6536 &&
              offsetof(CzStyle, m_ShadowStyle.m_DropShadow.m_nPad) == 6540);
static_assert(offsetof(CzStyle, m_ShadowStyle.m_GlowShadow.m_Color) == 6544 &&
              offsetof(CzStyle, m_ShadowStyle.m_GlowShadow.m_nPad) == 6548 &&
              offsetof(CzStyle, m_ShadowStyle.m_GlowShadow.m_dIntensity) == 6552 &&
              offsetof(CzStyle, m_ShadowStyle.m_GlowShadow.m_nSoftEdge) == 6560 &&
              offsetof(CzStyle, m_ShadowStyle.m_GlowShadow.m_nTransparency) == 6564);
static_assert(offsetof(CzStyle, m_ShadowStyle.m_ExtrudeShadow.m_dOffsetX) == 6568 &&
              offsetof(CzStyle, m_ShadowStyle.m_ExtrudeShadow.m_dOffsetY) == 6576 &&
              offsetof(CzStyle, m_ShadowStyle.m_ExtrudeShadow.m_Color.m_nType) == 6584 &&
              offsetof(CzStyle, m_ShadowStyle.m_ExtrudeShadow.m_Color.m_PureColor) == 6588 &&
              offsetof(CzStyle, m_ShadowStyle.m_ExtrudeShadow.m_Color.m_Palette.m_GradOption) == 6592 &&
              offsetof(CzStyle, m_ShadowStyle.m_ExtrudeShadow.m_Color.m_Palette.m_nApplyMode) == 8720 &&
              offsetof(CzStyle, m_ShadowStyle.m_ExtrudeShadow.m_nPad) == 8724);

// Only the setting the type selects counts: two uniform transparencies of 30 percent are equal
// whatever their gradients hold. An unknown type equals nothing, itself included.
bool CzTrans::operator==(const CzTrans& other) const {
    if (m_nType != other.m_nType)
        return false;
    switch (m_nType) {
    case 0: // uniform
        return m_nPercent == other.m_nPercent;
    case 1: // gradient
        return m_GradFill == other.m_GradFill;
    default:
        return false;
    }
}

CzStyle::CzStyle()
    : m_dLineWidth(1.0), m_nLineCap(0), m_nLineJoint(0), m_bEvenOdd(0), m_bFillPrecedence(0),
      m_bAntiAliasing(0), m_nSoftEdge(0) {}

// The cheap scalars come first, so most of the work on the large colour members is skipped when
// one of them differs. Equal here does not mean equal bytes: unselected shadow settings may
// differ.
bool CzStyle::operator==(const CzStyle& other) const {
    return m_dLineWidth == other.m_dLineWidth && m_nLineCap == other.m_nLineCap &&
           m_nLineJoint == other.m_nLineJoint && m_bEvenOdd == other.m_bEvenOdd &&
           m_bFillPrecedence == other.m_bFillPrecedence && m_bAntiAliasing == other.m_bAntiAliasing &&
           m_nSoftEdge == other.m_nSoftEdge && m_LineColor == other.m_LineColor &&
           m_FillColor == other.m_FillColor && m_Trans == other.m_Trans &&
           m_ShadowStyle == other.m_ShadowStyle;
}

// Neither a length nor a version precedes the bytes, so a reader has to know the size and layout
// beforehand.
CArchive& operator<<(CArchive& ar, const CzStyle& style) {
    ar.Write(&style, sizeof(CzStyle));
    return ar;
}

CArchive& operator>>(CArchive& ar, CzStyle& style) {
    // The bytes go directly into the caller's record, so after the exception it may hold a mix of
    // new and old fields and should not be used as a style.
    if (ar.Read(&style, sizeof(CzStyle)) != sizeof(CzStyle))
        AfxThrowArchiveException(CArchiveException::endOfFile);
    return ar;
}

int CzTrans::fnVerify() {
    if (m_nType == 0)
        return (m_nPercent >= 0 && m_nPercent <= 100) ? 1 : 0;
    if (m_nType == 1)
        return m_GradFill.fnVerify();
    return 0;
}

int CzTrans::fnGetInBetween(double t, const CzTrans* a, const CzTrans* b) {
    *this = *a;
    // With different types the result stays a's whatever t is; a uniform and a gradient
    // transparency have no common value to blend.
    if (a->m_nType != b->m_nType)
        return 1;
    if (m_nType == 0) {
        m_nPercent = vecrender::InBetweenInt(a->m_nPercent, b->m_nPercent, t);
        // t is not limited here, so a t outside 0 to 1 can carry the percentage out of range.
        // CzStyle::fnGetInBetween passes on only values between the ends.
        return (m_nPercent >= 0 && m_nPercent <= 100) ? 1 : 0;
    }
    if (m_nType == 1)
        return m_GradFill.fnGetInBetween(t, &a->m_GradFill, &b->m_GradFill);
    return 1;
}

// Cap, joint and the flags take no part in the result. The checks stop at the first failing part.
int CzStyle::fnVerify() {
    if (m_dLineWidth < 0.0 || m_nSoftEdge < 0 || m_nSoftEdge > 100)
        return 0;
    return m_Trans.fnVerify() && m_LineColor.fnVerify() && m_FillColor.fnVerify() && m_ShadowStyle.fnVerify()
               ? 1
               : 0;
}

int CzStyle::fnGetInBetween(double t, const CzStyle* a, const CzStyle* b) {
    // The ends are copied unverified, so 1 here does not say that the key style is valid. Taking b
    // whole at t = 1 also brings in its cap, joint, flags and type choices, which between the ends
    // stay a's.
    if (t <= 0.0) {
        *this = *a;
        return 1;
    }
    if (t >= 1.0) {
        *this = *b;
        return 1;
    }
    *this = *a;
    m_dLineWidth = vecrender::InBetweenDouble(a->m_dLineWidth, b->m_dLineWidth, t);
    m_nSoftEdge = vecrender::InBetweenInt(a->m_nSoftEdge, b->m_nSoftEdge, t);
    if (!m_Trans.fnGetInBetween(t, &a->m_Trans, &b->m_Trans))
        return 0;
    if (!m_LineColor.fnGetInBetween(t, &a->m_LineColor, &b->m_LineColor))
        return 0;
    if (!m_FillColor.fnGetInBetween(t, &a->m_FillColor, &b->m_FillColor))
        return 0;
    return m_ShadowStyle.fnGetInBetween(t, &a->m_ShadowStyle, &b->m_ShadowStyle);
}

void CzStyle::fnSetStyle(const CzStyle* src, int parts) {
    // A null source leaves the style as it is. The self check is also needed for the memcpy below,
    // whose source and destination must not overlap.
    if (!src || src == this)
        return;
    // Only the exact value 0xFFFF takes this path. The four bits together, 15, go through the
    // branches below and reach every field as well.
    if (parts == STYLE_ALL) {
        std::memcpy(static_cast<void*>(this), src, sizeof(CzStyle));
        return;
    }
    if (parts & STYLE_FILL) {
        m_FillColor = src->m_FillColor;
        m_bEvenOdd = src->m_bEvenOdd;
        m_bFillPrecedence = src->m_bFillPrecedence;
    }
    if (parts & STYLE_LINE)
        m_LineColor = src->m_LineColor;
    if (parts & STYLE_SHADOW)
        m_ShadowStyle = src->m_ShadowStyle;
    if (parts & STYLE_ATTRIBUTES) {
        m_dLineWidth = src->m_dLineWidth;
        m_nLineCap = src->m_nLineCap;
        m_nLineJoint = src->m_nLineJoint;
        m_bAntiAliasing = src->m_bAntiAliasing;
        m_nSoftEdge = src->m_nSoftEdge;
        m_Trans = src->m_Trans;
    }
}

namespace {

// r > 1 multiplies, r < -1 divides by -r, anything between keeps the value.
double RemapValue(double v, double r) {
    // A reduction is given as a negative factor, not a fraction: a value of 3 becomes 6 at r = 2
    // and 1.5 at r = -2, but stays 3 at r = 0.5.
    if (r > 1.0)
        return v * r;
    if (r < -1.0)
        return v / -r;
    return v;
}

// Offsets carry a direction in their sign, so the limit is symmetric: 120 becomes 99.9 and -120
// becomes -99.9.
double ClampOffset(double v) {
    return v < -99.9 ? -99.9 : (v > 99.9 ? 99.9 : v);
}

} // namespace

// Scaling with bClamp cannot be undone by the opposite factor: a drop offset of 60 at r = 2 is cut
// from 120 to 99.9, and r = -2 then gives 49.95. Soft edge and transparency are percentages and
// stay unscaled.
void CzStyle::fnRemapStyle(double r, int bClamp) {
    // A style without a line colour keeps its width, and a width of practically zero is left alone
    // so that the clamp does not raise it to a visible line.
    if (m_LineColor.m_nType != 0 && m_dLineWidth >= 1e-8) {
        double w = RemapValue(m_dLineWidth, r);
        if (bClamp) {
            if (w > 99.9)
                w = 99.9;
            else if (m_bAntiAliasing && w < 0.1)
                w = 0.1;
            else if (w < 1.0)
                w = 1.0;
        }
        m_dLineWidth = w;
    }
    // Only the selected shadow is scaled; the settings kept for the other kinds retain their old
    // sizes and show them if the type is switched later.
    switch (m_ShadowStyle.m_nType) {
    case 1: {
        CzDropShadow& d = m_ShadowStyle.m_DropShadow;
        d.m_dOffsetX = RemapValue(d.m_dOffsetX, r);
        d.m_dOffsetY = RemapValue(d.m_dOffsetY, r);
        if (bClamp) {
            d.m_dOffsetX = ClampOffset(d.m_dOffsetX);
            d.m_dOffsetY = ClampOffset(d.m_dOffsetY);
        }
        break;
    }
    case 2: {
        CzGlowShadow& g = m_ShadowStyle.m_GlowShadow;
        g.m_dIntensity = RemapValue(g.m_dIntensity, r);
        // The intensity is a reach without direction, so its lower limit is 0 instead of -99.9.
        if (bClamp)
            g.m_dIntensity = g.m_dIntensity < 0.0 ? 0.0 : (g.m_dIntensity > 99.9 ? 99.9 : g.m_dIntensity);
        break;
    }
    case 3: {
        CzExtrudeShadow& e = m_ShadowStyle.m_ExtrudeShadow;
        e.m_dOffsetX = RemapValue(e.m_dOffsetX, r);
        e.m_dOffsetY = RemapValue(e.m_dOffsetY, r);
        if (bClamp) {
            e.m_dOffsetX = ClampOffset(e.m_dOffsetX);
            e.m_dOffsetY = ClampOffset(e.m_dOffsetY);
        }
        break;
    }
    default:
        break;
    }
}
