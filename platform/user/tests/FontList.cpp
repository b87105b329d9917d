// The fonts the platform lists: each scalable face once per character set
// whose sample characters it holds, the platform faces served by their
// stand-ins, named character sets, and a font folder added while running.
// FONTCONFIG_FILE names a configuration of fonts-dejavu-core and
// fonts-freefont-otf only; the Liberation folder is added by the tests.

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gdi/FontEngine.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/FontFolder.h"
#include "platform/user/User.h"

namespace {

using Entry = std::tuple<std::string, int, std::string>; // face, charset, script

struct Listing {
    std::vector<Entry> entries;
    std::vector<DWORD> types;
};

int CALLBACK Collect(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM lParam) {
    auto* l = reinterpret_cast<Listing*>(lParam);
    const auto* elf = reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    l->entries.emplace_back(lf->lfFaceName, lf->lfCharSet, reinterpret_cast<const char*>(elf->elfScript));
    l->types.push_back(type);
    return 1;
}

Listing List(BYTE charset, const char* face = "") {
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA all{};
    all.lfCharSet = charset;
    lstrcpyn(all.lfFaceName, face, LF_FACESIZE);
    Listing l;
    EnumFontFamiliesExA(dc, &all, Collect, reinterpret_cast<LPARAM>(&l), 0);
    DeleteDC(dc);
    return l;
}

// What the listing must be, worked out from the font files themselves:
// fontconfig names each file's family, FreeType's character map says which
// sample characters the file holds.
std::map<std::string, std::set<int>> ExpectedCharsets() {
    std::map<std::string, std::set<int>> out;
    FT_Library lib = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
            FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        std::set<int>& sets = out[reinterpret_cast<const char*>(family)];
        FT_Face face = nullptr;
        if (FT_New_Face(lib, reinterpret_cast<const char*>(file), index, &face) != 0)
            continue;
        for (const kn::FontScript& s : kn::FontScripts()) {
            bool all = true;
            for (unsigned c : s.samples)
                all = all && FT_Get_Char_Index(face, c) != 0;
            if (all)
                sets.insert(s.charset);
        }
        FT_Done_Face(face);
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FT_Done_FreeType(lib);
    return out;
}

const char* kLiberation = "/usr/share/fonts/truetype/liberation2";

} // namespace

// The full listing is exactly one entry per face and character set the
// files hold, with its script name, all as TrueType fonts (the CFF faces of
// FreeFont too); a face holding none of the sets is a symbol font.
TEST(FontList, EachFaceOncePerCharsetItHolds) {
    const Listing l = List(DEFAULT_CHARSET);
    const auto expected = ExpectedCharsets();
    ASSERT_FALSE(expected.empty());
    std::set<Entry> seen;
    for (size_t i = 0; i < l.entries.size(); ++i) {
        EXPECT_TRUE(seen.insert(l.entries[i]).second) << std::get<0>(l.entries[i]) << " listed twice";
        EXPECT_EQ(l.types[i], static_cast<DWORD>(TRUETYPE_FONTTYPE));
    }
    std::set<Entry> wanted;
    for (const auto& [face, sets] : expected) {
        if (sets.empty())
            wanted.emplace(face, SYMBOL_CHARSET, "Symbol");
        for (int cs : sets)
            wanted.emplace(face, cs, kn::FontScriptName(static_cast<BYTE>(cs)));
    }
    std::set<Entry> own;
    for (const Entry& e : seen)
        if (expected.count(std::get<0>(e)))
            own.insert(e);
    EXPECT_EQ(own, wanted);
    // DejaVu Sans holds many scripts, Western first.
    auto dejavu = std::find_if(l.entries.begin(), l.entries.end(),
                               [](const Entry& e) { return std::get<0>(e) == "DejaVu Sans"; });
    ASSERT_NE(dejavu, l.entries.end());
    EXPECT_EQ(std::get<1>(*dejavu), ANSI_CHARSET);
    EXPECT_EQ(std::get<2>(*dejavu), "Western");
    EXPECT_GT(expected.at("DejaVu Sans").size(), 3u);
}

// A named character set lists only the faces that hold it, under it.
TEST(FontList, ANamedCharsetListsOnlyThatSet) {
    const auto expected = ExpectedCharsets();
    for (BYTE cs : {BYTE(RUSSIAN_CHARSET), BYTE(GREEK_CHARSET), BYTE(HEBREW_CHARSET), BYTE(SHIFTJIS_CHARSET)}) {
        SCOPED_TRACE(int(cs));
        std::set<std::string> want;
        for (const auto& [face, sets] : expected)
            if (sets.count(cs))
                want.insert(face);
        std::set<std::string> got;
        for (const Entry& e : List(cs).entries) {
            EXPECT_EQ(std::get<1>(e), cs);
            EXPECT_EQ(std::get<2>(e), kn::FontScriptName(cs));
            if (expected.count(std::get<0>(e)))
                got.insert(std::get<0>(e));
        }
        EXPECT_EQ(got, want);
    }
    // One face named: only its entries.
    for (const Entry& e : List(DEFAULT_CHARSET, "DejaVu Serif").entries)
        EXPECT_EQ(std::get<0>(e), "DejaVu Serif");
}

// A font folder added while the program runs: its faces are listed at once,
// the platform faces its fonts stand in for appear, and every top-level
// window hears WM_FONTCHANGE.
TEST(FontList, AnAddedFolderIsListedAndAnnounced) {
    auto faces = [] {
        std::set<std::string> out;
        for (const Entry& e : List(DEFAULT_CHARSET).entries)
            out.insert(std::get<0>(e));
        return out;
    };
    const std::set<std::string> before = faces();
    if (before.count("Liberation Sans"))
        GTEST_SKIP() << "the Liberation fonts are already in the configuration";
    EXPECT_FALSE(before.count("Arial")) << "no stand-in for it yet";
    static int heard = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_FONTCHANGE)
            ++heard;
        return DefWindowProcA(h, m, w, l);
    };
    wc.lpszClassName = "KnFontChangeListener";
    RegisterClassA(&wc);
    HWND listener = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(KnAddFontFolder(kLiberation));
    EXPECT_EQ(heard, 1);
    const std::set<std::string> after = faces();
    EXPECT_TRUE(after.count("Liberation Sans"));
    EXPECT_TRUE(after.count("Arial"));
    EXPECT_TRUE(after.count("Times New Roman"));
    EXPECT_TRUE(after.count("Courier New"));
    for (const std::string& f : before)
        EXPECT_TRUE(after.count(f)) << f;
    // Arial is listed under the charsets of its stand-in.
    std::set<int> arial, liberation;
    for (const Entry& e : List(DEFAULT_CHARSET).entries) {
        if (std::get<0>(e) == "Arial")
            arial.insert(std::get<1>(e));
        if (std::get<0>(e) == "Liberation Sans")
            liberation.insert(std::get<1>(e));
    }
    EXPECT_EQ(arial, liberation);
    EXPECT_FALSE(KnAddFontFolder("/no/such/folder"));
    DestroyWindow(listener);
}
