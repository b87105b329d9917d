// The Text tool's option bar: the font list (faces, "face[script]" items,
// sorting, the dropped width), the default face, a font folder installed
// while running, no TrueType font at all, the font preview beside the open
// list and the typed size and leading.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/FontFolder.h"
#include "platform/user/User.h"
#include "vector/objects/text/tests/TextTestSupport.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/tools/TextTool.h"
#include "vectorapp/tools/tests/ToolFixture.h"

namespace {

struct Listed {
    std::string face, script;
    BYTE charset;
};

int CALLBACK CollectTrueType(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM l) {
    if (type & TRUETYPE_FONTTYPE)
        reinterpret_cast<std::vector<Listed>*>(l)->push_back(
            {lf->lfFaceName, reinterpret_cast<const char*>(reinterpret_cast<const ENUMLOGFONTEXA*>(lf)->elfScript),
             lf->lfCharSet});
    return 1;
}

// Lists one raster font only.
int NoTrueType(HDC, LOGFONTA*, FONTENUMPROCA proc, LPARAM l, DWORD) {
    ENUMLOGFONTEXA elf{};
    std::strcpy(elf.elfLogFont.lfFaceName, "Fixedsys");
    TEXTMETRICA tm{};
    return proc(&elf.elfLogFont, &tm, RASTER_FONTTYPE, l);
}

std::vector<std::string> Items(HWND list) {
    std::vector<std::string> out;
    const int n = static_cast<int>(::SendMessageA(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char t[128] = {0};
        ::SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
        out.emplace_back(t);
    }
    return out;
}

} // namespace

class TextBarTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        tool = VxTextToolWnd();
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(tool->m_hWnd, nullptr);
        list = ::GetDlgItem(tool->m_hWnd, 661);
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        CTextTool::s_pEnumFonts = ::EnumFontFamiliesExA;
        ToolTest::TearDown();
    }
    std::vector<Listed> Enumerated() {
        std::vector<Listed> out;
        HDC dc = ::GetDC(tool->m_hWnd);
        LOGFONTA all{};
        all.lfCharSet = DEFAULT_CHARSET;
        ::EnumFontFamiliesExA(dc, &all, CollectTrueType, reinterpret_cast<LPARAM>(&out), 0);
        ::ReleaseDC(tool->m_hWnd, dc);
        return out;
    }
    std::string Selected() {
        const int i = static_cast<int>(::SendMessageA(list, CB_GETCURSEL, 0, 0));
        return i < 0 ? std::string() : Items(list)[static_cast<size_t>(i)];
    }
    CTextTool* tool = nullptr;
    HWND list = nullptr;
};

// The list holds one item per face and script: the face alone when it is
// listed in one script, "face[script]" otherwise, sorted, and the dropped
// list is as wide as its widest item; every record knows its item.
TEST_F(TextBarTest, TheFontListIsTheFacesOncePerScriptSorted) {
    const std::vector<Listed> fonts = Enumerated();
    ASSERT_FALSE(fonts.empty());
    std::map<std::string, int> perFace;
    for (const Listed& f : fonts)
        ++perFace[f.face];
    std::vector<std::string> expected;
    for (const Listed& f : fonts)
        expected.push_back(perFace[f.face] > 1 ? f.face + "[" + f.script + "]" : f.face);
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return _stricmp(a.c_str(), b.c_str()) < 0;
    });
    const std::vector<std::string> items = Items(list);
    EXPECT_EQ(items, expected);
    ASSERT_GT(perFace["DejaVu Sans"], 1) << "a face in several scripts";
    EXPECT_NE(std::find(items.begin(), items.end(), "DejaVu Sans[Cyrillic]"), items.end());
    ASSERT_EQ(tool->m_fonts.size(), fonts.size());
    for (const TextFontRecord& r : tool->m_fonts) {
        ASSERT_GE(r.nItem, 0) << r.lf.lfFaceName;
        const std::string& item = items[static_cast<size_t>(r.nItem)];
        EXPECT_EQ(item.substr(0, std::strlen(r.lf.lfFaceName)), r.lf.lfFaceName);
        if (item.find('[') != std::string::npos) {
            EXPECT_EQ(item, std::string(r.lf.lfFaceName) + "[" + r.script + "]");
        }
    }
    // The widest item fits the dropped list.
    HDC dc = ::GetDC(tool->m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(tool->m_hWnd, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const std::string& s : items) {
        SIZE sz{};
        ::GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &sz);
        widest = std::max(widest, static_cast<int>(sz.cx));
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(tool->m_hWnd, dc);
    EXPECT_GE(::SendMessageA(list, CB_GETDROPPEDWIDTH, 0, 0), widest);
}

// The default face "Arial" is served by its stand-in: its last item is the
// default; with the default face gone the first record's face takes over.
TEST_F(TextBarTest, TheDefaultFaceIsArialOrElseTheFirstRecord) {
    EXPECT_STREQ(tool->m_szDefaultFace, "Arial");
    const std::vector<std::string> items = Items(list);
    int last = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == "Arial" || items[i].rfind("Arial[", 0) == 0)
            last = static_cast<int>(i);
    ASSERT_GE(last, 0);
    EXPECT_EQ(tool->m_nDefaultItem, last);
    EXPECT_EQ(Selected(), items[static_cast<size_t>(last)]);
    CzFont font;
    CTextTool::fnCalcLogFont(&font, nullptr, 30.0);
    EXPECT_STREQ(font.logFont.lfFaceName, "Arial");
    EXPECT_EQ(font.pointSize, 30.0);

    std::strcpy(tool->m_szDefaultFace, "No Such Face");
    tool->fnFillFontList();
    EXPECT_STREQ(tool->m_szDefaultFace, tool->m_fonts.front().lf.lfFaceName);
    EXPECT_EQ(tool->m_nDefaultItem, tool->m_fonts.front().nItem);
}

// Without a TrueType font the bar is not made: error 1001 of module 16030.
TEST_F(TextBarTest, NoTrueTypeFontMakesNoBar) {
    CTextTool::s_pEnumFonts = NoTrueType;
    CTextTool fresh;
    c32SetDLLErrInfo(nullptr, 0, 0, 0, 0, 0);
    EXPECT_FALSE(fresh.fnCreateBar(&frame->m_wndOptTool));
    EXPECT_EQ(fresh.m_hWnd, nullptr);
    EXPECT_EQ(texttest::LastError(), (texttest::ErrorRecord{1001, 16030, 0, 1}));
}

// A font folder installed while running: the main frame tells the tool,
// the list is filled again with the new face and the face chosen stays.
TEST_F(TextBarTest, AnInstalledFontRefillsTheListKeepingTheFace) {
    const std::vector<std::string> before = Items(list);
    auto at = std::find(before.begin(), before.end(), "DejaVu Serif[Greek]");
    ASSERT_NE(at, before.end());
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(at - before.begin()), 0);
    ::SendMessageA(tool->m_hWnd, WM_COMMAND, MAKEWPARAM(661, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    ASSERT_EQ(Selected(), "DejaVu Serif[Greek]");
    // A font of a family no other file has: DejaVu Sans renamed in its
    // name records ("DejaVu Sans" becomes "Avu Kinovia", as many letters).
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    ASSERT_TRUE(in) << "fonts-dejavu-core";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto rename = [&](const std::string& from, const std::string& to) {
        for (size_t p = bytes.find(from); p != std::string::npos; p = bytes.find(from, p + to.size()))
            bytes.replace(p, from.size(), to);
    };
    auto wide = [](const std::string& s) {
        std::string w;
        for (char c : s)
            w += std::string(1, '\0') + c;
        return w;
    };
    rename("DejaVu Sans", "Avu Kinovia");
    rename(wide("DejaVu Sans"), wide("Avu Kinovia"));
    const std::string folder = programFolder + "/fonts";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/AvuKinovia.ttf", std::ios::binary) << bytes;
    ASSERT_TRUE(KnAddFontFolder(folder.c_str()));
    driver.PumpUntilIdle();
    const std::vector<std::string> after = Items(list);
    EXPECT_GT(after.size(), before.size());
    EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                            [](const std::string& s) { return s.rfind("Avu Kinovia", 0) == 0; }));
    EXPECT_EQ(Selected(), "DejaVu Serif[Greek]");
    EXPECT_STREQ(tool->fnGetListLogFont(tool->m_nFontItem)->lfFaceName, "DejaVu Serif");
}

// The preview: beside the open list, the item's font on 0x80FFFF, shown
// without taking the activation; closing the list hides it.
TEST_F(TextBarTest, ThePreviewShowsBesideTheOpenList) {
    HWND active = ::GetActiveWindow();
    ::SendMessageA(list, CB_SHOWDROPDOWN, TRUE, 0);
    const int item = static_cast<int>(::SendMessageA(list, CB_GETCURSEL, 0, 0));
    ASSERT_EQ(tool->fnShowFontPreview(item), item);
    HWND preview = tool->fnGetPreviewWnd();
    ASSERT_TRUE(::IsWindowVisible(preview));
    EXPECT_TRUE(::GetWindowLongA(preview, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(::GetActiveWindow(), active);
    RECT drop{}, at{};
    ::SendMessageA(list, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&drop));
    ::GetWindowRect(preview, &at);
    EXPECT_EQ(at.left, drop.right + 2);
    const kn::Surface shot = driver.Snapshot(preview);
    EXPECT_EQ(shot.Pixel(2, 2) & 0xFFFFFF, 0xFFFF80u) << "RGB 255, 255, 128";
    EXPECT_EQ(tool->fnShowFontPreview(-1), -1);
    EXPECT_FALSE(::IsWindowVisible(preview));
    ::SendMessageA(list, CB_SHOWDROPDOWN, FALSE, 0);
}

// A typed size must be 1.0..200.0 and a typed leading 60..999; a bad value
// is put back and nothing changes. A size of 12.5 leaves the size item.
TEST_F(TextBarTest, TypedSizeAndLeadingAreChecked) {
    struct Case {
        const char* size;
        const char* leading;
        bool ok;
        double wantSize;
        int wantLeading;
    };
    const Case cases[] = {{"12.5", "140", true, 12.5, 140}, {"0.5", "140", false, 40.0, 100},
                          {"201", "100", false, 40.0, 100}, {"24", "1000", false, 40.0, 100},
                          {"24", "59", false, 40.0, 100},   {"200", "999", true, 200.0, 999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " / " + c.leading);
        tool->m_dSize = 40.0;
        tool->m_nSizeItem = 39;
        tool->m_nLeading = 100;
        ::SetDlgItemTextA(tool->m_hWnd, 662, c.size);
        ::SetDlgItemTextA(tool->m_hWnd, 672, c.leading);
        tool->m_nTyped = 3;
        if (!c.ok)
            driver.OnModal([&](kn::ModalLoop& box) { driver.Click(::GetDlgItem(box.window, IDOK)); });
        EXPECT_EQ(tool->fnValidateEdits(TRUE) != FALSE, c.ok);
        driver.PumpUntilIdle();
        EXPECT_EQ(tool->m_dSize, c.wantSize);
        EXPECT_EQ(tool->m_nLeading, c.wantLeading);
        EXPECT_EQ(tool->m_nSizeItem, c.ok && c.wantSize == 200.0 ? 199 : 39);
    }
}
