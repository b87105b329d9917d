#pragma once
// Fonts and text. Faces are found through fontconfig (the common Windows
// faces map to metric-compatible free fonts). GetTextFace names the face
// used: the one asked for when a font of that family is installed (in the
// installed spelling), a Windows face when its stand-in serves it (under
// the Windows name), otherwise the family fontconfig chose. Glyphs come
// from FreeType, anti-aliased. Character codes are code points.

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"

KN_EXPORT HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                            DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                            DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
inline HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                        DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
    return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                       outPrecision, clipPrecision, quality, pitchAndFamily, faceName);
}
KN_EXPORT HFONT CreateFontIndirectA(const LOGFONTA* font);
inline HFONT CreateFontIndirect(const LOGFONTA* font) {
    return CreateFontIndirectA(font);
}

KN_EXPORT BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
inline BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count) {
    return TextOutA(dc, x, y, text, count);
}
KN_EXPORT BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                           const INT* dx);
inline BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                       const INT* dx) {
    return ExtTextOutA(dc, x, y, options, rect, text, count, dx);
}
// Tabs expand to the given stops (or every 8 average characters); returns
// the text's width and height packed as MAKELONG.
KN_EXPORT LONG TabbedTextOutA(HDC dc, int x, int y, LPCSTR text, int count, int tabs, const INT* stops,
                              int tabOrigin);
inline LONG TabbedTextOut(HDC dc, int x, int y, LPCSTR text, int count, int tabs, const INT* stops,
                          int tabOrigin) {
    return TabbedTextOutA(dc, x, y, text, count, tabs, stops, tabOrigin);
}
KN_EXPORT DWORD GetTabbedTextExtentA(HDC dc, LPCSTR text, int count, int tabs, const INT* stops);
inline DWORD GetTabbedTextExtent(HDC dc, LPCSTR text, int count, int tabs, const INT* stops) {
    return GetTabbedTextExtentA(dc, text, count, tabs, stops);
}

KN_EXPORT BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
inline BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE* size) {
    return GetTextExtentPoint32A(dc, text, count, size);
}
inline BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int count, SIZE* size) {
    return GetTextExtentPoint32A(dc, text, count, size);
}
inline BOOL GetTextExtentPoint(HDC dc, LPCSTR text, int count, SIZE* size) {
    return GetTextExtentPoint32A(dc, text, count, size);
}
KN_EXPORT BOOL GetTextExtentExPointA(HDC dc, LPCSTR text, int count, int maxExtent, INT* fit, INT* dx,
                                     SIZE* size);
inline BOOL GetTextExtentExPoint(HDC dc, LPCSTR text, int count, int maxExtent, INT* fit, INT* dx,
                                 SIZE* size) {
    return GetTextExtentExPointA(dc, text, count, maxExtent, fit, dx, size);
}
KN_EXPORT BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
inline BOOL GetTextMetrics(HDC dc, TEXTMETRICA* metrics) {
    return GetTextMetricsA(dc, metrics);
}
// With a null buffer, the size the record and its names need.
KN_EXPORT UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRICA* metrics);
inline UINT GetOutlineTextMetrics(HDC dc, UINT size, OUTLINETEXTMETRICA* metrics) {
    return GetOutlineTextMetricsA(dc, size, metrics);
}
KN_EXPORT int GetTextFaceA(HDC dc, int size, LPSTR name);
inline int GetTextFace(HDC dc, int size, LPSTR name) {
    return GetTextFaceA(dc, size, name);
}
KN_EXPORT BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, INT* widths);
inline BOOL GetCharWidth32(HDC dc, UINT first, UINT last, INT* widths) {
    return GetCharWidth32A(dc, first, last, widths);
}
inline BOOL GetCharWidthA(HDC dc, UINT first, UINT last, INT* widths) {
    return GetCharWidth32A(dc, first, last, widths);
}
inline BOOL GetCharWidth(HDC dc, UINT first, UINT last, INT* widths) {
    return GetCharWidth32A(dc, first, last, widths);
}
KN_EXPORT BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, ABC* widths);
inline BOOL GetCharABCWidths(HDC dc, UINT first, UINT last, ABC* widths) {
    return GetCharABCWidthsA(dc, first, last, widths);
}
// The kerning pairs among the characters of the Western 8-bit character
// set (Latin-1 from 32, and the characters the Windows Western code page
// puts at 0x80 to 0x9F), by code point, in the font's kerning table order
// of first then second character; amounts in logical units at the font's
// size. With a null buffer, the number of pairs of the selected font.
KN_EXPORT DWORD GetKerningPairsA(HDC dc, DWORD count, KERNINGPAIR* pairs);
inline DWORD GetKerningPairs(HDC dc, DWORD count, KERNINGPAIR* pairs) {
    return GetKerningPairsA(dc, count, pairs);
}

// The callback gets ENUMLOGFONTEXA and NEWTEXTMETRICEXA records behind the
// LOGFONT and TEXTMETRIC pointers; enumeration stops when it returns 0.
KN_EXPORT int EnumFontFamiliesExA(HDC dc, LOGFONTA* font, FONTENUMPROCA proc, LPARAM lParam, DWORD flags);
inline int EnumFontFamiliesEx(HDC dc, LOGFONTA* font, FONTENUMPROCA proc, LPARAM lParam, DWORD flags) {
    return EnumFontFamiliesExA(dc, font, proc, lParam, flags);
}
KN_EXPORT int EnumFontFamiliesA(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM lParam);
inline int EnumFontFamilies(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM lParam) {
    return EnumFontFamiliesA(dc, family, proc, lParam);
}

// GGO_METRICS, GGO_NATIVE (quadratic records for TrueType outlines, cubic
// records for CFF outlines), GGO_BEZIER (cubic records), GGO_BITMAP and
// GGO_GRAY8_BITMAP. With a null buffer or size 0, the size the data needs.
KN_EXPORT DWORD GetGlyphOutlineA(HDC dc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size,
                                 LPVOID buffer, const MAT2* matrix);
inline DWORD GetGlyphOutline(HDC dc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
                             const MAT2* matrix) {
    return GetGlyphOutlineA(dc, ch, format, metrics, size, buffer, matrix);
}

namespace kn {

// Decodes 8-bit text for display: UTF-8 sequences become their code
// points, any other byte stands for itself (Latin-1). `lengths` receives the
// number of bytes of each character.
KN_EXPORT void DecodeText(const char* text, int count, std::vector<uint32_t>& codePoints,
                          std::vector<int>& lengths);

// The character that the Windows Western code page puts at an 8-bit code
// from 0x80 to 0x9F (the euro sign, curly quotes, dashes ...); any other
// code, and the five codes it leaves free, as they are.
KN_EXPORT uint32_t WesternCharacter(uint32_t code);

} // namespace kn
