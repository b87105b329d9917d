// (a) A frame text of 5000 characters (words of a title script) in DejaVu
// Sans 24 points, kerned, in a frame 1200 wide: set with fnInsertString and
// outlined with fnGetPath. (b) 500 keystrokes typed one at a time at its
// end with fnInsertChar, each laid out and outlined as it goes in.
//
// In the same run cairo, with a FreeType font face of the same file at the
// same size (32 pixels to the em), lays out the same string (words measured,
// lines broken at the frame's width) and builds its path with
// cairo_text_path for (a); for (b) it does that again for the whole text
// after every keystroke, having no layout to keep. Prints the times of
// each and the ratios cairo / ours.
//
//   bench_vectext [--repeat N] [--ours] [--no-typing]
//
// (--ours leaves cairo out and --no-typing part (b), for profiling.)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "bench/common/BenchTimer.h"
#include "vector/objects/text/CzText.h"

namespace {

using benchtimer::Timer;

constexpr const char* kFace = "DejaVu Sans";
constexpr double kPoints = 24.0;
constexpr double kPixels = 32.0; // 24 points at 96 dots per inch
constexpr double kFrameWidth = 1200.0;
constexpr int kChars = 5000;
constexpr int kKeys = 500;

std::string Script() {
    const char* words[] = {"Kinovia", "titles", "AVATAR", "move",   "across", "the",   "frame,", "WAVE",
                           "after",   "wave;",  "Tokyo",  "Vienna", "Yellow", "fades", "into",   "view."};
    std::string s;
    for (size_t i = 0; s.size() < kChars; ++i) {
        s += words[i % (sizeof words / sizeof *words)];
        s += (i % 23 == 22) ? "\r\n" : " ";
    }
    s.resize(kChars);
    return s;
}

std::string FontFile(const char* family) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

CzFont Font() {
    CzFont f;
    f.fontNo = 1;
    f.pointSize = kPoints;
    f.bold = f.italic = f.underline = f.strikeOut = 0;
    f.logFont.lfCharSet = ANSI_CHARSET;
    std::strncpy(f.logFont.lfFaceName, kFace, LF_FACESIZE - 1);
    return f;
}

// Ours: the text set at once and outlined. Characters and outline nodes
// are counted so that nothing is left out.
double OursSet(const std::string& s, const CzFont& font, CzText& t, size_t* pNodes) {
    Timer timer;
    if (!t.fnInsertString(s.c_str(), font, 0, nullptr) || !t.fnGetPath(nullptr)) {
        std::fprintf(stderr, "the text library failed\n");
        std::exit(1);
    }
    const double wall = timer.Elapsed().wall;
    size_t nodes = 0;
    for (int i = 0; i < t.fnGetCharNo(); ++i) {
        const CzPaths* p = t.fnGetChar(i)->fnGetPaths();
        for (int j = 0; j < p->fnGetPathNo(); ++j)
            nodes += static_cast<size_t>(p->fnGetPath(j)->fnGetNodeNo());
    }
    *pNodes = nodes;
    return wall;
}

double OursType(CzText& t, const CzFont& font, const std::string& keys) {
    Timer timer;
    for (char c : keys)
        if (!t.fnInsertChar(static_cast<unsigned char>(c), font, t.fnGetCharNo(), 1, nullptr, 1)) {
            std::fprintf(stderr, "a keystroke failed\n");
            std::exit(1);
        }
    return timer.Elapsed().wall;
}

// Cairo: words measured, lines broken at the frame's width (and at each
// carriage return), each line's path built; the path copied out.
size_t CairoLayout(cairo_t* cr, const std::string& s) {
    cairo_new_path(cr);
    std::vector<std::string> lines(1);
    double width = 0;
    const double space = [&] {
        cairo_text_extents_t e;
        cairo_text_extents(cr, " ", &e);
        return e.x_advance;
    }();
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '\r') {
            lines.emplace_back();
            width = 0;
            i += (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        if (s[i] == ' ') {
            lines.back() += ' ';
            width += space;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\r')
            ++j;
        const std::string word = s.substr(i, j - i);
        cairo_text_extents_t e;
        cairo_text_extents(cr, word.c_str(), &e);
        if (width > 0 && width + e.x_advance > kFrameWidth) {
            lines.emplace_back();
            width = 0;
        }
        lines.back() += word;
        width += e.x_advance;
        i = j;
    }
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    double y = fe.ascent;
    for (const std::string& line : lines) {
        cairo_move_to(cr, 0, y);
        cairo_text_path(cr, line.c_str());
        y += fe.height;
    }
    cairo_path_t* path = cairo_copy_path(cr);
    const size_t n = static_cast<size_t>(path->num_data);
    cairo_path_destroy(path);
    cairo_new_path(cr);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    setenv("KINOVIA_DISPLAY", "headless", 0);
    int repeat = 3;
    bool withCairo = true, typing = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--ours"))
            withCairo = false;
        else if (!std::strcmp(argv[i], "--no-typing"))
            typing = false;
    }

    const std::string script = Script();
    std::string keys;
    for (int i = 0; i < kKeys; ++i)
        keys += "Typed at the end, one key at a time. "[i % 37];
    const CzFont font = Font();

    const std::string file = FontFile(kFace);
    FT_Library ft = nullptr;
    FT_Face face = nullptr;
    if (file.empty() || FT_Init_FreeType(&ft) || FT_New_Face(ft, file.c_str(), 0, &face)) {
        std::fprintf(stderr, "no font file for %s\n", kFace);
        return 1;
    }
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    // An unbounded surface: on a small image surface cairo leaves glyphs
    // outside it out of the path.
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, cf);
    cairo_set_font_size(cr, kPixels);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);

    // The font pool and cairo's glyph cache warmed once. The warming text
    // lives on, as the other texts of a document in the same font do: the
    // pool keeps a font (its outlines and kerning pairs) only while a text
    // uses it, as cairo keeps its font face.
    CzText warm(CRectd(0, 0, kFrameWidth, 32767), TXT_ALIGN_LEFT, 100, 1);
    {
        size_t nodes = 0;
        OursSet(script.substr(0, 200), font, warm, &nodes);
        CairoLayout(cr, script);
    }

    double oursSet = 1e30, cairoSet = 1e30, oursType = 1e30, cairoType = 1e30;
    size_t nodes = 0, cairoData = 0;
    int lines = 0;
    for (int r = 0; r < repeat; ++r) {
        CzText t(CRectd(0, 0, kFrameWidth, 32767), TXT_ALIGN_LEFT, 100, 1);
        oursSet = std::min(oursSet, OursSet(script, font, t, &nodes));
        lines = t.fnGetTotalLines();
        if (typing)
            oursType = std::min(oursType, OursType(t, font, keys));
        if (!withCairo)
            continue;

        Timer a;
        cairoData = CairoLayout(cr, script);
        cairoSet = std::min(cairoSet, a.Elapsed().wall);
        Timer b;
        std::string typed = script;
        for (char c : keys) {
            typed += c;
            CairoLayout(cr, typed);
        }
        cairoType = std::min(cairoType, b.Elapsed().wall);
    }
    std::printf("text: %d characters, %d lines, %zu outline nodes; cairo path %zu data\n", kChars, lines,
                nodes, cairoData);
    std::printf("(a) set and outline:  ours %8.2f ms", oursSet * 1e3);
    if (withCairo)
        std::printf("   cairo %8.2f ms   cairo / ours %6.2f", cairoSet * 1e3, cairoSet / oursSet);
    if (typing) {
        std::printf("\n(b) %d keystrokes:  ours %8.2f ms", kKeys, oursType * 1e3);
        if (withCairo)
            std::printf("   cairo %8.2f ms   cairo / ours %6.2f", cairoType * 1e3, cairoType / oursType);
    }
    std::printf("\n");

    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(cf);
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
    return 0;
}
