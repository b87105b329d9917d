#pragma once
// Glyph outlines to paths. The text library reads a character's native
// outline from the platform (lines and splines in 16.16 fixed
// point, glyph space with y growing upwards), asks how many contours and how
// many nodes per contour it needs, makes that room (one path per contour,
// and per decoration), then has the outline converted. The extended forms
// add rectangles for underline and strikeout and scale from the font's em
// square.
//
// An outline buffer is a sequence of contours, each a TTPOLYGONHEADER whose
// cb gives the contour's byte size, followed by TTPOLYCURVE records (lines,
// quadratic splines, and cubic splines of three points per piece as fonts
// with cubic outlines give them) filling it. A buffer whose records do not fill
// their contours and the buffer exactly is refused with code 3200 (module
// 71002). A null buffer of size 0 is an outline without contours.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"
#include "vector/paths/PathRecords.h"

// Decoration bits of tagGLYPHINFO::dwDecoration.
constexpr DWORD GLYPH_UNDERLINE = 1;
constexpr DWORD GLYPH_STRIKEOUT = 2;

// What the text library knows of a glyph besides its outline.
struct tagGLYPHINFO {
    OUTLINETEXTMETRICA* pOutlineMetrics; // underscore, strikeout and em square
    GLYPHMETRICS* pGlyphMetrics;         // cell advance gmCellIncX
    double dSize;                        // the size the em square is scaled to
    DWORD dwDecoration;                  // GLYPH_UNDERLINE, GLYPH_STRIKEOUT
    INT nLeftExtent;                     // decorations start at x = -nLeftExtent
    INT nRightExtent;                    // and end at x = nRightExtent + gmCellIncX
};

// The native outline of the character in the font with the identity matrix.
// Without a buffer, the size it needs (the platform's error value passes
// through); with one (at least that large), the bytes written, or 0 when the
// platform fails.
KN_EXTERN_C DWORD GetOutline(UINT nChar, HFONT hFont, void* pBuffer, GLYPHMETRICS* pMetrics);

// The number of contours of the outline. 0 without a record when pCount is
// null or the buffer is null with a nonzero size.
KN_EXTERN_C int zpathGetGlyphPathNo(int* pCount, const void* pBuffer, DWORD dwSize);
// The node count of each contour into pCounts, one entry per contour.
KN_EXTERN_C int zpathGetGlyphNodeNo(int* pCounts, const void* pBuffer, DWORD dwSize);
// The same with one more path (of 4 nodes) per decoration bit, underline
// first, then strikeout. The metrics are not read.
KN_EXTERN_C int zpathGetGlyphPathNoEx(int* pCount, const void* pBuffer, DWORD dwSize, DWORD dwDecoration,
                                      const OUTLINETEXTMETRICA* pMetrics);
KN_EXTERN_C int zpathGetGlyphNodeNoEx(int* pCounts, const void* pBuffer, DWORD dwSize, DWORD dwDecoration);

// Converts every contour into the path of the same index, closed, with its
// nodes taken from the path's spare slots, which must hold the contour's node
// count (else code 3200 and 0, earlier contours staying converted). The
// node types follow the rule of the curve fitting, and every point (x, y) of
// glyph space lands at (origin.x + x, origin.y - y).
KN_EXTERN_C int zpathGlyphToPaths(tagZPATH** ppPaths, tagDPOINT dptOrigin, GLYPHMETRICS* pMetrics,
                                  const void* pBuffer, DWORD dwSize);
// The same, then every point scaled about the origin by dMultiplier /
// nDivisor (a divisor of 0 is refused).
KN_EXPORT int zpathOriginGlyphToPaths(tagZPATH** ppPaths, int nDivisor, double dMultiplier,
                                      tagDPOINT dptOrigin, GLYPHMETRICS* pMetrics, const void* pBuffer,
                                      DWORD dwSize);
// The contours as above with bLayer 0, then a closed rectangle path (bLayer
// 1, 4 spare slots needed) for each decoration, turning the way the contour
// holding the outline's leftmost point turns.
KN_EXTERN_C int zpathGlyphToPathsEx(tagZPATH** ppPaths, tagDPOINT dptOrigin, const void* pBuffer,
                                    DWORD dwSize, const tagGLYPHINFO* pInfo);
// The same, scaled about the origin by dSize / otmEMSquare.
KN_EXTERN_C int zpathOriginGlyphToPathsEx(tagZPATH** ppPaths, tagDPOINT dptOrigin, const void* pBuffer,
                                          DWORD dwSize, const tagGLYPHINFO* pInfo);
