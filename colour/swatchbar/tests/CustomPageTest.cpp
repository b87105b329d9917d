// The Custom page: the default palette file it starts from (made when it is
// missing or not of 256 entries), palettes opened and saved, and its grid
// for 16 and 256 entries.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "colour/swatchbar/CustomPage.h"
#include "colour/swatchbar/PaletteFile.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Files.h"
#include "platform/mfc/CDialogBar.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/HsbImage.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

// The filter the host reports when asked. It must be set before the page is made if the page is to
// start with it.
int g_hostFilter = 0;

LRESULT CALLBACK HostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == ZFC_COMMNOTIFY) {
        // Code 13 is a question: lParam points to an int that the host fills in. Other
        // notifications are accepted and ignored.
        if (HIWORD(wParam) == 13)
            *reinterpret_cast<int*>(lParam) = g_hostFilter;
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

// A palette file of n entries, entry i = (i, 7, 8).
void WritePalette(const std::string& path, int n) {
    // LOGPALETTE already includes one entry, so the buffer has room for one more than n. For 16
    // entries that is 8 + 64 = 72 bytes, of which the palette takes 68.
    std::vector<BYTE> raw(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(raw.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(n);
    for (int i = 0; i < n; ++i)
        log->palPalEntry[i] = {static_cast<BYTE>(i), 7, 8, 0};
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(gfnWritePaletteFile(path.c_str(), log));
}

// The entries of a palette file, or none.
std::vector<COLORREF> ReadPalette(const std::string& path) {
    // Reading takes two steps: the file's record goes into the buffer, then gfnPaletteRecordFits
    // checks it against the size read and gives the entry count. If either fails the result is
    // empty, and callers that use at() get an exception instead of a stray read.
    std::vector<BYTE> buffer(SWATCHBAR_READBUFFER, 0);
    DWORD size = 0;
    int n = 0;
    std::vector<COLORREF> out;
    if (!gfnReadPaletteFileEx(path.c_str(), buffer.data(), SWATCHBAR_READBUFFER, &size) ||
        !gfnPaletteRecordFits(buffer.data(), size, &n))
        return out;
    // Four bytes of version and count come first, then four bytes an entry. Entry 5 is therefore
    // at bytes 24, 25 and 26, and its flags at 27 are skipped.
    for (int i = 0; i < n; ++i)
        out.push_back(RGB(buffer[4 + 4 * i], buffer[5 + 4 * i], buffer[6 + 4 * i]));
    return out;
}

// Copies at most 256 entries, the size of the local array. GetPaletteEntries returns 0 on failure,
// which gives an empty list.
std::vector<COLORREF> EntriesOf(HPALETTE palette) {
    PALETTEENTRY e[256];
    const UINT n = GetPaletteEntries(palette, 0, 256, e);
    std::vector<COLORREF> out;
    for (UINT i = 0; i < n; ++i)
        out.push_back(RGB(e[i].peRed, e[i].peGreen, e[i].peBlue));
    return out;
}

class CustomPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_hostFilter = 0;
        folder = kntest::ScratchFolder();
        GetCurrentDirectory(sizeof cwd, cwd);
        // Bare names typed into the file dialogs, such as sixteen.pal, are meant for this folder.
        // The old folder is kept in cwd for TearDown.
        SetCurrentDirectory(folder.c_str());
        char data[MAX_PATH] = {0};
        z32GetQuarroTempDir(data);
        defaultFile = std::string(data) + "_default.pal";
        // Each test starts without a default file, so one left by an earlier test cannot decide
        // which palette the page shows.
        std::remove(defaultFile.c_str());
        profile = folder + "/custom.ini";
        app.m_pszProfileName = profile.c_str();
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = "CustomTestHost";
        RegisterClassA(&wc);
        hostWnd = CreateWindowExA(0, "CustomTestHost", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
        // Wraps the plain window in a CWnd so that it can be the application's main window, whose
        // HostProc answers the question about the filter.
        host.Attach(hostWnd);
        app.m_pMainWnd = &host;
        // The bar is created visible because Shown relies on IsWindowVisible, which is false for a
        // page inside a hidden parent.
        ASSERT_TRUE(bar.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 320),
                                 nullptr, 0));
    }
    // The page goes first, while the profile name is still set, because it stores its settings
    // when destroyed. A test may have destroyed it already, hence the check. The host is detached
    // before its window is destroyed, so the CWnd member is not left holding a dead handle.
    void TearDown() override {
        if (page.m_hWnd)
            page.DestroyWindow();
        bar.DestroyWindow();
        app.m_pMainWnd = nullptr;
        app.m_pszProfileName = nullptr;
        host.Detach();
        DestroyWindow(hostWnd);
        SetCurrentDirectory(cwd);
    }
    void Make() { ASSERT_TRUE(page.fnCreatePage(&bar, 3, FALSE, 0)); }
    // Sets the mode, then the size that goes with it. WM_SIZE is also sent by hand, so the page
    // lays itself out even if its size has not changed. The snapshot is taken only to have the
    // page drawn, and its picture is dropped.
    void Show(BOOL compact) {
        page.fnSetCompacted(compact);
        const CSize size = compact ? CSize(55, 300) : CSize(216, 170);
        page.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_SHOWWINDOW);
        page.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.cx, size.cy));
        page.Invalidate();
        driver.Snapshot(page.m_hWnd);
    }
    // The file dialog that the command opens, answered with a name.
    void Answer(const std::string& typed) {
        // Must be called before the command is sent, as SendMessage does not return until the
        // dialog closes. The name is captured by value because the callback runs after Answer has
        // returned.
        driver.OnModal([this, typed](kn::ModalLoop& loop) {
            HWND edit = GetDlgItem(loop.window, edt1);
            SetFocus(edit);
            // Selects whatever the box already holds, so the typed name replaces it.
            SendMessageA(edit, EM_SETSEL, 0, -1);
            driver.Type(typed);
            driver.Click(GetDlgItem(loop.window, IDOK));
        });
    }
    bool Shown(int id) { return IsWindowVisible(GetDlgItem(page.m_hWnd, id)) != FALSE; }
    kn::TestDriver driver;
    CWinApp app{"custom page test"};
    std::string folder, defaultFile, profile;
    char cwd[1024] = {0};
    HWND hostWnd = nullptr;
    CWnd host;
    CDialogBar bar;
    CColorPalCustomDlg page;
};

TEST_F(CustomPageTest, TheDefaultFileIsMadeFromTheStandardPaletteUnlessItHolds256Entries) {
    // The expected entries come from the same kind of palette made directly, so the test carries
    // no colour table of its own.
    HPALETTE standard = disp32CreateColorPalette(0, 3, 256, 0);
    const std::vector<COLORREF> standardEntries = EntriesOf(standard);
    DeleteObject(standard);

    struct Case {
        const char* what;
        int entries; // of the default file; 0 none
        bool standard;
    } cases[] = {{"no file", 0, true}, {"16 entries", 16, true}, {"256 entries", 256, false}};
    // Every round removes the last round's file and makes a new page, since the default file is
    // looked at when a page is created.
    for (const Case& c : cases) {
        std::remove(defaultFile.c_str());
        if (c.entries)
            WritePalette(defaultFile, c.entries);
        CColorPalCustomDlg custom;
        ASSERT_TRUE(custom.fnCreatePage(&bar, 3, FALSE, 0)) << c.what;
        EXPECT_EQ(custom.fnGetEntryCount(), 256) << c.what;
        const std::vector<COLORREF> shown = EntriesOf(custom.fnGetSourcePalette());
        if (c.standard) {
            EXPECT_EQ(shown, standardEntries) << c.what;
            EXPECT_EQ(ReadPalette(defaultFile), standardEntries) << c.what << ": the default file written";
        } else {
            // Stops the test here if the count is wrong, so that index 5 below is within range.
            ASSERT_EQ(shown.size(), 256u);
            EXPECT_EQ(shown[5], RGB(5, 7, 8)) << c.what;
            EXPECT_EQ(ReadPalette(defaultFile).at(5), RGB(5, 7, 8)) << "the file stays";
        }
        EXPECT_EQ(std::string(CColorPalCustomDlg::fnGetPaletteFileName()), defaultFile);
        // Destroying the window is what writes NumEntries to the profile, so the value is read
        // only afterwards. It is 256 even for the 16 entry file, which was replaced.
        custom.DestroyWindow();
        EXPECT_EQ(app.GetProfileInt("CustomDialog", "NumEntries", 0), 256u);
    }
}

TEST_F(CustomPageTest, OpeningAPaletteReplacesItWhenItsCountFits) {
    // Entry i has red i with green 7 and blue 8, so a single entry is enough to tell these files
    // from the standard palette.
    WritePalette(folder + "/sixteen.pal", 16);
    WritePalette(folder + "/sixtyfour.pal", 64);
    Make();
    Show(FALSE);
    EXPECT_TRUE(Shown(IDC_SWATCH_NEXTPAL)) << "256 entries: two pages";
    EXPECT_EQ(page.fnGetGrid().fnGetLayout().nPageCount, 2);

    Answer("sixteen.pal");
    page.SendMessage(WM_COMMAND, IDC_SWATCH_OPENPAL, 0);
    EXPECT_EQ(page.fnGetEntryCount(), 16);
    EXPECT_EQ(EntriesOf(page.fnGetSourcePalette()).at(9), RGB(9, 7, 8));
    // A reference into the grid, not a copy.
    const CLRGRIDLAYOUT& layout = page.fnGetGrid().fnGetLayout();
    EXPECT_EQ(layout.nCellWidth, 43);
    EXPECT_EQ(layout.nPageCount, 1);
    EXPECT_FALSE(Shown(IDC_SWATCH_NEXTPAL));
    EXPECT_EQ(std::string(CColorPalCustomDlg::fnGetPaletteFileName()), folder + "/sixteen.pal");
    EXPECT_TRUE(driver.MessageBoxes().empty());

    // 64 entries while 16 are shown: refused, the 16 stay.
    Answer("sixtyfour.pal");
    page.SendMessage(WM_COMMAND, IDC_SWATCH_OPENPAL, 0);
    EXPECT_EQ(page.fnGetEntryCount(), 16);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u) << "error 5601 shown";
    // A refused file must not become the remembered name either.
    EXPECT_EQ(std::string(CColorPalCustomDlg::fnGetPaletteFileName()), folder + "/sixteen.pal");

    // Cancel changes nothing and shows nothing.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDCANCEL)); });
    page.SendMessage(WM_COMMAND, IDC_SWATCH_OPENPAL, 0);
    EXPECT_EQ(driver.MessageBoxes().size(), 1u);

    // The profile gets the last palette that was accepted, not the refused one with 64 entries.
    page.DestroyWindow();
    EXPECT_EQ(app.GetProfileInt("CustomDialog", "NumEntries", 0), 16u);
    EXPECT_EQ(std::string(app.GetProfileString("CustomDialog", "PalFileName", "")), folder + "/sixteen.pal");
}

TEST_F(CustomPageTest, SavingWritesThePaletteUnfiltered) {
    g_hostFilter = ZFC_FILTER_NTSC;
    Make();
    const std::vector<COLORREF> own = EntriesOf(page.fnGetSourcePalette());
    // If the filter changed nothing, a filtered and an unfiltered save would look the same and the
    // checks below would prove nothing.
    ASSERT_NE(EntriesOf(page.fnGetGrid().fnGetDisplayPalette()), own) << "the filter changes some entries";
    EXPECT_EQ(ReadPalette(defaultFile), own) << "the made-up default";
    // Opened at the end, so tellg gives the file's length. Of the 1048 bytes, 256 x 4 = 1024 are
    // entries and 4 are version and count, which leaves 20 around the record.
    std::ifstream file(defaultFile, std::ios::binary | std::ios::ate);
    EXPECT_EQ(file.tellg(), 1048) << "256 entries";

    // Typed without an extension; the saved name must end in .PAL.
    Answer("mine");
    page.SendMessage(WM_COMMAND, IDC_SWATCH_SAVEPAL, 0);
    EXPECT_EQ(std::string(CColorPalCustomDlg::fnGetPaletteFileName()), folder + "/mine.PAL");
    // Read back from disk and compared with the source palette, not with the filtered one that the
    // grid displays.
    EXPECT_EQ(ReadPalette(folder + "/mine.PAL"), own);
}

TEST_F(CustomPageTest, TheCompactGridRunsOverFourPages) {
    Make();
    Show(TRUE);
    int w = 0, h = 0, bytes = 0;
    // The grid's buffer is 176 wide with one byte a pixel, although the compact page is only 55
    // wide.
    buf32GetWHU(page.fnGetGrid().fnGetBuffer(), &w, &h, &bytes);
    EXPECT_EQ(w, 176);
    EXPECT_EQ(h, 256);
    EXPECT_EQ(bytes, 1);
    EXPECT_EQ(page.fnGetGrid().fnGetLayout().nPageCount, 4);
    EXPECT_FALSE(Shown(IDC_SWATCH_OPENPAL));
    EXPECT_FALSE(Shown(IDC_SWATCH_NEXTPAL));
    // An ASSERT, because the loop below clicks this button and needs it on screen.
    ASSERT_TRUE(Shown(IDC_SWATCH_NEXTPAGE));
    // Starting from page 0, three clicks reach page 3 and the fourth wraps round to 0.
    for (int expected : {1, 2, 3, 0}) {
        driver.Click(page.fnGetNextButton());
        EXPECT_EQ(page.fnGetGrid().fnGetLayout().nCurPage, expected);
    }
    // Goes back to full size on the same page object, so the buttons and the page count must
    // follow the mode both ways.
    Show(FALSE);
    EXPECT_TRUE(Shown(IDC_SWATCH_OPENPAL));
    EXPECT_FALSE(Shown(IDC_SWATCH_NEXTPAGE));
    EXPECT_EQ(page.fnGetGrid().fnGetLayout().nPageCount, 2);
}

} // namespace
