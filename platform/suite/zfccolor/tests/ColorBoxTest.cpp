// The colour box: what it tells its parent, its picture, its colour menu;
// and the frames of boxes.

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/zfccolor/DrawBox.h"
#include "platform/suite/zfccolor/OneColorBox.h"
#include "platform/suite/zfccolor/ZfcColor.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"

namespace {

// One message the parent window received, kept with its raw parameters.
struct Heard {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
// Global because ParentProc is a plain callback with no access to the fixture; it has to be
// cleared wherever a test counts from zero.
std::vector<Heard> g_heard;

// Records only the common notification and WM_COMMAND, so painting and activation traffic does not
// disturb the counts. Every message still gets its default handling.
LRESULT CALLBACK ParentProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == ZFC_COMMNOTIFY || msg == WM_COMMAND)
        g_heard.push_back({msg, wParam, lParam});
    return DefWindowProcA(window, msg, wParam, lParam);
}

// Gives each test a visible parent with a 20 by 14 box at (10, 10), identifier 3226. Members are
// built in declaration order and destroyed in reverse, so the driver exists before the application
// object and the box and outlives both.
class ColorBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_heard.clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "ColorBoxTestParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "ColorBoxTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_TRUE(box.fnCreate(CWnd::FromHandle(parent), CRect(10, 10, 30, 24), 3226, WS_VISIBLE, 0));
        // Drops whatever creating the box sent, so each test starts with an empty record.
        g_heard.clear();
    }
    void TearDown() override {
        box.DestroyWindow();
        DestroyWindow(parent);
    }
    // Reads one pixel of the box's picture as three bytes, red first, and packs it as a COLORREF.
    COLORREF BufferPixel(int x, int y) {
        BYTE rgb[3] = {};
        buf32GetMem(box.fnGetBuffer(), x, y, 1, 1, rgb);
        return RGB(rgb[0], rgb[1], rgb[2]);
    }
    kn::TestDriver driver;
    CWinApp app{"colour box test"};
    HWND parent = nullptr;
    COneColorBox box;
};

TEST_F(ColorBoxTest, SettingTheColourTellsTheParentWithCodeFourteen) {
    box.fnSetColor(0x12345678);
    EXPECT_EQ(box.fnGetColor(), 0x345678u) << "the top byte is cleared";
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].msg, static_cast<UINT>(ZFC_COMMNOTIFY));
    EXPECT_EQ(g_heard[0].wParam, ZFC_MAKECODE(14, 3226));
    EXPECT_EQ(g_heard[0].lParam, 0x345678);
    ASSERT_NE(box.fnGetBuffer(), nullptr);
    int w = 0, h = 0;
    buf32GetWHU(box.fnGetBuffer(), &w, &h, nullptr);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 14);
    EXPECT_EQ(BufferPixel(5, 5), 0x345678u);
    // The parent's origin is the screen corner and the box starts at (10, 10), so (15, 15) here is
    // the box's own (5, 5). This checks the painted window as well as the buffer.
    const kn::Surface shot = driver.Snapshot(parent);
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(15, 15)), 0x345678u);

    // A filter from the parent changes what is shown, not the colour.
    box.fnSetColor(RGB(255, 255, 0));
    // Yellow has luma of about 0.886 and chroma of about 0.447 of white; the sum, 1.33, exceeds
    // the NTSC limit of 1.10, so the filter must alter the shown pixel.
    box.SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(12, 0), ZFC_FILTER_NTSC);
    EXPECT_EQ(box.fnGetColor(), RGB(255, 255, 0));
    EXPECT_EQ(BufferPixel(0, 0), zlColorFilter(RGB(255, 255, 0), ZFC_FILTER_NTSC, nullptr, FALSE));
}

TEST_F(ColorBoxTest, AClickIsACommandWhateverTheCursor) {
    // Exactly one message per click also proves that no colour notification goes along with the
    // command.
    for (int type : {1, 2}) {
        g_heard.clear();
        box.fnSetCursorType(type);
        driver.Click(box.m_hWnd, 5, 5);
        ASSERT_EQ(g_heard.size(), 1u) << type;
        EXPECT_EQ(g_heard[0].msg, static_cast<UINT>(WM_COMMAND));
        EXPECT_EQ(LOWORD(g_heard[0].wParam), 3226);
        EXPECT_EQ(HIWORD(g_heard[0].wParam), BN_CLICKED);
        EXPECT_EQ(box.fnGetColor(), RGB(255, 255, 255)) << "a click changes nothing";
    }
}

TEST_F(ColorBoxTest, TheColourMenuChangesTheColourWithCodeSeven) {
    box.fnSetColor(RGB(0, 0, 0));
    g_heard.clear();
    // The menu runs its own modal loop inside SendMessage, so the choice has to be arranged before
    // the message that opens it.
    driver.OnModal([&](kn::ModalLoop&) { driver.ChooseMenuItem(CLR_MENU_FIRST + 5); }); // Red
    box.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(box.m_hWnd), MAKELPARAM(15, 15));
    EXPECT_EQ(box.fnGetColor(), RGB(255, 0, 0));
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].wParam, ZFC_MAKECODE(7, 3226));
    EXPECT_EQ(g_heard[0].lParam, static_cast<LPARAM>(RGB(255, 0, 0)));

    // Choosing the colour it has changes nothing.
    g_heard.clear();
    // The box is already red, so picking Red again must be silent: neither a code 7 nor a code 14
    // may arrive.
    driver.OnModal([&](kn::ModalLoop&) { driver.ChooseMenuItem(CLR_MENU_FIRST + 5); });
    box.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(box.m_hWnd), MAKELPARAM(15, 15));
    EXPECT_TRUE(g_heard.empty());

    // Through a filter, yellow comes back legal.
    COLORREF colour = RGB(0, 0, 0);
    driver.OnModal([&](kn::ModalLoop&) { driver.ChooseMenuItem(CLR_MENU_FIRST + 8); }); // Yellow
    EXPECT_NE(ShowColorPopupMenu(parent, &colour, ZFC_FILTER_NTSC), 0);
    EXPECT_EQ(colour, zlColorFilter(RGB(255, 255, 0), ZFC_FILTER_NTSC, nullptr, FALSE));
    // Dismissing the menu counts as no change, hence the 0.
    driver.OnModal([&](kn::ModalLoop&) { driver.CancelMenu(); });
    EXPECT_EQ(ShowColorPopupMenu(parent, &colour, 0), 0);
}

TEST(DrawBoxTest, FramesLieJustInsideTheRectangle) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(20, 20, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 20, 20};
    // A bitmap created without bits has undefined contents, so it is painted white before any
    // pixel is compared.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Right and bottom are exclusive: the frame's last pixel is (11, 9), and (12, 10) must stay
    // untouched.
    const RECT r{2, 2, 12, 10};
    ASSERT_TRUE(zlDrawBox(dc, &r, ZL_BOX_PLAIN));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 11, 9), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 12, 10), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255)) << "inside stays";
    ASSERT_TRUE(zlDrawBox(dc, &r, ZL_BOX_SUNKEN));
    // One pixel from the top edge and one from the bottom edge; the raised frame drawn next over
    // the same rectangle must show these two colours swapped.
    const COLORREF sunkenTop = GetPixel(dc, 5, 2), sunkenBottom = GetPixel(dc, 5, 9);
    ASSERT_TRUE(zlDrawBox(dc, &r, ZL_BOX_RAISED));
    EXPECT_EQ(GetPixel(dc, 5, 2), sunkenBottom);
    EXPECT_EQ(GetPixel(dc, 5, 9), sunkenTop);
    EXPECT_NE(sunkenTop, sunkenBottom);
    EXPECT_FALSE(zlDrawBox(dc, &r, 5));
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(ZfcColorInit, CustomColoursStartWhiteAndAreClearedAtTheEnd) {
    EXPECT_EQ(InitZFCCOLOR(nullptr, 0), 1);
    EXPECT_EQ(clrGetCustomColor(0), RGB(255, 255, 255));
    EXPECT_EQ(clrGetCustomColor(15), RGB(255, 255, 255));
    // The slots are white at this point, so 0 can only be the out-of-range answer.
    EXPECT_EQ(clrGetCustomColor(16), 0u);
    EXPECT_EQ(ExitZFCCOLOR(), 1);
    EXPECT_EQ(clrGetCustomColor(0), 0u);
}

} // namespace
