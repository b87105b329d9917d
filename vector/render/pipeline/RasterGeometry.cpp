/*
 * Turns a style and the paths' bounds into the size and origin that the render and the estimate
 * share. The soft extension widens the half width first, the joint and cap factor is taken from
 * the widened value, and margin, origin and size follow from both, so the order of the steps
 * matters.
 */
#include "vector/render/pipeline/RasterGeometry.h"

#include <algorithm>
#include <cmath>

#include "vector/render/CzStyle.h"
#include "vector/render/stages/RenderRounding.h"

using renderround::CeilTol;

tagRASTERGEOMETRY GetRasterGeometry(const CzStyle& style, const tagDRECT& bounds, int bSubPixel) {
    tagRASTERGEOMETRY g{};
    g.rcBounds = bounds;
    g.dHalfWidth = style.m_LineColor.m_nType != 0 ? style.m_dLineWidth * 0.5 : 0.0;
    g.bLine = g.dHalfWidth >= 1e-8;
    const int P = style.m_nSoftEdge;
    if (style.m_ShadowStyle.m_nType != 3 && P >= 1 && g.bLine) {
        // A half width of 1 counts as 4: at P 50 the extension is (4 - 2) x 0.5 + 2 = 3 and the
        // half width becomes 4.
        g.nSoftWidth = renderround::RoundInt((std::max(g.dHalfWidth, 4.0) - 2.0) * P * 0.01 + 2.0);
        g.bSoftEdge = 1;
        g.dHalfWidth += g.nSoftWidth;
    }
    g.bLine = g.dHalfWidth >= 1e-8;
    g.dFactor = 1.0;
    if (g.bLine) {
        if (style.m_nLineJoint == 2)
            g.dFactor = 2.0;
        if (style.m_nLineCap == 1)
            g.dFactor = std::max(g.dFactor, std::sqrt(2.0));
        else if (style.m_nLineCap == 2 && g.bSoftEdge)
            g.dFactor = std::max(
                g.dFactor,
                std::sqrt(double(g.nSoftWidth) * g.nSoftWidth + g.dHalfWidth * g.dHalfWidth) / g.dHalfWidth);
    }
    // A thin line under an extrusion is placed as if it were 0.5 wide on
    // each side.
    const double hw = g.dHalfWidth < 0.5 && style.m_ShadowStyle.m_nType == 3 ? 0.5 : g.dHalfWidth;
    g.dMargin = hw * g.dFactor;
    const double m = CeilTol(g.dMargin);
    // For a left edge at 10.3 and a margin of 2 the origin is -8.3 with bSubPixel, which puts the
    // edge on pixel 2, and -8 without, which leaves it at 2.3.
    if (bSubPixel) {
        g.dptOrigin.x = m - bounds.left;
        g.dptOrigin.y = m - bounds.top;
    } else {
        g.dptOrigin.x = CeilTol(-bounds.left) + m;
        g.dptOrigin.y = CeilTol(-bounds.top) + m;
    }
    g.nWidth = renderround::CeilTolInt(2 * g.dMargin + (bounds.right - bounds.left)) + 2;
    g.nHeight = renderround::CeilTolInt(2 * g.dMargin + (bounds.bottom - bounds.top)) + 2;
    return g;
}
