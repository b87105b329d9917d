// RTF documents into text objects: a table-driven reader of groups,
// keywords, destinations and character properties. Only the character
// properties and the font table are kept; every other destination is
// skipped. Each run of text goes to the text layout in a font made from the
// current properties.

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/kernel/TextFile.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CView.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/RtfReader.h"

namespace {

// Reads an RTF document in one pass and appends its text to a text object, run by run. Run takes
// the file byte by byte and hands braces to the group stack, backslashes to the keyword lookup and
// the rest to a run buffer. Flush turns the buffered run into one insertion in a font built from
// the font table and the current character properties, so it has to come before those properties
// change. The font table has a reading loop of its own, which gives the closing brace back to Run.
// The outlines are relinked once, after the whole document has been read without error.
constexpr int kModule = 19335;
constexpr int kBufferSize = 1024;
constexpr int kKeywordBytes = 30; // with the terminating zero
// One byte less than the LOGFONT face array, which leaves room for the terminating zero.
constexpr int kFaceChars = LF_FACESIZE - 1;

// The reader's outcome; kOk has to stay 0, because zvxReadRtf passes the value on as a plain int
// and its caller tests it against 0.
enum Result {
    kOk = 0,
    kStackUnderflow = 1,
    kStackOverflow = 2,
    kUnmatchedBrace = 3,
    kInvalidHex = 4,
    kBadTable = 5,
    kAssertion = 6,
    kEndOfFile = 7,
};

enum Kind { kChar, kDest, kProp, kSpec };
enum Dest { kDestNorm = 0, kDestSkip = 1, kDestFontTable = 2 };
// How Run takes the next byte: as RTF syntax, as raw data in which braces and backslashes mean
// nothing, or as one of the two digits of a hex character.
enum Input { kInputNorm = 0, kInputBin = 1, kInputHex = 2 };
enum Spec { kSpecBin = 0, kSpecHex = 1, kSpecSkipDest = 2 };
enum Block { kBlockChar, kBlockPara, kBlockSect, kBlockDoc };
enum Action { kActByte, kActWord, kActSpec };

// The index is read according to the kind: a property number, a character code, a Dest or a Spec.
// For a property, def is the value when the keyword has no parameter, or in every case when useDef
// is set.
struct Keyword {
    const char* name;
    int def;
    bool useDef;
    Kind kind;
    int index;
};

// Searched from the top for an exact, case-sensitive match. Property numbers must agree with
// kProperties and with the switch in SetProperty. A destination missing from this list is skipped
// only when \* comes before it; otherwise its text goes into the object.
const Keyword kKeywords[] = {
    {"b", 1, false, kProp, 0},
    {"i", 1, false, kProp, 1},
    {"ul", 1, false, kProp, 2},
    {"f", 0, false, kProp, 3},
    {"fs", 20, false, kProp, 4},
    {"li", 0, false, kProp, 5},
    {"ri", 0, false, kProp, 6},
    {"fi", 0, false, kProp, 7},
    {"cols", 1, false, kProp, 8},
    {"sbknone", 0, true, kProp, 18},
    {"sbkcol", 1, true, kProp, 18},
    {"sbkeven", 2, true, kProp, 18},
    {"sbkodd", 3, true, kProp, 18},
    {"sbkpage", 4, true, kProp, 18},
    {"pgnx", 0, false, kProp, 9},
    {"pgny", 0, false, kProp, 10},
    {"pgndec", 0, true, kProp, 19},
    {"pgnucrm", 1, true, kProp, 19},
    {"pgnlcrm", 2, true, kProp, 19},
    {"pgnucltr", 3, true, kProp, 19},
    {"pgnlcltr", 4, true, kProp, 19},
    {"qc", 2, true, kProp, 22},
    {"ql", 0, true, kProp, 22},
    {"qr", 1, true, kProp, 22},
    {"qj", 3, true, kProp, 22},
    {"paperw", 12240, false, kProp, 11},
    {"paperh", 15480, false, kProp, 12},
    {"margl", 1800, false, kProp, 13},
    {"margr", 1800, false, kProp, 14},
    {"margt", 1440, false, kProp, 15},
    {"margb", 1440, false, kProp, 16},
    {"pgnstart", 1, true, kProp, 17},
    {"facingp", 1, true, kProp, 20},
    {"landscape", 1, true, kProp, 21},
    {"par", 0, false, kChar, 13},
    {"\r", 0, false, kChar, 13},
    {"\n", 0, false, kChar, 13},
    {"line", 0, false, kChar, 13},
    {"tab", 0, false, kChar, 9},
    {"ldblquote", 0, false, kChar, '"'},
    {"rdblquote", 0, false, kChar, '"'},
    {"{", 0, false, kChar, '{'},
    {"}", 0, false, kChar, '}'},
    {"\\", 0, false, kChar, '\\'},
    {"bin", 0, false, kSpec, kSpecBin},
    {"*", 0, false, kSpec, kSpecSkipDest},
    {"'", 0, false, kSpec, kSpecHex},
    {"fonttbl", 0, false, kDest, kDestFontTable},
    {"author", 0, false, kDest, kDestSkip},
    {"buptim", 0, false, kDest, kDestSkip},
    {"colortbl", 0, false, kDest, kDestSkip},
    {"comment", 0, false, kDest, kDestSkip},
    {"creatim", 0, false, kDest, kDestSkip},
    {"doccomm", 0, false, kDest, kDestSkip},
    {"footer", 0, false, kDest, kDestSkip},
    {"footerf", 0, false, kDest, kDestSkip},
    {"footerl", 0, false, kDest, kDestSkip},
    {"footerr", 0, false, kDest, kDestSkip},
    {"footnote", 0, false, kDest, kDestSkip},
    {"ftncn", 0, false, kDest, kDestSkip},
    {"ftnsep", 0, false, kDest, kDestSkip},
    {"ftnsepc", 0, false, kDest, kDestSkip},
    {"header", 0, false, kDest, kDestSkip},
    {"headerf", 0, false, kDest, kDestSkip},
    {"headerl", 0, false, kDest, kDestSkip},
    {"headerr", 0, false, kDest, kDestSkip},
    {"info", 0, false, kDest, kDestSkip},
    {"keywords", 0, false, kDest, kDestSkip},
    {"operator", 0, false, kDest, kDestSkip},
    {"pict", 0, false, kDest, kDestSkip},
    {"printim", 0, false, kDest, kDestSkip},
    {"private1", 0, false, kDest, kDestSkip},
    {"revtim", 0, false, kDest, kDestSkip},
    {"rxe", 0, false, kDest, kDestSkip},
    {"stylesheet", 0, false, kDest, kDestSkip},
    {"subject", 0, false, kDest, kDestSkip},
    {"tc", 0, false, kDest, kDestSkip},
    {"title", 0, false, kDest, kDestSkip},
    {"txe", 0, false, kDest, kDestSkip},
    {"xe", 0, false, kDest, kDestSkip},
};

// The block decides whether a change has to flush the pending run, which only kBlockChar does.
struct Property {
    Action action;
    Block block;
};

// By property index.
const Property kProperties[] = {
    {kActByte, kBlockChar}, {kActByte, kBlockChar}, {kActByte, kBlockChar}, {kActWord, kBlockChar},
    {kActWord, kBlockChar}, {kActWord, kBlockPara}, {kActWord, kBlockPara}, {kActWord, kBlockPara},
    {kActWord, kBlockSect}, {kActWord, kBlockSect}, {kActWord, kBlockSect}, {kActWord, kBlockDoc},
    {kActWord, kBlockDoc},  {kActWord, kBlockDoc},  {kActWord, kBlockDoc},  {kActWord, kBlockDoc},
    {kActWord, kBlockDoc},  {kActWord, kBlockDoc},  {kActByte, kBlockSect}, {kActByte, kBlockSect},
    {kActByte, kBlockDoc},  {kActByte, kBlockDoc},  {kActByte, kBlockPara}, {kActSpec, kBlockPara},
    {kActSpec, kBlockChar}, {kActSpec, kBlockSect},
};

// Keywords known inside a font entry. Those without a branch in FontKeyword, such as fnil, are
// accepted without effect.
const char* const kFontKeywords[] = {"deff",    "falt",    "fbidi", "fcharset", "fdecor",  "fmodern",
                                     "fnil",    "fontemb", "fontfile", "fprq",  "froman",  "fscript",
                                     "fswiss",  "ftech",   "ftnil", "fttruetype", "'"};

// The properties Flush applies to a run. The size is in half-points, and 0 leaves the font's own
// size; fontNo is looked up among the FontEntry numbers.
struct CharProps {
    BYTE bold = 0, underline = 0, italic = 0;
    int16_t fontSize = 0, fontNo = 0;
};
struct ParaProps {
    int32_t left = 0, right = 0, first = 0;
    BYTE just = 0;
};
struct SectProps {
    int32_t cols = 0;
    BYTE breakKind = 0;
    int32_t pgnX = 0, pgnY = 0;
    BYTE pgnFormat = 0;
};
struct DocProps {
    int32_t paperW = 0, paperH = 0, margL = 0, margT = 0, margR = 0, margB = 0, pgnStart = 0;
    BYTE facing = 0, landscape = 0;
};

// What a closing brace brings back. The font list is not part of it, so fonts read inside the font
// table's group stay available to the rest of the document.
struct Saved {
    CharProps chp;
    ParaProps pap;
    SectProps sep;
    DocProps dop;
    int dest;
    int input;
};

// One font of the document's table; the number is the one the text selects it by, and stays 0 when
// the entry gives none.
struct FontEntry {
    int32_t number = 0;
    CzFont font;
};

// A keyword as read: its letters (or one other character), whether it had
// digits, and the parameter.
struct Token {
    char text[kKeywordBytes] = {0};
    bool overlong = false;
    bool hasParam = false;
    int32_t param = 0;
};

// Reads one document: nothing sets its state back, so each reading needs a new reader. The object,
// the file and the device context are borrowed and must outlive it.
class RtfReader {
public:
    RtfReader(CObjText& object, kn::TextFile& file, CDC* dc, RTFFONTPROC proc)
        : object_(object), file_(file), dc_(dc), proc_(proc) {}

    int Run() {
        for (int c; (c = file_.Get()) != EOF;) {
            if (depth_ < 0)
                return kStackUnderflow;
            int r = kOk;
            // Raw data is tested first, since its bytes may equal a brace or a backslash and must
            // not open groups or start keywords.
            if (input_ == kInputBin) {
                r = CharOut(c);
            } else if (c == '{') {
                r = PushGroup();
            } else if (c == '}') {
                // The run goes out before the pop, which replaces the properties it was typed in.
                Flush();
                r = PopGroup();
            } else if (c == '\\') {
                r = ReadKeyword();
            } else if (c == '\r' || c == '\n') {
            } else if (input_ == kInputNorm) {
                r = CharOut(c);
            } else if (input_ == kInputHex) {
                // The two digits arrive in separate turns of the loop: \'e9 gives 14, then 14 * 16
                // + 9 = 233, which goes out as one character. The count and the value are then
                // made ready for the next one.
                int digit = HexDigit(c);
                if (digit < 0)
                    return kInvalidHex;
                hexValue_ = hexValue_ * 16 + digit;
                if (--hexCount_ == 0) {
                    r = CharOut(hexValue_);
                    hexCount_ = 2;
                    hexValue_ = 0;
                    input_ = kInputNorm;
                }
            } else {
                return kAssertion;
            }
            if (r != kOk)
                return r;
        }
        if (depth_ < 0)
            return kStackUnderflow;
        return depth_ > 0 ? kUnmatchedBrace : kOk;
    }

private:
    static int HexDigit(int c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Saves the state for the matching brace. The destination carries over into the new group, so
    // groups nested in a skipped destination are skipped as well. Nesting has no fixed limit; only
    // a failed allocation ends it.
    int PushGroup() {
        // A run typed before the group keeps the properties it was typed in.
        Flush();
        try {
            saved_.push_back(Saved{chp_, pap_, sep_, dop_, dest_, input_});
        } catch (const std::bad_alloc&) {
            return kStackOverflow;
        }
        // The outer input mode is already saved, and a group begins as ordinary syntax.
        input_ = kInputNorm;
        ++depth_;
        return kOk;
    }

    // Restores what the matching PushGroup saved. depth_ moves together with the size of saved_,
    // and a closing brace without an opening one ends the reading.
    int PopGroup() {
        if (saved_.empty())
            return kStackUnderflow;
        const Saved& s = saved_.back();
        chp_ = s.chp;
        pap_ = s.pap;
        sep_ = s.sep;
        dop_ = s.dop;
        dest_ = s.dest;
        input_ = s.input;
        saved_.pop_back();
        --depth_;
        return kOk;
    }

    // The letters of a keyword (kept up to the buffer, read to their end),
    // an optional sign and digits (saturating at the 32-bit range), and a
    // space that ends it.
    int Lex(Token& t) {
        int c = file_.Get();
        if (c == EOF)
            return kEndOfFile;
        // A character that is no letter is a whole keyword by itself, as in \{ or \'. It takes no
        // parameter, and a space after it is text.
        if (!std::isalpha(c)) {
            t.text[0] = static_cast<char>(c);
            return kOk;
        }
        int n = 0;
        for (; c != EOF && std::isalpha(c); c = file_.Get()) {
            // At most 29 letters are stored, so the zeroed array stays terminated. Longer words
            // are read to their end and marked, so that a cut name cannot match a table entry.
            if (n < kKeywordBytes - 1)
                t.text[n++] = static_cast<char>(c);
            else
                t.overlong = true;
        }
        if (c == EOF)
            return kEndOfFile;
        bool negative = false;
        if (c == '-') {
            negative = true;
            if ((c = file_.Get()) == EOF)
                return kEndOfFile;
        }
        int64_t value = 0;
        int digits = 0;
        for (; c != EOF && std::isdigit(c); c = file_.Get()) {
            ++digits; // past the 20-byte buffer the digits only saturate
            // Adding stops once the value has passed the 32-bit range, which keeps it well inside
            // 64 bits however many digits follow. For 99999999999 it stops at 9999999999, and the
            // parameter becomes 2147483647.
            if (value <= INT32_MAX)
                value = value * 10 + (c - '0');
        }
        if (c == EOF)
            return kEndOfFile;
        if (digits > 0) {
            t.hasParam = true;
            if (negative)
                value = -value;
            t.param = static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value);
            lastParam_ = t.param;
        }
        // One space belongs to the keyword and is dropped; any other character is put back for the
        // caller. Thus "\b word" yields "word", and in "\b0}" the brace still closes its group.
        if (c != ' ')
            file_.Unget(c);
        return kOk;
    }

    // Reads one keyword after the backslash and acts on it according to its kind.
    int ReadKeyword() {
        Token t;
        if (int r = Lex(t); r != kOk)
            return r;
        const Keyword* k = nullptr;
        if (!t.overlong)
            for (const Keyword& entry : kKeywords)
                if (std::strcmp(entry.name, t.text) == 0) {
                    k = &entry;
                    break;
                }
        if (!k) {
            // An unknown keyword is dropped and the text after it kept, unless \* came just
            // before. Then the rest of the group is skipped, until the closing brace restores the
            // destination: {\*\abc text} gives nothing, {\abc text} gives "text".
            if (skipUnlisted_)
                dest_ = kDestSkip;
            skipUnlisted_ = false;
            return kOk;
        }
        // The mark set by \* holds for the next keyword only.
        skipUnlisted_ = false;
        switch (k->kind) {
        case kChar:
            return CharOut(k->index);
        case kDest:
            // Inside a skipped destination no other destination may take over, not even a font
            // table.
            if (dest_ == kDestSkip)
                return kOk;
            if (k->index == kDestFontTable)
                return ReadFontTable();
            dest_ = kDestSkip;
            return kOk;
        case kProp:
            if (dest_ == kDestSkip)
                return kOk;
            // For example \b gives 1 and \b0 gives 0, \fs24 gives 24, and \qc5 still gives 2
            // because its default is fixed.
            return SetProperty(k->index, k->useDef || !t.hasParam ? k->def : t.param);
        case kSpec:
            // \bin has to work even in skipped text, or braces among its raw bytes would upset the
            // group count. The digits of a skipped \' simply pass as ignored characters.
            if (dest_ == kDestSkip && k->index != kSpecBin)
                return kOk;
            switch (k->index) {
            case kSpecBin:
                rawCount_ = lastParam_;
                input_ = kInputBin;
                return kOk;
            case kSpecHex:
                input_ = kInputHex;
                return kOk;
            case kSpecSkipDest:
                skipUnlisted_ = true;
                return kOk;
            }
            return kBadTable;
        }
        return kBadTable;
    }

    // Stores a property under its number, narrowed to a byte or to 16 bits as the switch needs.
    int SetProperty(int index, int32_t value) {
        if (index < 0 || index >= static_cast<int>(std::size(kProperties)))
            return kBadTable;
        const Property& p = kProperties[index];
        // Text typed so far keeps the character properties it was typed in.
        if (p.block == kBlockChar)
            Flush();
        if (p.action == kActSpec) {
            switch (p.block) {
            case kBlockPara:
                pap_ = ParaProps{};
                return kOk;
            case kBlockChar:
                chp_ = CharProps{};
                return kOk;
            case kBlockSect:
                sep_ = SectProps{};
                return kOk;
            default:
                return kBadTable;
            }
        }
        const BYTE b = static_cast<BYTE>(value);
        const int16_t w = static_cast<int16_t>(value);
        switch (index) {
        case 0: chp_.bold = b; break;
        case 1: chp_.italic = b; break;
        case 2: chp_.underline = b; break;
        case 3: chp_.fontNo = w; break;
        case 4: chp_.fontSize = w; break;
        case 5: pap_.left = w; break;
        case 6: pap_.right = w; break;
        case 7: pap_.first = w; break;
        case 8: sep_.cols = w; break;
        case 9: sep_.pgnX = w; break;
        case 10: sep_.pgnY = w; break;
        case 11: dop_.paperW = w; break;
        case 12: dop_.paperH = w; break;
        case 13: dop_.margL = w; break;
        case 14: dop_.margR = w; break;
        case 15: dop_.margT = w; break;
        case 16: dop_.margB = w; break;
        case 17: dop_.pgnStart = w; break;
        case 18: sep_.breakKind = b; break;
        case 19: sep_.pgnFormat = b; break;
        case 20: dop_.facing = b; break;
        case 21: dop_.landscape = b; break;
        case 22: pap_.just = b; break;
        default: return kBadTable;
        }
        return kOk;
    }

    // Takes one character of text or raw data, as a value from 0 to 255.
    int CharOut(int c) {
        // Raw bytes are counted before the destination is tested, because skipped ones use up the
        // count too. With \bin5 the fifth byte brings the count to 0 and ordinary input back.
        if (input_ == kInputBin && --rawCount_ <= 0)
            input_ = kInputNorm;
        if (dest_ == kDestSkip)
            return kOk;
        // A run longer than the buffer goes to the text in pieces: text
        // that is a paragraph of more than a buffer's length is common (a
        // whole document is often one group), and it is read whole.
        if (count_ >= kBufferSize)
            Flush();
        buffer_[count_++] = static_cast<unsigned char>(c);
        return kOk;
    }

    // Made once: the callback completes it from no LOGFONT.
    const CzFont& DefaultFont() {
        if (!haveDefault_) {
            defaultFont_ = CzFont();
            // Unless the callback fills them in, these values tell Flush to fall back to font 0
            // and, when the run has no size of its own, to 12 points. Table entries start as
            // copies of this font, so the same holds for them.
            defaultFont_.fontNo = -1;
            defaultFont_.pointSize = 0;
            if (proc_)
                proc_(&defaultFont_, nullptr, dc_);
            haveDefault_ = true;
        }
        return defaultFont_;
    }

    // Inserts the pending run at the end of the text and empties the buffer. With nothing pending
    // it does nothing, so callers may flush at each brace or property change.
    void Flush() {
        if (count_ == 0)
            return;
        const FontEntry* entry = nullptr;
        // The first entry with the number wins if it occurs twice. An unknown number takes the
        // first font of the table, and a document without a table takes the default font.
        for (const auto& e : fonts_)
            if (e->number == chp_.fontNo) {
                entry = e.get();
                break;
            }
        if (!entry && !fonts_.empty())
            entry = fonts_.front().get();
        // A copy, so that the run's size and style do not alter the table entry.
        CzFont font = entry ? entry->font : DefaultFont();
        // \fs21 gives 10.5 points.
        if (chp_.fontSize > 0)
            font.pointSize = chp_.fontSize / 2.0; // half-points
        if (font.fontNo == -1)
            font.fontNo = 0;
        if (!(font.pointSize > 0))
            font.pointSize = 12.0;
        font.bold = chp_.bold ? 1 : 0;
        font.italic = chp_.italic ? 1 : 0;
        font.underline = chp_.underline ? 1 : 0;
        font.fnTerminateFaceName();
        // The document's 8-bit characters are Latin-1; the text takes UTF-8.
        std::string text;
        for (int i = 0; i < count_; ++i) {
            unsigned char ch = buffer_[i];
            if (ch < 0x80) {
                text += static_cast<char>(ch);
            } else {
                // Two bytes are enough for 0x80 to 0xFF: 0xE9 becomes 0xC3 0xA9.
                text += static_cast<char>(0xC0 | (ch >> 6));
                text += static_cast<char>(0x80 | (ch & 0x3F));
            }
        }
        count_ = 0;
        object_.fnInsertString(CString(text.data(), static_cast<int>(text.size())), font,
                               object_.fnGetText()->fnGetCharNo(), dc_);
    }

    // Reads the two digits after \' and adds the byte to a face name as it is, without conversion.
    // Once the name is full the digits are still read, but the byte is dropped.
    int FontHex(std::string& face) {
        int value = 0;
        for (int i = 0; i < 2; ++i) {
            int c = file_.Get();
            if (c == EOF)
                return kEndOfFile;
            int digit = HexDigit(c);
            if (digit < 0)
                return kInvalidHex;
            value = value * 16 + digit;
        }
        if (static_cast<int>(face.size()) < kFaceChars)
            face += static_cast<char>(value);
        return kOk;
    }

    // Reads up to the brace that closes the table, making one FontEntry for each group. For
    // {\f1\froman Times;} the number becomes 1, the family roman and the face "Times"; the closing
    // brace then hands the entry to the callback and to the list.
    int ReadFontTable() {
        const CzFont& base = DefaultFont();
        std::unique_ptr<FontEntry> current;
        std::string face;
        int nested = 0; // groups inside the current entry (alternate names, panose)
        for (int c; (c = file_.Get()) != EOF;) {
            if (c == '{') {
                if (current) {
                    ++nested;
                    continue;
                }
                current = std::make_unique<FontEntry>();
                current->font = base;
                std::memset(current->font.logFont.lfFaceName, 0, LF_FACESIZE);
                face.clear();
            } else if (c == '}') {
                if (nested > 0) {
                    --nested;
                    continue;
                }
                if (!current) {
                    // Run opened the table's group, so Run has to see this brace to pop it.
                    file_.Unget(c);
                    return kOk;
                }
                // The face holds at most 31 bytes and the array was zeroed when the entry began,
                // so the copied name is terminated before the callback sees it.
                std::memcpy(current->font.logFont.lfFaceName, face.data(), face.size());
                if (proc_)
                    proc_(&current->font, &current->font.logFont, dc_);
                current->font.fnTerminateFaceName();
                fonts_.push_back(std::move(current));
            } else if (c == '\\') {
                // Keywords are read as units in nested groups too, so that an escaped brace does
                // not count as a group's end.
                Token t;
                if (int r = Lex(t); r != kOk)
                    return r;
                if (nested > 0) {
                    // A nested group's characters are not the face's.
                    std::string ignored;
                    if (std::strcmp(t.text, "'") == 0)
                        if (int r = FontHex(ignored); r != kOk)
                            return r;
                    continue;
                }
                if (int r = FontKeyword(t, current.get(), face); r != kOk)
                    return r;
            } else if (c == '\r' || c == '\n' || c == ';') {
            } else if (current && nested == 0 && static_cast<int>(face.size()) < kFaceChars) {
                face += static_cast<char>(c);
            }
        }
        // Reaching the end of the file is no error here; Run then finds the end itself and reports
        // any group still open.
        return kOk;
    }

    // Applies one keyword of the font table. The entry is null between entries, where a keyword
    // changes no font.
    int FontKeyword(const Token& t, FontEntry* entry, std::string& face) {
        if (!t.overlong && std::strcmp(t.text, "f") == 0) {
            skipUnlisted_ = false;
            if (entry && t.hasParam)
                entry->number = t.param;
            return kOk;
        }
        const char* const* found = nullptr;
        if (!t.overlong)
            for (const char* const& k : kFontKeywords)
                if (std::strcmp(k, t.text) == 0) {
                    found = &k;
                    break;
                }
        if (!found) {
            if (skipUnlisted_)
                dest_ = kDestSkip;
            skipUnlisted_ = false;
            return kOk;
        }
        skipUnlisted_ = false;
        std::string k = *found;
        if (k == "'") {
            // The digits are read and thrown away, since there is no face to add them to.
            if (!entry) {
                std::string ignored;
                return FontHex(ignored);
            }
            return FontHex(face);
        }
        if (!entry)
            return kOk;
        // LOGFONT packs two things into this byte: the family in the high four bits and the pitch
        // in the low two. Starting from 0, \froman and \fprq2 together give 0x12.
        BYTE& pitch = entry->font.logFont.lfPitchAndFamily;
        if (k == "fcharset")
            entry->font.logFont.lfCharSet = static_cast<BYTE>(t.param);
        else if (k == "fdecor")
            pitch = static_cast<BYTE>(pitch + 0x50);
        else if (k == "fmodern")
            pitch = static_cast<BYTE>(pitch + 0x30);
        else if (k == "froman")
            pitch = static_cast<BYTE>(pitch + 0x10);
        else if (k == "fscript")
            pitch = static_cast<BYTE>(pitch + 0x40);
        else if (k == "fswiss")
            pitch = static_cast<BYTE>(pitch + 0x20);
        else if (k == "fprq" && (t.param == 1 || t.param == 2))
            pitch = static_cast<BYTE>(pitch + t.param);
        return kOk;
    }

    CObjText& object_;
    kn::TextFile& file_;
    CDC* dc_;
    RTFFONTPROC proc_;

    int depth_ = 0;
    // Set by \* until the next keyword is looked up.
    bool skipUnlisted_ = false;
    int32_t rawCount_ = 0;
    int32_t lastParam_ = 0;
    int dest_ = kDestNorm;
    int input_ = kInputNorm;
    int hexCount_ = 2;
    int hexValue_ = 0;
    CharProps chp_;
    ParaProps pap_;
    SectProps sep_;
    DocProps dop_;
    // Characters waiting in buffer_. They all share the current character properties, which is why
    // Flush comes before any change to those.
    int count_ = 0;
    unsigned char buffer_[kBufferSize + 1] = {0};
    std::vector<Saved> saved_;
    std::vector<std::unique_ptr<FontEntry>> fonts_;
    CzFont defaultFont_;
    bool haveDefault_ = false;
};

} // namespace

// Returns 0 when the document was read to its end with its groups closed, else a Result. It
// neither closes the file nor relinks the object; both are left to the caller.
int zvxReadRtf(CObjText& object, kn::TextFile& file, CDC* pDC, RTFFONTPROC fontProc) {
    RtfReader reader(object, file, pDC, fontProc);
    return reader.Run();
}

int CObjText::fnRTFFileToObject(const CString& path, CView* view, RTFFONTPROC fontProc) {
    kn::TextFile file;
    if (!file.Open(path)) {
        c32SetDLLErrInfo(nullptr, 4003, 2, kModule, 2, 0);
        return 0;
    }
    CClientDC dc(view);
    int result = zvxReadRtf(*this, file, &dc, fontProc);
    file.Close();
    // Every kind of damage comes out as the same 0; only a file that does not open is entered in
    // the error record here.
    if (result != 0)
        return 0;
    fnRelinkWholePath();
    return 1;
}
