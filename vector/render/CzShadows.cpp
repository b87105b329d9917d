#include "vector/render/CzShadows.h"

#include <cmath>

namespace {
bool Near(double a, double b) {
    return std::fabs(a - b) <= 1e-6;
}
} // namespace

CzDropShadow::CzDropShadow()
    : m_dOffsetX(0.0), m_dOffsetY(0.0), m_Color(0), m_nSoftEdge(0), m_nTransparency(0), m_nPad(0) {}

bool CzDropShadow::operator==(const CzDropShadow& other) const {
    return m_nTransparency == other.m_nTransparency && m_nSoftEdge == other.m_nSoftEdge &&
           m_Color == other.m_Color && Near(m_dOffsetX, other.m_dOffsetX) &&
           Near(m_dOffsetY, other.m_dOffsetY);
}

CzGlowShadow::CzGlowShadow() : m_Color(0), m_nPad(0), m_dIntensity(0.0), m_nSoftEdge(0), m_nTransparency(0) {}

bool CzGlowShadow::operator==(const CzGlowShadow& other) const {
    return m_nTransparency == other.m_nTransparency && m_nSoftEdge == other.m_nSoftEdge &&
           m_Color == other.m_Color && m_dIntensity == other.m_dIntensity;
}

CzExtrudeShadow::CzExtrudeShadow() : m_dOffsetX(0.0), m_dOffsetY(0.0), m_nPad(0) {
    m_Color.m_nType = 1;
}

bool CzExtrudeShadow::operator==(const CzExtrudeShadow& other) const {
    return Near(m_dOffsetX, other.m_dOffsetX) && Near(m_dOffsetY, other.m_dOffsetY) &&
           m_Color == other.m_Color;
}

bool CzShadowStyle::operator==(const CzShadowStyle& other) const {
    if (m_nType != other.m_nType)
        return false;
    switch (m_nType) {
    case 0: // none
        return true;
    case 1: // drop
        return m_DropShadow == other.m_DropShadow;
    case 2: // glow
        return m_GlowShadow == other.m_GlowShadow;
    case 3: // extrude
        return m_ExtrudeShadow == other.m_ExtrudeShadow;
    default:
        return false;
    }
}

int CzShadowStyle::fnGetTransparency() const {
    if (m_nType == 1)
        return m_DropShadow.m_nTransparency;
    if (m_nType == 2)
        return m_GlowShadow.m_nTransparency;
    return 0;
}
