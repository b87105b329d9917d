// RTF written by enscript, read by the import and by unrtf: the same
// characters, bold and italic where enscript grouped them.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "vector/objects/CObjText.h"

namespace {

// Has enscript turn generated or fixed sources into RTF, loads each file into a CObjText and
// compares its characters with the source and with what unrtf prints. Marked writes the object's
// text out, with HTML tags if asked, and AsUnrtfPrints is applied to both sides so that unrtf's
// own losses do not count as differences. The import reports fonts through the Complete callback,
// which collects them in the global g_seen; the fixture empties it before each test. Without both
// tools the tests are skipped.
const char* const kFace = "DejaVu Sans";

struct Seen {
    std::string face;
    int pitchAndFamily;
};
std::vector<Seen> g_seen;

// Records the font the import asks for, then fills in kFace in its place, so the checks on g_seen
// see the file's own face name. With a null lf nothing is recorded, but the font is still
// completed. The local buffer has one byte more than LF_FACESIZE, so a name that fills the field
// still ends in a zero.
void CALLBACK Complete(CzFont* font, LOGFONTA* lf, CDC*) {
    if (lf) {
        char face[LF_FACESIZE + 1] = {0};
        std::memcpy(face, lf->lfFaceName, LF_FACESIZE);
        g_seen.push_back({face, lf->lfPitchAndFamily});
    }
    font->fontNo = 1;
    std::memset(font->logFont.lfFaceName, 0, LF_FACESIZE);
    std::strncpy(font->logFont.lfFaceName, kFace, LF_FACESIZE - 1);
}

// Binary mode keeps line feeds and Latin-1 bytes as they are. The stream is a temporary, closed at
// the end of its statement, so the file is complete before another program opens it.
std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = kntest::RootFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The object's characters as bytes, bold and italic as unrtf's HTML marks
// them, a carriage return as its line break.
std::string Marked(CObjText& o, bool marks) {
    std::string s;
    bool b = false, i = false;
    CzText* t = o.fnGetText();
    for (int k = 0; k < t->fnGetCharNo(); ++k) {
        CzFont f;
        t->fnGetChar(k)->fnGetFont(&f);
        if (marks) {
            // Closing tags come before opening ones, so a step from italic to bold gives
            // "</i><b>". When both start or end together, italic lies inside bold.
            if (i && !f.italic)
                s += "</i>";
            if (b && !f.bold)
                s += "</b>";
            if (f.bold && !b)
                s += "<b>";
            if (f.italic && !i)
                s += "<i>";
            b = f.bold, i = f.italic;
        }
        UINT code = t->fnGetChar(k)->fnGetCode();
        s += code == 13 ? (marks ? "<br>\n" : "\n") : std::string(1, static_cast<char>(code));
    }
    if (i)
        s += "</i>";
    if (b)
        s += "</b>";
    return s;
}

// unrtf prints a run of blanks as one and leaves out 8-bit characters
// written as they stand.
std::string AsUnrtfPrints(const std::string& s) {
    std::string out;
    for (char c : s) {
        // Dropping the character before looking at blanks lets the blanks around it meet: a blank,
        // 0xA0 and a blank come out as one blank.
        if (static_cast<unsigned char>(c) >= 0x80)
            continue;
        bool blank = c == ' ' || c == '\t';
        if (blank && !out.empty() && out.back() == ' ')
            continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// What unrtf prints after its banner, or between the body tags.
std::string Unrtf(const std::string& mode, const std::string& rtf) {
    std::string out;
    EXPECT_EQ(kntest::RunTool({"unrtf", mode, rtf}, &out), 0);
    if (mode == "--text") {
        size_t rule = out.find("-----------------\n");
        // The search string includes the line feed, so a longer rule would be matched at its end;
        // 18 is the length of that string.
        return rule == std::string::npos ? out : out.substr(rule + 18);
    }
    size_t from = out.find("<body>"), to = out.find("</body>");
    return from == std::string::npos || to == std::string::npos ? out : out.substr(from + 6, to - from - 6);
}

// Writes the RTF beside the source and returns its path. A failing run is recorded as a test
// failure, but the path is returned all the same.
std::string Enscript(const std::string& source, const std::vector<std::string>& options) {
    std::string rtf = source + ".rtf";
    std::vector<std::string> args = {"enscript", "-q", "-w", "rtf", "-o", rtf};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(source);
    EXPECT_EQ(kntest::RunTool(args), 0);
    return rtf;
}

class RtfPeer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kntest::HaveTool("enscript") || !kntest::HaveTool("unrtf"))
            GTEST_SKIP() << "enscript and unrtf are needed (scripts/setup installs them)";
        g_seen.clear();
    }
};

TEST_F(RtfPeer, GeneratedTextReadsAsUnrtfReadsIt) {
    // Lines of ASCII (no backslash: enscript writes it unescaped, which makes
    // it a keyword), Latin-1 bytes, tabs and braces; enscript writes them in
    // one group, so the run is longer than the reader's 1024-character buffer.
    std::mt19937 random(42);
    // Braces and blanks come in again with the loop below, so they are drawn more often than other
    // characters and runs of blanks turn up.
    std::string alphabet = "{}\t {} ";
    for (int c = 32; c < 127; ++c)
        if (c != '\\')
            alphabet += static_cast<char>(c);
    for (int c = 0xA0; c <= 0xFF; c += 3)
        alphabet += static_cast<char>(c);
    std::string text;
    for (int line = 0; line < 48; ++line) {
        // The standard fixes this generator's sequence, and % is used instead of a distribution,
        // so the text is the same on every platform. Lines of 0 to 59 characters average about 30,
        // which makes some 1400 in 48 lines.
        int n = static_cast<int>(random() % 60);
        for (int k = 0; k < n; ++k)
            text += alphabet[random() % alphabet.size()];
        text += '\n';
    }
    std::string rtf = Enscript(Write("gen.txt", text), {"-B", "-X", "88591"});

    CObjText o;
    ASSERT_EQ(o.fnRTFFileToObject(rtf.c_str(), nullptr, Complete), 1);
    std::string ours = Marked(o, false);
    EXPECT_EQ(ours, text) << "every character of the source, Latin-1 bytes and tabs included";
    EXPECT_EQ(AsUnrtfPrints(ours), AsUnrtfPrints(Unrtf("--text", rtf)));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].face, "Courier New");
    EXPECT_EQ(g_seen[0].pitchAndFamily, 0x20);
}

TEST_F(RtfPeer, HighlightedSourceIsBoldAndItalicWhereEnscriptGroupedIt) {
    std::string source = "/* Counts the days. */\n"
                         "static int days(int n) {\n"
                         "\tint total = 0; // none yet\n"
                         "\tfor (int i = 0; i != n; i++)\n"
                         "\t\ttotal += 7;\n"
                         "\treturn total;\n"
                         "}\n";
    std::string rtf = Enscript(Write("days.c", source), {"-B", "-E", "--color=0"});
    std::ifstream in(rtf);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // If enscript wrote no groups, the comparison with tags could pass with no tag on either side.
    ASSERT_NE(written.find("{\\b "), std::string::npos) << "keywords in bold groups";
    ASSERT_NE(written.find("{\\i "), std::string::npos) << "comments in italic groups";

    CObjText o;
    ASSERT_EQ(o.fnRTFFileToObject(rtf.c_str(), nullptr, Complete), 1);
    EXPECT_EQ(Marked(o, false), source);
    EXPECT_EQ(AsUnrtfPrints(Marked(o, false)), AsUnrtfPrints(Unrtf("--text", rtf)));
    EXPECT_EQ(AsUnrtfPrints(Marked(o, true)), AsUnrtfPrints(Unrtf("--html", rtf)));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].face, "Courier New");
    EXPECT_EQ(g_seen[0].pitchAndFamily, 0x20);
}

} // namespace
