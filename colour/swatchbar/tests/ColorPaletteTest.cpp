// The colour palette bar in a frame: its four pages and tabs, page
// switching refused over a bad number, colours and filters shared by all
// pages, compact mode and docking.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "colour/swatchbar/ColorPalette.h"
#include "colour/swatchbar/CustomPage.h"
#include "colour/swatchbar/MapWashPages.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

// Codes the host frame has received, oldest first. The vector is a global that outlives each
// fixture, so SetUp empties it and a test sees only its own notifications.
std::vector<WPARAM> g_hostHeard;

// The host's main frame: hears the bar's notifications.
class HostFrame : public CFrameWnd {
protected:
    LRESULT OnNotify607(WPARAM wParam, LPARAM) {
        // Keeps the whole wParam, so a test can compare it directly with a ZFC_MAKECODE value. The
        // lParam is dropped.
        g_hostHeard.push_back(wParam);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HostFrame, CFrameWnd)
ON_MESSAGE(ZFC_COMMNOTIFY, OnNotify607)
END_MESSAGE_MAP()

class ColorPaletteTest : public ::testing::Test {
protected:
    // The order matters: the application has its profile name and main window before the bar is
    // created, and the frame allows docking before any test docks the bar. A failed ASSERT here
    // skips the test body, but TearDown still runs.
    void SetUp() override {
        g_hostHeard.clear();
        profile = kntest::ScratchFolder() + "/bar.ini";
        app.m_pszProfileName = profile.c_str();
        // Made with new and never deleted here: a CFrameWnd deletes itself once its window is
        // destroyed, which TearDown does.
        frame = new HostFrame;
        ASSERT_TRUE(frame->Create(nullptr, "host"));
        app.m_pMainWnd = frame;
        frame->EnableDocking(CBRS_ALIGN_ANY);
        ASSERT_TRUE(bar.fnCreate(frame, 1));
        frame->ShowWindow(SW_SHOW);
        driver.PumpUntilIdle();
    }
    // Takes the pointers to the frame and the profile text out of the application first, because
    // app is destroyed after both are gone.
    void TearDown() override {
        app.m_pMainWnd = nullptr;
        app.m_pszProfileName = nullptr;
        frame->DestroyWindow();
    }
    // Reads the page's own style bit. IsWindowVisible would also need every parent to be visible,
    // and so could not tell the pages apart while the bar is still hidden.
    bool Visible(int page) { return (bar.fnGetPage(page)->GetStyle() & WS_VISIBLE) != 0; }
    // Returns an empty string if GetItem writes nothing, as the buffer starts zeroed.
    std::string TabText(int i) {
        char text[40] = {0};
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        bar.fnGetTab().GetItem(i, &item);
        return text;
    }
    // Shows the bar without delay, lays the frame out and drains the messages, so that positions
    // and pixels read afterwards are settled.
    void Show() {
        frame->ShowControlBar(&bar, TRUE, FALSE);
        frame->RecalcLayout();
        driver.PumpUntilIdle();
    }
    kn::TestDriver driver;
    CWinApp app{"colour palette test"};
    std::string profile;
    HostFrame* frame = nullptr;
    // Declared last and so destroyed first, while the application object still exists.
    CzColorPalette bar;
};

TEST_F(ColorPaletteTest, TheBarHoldsFourPagesBehindTabsAndStartsHidden) {
    EXPECT_FALSE(bar.IsWindowVisible());
    char title[40] = {0};
    bar.GetWindowText(title, sizeof title);
    EXPECT_STREQ(title, "Color Palette");
    ASSERT_EQ(bar.fnGetTab().GetItemCount(), 4);
    EXPECT_EQ(TabText(0), "Map");
    EXPECT_EQ(TabText(3), "Custom");
    EXPECT_TRUE(bar.fnGetPage(0)->IsKindOf(RUNTIME_CLASS(CColorPalMapDlg)));
    EXPECT_TRUE(bar.fnGetPage(3)->IsKindOf(RUNTIME_CLASS(CColorPalCustomDlg)));
    EXPECT_EQ(bar.fnGetCurPageNo(), 0);
    EXPECT_TRUE(Visible(0));
    EXPECT_FALSE(Visible(1));
    EXPECT_EQ(bar.m_dwDockStyle, 0u) << "not dockable until compact";

    Show();
    CRect tab, page;
    bar.fnGetTab().GetWindowRect(&tab);
    bar.fnGetPage(0)->GetWindowRect(&page);
    // Both rectangles are in screen coordinates, so they compare directly. Only the page's top
    // left corner is tested.
    EXPECT_TRUE(tab.PtInRect(page.TopLeft())) << "the page sits in the tab's display area";
    CRect red;
    GetWindowRect(GetDlgItem(bar.fnGetPage(0)->m_hWnd, IDC_SWATCH_RED), &red);
    // The height is 144 plus one number box, and the box is measured rather than assumed.
    EXPECT_EQ(page.Size(), CSize(216, 144 + red.Height())) << "the full page size";
    // And it shows above the tab control: a pixel of the map picture.
    const kn::Surface shot = driver.Snapshot(bar.m_hWnd);
    // From here on page is in the bar's client coordinates, the ones used to index the snapshot
    // below.
    bar.ScreenToClient(&page);
    HBUF32 map = static_cast<CColorPalMapDlg*>(bar.fnGetPage(0))->fnGetMap().fnGetBuffer();
    ASSERT_NE(map, nullptr);
    BYTE rgb[3] = {};
    buf32GetMem(map, 86, 56, 1, 1, rgb); // page (90, 60): the map window at (2, 2), its frame 2 wide
    // The buffer gives one pixel as red, green and blue bytes, while the snapshot has its own
    // pixel format, so both are turned into a COLORREF before they are compared.
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(page.left + 90, page.top + 60)), RGB(rgb[0], rgb[1], rgb[2]));
    // Called for its effect on m_sizeDefault, which the next line reads; the returned size is not
    // used.
    bar.CalcFixedLayout(TRUE, TRUE);
    EXPECT_GT(bar.m_sizeDefault.cx, 216 + 8) << "the tab's frame round the page";
}

TEST_F(ColorPaletteTest, PagesSwitchUnlessTheCurrentOneHoldsABadNumber) {
    Show();
    bar.fnSetCurPageNo(2);
    EXPECT_EQ(bar.fnGetCurPageNo(), 2);
    EXPECT_TRUE(Visible(2));
    EXPECT_FALSE(Visible(0));
    EXPECT_EQ(bar.fnGetTab().GetCurSel(), 2);

    // A colour part runs from 0 to 255, so 300 makes the current page's number bad.
    SetDlgItemTextA(bar.fnGetPage(2)->m_hWnd, IDC_SWATCH_RED, "300");
    // SetCurSel moves the tab but sends no TCN_SELCHANGE, so the test sends the notification
    // itself. The tab already stands on 1 when the bar is asked, which is why a refusal has to set
    // it back to 2.
    bar.fnGetTab().SetCurSel(1);
    NMHDR change{bar.fnGetTab().m_hWnd, IDC_SWATCH_TAB, TCN_SELCHANGE};
    bar.SendMessage(WM_NOTIFY, IDC_SWATCH_TAB, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(bar.fnGetCurPageNo(), 2) << "refused";
    EXPECT_EQ(bar.fnGetTab().GetCurSel(), 2) << "the tab goes back";
    EXPECT_EQ(driver.MessageBoxes().size(), 1u) << "the user is told";
    bar.fnSetCompacted(TRUE);
    EXPECT_FALSE(bar.fnIsCompacted()) << "compacting is refused too";
    // The driver's count runs on through the test: one box for the refused tab, one for the
    // refused compacting.
    EXPECT_EQ(driver.MessageBoxes().size(), 2u);

    // With 30 in the box the same notification must now succeed. The focus is put on the tabs
    // first, as it would be for a user switching with the arrow keys.
    SetDlgItemTextA(bar.fnGetPage(2)->m_hWnd, IDC_SWATCH_RED, "30");
    bar.fnGetTab().SetFocus();
    bar.fnGetTab().SetCurSel(1);
    bar.SendMessage(WM_NOTIFY, IDC_SWATCH_TAB, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(bar.fnGetCurPageNo(), 1);
    EXPECT_EQ(GetFocus(), bar.fnGetTab().m_hWnd) << "switched from the keyboard: the focus stays on the tabs";
    // Puts the focus in a number box of page 1, which the switch is about to hide.
    SetFocus(GetDlgItem(bar.fnGetPage(1)->m_hWnd, IDC_SWATCH_RED + 1));
    bar.fnGetTab().SetCurSel(0);
    bar.SendMessage(WM_NOTIFY, IDC_SWATCH_TAB, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(bar.fnGetCurPageNo(), 0);
    EXPECT_EQ(GetFocus(), frame->m_hWnd) << "otherwise the focus goes to the host";

    // The page menu's commands.
    bar.SendMessage(WM_COMMAND, ID_SWATCH_PAGE_CUSTOM, 0);
    EXPECT_EQ(bar.fnGetCurPageNo(), 3);
    // The bar sets the check marks when WM_INITMENUPOPUP arrives, so a bare menu with the right
    // command ids is enough. The loop relies on the ids running without a gap from the Map page to
    // the compact command.
    CMenu menu;
    menu.CreatePopupMenu();
    for (UINT id = ID_SWATCH_PAGE_MAP; id <= ID_SWATCH_COMPACT; ++id)
        menu.AppendMenu(MF_STRING, id, "x");
    bar.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.m_hMenu), 0);
    EXPECT_TRUE(menu.GetMenuState(ID_SWATCH_PAGE_CUSTOM, MF_BYCOMMAND) & MF_CHECKED);
    // GetMenuState answers with all bits set for an id it does not find, so this check would also
    // fail if the Map item were absent.
    EXPECT_FALSE(menu.GetMenuState(ID_SWATCH_PAGE_MAP, MF_BYCOMMAND) & MF_CHECKED);
}

// Messages that reach the tab control or a page while a hook is in.
std::vector<std::pair<HWND, UINT>> g_seen;
// Windows whose messages are recorded. These lists are globals because a hook procedure is a plain
// function with no pointer to the test.
std::vector<HWND> g_watched;

// A WH_CALLWNDPROC hook sees sent messages before the window procedure gets them, but not posted
// ones. Each call is passed on, so the windows behave as they would without the hook.
LRESULT CALLBACK RecordCalls(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    for (HWND w : g_watched)
        if (call->hwnd == w)
            g_seen.emplace_back(call->hwnd, call->message);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(ColorPaletteTest, SwitchingToTheCurrentPageTouchesNeitherTabNorPages) {
    Show();
    // Page 1 is made current before the hook goes in, so the messages of this first switch are not
    // counted.
    bar.fnSetCurPageNo(1);
    g_watched = {bar.fnGetTab().m_hWnd};
    for (int i = 0; i < 4; ++i)
        g_watched.push_back(bar.fnGetPage(i)->m_hWnd);
    g_seen.clear();
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, RecordCalls, nullptr, 0);
    ASSERT_NE(hook, nullptr);
    auto tabSelects = [&] {
        int n = 0;
        // Each comparison adds 0 or 1, so n is the number of selections sent to the tab control.
        for (const auto& [w, m] : g_seen)
            n += w == bar.fnGetTab().m_hWnd && m == TCM_SETCURSEL;
        return n;
    };
    // Counts hiding as well as showing, since WM_SHOWWINDOW is sent for both.
    auto pageShows = [&] {
        int n = 0;
        for (const auto& [w, m] : g_seen)
            n += w != bar.fnGetTab().m_hWnd && m == WM_SHOWWINDOW;
        return n;
    };

    // The same page three ways: called, from the page menu, and from the tabs.
    bar.fnSetCurPageNo(1);
    // The page commands follow the page order, so the Map id plus 1 means page 1.
    bar.SendMessage(WM_COMMAND, ID_SWATCH_PAGE_MAP + 1, 0);
    NMHDR change{bar.fnGetTab().m_hWnd, IDC_SWATCH_TAB, TCN_SELCHANGE};
    bar.SendMessage(WM_NOTIFY, IDC_SWATCH_TAB, reinterpret_cast<LPARAM>(&change));
    driver.PumpUntilIdle();
    EXPECT_EQ(tabSelects(), 0);
    EXPECT_EQ(pageShows(), 0);
    EXPECT_EQ(bar.fnGetCurPageNo(), 1);

    // Another page does select its tab and show itself, so the hook hears.
    bar.fnSetCurPageNo(2);
    EXPECT_EQ(tabSelects(), 1);
    EXPECT_EQ(pageShows(), 2) << "the old page hidden, the new one shown";
    // The checks above are EXPECTs, which do not leave the test, so a failed one cannot leave the
    // hook in place for later tests.
    UnhookWindowsHookEx(hook);
    g_watched.clear();
}

TEST_F(ColorPaletteTest, AColourOrFilterReachesEveryPage) {
    // A number typed on the Map page: every page's box follows, and the host hears it.
    SetDlgItemTextA(bar.fnGetPage(0)->m_hWnd, IDC_SWATCH_RED, "25");
    // Setting the text makes the edit box report a change, just as typing does. The red part is
    // checked against 25 itself, because four pages that agree on an old colour would pass the
    // loop below.
    const COLORREF colour = bar.fnGetPage(0)->fnGetColor();
    EXPECT_EQ(GetRValue(colour), 25);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(bar.fnGetPage(i)->fnGetColor(), colour) << i;
    // Searches all the codes heard, because the host may get others before or after this one.
    bool heard = false;
    for (WPARAM w : g_hostHeard)
        heard |= w == ZFC_MAKECODE(9, SWATCH_SUB_TYPED);
    EXPECT_TRUE(heard);

    // Here the message goes to the bar, not from it: code 12 carries the new filter in lParam, and
    // each page must then report it.
    bar.SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(12, 0), ZFC_FILTER_PAL);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bar.fnGetPage(i)->fnGetFilter(), ZFC_FILTER_PAL) << i;
}

TEST_F(ColorPaletteTest, CompactBarsDockAndLeavingCompactModeFloats) {
    Show();
    bar.fnSetCompacted(TRUE);
    EXPECT_TRUE(bar.fnIsCompacted());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(bar.fnGetPage(i)->fnIsCompacted()) << i;
    EXPECT_FALSE(bar.fnGetTab().IsWindowVisible());
    // The mask leaves out style bits that have nothing to do with docking sides. Only left and
    // right are allowed for the tall, narrow compact bar.
    EXPECT_EQ(bar.m_dwDockStyle & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT));
    bar.CalcFixedLayout(TRUE, TRUE);
    EXPECT_EQ(bar.m_sizeDefault, CSize(55 + 4, 300 + 4));
    CRect page;
    bar.fnGetPage(0)->GetWindowRect(&page);
    bar.ScreenToClient(&page);
    // CRect takes edges and not a size, so the page here is 53 wide and 298 high, starting 2 in
    // from the bar's corner.
    EXPECT_EQ(page, CRect(2, 2, 55, 300));

    bar.fnSetCompacted(TRUE);
    EXPECT_TRUE(bar.fnIsCompacted()) << "the same state changes nothing";

    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_RIGHT);
    frame->RecalcLayout();
    // An ASSERT, because the later check that the bar floats proves nothing unless it was docked
    // first.
    ASSERT_FALSE(bar.IsFloating());
    // The command toggles: the bar is compact now, so it goes back to full size.
    bar.SendMessage(WM_COMMAND, ID_SWATCH_COMPACT, 0);
    EXPECT_FALSE(bar.fnIsCompacted());
    EXPECT_TRUE(bar.IsFloating()) << "a full-sized bar cannot dock";
    EXPECT_TRUE(bar.fnGetTab().IsWindowVisible());
    EXPECT_EQ(bar.m_dwDockStyle & CBRS_ALIGN_ANY, 0u);
}

TEST_F(ColorPaletteTest, CtrlRightClickOnAPictureOffersThePagesWithTheCurrentOneMarked) {
    Show();
    bar.fnSetCurPageNo(1);
    CColorPalClrImage& wash = static_cast<CColorPalWashDlg*>(bar.fnGetPage(1))->fnGetWash();
    SetFocus(wash.m_hWnd);
    // Ctrl is held from before the message until the menu has closed.
    driver.KeyDown(VK_CONTROL);
    UINT washState = 0, mapState = 0;
    // Registered before the message is sent, because SendMessage does not return while the menu is
    // open. The states start at 0, so a menu that never opens fails the check for the mark on page
    // 1.
    driver.OnModal([&](kn::ModalLoop& loop) {
        washState = GetMenuState(loop.menu, ID_SWATCH_PAGE_MAP + 1, MF_BYCOMMAND);
        mapState = GetMenuState(loop.menu, ID_SWATCH_PAGE_MAP, MF_BYCOMMAND);
        driver.ChooseMenuItem(ID_SWATCH_PAGE_MAP + 2);
    });
    wash.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wash.m_hWnd), MAKELPARAM(60, 60));
    driver.KeyUp(VK_CONTROL);
    driver.PumpUntilIdle();
    EXPECT_TRUE(washState & MF_CHECKED);
    EXPECT_FALSE(mapState & MF_CHECKED);
    EXPECT_EQ(bar.fnGetCurPageNo(), 2) << "the chosen page";
}

TEST_F(ColorPaletteTest, SnapshotsOfEveryPageFullAndCompact) {
    Show();
    frame->FloatControlBar(&bar, CPoint(40, 40));
    driver.PumpUntilIdle();
    const std::string dir = kntest::ScratchFolder("snapshots");
    for (BOOL compact : {FALSE, TRUE}) {
        bar.fnSetCompacted(compact);
        // A new list for each mode, so pages are compared only with others of the same mode.
        std::vector<unsigned long long> sums;
        for (int i = 0; i < 4; ++i) {
            bar.fnSetCurPageNo(i);
            // Once the bar floats, its parent frame is the small floating window, so the saved
            // picture includes that window's border and caption.
            CWnd* floating = bar.GetParentFrame();
            const std::string name =
                dir + "/colour-bar-" + (compact ? "compact-" : "full-") + std::to_string(i) + ".png";
            EXPECT_TRUE(driver.SaveSnapshot(floating->m_hWnd, name));
            // What the page shows differs from page to page.
            const kn::Surface shot = driver.Snapshot(bar.fnGetPage(i)->m_hWnd);
            unsigned long long sum = 0;
            // Folds the pixels into one number that depends on their order: 1 then 2 gives 33, 2
            // then 1 gives 63. Overflow simply wraps, as the type is unsigned, and the mask drops
            // the top byte, which is not colour.
            for (int y = 0; y < shot.Height(); ++y)
                for (int x = 0; x < shot.Width(); ++x)
                    sum = sum * 31 + (shot.Pixel(x, y) & 0xFFFFFF);
            for (unsigned long long before : sums)
                EXPECT_NE(sum, before) << name;
            sums.push_back(sum);
        }
    }
}

} // namespace
