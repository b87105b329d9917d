#pragma once
// One character of a text: its code, its pooled font (one reference held),
// its base point on the baseline, its metrics scaled to the font's size,
// and, once built, its glyph outline as paths. Coordinates are document
// units with y growing downwards; metrics are device units of the DC the
// font was registered for, which the vector program takes as document
// units. The scale from font units is fnGetHeight() / fnGetOrgDesignHeight()
// of the font object.
//
// Codes are code points of the Basic Multilingual Plane; codes 0x80 to 0x9F
// are looked up as the Western code page's characters (the code itself is
// kept as it is).
//
// Stored form (inside a text record): WORD code, the font object's 96-byte
// description, the base point as two doubles. Reading initialises the font
// on a desktop DC, moves the character to its base point and, when the font
// cannot be realised, throws the memory exception after that (the text
// decides whether to keep the character).
//
// Errors go to the suite's error record, module 19342: function 0 (3200 an
// ambiguous font), 1 (plain outline: 3200 no DC, 1001 no memory), 2
// (outline with decorations: 3200 no DC, 1001 no memory), 4 (character
// information: 3200 no DC or font, 5800 a font without metrics), 5 (1001 no
// design-height GDI font).

#include "platform/mfc/CObject.h"
#include "vector/paths/CPointd.h"
#include "vector/paths/CRectd.h"
#include "vector/paths/objects/CzPaths.h"
#include "vector/objects/text/CFontObj.h"

class CArchive;
class CDC;
class CzText;

// The kind of a character, judged on its whole code.
enum CharType {
    CHAR_OTHER = 1,
    CHAR_SPACE = 2, // 32
    CHAR_CR = 3,    // 13
    CHAR_TAB = 4    // 9
};

class KN_EXPORT CzChar : public CObject {
    DECLARE_DYNAMIC(CzChar)
public:
    // A character of the font; the memory exception when the font cannot be
    // initialised (a desktop DC measures when pDC is null).
    CzChar(UINT nCode, const CzFont& font, CDC* pDC);
    // Everything 0, no font.
    CzChar();
    // Releases the font and deletes the outline.
    ~CzChar() override;
    CzChar(const CzChar&) = delete;
    CzChar& operator=(const CzChar&) = delete;

    // Copies the font object's description (nothing without a font).
    void fnGetFont(CzFont* pFont) const;
    // 1 at once for the current description; otherwise a new font with the
    // unspecified parts taken from the current one, the outline deleted:
    // 1, or 0 when the font could not be initialised.
    int fnSetFont(CDC* pDC, const CzFont& font);
    CharType fnGetCharType() const;

    // Moves by the offset that brings the base point onto pt.
    void fnMoveTo(const CPointd& pt);
    // Offsets of at most 1e-6 on both axes change nothing; otherwise the
    // base point, both rectangles and the outline move.
    void fnMove(const CPointd& offset);
    CRectd fnGetCharRect() const { return cellRect; }
    // The outline's bounds once built, else the cell.
    CRectd fnGetBoundingRect() const { return pathsBuilt ? glyphRect : cellRect; }
    // The advance, with the kerning amounts when asked; 0 without a font.
    double fnGetWidth(int bWithKerning) const;
    // Metrics and cell for the current font, measured on the DC.
    int fnSetCharInformation(CDC* pDC);
    // The outline with underline and strike-out bars, scaled to the font's
    // size, for the design-height font selected into the DC. Characters that
    // draw nothing (blanks without bars) and characters built before give 1
    // at once; a glyph the platform cannot give is built without paths (1).
    int fnGetPathEx(CDC* pDC);
    // The outline alone, in the units of the font selected into the DC.
    int fnGetPath(CDC* pDC);
    void fnRemovePaths();
    int fnHitTestOutline(tagHITINFO* pHit, const CPointd& pt, double dTolerance);
    // Makes a freshly made character a copy of another, taking a reference
    // to its font.
    int fnCopy(const CzChar* pSrc);
    // Scales without realising the font again.
    int fnFakeResize(double sx, double sy);

    UINT fnGetCode() const { return code; }
    CFontObj* fnGetFontObj() const { return font; }
    const CPointd& fnGetBasePoint() const { return basePoint; }
    const CzPaths* fnGetPaths() const { return &glyphPaths; }
    CzPaths* fnGetPaths() { return &glyphPaths; }
    const GLYPHMETRICS& fnGetGlyphMetrics() const { return glyphMetrics; }
    double fnGetAscent() const { return ascent; }
    double fnGetDescent() const { return descent; }
    double fnGetAdvance() const { return advance; }
    int fnIsPathsBuilt() const { return pathsBuilt; }
    int fnGetKernBefore() const { return kernBefore; }
    int fnGetKernAfter() const { return kernAfter; }
    int fnIsFontMissing() const { return fontMissing; }
    // Marks (1) or clears (0) a font that could not be realised when read.
    void fnSetFontMissing(int bMissing) { fontMissing = bMissing ? 1 : 0; }
    // Device units per font unit; 0 without a font.
    double fnGetScale() const;

protected:
    // fnNewNodeInit with the unspecified parts of an ambiguous description
    // taken from the current font.
    int fnOldNodeInit(CDC* pDC, const CzFont& font);

private:
    friend class CzText;
    friend KN_EXPORT CArchive& operator<<(CArchive& ar, const CzChar& ch);
    friend KN_EXPORT CArchive& operator>>(CArchive& ar, CzChar& ch);
    friend KN_EXPORT CArchive& operator>>(CArchive& ar, CzText& text);

    // Registers the font and measures the character.
    int fnNewNodeInit(CDC* pDC, const CzFont& font);
    // The metrics for the design-height font selected into the DC.
    void ComputeInformation(CDC* pDC);
    // The cell from the base point and the metrics.
    void SetCell();
    // The base point, both rectangles and the outline moved, however small
    // the offset.
    void Shift(const CPointd& offset);
    void ReleaseFont();

    UINT code;
    CzPaths glyphPaths;
    CPointd basePoint;
    GLYPHMETRICS glyphMetrics;
    double ascent;
    double descent;
    CFontObj* font;
    int pathsBuilt;
    int kernBefore;
    int kernAfter;
    int fontMissing;
    CRectd cellRect;
    CRectd glyphRect;
    double advance;
};

KN_EXPORT CArchive& operator<<(CArchive& ar, const CzChar& ch);
// Reads into a default-constructed character.
KN_EXPORT CArchive& operator>>(CArchive& ar, CzChar& ch);
