// The pages of the colour palette bar: the colour the host gives, typed and
// confirmed numbers, the common colours, filter changes and the layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "colour/swatchbar/PalettePage.h"
#include "platform/mfc/CDialogBar.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"

namespace {

// Checks real palette pages placed in a popup bar, with a plain window as the application's main
// window. The host procedure answers the page's requests from globals and logs what arrives, and
// the bar logs its own copy of a colour report. One report therefore leaves two entries in the
// shared list, the bar's 'b' before the host's 'h', which is why the tests expect a size of 2. The
// logs are cleared before each test and again once Make has created a page.
struct Report {
    char who;
    UINT sub;
    COLORREF colour;
};
std::vector<Report> g_reports; // code 9
std::vector<WPARAM> g_hostCodes;
std::vector<WPARAM> g_barCommands;
COLORREF g_hostColour = RGB(12, 34, 56);
int g_hostButtonStyle = 1;
int g_hostFilter = 0;
std::function<void()> g_onBarReport; // runs at the next report only

// The high word of wParam is the request and the low word its sub code, so ZFC_MAKECODE(5, 1) is
// 0x50001. For requests 4, 5 and 13 lParam is the address the answer is written to; for 9 it is
// the colour itself and must not be dereferenced.
LRESULT CALLBACK HostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == ZFC_COMMNOTIFY) {
        g_hostCodes.push_back(wParam);
        if (wParam == ZFC_MAKECODE(5, 1))
            *reinterpret_cast<COLORREF*>(lParam) = g_hostColour;
        if (HIWORD(wParam) == 13)
            *reinterpret_cast<int*>(lParam) = g_hostFilter;
        if (HIWORD(wParam) == 4)
            *reinterpret_cast<int*>(lParam) = g_hostButtonStyle;
        if (HIWORD(wParam) == 9)
            g_reports.push_back({'h', LOWORD(wParam), static_cast<COLORREF>(lParam)});
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

class TestBar : public CDialogBar {
protected:
    LRESULT OnNotify607(WPARAM wParam, LPARAM lParam) {
        if (HIWORD(wParam) == 9) {
            g_reports.push_back({'b', LOWORD(wParam), static_cast<COLORREF>(lParam)});
            if (g_onBarReport) {
                // The callback is moved out and the global emptied before it runs, so a report
                // raised from inside the callback is logged but does not start it again.
                const auto once = std::move(g_onBarReport);
                g_onBarReport = nullptr;
                once();
            }
        }
        return 0;
    }
    // Returning TRUE ends the command here; it is logged and not passed on to the base class.
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        g_barCommands.push_back(wParam);
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestBar, CDialogBar)
ON_MESSAGE(ZFC_COMMNOTIFY, OnNotify607)
END_MESSAGE_MAP()

class TestPage : public CColorPalCommDlg {
public:
    // Counts the call instead of drawing, so a test can tell whether a change asked for a new
    // picture.
    void fnMakeImage() override { ++made; }
    void fnRefreshImage() override { ++refreshed; }
    int made = 0;
    int refreshed = 0;
};

class PalettePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_reports.clear();
        g_hostCodes.clear();
        g_barCommands.clear();
        g_hostColour = RGB(12, 34, 56);
        // A page takes its starting filter from this answer, and the filter change and Enter tests
        // depend on it being NTSC.
        g_hostFilter = ZFC_FILTER_NTSC;
        g_onBarReport = nullptr;
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = "PalettePageTestHost";
        RegisterClassA(&wc);
        hostWnd = CreateWindowExA(0, "PalettePageTestHost", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                                  100, nullptr, nullptr, nullptr, nullptr);
        host.Attach(hostWnd);
        // The main window must be set before a page is made, because the page's requests for
        // filter and colour are answered by this window.
        app.m_pMainWnd = &host;
        ASSERT_TRUE(bar.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 400),
                                 nullptr, 0));
    }
    // The callback goes first, since it may hold references to locals of a finished test. Then the
    // page is destroyed before the bar that is its parent. The host is detached before its window
    // is destroyed, so that the CWnd member no longer owns a handle when it is destructed.
    void TearDown() override {
        g_onBarReport = nullptr;
        if (page.m_hWnd)
            page.DestroyWindow();
        bar.DestroyWindow();
        app.m_pMainWnd = nullptr;
        host.Detach();
        DestroyWindow(hostWnd);
    }
    // Creates the page, gives it the full layout's size and then empties the logs, so a test sees
    // only what it causes itself. A test that checks the requests made during creation has to call
    // fnCreatePage directly.
    void Make(int index = 1, BOOL compact = FALSE) {
        ASSERT_TRUE(page.fnCreatePage(&bar, index, compact, 0));
        page.SetWindowPos(nullptr, 0, 0, 216, 170, SWP_NOZORDER | SWP_SHOWWINDOW);
        // Messages still queued from creation are delivered before the logs are cleared; otherwise
        // they could turn up in the middle of a test.
        driver.PumpUntilIdle();
        g_reports.clear();
        g_hostCodes.clear();
        g_barCommands.clear();
    }
    // The buffer starts zeroed, so an id without a control reads as an empty string; longer text
    // is cut at 31 characters.
    std::string Field(int id) {
        char text[32] = {};
        GetDlgItemTextA(page.m_hWnd, id, text, sizeof text);
        return text;
    }
    HWND Item(int id) { return GetDlgItem(page.m_hWnd, id); }
    // Gives the window's rectangle in the page's client coordinates, so the expected layouts do
    // not depend on where the bar is on the screen.
    CRect Placed(HWND window) {
        CRect r;
        GetWindowRect(window, &r);
        page.ScreenToClient(&r);
        return r;
    }
    // Members are destroyed in reverse order, so the driver and the application outlive the window
    // objects declared after them.
    kn::TestDriver driver;
    CWinApp app{"palette page test"};
    HWND hostWnd = nullptr;
    CWnd host;
    TestBar bar;
    TestPage page;
};

TEST_F(PalettePageTest, APageShowsTheHostsColourAndKeepsItsFilter) {
    ASSERT_TRUE(page.fnCreatePage(&bar, 1, FALSE, 0));
    EXPECT_EQ(g_hostCodes.at(0), 0xD0000u) << "the filter is asked first";
    EXPECT_EQ(g_hostCodes.at(1), 0x50001u) << "then the current colour";
    EXPECT_EQ(page.fnGetFilter(), ZFC_FILTER_NTSC);
    EXPECT_EQ(page.GetParent(), &bar);
    EXPECT_EQ(page.fnGetColor(), RGB(12, 34, 56));
    EXPECT_EQ(Field(IDC_SWATCH_RED), "12");
    EXPECT_EQ(Field(IDC_SWATCH_RED + 1), "34");
    EXPECT_EQ(Field(IDC_SWATCH_RED + 2), "56");
    // A COLORREF holds red in its lowest byte, so 0xFF0000 is blue and 0xFFFF00 is blue with
    // green.
    EXPECT_EQ(page.fnGetCommonBox(2).fnGetColor(), 0xFF0000u) << "blue";
    EXPECT_EQ(page.fnGetCommonBox(7).fnGetColor(), 0xFFFF00u) << "cyan";

    // White, the colour a new box already has, is written too.
    page.DestroyWindow();
    g_hostColour = RGB(255, 255, 255);
    ASSERT_TRUE(page.fnCreatePage(&bar, 0, FALSE, 0));
    EXPECT_EQ(Field(IDC_SWATCH_RED), "255");
    EXPECT_EQ(Field(IDC_SWATCH_RED + 2), "255");
}

TEST_F(PalettePageTest, TypedNumbersReportTheColourAndBadTextOnlyMarksTheField) {
    Make();
    // The cases build on each other. "25" makes the colour (25, 34, 56); "256" is refused and red
    // stays 25, so the blue "0" that follows reports (25, 34, 0) although the red field still
    // shows "256". Reordering the rows changes the expected colours.
    struct Case {
        int field;
        const char* text;
        bool reported;
        COLORREF colour;
    } cases[] = {
        {IDC_SWATCH_RED, "25", true, RGB(25, 34, 56)},
        {IDC_SWATCH_RED, "256", false, 0},
        {IDC_SWATCH_RED + 2, "0", true, RGB(25, 34, 0)},
        {IDC_SWATCH_RED + 1, "x1", false, 0},
        {IDC_SWATCH_RED + 1, "", false, 0},
        {IDC_SWATCH_RED + 1, " 200 ", true, RGB(25, 200, 0)},
        {IDC_SWATCH_RED, "30", true, RGB(30, 200, 0)},
    };
    for (const Case& c : cases) {
        g_reports.clear();
        SetDlgItemTextA(page.m_hWnd, c.field, c.text);
        if (!c.reported) {
            EXPECT_TRUE(g_reports.empty()) << c.text;
            EXPECT_TRUE(page.fnIsInvalid()) << c.text;
            continue;
        }
        ASSERT_EQ(g_reports.size(), 2u) << c.text;
        EXPECT_EQ(g_reports[0].who, 'b');
        EXPECT_EQ(g_reports[1].who, 'h');
        EXPECT_EQ(g_reports[0].sub, static_cast<UINT>(SWATCH_SUB_TYPED));
        EXPECT_EQ(g_reports[0].colour, c.colour) << c.text;
        EXPECT_EQ(page.fnGetColor(), c.colour);
        EXPECT_EQ(Field(c.field), c.text) << "the typed text stays";
    }
    // The last row replaced the refused "256" in red, and " 200 " had already replaced the empty
    // green field.
    EXPECT_FALSE(page.fnIsInvalid()) << "every field holds a number again";
}

TEST_F(PalettePageTest, AColourFromOutsideRewritesTheFieldsOnlyWhenItDiffers) {
    Make();
    SetDlgItemTextA(page.m_hWnd, IDC_SWATCH_RED, "2x");
    ASSERT_TRUE(page.fnIsInvalid());
    // "2x" was not accepted, so the page's colour is still the host's (12, 34, 56) and this sends
    // that same value back.
    page.SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(9, 0), static_cast<LPARAM>(page.fnGetColor()));
    EXPECT_EQ(Field(IDC_SWATCH_RED), "2x") << "the same colour leaves the field being typed into alone";
    EXPECT_TRUE(page.fnIsInvalid());

    page.SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(9, 0), static_cast<LPARAM>(RGB(1, 2, 3)));
    EXPECT_EQ(page.fnGetColor(), RGB(1, 2, 3));
    EXPECT_EQ(Field(IDC_SWATCH_RED), "1");
    EXPECT_EQ(Field(IDC_SWATCH_RED + 2), "3");
    EXPECT_FALSE(page.fnIsInvalid());
    EXPECT_TRUE(g_reports.empty()) << "a colour from outside is not reported back";
}

TEST_F(PalettePageTest, EnterConfirmsTheFieldsThroughTheFilterOnce) {
    Make();
    // Bright yellow is beyond what NTSC carries.
    SetDlgItemTextA(page.m_hWnd, IDC_SWATCH_RED, "255");
    SetDlgItemTextA(page.m_hWnd, IDC_SWATCH_RED + 1, "255");
    SetDlgItemTextA(page.m_hWnd, IDC_SWATCH_RED + 2, "x");
    g_reports.clear();
    // Enter in a dialog arrives as the command IDOK, so sending it directly needs no key press or
    // focus.
    page.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(driver.MessageBoxes().size(), 1u) << "the user is told of the bad field";
    EXPECT_TRUE(g_reports.empty());

    SetDlgItemTextA(page.m_hWnd, IDC_SWATCH_RED + 2, "0");
    // Writing the "0" was itself reported as a typed colour; that report is dropped so that only
    // the confirmation is counted.
    g_reports.clear();
    page.SendMessage(WM_COMMAND, IDOK, 0);
    const COLORREF legal = zlColorFilter(RGB(255, 255, 0), ZFC_FILTER_NTSC, nullptr, FALSE);
    // If the filter left this colour alone, the comparison below would also pass for a page that
    // skipped the filter.
    ASSERT_NE(legal, RGB(255, 255, 0));
    ASSERT_EQ(g_reports.size(), 2u) << "one report, to the bar and the host";
    EXPECT_EQ(g_reports[0].sub, static_cast<UINT>(SWATCH_SUB_CONFIRMED));
    EXPECT_EQ(g_reports[0].colour, legal);
    EXPECT_EQ(GetFocus(), hostWnd);

    // Compact: Enter only gives the focus to the host.
    page.fnSetCompacted(TRUE);
    // The focus is already at the host from the step before, so it is moved into a field first;
    // otherwise the last check would prove nothing.
    SetFocus(Item(IDC_SWATCH_RED));
    g_reports.clear();
    page.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(GetFocus(), hostWnd);
}

TEST_F(PalettePageTest, LeavingAFieldConfirmsOnceEvenWhenTheFocusMovesDuringIt) {
    Make();
    SetFocus(Item(IDC_SWATCH_RED));
    g_reports.clear();
    // While the first confirmation is reported, the focus passes through
    // another field: no second confirmation starts.
    HWND box = Item(IDC_SWATCH_CURCOLOR);
    // Runs inside the bar's report, while the confirmation is still in progress. Giving green the
    // focus and taking it away again is what could start a second confirmation.
    g_onBarReport = [&] {
        SetFocus(Item(IDC_SWATCH_RED + 1));
        SetFocus(box);
    };
    SetFocus(box);
    g_onBarReport = nullptr;
    // Two entries are one confirmation, seen by the bar and the host; a nested one would make
    // four.
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports[0].sub, static_cast<UINT>(SWATCH_SUB_CONFIRMED));
    EXPECT_EQ(g_reports[0].colour, RGB(12, 34, 56));
}

TEST_F(PalettePageTest, BoxesReportTheirColours) {
    Make();
    driver.Click(Item(IDC_SWATCH_CURCOLOR), 3, 3);
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports[0].sub, 0u);
    EXPECT_EQ(g_reports[0].colour, RGB(12, 34, 56));
    ASSERT_FALSE(g_barCommands.empty()) << "the bar hears of the page's command";
    EXPECT_EQ(HIWORD(g_barCommands[0]), 0u);

    g_reports.clear();
    driver.Click(Item(IDC_SWATCH_COMMON + 4), 3, 3); // red
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports[0].colour, 0x0000FFu);
    EXPECT_EQ(g_reports[0].sub, static_cast<UINT>(IDC_SWATCH_COMMON + 4)) << "the box's user value";
}

TEST_F(PalettePageTest, AFilterChangeRefreshesThePictureAndReachesTheBoxes) {
    Make();
    // The page already has NTSC from the host, so this must not cause a refresh. The count of 1
    // after the change to PAL depends on that.
    page.SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(12, 0), ZFC_FILTER_NTSC);
    EXPECT_EQ(page.refreshed, 0) << "the same filter";
    page.SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(12, 0), ZFC_FILTER_PAL);
    EXPECT_EQ(page.refreshed, 1);
    EXPECT_EQ(page.fnGetFilter(), ZFC_FILTER_PAL);
    EXPECT_EQ(page.fnGetCommonBox(0).fnGetFilter(), ZFC_FILTER_PAL);
}

TEST_F(PalettePageTest, FullAndCompactLayouts) {
    Make(0);
    const CRect red = Placed(Item(IDC_SWATCH_RED));
    // The expected sizes are worked out from the field's actual height. With a height of 21, for
    // example, the colour box would be 28 wide and cover (2, 142) to (30, 163).
    const int h = red.Height();
    EXPECT_EQ(Placed(Item(IDC_SWATCH_CURCOLOR)), CRect(2, 142, 2 + 4 * h / 3, 142 + h));
    for (int i = 0; i < 3; ++i) {
        // The three groups are 61 apart: fields start at 50, 111 and 172, and their spin buttons
        // 29 further on at 79, 140 and 201.
        EXPECT_EQ(Placed(Item(IDC_SWATCH_RED + i)).TopLeft(), CPoint(50 + 61 * i, 142)) << i;
        EXPECT_EQ(Placed(Item(IDC_SWATCH_REDSPIN + i)).left, 50 + 61 * i + 29) << i;
        EXPECT_EQ(Placed(Item(IDC_SWATCH_REDSPIN + i)).Width(), 13) << i;
    }
    EXPECT_EQ(Placed(Item(IDC_SWATCH_COMMON + 3)), CRect(194, 53, 214, 66));
    EXPECT_EQ(page.fnGetPageSize(), CSize(216, 144 + h));
    // (51, 143) is one pixel inside the red field's corner at (50, 142). The answer is the
    // control's id plus 0x20000, or 0 where no control is hit.
    EXPECT_EQ(page.SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(51, 143)), IDC_SWATCH_RED + 0x20000);
    EXPECT_EQ(page.SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(120, 60)), 0);

    page.fnSetCompacted(TRUE);
    page.SetWindowPos(nullptr, 0, 0, 55, 300, SWP_NOZORDER);
    // Compact, the page's size is that of its window, not one computed from the fields.
    EXPECT_EQ(page.fnGetPageSize(), CSize(55, 300));
    EXPECT_FALSE(IsWindowVisible(Item(IDC_SWATCH_RED)));
    EXPECT_FALSE(IsWindowVisible(Item(IDC_SWATCH_CURCOLOR)));
    EXPECT_FALSE(IsWindowVisible(Item(IDC_SWATCH_COMMON))) << "the Map page hides its common boxes";
    // The same page object is used again, so its window has to go before Make creates the next
    // one.
    page.DestroyWindow();

    Make(1, TRUE);
    page.SetWindowPos(nullptr, 0, 0, 55, 300, SWP_NOZORDER);
    EXPECT_TRUE(IsWindowVisible(Item(IDC_SWATCH_COMMON + 1)));
    EXPECT_EQ(Placed(Item(IDC_SWATCH_COMMON + 1)), CRect(5, 180, 25, 193));
}

class TestNextPage : public CColorPalNextPageDlg {
public:
    void fnMakeImage() override {}
    void fnRefreshImage() override {}
};

TEST_F(PalettePageTest, TheNextPageButtonIsDrawnFromTheStripTheHostPicks) {
    struct Case {
        int hostStyle;
        COLORREF face; // of the strip around the cell's arrows
    } cases[] = {{1, RGB(192, 192, 192)}, {2, RGB(64, 64, 64)}};
    // Each style gets a new page, and the two face colours differ, so drawing from the wrong strip
    // fails.
    for (const Case& c : cases) {
        g_hostButtonStyle = c.hostStyle;
        TestNextPage next;
        ASSERT_TRUE(next.fnCreatePage(&bar, 2, TRUE, 0));
        next.SetWindowPos(nullptr, 0, 0, 55, 300, SWP_NOZORDER | SWP_SHOWWINDOW);
        HWND button = next.fnGetNextButton();
        ASSERT_EQ(button, GetDlgItem(next.m_hWnd, IDC_SWATCH_NEXTPAGE));
        CRect at;
        GetWindowRect(button, &at);
        next.ScreenToClient(&at);
        EXPECT_EQ(at, CRect(4, 274, 51, 296));
        // Cleared just before the snapshot, so the style request found below must come from
        // drawing the button and not from creating the page.
        g_hostCodes.clear();
        const kn::Surface shot = driver.Snapshot(button);
        EXPECT_NE(std::find(g_hostCodes.begin(), g_hostCodes.end(), ZFC_MAKECODE(4, 0)), g_hostCodes.end());
        // The 24 x 12 cell centred in the 47 x 22 button.
        EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(11, 5)), c.face) << c.hostStyle;
        // The cell's corner is at ((47 - 24) / 2, (22 - 12) / 2) = (11, 5), so this looks at (7,
        // 5) within the cell.
        EXPECT_NE(kn::ColorrefFromPixel(shot.Pixel(11 + 7, 5 + 5)), c.face) << "an arrow";
        next.DestroyWindow();
    }
}

} // namespace
