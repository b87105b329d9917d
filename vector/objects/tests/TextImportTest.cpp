// Plain-text files into text objects, and the RTF test.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <new>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/TextFile.h"
#include "tests/TestSupport.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/RtfReader.h"
#include "vector/objects/text/tests/TextTestSupport.h"

// The class library's objects come from the nothrow operator new. While
// armed, the allocation of that many bytes after `left` more of them fails
// once; every other allocation goes to the operator this one stands in
// front of. (With gcc's sanitizer that operator is in a library of its own;
// clang links it into the program, where this one cannot stand in front.)
namespace {
struct NothrowFailure {
    // Matched exactly, so allocations of other sizes neither fail nor use up the countdown.
    size_t size = 0;
    long left = -1; // not armed
} nothrowFailure;
} // namespace

#if defined(__GNUC__) && !defined(__clang__)
// Tells the tests below that a failure can be injected; without it the test that needs one is
// skipped.
#define KN_TEST_CAN_FAIL_ALLOCATIONS 1
// Default visibility keeps this definition exported even where a build hides its symbols, so calls
// from shared libraries can bind to it too.
__attribute__((visibility("default"))) void* operator new(std::size_t n, const std::nothrow_t& tag) noexcept {
    // The size is compared before the decrement, so only matching allocations count. With left = 2
    // two of them pass, taking it to 1 and then 0; the third sees 0, fails and leaves -1, which
    // disarms the failure by itself.
    if (nothrowFailure.left >= 0 && n == nothrowFailure.size && nothrowFailure.left-- == 0)
        return nullptr;
    using Next = void* (*)(std::size_t, const std::nothrow_t&) noexcept;
    // Looked up once, by the mangled name, among the libraries that come after this one in search
    // order. The `m` in that name is unsigned long, so the lookup fits only targets where size_t
    // is that type.
    static const Next next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "_ZnwmRKSt9nothrow_t"));
    return next(n, tag);
}
#endif

namespace {

using texttest::Font;

const char* const kFace = "DejaVu Sans";

// Binary mode keeps CR, LF and 0x1A as given. The stream is a temporary that closes at the end of
// its statement, so the file is complete before its path is returned. A second call with the same
// name replaces the first file.
std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = kntest::RootFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::vector<UINT> Codes(CObjText& o) {
    std::vector<UINT> codes;
    for (int i = 0; i < o.fnGetText()->fnGetCharNo(); ++i)
        codes.push_back(o.fnGetText()->fnGetChar(i)->fnGetCode());
    return codes;
}

// The import gives 1 for a file read to its end, even an empty one, and 0 when nothing could be
// taken in. The next test covers 2, a part read.
TEST(PlainTextImport, FilesBecomeCharactersInOneFont) {
    // 1020 + 3 single-byte characters put 0xC3 at offset 1023 and 0xA9 at offset 1024. The 1025
    // bytes must give 1024 characters, so the reader has to carry the first half over to the next
    // chunk.
    std::string cafe = std::string(1020, 'x') + "caf\xC3\xA9"; // the é's two bytes straddle byte 1024
    std::string longText(1500, 'y');
    struct Case {
        const char* what;
        // Some literals are split right after an escape, as in "AB\x1A" "CD", because a
        // hexadecimal escape would also swallow the letters C and D.
        std::string bytes;
        std::vector<UINT> head; // the first codes
        size_t count;
    } cases[] = {
        {"line break", "AB\n", {'A', 'B', 13}, 3},
        {"CR LF reads as one carriage return", "A\r\nB", {'A', 13, 'B'}, 3},
        {"Ctrl-Z ends the text", "AB\x1A" "CD", {'A', 'B'}, 2},
        {"0xFF reads on", "A\xFF" "B", {'A', 0xFF, 'B'}, 3},
        {"1500 bytes in two chunks", longText, {'y'}, 1500},
        {"a UTF-8 sequence across the chunk boundary", cafe, {'x'}, 1024},
        {"an empty file", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CObjText o;
        EXPECT_EQ(o.fnTextFileToObject(Write("t.txt", c.bytes).c_str(), Font(kFace, 12.0), nullptr), 1);
        std::vector<UINT> codes = Codes(o);
        // The size has to stop the test when it is wrong, as the loop below indexes the codes
        // without checking.
        ASSERT_EQ(codes.size(), c.count);
        for (size_t i = 0; i < c.head.size(); ++i)
            EXPECT_EQ(codes[i], c.head[i]) << i;
        if (c.bytes == cafe)
            EXPECT_EQ(codes.back(), 0xE9u);
    }
    CObjText o;
    EXPECT_EQ(o.fnTextFileToObject((kntest::RootFolder() + "/none.txt").c_str(), Font(kFace, 12.0), nullptr), 0);
    // In a font that is not here no character can be made: the import
    // failed, it did not complete.
    CObjText missing;
    // The file itself is readable here, so the 0 comes from the font alone.
    EXPECT_EQ(missing.fnTextFileToObject(Write("m.txt", "AB\n").c_str(), Font("NoSuchFace Pro", 12.0), nullptr), 0);
    EXPECT_EQ(missing.fnGetText()->fnGetCharNo(), 0);
}

TEST(PlainTextImport, AnInsertionThatFailsAfterTheFirstChunkGivesAPartRead) {
#ifndef KN_TEST_CAN_FAIL_ALLOCATIONS
    GTEST_SKIP() << "allocation failures cannot be injected in this build";
#else
    const std::string path = Write("long.txt", std::string(1500, 'y'));
    CObjText o;
    // The 1034th character cannot be made: 10 characters into the second
    // chunk, whose insertion then fails and ends the reading.
    nothrowFailure = NothrowFailure{sizeof(CzChar), 1033};
    const int result = o.fnTextFileToObject(path.c_str(), Font(kFace, 12.0), nullptr);
    // Must be read before the reset below, which sets `left` to -1 as well and would make every
    // run look as if the failure had fired.
    const bool fired = nothrowFailure.left < 0;
    // Disarmed ahead of the assertions, since ASSERT_TRUE returns early and would otherwise leave
    // a failure waiting for a later test.
    nothrowFailure = NothrowFailure{};
    ASSERT_TRUE(fired) << "the failure was not reached";
    EXPECT_EQ(result, 2);
    // The first chunk's 1024 characters stay. How many of the second chunk's remain is left open,
    // as long as the text is not complete.
    EXPECT_GE(o.fnGetText()->fnGetCharNo(), 1024);
    EXPECT_LT(o.fnGetText()->fnGetCharNo(), 1500);
    // The same failure in the first chunk: nothing went in.
    CObjText first;
    // Ten characters are made and the eleventh fails. With no earlier chunk in the text the result
    // is 0, not 2.
    nothrowFailure = NothrowFailure{sizeof(CzChar), 10};
    EXPECT_EQ(first.fnTextFileToObject(path.c_str(), Font(kFace, 12.0), nullptr), 0);
    nothrowFailure = NothrowFailure{};
#endif
}

// Leading spaces are passed over but a tab is not, the keyword must be in lower case, and an
// opening cut short does not count. A file that cannot be opened gives FALSE.
TEST(PlainTextImport, RtfFilesAreKnownByTheirOpening) {
    struct Case {
        std::string bytes;
        BOOL rtf;
    } cases[] = {
        {"{\\rtf1\\ansi hello}", TRUE},
        {"  {\\rtf1}", TRUE},
        {"{\\RTF1}", FALSE},
        {"\t{\\rtf1}", FALSE},
        {"{\\rt", FALSE},
        {"", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gfnIfRTFFile(Write("d.rtf", c.bytes).c_str()), c.rtf) << c.bytes;
    EXPECT_FALSE(gfnIfRTFFile((kntest::RootFolder() + "/none.rtf").c_str()));
}

} // namespace

// ---- RTF ---------------------------------------------------------------------------------

namespace {

// What the font callback saw, and the numbers it gave: 100 + n for the
// n-th font-table entry (the default record comes first and keeps -1).
struct FontCall {
    bool withLogFont;
    std::string face;
    int pitchAndFamily;
    int charSet;
};
// Global because the callback is handed no context of its own. The font numbers are derived from
// its size, so a test that checks them has to clear it first.
std::vector<FontCall> g_fontCalls;

void CALLBACK RecordFont(CzFont* font, LOGFONTA* lf, CDC*) {
    // A null LOGFONT marks the default record. Its font number is left alone, and only a face the
    // tests have is put in.
    if (!lf) {
        g_fontCalls.push_back({false, "", 0, 0});
        std::strncpy(font->logFont.lfFaceName, kFace, LF_FACESIZE - 1);
        return;
    }
    // One byte more than the field, so that a name filling all of lfFaceName still ends in a zero.
    char face[LF_FACESIZE + 1] = {0};
    std::memcpy(face, lf->lfFaceName, LF_FACESIZE);
    g_fontCalls.push_back({true, face, lf->lfPitchAndFamily, lf->lfCharSet});
    // The size already includes this call and the default record's, hence the 2: the first entry
    // sees 2 and gets 100, the second sees 3 and gets 101.
    font->fontNo = 100 + static_cast<int>(g_fontCalls.size()) - 2;
    // Every face becomes one the tests have.
    std::memset(font->logFont.lfFaceName, 0, LF_FACESIZE);
    std::strncpy(font->logFont.lfFaceName, kFace, LF_FACESIZE - 1);
}

// A run of characters with the font they must carry.
struct TextRun {
    std::string text; // Latin-1 bytes
    int fontNo;
    double points;
    // Defaulted so that the expected runs below name these only when they are set.
    int bold = 0, italic = 0, underline = 0;
};

// The characters of the object as runs of equal fonts.
std::vector<TextRun> Runs(CObjText& o) {
    std::vector<TextRun> runs;
    CzText* t = o.fnGetText();
    for (int i = 0; i < t->fnGetCharNo(); ++i) {
        CzFont f;
        t->fnGetChar(i)->fnGetFont(&f);
        // Narrowed to one byte, which is enough for the Latin-1 codes used here: 0xE9 becomes the
        // byte \xE9 that the expected text holds.
        char ch = static_cast<char>(t->fnGetChar(i)->fnGetCode());
        // A character joins the last run only if number, size and all three properties agree.
        // Neighbouring pieces of the file with equal fonts therefore show up as one run, and the
        // expected lists must be written that way.
        if (!runs.empty() && runs.back().fontNo == f.fontNo && runs.back().points == f.pointSize &&
            runs.back().bold == f.bold && runs.back().italic == f.italic && runs.back().underline == f.underline)
            runs.back().text += ch;
        else
            runs.push_back({std::string(1, ch), f.fontNo, f.pointSize, f.bold, f.italic, f.underline});
    }
    return runs;
}

// Comparing this text instead of the structures makes a failure print both lists. Carriage returns
// and tabs are spelt out so that they stay visible.
std::string Show(const std::vector<TextRun>& runs) {
    std::string s;
    for (const TextRun& r : runs) {
        s += "[";
        for (char c : r.text)
            s += (c == '\r' ? std::string("\\r") : c == '\t' ? std::string("\\t") : std::string(1, c));
        s += "] f" + std::to_string(r.fontNo) + " " + std::to_string(r.points) + "pt" + (r.bold ? " b" : "") +
             (r.italic ? " i" : "") + (r.underline ? " u" : "") + "\n";
    }
    return s;
}

// Hands back the reader's own result code, unlike fnRTFFileToObject, which the last test sees turn
// an unfinished document into 0.
int ReadRtf(CObjText& o, const std::string& bytes) {
    kn::TextFile file;
    EXPECT_TRUE(file.Open(Write("d.rtf", bytes).c_str()));
    return zvxReadRtf(o, file, nullptr, RecordFont);
}

// RecordFont numbers these two entries 100 and 101.
const std::string kTable = "{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times;}}";

} // namespace

TEST(RtfImport, DocumentsBecomeRunsInTheirFontsAndProperties) {
    const double kDefault = 12.0; // the size of text that names none
    const std::string long1100(1100, 'z');
    const std::string face50(50, 'F');
    struct Case {
        const char* what;
        std::string rtf;
        // 0 is a document read to its end and 1 a closing brace too many, where the text before it
        // stays. A file ending inside a group gives 3, a bad hexadecimal digit 4 and an end inside
        // a keyword 7; those three leave the object empty.
        int result;
        std::vector<TextRun> runs;
    } cases[] = {
        {"entry 1 at \\fs24 is 12 points", "{\\rtf1" + kTable + "\\f1\\fs24 Hi\\par}", 0, {{"Hi\r", 101, 12.0}}},
        {"an unknown font number takes the first entry", "{\\rtf1" + kTable + "\\f7 x}", 0,
         {{"x", 100, kDefault}}},
        {"text before a group keeps its properties", "{\\rtf1 Hello {\\b World}}", 0,
         {{"Hello ", 0, kDefault}, {"World", 0, kDefault, 1}}},
        {"a group's properties end with it, changes inside a group split it", "{\\rtf1 {\\i\\ul A}B\\b C\\b0 D}", 0,
         {{"A", 0, kDefault, 0, 1, 1}, {"B", 0, kDefault}, {"C", 0, kDefault, 1}, {"D", 0, kDefault}}},
        {"an empty font table", "{\\rtf1{\\fonttbl}\\fs30 e}", 0, {{"e", 0, 15.0}}},
        {"a starred unknown destination is skipped", "{\\rtf1 {\\*\\unknown hidden}shown}", 0,
         {{"shown", 0, kDefault}}},
        {"an unknown keyword alone is ignored", "{\\rtf1 \\unknown shown}", 0, {{"shown", 0, kDefault}}},
        {"skipped destinations", "{\\rtf1{\\info{\\title T}{\\author A}}{\\colortbl;\\red1;}{\\*\\generator G;}v}", 0,
         {{"v", 0, kDefault}}},
        {"a hexadecimal escape", "{\\rtf1 caf\\'e9}", 0, {{"caf\xE9", 0, kDefault}}},
        {"character keywords", "{\\rtf1 a\\tab\\{\\}\\\\\\ldblquote q\\rdblquote\\line b\\\nc}", 0,
         {{"a\t{}\\\"q\"\rb\rc", 0, kDefault}}},
        {"CR LF and lone line feeds are not text", "{\\rtf1 a\r\nb\nc}", 0, {{"abc", 0, kDefault}}},
        {"raw data", "{\\rtf1 \\bin2 {}x}", 0, {{"{}x", 0, kDefault}}},
        {"a 40-letter keyword is read to its end", "{\\rtf1 \\" + std::string(40, 'q') + " k}", 0,
         {{"k", 0, kDefault}}},
        {"a 30-digit parameter is read to its end", "{\\rtf1 \\b" + std::string(30, '9') + " p\\b0 q}", 0,
         {{"p", 0, kDefault, 1}, {"q", 0, kDefault}}},
        {"a face of 50 characters", "{\\rtf1{\\fonttbl{\\f3\\fmodern " + face50 + ";}}\\f3 m}", 0,
         {{"m", 100, kDefault}}},
        {"a nested group in an entry", "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial{\\*\\falt Helvetica};}}n}", 0,
         {{"n", 100, kDefault}}},
        {"an invalid hexadecimal digit", "{\\rtf1 ab\\'g0}", 4, {}},
        {"the file ends inside a group", "{\\rtf1 abc", 3, {}},
        {"a brace closes more than was opened", "{\\rtf1 abc}}", 1, {{"abc", 0, kDefault}}},
        {"a run past the buffer is read whole", "{\\rtf1 " + long1100 + "}", 0, {{long1100, 0, kDefault}}},
        {"a long run, then a bold group", "{\\rtf1 " + long1100 + "{\\b b}c}", 0,
         {{long1100, 0, kDefault}, {"b", 0, kDefault, 1}, {"c", 0, kDefault}}},
        {"the file ends inside a keyword", "{\\rtf1 abc\\par", 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_fontCalls.clear();
        CObjText o;
        EXPECT_EQ(ReadRtf(o, c.rtf), c.result);
        std::vector<TextRun> want = c.runs;
        for (TextRun& r : want)
            if (r.fontNo == 0 && c.rtf.find("fonttbl{") != std::string::npos)
                r.fontNo = 100;
        EXPECT_EQ(Show(Runs(o)), Show(want));
    }
}

TEST(RtfImport, TheCallbackMakesEachEntryFromItsFontTable) {
    g_fontCalls.clear();
    CObjText o;
    ASSERT_EQ(ReadRtf(o, "{\\rtf1{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset238 Arial;}{\\f1\\froman Times;}"
                         "{\\f2\\fmodern\\fprq3 Caf\\'e9 " + std::string(50, 'x') + ";}}\\f1 T}"),
              0);
    // One call for the default record and one for each of the three entries. It must stop the test
    // if wrong, as the records are indexed next.
    ASSERT_EQ(g_fontCalls.size(), 4u);
    EXPECT_FALSE(g_fontCalls[0].withLogFont) << "the default record first";
    EXPECT_EQ(g_fontCalls[1].face, "Arial");
    // \fswiss gives the family 0x20 and \fprq2 the variable pitch 2. The next entry names no
    // pitch, so only its family 0x10 is left.
    EXPECT_EQ(g_fontCalls[1].pitchAndFamily, 0x22);
    EXPECT_EQ(g_fontCalls[1].charSet, 238);
    EXPECT_EQ(g_fontCalls[2].face, "Times");
    EXPECT_EQ(g_fontCalls[2].pitchAndFamily, 0x10);
    // The name is cut to LF_FACESIZE - 1 = 31 characters: the five of "Caf\xE9 " and 26 of the
    // x's. The escape inside the name counts as one character.
    EXPECT_EQ(g_fontCalls[3].face, ("Caf\xE9 " + std::string(50, 'x')).substr(0, 31));
    EXPECT_EQ(g_fontCalls[3].pitchAndFamily, 0x30) << "fprq3 adds nothing";
    EXPECT_EQ(Show(Runs(o)), Show({{"T", 101, 12.0}}));
}

TEST(RtfImport, TheFileImportRelinksOnlyADocumentReadToItsEnd) {
    CObjText good;
    EXPECT_EQ(good.fnRTFFileToObject(Write("g.rtf", "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}\\fs48 Ab}").c_str(),
                                     nullptr, RecordFont),
              1);
    EXPECT_EQ(good.fnGetText()->fnGetCharNo(), 2);
    EXPECT_GT(good.fnGetGraphics()->fnGetPathNo(), 0) << "outlines built";

    CObjText bad;
    // The group is still open when the file ends, so the "Ab" already read must not reach the
    // object.
    EXPECT_EQ(bad.fnRTFFileToObject(Write("b.rtf", "{\\rtf1 Ab").c_str(), nullptr, RecordFont), 0);
    EXPECT_EQ(bad.fnGetText()->fnGetCharNo(), 0);

    CObjText none;
    EXPECT_EQ(none.fnRTFFileToObject((kntest::RootFolder() + "/none.rtf").c_str(), nullptr, RecordFont), 0);
    // Besides returning 0, a file that cannot be opened leaves an error record, compared here in
    // all four fields.
    EXPECT_EQ(texttest::LastError(), (texttest::ErrorRecord{4003, 19335, 2, 0}));
}
