// The Map and Wash pages: their pictures for each compact state and filter,
// the wash of the hue under the indicator, dragging the indicator and the
// indicator row kept in the host's settings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/swatchbar/MapWashPages.h"
#include "platform/mfc/CDialogBar.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/Colorspace.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/Input.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

// Puts the Map and Wash pages on a real dialog bar, paints them through a test driver and reads
// back the picture buffers and indicator positions. The fixture builds a hidden host window as the
// application's main window, and HostProc answers the filter question there from this shared
// variable. A test sets the filter or the stored row first, then creates the page, and calls Show,
// since a picture exists only after a paint. Pixels and Placed then fetch what is compared.
// Settings go to an ini file in the scratch folder.
int g_hostFilter = 0;

LRESULT CALLBACK HostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == ZFC_COMMNOTIFY) {
        // Code 13 in the high word asks for the filter, and the answer goes back through the
        // pointer in lParam. Other codes are swallowed with 0, so the pages may send them freely.
        if (HIWORD(wParam) == 13)
            *reinterpret_cast<int*>(lParam) = g_hostFilter;
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

// Copies a whole picture out as packed three-byte pixels, so the image must have 24 bits. The size
// is asked from the buffer itself and handed on when the caller wants it.
std::vector<BYTE> Pixels(HBUF32 image, int* w = nullptr, int* h = nullptr) {
    int iw = 0, ih = 0;
    buf32GetWHU(image, &iw, &ih, nullptr);
    std::vector<BYTE> out(static_cast<size_t>(iw) * ih * 3);
    buf32GetMem(image, 0, 0, iw, ih, out.data());
    if (w)
        *w = iw;
    if (h)
        *h = ih;
    return out;
}

class MapWashPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable is global and outlives a test, so a filter left by an earlier one is
        // cleared here.
        g_hostFilter = 0;
        profile = kntest::ScratchFolder() + "/swatch.ini";
        // The application gets a pointer into the fixture's string. The string is destroyed before
        // app, as it is declared after it, which is why TearDown clears the pointer first.
        app.m_pszProfileName = profile.c_str();
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = "MapWashTestHost";
        RegisterClassA(&wc);
        hostWnd = CreateWindowExA(0, "MapWashTestHost", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
        host.Attach(hostWnd);
        app.m_pMainWnd = &host;
        ASSERT_TRUE(bar.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 320),
                                 nullptr, 0));
    }
    // The bar goes first, while the main window still exists. The host is detached before its
    // window is destroyed, so the CWnd no longer holds the handle when it is destructed.
    void TearDown() override {
        bar.DestroyWindow();
        app.m_pMainWnd = nullptr;
        app.m_pszProfileName = nullptr;
        host.Detach();
        DestroyWindow(hostWnd);
    }
    // Shows the page at the size of its state and lets it paint.
    void Show(CColorPalPageDlg& page, BOOL compact) {
        page.fnSetCompacted(compact);
        const CSize size = compact ? CSize(55, 300) : CSize(216, 170);
        page.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_SHOWWINDOW);
        // A size the page already has sends no WM_SIZE: the layout is asked for.
        page.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.cx, size.cy));
        page.Invalidate();
        driver.Snapshot(page.m_hWnd);
    }
    // The child's rectangle comes in screen coordinates and is turned into the page's own, so the
    // expected values do not depend on where the bar stands.
    CRect Placed(CColorPalPageDlg& page, CWnd& child) {
        CRect r;
        child.GetWindowRect(&r);
        page.ScreenToClient(&r);
        return r;
    }
    kn::TestDriver driver;
    CWinApp app{"map and wash test"};
    std::string profile;
    HWND hostWnd = nullptr;
    CWnd host;
    CDialogBar bar;
};

TEST_F(MapWashPagesTest, TheMapIsMadeForEachStateAndThroughTheFilter) {
    struct Case {
        BOOL compact;
        int filter;
        // The picture is 4 pixels smaller than its window both ways: 182 - 2 = 180 gives 176, and
        // 296 - 4 = 292 gives 288.
        CRect window;
        int w, h;
    } cases[] = {
        {FALSE, ZFC_FILTER_NONE, CRect(2, 2, 182, 134), 176, 128},
        {TRUE, ZFC_FILTER_NONE, CRect(5, 4, 49, 296), 40, 288},
        {FALSE, ZFC_FILTER_NTSC, CRect(2, 2, 182, 134), 176, 128},
    };
    for (const Case& c : cases) {
        g_hostFilter = c.filter;
        CColorPalMapDlg page;
        ASSERT_TRUE(page.fnCreatePage(&bar, 0, c.compact, 0));
        // Creating the page must not make the picture yet; the buffer stays null until Show
        // paints.
        EXPECT_EQ(page.fnGetMap().fnGetBuffer(), nullptr) << "made at the first paint";
        Show(page, c.compact);
        EXPECT_EQ(Placed(page, page.fnGetMap()), c.window);
        int w = 0, h = 0;
        const std::vector<BYTE> pixels = Pixels(page.fnGetMap().fnGetBuffer(), &w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(page.fnGetMap().m_nCompact, c.compact);
        // The pixels are tested against NTSC in the unfiltered cases too. There the flag must end
        // up false, which proves that the filtered case really changed something.
        bool allLegal = true;
        for (size_t i = 0; i < pixels.size(); i += 3)
            allLegal &=
                zlIsColorLegal(RGB(pixels[i], pixels[i + 1], pixels[i + 2]), ZFC_FILTER_NTSC) != FALSE;
        EXPECT_EQ(allLegal, c.filter == ZFC_FILTER_NTSC) << "the full colours are beyond NTSC until filtered";
        page.DestroyWindow();
    }
}

// A stored row outside 0 to 127 is replaced by the middle row 64, as 200 and -1 show, while both
// end values are accepted as they are.
TEST_F(MapWashPagesTest, TheIndicatorRowComesFromTheSettingsAndGoesBack) {
    struct Case {
        int stored;
        int row;
    } cases[] = {{200, 64}, {-1, 64}, {0, 0}, {127, 127}, {10, 10}};
    for (const Case& c : cases) {
        app.WriteProfileInt("WashDialog", "Indicator", c.stored);
        CColorPalWashDlg page;
        ASSERT_TRUE(page.fnCreatePage(&bar, 1, FALSE, 0));
        Show(page, FALSE);
        EXPECT_EQ(page.fnGetIndicatorRow(), c.row) << c.stored;
        // Row 0 lies 2 pixels below the top of the bar, which itself begins at y 2, so row 64 puts
        // the indicator at y 68.
        EXPECT_EQ(page.fnGetIndicator(), CPoint(186, 2 + c.row + 2));
        page.DestroyWindow();
        // Destroying the page writes the row back, with 200 already corrected to 64. The default
        // -5 matches no case, so a missing entry would show.
        EXPECT_EQ(static_cast<int>(app.GetProfileInt("WashDialog", "Indicator", -5)), c.row);
    }
}

// The expected wash is made directly with gfnMakeGradient and compared byte by byte, so a hue that
// is off by one can be noticed.
TEST_F(MapWashPagesTest, TheWashShowsTheHueDrawnAtTheIndicatorRow) {
    struct Case {
        int row;
        int hue;
    } cases[] = {{0, 0}, {127, 356}};
    for (const Case& c : cases) {
        app.WriteProfileInt("WashDialog", "Indicator", c.row);
        CColorPalWashDlg page;
        ASSERT_TRUE(page.fnCreatePage(&bar, 1, FALSE, 0));
        Show(page, FALSE);
        int w = 0, h = 0;
        const std::vector<BYTE> wash = Pixels(page.fnGetWash().fnGetBuffer(), &w, &h);
        ASSERT_EQ(w, 160);
        ASSERT_EQ(h, 128);
        HBUF32 expected = nullptr;
        buf32Alloc(&expected, 24, 160, 128, 0, nullptr);
        ASSERT_TRUE(gfnMakeGradient(expected, 160, 128, c.hue, 0));
        EXPECT_EQ(wash, Pixels(expected)) << "hue " << c.hue;
        buf32Free(expected);
        page.DestroyWindow();
    }
    // One row is 359 / 128 = 2.8047 degrees. Row 127 gives 356.195, and adding 0.5 before the cut
    // leaves 356, so the bar ends short of 359.
    EXPECT_EQ(static_cast<int>(127 * (359.0f / 128) + 0.5f), 356);
}

// A row is the page's y less 4, held within 0 to 127: y 30 gives 26, y -60 would give -64 and
// becomes 0, and y 400 becomes 127.
TEST_F(MapWashPagesTest, DraggingTheIndicatorStopsAtTheEndsOfTheBar) {
    app.WriteProfileInt("WashDialog", "Indicator", 64);
    CColorPalWashDlg page;
    ASSERT_TRUE(page.fnCreatePage(&bar, 1, FALSE, 0));
    Show(page, FALSE);
    ASSERT_EQ(page.fnGetHueBarRect(), CRect(174, 2, 194, 134));
    const std::vector<BYTE> before = Pixels(page.fnGetWash().fnGetBuffer());

    driver.MouseDown(page.m_hWnd, 190, 30);
    EXPECT_EQ(page.fnGetIndicatorRow(), 26);
    // The capture keeps the drag with the page when the mouse leaves it, and the release must give
    // it up again.
    EXPECT_EQ(GetCapture(), page.m_hWnd);
    EXPECT_NE(Pixels(page.fnGetWash().fnGetBuffer()), before) << "the wash follows the hue";
    driver.MouseMove(page.m_hWnd, 190, -60);
    EXPECT_EQ(page.fnGetIndicatorRow(), 0);
    // The release carries a position of its own and moves the indicator once more, without a move
    // message before it.
    driver.MouseUp(page.m_hWnd, 190, 400);
    EXPECT_EQ(page.fnGetIndicatorRow(), 127);
    EXPECT_EQ(GetCapture(), nullptr);

    // A press on the hue bar itself reaches the page the same way (its
    // y 66 is the page's 68, row 64).
    driver.MouseDown(page.fnGetHueBar().m_hWnd, 5, 66);
    driver.MouseUp(page.fnGetHueBar().m_hWnd, 5, 66);
    EXPECT_EQ(page.fnGetIndicatorRow(), 64);
    EXPECT_EQ(GetCapture(), nullptr);
    // Outside the bar the indicator stays.
    driver.Click(page.m_hWnd, 100, 60);
    // Taken as a drag, y 60 would have given row 56, so an ignored click can be told from an
    // accepted one.
    EXPECT_EQ(page.fnGetIndicatorRow(), 64);
    page.DestroyWindow();
}

// The hue bar is 132 pixels high in both states (296 - 164 and 134 - 2), so a row means the same
// hue after the switch and needs no scaling.
TEST_F(MapWashPagesTest, CompactAndBackRebuildsTheWashAndKeepsTheRow) {
    app.WriteProfileInt("WashDialog", "Indicator", 40);
    CColorPalWashDlg page;
    ASSERT_TRUE(page.fnCreatePage(&bar, 1, FALSE, 0));
    Show(page, FALSE);
    Show(page, TRUE);
    int w = 0, h = 0;
    // Called for the size alone; the pixels are dropped.
    Pixels(page.fnGetWash().fnGetBuffer(), &w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 144);
    EXPECT_EQ(Placed(page, page.fnGetHueBar()), CRect(35, 164, 47, 296));
    EXPECT_EQ(page.fnGetIndicatorRow(), 40);
    // In the compact state the indicator sits at the right edge of the bar, x 47, and its y counts
    // from the bar's new top: 164 + 40 + 2 = 206.
    EXPECT_EQ(page.fnGetIndicator(), CPoint(47, 164 + 40 + 2));
    Show(page, FALSE);
    Pixels(page.fnGetWash().fnGetBuffer(), &w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(page.fnGetIndicatorRow(), 40);

    // A filter change fills the wash again through the filter.
    page.SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(12, 0), ZFC_FILTER_PAL);
    // The host's variable is still 0 here, so the PAL filter can have reached the page only
    // through the message's lParam.
    const std::vector<BYTE> wash = Pixels(page.fnGetWash().fnGetBuffer());
    bool allLegal = true;
    for (size_t i = 0; i < wash.size(); i += 3)
        allLegal &= zlIsColorLegal(RGB(wash[i], wash[i + 1], wash[i + 2]), ZFC_FILTER_PAL) != FALSE;
    EXPECT_TRUE(allLegal);
    page.DestroyWindow();
}

} // namespace
