/*
 * Compares, checks and blends the drop, glow and extrude shadow settings of a style. CzShadowStyle
 * reads its m_nType and hands the call to the one selected shadow, so the other two are neither
 * compared, checked nor blended. An in-between begins as a copy of the first end, overwrites the
 * numbers through the vecrender helpers and lets the colour blend itself. The objects are plain
 * values without shared state.
 */
#include "vector/render/CzShadows.h"

#include <cmath>

#include "vector/render/StyleMath.h"

namespace {
// Not transitive: 0 matches 8e-7 and 8e-7 matches 1.6e-6, but 0 does not match 1.6e-6.
bool Near(double a, double b) {
    return std::fabs(a - b) <= 1e-6;
}

// Soft edge and transparency percentages of a drop or glow shadow.
int PercentsValid(int nSoftEdge, int nTransparency) {
    return (nSoftEdge >= 0 && nSoftEdge <= 100 && nTransparency >= 0 && nTransparency <= 100) ? 1 : 0;
}
} // namespace

// The pad is set like a real field because the style record is archived and compared as raw bytes;
// left unset, it would make otherwise identical records differ.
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
    // An unknown type is unequal even to itself, so operator!= is then true for an object and its
    // own copy.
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

int CzDropShadow::fnVerify() {
    return PercentsValid(m_nSoftEdge, m_nTransparency);
}

// The result may be written over a but not over b: for t between 0 and 1 the copy of a would
// replace b's values before they are read.
int CzDropShadow::fnGetInBetween(double t, const CzDropShadow* a, const CzDropShadow* b) {
    if (t <= 0.0) {
        *this = *a;
    } else if (t >= 1.0) {
        *this = *b;
    } else {
        *this = *a;
        m_dOffsetX = vecrender::InBetweenDouble(a->m_dOffsetX, b->m_dOffsetX, t);
        m_dOffsetY = vecrender::InBetweenDouble(a->m_dOffsetY, b->m_dOffsetY, t);
        m_nSoftEdge = vecrender::InBetweenInt(a->m_nSoftEdge, b->m_nSoftEdge, t);
        m_nTransparency = vecrender::InBetweenInt(a->m_nTransparency, b->m_nTransparency, t);
        m_Color.fnGetInBetween(t, &a->m_Color, &b->m_Color);
    }
    // A percentage outside 0 to 100 gives 0 but stays in the object; nothing is rolled back.
    return fnVerify();
}

int CzGlowShadow::fnVerify() {
    return PercentsValid(m_nSoftEdge, m_nTransparency);
}

int CzGlowShadow::fnGetInBetween(double t, const CzGlowShadow* a, const CzGlowShadow* b) {
    if (t <= 0.0) {
        *this = *a;
    } else if (t >= 1.0) {
        *this = *b;
    } else {
        *this = *a;
        m_nTransparency = vecrender::InBetweenInt(a->m_nTransparency, b->m_nTransparency, t);
        m_nSoftEdge = vecrender::InBetweenInt(a->m_nSoftEdge, b->m_nSoftEdge, t);
        m_dIntensity = vecrender::InBetweenDouble(a->m_dIntensity, b->m_dIntensity, t);
        m_Color.fnGetInBetween(t, &a->m_Color, &b->m_Color);
    }
    return fnVerify();
}

int CzExtrudeShadow::fnVerify() {
    return m_Color.fnVerify();
}

int CzExtrudeShadow::fnGetInBetween(double t, const CzExtrudeShadow* a, const CzExtrudeShadow* b) {
    if (t <= 0.0) {
        *this = *a;
        return fnVerify();
    }
    if (t >= 1.0) {
        *this = *b;
        return fnVerify();
    }
    *this = *a;
    m_dOffsetX = vecrender::InBetweenDouble(a->m_dOffsetX, b->m_dOffsetX, t);
    m_dOffsetY = vecrender::InBetweenDouble(a->m_dOffsetY, b->m_dOffsetY, t);
    // The offsets are already written when the colour reports failure, so a result of 0 leaves a
    // partly blended shadow.
    return m_Color.fnGetInBetween(t, &a->m_Color, &b->m_Color);
}

int CzShadowStyle::fnVerify() {
    switch (m_nType) {
    case 0:
        return 1;
    case 1:
        return m_DropShadow.fnVerify();
    case 2:
        return m_GlowShadow.fnVerify();
    case 3:
        return m_ExtrudeShadow.fnVerify();
    default:
        return 0;
    }
}

int CzShadowStyle::fnGetInBetween(double t, const CzShadowStyle* a, const CzShadowStyle* b) {
    *this = *a;
    // Different kinds are not blended: a drop and a glow give a's drop at any t, even 1.
    // CzStyle::fnGetInBetween copies b whole from t = 1, so there the kind changes in one jump at
    // the end key.
    if (a->m_nType != b->m_nType)
        return 1;
    switch (m_nType) {
    case 1:
        return m_DropShadow.fnGetInBetween(t, &a->m_DropShadow, &b->m_DropShadow);
    case 2:
        return m_GlowShadow.fnGetInBetween(t, &a->m_GlowShadow, &b->m_GlowShadow);
    case 3:
        return m_ExtrudeShadow.fnGetInBetween(t, &a->m_ExtrudeShadow, &b->m_ExtrudeShadow);
    default:
        return 1;
    }
}
