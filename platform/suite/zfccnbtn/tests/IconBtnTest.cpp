// The icon button: the cells its caption names, push and check styles, and
// the actions every button of a dialog takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/suite/z32comm/IconButtons.h"
#include "platform/gdi/Gdi.h"
#include "platform/suite/zfccnbtn/IconBtn.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/Resources.h"
#include "platform/user/controls/Button.h"

namespace {

TEST(IconButton, CaptionsNameOneOrTwoCells) {
    struct Case {
        const char* caption;
        int count;
        IconCell first, second;
    } cases[] = {
        {"400,0,0,16,15;", 1, {400, 0, 0, 16, 15}, {}},
        {"400,0,0,16,15;400,16,0,16,15", 2, {400, 0, 0, 16, 15}, {400, 16, 0, 16, 15}},
        {"400,64,0,16,15;", 1, {400, 64, 0, 16, 15}, {}},
        {"400,64,0,16,15", 1, {400, 64, 0, 16, 15}, {}},
        {"", 0, {}, {}},
        {"400,0,0,16", 0, {}, {}},
        {"400,0,0,0,15;", 0, {}, {}},   // no width
        {"400,-1,0,16,15;", 0, {}, {}}, // no negative numbers
        {"play", 0, {}, {}},
        {"400,0,0,16,15;junk", 1, {400, 0, 0, 16, 15}, {}},
    };
    // The trace adds the caption to a failure message, since the assertions below are shared by
    // the whole table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        IconCell cells[2];
        ASSERT_EQ(CIconBtn::ParseCaption(c.caption, cells), c.count);
        // Compares just the cells the caption yielded, so the table leaves open what the parser
        // does with the remaining entries of the array.
        for (int i = 0; i < c.count; ++i) {
            const IconCell& want = i == 0 ? c.first : c.second;
            EXPECT_EQ(cells[i].bitmap, want.bitmap);
            EXPECT_EQ(cells[i].x, want.x);
            EXPECT_EQ(cells[i].y, want.y);
            EXPECT_EQ(cells[i].width, want.width);
            EXPECT_EQ(cells[i].height, want.height);
        }
    }
}

// The programs' form: large and small cells ("-" for the standard sizes)
// and the grey bitmaps; anything short of the whole form is refused.
TEST(IconButton, SizedCaptionsNameALargeAndASmallCell) {
    struct Case {
        const char* caption;
        bool ok;
        IconCell large, small;
        int grey[2];
    };
    // The accepted rows cover "-" (24 x 22 for the large cell, 16 x 15 for the small) and sizes
    // written out. The refused rows lack the second grey bitmap, have a zero width, lack a size
    // field, use the plain form, or are empty.
    const Case cases[] = {
        {"20;48,0,-;21;34,0,-;22;23", true, {20, 48, 0, 24, 22}, {21, 34, 0, 16, 15}, {22, 23}},
        {"12;240,0,20,18;13;160,0,14,13;14;15", true, {12, 240, 0, 20, 18}, {13, 160, 0, 14, 13}, {14, 15}},
        {"20;48,0,-;21;34,0,-;22", false, {}, {}, {}},
        {"20;48,0,0,18;21;34,0,-;22;23", false, {}, {}, {}},
        {"20;48,0;21;34,0,-;22;23", false, {}, {}, {}},
        {"400,0,0,16,15;", false, {}, {}, {}},
        {"", false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        IconCell large, small;
        // Starts at -1, a number no row expects, so a parser that leaves the grey numbers
        // unwritten fails the comparison.
        int grey[2] = {-1, -1};
        ASSERT_EQ(CIconBtn::ParseSizedCaption(c.caption, &large, &small, grey), c.ok);
        // For a refused caption the return value is the whole expectation; what the outputs then
        // hold is not tested.
        if (!c.ok)
            continue;
        for (const auto& [got, want] : {std::make_pair(large, c.large), std::make_pair(small, c.small)}) {
            EXPECT_EQ(got.bitmap, want.bitmap);
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
        }
        EXPECT_EQ(grey[0], c.grey[0]);
        EXPECT_EQ(grey[1], c.grey[1]);
    }
}

// These records are global because the window procedure is a plain callback with no access to the
// fixture; SetUp empties them for each test.
std::vector<std::pair<int, int>> g_clicks;    // id, code
std::vector<std::pair<int, LRESULT>> g_draws; // id, the button's state while drawn

// Stands in for a dialog: it records the clicks its buttons report and paints the parent-drawn
// ones solid green, a colour neither red nor blue cell can produce.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_COMMAND) {
        // WM_COMMAND carries the control's identifier in the low word and the notification code in
        // the high word.
        g_clicks.emplace_back(LOWORD(w), HIWORD(w));
        return 0;
    }
    if (msg == ZIBM_DRAW) {
        const auto* draw = reinterpret_cast<const ZIBDRAW*>(l);
        HWND button = GetDlgItem(hwnd, static_cast<int>(w));
        // The state is asked for while the draw request is still being handled, so the record
        // shows what a real parent would see at that moment.
        g_draws.emplace_back(static_cast<int>(w), SendMessageA(button, BM_GETSTATE, 0, 0));
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(draw->hdc, &draw->rcItem, green);
        DeleteObject(green);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, w, l);
}

// Gives each test a visible 200 x 100 parent window and the helpers to fill it with buttons and
// read back their colours.
class IconButtons : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CIconBtn::Register());
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        // The buttons are created with a null instance, so it is the parent that ties them to the
        // module holding the test bitmaps.
        wc.hInstance = kn::InstanceOfAddress(reinterpret_cast<const void*>(&ParentProc));
        wc.lpszClassName = "IconBtnTestParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "IconBtnTestParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        // Cleared after the parent exists, so nothing sent during its creation counts towards a
        // test.
        g_clicks.clear();
        g_draws.clear();
    }
    // Destroying the parent destroys its child buttons too, so the tests need not clean up their
    // own.
    void TearDown() override { DestroyWindow(parent); }
    // The identifier also sets the place: button 1 starts at x 30 and button 2 at x 60, so with a
    // width of 24 neighbours keep a gap of 6 pixels.
    HWND Button(const char* caption, DWORD style, int id) {
        return CreateWindowExA(0, ICONBTN_CLASS, caption, WS_CHILD | WS_VISIBLE | style, 30 * id, 10, 24, 22,
                               parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    // The colour at the middle of a button as shown.
    uint32_t Middle(HWND button) {
        // The mask drops the top byte, leaving red in the high byte and blue in the low one. That
        // is the reverse of a COLORREF, so don't compare the result with RGB() values other than
        // symmetrical ones such as pure green.
        kn::Surface s = driver.Snapshot(button);
        return s.Pixel(s.Width() / 2, s.Height() / 2) & 0xFFFFFF;
    }

    kn::TestDriver driver;
    HWND parent = nullptr;
};

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

TEST_F(IconButtons, TheCaptionPicksTheCellOfTheDialogsBitmap) {
    HWND left = Button("400,0,0,16,15;", 0, 1);
    HWND right = Button("400,16,0,16,15;", 0, 2);
    EXPECT_EQ(Middle(left), kRed);
    EXPECT_EQ(Middle(right), kBlue);
    // A new caption picks a new cell.
    SetWindowTextA(left, "400,16,0,16,15;");
    // Nothing here asks for a repaint; the new caption alone must lead to the new picture.
    EXPECT_EQ(Middle(left), kBlue);
    // A bitmap the module does not have: nothing drawn, nothing broken.
    HWND missing = Button("401,0,0,16,15;", 0, 3);
    EXPECT_NE(Middle(missing), kRed);
    EXPECT_NE(Middle(missing), kBlue);
}

TEST_F(IconButtons, CheckStyleTogglesAndShowsTheSecondCell) {
    HWND push = Button("400,0,0,16,15;", 0, 1);
    HWND check = Button("400,0,0,16,15;400,16,0,16,15", ZIBS_CHECK, 2);
    driver.Click(push);
    EXPECT_EQ(SendMessageA(push, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "a push button keeps no check";
    driver.Click(check);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Looks at the blue byte alone, which is enough to tell the cells apart: it is 0xFF in the
    // blue cell and 0 in the red one.
    EXPECT_EQ(Middle(check) & 0xFF, 0xFFu) << "checked: the blue cell";
    driver.Click(check);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    // One click on the push button and two on the check button make three entries. BM_SETCHECK
    // above adds none: setting the check by message must not be reported as a click.
    EXPECT_EQ(g_clicks,
              (std::vector<std::pair<int, int>>{{1, BN_CLICKED}, {2, BN_CLICKED}, {2, BN_CLICKED}}));
    // A press released outside the button is no click.
    g_clicks.clear();
    driver.MouseDown(push, 5, 5);
    // The point (60, 60) lies outside the 24 x 22 button.
    driver.MouseUp(push, 60, 60);
    EXPECT_TRUE(g_clicks.empty());
}

TEST_F(IconButtons, AParentDrawnButtonLetsItsParentPaintFromItsState) {
    HWND button = CIconBtn::Create(parent, WS_CHILD | WS_VISIBLE | ZIBS_PARENTDRAW, 3263);
    ASSERT_NE(button, nullptr);
    // Create leaves the button on an empty rectangle, so it needs a size before there is anything
    // to paint.
    SetWindowPos(button, nullptr, 4, 4, 47, 22, SWP_NOZORDER);
    EXPECT_EQ(Middle(button), 0x00FF00u) << "the parent's painting";
    ASSERT_FALSE(g_draws.empty());
    // State 0 means neither checked, pushed nor focused.
    EXPECT_EQ(g_draws.back(), std::make_pair(3263, LRESULT{0}));
    driver.MouseDown(button, 5, 5);
    // Taken to make the button paint while the mouse is down; the picture itself is not used.
    driver.Snapshot(button);
    EXPECT_TRUE(g_draws.back().second & BST_PUSHED) << "drawn pushed while held";
    driver.MouseUp(button, 5, 5);
    EXPECT_EQ(g_clicks, (std::vector<std::pair<int, int>>{{3263, BN_CLICKED}}));
}

TEST_F(IconButtons, ActionsReachEveryIconButtonOfTheDialog) {
    Button("400,0,0,16,15;", 0, 1);
    Button("400,16,0,16,15;", ZIBS_CHECK, 2);
    CreateWindowExA(0, "BUTTON", "plain", WS_CHILD | WS_VISIBLE, 130, 10, 40, 20, parent, nullptr, nullptr,
                    nullptr);
    // Two, not three: the plain BUTTON created above must not be counted.
    EXPECT_EQ(IButtonAction(parent, ZIB_RELOAD), 2);
    EXPECT_EQ(IButtonAction(parent, ZIB_REPAINT), 2);
    EXPECT_EQ(IButtonAction(nullptr, ZIB_REPAINT), 2) << "no dialog: every window of the program";
}

TEST_F(IconButtons, GreyAndColourReachButtonsInsideNestedWindows) {
    HWND outer = Button("400,0,0,16,15;", 0, 1);
    HWND inner = CreateWindowExA(0, "IconBtnTestParent", "", WS_CHILD | WS_VISIBLE, 60, 0, 100, 60, parent,
                                 nullptr, nullptr, nullptr);
    HWND deeper = CreateWindowExA(0, "IconBtnTestParent", "", WS_CHILD | WS_VISIBLE, 0, 0, 80, 40, inner, nullptr,
                                  nullptr, nullptr);
    HWND nested = CreateWindowExA(0, ICONBTN_CLASS, "400,0,0,16,15;", WS_CHILD | WS_VISIBLE, 4, 4, 24, 22, deeper,
                                  reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(nested);
    EXPECT_EQ(Middle(nested), kRed);
    // The count is 2 because the search must go past direct children: the second button sits two
    // windows further down.
    EXPECT_EQ(IButtonAction(parent, ZIB_GREY), 2);
    for (HWND button : {outer, nested}) {
        EXPECT_EQ(SendMessageA(button, ZIBM_GETMODE, 0, 0), ZIB_GREY);
        const uint32_t grey = Middle(button);
        // Integer arithmetic gives 7650 / 100 = 76, so the expected pixel is 0x4C4C4C.
        const uint32_t level = (0xFF * 30) / 100;
        EXPECT_EQ(grey, (level << 16) | (level << 8) | level) << "red in grey";
    }
    EXPECT_EQ(IButtonAction(parent, ZIB_COLOR), 2);
    EXPECT_EQ(SendMessageA(nested, ZIBM_GETMODE, 0, 0), ZIB_COLOR);
    EXPECT_EQ(Middle(nested), kRed);
}

// Large red and small blue cells of one strip: a button with room for the
// large one shows red, a smaller one blue; grey mode shows the grey bitmap
// as it is (here the strip again) instead of computing grey.
TEST_F(IconButtons, TheSizedFormShowsTheCellThatFits) {
    // Both cells are 16 x 15 and differ just in colour, so the colour in the middle tells which of
    // the two was chosen.
    const char* caption = "400;0,0,16,15;400;16,0,16,15;400;400";
    HWND roomy = Button(caption, 0, 1);
    // With a 2-pixel edge on each side the large cell needs 16 + 4 = 20 by 15 + 4 = 19, so 19 x 18
    // is one pixel short both ways.
    HWND tight = CreateWindowExA(0, ICONBTN_CLASS, caption, WS_CHILD | WS_VISIBLE, 80, 10, 19, 18, parent,
                                 reinterpret_cast<HMENU>(2), nullptr, nullptr);
    EXPECT_EQ(Middle(roomy), kRed);
    EXPECT_EQ(Middle(tight), kBlue);
    // The choice must follow the current size, not the size at creation.
    SetWindowPos(tight, nullptr, 0, 0, 20, 19, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Middle(tight), kRed) << "16 x 15 fits 20 x 19 with its edge";
    EXPECT_EQ(IButtonAction(parent, ZIB_GREY), 2);
    EXPECT_EQ(Middle(roomy), kRed) << "the grey bitmap's own pixels";
    // Without grey bitmaps the picture is greyed.
    HWND plain = Button("400;0,0,16,15;400;16,0,16,15;0;0", 0, 3);
    // This button was made after the dialog was switched to grey, so it is put into grey mode by
    // its own message.
    SendMessageA(plain, ZIBM_ACTION, ZIB_GREY, 0);
    const uint32_t level = (0xFF * 30) / 100;
    EXPECT_EQ(Middle(plain), (level << 16) | (level << 8) | level);
}

TEST(IconBtnInit, RegistersTheButtonClass) {
    ASSERT_TRUE(InitIButtonDLL());
    // Passes no instance, so the class must be found without naming the module that registered it.
    WNDCLASSA wc{};
    EXPECT_TRUE(GetClassInfoA(nullptr, ICONBTN_CLASS, &wc));
}

} // namespace
