#pragma once
// The style record of a graphic object: line, fill, fill rule, soft edge,
// transparency and shadow. It holds no pointers and no virtual functions;
// it is copied byte for byte and archived as its raw 8728-byte memory
// image, so its layout (pinned in CzStyle.cpp) is part of the document
// format. A new record has every byte defined: the defaults below, zeros
// everywhere else.
//
// The default style draws nothing: line width 1.0 with round caps and
// joints but no line colour, no fill, non-zero winding, no anti-aliasing,
// no soft edge, opaque, no shadow (the extrude settings default to a
// single black colour).

#include "vector/render/CzColors.h"
#include "vector/render/CzGradFill.h"
#include "vector/render/CzShadows.h"

class CArchive;

// Parts of a style for CzStyle::fnSetStyle.
constexpr int STYLE_FILL = 1;       // fill colour, fill rule and fill precedence
constexpr int STYLE_LINE = 2;       // line colour
constexpr int STYLE_SHADOW = 4;     // the shadow style
constexpr int STYLE_ATTRIBUTES = 8; // line width, cap, joint, anti-aliasing, soft edge, transparency
constexpr int STYLE_ALL = 0xFFFF;   // the whole record

// Transparency of an object: type 0 uniform (percent 0 opaque .. 100
// invisible), type 1 a gradient.
class KN_EXPORT CzTrans {
public:
    CzTrans() : m_nType(0), m_nPercent(0) {}
    bool operator==(const CzTrans& other) const;
    bool operator!=(const CzTrans& other) const { return !(*this == other); }

    // Type 0 with a percentage from 0 to 100, or type 1 with a valid gradient.
    int fnVerify();
    // A copy of a; with equal types the percentage (type 0, 0 when the result
    // lies outside 0..100) or the gradient (type 1) at t. Returns 1 otherwise.
    int fnGetInBetween(double t, const CzTrans* a, const CzTrans* b);

    int m_nType;
    int m_nPercent;
    CzGradFill m_GradFill;
};

class KN_EXPORT CzStyle {
public:
    CzStyle();
    // Line widths exactly equal; cap, joint, fill rule, fill precedence,
    // anti-aliasing and soft edge equal; line and fill colours,
    // transparencies and shadows equal by their own rules.
    bool operator==(const CzStyle& other) const;
    bool operator!=(const CzStyle& other) const { return !(*this == other); }

    // Line width not below 0, soft edge 0..100, then transparency, line
    // colour, fill colour and shadow valid, in that order.
    int fnVerify();
    // The style at t between the key styles a and b: copies of a (t <= 0) or
    // b (t >= 1), returning 1; between them a copy of a with the line width,
    // soft edge, transparency, line colour, fill colour and shadow
    // interpolated in that order. The first part that fails ends the call
    // with 0, the later parts staying a's.
    int fnGetInBetween(double t, const CzStyle* a, const CzStyle* b);
    // Copies the parts of src chosen by the STYLE_* bits (STYLE_ALL the whole
    // record).
    void fnSetStyle(const CzStyle* src, int parts);
    // Scales the line width and the shadow sizes of a resized object: r > 1
    // multiplies, r < -1 divides by -r, anything between leaves them. With
    // bClamp the width is held to 99.9 at most and at least 0.1 (with
    // anti-aliasing) or 1.0, shadow offsets and glow intensity to -99.9 ..
    // 99.9 (intensity from 0).
    void fnRemapStyle(double r, int bClamp);

    double m_dLineWidth; // document units
    int m_nLineCap;      // 0 round, 1 square, 2 flat
    int m_nLineJoint;    // 0 round, 1 bevel, 2 miter
    CzLineColor m_LineColor;
    CzFillColor m_FillColor;
    int m_bEvenOdd;        // 1 even-odd, 0 non-zero winding
    int m_bFillPrecedence; // the line is painted first, the fill over it
    int m_bAntiAliasing;
    int m_nSoftEdge; // percent 0..100
    CzTrans m_Trans;
    CzShadowStyle m_ShadowStyle;
};

// The 8728 bytes of the record as they lie in memory, in one write.
KN_EXPORT CArchive& operator<<(CArchive& ar, const CzStyle& style);
// 8728 bytes straight into the record; fewer raise the archive exception
// of the end-of-file kind, with the bytes that arrived over the old
// contents.
KN_EXPORT CArchive& operator>>(CArchive& ar, CzStyle& style);
