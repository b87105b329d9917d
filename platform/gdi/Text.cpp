/*
 * Implements the 8-bit text calls of GDI: creating fonts, drawing and measuring strings, reporting
 * metrics and kerning, and listing font families. Calls that work on the selected font first
 * obtain it through DCFont. The string calls then turn bytes into a TextRun with MeasureText and,
 * when drawing, hand that run to DrawTextRun, so measured and drawn widths come from the same
 * step. Metric queries read the resolved font or its FreeType face. The enumeration calls need a
 * valid DC but not its font: they walk the families of FontEngine and resolve a sample font for
 * each entry.
 */
#include "platform/gdi/Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/Macros.h"
#include "platform/base/Strings.h"
#include "platform/gdi/TextRender.h"

using namespace kn;

namespace {

// A negative count means the text is null-terminated. Null text counts as empty whatever the count
// says.
int TextLength(LPCSTR text, int count) {
    if (!text)
        return 0;
    return count < 0 ? static_cast<int>(std::strlen(text)) : count;
}

// Hands back the DC through `dc` as well, so the caller holds a reference while it draws or
// measures. A non-null font implies a non-null `dc`, which is why some callers test the font
// alone.
std::shared_ptr<ResolvedFont> DCFont(HDC handle, std::shared_ptr<DeviceContextObject>& dc) {
    dc = LookupDC(handle);
    return dc ? FontOf(*dc) : nullptr;
}

// Width of text with tabs expanded to the given stops, measured from `origin`.
int TabbedWidth(DeviceContextObject& dc, ResolvedFont& font, LPCSTR text, int count, int tabs,
                const INT* stops, int origin, int startX, std::vector<std::pair<int, int>>* pieces) {
    int x = startX;
    int start = 0;
    // A single stop is a repeating interval; with no stops, or once a list of several is used up,
    // the interval is 8 average characters.
    int every = tabs == 1 && stops ? stops[0] : 8 * font.metrics.tmAveCharWidth;
    // A lone stop of zero or less cannot serve as an interval, and zero would divide by zero
    // below.
    if (every <= 0)
        every = 8 * font.metrics.tmAveCharWidth;
    // Runs one step past the text so that its end closes the last piece just as a tab does. Text
    // ending in a tab therefore yields an empty last piece, and the jump of that tab counts in the
    // width.
    for (int i = 0; i <= count; ++i) {
        if (i < count && text[i] != '\t')
            continue;
        TextRun run = MeasureText(dc, font, text + start, i - start, nullptr);
        if (pieces)
            pieces->push_back({x, start});
        x += run.Width();
        if (i < count) {
            int next = -1;
            if (tabs > 1 && stops) {
                // Takes the first listed stop strictly to the right of x, so the list is expected
                // in ascending order.
                for (int k = 0; k < tabs; ++k)
                    if (origin + std::abs(stops[k]) > x) {
                        next = origin + std::abs(stops[k]);
                        break;
                    }
            }
            // Next multiple of the interval, counted from `origin`. With origin 0 and an interval
            // of 64, x = 70 moves to 128, and so does x = 64: a piece that ends exactly on a stop
            // still advances.
            if (next < 0)
                next = origin + ((x - origin) / every + 1) * every;
            x = next;
        }
        start = i + 1;
    }
    return x - startX;
}

// Cuts the name to size - 1 bytes so that the terminator fits; with size 0 nothing is written.
void CopyName(const std::string& name, char* out, size_t size) {
    if (size == 0)
        return;
    size_t n = std::min(name.size(), size - 1);
    std::memcpy(out, name.data(), n);
    out[n] = 0;
}

} // namespace

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // The flags are reduced to 0 or 1 before they go into a BYTE; a plain cast would turn a
    // nonzero value such as 256 into 0.
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = underline ? 1 : 0;
    lf.lfStrikeOut = strikeOut ? 1 : 0;
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // Without a face name the field stays empty, as the record starts out zeroed. A longer name is
    // cut to LF_FACESIZE - 1 characters.
    if (faceName)
        lstrcpyn(lf.lfFaceName, faceName, LF_FACESIZE);
    return CreateFontIndirectA(&lf);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font)
        return nullptr;
    auto f = std::make_shared<FontObject>();
    f->log = *font;
    // The caller's name may fill the whole array without a terminator, so the last byte of the
    // copy is forced to zero.
    f->log.lfFaceName[LF_FACESIZE - 1] = 0;
    return reinterpret_cast<HFONT>(RegisterGdiObject(f));
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
    // ExtTextOutA takes an unsigned count, where -1 would become 4294967295. A negative count is
    // therefore drawn as empty text here, not measured with strlen as TabbedTextOutA does.
    return ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<UINT>(std::max(0, count)), nullptr);
}

BOOL ExtTextOutA(HDC handle, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* dx) {
    std::shared_ptr<DeviceContextObject> dc;
    auto font = DCFont(handle, dc);
    if (!dc || !font)
        return FALSE;
    // Null text is accepted with a count of 0, so a call that only has a rectangle to handle still
    // reaches DrawTextRun.
    if (count > 0 && !text)
        return FALSE;
    TextRun run = MeasureText(*dc, *font, text, static_cast<int>(count), dx);
    return DrawTextRun(*dc, x, y, options, rect, run, *font) ? TRUE : FALSE;
}

LONG TabbedTextOutA(HDC handle, int x, int y, LPCSTR text, int count, int tabs, const INT* stops,
                    int tabOrigin) {
    std::shared_ptr<DeviceContextObject> dc;
    auto font = DCFont(handle, dc);
    count = TextLength(text, count);
    if (!dc || !font)
        return 0;
    std::vector<std::pair<int, int>> pieces;
    // The first pass only measures and records where each piece starts; the loop below draws the
    // pieces at those positions.
    int width = TabbedWidth(*dc, *font, text, count, tabs, stops, tabOrigin, x, &pieces);
    UINT align = dc->attr.textAlign;
    // Each piece is drawn at an explicit x. With TA_UPDATECP set, the current position would be
    // used instead, so the flag is cleared for the loop and the saved alignment put back after it.
    dc->attr.textAlign &= ~TA_UPDATECP;
    for (size_t i = 0; i < pieces.size(); ++i) {
        int start = pieces[i].second;
        // Leaves out the tab itself. For "ab\tcd" the pieces start at 0 and 3, so the first ends
        // at 2 and the second at the count, 5.
        int end = i + 1 < pieces.size() ? pieces[i + 1].second - 1 : count;
        TextRun run = MeasureText(*dc, *font, text + start, end - start, nullptr);
        DrawTextRun(*dc, pieces[i].first, y, 0, nullptr, run, *font);
    }
    dc->attr.textAlign = align;
    return MAKELONG(width, font->metrics.tmHeight);
}

DWORD GetTabbedTextExtentA(HDC handle, LPCSTR text, int count, int tabs, const INT* stops) {
    std::shared_ptr<DeviceContextObject> dc;
    auto font = DCFont(handle, dc);
    if (!dc || !font)
        return 0;
    // Measures from 0 with the tab origin at 0, so the result can differ from what TabbedTextOutA
    // returns for another x or origin.
    int width = TabbedWidth(*dc, *font, text, TextLength(text, count), tabs, stops, 0, 0, nullptr);
    return static_cast<DWORD>(MAKELONG(width, font->metrics.tmHeight));
}

BOOL GetTextExtentPoint32A(HDC handle, LPCSTR text, int count, SIZE* size) {
    std::shared_ptr<DeviceContextObject> dc;
    auto font = DCFont(handle, dc);
    // Unlike the tabbed calls, this one rejects a negative count instead of looking for the
    // terminator.
    if (!dc || !font || !size || count < 0 || (count > 0 && !text))
        return FALSE;
    TextRun run = MeasureText(*dc, *font, text, count, nullptr);
    size->cx = run.Width();
    size->cy = font->metrics.tmHeight;
    return TRUE;
}

BOOL GetTextExtentExPointA(HDC handle, LPCSTR text, int count, int maxExtent, INT* fit, INT* dx, SIZE* size) {
    std::shared_ptr<DeviceContextObject> dc;
    auto font = DCFont(handle, dc);
    if (!dc || !font || count < 0 || (count > 0 && !text))
        return FALSE;
    TextRun run = MeasureText(*dc, *font, text, count, nullptr);
    int x = 0, byte = 0, fitted = 0;
    // Walks characters but reports bytes. Each byte of a multi-byte character gets the extent at
    // the end of that character: a 1-byte character 7 wide, then a 2-byte one 8 wide, give dx = 7,
    // 15, 15. All bytes of the text are filled in, also those past maxExtent, so `dx` needs room
    // for `count` entries.
    for (size_t i = 0; i < run.codePoints.size(); ++i) {
        x += run.advances[i];
        for (int k = 0; k < run.lengths[i]; ++k, ++byte)
            if (dx)
                dx[byte] = x;
        // Updated only after a whole character, so the fit never splits one. In the example above
        // a maxExtent of 14 fits 1 byte and 15 fits 3.
        if (x <= maxExtent)
            fitted = byte;
    }
    if (fit)
        *fit = fitted;
    // The size covers the whole text, not just the part that fits.
    if (size) {
        size->cx = x;
        size->cy = font->metrics.tmHeight;
    }
    return TRUE;
}

BOOL GetTextMetricsA(HDC handle, TEXTMETRICA* metrics) {
    std::shared_ptr<DeviceContextObject> dc;
    auto font = DCFont(handle, dc);
    if (!font || !metrics)
        return FALSE;
    *metrics = font->metrics;
    return TRUE;
}

UINT GetOutlineTextMetricsA(HDC handle, UINT size, OUTLINETEXTMETRICA* out) {
    std::shared_ptr<DeviceContextObject> dc;
    auto font = DCFont(handle, dc);
    if (!font)
        return 0;
    // An FT_Face must not be used by two threads at once, so the engine's lock is held for as long
    // as the tables are read.
    std::lock_guard<std::recursive_mutex> guard(FontEngine::Get().Lock());
    FT_Face face = static_cast<FT_Face>(font->face);
    std::string style = font->styleName.empty() ? "Regular" : font->styleName;
    // "Regular" is left out of the full name: "Sans" stays "Sans", while its bold style becomes
    // "Sans Bold".
    std::string full = font->faceName + (style == "Regular" ? std::string() : " " + style);
    // The record, then the family, face, style and full names.
    size_t need = sizeof(OUTLINETEXTMETRICA) + font->faceName.size() + 1 + font->faceName.size() + 1 +
                  style.size() + 1 + full.size() + 1;
    if (!out)
        return static_cast<UINT>(need);
    // The complete record is built in a local buffer first, so a caller with a smaller buffer
    // receives just its leading bytes.
    std::vector<uint8_t> buffer(need, 0);
    OUTLINETEXTMETRICA& o = *reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
    // FreeType returns null for a table the font lacks. Each group below is guarded for that, and
    // its fields then keep the zeros of the buffer.
    TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    TT_HoriHeader* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    TT_Postscript* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    TT_Header* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    // A face without scalable outlines can report 0 units per em; 1000 then stands in to avoid
    // dividing by zero.
    double em = face->units_per_EM ? face->units_per_EM : 1000;
    double sy = font->ppemY / em, sx = font->ppemX / em;
    // Y and X scale font design units to pixels at the current size. With 2048 units per em and 16
    // pixels per em, 1024 units become 8 pixels.
    auto Y = [&](double v) { return static_cast<int>(std::lround(v * sy)); };
    auto X = [&](double v) { return static_cast<int>(std::lround(v * sx)); };
    o.otmSize = static_cast<UINT>(need);
    o.otmTextMetrics = font->metrics;
    if (os2) {
        std::memcpy(&o.otmPanoseNumber, os2->panose, sizeof o.otmPanoseNumber);
        o.otmfsSelection = os2->fsSelection;
        o.otmfsType = os2->fsType;
        o.otmAscent = Y(os2->sTypoAscender);
        o.otmDescent = Y(os2->sTypoDescender);
        o.otmLineGap = static_cast<UINT>(std::max(0, Y(os2->sTypoLineGap)));
        o.otmsCapEmHeight = static_cast<UINT>(std::max(0, Y(os2->sCapHeight)));
        o.otmsXHeight = static_cast<UINT>(std::max(0, Y(os2->sxHeight)));
        o.otmptSubscriptSize = POINT{X(os2->ySubscriptXSize), Y(os2->ySubscriptYSize)};
        o.otmptSubscriptOffset = POINT{X(os2->ySubscriptXOffset), Y(os2->ySubscriptYOffset)};
        o.otmptSuperscriptSize = POINT{X(os2->ySuperscriptXSize), Y(os2->ySuperscriptYSize)};
        o.otmptSuperscriptOffset = POINT{X(os2->ySuperscriptXOffset), Y(os2->ySuperscriptYOffset)};
        // At least one pixel, so that the line does not vanish at small sizes; the underline
        // thickness below is treated the same way.
        o.otmsStrikeoutSize = static_cast<UINT>(std::max(1, Y(os2->yStrikeoutSize)));
        o.otmsStrikeoutPosition = Y(os2->yStrikeoutPosition);
    }
    if (hhea) {
        o.otmsCharSlopeRise = hhea->caret_Slope_Rise;
        o.otmsCharSlopeRun = hhea->caret_Slope_Run;
        o.otmMacAscent = Y(hhea->Ascender);
        o.otmMacDescent = Y(hhea->Descender);
        o.otmMacLineGap = static_cast<UINT>(std::max(0, Y(hhea->Line_Gap)));
    }
    if (post) {
        // The angle is 16.16 fixed point in degrees and is reported in tenths of a degree: -786432
        // is -12 degrees and gives -120.
        o.otmItalicAngle = static_cast<int>(std::lround(post->italicAngle / 65536.0 * 10));
        o.otmsUnderscoreSize = std::max(1, Y(post->underlineThickness));
        o.otmsUnderscorePosition = Y(post->underlinePosition);
    }
    if (head)
        o.otmusMinimumPPEM = head->Lowest_Rec_PPEM;
    o.otmEMSquare = static_cast<UINT>(em);
    // Font coordinates grow upwards, so yMax becomes the top of the rectangle and yMin the bottom.
    o.otmrcFontBox = RECT{X(face->bbox.xMin), Y(face->bbox.yMax), X(face->bbox.xMax), Y(face->bbox.yMin)};
    // The names follow the record; the pointers hold their offsets.
    size_t at = sizeof(OUTLINETEXTMETRICA);
    // Appends a name with its terminator and returns its offset from the start of the record. For
    // "Sans" in style "Bold" the four names lie 0, 5, 10 and 15 bytes past the record. What is
    // written must add up to the sum in `need`, or the copy would run past the buffer.
    auto put = [&](const std::string& s) {
        std::memcpy(buffer.data() + at, s.c_str(), s.size() + 1);
        PSTR offset = reinterpret_cast<PSTR>(static_cast<uintptr_t>(at));
        at += s.size() + 1;
        return offset;
    };
    o.otmpFamilyName = put(font->faceName);
    o.otmpFaceName = put(font->faceName);
    o.otmpStyleName = put(style);
    o.otmpFullName = put(full);
    UINT n = static_cast<UINT>(std::min<size_t>(size, need));
    std::memcpy(out, buffer.data(), n);
    return n;
}

int GetTextFaceA(HDC handle, int size, LPSTR name) {
    std::shared_ptr<DeviceContextObject> dc;
    auto font = DCFont(handle, dc);
    if (!font)
        return 0;
    // With no buffer, reports the size needed, terminator included.
    if (!name)
        return static_cast<int>(font->faceName.size()) + 1;
    if (size <= 0)
        return 0;
    CopyName(font->faceName, name, static_cast<size_t>(size));
    // Counts what was actually stored: "Sans" with a size of 4 is cut to "San" and returns 4.
    return static_cast<int>(std::strlen(name)) + 1;
}

BOOL GetCharWidth32A(HDC handle, UINT first, UINT last, INT* widths) {
    std::shared_ptr<DeviceContextObject> dc;
    auto font = DCFont(handle, dc);
    // The order is checked before the unsigned subtraction, which would wrap if `last` were
    // smaller. `widths` must hold last - first + 1 entries.
    if (!font || !widths || last < first || last - first > 0x10FFFF)
        return FALSE;
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = font->Advance(c);
    return TRUE;
}

BOOL GetCharABCWidthsA(HDC handle, UINT first, UINT last, ABC* widths) {
    std::shared_ptr<DeviceContextObject> dc;
    auto font = DCFont(handle, dc);
    if (!font || !widths || last < first || last - first > 0x10FFFF)
        return FALSE;
    for (UINT c = first; c <= last; ++c) {
        const GlyphImage& g = font->Glyph(c);
        ABC& abc = widths[c - first];
        // A glyph without ink, such as a space, has A and B of 0 and its whole advance in C.
        abc.abcA = g.width ? g.left : 0;
        abc.abcB = static_cast<UINT>(g.width);
        // C is whatever remains, so A + B + C equals the advance. An advance of 10 with left 1 and
        // width 7 gives C = 2; a width of 11 gives -2, ink that reaches past the advance.
        abc.abcC = g.advance - abc.abcA - g.width;
    }
    return TRUE;
}

DWORD GetKerningPairsA(HDC handle, DWORD count, KERNINGPAIR* pairs) {
    std::shared_ptr<DeviceContextObject> dc;
    auto font = DCFont(handle, dc);
    if (!font)
        return 0;
    // Guards both the face and the pair list kept on the font, which another thread may be asking
    // for too.
    std::lock_guard<std::recursive_mutex> guard(FontEngine::Get().Lock());
    // Pairs are collected once per resolved font, since up to 224 x 224 combinations are tried.
    // The flag is set even when the face has no kerning, so that case is not repeated either.
    if (!font->kerningRead) {
        font->kerningRead = true;
        FT_Face face = static_cast<FT_Face>(font->face);
        if (FT_HAS_KERNING(face)) {
            // The pairs among the characters of the Western 8-bit character
            // set, in pixels, by code point.
            double scale = font->ppemX / face->units_per_EM;
            std::vector<uint32_t> chars;
            for (uint32_t c = 32; c < 256; ++c)
                chars.push_back(WesternCharacter(c));
            // The codes 0x80 to 0x9F map to scattered, higher code points (0x80 is the euro sign,
            // 0x20AC), so sorting is needed to list the pairs in code point order.
            std::sort(chars.begin(), chars.end());
            std::vector<FT_UInt> glyph(chars.size());
            for (size_t i = 0; i < chars.size(); ++i)
                glyph[i] = FT_Get_Char_Index(face, chars[i]);
            for (size_t a = 0; a < chars.size(); ++a) {
                // Glyph index 0 means the face lacks the character.
                if (!glyph[a])
                    continue;
                for (size_t b = 0; b < chars.size(); ++b) {
                    FT_Vector v;
                    if (!glyph[b] || FT_Get_Kerning(face, glyph[a], glyph[b], FT_KERNING_UNSCALED, &v) != 0 ||
                        v.x == 0)
                        continue;
                    int amount = static_cast<int>(std::lround(v.x * scale));
                    // Amounts that round to zero pixels are dropped, so the number of pairs
                    // depends on the font size.
                    if (amount)
                        font->kerning.push_back(KERNINGPAIR{WORD(chars[a]), WORD(chars[b]), amount});
                }
            }
        }
    }
    if (!pairs)
        return static_cast<DWORD>(font->kerning.size());
    DWORD n = std::min<DWORD>(count, static_cast<DWORD>(font->kerning.size()));
    std::copy_n(font->kerning.begin(), n, pairs);
    return n;
}

namespace {

// Maps a charset to its bit in the first code-page word of a font signature. Charsets not listed,
// SYMBOL_CHARSET among them, add no bit.
DWORD CodePageBit(BYTE charset) {
    switch (charset) {
    case ANSI_CHARSET: return 1u << 0;
    case EASTEUROPE_CHARSET: return 1u << 1;
    case RUSSIAN_CHARSET: return 1u << 2;
    case GREEK_CHARSET: return 1u << 3;
    case TURKISH_CHARSET: return 1u << 4;
    case HEBREW_CHARSET: return 1u << 5;
    case ARABIC_CHARSET: return 1u << 6;
    case BALTIC_CHARSET: return 1u << 7;
    case VIETNAMESE_CHARSET: return 1u << 8;
    case THAI_CHARSET: return 1u << 16;
    case SHIFTJIS_CHARSET: return 1u << 17;
    case GB2312_CHARSET: return 1u << 18;
    case HANGEUL_CHARSET: return 1u << 19;
    case CHINESEBIG5_CHARSET: return 1u << 20;
    default: return 0;
    }
}

// The charsets a family is listed under: every one it holds for
// DEFAULT_CHARSET (a face that holds none as a symbol font), else the one
// asked when it holds it.
std::vector<BYTE> ListedCharsets(const FontEngine::Family& f, BYTE wanted) {
    if (wanted != DEFAULT_CHARSET) {
        if (std::find(f.charsets.begin(), f.charsets.end(), wanted) != f.charsets.end())
            return {wanted};
        // An empty list makes EnumFamilies pass over the family without a callback.
        return {};
    }
    if (f.charsets.empty())
        return {SYMBOL_CHARSET};
    return f.charsets;
}

// Each family (or the one named) once per listed charset: its regular style
// only, or with `styles` each of its styles.
int EnumFamilies(HDC handle, const char* onlyFamily, bool styles, BYTE wanted, bool allCharsets, FONTENUMPROCA proc,
                 LPARAM lParam) {
    if (!LookupDC(handle) || !proc)
        return 0;
    // Returned as it is when no family matches, so an empty result differs from the 0 of a failed
    // call or a stopped enumeration.
    int last = 1;
    for (const auto& f : FontEngine::Get().Families()) {
        if (onlyFamily && *onlyFamily && _stricmp(onlyFamily, f.name.c_str()) != 0)
            continue;
        std::vector<BYTE> charsets = ListedCharsets(f, wanted);
        // Only shrinks: resizing an empty list would add a charset of 0, which is ANSI_CHARSET,
        // for a family that should be skipped.
        if (!allCharsets && charsets.size() > 1)
            charsets.resize(1);
        std::vector<std::string> list =
            styles ? f.styles : std::vector<std::string>{f.styles.empty() ? "Regular" : f.styles.front()};
        if (!styles) {
            // One entry a family: its regular style when it has one.
            for (const auto& s : f.styles)
                if (s == "Regular" || s == "Book" || s == "Roman")
                    list = {s};
        }
        for (BYTE charset : charsets)
            for (const std::string& style : list) {
                // Both records are made afresh for each callback, so nothing a callback writes
                // into them reaches the next entry.
                ENUMLOGFONTEXA elf{};
                NEWTEXTMETRICEXA ntm{};
                LOGFONTA& lf = elf.elfLogFont;
                lstrcpyn(lf.lfFaceName, f.name.c_str(), LF_FACESIZE);
                // Weight and slant are read from the style name, so "Bold Oblique" sets both, and
                // a name like "ExtraBold" also counts as bold.
                bool bold = style.find("Bold") != std::string::npos;
                bool italic =
                    style.find("Italic") != std::string::npos || style.find("Oblique") != std::string::npos;
                // Negative, so it sets the character height and not the cell height; the metrics
                // below are those of this sample size.
                lf.lfHeight = -16;
                lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
                lf.lfItalic = italic ? 1 : 0;
                lf.lfCharSet = charset;
                lf.lfOutPrecision = OUT_STROKE_PRECIS;
                lf.lfClipPrecision = CLIP_STROKE_PRECIS;
                lf.lfQuality = DRAFT_QUALITY;
                lf.lfPitchAndFamily =
                    static_cast<BYTE>((f.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) | f.family);
                std::string full = f.name + (style == "Regular" ? "" : " " + style);
                lstrcpyn(reinterpret_cast<char*>(elf.elfFullName), full.c_str(), LF_FULLFACESIZE);
                lstrcpyn(reinterpret_cast<char*>(elf.elfStyle), style.c_str(), LF_FACESIZE);
                const char* script = charset == SYMBOL_CHARSET ? "Symbol" : FontScriptName(charset);
                lstrcpyn(reinterpret_cast<char*>(elf.elfScript), script, LF_FACESIZE);
                // If no font resolves, the callback still runs, with the text metrics left at
                // zero.
                if (auto font = FontEngine::Get().Resolve(lf, 1.0)) {
                    std::memcpy(&ntm.ntmTm, &font->metrics, sizeof(TEXTMETRICA));
                    // Replaces the charset from the resolved font, so the metrics agree with the
                    // charset this entry is listed under.
                    ntm.ntmTm.tmCharSet = charset;
                    ntm.ntmTm.ntmFlags = (bold ? NTM_BOLD : 0) | (italic ? NTM_ITALIC : 0) |
                                         (!bold && !italic ? NTM_REGULAR : 0) |
                                         (font->cubic ? NTM_PS_OPENTYPE : 0);
                    FT_Face face = static_cast<FT_Face>(font->face);
                    ntm.ntmTm.ntmSizeEM = face->units_per_EM;
                    ntm.ntmTm.ntmCellHeight = static_cast<UINT>(face->ascender - face->descender);
                    ntm.ntmTm.ntmAvgWidth = static_cast<UINT>(font->metrics.tmAveCharWidth);
                }
                // The code-page bits of the charsets the family holds.
                for (BYTE held : f.charsets)
                    ntm.ntmFontSig.fsCsb[0] |= CodePageBit(held);
                // TrueType and CFF outlines alike come through FreeType.
                last = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICA*>(&ntm), TRUETYPE_FONTTYPE,
                            lParam);
                // A callback result of 0 ends all the loops at once, the remaining families
                // included.
                if (last == 0)
                    return 0;
            }
    }
    return last;
}

} // namespace

int EnumFontFamiliesExA(HDC handle, LOGFONTA* font, FONTENUMPROCA proc, LPARAM lParam, DWORD) {
    if (!font)
        return 0;
    // One byte longer than the field and zeroed, so a name that fills all of lfFaceName is still
    // terminated.
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, font->lfFaceName, LF_FACESIZE);
    // An empty name lists every family in one style; a given name lists each style of that family.
    // Both repeat per charset: 4 styles and 3 charsets under DEFAULT_CHARSET make 12 callbacks.
    return EnumFamilies(handle, name, name[0] != 0, font->lfCharSet, true, proc, lParam);
}

int EnumFontFamiliesA(HDC handle, LPCSTR family, FONTENUMPROCA proc, LPARAM lParam) {
    // The older call knows no charsets: each family once, under its first.
    return EnumFamilies(handle, family, family && *family, DEFAULT_CHARSET, false, proc, lParam);
}
