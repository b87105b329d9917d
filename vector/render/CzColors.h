#pragma once
// The colour value classes of the style record: a pure colour, the
// gradient and texture option blocks, the colour ramp (palette), and the
// colour of any kind, of a fill and of a line. Plain data: copied and
// stored byte for byte, their layout is part of the document format.
//
// Every byte of a new object is defined: the option blocks and the members
// of the kinds not selected start as zeros, so that stored records are
// reproducible and carry no stale memory.

#include "platform/base/Color.h"
#include "platform/base/Types.h"

// Option blocks of the gradient and texture engine. Only the engine reads
// them; here they are stored, copied and compared as bytes.
struct alignas(4) GradOption {
    BYTE m_bytes[2128] = {};
};
struct alignas(4) TextureOption {
    BYTE m_bytes[2124] = {};
};

class KN_EXPORT CzPureColor {
public:
    CzPureColor(COLORREF crColor = 0) : m_crColor(crColor) {}
    operator COLORREF() const { return m_crColor; }
    bool operator==(const CzPureColor& other) const { return m_crColor == other.m_crColor; }
    bool operator!=(const CzPureColor& other) const { return !(*this == other); }

    // Red in bits 0-7, green 8-15, blue 16-23; bits 24-31 are carried along.
    COLORREF m_crColor;
};

class KN_EXPORT CzGradient {
public:
    CzGradient() = default;
    bool operator==(const CzGradient& other) const;
    bool operator!=(const CzGradient& other) const { return !(*this == other); }

    GradOption m_GradOption;
};

class KN_EXPORT CzTexture {
public:
    CzTexture() = default;
    bool operator==(const CzTexture& other) const;
    bool operator!=(const CzTexture& other) const { return !(*this == other); }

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

    int m_nType;
    CzPureColor m_PureColor;
    CzPalette m_Palette;
};
