/*
 * Turns a LOGFONTA into a loaded FreeType face with its metrics and draws glyphs from it on
 * demand. FontEngine::Resolve picks a font file through fontconfig, with free fonts standing in
 * for the platform's faces, then computes the size and metrics and caches the result. The
 * ResolvedFont it returns renders and keeps its glyphs in Glyph and closes its face when the last
 * holder lets go. The engine's recursive lock guards the libraries and the caches, and may be
 * taken again by a thread that already holds it. Adding a font folder empties the cache, so later
 * requests are matched anew.
 */
#include "platform/gdi/FontEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstring>

#include "platform/base/Strings.h"

namespace kn {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct StandInEntry {
    const char* windows;
    const char* free;
};

// The faces of the platform and the metric-compatible free fonts that
// stand in for them.
const StandInEntry* StandInFor(const std::string& name) {
    static const StandInEntry table[] = {
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"},
        {"MS Shell Dlg", "Liberation Sans"},
        {"MS Shell Dlg 2", "Liberation Sans"},
        {"Tahoma", "Liberation Sans"},
        {"Verdana", "Liberation Sans"},
        {"System", "Liberation Sans"},
        {"Small Fonts", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},
        {"MS Serif", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
        {"Fixedsys", "Liberation Mono"},
        {"Terminal", "Liberation Mono"},
        {"Lucida Console", "Liberation Mono"},
    };
    // Names are compared without regard to case. A null result means that the asked name goes to
    // fontconfig as it is.
    for (const auto& t : table)
        if (_stricmp(name.c_str(), t.windows) == 0)
            return &t;
    return nullptr;
}

const char* StandIn(const std::string& name) {
    const StandInEntry* e = StandInFor(name);
    return e ? e->free : nullptr;
}

// Returns the n-th value as a copy, because the string belongs to the pattern and dies with it. A
// missing value and an n past the last one both give an empty string, which ReportedFace uses as
// the end of its list.
std::string FcString(FcPattern* p, const char* object, int n = 0) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, object, n, &s) == FcResultMatch && s)
        return reinterpret_cast<const char*>(s);
    return {};
}

// The name a DC reports for the face it uses: the family asked for when the
// font file is of that family (in the file's own spelling), the platform's
// face when its stand-in serves it, and otherwise the family fontconfig
// picked instead.
std::string ReportedFace(FcPattern* match, const std::string& asked) {
    std::vector<std::string> families;
    for (int n = 0;; ++n) {
        std::string f = FcString(match, FC_FAMILY, n);
        if (f.empty())
            break;
        families.push_back(f);
    }
    // The order of these tests decides the name. Asked for "tahoma" and given a Liberation Sans
    // file, the first loop finds nothing and the second returns "Tahoma"; asked for "liberation
    // sans", the first loop returns "Liberation Sans".
    for (const std::string& f : families)
        if (_stricmp(f.c_str(), asked.c_str()) == 0)
            return f;
    if (const StandInEntry* e = StandInFor(asked))
        for (const std::string& f : families)
            if (_stricmp(f.c_str(), e->free) == 0)
                return e->windows;
    return families.empty() ? asked : families.front();
}

int FcInt(FcPattern* p, const char* object, int fallback) {
    int v;
    return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

int WindowsWeight(int fcWeight) {
    // Converts fontconfig's weight scale to the 1 to 1000 scale of LOGFONT, so that bold, 200,
    // becomes 700. A weight that cannot be converted counts as normal.
    int w = FcWeightToOpenType(fcWeight);
    return w > 0 ? w : FW_NORMAL;
}

long Round(double v) {
    return std::lround(v);
}

} // namespace

// Splits the text into code points, with the number of bytes behind each in the entry of lengths
// at the same index, so the lengths add up to count. A byte that is not part of valid UTF-8
// becomes a code point of its own value with length 1. E2 82 AC gives 0x20AC with length 3, while
// a lone E9 gives 0xE9 with length 1.
void DecodeText(const char* text, int count, std::vector<uint32_t>& cps, std::vector<int>& lengths) {
    cps.clear();
    lengths.clear();
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    int i = 0;
    while (i < count) {
        uint8_t b = s[i];
        int need = 0;
        uint32_t cp = b;
        // C0 and C1 could start only overlong forms, and F5 and up only values past the last code
        // point, so they are not lead bytes here. ASCII also leaves need at 0 and takes the
        // single-byte branch below.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
        }
        bool ok = need > 0;
        if (ok) {
            for (int k = 1; k <= need; ++k) {
                // A sequence cut off by the end of the text fails here too. Just its first byte is
                // then consumed, and decoding resumes at the next one: E2 82 at the end gives two
                // entries.
                if (i + k >= count || (s[i + k] & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (s[i + k] & 0x3F);
            }
            // No overlong forms, surrogates or values past the last code point.
            if (ok && ((need == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                       (need == 3 && (cp < 0x10000 || cp > 0x10FFFF))))
                ok = false;
        }
        if (ok) {
            cps.push_back(cp);
            lengths.push_back(need + 1);
            i += need + 1;
        } else {
            cps.push_back(b);
            lengths.push_back(1);
            ++i;
        }
    }
}

uint32_t WesternCharacter(uint32_t code) {
    static const uint16_t table[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Codes outside 0x80 to 0x9F pass through unchanged. Code 0x85 reads entry 5 and gives 0x2026.
    return code >= 0x80 && code <= 0x9F ? table[code - 0x80] : code;
}

ResolvedFont::~ResolvedFont() {
    // The face is null when Resolve gave up before opening the file. Closing a face changes the
    // FreeType library's shared state, so it needs the lock.
    if (face) {
        std::lock_guard<std::recursive_mutex> guard(FontEngine::Get().Lock());
        FT_Done_Face(static_cast<FT_Face>(face));
    }
}

// Returns the image of one character, rendering it at the first request and keeping it in glyphs.
// A glyph that cannot be loaded or rendered is stored without an image too, so it is not tried
// again.
const GlyphImage& ResolvedFont::Glyph(uint32_t cp) {
    std::lock_guard<std::recursive_mutex> guard(FontEngine::Get().Lock());
    auto it = glyphs.find(cp);
    if (it != glyphs.end())
        return it->second;
    GlyphImage g;
    FT_Face f = static_cast<FT_Face>(face);
    // The index is 0 for a character that the font lacks, and glyph 0, the font's
    // missing-character shape, is drawn in its place.
    FT_UInt index = FT_Get_Char_Index(f, cp);
    bool mono = log.lfQuality == NONANTIALIASED_QUALITY;
    FT_Int32 flags = FT_LOAD_DEFAULT | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
    if (FT_Load_Glyph(f, index, flags) == 0 &&
        FT_Render_Glyph(f->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
        FT_GlyphSlot slot = f->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.rows = static_cast<int>(bm.rows);
        g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
        for (int y = 0; y < g.rows; ++y) {
            // Rows are pitch bytes apart, which can be more than the width needs, so the row start
            // is computed from the pitch.
            const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            for (int x = 0; x < g.width; ++x) {
                // Monochrome rows hold 8 pixels a byte with the leftmost in the high bit: x = 10
                // reads byte 1 shifted right by 5. The bit becomes 0 or 255, so both modes give
                // coverage on the same scale.
                uint8_t v =
                    bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255 : row[x];
                g.coverage[static_cast<size_t>(y) * g.width + x] = v;
            }
        }
        // linearHoriAdvance is the unhinted advance in 16.16 fixed point, so 491520 is 7.5 and
        // rounds to 8. It is measured along the baseline, and cos and sin split it into steps: at
        // 90 degrees, 8 becomes about 0 across and 8 up.
        g.advance = static_cast<int>(Round(slot->linearHoriAdvance / 65536.0));
        g.advanceX = g.advance * std::cos(angle);
        g.advanceY = g.advance * std::sin(angle);
    }
    return glyphs.emplace(cp, std::move(g)).first->second;
}

// ResolvedFont's destructor and Glyph come here for the lock, so the engine must still exist when
// the last font is released, even late in the shutdown.
FontEngine& FontEngine::Get() {
    static FontEngine* engine = new FontEngine; // lives to the end of the process
    return *engine;
}

FontEngine::FontEngine() {
    FT_Library lib = nullptr;
    // When FreeType cannot start, library_ stays unset and Resolve returns null for each request.
    if (FT_Init_FreeType(&lib) == 0)
        library_ = lib;
    FcInit();
}

// Finds or loads the font for a LOGFONTA, with scaleY converting its height and width to pixels.
// Returns null when FreeType is not running, nothing matches or the file cannot be opened; such a
// failure is not cached and is tried again the next time.
std::shared_ptr<ResolvedFont> FontEngine::Resolve(const LOGFONTA& log, double scaleY) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!library_)
        return nullptr;
    // One byte longer than the field, so the name ends in a zero even when it fills lfFaceName
    // completely.
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, log.lfFaceName, LF_FACESIZE);
    std::string asked = name;
    // The key takes the raw bytes before the name and then the name up to its end. Bytes left over
    // after the terminator would otherwise make equal requests look different.
    std::string key(reinterpret_cast<const char*>(&log), offsetof(LOGFONTA, lfFaceName));
    key += asked;
    key += "|" + std::to_string(scaleY);
    auto cached = cache_.find(key);
    // The cache does not keep fonts alive. If the last holder is gone, lock gives null and the
    // font is loaded again, replacing the entry at the end.
    if (cached != cache_.end())
        if (auto f = cached->second.lock())
            return f;
    constexpr size_t kRecentFonts = 32;

    auto font = std::make_shared<ResolvedFont>();
    font->log = log;
    BYTE pitch = log.lfPitchAndFamily & 3, family = log.lfPitchAndFamily & 0xF0;
    if (asked.empty()) {
        // No face named: the family and pitch choose one of the standard faces.
        if (family == FF_ROMAN)
            asked = "Times New Roman";
        else if (family == FF_MODERN || pitch == FIXED_PITCH)
            asked = "Courier New";
        else
            asked = "Arial";
    }
    const char* standIn = StandIn(asked);
    std::string fcFamily = standIn ? standIn : asked;
    int weight = log.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<int>(log.lfWeight, 1, 1000);

    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(fcFamily.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, log.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (pitch == FIXED_PITCH && !standIn)
        FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    // Fontconfig requires both substitutions, in this order, before FcFontMatch.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return nullptr;
    // What is needed from the match is copied out before FcPatternDestroy below.
    font->faceName = ReportedFace(match, asked);
    font->file = FcString(match, FC_FILE);
    int index = FcInt(match, FC_INDEX, 0);
    font->familyName = FcString(match, FC_FAMILY);
    font->styleName = FcString(match, FC_STYLE);
    font->weight = WindowsWeight(FcInt(match, FC_WEIGHT, FC_WEIGHT_REGULAR));
    font->italic = FcInt(match, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
    font->fixedPitch = FcInt(match, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
    // CFF outlines are made of cubic curves, TrueType ones of quadratic curves.
    font->cubic = FcString(match, FC_FONTFORMAT) == "CFF";
    FcPatternDestroy(match);

    FT_Face face = nullptr;
    if (font->file.empty() ||
        FT_New_Face(static_cast<FT_Library>(library_), font->file.c_str(), index, &face) != 0)
        return nullptr;
    // From here on the font owns the face, and its destructor closes it.
    font->face = face;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);

    // A table pointer is null when the font has no such table, so the uses below come with a
    // fallback.
    TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    TT_HoriHeader* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    TT_Postscript* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    double em = face->units_per_EM ? face->units_per_EM : 1000;
    double winAscent = (os2 && os2->usWinAscent) ? os2->usWinAscent : face->ascender;
    // FreeType's descender is negative below the baseline, while usWinDescent is positive there;
    // hence the sign.
    double winDescent =
        (os2 && (os2->usWinAscent || os2->usWinDescent)) ? os2->usWinDescent : -face->descender;
    if (winAscent + winDescent <= 0) {
        winAscent = em * 0.8;
        winDescent = em * 0.2;
    }
    double pixels = std::abs(log.lfHeight * scaleY);
    double cell = 0;
    // A negative height is the em size, a positive one the cell height, and 0 gives a 16-pixel
    // cell. With an em of 1000, an ascent of 900 and a descent of 300, a height of 24 gives 24 *
    // 1000 / 1200 = 20 pixels per em, the same as a height of -20.
    if (log.lfHeight < 0) {
        font->ppemY = std::max(1.0, std::round(pixels));
    } else {
        cell = log.lfHeight > 0 ? std::max(1.0, std::round(pixels)) : 16.0;
        font->ppemY = cell * em / (winAscent + winDescent);
    }
    font->ppemY = std::min(font->ppemY, 16384.0);
    double avgUnits = (os2 && os2->xAvgCharWidth > 0) ? os2->xAvgCharWidth : em / 2;
    font->ppemX = font->ppemY;
    // lfWidth asks for an average character width, so the horizontal size is solved from it: 10
    // pixels with an average of 500 units in an em of 1000 gives 20. A width of 0 keeps the
    // natural proportions.
    if (log.lfWidth != 0)
        font->ppemX = std::clamp(std::abs(log.lfWidth * scaleY) * em / avgUnits, 1.0, 16384.0);
    // The size is in 1/64 points, and at 72 dpi a point is a pixel, so 20 pixels are passed as
    // 1280.
    FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(Round(font->ppemX * 64)),
                     static_cast<FT_F26Dot6>(Round(font->ppemY * 64)), 72, 72);
    // lfEscapement is in tenths of a degree, so 900 is a quarter turn. The matrix is in 16.16
    // fixed point and stays on the face for later glyph loads; full turns need none.
    font->angle = log.lfEscapement / 10.0 * kPi / 180.0;
    if (log.lfEscapement % 3600 != 0) {
        FT_Matrix m;
        m.xx = static_cast<FT_Fixed>(Round(std::cos(font->angle) * 65536));
        m.xy = static_cast<FT_Fixed>(Round(-std::sin(font->angle) * 65536));
        m.yx = static_cast<FT_Fixed>(Round(std::sin(font->angle) * 65536));
        m.yy = m.xx;
        FT_Set_Transform(face, &m, nullptr);
    }

    double sy = font->ppemY / em, sx = font->ppemX / em;
    TEXTMETRICA& tm = font->metrics;
    tm.tmAscent = static_cast<LONG>(Round(winAscent * sy));
    tm.tmDescent = static_cast<LONG>(Round(winDescent * sy));
    // Rounding both parts on their own can miss the height asked for. With the font of 900 and 300
    // units and a cell of 18, they round from 13.5 and 4.5 to 14 and 5; the descent is set to 4 to
    // make 18.
    if (cell > 0)
        tm.tmDescent = static_cast<LONG>(cell) - tm.tmAscent; // the cell height asked for, exactly
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - static_cast<LONG>(Round(font->ppemY)));
    if (hhea) {
        // The line gap counts only as far as the Windows cell has not already used it up. A gap of
        // 200 with a cell of 1200 and an hhea height of 1100 leaves 100 units. Descender is
        // negative, so subtracting it adds its size.
        double gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
        tm.tmExternalLeading = static_cast<LONG>(std::max(0L, Round(gap * sy)));
    }
    tm.tmAveCharWidth = static_cast<LONG>(std::max(1L, Round(avgUnits * sx)));
    tm.tmMaxCharWidth = static_cast<LONG>(std::max(1L, Round((hhea ? hhea->advance_Width_Max : em) * sx)));
    // When semibold or more was asked for and the file is lighter, the requested weight is
    // reported; otherwise the file's own.
    tm.tmWeight = log.lfWeight >= FW_SEMIBOLD && font->weight < FW_SEMIBOLD ? weight : font->weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x1E;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = font->italic ? 1 : 0;
    tm.tmUnderlined = log.lfUnderline ? 1 : 0;
    tm.tmStruckOut = log.lfStrikeOut ? 1 : 0;
    // Without a family in the request, one is derived from the font. "Liberation Serif" gives
    // FF_ROMAN, while a name that contains "Sans" gives FF_SWISS unless the pitch is fixed.
    if (family == FF_DONTCARE) {
        if (font->fixedPitch)
            family = FF_MODERN;
        else if (font->familyName.find("Serif") != std::string::npos &&
                 font->familyName.find("Sans") == std::string::npos)
            family = FF_ROMAN;
        else
            family = FF_SWISS;
    }
    font->family = family;
    // TMPF_FIXED_PITCH set means a variable pitch.
    tm.tmPitchAndFamily =
        static_cast<BYTE>(family | TMPF_VECTOR | TMPF_TRUETYPE | (font->fixedPitch ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = log.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : log.lfCharSet;

    // The post table counts upward from the baseline, so the sign is turned and underlinePos is
    // positive below it. strikePos keeps the upward direction. Both lines are at least one pixel
    // thick, so they do not vanish at small sizes.
    double ulPos = post ? -post->underlinePosition : em / 10;
    double ulSize = post ? post->underlineThickness : em / 20;
    font->underlinePos = static_cast<int>(Round(ulPos * sy));
    font->underlineSize = std::max(1, static_cast<int>(Round(ulSize * sy)));
    double stPos = (os2 && os2->yStrikeoutPosition) ? os2->yStrikeoutPosition : em * 0.26;
    double stSize = (os2 && os2->yStrikeoutSize) ? os2->yStrikeoutSize : ulSize;
    font->strikePos = static_cast<int>(Round(stPos * sy));
    font->strikeSize = std::max(1, static_cast<int>(Round(stSize * sy)));

    cache_[key] = font;
    // The list holds strong references and so keeps the last 32 loaded fonts open when nobody else
    // uses them. A cache hit returns earlier without touching it, so the order is that of loading,
    // not of use.
    recent_.push_back(font);
    if (recent_.size() > kRecentFonts)
        recent_.pop_front();
    return font;
}

const std::vector<FontScript>& FontScripts() {
    // Samples are letters every font made for the script has and fonts of
    // other scripts rarely do: accented or own letters of each alphabet,
    // and common ideographs, kana and hangul for the four East Asian sets.
    static const std::vector<FontScript> table = {
        {ANSI_CHARSET, "Western", {0x41, 0x61, 0xC9, 0xDF, 0xE7, 0xF1}},
        {EASTEUROPE_CHARSET, "Central European", {0x0104, 0x010D, 0x0141, 0x0151, 0x0159, 0x017C}},
        {RUSSIAN_CHARSET, "Cyrillic", {0x0411, 0x0416, 0x042F, 0x0436, 0x044F}},
        {GREEK_CHARSET, "Greek", {0x0394, 0x03A9, 0x03B1, 0x03C9}},
        {TURKISH_CHARSET, "Turkish", {0x011E, 0x011F, 0x0130, 0x0131, 0x015E, 0x015F}},
        {BALTIC_CHARSET, "Baltic", {0x0100, 0x0112, 0x0136, 0x013B, 0x0157, 0x016B}},
        {HEBREW_CHARSET, "Hebrew", {0x05D0, 0x05D1, 0x05E9, 0x05EA}},
        {ARABIC_CHARSET, "Arabic", {0x0627, 0x0628, 0x0645, 0x064A}},
        {VIETNAMESE_CHARSET, "Vietnamese", {0x01A0, 0x01AF, 0x0111, 0x20AB}},
        {THAI_CHARSET, "Thai", {0x0E01, 0x0E19, 0x0E33, 0x0E40}},
        {SHIFTJIS_CHARSET, "Japanese", {0x3042, 0x30A2, 0x65E5, 0x672C}},
        {HANGEUL_CHARSET, "Hangul", {0xAC00, 0xB098, 0xD55C}},
        {GB2312_CHARSET, "CHINESE_GB2312", {0x4E2D, 0x6587, 0x6C49, 0x8BED}},
        {CHINESEBIG5_CHARSET, "CHINESE_BIG5", {0x4E2D, 0x6587, 0x6F22, 0x8A9E}},
    };
    return table;
}

const char* FontScriptName(BYTE charset) {
    // A character set that is not in the table gives an empty string, not null.
    for (const FontScript& f : FontScripts())
        if (f.charset == charset)
            return f.script;
    return "";
}

bool FontEngine::AddFontFolder(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::error_code error;
    // The error_code overload makes a bad path count as no folder instead of throwing.
    if (!std::filesystem::is_directory(folder, error) ||
        !FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(folder.c_str())))
        return false;
    // Fonts resolved so far may have been second choices for a family that the folder now
    // supplies, so the cache is emptied.
    Forget();
    return true;
}

// Fonts that are still held elsewhere stay valid; the engine merely lets go of its references. The
// lock is recursive, so AddFontFolder can call this while holding it.
void FontEngine::Forget() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    cache_.clear();
    recent_.clear();
}

// Lists the scalable families, sorted by name, with their styles and character sets. The faces
// that fontconfig reports are merged under their first family name.
std::vector<FontEngine::Family> FontEngine::Families() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::vector<Family> out;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_SPACING, FC_CHARSET, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::map<std::string, Family> byName;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            std::string name = FcString(set->fonts[i], FC_FAMILY);
            if (name.empty())
                continue;
            Family& f = byName[name];
            f.name = name;
            std::string style = FcString(set->fonts[i], FC_STYLE);
            if (!style.empty() && std::find(f.styles.begin(), f.styles.end(), style) == f.styles.end())
                f.styles.push_back(style);
            FcCharSet* chars = nullptr;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch && chars)
                for (const FontScript& script : FontScripts()) {
                    // One face must have all the samples of a script by itself; letters spread
                    // over several faces of a family do not add up. A script that an earlier face
                    // has shown is not tested again.
                    if (std::find(f.charsets.begin(), f.charsets.end(), script.charset) != f.charsets.end())
                        continue;
                    bool all = true;
                    for (unsigned c : script.samples)
                        all = all && FcCharSetHasChar(chars, c);
                    if (all)
                        f.charsets.push_back(script.charset);
                }
            f.fixedPitch = FcInt(set->fonts[i], FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
            f.family = f.fixedPitch ? FF_MODERN
                       : (name.find("Serif") != std::string::npos && name.find("Sans") == std::string::npos)
                           ? FF_ROMAN
                           : FF_SWISS;
        }
        FcFontSetDestroy(set);
    }
    // The platform's own faces, where their stand-ins are installed.
    const char* windows[] = {"Arial", "Courier New", "MS Sans Serif", "Times New Roman"};
    for (const char* w : windows) {
        auto it = byName.find(StandIn(w));
        if (it == byName.end() || byName.count(w))
            continue;
        Family f = it->second;
        f.name = w;
        byName[w] = f;
    }
    for (auto& [name, f] : byName) {
        std::sort(f.styles.begin(), f.styles.end());
        // In the table's order, whatever order the styles came in.
        std::vector<BYTE> ordered;
        for (const FontScript& script : FontScripts())
            if (std::find(f.charsets.begin(), f.charsets.end(), script.charset) != f.charsets.end())
                ordered.push_back(script.charset);
        f.charsets = ordered;
        out.push_back(f);
    }
    return out;
}

} // namespace kn

BOOL KnGdiAddFontFolder(const char* pszFolder) {
    return pszFolder && kn::FontEngine::Get().AddFontFolder(pszFolder) ? TRUE : FALSE;
}
