// Queries of a laid-out text, copies and scaling, and the stored forms with
// their hostile variants.

#include <cmath>
#include <cstring>

#include "platform/mfc/CException.h"
#include "vector/objects/text/tests/TextTestSupport.h"

namespace {

using mfctest::Bytes;
using texttest::ErrorRecord;
using texttest::Font;
using texttest::LastError;

const char* const kFace = "DejaVu Sans";

// Positions of the parts of a stored text record.
constexpr size_t kHeader = 96;
// A character record is 2 bytes of code, 96 of font description and 16 for the base point. The
// face name sits 60 bytes into the description, which gives the offsets 2 + 60 and 2 + 96 used
// below.
constexpr size_t kChar = 114;
// A word record starts with the index of its first character, followed at + 4 by that of its last.
constexpr size_t kWord = 32;
// A line names words, not characters: the index of its last word is at + 4.
constexpr size_t kLine = 40;
// Three 4-byte counts at 84, 88 and 92 end exactly where the character records begin.
constexpr size_t kCountsAt = 84; // C, W, L

// The byte form also serves as the equality test for whole texts in the storage tests.
Bytes Record(const CzText& t) {
    return mfctest::Store([&](CArchive& ar) { ar << t; });
}

// Overwrites four bytes in the machine's own byte order. Nothing checks the range, so at + 4 must
// not exceed the size of b.
void PutU32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
void PutI32(Bytes& b, size_t at, int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// Reads a text record; the archive exception's cause, or -1 for none.
int ReadText(const Bytes& b, CzText& t) {
    return mfctest::LoadCause(b, [&](CArchive& ar) { ar >> t; });
}

TEST(Queries, LinesPositionsAndBlanks) {
    CzText t(CPointd(10, 20), TXT_ALIGN_LEFT, 100, 0);
    ASSERT_EQ(t.fnInsertString("ab\r\ncde", Font(kFace, 12.0), 0, nullptr), 1);
    int line = -1;
    ASSERT_EQ(t.fnWhichLine(&line, t.fnGetCharNo()), 1);
    EXPECT_EQ(line, 1);
    ASSERT_EQ(t.fnWhichLine(&line, 2), 1);
    EXPECT_EQ(line, 0); // the carriage return ends line 0
    // Clears the record, so that the one read below can only come from the failing call.
    c32ResetDLLErrInfo();
    EXPECT_EQ(t.fnWhichLine(&line, -1), 0);
    EXPECT_EQ(LastError(), (ErrorRecord{3200, 19344, 9, 0}));

    // Left of a line: its first index; right of it: its last + 0.5.
    const CzChar* c = t.fnGetChar(3);
    const double y = c->fnGetBasePoint().y - 2;
    float pos = -1;
    ASSERT_EQ(t.fnHitTestChar(&pos, CPointd(0, y), 0), 1);
    EXPECT_EQ(pos, 3.0f);
    ASSERT_EQ(t.fnHitTestChar(&pos, CPointd(1000, y), 0), 1);
    EXPECT_EQ(pos, 5.5f);
    // Inside a character: before or after it by its halves.
    ASSERT_EQ(t.fnHitTestChar(&pos, CPointd(c->fnGetBasePoint().x + c->fnGetAdvance() * 0.4, y), 0), 1);
    EXPECT_EQ(pos, 3.0f);
    ASSERT_EQ(t.fnHitTestChar(&pos, CPointd(c->fnGetBasePoint().x + c->fnGetAdvance() * 0.6, y), 0), 1);
    EXPECT_EQ(pos, 3.5f);
    // With the rectangle test, a point outside the text is no hit.
    EXPECT_EQ(t.fnHitTestChar(&pos, CPointd(1000, y), 1), 0);

    double h = 0;
    ASSERT_EQ(t.fnGetLineHeight(&h, 1), 1);
    EXPECT_NEAR(h, c->fnGetAscent() + c->fnGetDescent(), 1e-9);
    c32ResetDLLErrInfo();
    // With two lines, 2 is the first index too large. The ascent and descent queries leave
    // different records, and the second replaces the first without a reset in between.
    EXPECT_EQ(t.fnGetLineAscent(&h, 2), 0);
    EXPECT_EQ(LastError(), (ErrorRecord{3200, 19344, 11, 0}));
    EXPECT_EQ(t.fnGetLineDescent(&h, -1), 0);
    EXPECT_EQ(LastError(), (ErrorRecord{1001, 19344, 12, 1}));
    // The exception is thrown as a pointer and has to be released with Delete. Rethrowing an int
    // after that lets EXPECT_THROW match by type without leaking the object.
    EXPECT_THROW(
        {
            try {
                t.fnGetWord(99);
            } catch (CMemoryException* e) {
                e->Delete();
                throw 1;
            }
        },
        int);

    CzText blanks(CPointd(0, 0), TXT_ALIGN_LEFT, 100, 0);
    ASSERT_EQ(blanks.fnInsertString(" \t\r ", Font(kFace, 12.0), 0, nullptr), 1);
    EXPECT_EQ(blanks.fnHasValidChars(), 0);
    EXPECT_EQ(t.fnHasValidChars(), 1);
}

TEST(Queries, ClearLeadSpaceAndFakeResize) {
    // The fractional origin makes the rounding of the new frame corner visible.
    CzText t(CPointd(10.3, 20.6), TXT_ALIGN_LEFT, 100, 0);
    ASSERT_EQ(t.fnInsertString("   abc", Font(kFace, 12.0), 0, nullptr), 1);
    // Taken before the call, because removing the three spaces turns character 3 into character 0.
    const CRectd cell = t.fnGetChar(3)->fnGetCharRect();
    t.fnClearLeadSpace();
    EXPECT_EQ(texttest::Utf8(t), "abc");
    EXPECT_EQ(t.fnGetFrameRect().left, std::round(cell.left));
    EXPECT_EQ(t.fnGetFrameRect().top, std::round(cell.top));
    EXPECT_NEAR(t.fnGetChar(0)->fnGetCharRect().left, std::round(cell.left), 1e-9);
    EXPECT_NEAR(t.fnGetChar(0)->fnGetCharRect().top, std::round(cell.top), 1e-9);

    CzText wide(CPointd(0, 0), TXT_ALIGN_LEFT, 100, 0);
    ASSERT_EQ(wide.fnInsertString("ab\rcd", Font(kFace, 12.0), 0, nullptr), 1);
    // Copied out first, since fnFakeResize changes the lines in place.
    std::vector<double> widths, ascents;
    for (int i = 0; i < wide.fnGetTotalLines(); ++i) {
        widths.push_back(wide.fnGetLine(i)->width);
        ascents.push_back(wide.fnGetLine(i)->ascent);
    }
    const double x = wide.fnGetChar(1)->fnGetBasePoint().x;
    ASSERT_EQ(wide.fnFakeResize(2, 1), 1);
    for (int i = 0; i < wide.fnGetTotalLines(); ++i) {
        // An exact comparison is fine here, because doubling a binary floating-point number does
        // not round.
        EXPECT_EQ(wide.fnGetLine(i)->width, 2 * widths[i]);
        EXPECT_EQ(wide.fnGetLine(i)->ascent, ascents[i]);
    }
    // The text was placed at x = 0, so this does not tell scaling about zero from scaling about
    // the text's own origin.
    EXPECT_EQ(wide.fnGetChar(1)->fnGetBasePoint().x, 2 * x);
}

// A text of three fonts, the record of which every storage test starts from.
std::unique_ptr<CzText> ThreeFonts() {
    auto t = std::make_unique<CzText>(CRectd(5, 6, 400, 300), TXT_ALIGN_CENTER, 120, 1);
    // EXPECT and not ASSERT, which can only be used in functions returning void.
    EXPECT_EQ(t->fnInsertString("Kin", Font(kFace, 12.0), 0, nullptr), 1);
    EXPECT_EQ(t->fnInsertString("o\r\nvi", Font("Liberation Sans", 18.0, 1), 3, nullptr), 1);
    // Position 7 is the end: "Kin" gives 3 characters and "o\r\nvi" 4, its CR LF counting once.
    // The result has 8, of which the last is italic and underlined.
    EXPECT_EQ(t->fnInsertString("a", Font("FreeSans", 30.0, 0, 1, 1), 7, nullptr), 1);
    return t;
}

TEST(Storage, FixedRecords) {
    // A filled font description, byte for byte.
    CzFont f = Font("DejaVu Sans", 10.5, 1, 0, 1, 0);
    // 258 is 0x0102, so its two low bytes differ and a change of byte order would show.
    f.fontNo = 258;
    f.fnCalcLogfont(nullptr);
    // Set after fnCalcLogfont, so that nothing that call computes can replace it.
    f.logFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // The raw memory of the object, so a moved field or changed padding fails the comparison too.
    const Bytes font(reinterpret_cast<const BYTE*>(&f), reinterpret_cast<const BYTE*>(&f) + sizeof f);

    // The record of "ab\r\ncd": 96 + 5 x 114 + 3 x 32 + 2 x 40 bytes.
    CzText t(CPointd(3, 4), TXT_ALIGN_LEFT, 100, 0);
    ASSERT_EQ(t.fnInsertString("ab\r\ncd", Font(kFace, 12.0), 0, nullptr), 1);
    const Bytes record = Record(t);
    // Must hold before the record is sliced, as part() does not check its fixed ranges.
    ASSERT_EQ(record.size(), 842u);
    texttest::UpdateHexFixture("font.hex", {{"CzFont: DejaVu Sans 10.5 pt bold underlined, font 258", font}});
    auto part = [&](size_t from, size_t size) {
        return Bytes(record.begin() + static_cast<long>(from),
                     record.begin() + static_cast<long>(from + size));
    };
    std::vector<std::pair<std::string, Bytes>> parts = {
        {"frameText, kerning, alignment, wSetting, lineSpacing", part(0, 20)},
        {"frameRect", part(20, 32)},
        {"boundRect", part(52, 32)},
        {"characters, words, lines", part(84, 12)}};
    const char* names[] = {"a", "b", "CR", "c", "d"};
    for (size_t i = 0; i < 5; ++i)
        parts.push_back({std::string("character ") + names[i] + ": code, font, base point",
                         part(kHeader + i * kChar, kChar)});
    for (size_t i = 0; i < 3; ++i)
        parts.push_back({"word " + std::to_string(i), part(kHeader + 5 * kChar + i * kWord, kWord)});
    for (size_t i = 0; i < 2; ++i)
        parts.push_back(
            {"line " + std::to_string(i), part(kHeader + 5 * kChar + 3 * kWord + i * kLine, kLine)});
    texttest::UpdateHexFixture("text-ab-cd.hex", parts);
    // In an update run the files were just written from these same bytes, so the comparison then
    // checks only that the hex form reads back.
    EXPECT_EQ(font, texttest::ReadHexFixture("font.hex"));
    EXPECT_EQ(record, texttest::ReadHexFixture("text-ab-cd.hex"));
}

TEST(Storage, RoundTripsAndMissingFonts) {
    auto t = ThreeFonts();
    const Bytes record = Record(*t);
    CzText back;
    ASSERT_EQ(ReadText(record, back), -1);
    EXPECT_EQ(Record(back), record);
    // Outlines are not restored by reading; fnGetPath below makes them.
    EXPECT_EQ(back.fnIsPathsValid(), 0);
    EXPECT_EQ(back.fnIsFontMissing(), 0);
    const int n = t->fnGetCharNo();
    ASSERT_EQ(back.fnGetCharNo(), 8);
    for (int i = 0; i < n; ++i) {
        CzFont a, b;
        t->fnGetChar(i)->fnGetFont(&a);
        back.fnGetChar(i)->fnGetFont(&b);
        EXPECT_TRUE(a == b) << i;
        EXPECT_EQ(back.fnGetChar(i)->fnGetBasePoint(), t->fnGetChar(i)->fnGetBasePoint());
        EXPECT_EQ(back.fnGetChar(i)->fnGetAdvance(), t->fnGetChar(i)->fnGetAdvance());
    }
    ASSERT_EQ(back.fnGetPath(nullptr), 1);
    EXPECT_GT(back.fnGetChar(7)->fnGetPaths()->fnGetPathNo(), 1); // the glyph and its underline

    // Every font gone from this machine: the characters stay, marked, and
    // keep their descriptions for the next save.
    Bytes missing = record;
    // The 15 bytes are 14 letters and the terminator. The rest of the 32-byte name field keeps its
    // old content, which the next save must return as well.
    for (int i = 0; i < n; ++i)
        std::memcpy(missing.data() + kHeader + i * kChar + 2 + 60, "NoSuchFace Pro\0", 15);
    CzText gone;
    ASSERT_EQ(ReadText(missing, gone), -1);
    ASSERT_EQ(gone.fnGetCharNo(), n);
    EXPECT_EQ(gone.fnIsFontMissing(), 1);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(gone.fnGetChar(i)->fnIsFontMissing(), 1) << i;
    // The saved name is the missing one, not that of whatever font took its place.
    EXPECT_EQ(Record(gone), missing);
    EXPECT_EQ(gone.fnGetPath(nullptr), 1);

    // Base points read back exactly, also those within a hair of where a
    // new character starts.
    Bytes nearOrigin = record;
    // 2.5e-308 lies just above the smallest normal double, so a comparison with any practical
    // tolerance would take it for zero.
    const double hair[2] = {0.0, 2.5e-308};
    std::memcpy(nearOrigin.data() + kHeader + 2 + 96, hair, sizeof hair);
    CzText near;
    ASSERT_EQ(ReadText(nearOrigin, near), -1);
    EXPECT_EQ(near.fnGetChar(0)->fnGetBasePoint(), CPointd(0.0, 2.5e-308));
    EXPECT_EQ(Record(near), nearOrigin);

    // Cut short after its counts, or anywhere in the records: the archive's
    // end of file.
    for (size_t cut : {size_t(96), size_t(96 + 114 + 50), record.size() - 1}) {
        CzText cutShort;
        EXPECT_EQ(ReadText(Bytes(record.begin(), record.begin() + static_cast<long>(cut)), cutShort),
                  CArchiveException::endOfFile)
            << cut;
    }
}

TEST(Storage, HostileRecords) {
    auto t = ThreeFonts();
    const Bytes good = Record(*t);
    const uint32_t C = static_cast<uint32_t>(t->fnGetCharNo()),
                   W = static_cast<uint32_t>(t->fnGetTotalWords()),
                   L = static_cast<uint32_t>(t->fnGetTotalLines());
    // With 8 characters the words start at 96 + 8 x 114 = 1008.
    const size_t words = kHeader + C * kChar, lines = words + W * kWord;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> patch;
        bool refused; // an archive exception; otherwise the text is typeset again
    };
    // Impossible counts have to be refused. Damage to the words and lines only costs the stored
    // layout, since the characters are enough to rebuild it.
    const Case cases[] = {
        {"2^31 characters", [&](Bytes& b) { PutU32(b, kCountsAt, 0x80000000u); }, true},
        {"2^31 words", [&](Bytes& b) { PutU32(b, kCountsAt + 4, 0x80000000u); }, true},
        {"2^31 lines", [&](Bytes& b) { PutU32(b, kCountsAt + 8, 0x80000000u); }, true},
        {"all counts 0xFFFFFFFF",
         [&](Bytes& b) {
             for (int k = 0; k < 3; ++k)
                 PutU32(b, kCountsAt + 4 * k, 0xFFFFFFFFu);
         },
         true},
        {"a word past the characters", [&](Bytes& b) { PutI32(b, words + (W - 1) * kWord + 4, 99); }, false},
        {"a negative word index", [&](Bytes& b) { PutI32(b, words, -5); }, false},
        {"overlapping words", [&](Bytes& b) { PutI32(b, words + kWord, 0); }, false},
        {"a gap between words", [&](Bytes& b) { PutI32(b, words + kWord, 2); }, false},
        {"a line naming words past W", [&](Bytes& b) { PutI32(b, lines + (L - 1) * kLine + 4, 1000); },
         false},
        {"a line before its first word", [&](Bytes& b) { PutI32(b, lines + 4, -1); }, false},
        {"a face name without terminator",
         [&](Bytes& b) { std::memset(b.data() + kHeader + 2 + 60, 'Q', 32); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case patches a fresh copy, so the damage does not add up.
        Bytes b = good;
        c.patch(b);
        CzText back;
        const int cause = ReadText(b, back);
        if (c.refused) {
            EXPECT_NE(cause, -1);
            continue;
        }
        ASSERT_EQ(cause, -1);
        // The layout is the characters' own again.
        ASSERT_EQ(back.fnGetCharNo(), static_cast<int>(C));
        // An assertion, because the lookups below need at least one word.
        ASSERT_GT(back.fnGetTotalWords(), 0);
        EXPECT_EQ(back.fnGetWord(0)->first, 0);
        EXPECT_EQ(back.fnGetWord(back.fnGetTotalWords() - 1)->last, static_cast<int>(C) - 1);
        EXPECT_EQ(back.fnGetLine(back.fnGetTotalLines() - 1)->last, back.fnGetTotalWords() - 1);
        // Together with the two ends checked above, this shows that the words cover the characters
        // 0 to 7 without gap or overlap.
        for (int i = 1; i < back.fnGetTotalWords(); ++i)
            EXPECT_EQ(back.fnGetWord(i)->first, back.fnGetWord(i - 1)->last + 1);
    }
    // The unterminated face is the first 31 characters of it.
    Bytes b = good;
    std::memset(b.data() + kHeader + 2 + 60, 'Q', 32);
    CzText back;
    ASSERT_EQ(ReadText(b, back), -1);
    CzFont f;
    back.fnGetChar(0)->fnGetFont(&f);
    // Building the string needs a terminator within the field, so the reader must have put one at
    // index 31.
    EXPECT_EQ(std::string(f.logFont.lfFaceName), std::string(31, 'Q'));
}

TEST(Storage, CopyKeepsEverything) {
    auto t = ThreeFonts();
    CzText copy;
    ASSERT_EQ(copy.fnCopy(t.get()), 1);
    EXPECT_EQ(Record(copy), Record(*t));
    // Unlike a text read from an archive, a copy has its outlines at once.
    EXPECT_EQ(copy.fnIsPathsValid(), 1);
    EXPECT_EQ(copy.fnGetChar(0)->fnGetPaths()->fnGetPathNo(), t->fnGetChar(0)->fnGetPaths()->fnGetPathNo());
    // The same pointer: font objects are shared between the texts, not duplicated.
    EXPECT_EQ(copy.fnGetChar(0)->fnGetFontObj(), t->fnGetChar(0)->fnGetFontObj());
    // Destroys the source first, so that the checks below depend on the copy alone.
    t.reset();
    // The copy holds its own references to the fonts.
    EXPECT_GE(gfnGetFontPool()->fnGetFontNo(), 3);
    EXPECT_EQ(copy.fnGetPath(nullptr), 1);
}

} // namespace
