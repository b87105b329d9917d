// The document's font table and texts resized for another screen.

#include <gtest/gtest.h>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/tests/ArchiveBytes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/CvxObjs.h"
#include "vector/objects/text/tests/TextTestSupport.h"
#include "vectorapp/tools/TextFonts.h"

namespace {

using mfctest::Bytes;

const char* const kFace = "DejaVu Sans";

// The cast keeps the bit pattern, so a count of 0xFFFFFFFF reaches the archive as four 0xFF bytes.
Bytes Dword(DWORD v) {
    return mfctest::Long(static_cast<LONG>(v));
}

// Holds for fewer than 255 characters, because a first byte of 0xFF announces the word form
// instead.
Bytes ShortString(const std::string& s) {
    return mfctest::Concat({Bytes{static_cast<BYTE>(s.size())}, mfctest::Text(s)});
}

// The length follows the 0xFF low byte first: 300 characters give FF 2C 01.
Bytes WordString(const std::string& s) {
    return mfctest::Concat({Bytes{0xFF, static_cast<BYTE>(s.size() & 0xFF), static_cast<BYTE>(s.size() >> 8)},
                            mfctest::Text(s)});
}

// Deletes the listed objects at the end of the scope, so texts made with new and added here need
// no delete in the test.
struct Owned : CvxObjs {
    ~Owned() override { fnDeleteAll(); }
};

// Reads a table followed by the marker 0x5A5A5A5A: the result, the error
// code recorded and whether the marker was next.
struct Read {
    BOOL ok;
    int code;
    // Stays false for a refused table, where the marker is not looked for.
    bool markerNext;
};

Read ReadTable(const Bytes& table) {
    // Clears the error of an earlier case, so that the code and module read below belong to this
    // table.
    c32ResetDLLErrInfo();
    Owned objs;
    Read r{FALSE, 0, false};
    mfctest::Load(mfctest::Concat({table, Dword(0x5A5A5A5A)}), [&](CArchive& ar) {
        r.ok = ReadFontTable(ar, objs);
        // Read on only after success: a refused table can leave the archive at its end, where
        // another read would throw.
        if (r.ok) {
            DWORD marker = 0;
            ar >> marker;
            r.markerNext = marker == 0x5A5A5A5A;
        }
    });
    const texttest::ErrorRecord e = texttest::LastError();
    r.code = e.code;
    EXPECT_EQ(e.module, r.ok ? 0 : kTextToolModule);
    return r;
}

} // namespace

// The marker's four bytes follow every table, so a refused one must ask for more than those too.
// In the entry without its face, the marker's first 0x5A is taken as a length of 90 with three
// bytes left.
TEST(FontTable, TheTableIsReadInBothStringFormsAndRefusedWhenItDoesNotFit) {
    const std::string longFace(300, 'f');
    struct Case {
        const char* what;
        Bytes table;
        BOOL ok;
    } cases[] = {
        {"no fonts", Dword(0), TRUE},
        {"a byte length and a word length",
         mfctest::Concat({Dword(2), Dword(1), ShortString(kFace), Dword(7), WordString(longFace)}), TRUE},
        {"a count beyond the data", mfctest::Concat({Dword(3), Dword(1), ShortString(kFace)}), FALSE},
        {"a count of 2^32 - 1", mfctest::Concat({Dword(0xFFFFFFFF), Dword(1), ShortString(kFace)}), FALSE},
        {"a truncated entry", mfctest::Concat({Dword(1), Dword(1), Bytes{20}, mfctest::Text("DejaV")}), FALSE},
        {"a word length beyond the data", mfctest::Concat({Dword(1), Dword(1), Bytes{0xFF, 0x00, 0x10}}), FALSE},
        {"0xFFFF and a double word beyond the data",
         mfctest::Concat({Dword(1), Dword(1), Bytes{0xFF, 0xFF, 0xFF}, Dword(0x7FFFFFF0)}), FALSE},
        {"an entry without its face", mfctest::Concat({Dword(1), Dword(1)}), FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = ReadTable(c.table);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.code, c.ok ? 0 : 4020);
        EXPECT_EQ(r.markerNext, c.ok == TRUE);
    }
}

namespace {

// A point text of the characters in one font.
CObjText* Text(const char* s, double points) {
    auto* o = new CObjText(CPointd(0, 0), TXT_ALIGN_LEFT, 100, 0);
    EXPECT_EQ(o->fnInsertString(s, texttest::Font(kFace, points), 0, nullptr), 1);
    return o;
}

CzFont FontOf(CObjText* o, int i) {
    CzFont f;
    o->fnGetText()->fnGetChar(i)->fnGetFont(&f);
    return f;
}

} // namespace

// The expected size is points * stored / screen: 40 * 120 / 96 = 50, whose height is 50 * 96 / 72
// = 66.67, cut to -66. Stored values of 0, below 0 or above 1200 leave 40 points and -53.
TEST(FontTable, TextsKeepTheirDeviceHeightOnAnotherScreen) {
    struct Case {
        const char* what;
        int stored, screen;
        double points;
        LONG height;
    } cases[] = {
        {"the same resolution", 96, 96, 40.0, -53},
        {"120 on a 96 screen", 120, 96, 50.0, -66},
        {"72 on a 96 screen", 72, 96, 30.0, -40},
        {"stored 0 is ignored", 0, 96, 40.0, -53},
        {"a negative one is ignored", -120, 96, 40.0, -53},
        {"above 1200 is ignored", 1201, 96, 40.0, -53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owned objs;
        CObjText* shared = Text("abc", 40.0);
        CObjText* other = Text("de", 20.0);
        ASSERT_TRUE(objs.fnAddObj(shared, nullptr));
        ASSERT_TRUE(objs.fnAddObj(other, nullptr));
        ASSERT_EQ(FontOf(shared, 0).logFont.lfHeight, -53);
        // An ignored resolution also counts as success.
        EXPECT_TRUE(AdjustTextForLogPixels(objs, c.stored, c.screen));
        // Every character sharing the pooled font changed once, to the same
        // description.
        for (int i = 0; i < 3; ++i) {
            // Scaling once per character instead of once per font would show here: at 120 the
            // three characters would take 40 to 50, 62.5 and 78.125.
            EXPECT_EQ(FontOf(shared, i).pointSize, c.points) << i;
            EXPECT_EQ(FontOf(shared, i).logFont.lfHeight, c.height) << i;
        }
        // The first and last characters must still share one font object after the change.
        EXPECT_EQ(shared->fnGetText()->fnGetChar(0)->fnGetFontObj(), shared->fnGetText()->fnGetChar(2)->fnGetFontObj());
        // The second text has a font of its own, which must be scaled as well: 20 becomes 25 at
        // 120.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(FontOf(other, i).pointSize, c.points / 2) << i;
    }
}
