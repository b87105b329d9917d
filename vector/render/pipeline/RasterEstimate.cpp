/*
 * Adds up the buffer bytes that a render of the given style and bounds would take, without
 * allocating anything. It starts from the working size of GetRasterGeometry and goes through line,
 * fill, shadow and transparency in turn. W and H grow on the way and area() reads their current
 * values, so a stage has to be counted after the growth that precedes it. The sum runs in 64 bits
 * and is cut to an int at the end.
 */
#include "vector/render/pipeline/RasterEstimate.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "vector/render/CzStyle.h"
#include "vector/render/pipeline/RasterGeometry.h"
#include "vector/render/stages/RenderRounding.h"

int EstimateRasterMemory(const CzStyle& style, const tagDRECT& bounds, int bAnyClosed) {
    const double hw0 = style.m_LineColor.m_nType != 0 ? style.m_dLineWidth * 0.5 : 0.0;
    const int fill = style.m_FillColor.m_nType;
    if (hw0 < 1e-8 && (!bAnyClosed || fill == 0))
        return 0;
    const tagRASTERGEOMETRY g = GetRasterGeometry(style, bounds, 1);
    long long W = g.nWidth, H = g.nHeight;
    auto area = [&] { return W * H; };
    const CzShadowStyle& shadow = style.m_ShadowStyle;
    const int P = style.m_nSoftEdge;

    long long total = 0;
    if (g.bLine) {
        total = area();
        if (style.m_LineColor.m_nType == 4)
            total = (style.m_LineColor.m_Palette.m_nApplyMode == 1 ? 6 : 2) * area();
    }
    if (fill != 0) {
        if (!g.bLine && P > 0) {
            // A 100 x 100 object at P 20 gets n = 10, so all later areas start from 120 x 120,
            // 14400 bytes for an 8-bit plane.
            const long long n = GetSoftGrowth(static_cast<int>(W), static_cast<int>(H), P);
            W += 2 * n;
            H += 2 * n;
            total += area();
        }
        total += area();
    }
    switch (shadow.m_nType) {
    case 0:
        // Four bytes a pixel match a 24-bit image and its 8-bit alpha.
        total += 4 * area();
        if (fill == 2 || fill == 3)
            total += 3 * area() + 65536;
        break;
    case 1: {
        total += 4 * area();
        const int s = shadow.m_DropShadow.m_nSoftEdge;
        if (s != 0) {
            const long long b = GetSoftGrowth(static_cast<int>(W), static_cast<int>(H), s);
            total += 5 * (W + 2 * b) * (H + 2 * b);
        } else {
            total += 4 * area();
        }
        break;
    }
    case 2: {
        total += 4 * area();
        const double I = shadow.m_GlowShadow.m_dIntensity;
        const long long glow = renderround::CeilTolInt(g.dFactor * I);
        const int s = shadow.m_GlowShadow.m_nSoftEdge;
        if (s > 0) {
            const long long b = std::max(1, renderround::RoundInt(s * I * 0.01));
            total += 5 * (W + 2 * (glow + b)) * (H + 2 * (glow + b));
        } else {
            total += 4 * (W + 2 * glow) * (H + 2 * glow);
        }
        break;
    }
    case 3: {
        const CzExtrudeShadow& ex = shadow.m_ExtrudeShadow;
        const int dx = renderround::RoundInt(ex.m_dOffsetX), dy = renderround::RoundInt(ex.m_dOffsetY);
        // Without an offset or a colour Extrusion paints the object alone, so the size stays W x
        // H.
        if ((dx == 0 && dy == 0) || ex.m_Color.m_nType == 0) {
            total += 4 * area();
        } else {
            const bool palette = ex.m_Color.m_nType == 4;
            total += (palette && ex.m_Color.m_Palette.m_nApplyMode == 0 ? 2 : 1) * area();
            // An offset to either side widens the image.
            W += std::abs(dx);
            H += std::abs(dy);
            total += (palette ? 7 : 6) * area();
        }
        break;
    }
    default:
        break;
    }
    if (style.m_Trans.m_nType == 1)
        total += area();
    return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}
