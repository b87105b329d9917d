// The Swatch page: its base and user colours, the shades of the selected
// box, the settings it keeps and its compact grid of two pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/swatchbar/SwatchPage.h"
#include "platform/mfc/CDialogBar.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/Colorspace.h"
#include "platform/suite/zfccolor/ZfcColor.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

// Runs the Swatch page in a popup bar under a host that logs notifications but answers none of
// them, with its settings in a scratch profile. The page reads the profile when it is created and
// writes it when it is destroyed, so a test stores values before Make and reads results after
// DestroyWindow. Grids are checked pixel by pixel against pictures made by the library's own
// generators, which tests the parameters the page chooses rather than the generators.
std::vector<WPARAM> g_hostCodes;

LRESULT CALLBACK HostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == ZFC_COMMNOTIFY) {
        g_hostCodes.push_back(wParam);
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

// Copies the whole picture at three bytes a pixel, so it must be a 24-bit one. The copy stays as
// it was when the page redraws the same buffer.
std::vector<BYTE> Pixels(HBUF32 image) {
    int w = 0, h = 0;
    buf32GetWHU(image, &w, &h, nullptr);
    std::vector<BYTE> out(static_cast<size_t>(w) * h * 3);
    buf32GetMem(image, 0, 0, w, h, out.data());
    return out;
}

// The grid a generator makes in a fresh w x h picture.
template <typename Make> std::vector<BYTE> Expected(int w, int h, Make make) {
    HBUF32 image = nullptr;
    buf32Alloc(&image, 24, w, h, 0, nullptr);
    // An ASSERT cannot be used here, because it returns without a value and this function returns
    // a vector.
    EXPECT_TRUE(make(image));
    std::vector<BYTE> out = Pixels(image);
    buf32Free(image);
    return out;
}

class SwatchPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_hostCodes.clear();
        profile = kntest::ScratchFolder() + "/swatch.ini";
        // A profile left by an earlier test would change the starting colours and the selected
        // box.
        std::remove(profile.c_str());
        // The application holds only a pointer into this string, so profile must not change while
        // it is set.
        app.m_pszProfileName = profile.c_str();
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = "SwatchTestHost";
        RegisterClassA(&wc);
        hostWnd = CreateWindowExA(0, "SwatchTestHost", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
        host.Attach(hostWnd);
        app.m_pMainWnd = &host;
        ASSERT_TRUE(bar.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 320),
                                 nullptr, 0));
    }
    // The page goes first, while the profile name is still set, because destroying it writes the
    // settings. The name is then cleared because app is declared before profile and so outlives
    // the string.
    void TearDown() override {
        if (page.m_hWnd)
            page.DestroyWindow();
        bar.DestroyWindow();
        app.m_pMainWnd = nullptr;
        app.m_pszProfileName = nullptr;
        host.Detach();
        DestroyWindow(hostWnd);
    }
    void Make() { ASSERT_TRUE(page.fnCreatePage(&bar, 2, FALSE, 0)); }
    // Switches the layout, sizes the page to match and has it painted, so that the grid's picture
    // is ready to be read.
    void Show(BOOL compact) {
        page.fnSetCompacted(compact);
        const CSize size = compact ? CSize(55, 300) : CSize(216, 170);
        page.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_SHOWWINDOW);
        // SetWindowPos sends WM_SIZE only when the size changes; sending it here lays the page out
        // in either case.
        page.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.cx, size.cy));
        page.Invalidate();
        // The picture is not used; taking it makes the page paint.
        driver.Snapshot(page.m_hWnd);
    }
    CRect Placed(int id) {
        CRect r;
        GetWindowRect(GetDlgItem(page.m_hWnd, id), &r);
        page.ScreenToClient(&r);
        return r;
    }
    kn::TestDriver driver;
    CWinApp app{"swatch test"};
    std::string profile;
    HWND hostWnd = nullptr;
    CWnd host;
    CDialogBar bar;
    CColorPalSwatchDlg page;
};

TEST_F(SwatchPageTest, BoxesShowTheBaseColoursAndTheStoredUserColours) {
    // User colours are numbered from 0 and their boxes from 3247, so CustomColor3 belongs to box
    // 3250.
    app.WriteProfileInt("SwatchDialog", "CustomColor3", 0x123456);
    app.WriteProfileInt("SwatchDialog", "DefColorBox", 9999);
    Make();
    EXPECT_EQ(page.fnGetBox(3239).fnGetColor(), RGB(0, 255, 0)) << "hue 120";
    EXPECT_EQ(page.fnGetBox(3243).fnGetColor(), RGB(255, 0, 0)) << "hue 0";
    EXPECT_EQ(page.fnGetBox(3247).fnGetColor(), 0x7F7F7Fu) << "the default";
    EXPECT_EQ(page.fnGetBox(3250).fnGetColor(), 0x123456u) << "the stored one";
    // 9999 is no box of the page, so the selection falls back to the first base box.
    EXPECT_EQ(page.fnGetSelectedBox(), 3239) << "a stored box out of range";
    for (int id : {3239, 3250})
        EXPECT_TRUE(page.fnGetBox(id).fnHasFrame());

    Show(FALSE);
    EXPECT_EQ(Placed(3241), CRect(168, 36, 186, 50));
    EXPECT_EQ(Placed(3249), CRect(196, 36, 214, 50));
    // The control is 146 x 130, one pixel more on each side than the 144 x 128 picture.
    EXPECT_EQ(Placed(IDC_SWATCH_GRID), CRect(2, 2, 148, 132));
    EXPECT_FALSE(IsWindowVisible(page.fnGetNextButton()));

    // The user colours and the selected box go back at the end.
    page.SendMessage(WM_COMMAND, 3252, 0);
    page.DestroyWindow();
    EXPECT_EQ(app.GetProfileInt("SwatchDialog", "DefColorBox", 0), 3252u);
    EXPECT_EQ(app.GetProfileInt("SwatchDialog", "CustomColor3", 0), 0x123456u);
    // This colour was not in the profile before, so defaults are written back as well as stored
    // values.
    EXPECT_EQ(app.GetProfileInt("SwatchDialog", "CustomColor7", 0), 0x7FFF00u);
}

TEST_F(SwatchPageTest, TheGridShowsTheShadesOfTheSelectedBox) {
    Make();
    Show(FALSE);
    HBUF32 grid = page.fnGetGrid().fnGetBuffer();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(Pixels(grid),
              Expected(144, 128,
                       [](HBUF32 i) { return gfnMakeSwatchGrid(i, 7, 2, 5, 0, 120, 255, 255, 10, 60, 30); }))
        << "base box 3239";

    // The expected pictures are made before any box is selected. The grey box uses a generator of
    // its own, while the others pass hue, saturation and brightness to the swatch generator.
    struct Case {
        int box;
        std::vector<BYTE> expected;
    } cases[] = {
        {3245, Expected(144, 128,
                        [](HBUF32 i) { return gfnMakeSwatchGrid(i, 7, 2, 5, 0, 28, 255, 185, 5, 40, 20); })},
        {3247, Expected(144, 128, [](HBUF32 i) { return gfnMakeGrayGrid(i, 8, 8, 0); })}, // grey 0x7F7F7F
        {3248, Expected(144, 128,
                        [](HBUF32 i) {
                            const BYTE rgb[3] = {0x7F, 0xFF, 0x00}; // 0x00FF7F
                            int hsb[3] = {};
                            // Converting with the library keeps its rounding in the expected
                            // values.
                            i32ColorspaceConvert(hsb, rgb, 1, 2);
                            return gfnMakeSwatchGrid(i, 7, 2, 5, 0, hsb[0], hsb[1], hsb[2], 7, 60, 30);
                        })},
    };
    for (const Case& c : cases) {
        g_hostCodes.clear();
        page.SendMessage(WM_COMMAND, c.box, 0);
        EXPECT_EQ(page.fnGetSelectedBox(), c.box);
        // The buffer handle was fetched once before the loop, so this also relies on the page
        // redrawing into the same buffer.
        EXPECT_EQ(Pixels(grid), c.expected) << c.box;
        for (WPARAM code : g_hostCodes)
            EXPECT_NE(HIWORD(code), 9u) << "selecting reports no colour";
    }

    // A user box changed through its menu: the grid follows when it is the
    // selected one.
    const std::vector<BYTE> before = Pixels(grid);
    // The choice is set up first because the menu is modal: the WM_CONTEXTMENU call below returns
    // only after the menu has closed. It is set up again for the second menu.
    driver.OnModal([&](kn::ModalLoop&) { driver.ChooseMenuItem(CLR_MENU_FIRST + 5); }); // red
    page.fnGetBox(3250).SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(page.fnGetBox(3250).fnGetColor(), RGB(255, 0, 0));
    EXPECT_EQ(Pixels(grid), before) << "not the selected box";
    driver.OnModal([&](kn::ModalLoop&) { driver.ChooseMenuItem(CLR_MENU_FIRST + 5); });
    // Box 3248 is still selected from the last case of the loop, so this time the grid has to
    // follow.
    page.fnGetBox(3248).SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(
        Pixels(grid),
        Expected(144, 128, [](HBUF32 i) { return gfnMakeSwatchGrid(i, 7, 2, 5, 0, 0, 255, 255, 7, 60, 30); }))
        << "the selected box, now red";

    // The frame marks the selected box.
    const kn::Surface shot = driver.Snapshot(page.m_hWnd);
    const CRect box = Placed(3248);
    // The frame lies outside the box, so the pixel just left of its edge is tested.
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(box.left - 1, box.top + 5)), RGB(0, 0, 0));
    const CRect other = Placed(3249);
    EXPECT_NE(kn::ColorrefFromPixel(shot.Pixel(other.left - 1, other.top + 5)), RGB(0, 0, 0));
}

TEST_F(SwatchPageTest, TheCompactGridHasTwoPages) {
    Make();
    Show(TRUE);
    int w = 0, h = 0;
    buf32GetWHU(page.fnGetGrid().fnGetBuffer(), &w, &h, nullptr);
    // The picture holds both pages side by side, 2 x 44 = 88 wide, while the control placed below
    // is only 47 wide.
    EXPECT_EQ(w, 88);
    EXPECT_EQ(h, 128);
    // A reference, so the page numbers read after the clicks are the current ones.
    const CLRGRIDLAYOUT& layout = page.fnGetGrid().fnGetLayout();
    EXPECT_EQ(layout.nCellWidth, 10);
    EXPECT_EQ(layout.nPageWidth, 44);
    EXPECT_EQ(layout.nPageCount, 2);
    EXPECT_EQ(Placed(IDC_SWATCH_GRID), CRect(4, 4, 51, 135));
    EXPECT_EQ(Placed(3240), CRect(4, 156, 22, 170));
    EXPECT_TRUE(IsWindowVisible(page.fnGetNextButton()));
    driver.Click(page.fnGetNextButton());
    EXPECT_EQ(layout.nCurPage, 1);
    driver.Click(page.fnGetNextButton());
    // The second click wraps round from the last page to the first.
    EXPECT_EQ(layout.nCurPage, 0);

    Show(FALSE);
    EXPECT_EQ(page.fnGetGrid().fnGetLayout().nPageCount, 1);
    EXPECT_EQ(page.fnGetGrid().fnGetLayout().nCellWidth, 16);
}

} // namespace
