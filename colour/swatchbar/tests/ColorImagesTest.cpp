// The colour boxes and pictures of the palette pages: what a click, a hover
// and a right click report to the page, the bar and the host; grids over
// several pages; palette entries changed through the colour menu.

#include <gtest/gtest.h>

#include <vector>

#include "colour/swatchbar/ColorImages.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Modules.h"
#include "platform/mfc/CDialogBar.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/zfccolor/ZfcColor.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/Icons.h"
#include "platform/user/Menus.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"

namespace {

// One message as a window received it. For ZFC_COMMNOTIFY the high word of wParam is the code and
// the low word the sub-code. All three windows write to the same list, so its order shows who
// heard first.
struct Heard {
    char who; // 'h' host, 'b' bar, 'p' page
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Heard> g_heard;
// SetUp leaves this count alone, so it covers the whole run and not a single test.
int g_cursorAsks = 0;
int g_hostFilter = 0;

// Plays the host. Codes 10, 13 and 15 carry a pointer in lParam: 10 is answered with a cursor, 13
// with g_hostFilter, and 15 points at a colour. That colour is copied out here, because the
// pointer need not be valid once the message has returned.
LRESULT CALLBACK HostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == ZFC_COMMNOTIFY) {
        const UINT code = HIWORD(wParam);
        LPARAM seen = lParam;
        if (code == 15)
            seen = static_cast<LPARAM>(*reinterpret_cast<COLORREF*>(lParam));
        if (code == 13)
            *reinterpret_cast<int*>(lParam) = g_hostFilter;
        if (code == 10) {
            ++g_cursorAsks;
            *reinterpret_cast<HCURSOR*>(lParam) = LoadCursorA(nullptr, IDC_CROSS);
        }
        g_heard.push_back({'h', msg, wParam, seen});
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

// Records clicks and commands as well as notifications, so a test can tell a control that commands
// the page from one that passes its mouse message on.
LRESULT CALLBACK PageProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == ZFC_COMMNOTIFY || msg == WM_COMMAND || msg == WM_LBUTTONDOWN)
        g_heard.push_back({'p', msg, wParam, lParam});
    return DefWindowProcA(window, msg, wParam, lParam);
}

// Stands for the colour palette bar: the dialog bar the pages live in.
class TestBar : public CDialogBar {
protected:
    LRESULT OnNotify607(WPARAM wParam, LPARAM lParam) {
        g_heard.push_back({'b', ZFC_COMMNOTIFY, wParam, lParam});
        return 0;
    }
    // Returning TRUE marks the command as handled, so the dialog bar does not route it any
    // further.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        g_heard.push_back({'b', WM_COMMAND, wParam, lParam});
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestBar, CDialogBar)
ON_MESSAGE(ZFC_COMMNOTIFY, OnNotify607)
END_MESSAGE_MAP()

HWND MakeWindow(const char* cls, WNDPROC proc, DWORD style, HWND parent, int w, int h) {
    // The fixture calls this for every test with the same class names. The result of the
    // registration is not checked: a class that already exists is simply used again by
    // CreateWindowExA.
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
    return CreateWindowExA(0, cls, "", style, 0, 0, w, h, parent, nullptr, nullptr, nullptr);
}

// A 24-bit buffer of grey with the given pixels set.
HBUF32 Picture(int w, int h, const std::vector<std::pair<POINT, COLORREF>>& pixels) {
    HBUF32 buf = nullptr;
    const BYTE grey[3] = {128, 128, 128};
    // The grey fill gives unset pixels a known colour, which the grid test reads back as 128, 128,
    // 128.
    buf32Alloc(&buf, 24, w, h, 1, grey);
    for (const auto& [at, colour] : pixels) {
        const BYTE rgb[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
        buf32MergeMem(buf, at.x, at.y, rgb, 1, 1);
    }
    return buf;
}

HPALETTE Palette(std::vector<PALETTEENTRY> entries) {
    // LOGPALETTE already contains one entry, so this is one entry more than needed, and an empty
    // list still gives a valid block.
    std::vector<BYTE> raw(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(raw.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        log->palPalEntry[i] = entries[i];
    return CreatePalette(log);
}

// Returns the colour alone; a test that cares about an entry's flags has to read the entry itself.
COLORREF EntryOf(HPALETTE palette, UINT index) {
    PALETTEENTRY e{};
    GetPaletteEntries(palette, index, 1, &e);
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

// Builds the chain the controls report through: the host is the application's main window, the bar
// a separate popup, and the page a child of the bar. The driver is declared first, so it is
// destroyed last, after the application and the window objects that rely on it.
class ColorImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_heard.clear();
        g_hostFilter = 0;
        hostWnd = MakeWindow("ColorImagesTestHost", HostProc, WS_OVERLAPPEDWINDOW, nullptr, 100, 100);
        host.Attach(hostWnd);
        app.m_pMainWnd = &host;
        ASSERT_TRUE(bar.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 120),
                                 nullptr, 0));
        page = MakeWindow("ColorImagesTestPage", PageProc, WS_CHILD | WS_VISIBLE, bar.m_hWnd, 200, 120);
        pageWnd = CWnd::FromHandle(page);
    }
    // The application must let go of the host before the fixture's member dies, and the host is
    // detached so that its object no longer owns the handle destroyed next. The page needs no call
    // of its own, because it goes with the bar, its parent.
    void TearDown() override {
        app.m_pMainWnd = nullptr;
        host.Detach();
        DestroyWindow(hostWnd);
        bar.DestroyWindow();
    }
    // Collects the chosen-colour reports from every listener in order of arrival. Expecting
    // exactly two of them therefore also shows that the page got none.
    std::vector<Heard> Heard9() const {
        std::vector<Heard> out;
        for (const Heard& h : g_heard)
            if (h.msg == ZFC_COMMNOTIFY && HIWORD(h.wParam) == 9)
                out.push_back(h);
        return out;
    }
    kn::TestDriver driver;
    CWinApp app{"colour images test"};
    HWND hostWnd = nullptr;
    CWnd host;
    TestBar bar;
    HWND page = nullptr;
    CWnd* pageWnd = nullptr;
};

TEST_F(ColorImagesTest, AClickReportsThePixelUnderItAndAHoverTellsTheHost) {
    CColorPalClrImage image;
    // The window is 14 x 10 for a picture of 10 x 6, leaving a frame of 2 pixels on every side.
    // Client (3, 3) is thus pixel (1, 1), (2, 2) is pixel (0, 0), and x = 12 is the first column
    // of the right frame, as the picture covers 2 to 11.
    ASSERT_TRUE(image.fnCreateWnd(pageWnd, CRect(10, 10, 24, 20), 3240, WS_CHILD | WS_VISIBLE, 0));
    image.fnSetBuffer(Picture(10, 6, {{{1, 1}, RGB(255, 0, 0)}, {{0, 0}, RGB(0, 0, 255)}}));

    struct Case {
        const char* what;
        POINT at; // client point
        bool reported;
        COLORREF colour;
    } cases[] = {
        {"pure red", {3, 3}, true, 0x000000FF},
        {"the first pixel", {2, 2}, true, 0x00FF0000},
        {"the frame", {1, 1}, false, 0},
        {"the right frame", {12, 5}, false, 0},
    };
    for (const Case& c : cases) {
        g_heard.clear();
        driver.Click(image.m_hWnd, c.at.x, c.at.y);
        // A click also brings the hover report (code 15, sub-code 2) and the request for a cursor
        // (code 10). They are dropped so that the first entry left is the command to the page.
        std::erase_if(g_heard, [](const Heard& h) { return h.wParam == 0xF0002u || h.wParam == 0xA0000u; });
        ASSERT_FALSE(g_heard.empty()) << c.what;
        EXPECT_EQ(g_heard[0].who, 'p') << c.what << ": the command to the page comes first";
        EXPECT_EQ(g_heard[0].msg, static_cast<UINT>(WM_COMMAND));
        EXPECT_EQ(g_heard[0].wParam, 3240u);
        EXPECT_EQ(g_heard[0].lParam, reinterpret_cast<LPARAM>(image.m_hWnd));
        const std::vector<Heard> reports = Heard9();
        // A click on the frame still commands the page, as checked above, but there is no pixel
        // under it to report.
        if (!c.reported) {
            EXPECT_TRUE(reports.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(reports.size(), 2u) << c.what;
        EXPECT_EQ(reports[0].who, 'b') << "the bar hears first";
        EXPECT_EQ(reports[1].who, 'h');
        for (const Heard& r : reports) {
            EXPECT_EQ(r.wParam, ZFC_MAKECODE(9, MK_LBUTTON)) << c.what << ": the click's key state";
            EXPECT_EQ(static_cast<COLORREF>(r.lParam), c.colour) << c.what;
        }
    }

    g_heard.clear();
    driver.MouseMove(image.m_hWnd, 3, 3);
    // The second move goes to the frame, so exactly one hover may come from the two moves.
    driver.MouseMove(image.m_hWnd, 0, 0);
    std::vector<Heard> hovers;
    for (const Heard& h : g_heard)
        if (h.msg == ZFC_COMMNOTIFY && HIWORD(h.wParam) == 15)
            hovers.push_back(h);
    ASSERT_EQ(hovers.size(), 1u) << "nothing over the frame";
    EXPECT_EQ(hovers[0].who, 'h');
    EXPECT_EQ(hovers[0].wParam, 0xF0002u);
    EXPECT_EQ(static_cast<COLORREF>(hovers[0].lParam), 0x000000FFu);

    // Without a buffer a click reports nothing and commands nobody.
    CColorPalClrImage empty;
    ASSERT_TRUE(empty.fnCreateWnd(pageWnd, CRect(40, 10, 54, 20), 3241, WS_CHILD | WS_VISIBLE, 0));
    g_heard.clear();
    driver.Click(empty.m_hWnd, 5, 5);
    // Nothing is filtered out of the list here, so this also rules out a hover report and a
    // request for a cursor.
    EXPECT_TRUE(g_heard.empty());
}

TEST_F(ColorImagesTest, APlainPicturePassesItsClickToThePage) {
    CColorPalImage bar1;
    ASSERT_TRUE(bar1.fnCreateWnd(pageWnd, CRect(30, 40, 60, 50), 3257, WS_CHILD | WS_VISIBLE, 0));
    bar1.fnSetBuffer(Picture(26, 6, {}));
    g_heard.clear();
    // The control sits at (30, 40) in the page, so its client point (5, 4) has to arrive as (35,
    // 44).
    driver.Click(bar1.m_hWnd, 5, 4);
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].msg, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(g_heard[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(g_heard[0].lParam, MAKELPARAM(35, 44)) << "in the page's coordinates";
}

TEST_F(ColorImagesTest, GridsShowAndReadTheVisiblePage) {
    // Two pages of 8 pixels, cells 3 x 3 with 1-pixel lines.
    CColorPalClrGridImage grid;
    ASSERT_TRUE(grid.fnCreateWnd(pageWnd, CRect(0, 0, 12, 12), 3242, WS_CHILD | WS_VISIBLE, 0));
    // The first pixel of each page is marked: green at x = 0 and blue at x = 8, where the second
    // page starts. The 12 x 12 window less its 2-pixel frame shows 8 x 8, which is one page.
    grid.fnSetBuffer(Picture(16, 8, {{{0, 0}, RGB(0, 255, 0)}, {{8, 0}, RGB(0, 0, 255)}}));
    grid.fnSetGridLayout(3, 3, 1, 8, 2);

    g_heard.clear();
    driver.Click(grid.m_hWnd, 2, 2);
    ASSERT_EQ(Heard9().size(), 2u);
    EXPECT_EQ(static_cast<COLORREF>(Heard9()[0].lParam), RGB(0, 255, 0));

    kn::Surface shot = driver.Snapshot(grid.m_hWnd);
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(2, 2)), RGB(0, 255, 0));
    // Behind the 2-pixel frame the first cell covers x = 2 to 4, its line is at 5, and the next
    // cell starts at 6.
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(5, 3)), RGB(255, 255, 255)) << "a white line after a cell";
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(3, 5)), RGB(255, 255, 255));
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(6, 3)), RGB(128, 128, 128)) << "then the next cell";

    grid.fnNextGridPage();
    EXPECT_EQ(grid.fnGetLayout().nCurPage, 1);
    shot = driver.Snapshot(grid.m_hWnd);
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(2, 2)), RGB(0, 0, 255)) << "page 1 shown at once";
    g_heard.clear();
    // The same client point now has to read x = 0 + 8 in the buffer, so reading follows the page
    // just as drawing does.
    driver.Click(grid.m_hWnd, 2, 2);
    ASSERT_EQ(Heard9().size(), 2u);
    EXPECT_EQ(static_cast<COLORREF>(Heard9()[0].lParam), RGB(0, 0, 255));
    grid.fnNextGridPage();
    EXPECT_EQ(grid.fnGetLayout().nCurPage, 0) << "after the last page the first";

    // One page: nothing moves and nothing is repainted.
    grid.fnSetGridLayout(3, 3, 1, 8, 1);
    // Paints still due from the calls above are worked off first; otherwise the update region
    // checked below could be theirs.
    driver.PumpUntilIdle();
    grid.fnNextGridPage();
    EXPECT_EQ(grid.fnGetLayout().nCurPage, 0);
    EXPECT_FALSE(GetUpdateRect(grid.m_hWnd, nullptr, FALSE));
}

// Adds a grid whose pixels are palette indices, together with the two palettes it works on: one
// for display, and a source that the test keeps hold of.
class PaletteGridTest : public ColorImagesTest {
protected:
    void MakeGrid(int bufferWidth, int pageWidth) {
        ASSERT_TRUE(grid.fnCreateWnd(pageWnd, CRect(0, 0, 20, 20), 3243, WS_CHILD | WS_VISIBLE, 0));
        // Cells 3 x 3 with 1-pixel lines: index 0 left of x = 4, 1 right.
        HBUF32 buf = nullptr;
        const BYTE zero = 0;
        buf32Alloc(&buf, 8, bufferWidth, 4, 1, &zero);
        // Four bytes fill at most columns 4 to 7, so bufferWidth must not exceed 8. With a width
        // of 4 or less, index 0 is the only one in the picture.
        const BYTE one[4] = {1, 1, 1, 1};
        if (bufferWidth > 4)
            for (int y = 0; y < 4; ++y)
                buf32MergeMem(buf, 4, y, one, bufferWidth - 4, 1);
        grid.fnSetBuffer(buf);
        grid.fnSetGridLayout(3, 3, 1, pageWidth, 1);
        // Two separate palettes with equal contents, so a change that reached just one of them
        // would show. Entry 1 carries a flag to prove that flags survive a change of colour.
        source = Palette({{255, 0, 0, 0}, {40, 50, 60, PC_RESERVED}});
        grid.fnSetPalettes(Palette({{255, 0, 0, 0}, {40, 50, 60, PC_RESERVED}}), source);
    }
    // The grid goes first, since it was given the source palette that is deleted next; the base
    // class then takes down the windows around it.
    void TearDown() override {
        grid.DestroyWindow();
        DeleteObject(source);
        ColorImagesTest::TearDown();
    }
    // A right click at client (x, y) choosing the colour menu's item.
    void RightClick(int x, int y, UINT item) {
        // The answer is set up beforehand, because the menu runs its own loop and SendMessage does
        // not return until an item has been chosen.
        driver.OnModal([item, this](kn::ModalLoop&) { driver.ChooseMenuItem(item); });
        POINT at{x, y};
        // WM_CONTEXTMENU carries screen coordinates, while the tests give points in the grid's
        // client area.
        ClientToScreen(grid.m_hWnd, &at);
        grid.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(grid.m_hWnd), MAKELPARAM(at.x, at.y));
    }
    CColorPalClrGridPalImage grid;
    HPALETTE source = nullptr;
};

TEST_F(PaletteGridTest, ANewColourReplacesTheEntryInBothPalettesAndIsReported) {
    MakeGrid(8, 8);
    g_hostFilter = ZFC_FILTER_NTSC;
    g_heard.clear();
    // Past the 2-pixel frame this is pixel (5, 1). Cells repeat every 3 + 1 pixels, so x = 5 lies
    // in the second cell, which holds index 1.
    RightClick(2 + 5, 2 + 1, CLR_MENU_FIRST + 5); // red, on entry 1
    const COLORREF red = zlColorFilter(RGB(255, 0, 0), ZFC_FILTER_NTSC, nullptr, FALSE);
    EXPECT_EQ(EntryOf(grid.fnGetDisplayPalette(), 1), red) << "through the host's filter";
    EXPECT_EQ(EntryOf(source, 1), red);
    PALETTEENTRY e{};
    GetPaletteEntries(source, 1, 1, &e);
    EXPECT_EQ(e.peFlags, PC_RESERVED) << "the entry's flags stay";
    EXPECT_EQ(EntryOf(source, 0), RGB(255, 0, 0)) << "the other entry stays";
    bool askedFilter = false;
    // 0xD0000 is code 13 with sub-code 0, the question that HostProc answers with g_hostFilter.
    for (const Heard& h : g_heard)
        askedFilter |= h.who == 'h' && h.wParam == 0xD0000u;
    EXPECT_TRUE(askedFilter);
    ASSERT_EQ(Heard9().size(), 2u);
    EXPECT_EQ(Heard9()[0].wParam, ZFC_MAKECODE(9, 0));
    EXPECT_EQ(static_cast<COLORREF>(Heard9()[0].lParam), red);
    const kn::Surface shot = driver.Snapshot(grid.m_hWnd);
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(2 + 5, 2 + 1)), red) << "the cell repainted";

    // The colour it already has changes nothing and reports nothing.
    g_hostFilter = 0;
    g_heard.clear();
    RightClick(2 + 1, 2 + 1, CLR_MENU_FIRST + 5); // red, on entry 0, red already
    EXPECT_TRUE(Heard9().empty());
    EXPECT_EQ(EntryOf(source, 0), RGB(255, 0, 0));
    EXPECT_EQ(EntryOf(grid.fnGetDisplayPalette(), 1), red);
}

TEST_F(PaletteGridTest, APageNarrowerThanAColumnChangesNoEntry) {
    // A column takes 3 + 1 pixels, so a page of 3 has 3 / 4 = 0 whole columns, although the click
    // does land on a pixel.
    MakeGrid(3, 3);
    g_heard.clear();
    RightClick(2 + 1, 2 + 1, CLR_MENU_FIRST + 0);
    EXPECT_EQ(EntryOf(source, 0), RGB(255, 0, 0));
    EXPECT_EQ(EntryOf(grid.fnGetDisplayPalette(), 0), RGB(255, 0, 0));
    EXPECT_TRUE(Heard9().empty());
}

TEST_F(ColorImagesTest, ARightClickOpensTheHostsMenuOrWithCtrlThePageMenu) {
    CColorPalClrImage image;
    ASSERT_TRUE(image.fnCreateWnd(pageWnd, CRect(10, 10, 30, 30), 3240, WS_CHILD | WS_VISIBLE, 0));
    image.fnSetBuffer(Picture(16, 16, {}));
    // Set so that the compact item of the page menu has a state to show; it is checked below.
    image.m_nCompact = 1;

    g_heard.clear();
    image.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(image.m_hWnd), MAKELPARAM(41, 52));
    // The host records notifications and nothing else, so this is code 0 with sub-code 0, and the
    // screen point is passed on unchanged.
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].who, 'h');
    EXPECT_EQ(g_heard[0].wParam, 0u);
    EXPECT_EQ(g_heard[0].lParam, MAKELPARAM(41, 52));

    SetFocus(page);
    driver.KeyDown(VK_CONTROL);
    // The key press has to be processed before the menu message is sent, so that Ctrl counts as
    // held by then. It is released after the menu has closed.
    driver.PumpUntilIdle();
    HWND owner = nullptr;
    UINT compact = 0;
    // Owner and check mark are copied while the menu is open, and compared after it has closed.
    driver.OnModal([&](kn::ModalLoop& loop) {
        owner = loop.owner;
        compact = GetMenuState(loop.menu, ID_SWATCH_COMPACT, MF_BYCOMMAND);
        driver.ChooseMenuItem(32207);
    });
    g_heard.clear();
    image.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(image.m_hWnd), MAKELPARAM(41, 52));
    driver.KeyUp(VK_CONTROL);
    driver.PumpUntilIdle();
    EXPECT_EQ(owner, bar.m_hWnd);
    EXPECT_TRUE(compact & MF_CHECKED) << "built in compact mode";
    bool commanded = false;
    for (const Heard& h : g_heard)
        commanded |= h.who == 'b' && h.msg == WM_COMMAND && LOWORD(h.wParam) == 32207;
    EXPECT_TRUE(commanded) << "the chosen page goes to the bar";
}

TEST_F(ColorImagesTest, FramedBoxesKeepTheirColourThroughFiltersAndOnlyCustomBoxesHaveAMenu) {
    struct Case {
        bool custom;
        BOOL frame;
        int cursor;
        bool followsFilter;
        bool menu;
    } cases[] = {
        {false, FALSE, 2, true, false},
        {false, TRUE, 1, false, false},
        {true, TRUE, 1, false, true},
    };
    for (const Case& c : cases) {
        // Both kinds are constructed in each round, but only the one that box refers to gets a
        // window.
        CCommonColorBox common;
        CCustomColorBox custom;
        CCommonColorBox& box = c.custom ? custom : common;
        ASSERT_TRUE(box.fnCreateBox(pageWnd, CRect(0, 0, 20, 13), 3247, c.frame, WS_CHILD | WS_VISIBLE, 0));
        EXPECT_EQ(box.fnGetCursorType(), c.cursor);
        box.fnSetColor(RGB(255, 255, 0));
        // Code 12 hands a control the new filter in lParam; a framed box is expected to ignore it.
        box.SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(12, 0), ZFC_FILTER_NTSC);
        EXPECT_EQ(box.fnGetFilter() == ZFC_FILTER_NTSC, c.followsFilter);

        g_heard.clear();
        bool opened = false;
        // Armed for boxes without a menu too, so that a menu opened by mistake is noticed and
        // closed instead of blocking the test.
        driver.OnModal([&](kn::ModalLoop&) {
            opened = true;
            driver.ChooseMenuItem(CLR_MENU_FIRST + 5);
        });
        box.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(box.m_hWnd), MAKELPARAM(5, 5));
        EXPECT_EQ(opened, c.menu);
        if (c.menu) {
            ASSERT_EQ(g_heard.size(), 1u);
            EXPECT_EQ(g_heard[0].wParam, ZFC_MAKECODE(7, 3247));
        } else {
            EXPECT_TRUE(g_heard.empty());
            // No menu came, so a handler is still waiting, and the first one refers to this
            // round's variables. Opening a menu here uses it up before the next round; a cancelled
            // menu returns 0.
            driver.OnModal([&](kn::ModalLoop&) { driver.CancelMenu(); });
            EXPECT_EQ(ShowColorPopupMenu(page, nullptr, 0), 0) << "the waiting handler used";
        }

        // Compares the corner with the middle of the 20 x 13 box. This holds in all three cases,
        // including the one created with frame FALSE.
        const kn::Surface shot = driver.Snapshot(box.m_hWnd);
        EXPECT_NE(kn::ColorrefFromPixel(shot.Pixel(0, 0)), kn::ColorrefFromPixel(shot.Pixel(10, 6)))
            << "a frame round the colour";
        box.DestroyWindow();
    }
}

TEST_F(ColorImagesTest, ThePickingCursorIsTheHostsAndAskedOnce) {
    const HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
    EXPECT_EQ(gfnGetPaletteCursor(), cross);
    EXPECT_EQ(gfnGetPaletteCursor(), cross);
    // An earlier test may already have caused the one request, so the count is limited to 1 over
    // the run and not expected to rise here.
    EXPECT_LE(g_cursorAsks, 1);

    CColorPalClrImage image;
    ASSERT_TRUE(image.fnCreateWnd(pageWnd, CRect(10, 10, 30, 30), 3240, WS_CHILD | WS_VISIBLE, 0));
    image.fnSetBuffer(Picture(16, 16, {}));
    driver.MouseMove(image.m_hWnd, 8, 8);
    EXPECT_EQ(GetCursor(), cross);

    // The library's own cursor, for hosts that give none.
    EXPECT_NE(LoadCursorA(kn::ModuleFromAddress(reinterpret_cast<const void*>(&gfnNotifyColor)),
                          MAKEINTRESOURCEA(IDC_SWATCH_PICK)),
              nullptr);
}

} // namespace
