// The page writer's rules: names made safe for the page and for URLs, the
// extension rule, the page-name rule, refused sources and the relative path.

#include <gtest/gtest.h>

#include <string>

#include "output/htmlexport/HtmlPage.h"

using namespace htmlpage;

TEST(HtmlPage, TextEscapesMarkupControlsAndNonAscii) {
    struct Case {
        // `html` is what goes into the page, in ASCII alone, and `shown` is what a reader then
        // sees, in UTF-8. The four bytes F0 9F 8E AC are one character, 0x1F3AC, written as
        // 127916. The surrogate form ED A0 80 is taken byte by byte instead: 237, 160, and for
        // 0x80, a control in Latin-1, the replacement character 65533.
        std::string in, html, shown;
    } cases[] = {
        {"a\"<b>&.avi", "a&quot;&lt;b&gt;&amp;.avi", "a\"<b>&.avi"},
        {"it's", "it&#39;s", "it's"},
        {"my clip #1?%.avi", "my clip #1?%.avi", "my clip #1?%.avi"},
        {"caf\xC3\xA9", "caf&#233;", "caf\xC3\xA9"},
        // A bare byte that is no UTF-8 shows as its Latin-1 character.
        {"\xE9t\xE9", "&#233;t&#233;", "\xC3\xA9t\xC3\xA9"},
        {"a\tb\x7F", "a&#65533;b&#65533;", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        // Overlong and surrogate forms are no UTF-8 either.
        {"\xC0\xAF", "&#192;&#175;", "\xC3\x80\xC2\xAF"},
        {"\xED\xA0\x80", "&#237;&#160;&#65533;", "\xC3\xAD\xC2\xA0\xEF\xBF\xBD"},
        {"\xF0\x9F\x8E\xAC", "&#127916;", "\xF0\x9F\x8E\xAC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HtmlText(c.in), c.html) << c.in;
        EXPECT_EQ(ShownText(c.in), c.shown) << c.in;
    }
}

// Works on bytes, not characters: the UTF-8 pair C3 A9 and the lone byte E9 each come out as they
// are, as %C3%A9 and %E9. Slashes stay because they separate the folders.
TEST(HtmlPage, UrlKeepsOnlyUnreservedCharactersAndSlashes) {
    EXPECT_EQ(UrlPath("/home/u/A-z_0.9~/x"), "/home/u/A-z_0.9~/x");
    EXPECT_EQ(UrlPath("/a b/\"<>&'#?%.avi"), "/a%20b/%22%3C%3E%26%27%23%3F%25.avi");
    EXPECT_EQ(UrlPath("/caf\xC3\xA9\xE9\t\x7F"), "/caf%C3%A9%E9%09%7F");
}

// The dot is looked for in the last element alone, so /a.b/page still gets its extension.
// \"/w/.htm\" and the empty name pass through unchanged and are left for IsIllegalPageName to
// refuse.
TEST(HtmlPage, ExtensionRule) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"page", "page.htm"},           {"page.", "page.htm"},           {"page.HTML", "page.HTML"},
        {"page.txt", "page.txt.htm"},   {"page.htm", "page.htm"},        {"/w/.htm", "/w/.htm"},
        {"/a.b/page", "/a.b/page.htm"}, {"/w/page.Htm", "/w/page.Htm"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnsureHtmExtension(c.in, "htm"), c.out) << c.in;
    // With no extension to add, no dot is added either.
    EXPECT_EQ(EnsureHtmExtension("page", ""), "page");
}

// Illegal is a last element that is empty, as in \"/w/\", or that is just the extension. A folder
// such as .local doesn't count.
TEST(HtmlPage, IllegalNamesLookAtTheLastElementOnly) {
    EXPECT_TRUE(IsIllegalPageName(""));
    EXPECT_TRUE(IsIllegalPageName("/w/.htm"));
    EXPECT_TRUE(IsIllegalPageName("/w/"));
    EXPECT_FALSE(IsIllegalPageName("/home/u/.local/share/w/p.htm"));
    EXPECT_FALSE(IsIllegalPageName("/w/p.htm"));
}

TEST(HtmlPage, RefusedSources) {
    for (const char* refused : {"/c/intro.zis", "x.FlC", "a.ZVX", "b.fli", "c.flx"})
        EXPECT_TRUE(IsRefusedSource(refused)) << refused;
    // What counts is the whole of the last extension: \"zis\" has none, \"a.zis.avi\" ends in avi,
    // and \"flcx\" merely begins like a refused one.
    for (const char* taken : {"/c/clip.avi", "zis", "a.zis.avi", "b.flcx"})
        EXPECT_FALSE(IsRefusedSource(taken)) << taken;
}

// Shared leading folders are dropped, and each folder left on the page's side becomes one step up:
// from /home/U/web to /home/u, U and web give \"../../\". If just the root is shared, or the
// drives differ, the source stays absolute. Folding case affects the comparison but not the
// result, so Clip.avi keeps its capital.
TEST(HtmlPage, RelativeMoviePath) {
    struct Case {
        const char* page;
        const char* source;
        char separator;
        bool foldCase;
        const char* relative;
    } cases[] = {
        {"C:\\web\\page.htm", "C:\\video\\clip.avi", '\\', true, "..\\video\\clip.avi"},
        {"C:\\web\\page.htm", "C:\\web\\clip.avi", '\\', true, "clip.avi"},
        {"C:\\ab\\page.htm", "C:\\a\\clip.avi", '\\', true, "..\\a\\clip.avi"},
        {"D:\\web\\page.htm", "C:\\clip.avi", '\\', true, "C:\\clip.avi"},
        {"c:\\WEB\\page.htm", "C:\\web\\Clip.avi", '\\', true, "Clip.avi"},
        {"/web/page.htm", "/video/clip.avi", '/', false, "/video/clip.avi"},
        {"/s/web/page.htm", "/s/video/clip.avi", '/', false, "../video/clip.avi"},
        {"/s/web/page.htm", "/s/web/clip.avi", '/', false, "clip.avi"},
        {"/s/ab/page.htm", "/s/a/clip.avi", '/', false, "../a/clip.avi"},
        // Folders that differ only in case are two folders.
        {"/home/U/web/p.htm", "/home/u/c.avi", '/', false, "../../u/c.avi"},
        {"/s/page.htm", "/s/deep/er/clip.avi", '/', false, "deep/er/clip.avi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelativeMoviePath(c.page, c.source, c.separator, c.foldCase), c.relative) << c.page;
}

TEST(HtmlPage, NormalPathIsAbsoluteAndLexical) {
    // The dots are resolved in the text alone, so none of these folders has to exist.
    EXPECT_EQ(NormalPath("/a/./b/../c.htm"), "/a/c.htm");
    EXPECT_EQ(NormalPath("/a//b"), "/a/b");
    // The rest depends on the current folder, so just the leading slash is checked.
    EXPECT_EQ(NormalPath("rel.htm").front(), '/');
}
