/*
 * Checks fonts and text: which face a request resolves to, its metrics, where text lands, the
 * glyph outline formats, font enumeration and DrawText layout. Most tests make a Canvas, give it a
 * font, then either measure text or draw it and look at the box of changed pixels. Expected sizes
 * are mostly taken from other calls on the same DC, such as GetTextExtentPoint32 and
 * GetTextMetrics, so they follow the font in use. The glyph tests fetch raw buffers with GlyphData
 * and walk the outline ones with Parse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Macros.h"
#include "platform/gdi/Gdi.h"

namespace {

// A white surface with a DC on it and at most one font, cleaned up together. Call Font once per
// canvas: a second call would overwrite the two handles that the destructor needs.
struct Canvas {
    std::shared_ptr<kn::Surface> surface;
    HDC dc;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    Canvas(int w, int h) {
        surface = std::make_shared<kn::Surface>(w, h, 0xFFFFFF);
        dc = kn::CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
    }
    void Font(int height, const char* face, int weight = FW_NORMAL, int escapement = 0) {
        font = CreateFont(height, 0, escapement, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face);
        // The font that was selected before is kept so that the destructor can put it back.
        oldFont = SelectObject(dc, font);
    }
    ~Canvas() {
        if (font) {
            // The font must leave the DC before it is deleted, since GDI objects should not be
            // deleted while selected. The DC goes last because SelectObject still needs it.
            SelectObject(dc, oldFont);
            DeleteObject(font);
        }
        DeleteDC(dc);
    }
    // Bounding box of the pixels that differ from the background, with right and bottom excluded:
    // a single pixel at (3,4) gives 3,4,4,5. With no ink the box stays inside out, left far above
    // right.
    RECT Inked(uint32_t background = 0xFFFFFF) const {
        RECT r{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        for (int y = 0; y < surface->Height(); ++y)
            for (int x = 0; x < surface->Width(); ++x)
                if (surface->Pixel(x, y) != background) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
};

TEST(Text, ArialResolvesToAMetricCompatibleFaceUnderItsOwnName) {
    Canvas c(10, 10);
    // 12 points at 96 dpi.
    c.Font(-MulDiv(12, 96, 72), "Arial");
    char face[LF_FACESIZE];
    // The count includes the terminating zero: five letters and one more.
    EXPECT_EQ(GetTextFace(c.dc, sizeof face, face), 6);
    EXPECT_STREQ(face, "Arial");
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16); // the em is 16 pixels
    EXPECT_GE(tm.tmHeight, 17);
    EXPECT_LE(tm.tmHeight, 19);
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_SWISS);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH); // set means proportional
    OUTLINETEXTMETRIC otm[2];
    // A call without a buffer returns the size needed. That is more than the structure, because
    // the name strings are stored behind it.
    UINT need = GetOutlineTextMetrics(c.dc, 0, nullptr);
    ASSERT_GT(need, sizeof(OUTLINETEXTMETRIC));
    std::vector<uint8_t> buf(need);
    ASSERT_EQ(GetOutlineTextMetrics(c.dc, need, reinterpret_cast<OUTLINETEXTMETRIC*>(buf.data())), need);
    const OUTLINETEXTMETRIC* o = reinterpret_cast<const OUTLINETEXTMETRIC*>(buf.data());
    // The name members hold byte offsets from the start of the buffer, not real pointers, so the
    // offset is added to the base before reading.
    EXPECT_STREQ(reinterpret_cast<const char*>(buf.data()) + reinterpret_cast<uintptr_t>(o->otmpFaceName),
                 "Arial");
    EXPECT_EQ(o->otmEMSquare, 2048u);
    (void)otm;

    // The advance widths are those of the platform's Arial in its 2048-unit em.
    Canvas em(1, 1);
    // With an em of 2048 pixels one font unit is one pixel, so the widths come out in the font's
    // own units with no rounding.
    em.Font(-2048, "Arial");
    INT widths[4];
    ASSERT_TRUE(GetCharWidth32(em.dc, 'A', 'A', &widths[0]));
    GetCharWidth32(em.dc, 'W', 'W', &widths[1]);
    GetCharWidth32(em.dc, 'i', 'i', &widths[2]);
    GetCharWidth32(em.dc, ' ', ' ', &widths[3]);
    EXPECT_EQ(widths[0], 1366);
    EXPECT_EQ(widths[1], 1933);
    EXPECT_EQ(widths[2], 455);
    EXPECT_EQ(widths[3], 569);
}

TEST(Text, FacesMapToTheirFamilies) {
    struct Case {
        const char* face;
        BYTE family;
        bool fixed;
    };
    const Case cases[] = {{"Times New Roman", FF_ROMAN, false},
                          {"Courier New", FF_MODERN, true},
                          {"MS Sans Serif", FF_SWISS, false},
                          {"", FF_SWISS, false}};
    for (const Case& k : cases) {
        Canvas c(1, 1);
        c.Font(-13, k.face);
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
        EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, k.family) << k.face;
        // The bit works the opposite way to its name: it is clear for a fixed pitch font.
        EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, k.fixed) << k.face;
        char face[LF_FACESIZE];
        GetTextFace(c.dc, sizeof face, face);
        EXPECT_STREQ(face, *k.face ? k.face : "Arial");
    }
    // A positive height asks for the cell height.
    Canvas c(1, 1);
    c.Font(20, "Arial");
    TEXTMETRIC tm;
    GetTextMetrics(c.dc, &tm);
    EXPECT_EQ(tm.tmHeight, 20);
}

TEST(Text, TextOutStaysInItsCellAndAligns) {
    Canvas c(200, 60);
    c.Font(-16, "Arial");
    SetBkMode(c.dc, TRANSPARENT);
    const char* s = "Hello, World";
    SIZE size;
    ASSERT_TRUE(GetTextExtentPoint32(c.dc, s, 12, &size));
    EXPECT_GT(size.cx, 60);
    TEXTMETRIC tm;
    GetTextMetrics(c.dc, &tm);
    EXPECT_EQ(size.cy, tm.tmHeight);
    ASSERT_TRUE(TextOut(c.dc, 10, 5, s, 12));
    RECT ink = c.Inked();
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 5);
    // Ink may go one pixel past the advance width.
    EXPECT_LE(ink.right, 10 + size.cx + 1);
    EXPECT_LE(ink.bottom, 5 + tm.tmHeight);
    // The same text right-aligned on a baseline ends at the reference point
    // and sits on the baseline.
    c.surface->Fill(0xFFFFFF);
    // The reference point is now the right end of the baseline, so the same string must end near x
    // = 190 with its letters standing on y = 40.
    SetTextAlign(c.dc, TA_RIGHT | TA_BASELINE);
    TextOut(c.dc, 190, 40, s, 12);
    ink = c.Inked();
    EXPECT_LE(ink.right, 191);
    EXPECT_GE(ink.right, 185);
    // The comma hangs below the baseline, so ink may go as far down as the descent.
    EXPECT_LE(ink.bottom, 40 + tm.tmDescent);
    EXPECT_GE(ink.bottom, 40);
    // An opaque background fills the whole cell.
    c.surface->Fill(0xFFFFFF);
    SetTextAlign(c.dc, TA_LEFT | TA_TOP);
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, RGB(0, 0, 255));
    TextOut(c.dc, 0, 0, s, 12);
    EXPECT_EQ(c.surface->Pixel(0, 0), 0x0000FFu);
    // The cell is size.cx wide and tmHeight high. Its last pixel is filled, and the column just
    // after it is left white.
    EXPECT_EQ(c.surface->Pixel(size.cx - 1, tm.tmHeight - 1), 0x0000FFu);
    EXPECT_EQ(c.surface->Pixel(size.cx, 0), 0xFFFFFFu);
    // The current position moves with TA_UPDATECP.
    SetTextAlign(c.dc, TA_UPDATECP);
    MoveToEx(c.dc, 3, 30, nullptr);
    // The 0, 0 passed here is ignored. Text starts at the current position (3,30), which then
    // moves right by the advance width while y stays put.
    TextOut(c.dc, 0, 0, s, 12);
    POINT cp;
    GetCurrentPositionEx(c.dc, &cp);
    EXPECT_EQ(cp.x, 3 + size.cx);
    EXPECT_EQ(cp.y, 30);
}

TEST(Text, ExtTextOutOpaqueClippedAndSpacing) {
    Canvas c(100, 30);
    c.Font(-16, "Arial");
    SetBkMode(c.dc, TRANSPARENT);
    SetBkColor(c.dc, RGB(255, 0, 0));
    RECT r{5, 5, 20, 25};
    // ETO_OPAQUE fills the rectangle even though the background mode is TRANSPARENT. Four W's are
    // far wider than its 15 pixels, so the right edge of 20 holds only if ETO_CLIPPED works.
    ExtTextOut(c.dc, 5, 5, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWW", 4, nullptr);
    RECT ink = c.Inked();
    EXPECT_EQ(ink.left, 5);
    EXPECT_EQ(ink.right, 20);
    EXPECT_EQ(ink.bottom, 25);
    EXPECT_EQ(c.surface->Pixel(19, 24), 0xFF0000u);
    // lpDx places each character.
    c.surface->Fill(0xFFFFFF);
    INT dx[3] = {30, 30, 30};
    // The letters start at 0, 30 and 60, so the ink ends a few pixels after 60. With normal
    // spacing three narrow letters would end long before that.
    ExtTextOut(c.dc, 0, 0, 0, nullptr, "iii", 3, dx);
    ink = c.Inked();
    EXPECT_GE(ink.right, 61);
    EXPECT_LE(ink.right, 66);
}

TEST(Text, ExtentsAndFit) {
    Canvas c(1, 1);
    c.Font(-16, "Arial");
    SIZE whole;
    GetTextExtentPoint32(c.dc, "abcdef", 6, &whole);
    INT fit = -1, dx[6];
    SIZE size;
    SIZE three;
    GetTextExtentPoint32(c.dc, "abc", 3, &three);
    // The limit is exactly the width of "abc", which shows that a character ending on the limit
    // still fits. The dx values are running totals from the start of the string, and they and size
    // cover the whole string, not just the part that fits.
    ASSERT_TRUE(GetTextExtentExPoint(c.dc, "abcdef", 6, three.cx, &fit, dx, &size));
    EXPECT_EQ(fit, 3);
    EXPECT_EQ(dx[2], three.cx);
    EXPECT_EQ(dx[5], whole.cx);
    EXPECT_EQ(size.cx, whole.cx);
    // Character extra spacing adds to every character.
    SetTextCharacterExtra(c.dc, 2);
    GetTextExtentPoint32(c.dc, "abcdef", 6, &size);
    // Six characters at 2 extra pixels each make 12, the last character included.
    EXPECT_EQ(size.cx, whole.cx + 12);
    ABC abc;
    ASSERT_TRUE(GetCharABCWidths(c.dc, 'W', 'W', &abc));
    INT w;
    GetCharWidth32(c.dc, 'W', 'W', &w);
    // The advance is the space before the glyph, the glyph itself and the space after it. The
    // outer two may be negative while abcB is unsigned, hence the cast.
    EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, w);
    DWORD pairs = GetKerningPairs(c.dc, 0, nullptr);
    // One spare element keeps data() from being null when the font has no pairs, which would turn
    // the next call into another size query.
    std::vector<KERNINGPAIR> list(pairs + 1);
    EXPECT_EQ(GetKerningPairs(c.dc, pairs, list.data()), pairs);
}

TEST(Text, UTF8AndLatin1) {
    Canvas c(1, 1);
    c.Font(-16, "Arial");
    SIZE utf8, latin1, ascii;
    // "é" as UTF-8 (two bytes) and as a Latin-1 byte measure alike.
    GetTextExtentPoint32(c.dc, "\xC3\xA9", 2, &utf8);
    GetTextExtentPoint32(c.dc, "\xE9", 1, &latin1);
    GetTextExtentPoint32(c.dc, "e", 1, &ascii);
    EXPECT_EQ(utf8.cx, latin1.cx);
    EXPECT_GT(utf8.cx, 0);
}

TEST(Text, RotatedText) {
    Canvas c(120, 120);
    // Escapement is in tenths of a degree, so 900 is a quarter turn anticlockwise.
    c.Font(-16, "Arial", FW_NORMAL, 900); // straight up
    SetBkMode(c.dc, TRANSPARENT);
    // The reference point is the top left corner of the cell. After the turn the line runs upward
    // from y = 110, and what was below the top edge lies to the right of x = 40.
    TextOut(c.dc, 40, 110, "Rotated", 7);
    RECT ink = c.Inked();
    EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
    EXPECT_LE(ink.bottom, 111);
    EXPECT_GE(ink.left, 40); // the text's top is to the left... its ascent lies toward smaller x
}

// What Parse found in a glyph buffer. typesOk speaks of the buffer's structure, meaning header
// types and lengths, while the curve types are only collected for the tests to judge.
struct Outline {
    int contours = 0;
    bool closed = true;
    bool typesOk = true;
    std::vector<WORD> types;
};

double Fx(FIXED f) {
    // The fraction is an unsigned count of 65536ths added to a signed whole part, so -0.5 is
    // stored as value -1 and fract 32768.
    return f.value + f.fract / 65536.0;
}

// Walks a chain of contours, each a header followed by curve records. It stops at the first length
// that does not fit, leaving typesOk false. An empty buffer passes as well formed with no
// contours, so callers also check the contour count.
Outline Parse(const std::vector<uint8_t>& data) {
    Outline o;
    size_t at = 0;
    while (at + sizeof(TTPOLYGONHEADER) <= data.size()) {
        TTPOLYGONHEADER h;
        // Copied out because a byte buffer promises no alignment for the structure.
        std::memcpy(&h, data.data() + at, sizeof h);
        // cb counts the header as well as its records. A smaller value could keep the walk from
        // moving forward, and a larger one would lead past the end of the data.
        if (h.dwType != TT_POLYGON_TYPE || h.cb < sizeof h || at + h.cb > data.size()) {
            o.typesOk = false;
            return o;
        }
        ++o.contours;
        size_t p = at + sizeof h;
        POINTFX last = h.pfxStart;
        // A record is two WORDs, type and point count, and then the points of 8 bytes each. A
        // record of three points takes 4 + 24 = 28 bytes.
        while (p + 4 <= at + h.cb) {
            WORD type, count;
            std::memcpy(&type, data.data() + p, 2);
            std::memcpy(&count, data.data() + p + 2, 2);
            o.types.push_back(type);
            // Zero points must be refused here, because the copy below reads point number count -
            // 1.
            if (count == 0 || p + 4 + count * sizeof(POINTFX) > at + h.cb) {
                o.typesOk = false;
                return o;
            }
            std::memcpy(&last, data.data() + p + 4 + (count - 1) * sizeof(POINTFX), sizeof last);
            p += 4 + count * sizeof(POINTFX);
        }
        // A contour counts as closed when the last point of its last record is the start point
        // again.
        if (Fx(last.x) != Fx(h.pfxStart.x) || Fx(last.y) != Fx(h.pfxStart.y))
            o.closed = false;
        at += h.cb;
    }
    // Left-over bytes too short for a header also mean a malformed buffer.
    if (at != data.size())
        o.typesOk = false;
    return o;
}

// Fetches a glyph in two calls, the first for the size and the second for the data, and requires
// both to report the same size. Fills gm on the way.
std::vector<uint8_t> GlyphData(HDC dc, UINT ch, UINT format, GLYPHMETRICS& gm) {
    // FIXED stores the fraction first, so {0, 1} is 1.0 and this is the unit matrix.
    MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    DWORD size = GetGlyphOutline(dc, ch, format, &gm, 0, nullptr, &identity);
    EXPECT_NE(size, GDI_ERROR);
    // EXPECT_NE does not leave the function, and GDI_ERROR taken as a size would ask for a buffer
    // of about 4 GB.
    if (size == GDI_ERROR)
        return {};
    std::vector<uint8_t> data(size);
    EXPECT_EQ(GetGlyphOutline(dc, ch, format, &gm, size, data.data(), &identity), size);
    return data;
}

// The letter O has an outer and an inner contour. As a TrueType face its native curves are
// quadratic, and GGO_BEZIER must turn them into cubic ones.
TEST(GlyphOutline, NativeOIsTwoClosedContours) {
    Canvas c(1, 1);
    c.Font(-200, "Arial");
    GLYPHMETRICS gm;
    std::vector<uint8_t> data = GlyphData(c.dc, 'O', GGO_NATIVE, gm);
    Outline o = Parse(data);
    EXPECT_TRUE(o.typesOk);
    EXPECT_EQ(o.contours, 2);
    EXPECT_TRUE(o.closed);
    bool quadratic = false;
    for (WORD t : o.types) {
        EXPECT_TRUE(t == TT_PRIM_LINE || t == TT_PRIM_QSPLINE) << t;
        quadratic |= t == TT_PRIM_QSPLINE;
    }
    EXPECT_TRUE(quadratic);
    EXPECT_GT(gm.gmCellIncX, 100);
    EXPECT_GT(gm.gmBlackBoxY, 100u);
    // Too small a buffer is an error, never an overrun.
    MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    // One byte short is the tightest case of a buffer that is too small.
    std::vector<uint8_t> small(data.size() - 1);
    EXPECT_EQ(GetGlyphOutline(c.dc, 'O', GGO_NATIVE, &gm, static_cast<DWORD>(small.size()), small.data(),
                              &identity),
              GDI_ERROR);
    // Cubic records on request.
    Outline b = Parse(GlyphData(c.dc, 'O', GGO_BEZIER, gm));
    EXPECT_EQ(b.contours, 2);
    EXPECT_TRUE(b.closed);
    for (WORD t : b.types)
        EXPECT_TRUE(t == TT_PRIM_LINE || t == TT_PRIM_CSPLINE) << t;
}

TEST(GlyphOutline, MatrixAndMetrics) {
    Canvas c(1, 1);
    c.Font(-100, "Arial");
    GLYPHMETRICS plain, wide;
    MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    // Stretches x by 2.0 and leaves y alone, so the width and the advance double while the height
    // stays the same.
    MAT2 doubled{{0, 2}, {0, 0}, {0, 0}, {0, 1}};
    EXPECT_NE(GetGlyphOutline(c.dc, 'H', GGO_METRICS, &plain, 0, nullptr, &identity), GDI_ERROR);
    EXPECT_NE(GetGlyphOutline(c.dc, 'H', GGO_METRICS, &wide, 0, nullptr, &doubled), GDI_ERROR);
    // Black boxes are whole pixels, and doubling the plain width doubles its rounding too, so a
    // few pixels of difference are allowed.
    EXPECT_NEAR(static_cast<int>(wide.gmBlackBoxX), 2 * static_cast<int>(plain.gmBlackBoxX), 3);
    EXPECT_EQ(wide.gmBlackBoxY, plain.gmBlackBoxY);
    EXPECT_NEAR(wide.gmCellIncX, 2 * plain.gmCellIncX, 1);
    // A grey bitmap of the glyph: 65 levels, rows padded to 4 bytes.
    GLYPHMETRICS gm;
    std::vector<uint8_t> gray = GlyphData(c.dc, 'H', GGO_GRAY8_BITMAP, gm);
    // Rounds the width up to a multiple of four: a box 58 pixels wide has rows of 60 bytes.
    size_t pitch = (gm.gmBlackBoxX + 3) & ~3u;
    ASSERT_EQ(gray.size(), pitch * gm.gmBlackBoxY);
    uint8_t most = 0;
    for (uint8_t v : gray)
        most = std::max(most, v);
    // Levels run from 0 to 64, and the inside of a thick stem is fully covered.
    EXPECT_EQ(most, 64);
    // The matrix is required, so a null one is an error even when just the size is asked for.
    EXPECT_EQ(GetGlyphOutline(c.dc, 'H', GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
}

// The family of an installed font with cubic (CFF) outlines, if any.
int CALLBACK FindCubic(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD, LPARAM lParam) {
    const NEWTEXTMETRICEXA* ntm = reinterpret_cast<const NEWTEXTMETRICEXA*>(tm);
    // Returning 0 ends the enumeration at the first match. The family name goes back to the test
    // through lParam, which points to its string.
    if (ntm->ntmTm.ntmFlags & NTM_PS_OPENTYPE) {
        *reinterpret_cast<std::string*>(lParam) = lf->lfFaceName;
        return 0;
    }
    return 1;
}

TEST(GlyphOutline, CubicFontGivesCubicNativeRecords) {
    Canvas c(1, 1);
    LOGFONTA all{};
    // Zero would mean ANSI_CHARSET, so the charset has to be set to get fonts of any character
    // set.
    all.lfCharSet = DEFAULT_CHARSET;
    std::string family;
    EnumFontFamiliesEx(c.dc, &all, FindCubic, reinterpret_cast<LPARAM>(&family), 0);
    // Depends on the fonts of the machine, so having none is a skip and not a failure.
    if (family.empty())
        GTEST_SKIP() << "no font with cubic (CFF) outlines is installed; fonts-freefont-otf has some";
    c.Font(-200, family.c_str());
    GLYPHMETRICS gm;
    Outline native = Parse(GlyphData(c.dc, 'O', GGO_NATIVE, gm));
    EXPECT_TRUE(native.typesOk);
    EXPECT_EQ(native.contours, 2) << family;
    EXPECT_TRUE(native.closed);
    // The native form of a CFF outline is its own cubics, the same records
    // GGO_BEZIER gives.
    bool cs = false;
    for (WORD t : native.types) {
        EXPECT_TRUE(t == TT_PRIM_LINE || t == TT_PRIM_CSPLINE) << t;
        cs |= t == TT_PRIM_CSPLINE;
    }
    // The loop would also accept an outline made of lines alone, so at least one cubic record is
    // required.
    EXPECT_TRUE(cs);
    EXPECT_EQ(GlyphData(c.dc, 'O', GGO_BEZIER, gm), GlyphData(c.dc, 'O', GGO_NATIVE, gm));
}

TEST(Text, GetTextFaceNamesTheFaceUsed) {
    struct Case {
        const char* asked;
        const char* reported; // null: fontconfig's choice, not the name asked
    };
    const Case cases[] = {
        {"Arial", "Arial"},              // served by its stand-in
        {"arial", "Arial"},              // in the platform's spelling
        {"DejaVu Sans", "DejaVu Sans"},  // installed
        {"dejavu sans", "DejaVu Sans"},  // in the installed spelling
        {"Liberation Sans", "Liberation Sans"},
        {"NoSuchFace Pro", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.asked);
        Canvas c(1, 1);
        c.Font(-16, k.asked);
        char face[LF_FACESIZE];
        // The count includes the terminating zero, so more than 1 means that the name is not
        // empty.
        ASSERT_GT(GetTextFace(c.dc, sizeof face, face), 1);
        if (k.reported) {
            EXPECT_STREQ(face, k.reported);
            continue;
        }
        EXPECT_STRNE(face, k.asked);
        // The name reported is an installed family, and asking for it gets
        // it back unchanged.
        Canvas again(1, 1);
        again.Font(-16, face);
        char second[LF_FACESIZE];
        GetTextFace(again.dc, sizeof second, second);
        EXPECT_STREQ(second, face);
    }
}

// Called for each font listed. It adds the family name to the vector behind lParam, so a family
// with several styles appears several times, and returns 1 to go on.
int CALLBACK CountFamilies(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM lParam) {
    auto* names = reinterpret_cast<std::vector<std::string>*>(lParam);
    names->push_back(lf->lfFaceName);
    EXPECT_EQ(type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
    return 1;
}

TEST(Text, EnumFontFamiliesListsThePlatformFaces) {
    Canvas c(1, 1);
    LOGFONTA all{};
    all.lfCharSet = DEFAULT_CHARSET;
    std::vector<std::string> names;
    // The call returns what the last callback returned, so 1 means that the enumeration ran to its
    // end.
    EXPECT_EQ(EnumFontFamiliesEx(c.dc, &all, CountFamilies, reinterpret_cast<LPARAM>(&names), 0), 1);
    EXPECT_NE(std::find(names.begin(), names.end(), "Arial"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Times New Roman"), names.end());
    // One family's styles.
    LOGFONTA arial{};
    arial.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(arial.lfFaceName, "Arial");
    // The vector still holds the families of the first listing, which would break the check that
    // each name is Arial.
    names.clear();
    EnumFontFamiliesEx(c.dc, &arial, CountFamilies, reinterpret_cast<LPARAM>(&names), 0);
    EXPECT_GE(names.size(), 2u);
    for (const auto& n : names)
        EXPECT_EQ(n, "Arial");
}

TEST(DrawText, WordBreakEllipsisAndCalcRect) {
    Canvas c(300, 200);
    c.Font(-16, "Arial");
    TEXTMETRIC tm;
    GetTextMetrics(c.dc, &tm);
    SIZE one;
    GetTextExtentPoint32(c.dc, "word", 4, &one);
    // A rectangle two words wide: six words make three lines.
    SIZE two;
    GetTextExtentPoint32(c.dc, "word word", 9, &two);
    // Two words fit with 2 pixels to spare and a third does not, so six words break into 2 + 2 +
    // 2.
    RECT r{0, 0, two.cx + 2, 0};
    int h = DrawText(c.dc, "word word word word word word", -1, &r, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(h, 3 * tm.tmHeight);
    EXPECT_EQ(r.bottom, 3 * tm.tmHeight);
    // DT_CALCRECT shrinks the right edge to the widest line, without the space at which the line
    // was broken.
    EXPECT_EQ(r.right, two.cx);
    // Hard line breaks.
    RECT r2{0, 0, 300, 0};
    // "\r\n" counts as one break and a lone "\n" as another, which gives three lines. Counting the
    // two characters separately would give four.
    EXPECT_EQ(DrawText(c.dc, "a\r\nb\nc", -1, &r2, DT_CALCRECT), 3 * tm.tmHeight);
    // Single line: the width of the text, the '&' removed.
    RECT r3{10, 10, 10, 10};
    DrawText(c.dc, "&File", -1, &r3, DT_SINGLELINE | DT_CALCRECT);
    SIZE file;
    GetTextExtentPoint32(c.dc, "File", 4, &file);
    EXPECT_EQ(r3.right - r3.left, file.cx);
    RECT r4{10, 10, 10, 10};
    // With DT_NOPREFIX the '&' is an ordinary character and is measured with the rest.
    DrawText(c.dc, "&File", -1, &r4, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    SIZE amp;
    GetTextExtentPoint32(c.dc, "&File", 5, &amp);
    EXPECT_EQ(r4.right - r4.left, amp.cx);

    // End ellipsis shortens to fit, and DT_MODIFYSTRING hands the text back.
    char text[64] = "A rather long caption that cannot fit";
    RECT narrow{0, 0, 80, 20};
    DrawText(c.dc, text, -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
    std::string shortened = text;
    ASSERT_GE(shortened.size(), 3u);
    EXPECT_EQ(shortened.substr(shortened.size() - 3), "...");
    SIZE s;
    // Measures the text that was handed back, dots included, to show that it really fits the 80
    // pixels.
    GetTextExtentPoint32(c.dc, text, static_cast<int>(shortened.size()), &s);
    EXPECT_LE(s.cx, 80);
    // Path ellipsis keeps the file name.
    char path[128] = "C:\\Program Files\\Quite Long Folder\\Another\\clip0001.avi";
    RECT pr{0, 0, 150, 20};
    DrawText(c.dc, path, -1, &pr, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
    std::string p = path;
    // The middle of the path gives way to the dots, and the last backslash and the name after it
    // stay whole.
    EXPECT_NE(p.find("...\\clip0001.avi"), std::string::npos) << p;
}

TEST(DrawText, AlignmentAndClipping) {
    Canvas c(200, 60);
    c.Font(-16, "Arial");
    SetBkMode(c.dc, TRANSPARENT);
    RECT r{0, 0, 200, 60};
    DrawText(c.dc, "Mid", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    RECT ink = c.Inked();
    // DrawText centres the cell and not the ink, and letters do not fill their cell evenly, so the
    // middle may be off by a few pixels.
    EXPECT_NEAR((ink.left + ink.right) / 2, 100, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 30, 5);
    c.surface->Fill(0xFFFFFF);
    DrawText(c.dc, "Right", -1, &r, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
    ink = c.Inked();
    EXPECT_GE(ink.right, 195);
    EXPECT_LE(ink.right, 200);
    EXPECT_GE(ink.bottom, 50);
    // Text is clipped to the rectangle unless DT_NOCLIP.
    c.surface->Fill(0xFFFFFF);
    RECT small{0, 0, 10, 10};
    DrawText(c.dc, "Clipped text", -1, &small, DT_SINGLELINE);
    ink = c.Inked();
    // The string is much wider and the line higher than 10 pixels, so both edges hold only because
    // of the clipping.
    EXPECT_LE(ink.right, 10);
    EXPECT_LE(ink.bottom, 10);
    // The prefix underline is drawn under its letter.
    c.surface->Fill(0xFFFFFF);
    RECT wide{0, 0, 200, 30};
    DrawText(c.dc, "&Open", -1, &wide, DT_SINGLELINE);
    TEXTMETRIC tm;
    GetTextMetrics(c.dc, &tm);
    // Rows 0 to tmAscent - 1 lie above the baseline, so the underline is on the second row below
    // it. Column 1 is under the first letter, and the default text colour is black.
    int underlineRow = tm.tmAscent + 1;
    EXPECT_EQ(c.surface->Pixel(1, underlineRow), 0u);
}

} // namespace

namespace {
TEST(Text, Tabs) {
    Canvas c(300, 40);
    c.Font(-16, "Arial");
    TEXTMETRIC tm;
    GetTextMetrics(c.dc, &tm);
    // A tab reaches the next stop of eight average characters.
    DWORD e = GetTabbedTextExtent(c.dc, "a\tb", 3, 0, nullptr);
    SIZE b;
    GetTextExtentPoint32(c.dc, "b", 1, &b);
    // The "a" ends before the first stop, so its width drops out and "b" starts exactly at the
    // stop. The result packs the width into the low word and the height into the high word.
    EXPECT_EQ(LOWORD(e), 8 * tm.tmAveCharWidth + b.cx);
    EXPECT_EQ(HIWORD(e), tm.tmHeight);
    INT stops[2] = {40, 100};
    // "b" starts at 40 and "c" at 100, so the total is the last stop plus the width of "c".
    e = GetTabbedTextExtent(c.dc, "a\tb\tc", 5, 2, stops);
    SIZE cc;
    GetTextExtentPoint32(c.dc, "c", 1, &cc);
    EXPECT_EQ(LOWORD(e), 100 + cc.cx);
    SetBkMode(c.dc, TRANSPARENT);
    // A count of 1 uses just the stop at 40 from the array.
    LONG out = TabbedTextOut(c.dc, 0, 0, "a\tb", 3, 1, stops, 0);
    EXPECT_EQ(LOWORD(out), 40 + b.cx);
    bool inkAfterStop = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 40; x < 40 + b.cx; ++x)
            inkAfterStop |= c.surface->Pixel(x, y) != 0xFFFFFF;
    EXPECT_TRUE(inkAfterStop);
    // DrawText expands tabs only when asked.
    RECT r1{0, 0, 300, 0}, r2{0, 0, 300, 0};
    DrawText(c.dc, "a\tb", -1, &r1, DT_SINGLELINE | DT_CALCRECT | DT_EXPANDTABS);
    DrawText(c.dc, "a\tb", -1, &r2, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_GT(r1.right, r2.right);
    EXPECT_GE(r1.right, 8 * tm.tmAveCharWidth);
}
} // namespace
