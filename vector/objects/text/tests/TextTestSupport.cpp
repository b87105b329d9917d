/*
 * Gives the text tests reference values that do not pass through the text engine, and the helpers
 * to compare them. FtFont finds a font file through fontconfig and opens it with FreeType; when
 * either step fails it holds no face, so ok() has to be true before any metric, kerning or outline
 * is asked for. All its values are in unscaled font units. The two fixture functions share one
 * text format: what UpdateHexFixture writes, ReadHexFixture turns back into the same bytes.
 */
#include "vector/objects/text/tests/TextTestSupport.h"

#include "vector/objects/text/TextInternal.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H
#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/gdi/Text.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "tests/TestSupport.h"

namespace texttest {

CzFont Font(const char* face, double points, int bold, int italic, int underline, int strikeOut) {
    CzFont f;
    f.fontNo = 1;
    f.pointSize = points;
    f.bold = bold;
    f.italic = italic;
    f.underline = underline;
    f.strikeOut = strikeOut;
    f.logFont.lfCharSet = ANSI_CHARSET;
    // Copies at most 31 characters and fills up shorter names with zeros. For a longer name the
    // last byte stays as the CzFont constructor left it.
    std::strncpy(f.logFont.lfFaceName, face, LF_FACESIZE - 1);
    return f;
}

ErrorRecord LastError() {
    // Starts from zeros, so fields that the call leaves alone read as 0.
    ErrorRecord e{};
    e.code = c32GetDLLErrorInfo(nullptr, nullptr, nullptr, &e.module, &e.function, &e.point);
    return e;
}

// Lets GoogleTest print a record when a comparison fails; it is found because it shares the
// namespace of ErrorRecord.
std::ostream& operator<<(std::ostream& os, const ErrorRecord& e) {
    return os << e.code << " (" << e.module << ", " << e.function << ", " << e.point << ")";
}

namespace {

// The family of a Windows face that its stand-in serves, as the platform
// maps it.
std::string FamilyOf(const std::string& face) {
    return face == "Arial" ? "Liberation Sans" : face;
}

} // namespace

FtFont::FtFont(const std::string& familyIn) {
    const std::string family = FamilyOf(familyIn);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitutions have to run before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return;
    FcChar8* file = nullptr;
    FcChar8* got = nullptr;
    int index = 0;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetString(match, FC_FAMILY, 0, &got);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    // fontconfig answers with the nearest font it has, even for a family that is not installed.
    // Comparing the names keeps such a substitute from passing as the requested font.
    const bool same = got && strcasecmp(reinterpret_cast<const char*>(got), family.c_str()) == 0;
    if (file && same)
        file_ = reinterpret_cast<const char*>(file);
    // The strings file and got belong to the match, so the path is copied into file_ before this.
    FcPatternDestroy(match);
    FT_Library lib = nullptr;
    if (file_.empty() || FT_Init_FreeType(&lib) != 0)
        return;
    // Stored before the face is opened, so the destructor frees the library even if that fails.
    library_ = lib;
    FT_Face f = nullptr;
    if (FT_New_Face(lib, file_.c_str(), index, &f) == 0) {
        // Makes the character codes passed to the methods below count as Unicode.
        FT_Select_Charmap(f, FT_ENCODING_UNICODE);
        face_ = f;
    }
}

FtFont::~FtFont() {
    // The face goes first, because closing the library also destroys the faces opened from it.
    if (face_)
        FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_)
        FT_Done_FreeType(static_cast<FT_Library>(library_));
}

int FtFont::unitsPerEm() const {
    return static_cast<FT_Face>(face_)->units_per_EM;
}

namespace {
// The table belongs to the face and must not be freed. FreeType returns null for a font without
// it, so the callers below need a font that has one.
TT_OS2* Os2(void* face) {
    return static_cast<TT_OS2*>(FT_Get_Sfnt_Table(static_cast<FT_Face>(face), FT_SFNT_OS2));
}
TT_Postscript* Post(void* face) {
    return static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(static_cast<FT_Face>(face), FT_SFNT_POST));
}
} // namespace

int FtFont::winAscent() const {
    return Os2(face_)->usWinAscent;
}
int FtFont::winDescent() const {
    return Os2(face_)->usWinDescent;
}
int FtFont::avgCharWidth() const {
    return Os2(face_)->xAvgCharWidth;
}
int FtFont::underlinePosition() const {
    return Post(face_)->underlinePosition;
}
int FtFont::underlineThickness() const {
    return Post(face_)->underlineThickness;
}
bool FtFont::cff() const {
    return std::strcmp(FT_Get_Font_Format(static_cast<FT_Face>(face_)), "CFF") == 0;
}

// FreeType reads only the kern table here, not GPOS. A character without a glyph and a failed
// lookup both give 0, the same as a pair without kerning.
int FtFont::Kerning(uint32_t a, uint32_t b) const {
    FT_Face f = static_cast<FT_Face>(face_);
    const FT_UInt ga = FT_Get_Char_Index(f, a), gb = FT_Get_Char_Index(f, b);
    FT_Vector v{};
    if (!ga || !gb || FT_Get_Kerning(f, ga, gb, FT_KERNING_UNSCALED, &v) != 0)
        return 0;
    return static_cast<int>(v.x);
}

int FtFont::Advance(uint32_t ch) const {
    FT_Face f = static_cast<FT_Face>(face_);
    // A character the font lacks loads glyph 0, so its advance is that of the missing-glyph shape;
    // -1 means that loading failed.
    if (FT_Load_Char(f, ch, FT_LOAD_NO_SCALE) != 0)
        return -1;
    return static_cast<int>(f->glyph->metrics.horiAdvance);
}

std::vector<FtFont::Contour> FtFont::Outline(uint32_t ch) const {
    std::vector<Contour> out;
    FT_Face f = static_cast<FT_Face>(face_);
    if (FT_Load_Char(f, ch, FT_LOAD_NO_SCALE) != 0)
        return out;
    const FT_Outline& o = f->glyph->outline;
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        // FreeType stores the index of each contour's last point. Ends of 3 and 7, for example,
        // mean the points 0 to 3 and 4 to 7.
        const int last = o.contours[c];
        const int n = last - first + 1;
        Contour contour;
        // Indices wrap around the contour, so the last point can look at the first as its
        // successor.
        auto P = [&](int i) {
            const FT_Vector& v = o.points[first + (i % n)];
            return std::pair<double, double>(v.x, v.y);
        };
        auto Tag = [&](int i) { return FT_CURVE_TAG(o.tags[first + (i % n)]); };
        for (int i = 0; i < n; ++i) {
            if (Tag(i) == FT_CURVE_TAG_ON) {
                contour.nodes.push_back(P(i));
            } else if (Tag(i) == FT_CURVE_TAG_CONIC) {
                // Two quadratic controls in a row imply a curve point halfway: (0, 0) and (10, 20)
                // give the node (5, 10). The controls themselves are not kept.
                if (Tag(i + 1) == FT_CURVE_TAG_CONIC) {
                    const auto a = P(i), b = P(i + 1);
                    contour.nodes.push_back({(a.first + b.first) / 2, (a.second + b.second) / 2});
                }
            } else {
                contour.cubicControls.push_back(P(i));
            }
        }
        // A contour that repeats its first node at its end closes on it.
        if (contour.nodes.size() > 1 && contour.nodes.front() == contour.nodes.back())
            contour.nodes.pop_back();
        out.push_back(contour);
        first = last + 1;
    }
    return out;
}

std::vector<uint32_t> WesternCharacters() {
    std::vector<uint32_t> v;
    // Entry i belongs to code 32 + i, 224 entries in all.
    for (uint32_t c = 32; c < 256; ++c)
        v.push_back(kn::WesternCharacter(c));
    return v;
}

std::vector<uint8_t> ReadHexFixture(const std::string& name) {
    // A file that cannot be opened yields no bytes, so a comparison with a real record fails
    // instead of passing.
    std::ifstream in(kntest::TestDataPath("vectext/" + name));
    std::vector<uint8_t> out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            const size_t star = w.find('*');
            // Only the first two characters are the value: "00*16" gives 16 zero bytes and "FF" a
            // single byte. A word that does not start with a hex digit makes stoi throw.
            const int value = std::stoi(w.substr(0, 2), nullptr, 16);
            const size_t n = star == std::string::npos ? 1 : std::stoul(w.substr(star + 1));
            out.insert(out.end(), n, static_cast<uint8_t>(value));
        }
    }
    return out;
}

bool UpdateHexFixture(const std::string& name,
                      const std::vector<std::pair<std::string, std::vector<uint8_t>>>& parts) {
    const char* update = std::getenv("KINOVIA_UPDATE_GOLDEN");
    if (!update || !*update)
        return false;
    std::ofstream out(kntest::TestDataPath("vectext/" + name));
    out << "# " << name << ": written by the tests with KINOVIA_UPDATE_GOLDEN=1 (see README)\n";
    for (const auto& [label, bytes] : parts) {
        out << "# " << label << " (" << bytes.size() << " bytes)\n";
        size_t i = 0, col = 0;
        while (i < bytes.size()) {
            size_t run = 1;
            // Measures the run of equal bytes. Ten zeros become "00*10", while runs below 8 are
            // written byte by byte.
            while (i + run < bytes.size() && bytes[i + run] == bytes[i])
                ++run;
            // Just large enough: two digits, the star, up to 20 digits of a 64-bit count and the
            // terminator.
            char word[24];
            if (run >= 8) {
                std::snprintf(word, sizeof word, "%02X*%zu", bytes[i], run);
                i += run;
            } else {
                std::snprintf(word, sizeof word, "%02X", bytes[i]);
                ++i;
            }
            out << (col ? " " : "") << word;
            // Counts words, not bytes, so a line with runs stands for more than 24 bytes.
            if (++col == 24) {
                out << "\n";
                col = 0;
            }
        }
        if (col)
            out << "\n";
    }
    return true;
}

std::string Utf8(const CzText& text) {
    std::string s;
    for (int i = 0; i < text.fnGetCharNo(); ++i) {
        s += vectext::Utf8OfCode(text.fnGetChar(i)->fnGetCode());
    }
    return s;
}

} // namespace texttest
