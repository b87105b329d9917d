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

// Transparency of an object: type 0 uniform (percent 0 opaque .. 100
// invisible), type 1 a gradient.
class KN_EXPORT CzTrans {
public:
    CzTrans() : m_nType(0), m_nPercent(0) {}
    bool operator==(const CzTrans& other) const;
    bool operator!=(const CzTrans& other) const { return !(*this == other); }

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
