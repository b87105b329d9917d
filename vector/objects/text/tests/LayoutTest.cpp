// Layout: words and lines, frames built from the real font's widths,
// placement with line spacing and alignment, edits and font changes.

#include <functional>
#include <string>

#include "vector/objects/text/tests/TextTestSupport.h"

namespace {

using texttest::Font;

const char* const kFace = "DejaVu Sans";

// The words of a text as the characters they hold (a carriage return as
// "\r"), and its lines as the words they hold.
std::vector<std::string> Words(const CzText& t) {
    std::vector<std::string> out;
    for (int i = 0; i < t.fnGetTotalWords(); ++i) {
        std::string s;
        for (int k = t.fnGetWord(i)->first; k <= t.fnGetWord(i)->last; ++k)
            s += static_cast<char>(t.fnGetChar(k)->fnGetCode());
        out.push_back(s);
    }
    return out;
}

std::vector<std::pair<int, int>> Lines(const CzText& t) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < t.fnGetTotalLines(); ++i)
        out.push_back({t.fnGetLine(i)->first, t.fnGetLine(i)->last});
    return out;
}

// The widths of the words of a string in a point text of the test font.
std::vector<double> WordWidths(const char* s) {
    CzText t(CPointd(0, 0), TXT_ALIGN_LEFT, 100, 0);
    EXPECT_EQ(t.fnInsertString(s, Font(kFace, 24.0), 0, nullptr), 1);
    std::vector<double> w;
    for (int i = 0; i < t.fnGetTotalWords(); ++i)
        w.push_back(t.fnGetWordWidth(i));
    return w;
}

TEST(Layout, WordsAndLines) {
    struct Case {
        const char* what;
        const char* text;
        // The frame's width from the text's word widths; none for a point text.
        std::function<double(const std::vector<double>&)> frameWidth;
        std::vector<std::string> words;
        std::vector<std::pair<int, int>> lines;
    };
    const Case cases[] = {
        {"carriage return and line feed", "ab\r\ncd", nullptr, {"ab", "\r", "cd"}, {{0, 1}, {2, 2}}},
        {"a lone line feed stays", "a\nb", nullptr, {"a\nb"}, {{0, 0}}},
        {"one line per carriage return", "ab\rcd\r", nullptr, {"ab", "\r", "cd", "\r"}, {{0, 1}, {2, 3}}},
        {"carriage returns alone", "\r\r\r", nullptr, {"\r", "\r", "\r"}, {{0, 0}, {1, 1}, {2, 2}}},
        {"only a line feed right after a carriage return goes",
         "a\r\r\n\nb",
         nullptr,
         {"a", "\r", "\r", "\nb"},
         {{0, 1}, {2, 2}, {3, 3}}},
        {"a frame of two words",
         "wide bbb",
         [](const std::vector<double>& w) { return w[0] + w[1]; },
         {"wide", " ", "bbb"},
         {{0, 1}, {2, 2}}},
        {"a frame just too narrow",
         "wide bbb",
         [](const std::vector<double>& w) { return w[0] + w[1] - 1e-3; },
         {"wide", " ", "bbb"},
         {{0, 0}, {1, 2}}},
        {"a word wider than the frame",
         "widest abcd",
         [](const std::vector<double>& w) { return w[0] / 2; },
         {"widest", " ", "abcd"},
         {{0, 0}, {1, 1}, {2, 2}}},
        {"a wide word with its carriage return",
         "widest\rab",
         [](const std::vector<double>& w) { return w[0] / 2; },
         {"widest", "\r", "ab"},
         {{0, 1}, {2, 2}}},
        {"tabs make words of their own", "a\t\tb", nullptr, {"a", "\t\t", "b"}, {{0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CzText> t;
        if (c.frameWidth) {
            const double w = c.frameWidth(WordWidths(c.text));
            t = std::make_unique<CzText>(CRectd(10, 20, 10 + w, 500), TXT_ALIGN_LEFT, 100, 0);
        } else {
            t = std::make_unique<CzText>(CPointd(10, 20), TXT_ALIGN_LEFT, 100, 0);
        }
        ASSERT_EQ(t->fnInsertString(c.text, Font(kFace, 24.0), 0, nullptr), 1);
        EXPECT_EQ(Words(*t), c.words);
        EXPECT_EQ(Lines(*t), c.lines);
        // A line's width leaves out the carriage return that ends it.
        for (int i = 0; i < t->fnGetTotalLines(); ++i) {
            const CzLine* line = t->fnGetLine(i);
            double w = 0;
            for (int k = line->first; k <= line->last; ++k)
                if (!(k == line->last && Words(*t)[k] == "\r" && k > line->first))
                    w += t->fnGetWordWidth(k);
            EXPECT_NEAR(line->width, w, 1e-9) << i;
        }
    }
}

TEST(Layout, PlacementSpacingAndAlignment) {
    // Line spacing 150: the second baseline lies a1 + d1 + a2 + 0.5 (a2 + d2)
    // below the top, the first at a1.
    CzText t(CPointd(10, 20), TXT_ALIGN_LEFT, 150, 0);
    ASSERT_EQ(t.fnInsertString("Ab\r", Font(kFace, 12.0), 0, nullptr), 1);
    ASSERT_EQ(t.fnInsertString("cd", Font(kFace, 30.0), 3, nullptr), 1);
    ASSERT_EQ(t.fnGetTotalLines(), 2);
    const CzLine* l1 = t.fnGetLine(0);
    const CzLine* l2 = t.fnGetLine(1);
    EXPECT_NEAR(t.fnGetChar(0)->fnGetBasePoint().y, 20 + l1->ascent, 1e-9);
    EXPECT_NEAR(t.fnGetChar(3)->fnGetBasePoint().y,
                20 + l1->ascent + l1->descent + l2->ascent + 0.5 * (l2->ascent + l2->descent), 1e-9);
    EXPECT_NEAR(t.fnGetChar(0)->fnGetBasePoint().x, 10, 1e-9);
    EXPECT_NEAR(t.fnGetChar(1)->fnGetBasePoint().x, 10 + t.fnGetChar(0)->fnGetAdvance(), 1e-9);

    // Centre alignment in a point text centres every line on the widest.
    CzText centred(CPointd(10, 20), TXT_ALIGN_CENTER, 100, 0);
    ASSERT_EQ(centred.fnInsertString("i\rWWWW\rmm", Font(kFace, 12.0), 0, nullptr), 1);
    const double widest = centred.fnGetLineWidth(1);
    for (int i = 0; i < 3; ++i) {
        const CzChar* first = centred.fnGetChar(centred.fnGetWord(centred.fnGetLine(i)->first)->first);
        EXPECT_NEAR(first->fnGetBasePoint().x, 10 + (widest - centred.fnGetLineWidth(i)) / 2, 1e-9) << i;
    }
    // Right alignment in a frame ends every line at the frame's right.
    CzText right(CRectd(0, 0, 300, 100), TXT_ALIGN_RIGHT, 100, 0);
    ASSERT_EQ(right.fnInsertString("abc", Font(kFace, 12.0), 0, nullptr), 1);
    const CzChar* c = right.fnGetChar(2);
    EXPECT_NEAR(c->fnGetBasePoint().x + c->fnGetAdvance(), 300, 1e-9);
}

TEST(Layout, EditsKeepTheLayout) {
    CzText t(CPointd(0, 0), TXT_ALIGN_LEFT, 100, 0);
    ASSERT_EQ(t.fnInsertString("0123456789", Font(kFace, 12.0), 0, nullptr), 1);
    ASSERT_EQ(t.fnDeleteString(5, 5), 1);
    EXPECT_EQ(texttest::Utf8(t), "012346789");
    ASSERT_EQ(t.fnDeleteString(7, 2), 1);
    EXPECT_EQ(texttest::Utf8(t), "019");
    EXPECT_NEAR(t.fnGetChar(2)->fnGetBasePoint().x,
                t.fnGetChar(0)->fnGetAdvance() + t.fnGetChar(1)->fnGetAdvance(), 1e-9);
    c32ResetDLLErrInfo();
    EXPECT_EQ(t.fnDeleteChar(3), 0);
    EXPECT_EQ(texttest::LastError(), (texttest::ErrorRecord{3200, 19344, 3, 0}));
    ASSERT_EQ(t.fnInsertChar('x', Font(kFace, 12.0), 1, 3, nullptr, 0), 1);
    EXPECT_EQ(texttest::Utf8(t), "0xxx19");
    EXPECT_EQ(t.fnIsPathsValid(), 0);
    ASSERT_EQ(t.fnGetPath(nullptr), 1);
    EXPECT_EQ(t.fnIsPathsValid(), 1);
    for (int i = 0; i < t.fnGetCharNo(); ++i)
        EXPECT_GT(t.fnGetChar(i)->fnGetPaths()->fnGetPathNo(), 0) << i;

    // "café" in UTF-8 is four characters; a byte that is no UTF-8 is Latin-1.
    CzText cafe(CPointd(0, 0), TXT_ALIGN_LEFT, 100, 0);
    ASSERT_EQ(cafe.fnInsertString("caf\xC3\xA9 \xE9\x81@", Font(kFace, 12.0), 0, nullptr), 1);
    ASSERT_EQ(cafe.fnGetCharNo(), 8);
    EXPECT_EQ(cafe.fnGetChar(3)->fnGetCode(), 0xE9u);
    EXPECT_EQ(cafe.fnGetChar(5)->fnGetCode(), 0xE9u);
    // With no double-byte code page, 0x81 and '@' stay two characters.
    EXPECT_EQ(cafe.fnGetChar(6)->fnGetCode(), 0x81u);
    EXPECT_EQ(cafe.fnGetChar(7)->fnGetCode(), static_cast<UINT>('@'));

    // A font that is not here makes no character: the insertion fails and
    // the text stays as it was.
    EXPECT_EQ(cafe.fnInsertString("xy", Font("NoSuchFace Pro", 12.0), 2, nullptr), 0);
    EXPECT_EQ(cafe.fnGetCharNo(), 8);
    EXPECT_EQ(cafe.fnInsertString("", Font(kFace, 12.0), 2, nullptr), 1) << "nothing to insert is no failure";
}

// Every record and base point of a text against the same characters typeset
// from nothing.
void ExpectSameLayout(CzText& t) {
    CzText fresh;
    ASSERT_EQ(fresh.fnCopy(&t), 1);
    ASSERT_EQ(fresh.fnTypeset(0), 1);
    ASSERT_EQ(t.fnGetTotalWords(), fresh.fnGetTotalWords());
    for (int i = 0; i < t.fnGetTotalWords(); ++i) {
        const CzWord *a = t.fnGetWord(i), *b = fresh.fnGetWord(i);
        EXPECT_TRUE(a->first == b->first && a->last == b->last && a->width == b->width &&
                    a->ascent == b->ascent && a->descent == b->descent)
            << "word " << i;
    }
    ASSERT_EQ(t.fnGetTotalLines(), fresh.fnGetTotalLines());
    for (int i = 0; i < t.fnGetTotalLines(); ++i) {
        const CzLine *a = t.fnGetLine(i), *b = fresh.fnGetLine(i);
        EXPECT_TRUE(a->first == b->first && a->last == b->last && a->width == b->width &&
                    a->ascent == b->ascent && a->descent == b->descent)
            << "line " << i;
    }
    for (int i = 0; i < t.fnGetCharNo(); ++i) {
        EXPECT_EQ(t.fnGetChar(i)->fnGetBasePoint(), fresh.fnGetChar(i)->fnGetBasePoint())
            << "character " << i;
        EXPECT_EQ(t.fnGetChar(i)->fnGetKernBefore(), fresh.fnGetChar(i)->fnGetKernBefore())
            << "character " << i;
    }
    EXPECT_EQ(t.fnGetBoundingRect(), fresh.fnGetBoundingRect());
}

TEST(Layout, EditsLayOutAsAWholeTypesetting) {
    // A keystroke lays out again only from the word before it: the result is
    // the whole typesetting's, wherever the edit falls (a word joining the
    // line above, a line breaking anew, kerned pairs made and split).
    const CzFont font = Font(kFace, 24.0), big = Font(kFace, 40.0);
    const struct {
        const char* what;
        TextAlign align;
        std::function<int(CzText&)> edit;
    } cases[] = {
        {"typing at the end", TXT_ALIGN_LEFT,
         [&](CzText& t) { return t.fnInsertChar('V', font, t.fnGetCharNo(), 1, nullptr, 1); }},
        {"a space at the end", TXT_ALIGN_LEFT,
         [&](CzText& t) { return t.fnInsertChar(' ', font, t.fnGetCharNo(), 1, nullptr, 1); }},
        {"an A before a V", TXT_ALIGN_LEFT,
         [&](CzText& t) { return t.fnInsertChar('A', font, 9, 1, nullptr, 1); }},
        {"a larger letter in the second line", TXT_ALIGN_LEFT,
         [&](CzText& t) { return t.fnInsertChar('W', big, 30, 1, nullptr, 1); }},
        {"the first word of line two shortened", TXT_ALIGN_LEFT,
         [&](CzText& t) { return t.fnDeleteString(26, 30); }},
        {"a carriage return in the middle", TXT_ALIGN_LEFT,
         [&](CzText& t) { return t.fnInsertChar('\r', font, 14, 1, nullptr, 1); }},
        {"a carriage return deleted", TXT_ALIGN_LEFT, [&](CzText& t) { return t.fnDeleteChar(42); }},
        {"the first character deleted", TXT_ALIGN_LEFT, [&](CzText& t) { return t.fnDeleteChar(0); }},
        {"a word removed, centred", TXT_ALIGN_CENTER, [&](CzText& t) { return t.fnDeleteString(4, 10); }},
        {"typing at the end, right aligned", TXT_ALIGN_RIGHT,
         [&](CzText& t) { return t.fnInsertChar('y', font, t.fnGetCharNo(), 3, nullptr, 0); }},
        {"characters deleted without layout, then typing", TXT_ALIGN_LEFT,
         [&](CzText& t) {
             t.fnDeleteCharNodes(3, 20);
             return t.fnInsertChar('k', font, 2, 1, nullptr, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CzText t(CRectd(10, 20, 330, 2000), c.align, 120, 1);
        ASSERT_EQ(
            t.fnInsertString("AVATAR WAVE To Vienna, Yellow\r\nKinovia titles wave away", font, 0, nullptr),
            1);
        ASSERT_GT(t.fnGetTotalLines(), 3);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(c.edit(t), 1);
            ExpectSameLayout(t);
        }
    }

    // The first word of a line cut short joins the line above.
    CzText t(CRectd(0, 0, 1000, 2000), TXT_ALIGN_LEFT, 100, 1);
    ASSERT_EQ(t.fnInsertString("AVATAR WAVE", font, 0, nullptr), 1);
    const double room = t.fnGetWordWidth(0) + t.fnGetWordWidth(1) + t.fnGetChar(7)->fnGetAdvance() + 1;
    ASSERT_EQ(t.fnSetFrame(CRectd(0, 0, room, 2000)), 1);
    ASSERT_EQ(t.fnGetTotalLines(), 2);
    ASSERT_EQ(t.fnDeleteString(8, 10), 1);
    EXPECT_EQ(t.fnGetTotalLines(), 1);
    ExpectSameLayout(t);
}

TEST(Layout, BoldAloneKeepsFacesAndSizes) {
    CzText t(CPointd(0, 0), TXT_ALIGN_LEFT, 100, 0);
    ASSERT_EQ(t.fnInsertString("ab", Font(kFace, 12.0), 0, nullptr), 1);
    ASSERT_EQ(t.fnInsertString("cd", Font("Liberation Sans", 20.0, 0, 1), 2, nullptr), 1);
    CzFont bold;
    bold.fontNo = -1;
    bold.pointSize = 0;
    bold.bold = 1;
    bold.italic = bold.underline = bold.strikeOut = -1;
    ASSERT_EQ(t.fnSetFont(bold, 1, 2, nullptr, 1), 1);
    struct Want {
        const char* face;
        double points;
        int bold, italic;
    };
    const Want want[] = {
        {kFace, 12, 0, 0}, {kFace, 12, 1, 0}, {"Liberation Sans", 20, 1, 1}, {"Liberation Sans", 20, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        CzFont f;
        t.fnGetChar(i)->fnGetFont(&f);
        EXPECT_STREQ(f.logFont.lfFaceName, want[i].face) << i;
        EXPECT_EQ(f.pointSize, want[i].points) << i;
        EXPECT_EQ(f.bold, want[i].bold) << i;
        EXPECT_EQ(f.italic, want[i].italic) << i;
    }
    // The common font of the range: what differs is unspecified.
    CzFont common;
    ASSERT_EQ(t.fnGetTextFont(&common, 0, 3), 1);
    EXPECT_STREQ(common.logFont.lfFaceName, "");
    EXPECT_EQ(common.fontNo, -1);
    EXPECT_EQ(common.pointSize, 0.0);
    EXPECT_EQ(common.bold, -1);
    EXPECT_EQ(common.italic, -1);
    EXPECT_EQ(common.underline, 0);
    ASSERT_EQ(t.fnGetTextFont(&common, 1, 1), 1);
    EXPECT_STREQ(common.logFont.lfFaceName, kFace);
    EXPECT_EQ(common.bold, 1);
}

TEST(Layout, FrameActionWithinToleranceDoesNotTypeset) {
    const CRectd frame(0, 0, 400, 400);
    CzText t(frame, TXT_ALIGN_LEFT, 100, 0);
    ASSERT_EQ(t.fnInsertString("a\rb", Font(kFace, 12.0), 0, nullptr), 1);
    const double y = t.fnGetChar(2)->fnGetBasePoint().y;
    // Line spacing changed without layout: a typeset would move line two.
    textStyle style{TXT_ALIGN_LEFT, 300, 0, frame, 100, 1};
    ASSERT_EQ(t.fnSetTextAction(TXT_ACTION_ALL, style), 1);
    style.frame = CRectd(5e-7, -5e-7, 400 + 5e-7, 400);
    ASSERT_EQ(t.fnSetTextAction(TXT_ACTION_FRAME, style), 1);
    EXPECT_EQ(t.fnGetChar(2)->fnGetBasePoint().y, y);
    style.frame = CRectd(0, 0, 400, 401);
    ASSERT_EQ(t.fnSetTextAction(TXT_ACTION_FRAME, style), 1);
    EXPECT_GT(t.fnGetChar(2)->fnGetBasePoint().y, y + 10);
    // An inverted frame is refused.
    c32ResetDLLErrInfo();
    style.frame = CRectd(10, 0, 0, 10);
    EXPECT_EQ(t.fnSetTextAction(TXT_ACTION_FRAME, style), 0);
    EXPECT_EQ(texttest::LastError(), (texttest::ErrorRecord{3200, 19344, 7, 0}));
}

} // namespace
