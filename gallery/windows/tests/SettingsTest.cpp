// The window settings record: its text forms, the registry, INI and archive
// forms, and applying a record with SetHWSetting.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gallery/core/GalleryModule.h"
#include "gallery/windows/CHoardWnd.h"
#include "gallery/windows/CzHWSetting.h"
#include "gallery/windows/HWState.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Registry.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "tests/TestSupport.h"

namespace {

// The record is zeroed first and at most 31 characters of the face are copied, so the last byte
// stays zero and the name is terminated even when `face` is too long.
LOGFONTA Font(LONG height, LONG weight, const char* face) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

std::string Columns(const CzHWSetting& s, const char* gallery) {
    CzGalColumnInfo* info = s.fnFindColumnInfo(gallery);
    return info ? std::string(CzHWSetting::fnColumnInfoToString(info)) : std::string("<none>");
}

// The default "<missing>" separates a key that is absent from one stored with an empty value. The
// buffer holds 299 characters and the terminator; longer values come back cut.
std::string IniValue(const std::string& file, const char* section, const char* key) {
    char buffer[300] = {0};
    GetPrivateProfileString(section, key, "<missing>", buffer, sizeof buffer, file.c_str());
    return buffer;
}

} // namespace

TEST(Settings, TextForms) {
    // The text follows the LOGFONT field order: height first, weight fifth, charset ninth, then
    // the face after the thirteenth number.
    EXPECT_STREQ(CzHWSetting::fnLogfontToString(Font(-13, 400, "Sans")),
                 "-13,0,0,0,400,0,0,0,0,0,0,0,0,Sans");

    // In the second row italic is 257, or 0x101, whose low byte is 1. In the third row "bold"
    // stands where the weight belongs and holds no digits, so the weight is 0, and the fields
    // after it are missing and become 0.
    struct Case {
        const char* text;
        LONG height, weight;
        BYTE italic, charset;
        const char* face;
    } cases[] = {
        {"-13,0,0,0,400,0,0,0,0,0,0,0,0,Sans", -13, 400, 0, 0, "Sans"},
        // One-byte fields keep their low 8 bits; the face is cut to 31.
        {"-9,0,0,0,700,257,0,0,204,0,0,0,0,ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", -9, 700, 1, 204,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"},
        // Fields read as atoi reads them; a missing face is empty.
        {" 12x,0,0,0,bold", 12, 0, 0, 0, ""},
        {"", 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        LOGFONTA lf;
        // Filling the record with 0x55 exposes a field the parser leaves untouched. The empty text
        // depends on this: its zeros must have been written, not left over.
        std::memset(&lf, 0x55, sizeof lf);
        CzHWSetting::fnStringToLogfont(c.text, &lf);
        EXPECT_EQ(lf.lfHeight, c.height) << c.text;
        EXPECT_EQ(lf.lfWeight, c.weight) << c.text;
        EXPECT_EQ(lf.lfItalic, c.italic) << c.text;
        EXPECT_EQ(lf.lfCharSet, c.charset) << c.text;
        EXPECT_STREQ(lf.lfFaceName, c.face) << c.text;
    }

    RECT rc{};
    // The writer puts a comma after the last number too. The reader takes both forms: the next
    // call has no final comma, and the round trip after it does.
    EXPECT_STREQ(CzHWSetting::fnDimensionToString(RECT{0, 0, 200, 100}), "0,0,200,100,");
    CzHWSetting::fnStringToDimension("0,0,200,100", &rc);
    EXPECT_EQ((std::array<LONG, 4>{rc.left, rc.top, rc.right, rc.bottom}),
              (std::array<LONG, 4>{0, 0, 200, 100}));
    CzHWSetting::fnStringToDimension(CzHWSetting::fnDimensionToString(RECT{-5, 7, 1920, 1080}), &rc);
    EXPECT_EQ((std::array<LONG, 4>{rc.left, rc.top, rc.right, rc.bottom}),
              (std::array<LONG, 4>{-5, 7, 1920, 1080}));

    // Column text: kind, format, width, order; a count beyond the text reads
    // what is there.
    CzGalColumnInfo info;
    // The leading 3 promises three columns but the text holds two groups of four, (1,0,120,0) and
    // (4,1,80,1).
    ASSERT_TRUE(CzHWSetting::fnStringToColumnInfo("3,1,0,120,0,4,1,80,1,", &info));
    ASSERT_EQ(info.m_pColumns->GetSize(), 2);
    auto* second = static_cast<CzListViewInfo*>(info.m_pColumns->GetAt(1));
    EXPECT_EQ(second->m_nKind, 4);
    EXPECT_EQ(second->m_nFormat, 1);
    EXPECT_EQ(second->m_nWidth, 80);
    EXPECT_EQ(second->m_nOrder, 1);
    // The count written back is the real number of columns, 2, not the 3 that was read.
    EXPECT_STREQ(CzHWSetting::fnColumnInfoToString(&info), "2,1,0,120,0,4,1,80,1,");
}

TEST(Settings, IniForm) {
    std::string file = kntest::ScratchFolder() + "/host.ini";
    // An empty section: the INI defaults (list view mode 2).
    CzHWSetting empty;
    // The 7 is neither default, so finding 2 afterwards shows that the read replaces the old value
    // when the section is missing instead of keeping it.
    empty.m_nListViewMode = 7;
    ASSERT_EQ(empty.fnReadInfoFromIni(file.c_str(), "Gallery"), 1);
    EXPECT_EQ(empty.m_nListViewMode, 2);
    EXPECT_EQ(empty.m_nTitle, 1);
    EXPECT_EQ(empty.m_nTreeWidth, 100);
    EXPECT_EQ(empty.m_rcDimension.right, 200);
    EXPECT_EQ(empty.m_rcDimension.bottom, 100);
    EXPECT_EQ(empty.m_arrGalColumns.GetSize(), 0);

    CzHWSetting s;
    s.m_nDescriptionMode = 1;
    s.m_nThumbnail = 2;
    s.m_logFont = Font(-13, 400, "Sans");
    s.m_strActiveGallery = "Clips";
    s.m_strActiveFolder = "\\A\\B";
    // The arguments after the gallery name are kind, format, width and order, the same order the
    // column text uses; the text adds the count in front, giving "1,1,0,120,0,".
    ASSERT_EQ(s.fnInsertColumnInfo("A", 1, 0, 120, 0), 1);
    ASSERT_EQ(s.fnInsertColumnInfo("B", 4, 1, 80, 1), 1);
    ASSERT_EQ(s.fnWriteInfoToIni(file.c_str(), "Gallery"), 1);
    // Columns are stored in two places: this list has a count and the gallery names, and each name
    // is also a key in the same section that holds that gallery's layout.
    EXPECT_EQ(IniValue(file, "Gallery", "Gallery Columns"), "2,A,B,");
    EXPECT_EQ(IniValue(file, "Gallery", "A"), "1,1,0,120,0,");
    EXPECT_EQ(IniValue(file, "Gallery", "B"), "1,4,1,80,1,");
    EXPECT_EQ(IniValue(file, "Gallery", "LogFont"), "-13,0,0,0,400,0,0,0,0,0,0,0,0,Sans");
    EXPECT_EQ(IniValue(file, "Gallery", "Thumbnail"), "2");

    // Writing never removes a value: a gallery dropped from the list keeps
    // its layout value, which reading then ignores.
    s.fnDeleteColumnInfo("A");
    // Deleting a name that has no set still returns 1, and B is left alone, as the list written
    // next shows.
    EXPECT_EQ(s.fnDeleteColumnInfo("unknown"), 1);
    ASSERT_EQ(s.fnWriteInfoToIni(file.c_str(), "Gallery"), 1);
    EXPECT_EQ(IniValue(file, "Gallery", "A"), "1,1,0,120,0,");
    EXPECT_EQ(IniValue(file, "Gallery", "Gallery Columns"), "1,B,");

    CzHWSetting back;
    ASSERT_EQ(back.fnReadInfoFromIni(file.c_str(), "Gallery"), 1);
    EXPECT_EQ(back.m_nDescriptionMode, 1);
    EXPECT_EQ(back.m_nThumbnail, 2);
    EXPECT_EQ(back.m_logFont.lfHeight, -13);
    EXPECT_STREQ(back.m_logFont.lfFaceName, "Sans");
    EXPECT_STREQ(back.m_strActiveFolder, "\\A\\B");
    // The layout value for A is still in the file, but the name list no longer mentions it, and
    // the list decides what is loaded.
    EXPECT_EQ(Columns(back, "A"), "<none>");
    EXPECT_EQ(Columns(back, "B"), "1,4,1,80,1,");

    // A count larger than the names reads the names there are; a name
    // without a layout value is skipped.
    WritePrivateProfileString("Gallery", "Gallery Columns", "5,B,Nothing,", file.c_str());
    // `back` already holds a set for B from the earlier read. The size of 1 shows that reading
    // again replaces the sets rather than adding a second B.
    ASSERT_EQ(back.fnReadInfoFromIni(file.c_str(), "Gallery"), 1);
    EXPECT_EQ(back.m_arrGalColumns.GetSize(), 1);
    EXPECT_EQ(Columns(back, "B"), "1,4,1,80,1,");
}

TEST(Settings, RegistryForm) {
    const char* key = "Software\\Kinovia Test\\Gallery Host";
    // A missing key keeps a new record's defaults (list view mode 1).
    CzHWSetting fresh;
    // This read must come before the write below, because the defaults show only while nothing is
    // stored under the key. A missing key still counts as success.
    ASSERT_EQ(fresh.fnReadInfoFromRegistry(HKEY_CURRENT_USER, key), 1);
    EXPECT_EQ(fresh.m_nListViewMode, 1);
    EXPECT_EQ(fresh.m_rcDimension.right, 200);

    CzHWSetting s;
    s.m_nListViewMode = 2;
    s.m_nBorder = 1;
    s.m_rcDimension = RECT{10, 20, 310, 420};
    s.m_nTreeWidth = 120;
    s.m_logFont = Font(-11, 700, "Serif");
    s.m_strActiveGallery = "Titles";
    // The kind 0x100 does not fit in one byte, so its return as 256 shows that the kind is stored
    // in full.
    ASSERT_EQ(s.fnInsertColumnInfo("Titles", 0x100, 0, 90, 2), 1);
    ASSERT_EQ(s.fnWriteInfoToRegistry(HKEY_CURRENT_USER, key), 1);

    CzHWSetting back;
    ASSERT_EQ(back.fnReadInfoFromRegistry(HKEY_CURRENT_USER, key), 1);
    EXPECT_EQ(back.m_nListViewMode, 2);
    EXPECT_EQ(back.m_nBorder, 1);
    EXPECT_EQ(back.m_rcDimension.left, 10);
    EXPECT_EQ(back.m_rcDimension.bottom, 420);
    EXPECT_EQ(back.m_nTreeWidth, 120);
    EXPECT_EQ(back.m_logFont.lfWeight, 700);
    EXPECT_STREQ(back.m_logFont.lfFaceName, "Serif");
    EXPECT_STREQ(back.m_strActiveGallery, "Titles");
    EXPECT_EQ(Columns(back, "Titles"), "1,256,0,90,2,");

    // The values live under "Production Library".
    HKEY sub = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (std::string(key) + "\\Production Library").c_str(), 0,
                           KEY_READ, &sub),
              ERROR_SUCCESS);
    RegCloseKey(sub);
}

TEST(Settings, ArchiveForm) {
    CzHWSetting s;
    s.m_nThumbnail = 3;
    s.m_rcDimension = RECT{1, 2, 3, 4};
    s.m_logFont = Font(-12, 400, "Mono");
    s.m_strActiveGallery = "G";
    s.m_strActiveFolder = "\\F";
    s.fnInsertColumnInfo("G", 2, 0, 50, 0);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        s.Serialize(ar);
        // The archive buffers what it is given, so it has to be closed before the file's length
        // and bytes are taken below.
        ar.Close();
    }
    ULONGLONG length = file.GetLength();
    std::vector<BYTE> bytes(static_cast<size_t>(length));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(length));

    // Loads a record from the first `n` bytes, so a smaller `n` acts as an archive cut short.
    // Writing leaves the position at the end, hence the seek before reading.
    auto load = [&](size_t n, CzHWSetting& into) {
        CMemFile in;
        in.Write(bytes.data(), static_cast<UINT>(n));
        in.SeekToBegin();
        CArchive ar(&in, CArchive::load);
        into.Serialize(ar);
    };
    CzHWSetting back;
    back.fnInsertColumnInfo("old", 1, 0, 1, 0);
    load(bytes.size(), back);
    EXPECT_EQ(back.m_nThumbnail, 3);
    EXPECT_EQ(back.m_rcDimension.bottom, 4);
    EXPECT_STREQ(back.m_logFont.lfFaceName, "Mono");
    EXPECT_STREQ(back.m_strActiveFolder, "\\F");
    EXPECT_EQ(Columns(back, "old"), "<none>") << "the old column sets are replaced";
    EXPECT_EQ(Columns(back, "G"), "1,2,0,50,0,");

    // The LOGFONT starts after 5 words, the rectangle, the tree width and
    // the one-byte-long name "G" (2 bytes): a cut inside it is end of file.
    const size_t fontAt = 4 * 5 + 16 + 4 + 2;
    CzHWSetting cut;
    try {
        load(fontAt + 30, cut);
        ADD_FAILURE() << "a short LOGFONT loaded";
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::endOfFile);
        // MFC throws exceptions by pointer, and the handler that does not rethrow has to free them
        // with Delete.
        e->Delete();
    }
    // An archive that ends before the active folder keeps the old one.
    CzHWSetting older;
    older.m_strActiveFolder = "\\Kept";
    // The folder "\F" is stored last as a length byte and two characters, so dropping 3 bytes
    // removes exactly that string and leaves the fields before it readable.
    load(bytes.size() - 3, older);
    EXPECT_STREQ(older.m_strActiveFolder, "\\Kept");
    EXPECT_EQ(older.m_nThumbnail, 3);
}

TEST(Settings, ApplyingARecord) {
    HWState& state = GetHWState();
    CzHWSetting s;
    s.m_nBorder = 1;
    s.m_nTitle = 0;
    s.m_nThumbnail = 7; // no valid index: taken as 0
    s.fnInsertColumnInfo("Clips", 1, 0, 100, 0);
    ASSERT_EQ(SetHWSetting(&s), 1);
    EXPECT_FALSE(state.applying);
    // Height 0 means the default font at -11, read back into the live record.
    EXPECT_EQ(GetLiveSettings().m_logFont.lfHeight, -11);
    EXPECT_EQ(state.thumbWidth, 40);
    EXPECT_EQ(state.thumbHeight, 30);
    // The mask keeps just the two bits this record decides: the border is on, and the names are
    // off because m_nTitle is 0.
    EXPECT_EQ(state.style & (HW_STYLE_BORDER | HW_STYLE_NAMES), HW_STYLE_BORDER);
    EXPECT_EQ(Columns(GetLiveSettings(), "Clips"), "1,1,0,100,0,");

    // A second record replaces the set of the same name.
    CzHWSetting again;
    // Two inserts under one gallery name build a single set with two columns. Applying it removes
    // the earlier column of width 100 instead of merging with it.
    again.fnInsertColumnInfo("Clips", 2, 0, 60, 1);
    again.fnInsertColumnInfo("Clips", 4, 0, 70, 2);
    ASSERT_EQ(SetHWSetting(&again), 1);
    EXPECT_EQ(Columns(GetLiveSettings(), "Clips"), "2,2,0,60,1,4,0,70,2,");

    CzHWSetting out;
    ASSERT_EQ(GetHWSetting(&out), 1);
    EXPECT_EQ(out.m_logFont.lfHeight, -11);
    EXPECT_EQ(Columns(out, "Clips"), "2,2,0,60,1,4,0,70,2,");
    // The live record outlasts this test, so its column sets are removed to keep "Clips" from
    // reaching later tests.
    GetLiveSettings().fnDeleteAllColumnInfo();
}
