#pragma once
// The colour value classes of the style record: a pure colour, the
// gradient and texture option blocks, the colour ramp (palette), and the
// colour of any kind, of a fill and of a line. Plain data: copied and
// stored byte for byte, their layout is part of the document format.
//
// The gradient and texture option blocks are the records of the gradient
// and texture engine; here they are stored, copied, compared as bytes and
// handed to the engine. Every byte of a new object is defined: the option
// blocks (zeros, the engine's default record) and the members of the kinds
// not selected start as zeros, so that stored records are reproducible and
// carry no stale memory.

#include "platform/base/Color.h"
#include "platform/base/Types.h"
#include "platform/suite/zur/Zur.h"

class KN_EXPORT CzPureColor {
public:
    CzPureColor(COLORREF crColor = 0) : m_crColor(crColor) {}
    operator COLORREF() const { return m_crColor; }
    bool operator==(const CzPureColor& other) const { return m_crColor == other.m_crColor; }
    bool operator!=(const CzPureColor& other) const { return !(*this == other); }

    // Red, green and blue at t between a and b, each rounded half away from
    // zero; bits 24-31 become 0. t of 0 or less copies a, 1 or more b.
    // Returns 1.
    int fnGetInBetween(double t, const CzPureColor* a, const CzPureColor* b);

    // Red in bits 0-7, green 8-15, blue 16-23; bits 24-31 are carried along.
    COLORREF m_crColor;
};

class KN_EXPORT CzGradient {
public:
    CzGradient() = default;
    bool operator==(const CzGradient& other) const;
    bool operator!=(const CzGradient& other) const { return !(*this == other); }

    // The engine's record at t between a and b (verified copies of the ends
    // outside 0 < t < 1). Returns 1.
    int fnGetInBetween(double t, const CzGradient* a, const CzGradient* b);

    GradOption m_GradOption;
};

class KN_EXPORT CzTexture {
public:
    CzTexture() = default;
    bool operator==(const CzTexture& other) const;
    bool operator!=(const CzTexture& other) const { return !(*this == other); }

    // Hands the block to the engine, which normalises it; always valid.
    int fnVerify();
    // As CzGradient::fnGetInBetween for textures.
    int fnGetInBetween(double t, const CzTexture* a, const CzTexture* b);

    TextureOption m_TextureOption;
};

// A colour ramp along a line or an extrude shadow. Apply mode: 0 along the
// outline from the first node, 1 outward from the edge, 2 symmetric from the
// middle of the line (extrude shadows: 0 along, 1 away from the object).
class KN_EXPORT CzPalette {
public:
    CzPalette() : m_nApplyMode(0) {}
    bool operator==(const CzPalette& other) const;
    bool operator!=(const CzPalette& other) const { return !(*this == other); }

    // Hands the ramp to the engine, which normalises it; always valid.
    int fnVerify();
    // The apply mode of a, the ramp as CzGradient::fnGetInBetween.
    int fnGetInBetween(double t, const CzPalette* a, const CzPalette* b);

    GradOption m_GradOption;
    int m_nApplyMode;
};

// A colour of any kind: 0 none, 1 pure colour, 2 gradient, 3 texture,
// 4 palette. Equal when the kinds are equal and the selected member is; an
// unknown kind is unequal even to itself.
class KN_EXPORT CzColor {
public:
    CzColor() : m_nType(0) {}
    bool operator==(const CzColor& other) const;
    bool operator!=(const CzColor& other) const { return !(*this == other); }

    // Valid for kinds 1 or less and for a valid selected member of kinds 2
    // to 4.
    int fnVerify();
    // A copy of a; when a and b are of the same kind, the selected member at
    // t between them (its result is the result). Returns 1 otherwise.
    int fnGetInBetween(double t, const CzColor* a, const CzColor* b);

    int m_nType;
    CzPureColor m_PureColor;
    CzGradient m_Gradient;
    CzTexture m_Texture;
    CzPalette m_Palette;
};

// The fill of a shape: 0 none, 1 pure colour, 2 gradient, 3 texture.
class KN_EXPORT CzFillColor {
public:
    CzFillColor() : m_nType(0) {}
    bool operator==(const CzFillColor& other) const;
    bool operator!=(const CzFillColor& other) const { return !(*this == other); }

    // Valid for kinds 1 or less and for a valid gradient or texture.
    int fnVerify();
    // As CzColor::fnGetInBetween for kinds 1 to 3.
    int fnGetInBetween(double t, const CzFillColor* a, const CzFillColor* b);

    int m_nType;
    CzPureColor m_PureColor;
    CzGradient m_Gradient;
    CzTexture m_Texture;
};

// The colour of a line or of an extrude shadow: 0 none, 1 pure colour,
// 4 palette (kinds 2 and 3 are not used for lines).
class KN_EXPORT CzLineColor {
public:
    CzLineColor() : m_nType(0) {}
    bool operator==(const CzLineColor& other) const;
    bool operator!=(const CzLineColor& other) const { return !(*this == other); }

    // Valid for kinds 1 or less and for a valid palette (4).
    int fnVerify();
    // As CzColor::fnGetInBetween for kinds 1 and 4.
    int fnGetInBetween(double t, const CzLineColor* a, const CzLineColor* b);

    int m_nType;
    CzPureColor m_PureColor;
    CzPalette m_Palette;
};
