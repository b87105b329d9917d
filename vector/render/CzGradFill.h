#pragma once
// A two-colour gradient: sixteen ints whose layout is part of the document
// format. Points are in reference coordinates 0..1000 that map onto the
// whole target.

#include "platform/base/Color.h"
#include "platform/base/Geometry.h"
#include "platform/suite/zfcbuf/CBuf.h"

class KN_EXPORT CzGradFill {
public:
    // The defaults: white at (0, 0) to black at (1000, 1000), linear.
    CzGradFill() { fnSetDefault(); }
    void fnSetDefault();
    // The reference rectangle 0, 0, 1000, 1000 that maps onto a whole buffer.
    RECT fnGetDefRect() const;

    // Fills the 8-bit or 24-bit buffer with the gradient: 1, or 0 when the
    // buffer cannot be locked or described, a cell cannot be locked, the
    // gradient is degenerate for its kind or its tables would be too large.
    // The buffer stays the caller's.
    int fnFillBuf(CBuf buf) const;

    // 1 when a style may hold the record: linear, RGB, two colours at the
    // positions 0, 50 and 100, repeat 1 to 99, extended, no hard step.
    int fnVerify() const;
    // Verified copies of the ends outside 0 < t < 1; between them the
    // defaults with p's mirror flag, and the repeat count, points and colours
    // interpolated. The result's verification.
    int fnGetInBetween(double t, const CzGradFill* p, const CzGradFill* q);

    // Equal when all sixteen ints are.
    bool operator==(const CzGradFill& other) const;
    bool operator!=(const CzGradFill& other) const { return !(*this == other); }

    COLORREF m_crStart; // start colour, red in bits 0-7
    COLORREF m_crEnd;   // end colour
    POINT m_ptStart;
    POINT m_ptEnd;
    int m_nKind;       // 0 linear, 1 rectangular, 2 elliptical
    int m_nColorSpace; // 0 RGB, 1 HSV hue upward, 2 HSV hue downward
    int m_nColors;     // number of colours, 2
    int m_nStartPos;   // percent of the length where the start colour ends
    int m_nMidPos;     // percent of the length of the middle colour
    int m_nEndPos;     // percent of the length where the end colour begins
    int m_nRepeat;     // repetitions of the gradient
    int m_bExtend;     // beyond the gradient: end colours (1) or untouched (0)
    int m_bMirror;     // start to end and back within each repetition
    int m_bStep;       // linear only: two hard bands instead of a blend
};
