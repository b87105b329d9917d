#pragma once
// The style the vector benchmarks give every object: a pure fill, a border
// 3 wide, antialiased, and a drop shadow (black unless told) at (5, 5) with a soft edge of
// 30 and 40 % transparency; cairo draws its side with the same numbers.

#include "vector/render/CzStyle.h"

namespace benchstyle {

constexpr double kLineWidth = 3.0;
constexpr double kShadowX = 5.0, kShadowY = 5.0;
constexpr int kShadowSoft = 30, kShadowTransparency = 40;

inline CzStyle DropShadowed(COLORREF fill, COLORREF line, COLORREF shadow = RGB(0, 0, 0)) {
    CzStyle s;
    s.m_FillColor.m_nType = 1;
    s.m_FillColor.m_PureColor = fill;
    s.m_LineColor.m_nType = 1;
    s.m_LineColor.m_PureColor = line;
    s.m_dLineWidth = kLineWidth;
    s.m_bAntiAliasing = 1;
    s.m_ShadowStyle.m_nType = 1;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetX = kShadowX;
    s.m_ShadowStyle.m_DropShadow.m_dOffsetY = kShadowY;
    s.m_ShadowStyle.m_DropShadow.m_nSoftEdge = kShadowSoft;
    s.m_ShadowStyle.m_DropShadow.m_nTransparency = kShadowTransparency;
    s.m_ShadowStyle.m_DropShadow.m_Color = shadow;
    return s;
}

} // namespace benchstyle
