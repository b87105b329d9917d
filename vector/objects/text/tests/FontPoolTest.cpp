// The font pool: registration, substitution, references, identity, the
// LOGFONT for a DC and the font table.

#include <cstring>

#include "platform/gdi/Gdi.h"
#include "vector/objects/text/tests/TextTestSupport.h"

namespace {

using texttest::ErrorRecord;
using texttest::Font;
using texttest::LastError;

// Releases what a test registered, so that every test starts with an empty
// pool.
class FontPool : public ::testing::Test {
protected:
    void TearDown() override {
        for (CFontObj* f : taken_)
            gfnUnregisterFont1(f);
        EXPECT_EQ(gfnGetFontPool()->fnGetFontNo(), 0);
    }
    int Register(const CzFont& f, CFontObj** out = nullptr) {
        CFontObj* obj = nullptr;
        const int r = gfnGetFontPool()->fnRegister(f, obj, nullptr);
        if (obj)
            taken_.push_back(obj);
        if (out)
            *out = obj;
        return r;
    }
    std::vector<CFontObj*> taken_;
};

TEST_F(FontPool, SubstitutedFacesRegisterWithoutMetrics) {
    CFontObj* obj = nullptr;
    c32ResetDLLErrInfo();
    EXPECT_EQ(Register(Font("NoSuchFace Pro", 12.0), &obj), 2);
    EXPECT_EQ(LastError(), (ErrorRecord{19001, 19341, 0, 3}));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->fnGetOutlineMetrics(), nullptr);
    EXPECT_EQ(obj->fnGetOrgDesignHeight(), 2048);
    // The face the system used is named, and it is not the one asked for.
    {
        HDC dc = GetDC(nullptr);
        HFONT f = CreateFontIndirectA(&obj->fnGetCzFont()->logFont);
        HGDIOBJ old = SelectObject(dc, f);
        char face[LF_FACESIZE] = "";
        GetTextFaceA(dc, sizeof face, face);
        EXPECT_STRNE(face, "NoSuchFace Pro");
        EXPECT_GT(std::strlen(face), 0u);
        SelectObject(dc, old);
        DeleteObject(f);
        ReleaseDC(nullptr, dc);
    }
    // Registered again: the same object, 2 again, 19001 at point 0.
    CFontObj* again = nullptr;
    EXPECT_EQ(Register(Font("NoSuchFace Pro", 12.0), &again), 2);
    EXPECT_EQ(again, obj);
    EXPECT_EQ(obj->fnGetRefCount(), 2);
    EXPECT_EQ(LastError(), (ErrorRecord{19001, 19341, 0, 0}));

    // A Windows face served by its stand-in is that face; an installed face
    // asked in other letter cases is reported in its own spelling, which
    // the pool compares case by case.
    EXPECT_EQ(Register(Font("Arial", 12.0)), 1);
    EXPECT_EQ(Register(Font("dejavu sans", 12.0)), 2);
    EXPECT_EQ(Register(Font("DejaVu Sans", 12.0)), 1);
}

TEST_F(FontPool, ReferencesAndIdentity) {
    CFontObj *a = nullptr, *b = nullptr;
    ASSERT_EQ(Register(Font("DejaVu Sans", 12.0), &a), 1);
    ASSERT_EQ(Register(Font("DejaVu Sans", 12.0), &b), 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->fnGetRefCount(), 2);
    EXPECT_EQ(gfnGetFontPool()->fnGetFontNo(), 1);
    // Two releases empty the pool.
    EXPECT_EQ(gfnUnregisterFont1(a), 1);
    EXPECT_EQ(gfnGetFontPool()->fnGetFontNo(), 1);
    EXPECT_EQ(gfnUnregisterFont2(Font("DejaVu Sans", 12.0)), 1);
    EXPECT_EQ(gfnGetFontPool()->fnGetFontNo(), 0);
    taken_.clear();
    EXPECT_EQ(gfnUnregisterFont2(Font("DejaVu Sans", 12.0)), 0);
    c32ResetDLLErrInfo();
    EXPECT_EQ(gfnUnregisterFont1(nullptr), 0);
    EXPECT_EQ(LastError(), (ErrorRecord{3200, 19341, 2, 0}));

    // Height and charset do not make another font; the face's letter case does.
    CzFont base = Font("DejaVu Sans", 12.0);
    CzFont taller = base, symbol = base, lower = base;
    taller.logFont.lfHeight = -99;
    symbol.logFont.lfCharSet = SYMBOL_CHARSET;
    std::strcpy(lower.logFont.lfFaceName, "Dejavu Sans");
    CFontObj *x = nullptr, *y = nullptr, *z = nullptr, *w = nullptr;
    Register(base, &x);
    Register(taller, &y);
    Register(symbol, &z);
    Register(lower, &w);
    EXPECT_EQ(x, y);
    EXPECT_EQ(x, z);
    EXPECT_NE(x, w);
    EXPECT_EQ(gfnGetFontPool()->fnGetFontNo(), 2);
    EXPECT_EQ(gfnRegisterFont(x), x);
    EXPECT_EQ(x->fnGetRefCount(), 4);
    taken_.push_back(x);
}

TEST_F(FontPool, FaceNamesWithoutTerminatorAreCut) {
    // A face name filling all 32 bytes is the name's first 31 characters.
    CzFont full = Font("DejaVu Sans", 12.0);
    std::memset(full.logFont.lfFaceName, 'x', LF_FACESIZE);
    CzFont cut = full;
    cut.fnTerminateFaceName();
    EXPECT_EQ(std::strlen(cut.logFont.lfFaceName), 31u);
    EXPECT_TRUE(full == cut);
    CFontObj *a = nullptr, *b = nullptr;
    Register(full, &a);
    Register(cut, &b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::strlen(a->fnGetCzFont()->logFont.lfFaceName), 31u);
}

TEST(CzFontTest, LogfontForADC) {
    struct Case {
        double points;
        LONG height;
    };
    // 96 dots per inch; truncated toward zero, not rounded.
    for (Case c : {Case{12.0, -16}, Case{10.5, -14}, Case{72.0, -96}, Case{0.5, 0}}) {
        CzFont f = Font("DejaVu Sans", c.points, 1, 1, 0, 1);
        f.logFont.lfCharSet = SYMBOL_CHARSET;
        f.logFont.lfWidth = 7;
        f.fnCalcLogfont(nullptr);
        EXPECT_EQ(f.logFont.lfHeight, c.height) << c.points;
        EXPECT_EQ(f.logFont.lfWeight, FW_BOLD);
        EXPECT_EQ(f.logFont.lfWidth, 0);
        EXPECT_EQ(f.logFont.lfItalic, 1);
        EXPECT_EQ(f.logFont.lfUnderline, 0);
        EXPECT_EQ(f.logFont.lfStrikeOut, 1);
        EXPECT_EQ(f.logFont.lfCharSet, SYMBOL_CHARSET);
        EXPECT_STREQ(f.logFont.lfFaceName, "DejaVu Sans");
    }
    EXPECT_EQ(CzFont().fnIsAmbiguous(), 1);
    EXPECT_EQ(Font("DejaVu Sans", 12.0).fnIsAmbiguous(), 0);
    CzFont partly;
    partly.bold = 1;
    partly.italic = partly.underline = partly.strikeOut = -1;
    partly.fnResolveAmbiguous(Font("FreeSans", 9.0, 0, 1, 1, 0));
    EXPECT_STREQ(partly.logFont.lfFaceName, "FreeSans");
    EXPECT_EQ(partly.pointSize, 9.0);
    EXPECT_EQ(partly.bold, 1);
    EXPECT_EQ(partly.italic, 1);
    EXPECT_EQ(partly.underline, 1);
    EXPECT_EQ(partly.strikeOut, 0);
}

TEST_F(FontPool, FontTable) {
    EXPECT_EQ(mfctest::Store([](CArchive& ar) { EXPECT_EQ(gfnOutputFontTbl(ar), 1); }),
              (mfctest::Bytes{0, 0, 0, 0}));
    CzFont a = Font("DejaVu Sans", 12.0), b = Font("Liberation Sans", 30.0, 1);
    a.fontNo = 3;
    b.fontNo = 7;
    Register(a);
    Register(b);
    Register(a);
    const mfctest::Bytes table = mfctest::Store([](CArchive& ar) { gfnOutputFontTbl(ar); });
    const mfctest::Bytes want = mfctest::Concat({mfctest::Long(2), mfctest::Long(3), {11},
                                                 mfctest::Text("DejaVu Sans"), mfctest::Long(7), {15},
                                                 mfctest::Text("Liberation Sans")});
    EXPECT_EQ(table, want);
}

} // namespace
