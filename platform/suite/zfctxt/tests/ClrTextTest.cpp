// The coloured text's archive record read back from bytes laid out by hand.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "platform/suite/zfctxt/ClrText.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds archive records byte by byte, low byte first, and reads them back through a CArchive over
// memory. The Put functions append single values, Record assembles a whole text from them and can
// claim false counts, and Read turns the outcome into a plain number the tests compare. One test
// follows a good record through to the font bytes; the other feeds damaged ones to a text that
// already has content.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutDouble(Bytes& b, double d) {
    uint8_t raw[8];
    std::memcpy(raw, &d, 8);
    b.insert(b.end(), raw, raw + 8);
}
// Places the fields by their offsets in a LOGFONTA: the height at 0 and the face name at 28.
// Copying at most 31 characters into the zeroed buffer keeps the name terminated.
void PutFont(Bytes& b, const char* face, int32_t height, double points) {
    uint8_t lf[60] = {};
    std::memcpy(lf, &height, 4);
    std::strncpy(reinterpret_cast<char*>(lf + 28), face, 31);
    b.insert(b.end(), lf, lf + 60);
    PutDouble(b, points);
}

// Layout (kerning, align, word, line), then fonts, then characters.
Bytes Record(uint32_t version, int align, const std::vector<std::pair<const char*, double>>& fonts,
             const std::vector<std::pair<uint16_t, uint16_t>>& chars, uint32_t fontCount = ~0u,
             uint32_t charCount = ~0u) {
    Bytes b;
    Put32(b, version);
    // The negative word spacing checks that the sign survives being stored as a DWORD.
    for (int v : {3, align, -2, 7})
        Put32(b, uint32_t(v));
    // ~0u stands for the true count; any other number is written as given, even if the data does
    // not match. A count of 0xFFFFFFFF therefore cannot be forced, and the test below passes
    // 0xFFFFFFFE.
    Put32(b, fontCount == ~0u ? uint32_t(fonts.size()) : fontCount);
    for (auto& [face, points] : fonts)
        PutFont(b, face, -16, points);
    Put32(b, charCount == ~0u ? uint32_t(chars.size()) : charCount);
    for (auto& [code, font] : chars) {
        Put16(b, code);
        Put16(b, font);
    }
    return b;
}

// Reads the record; the archive's exception cause, or -1 when none came.
// `after` receives what follows the record (a DWORD), to show that exactly
// the record was consumed.
int Read(Bytes bytes, CzClrText& text, DWORD* after = nullptr) {
    // The bytes came in by value, so the marker does not alter the caller's record, and the buffer
    // outlives the file and archive that read from it.
    if (after)
        Put32(bytes, 0xC0FFEE);
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    try {
        ar >> text;
        if (after)
            ar >> *after;
    } catch (CArchiveException* e) {
        // The cause is copied out before Delete, which frees the exception object.
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

TEST(ClrText, ReadsCharactersFontsAndLayout) {
    CzClrText text;
    DWORD after = 0;
    ASSERT_EQ(
        Read(Record(1, CZTA_RIGHT, {{"Serif", 24.5}, {"Mono", 10.0}}, {{'H', 1}, {'i', 0}, {0x8140, 1}}),
             text, &after),
        -1);
    EXPECT_EQ(after, 0xC0FFEEu);
    ASSERT_EQ(text.fnGetCharNo(), 3);
    // 'H' names font 1, so its font record further down must show "Mono" at 10 points, not the
    // first font in the table.
    EXPECT_EQ(text.fnGetChar(0)->fnGetCode(), 'H');
    EXPECT_EQ(text.fnGetChar(2)->fnGetCode(), 0x8140);
    EXPECT_EQ(text.fnGetChar(3), nullptr);
    EXPECT_EQ(text.fnGetChar(-1), nullptr);
    int k = 0, a = 0, w = 0, l = 0;
    text.fnGetKAWL(&k, &a, &w, &l);
    EXPECT_EQ(k, 3);
    EXPECT_EQ(a, CZTA_RIGHT);
    EXPECT_EQ(w, -2);
    EXPECT_EQ(l, 7);

    // The font record: the caller's mark stays, size at 8, LOGFONTA at 32,
    // the font's number at 92.
    BYTE record[CZFONTREC_SIZE] = {};
    const uint32_t mark = 0xFFFFFFFFu;
    std::memcpy(record, &mark, 4);
    ASSERT_EQ(text.fnGetChar(0)->fnGetFont(record), 1);
    uint32_t first = 0, number = 0;
    double points = 0;
    LOGFONTA lf{};
    std::memcpy(&first, record, 4);
    std::memcpy(&points, record + 8, 8);
    std::memcpy(&lf, record + 32, 60);
    std::memcpy(&number, record + 92, 4);
    EXPECT_EQ(first, mark);
    EXPECT_EQ(points, 10.0);
    EXPECT_STREQ(lf.lfFaceName, "Mono");
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(text.fnGetChar(0)->fnGetFont(nullptr), 0);
}

TEST(ClrText, DamagedRecordsRaiseAndLeaveTheTextEmpty) {
    const Bytes good = Record(1, CZTA_CENTER, {{"Sans", 12.0}}, {{'a', 0}, {'b', 0}});
    // The good record is 104 bytes long and ends in two characters of 4 bytes each. Cutting 3
    // leaves 5 bytes for a count of 2, which needs 8.
    Bytes truncated(good.begin(), good.end() - 3);
    struct Case {
        const char* name;
        Bytes bytes;
        int cause;
    } cases[] = {
        {"version 2", Record(2, 0, {{"Sans", 12.0}}, {{'a', 0}}), CArchiveException::badSchema},
        {"font number past the table", Record(1, 0, {{"Sans", 12.0}}, {{'a', 1}}),
         CArchiveException::badSchema},
        {"character without a table", Record(1, 0, {}, {{'a', 0}}), CArchiveException::badSchema},
        {"font count 0x7FFFFFFF", Record(1, 0, {{"Sans", 12.0}}, {}, 0x7FFFFFFF),
         CArchiveException::endOfFile},
        {"character count 0xFFFFFFFF", Record(1, 0, {}, {}, 0, 0xFFFFFFFE), CArchiveException::endOfFile},
        {"cut in the last character", truncated, CArchiveException::endOfFile},
        {"cut in the layout", Bytes(good.begin(), good.begin() + 10), CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        CzClrText text;
        // Loading the good record first gives the text two characters and a font, so the zero
        // counts below prove that the failed read dropped the old content.
        ASSERT_EQ(Read(good, text), -1);
        ASSERT_EQ(text.fnGetCharNo(), 2);
        EXPECT_EQ(Read(c.bytes, text), c.cause) << c.name;
        EXPECT_EQ(text.fnGetCharNo(), 0) << c.name;
        EXPECT_EQ(text.fnGetFontNo(), 0) << c.name;
    }
}

} // namespace
