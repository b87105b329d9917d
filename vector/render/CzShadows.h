#pragma once
// The shadow settings of the style record: drop, glow and extrude shadows
// and the shadow style that selects one of them. Plain data whose layout is
// part of the document format; every byte of a new object is defined
// (padding fields are zero).

#include "vector/render/CzColors.h"

class KN_EXPORT CzDropShadow {
public:
    CzDropShadow();
    // Transparency, soft edge and colour equal; offsets within 1e-6.
    bool operator==(const CzDropShadow& other) const;
    bool operator!=(const CzDropShadow& other) const { return !(*this == other); }

    // Soft edge and transparency from 0 to 100.
    int fnVerify();
    // Verified copies of the ends outside 0 < t < 1; between them offsets,
    // soft edge, transparency and colour interpolated. The result's
    // verification.
    int fnGetInBetween(double t, const CzDropShadow* a, const CzDropShadow* b);

    double m_dOffsetX; // document units
    double m_dOffsetY;
    CzPureColor m_Color;
    int m_nSoftEdge;     // percent 0..100
    int m_nTransparency; // percent 0..100
    int m_nPad;
};

class KN_EXPORT CzGlowShadow {
public:
    CzGlowShadow();
    // Transparency, soft edge and colour equal; intensities exactly equal.
    bool operator==(const CzGlowShadow& other) const;
    bool operator!=(const CzGlowShadow& other) const { return !(*this == other); }

    // Soft edge and transparency from 0 to 100.
    int fnVerify();
    // As CzDropShadow::fnGetInBetween with the intensity in place of the
    // offsets.
    int fnGetInBetween(double t, const CzGlowShadow* a, const CzGlowShadow* b);

    CzPureColor m_Color;
    int m_nPad;
    double m_dIntensity; // how far the glow reaches beyond the edges
    int m_nSoftEdge;     // percent 0..100
    int m_nTransparency; // percent 0..100
};

class KN_EXPORT CzExtrudeShadow {
public:
    // Offsets 0 and a single colour (type 1) of 0.
    CzExtrudeShadow();
    // Offsets within 1e-6 and equal line colours.
    bool operator==(const CzExtrudeShadow& other) const;
    bool operator!=(const CzExtrudeShadow& other) const { return !(*this == other); }

    // Valid when the colour is.
    int fnVerify();
    // Verified copies of the ends outside 0 < t < 1; between them the
    // offsets, then the colour's in-between, whose result is the result.
    int fnGetInBetween(double t, const CzExtrudeShadow* a, const CzExtrudeShadow* b);

    double m_dOffsetX;
    double m_dOffsetY;
    CzLineColor m_Color; // type 1 single colour or 4 palette
    int m_nPad;
};

// 0 none, 1 drop, 2 glow, 3 extrude. All three settings are kept whatever
// the type; only the selected one is compared.
class KN_EXPORT CzShadowStyle {
public:
    CzShadowStyle() : m_nType(0), m_nPad(0) {}
    bool operator==(const CzShadowStyle& other) const;
    bool operator!=(const CzShadowStyle& other) const { return !(*this == other); }

    // Type 0, or types 1 to 3 with the selected shadow valid.
    int fnVerify();
    // A copy of a; with equal types 1 to 3 the selected shadow at t (its
    // result is the result). Returns 1 otherwise.
    int fnGetInBetween(double t, const CzShadowStyle* a, const CzShadowStyle* b);

    // The transparency of the drop (type 1) or glow (type 2) shadow, else 0.
    int fnGetTransparency() const;

    int m_nType;
    int m_nPad;
    CzDropShadow m_DropShadow;
    CzGlowShadow m_GlowShadow;
    CzExtrudeShadow m_ExtrudeShadow;
};
