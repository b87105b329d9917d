// The status bar: parts, texts, simple mode, owner-drawn parts and its
// place along the parent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"
#include "tests/TestSupport.h"

using namespace usertest;

namespace {

// Builds a status bar in a recording frame window, drives it with messages and checks its answers,
// its geometry and its painted pixels. The frame's handler passes size changes to the bar through
// g_status and gathers notification codes and drawn item data in the two vectors, which the tests
// read back. SetUp therefore empties the vectors before it makes the bar, and g_status has to name
// a live bar or be null whenever the frame gets a size message.
HWND g_status = nullptr;
std::vector<UINT> g_codes;
std::vector<ULONG_PTR> g_drawn;

// A frame as programs write it: it passes its size on to the bar.
bool Frame(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // With g_status null, as it is until CreateStatusWindow returns, a size message falls through
    // to the last branch and is left unhandled.
    if (message == WM_SIZE && g_status)
        SendMessage(g_status, WM_SIZE, wParam, lParam);
    else if (message == WM_NOTIFY)
        g_codes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
    else if (message == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        g_drawn.push_back(dis->itemData);
        FillRect(dis->hDC, &dis->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        *result = TRUE;
        // Returns here so that the shared line below does not replace the TRUE with 0.
        return true;
    } else
        return false;
    *result = 0;
    return true;
}

class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_codes.clear();
        g_drawn.clear();
        frame = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
        SetHandler(Frame);
        g_status = CreateStatusWindow(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, "Ready", frame, 59393);
        ASSERT_NE(g_status, nullptr);
    }
    void TearDown() override {
        DestroyAllWindows();
        // The next test makes its frame before its bar, so a handle kept from this test would name
        // a destroyed window.
        g_status = nullptr;
    }
    // SB_GETTEXT is not told how large the buffer is, so a text read this way must fit in 255
    // characters and the terminator.
    std::string Text(int part) {
        char buffer[256] = {0};
        SendMessage(g_status, SB_GETTEXT, part, reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    kn::TestDriver driver;
    HWND frame = nullptr;
};

TEST_F(StatusBarTest, LiesAlongTheBottomOfItsParentAndFollowsIt) {
    RECT pc, sr;
    GetClientRect(frame, &pc);
    GetWindowRect(g_status, &sr);
    // GetWindowRect answers in screen coordinates and GetClientRect starts at 0,0, so the corner
    // is converted before the two are compared.
    POINT tl{sr.left, sr.top};
    ScreenToClient(frame, &tl);
    EXPECT_EQ(tl.x, 0);
    EXPECT_EQ(tl.y + (sr.bottom - sr.top), pc.bottom);
    EXPECT_EQ(sr.right - sr.left, pc.right);
    EXPECT_GT(sr.bottom - sr.top, 10);
    MoveWindow(frame, 0, 0, 500, 350, TRUE);
    GetClientRect(frame, &pc);
    GetWindowRect(g_status, &sr);
    EXPECT_EQ(sr.right - sr.left, pc.right);
    tl = {sr.left, sr.top};
    ScreenToClient(frame, &tl);
    EXPECT_EQ(tl.y + (sr.bottom - sr.top), pc.bottom);
    // The size grip sizes the parent.
    POINT grip{sr.right - 3, sr.bottom - 3};
    // The hit test takes screen coordinates, which sr already holds; three pixels in from the
    // corner lies on the grip.
    EXPECT_EQ(SendMessage(g_status, WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)), HTBOTTOMRIGHT);
    EXPECT_EQ(Text(0), "Ready");
}

TEST_F(StatusBarTest, PartsKeepTheirTextsAndRectangles) {
    // The values are right edges, not widths; -1 lets the last part run to the end of the bar.
    int rights[] = {100, 200, -1};
    ASSERT_TRUE(SendMessage(g_status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(rights)));
    EXPECT_EQ(SendMessage(g_status, SB_GETPARTS, 0, 0), 3);
    int back[3] = {0};
    SendMessage(g_status, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(back));
    EXPECT_EQ(back[2], -1);
    SendMessage(g_status, SB_SETTEXT, 1, reinterpret_cast<LPARAM>("Frame 12"));
    // The low byte of wParam is the part and the bits above it the drawing style. The first tab
    // centres what follows and the second aligns it right; nothing stands before the first tab, so
    // the left of the part stays empty.
    SendMessage(g_status, SB_SETTEXT, 2 | SBT_POPOUT, reinterpret_cast<LPARAM>("\tcentred\tright"));
    EXPECT_EQ(Text(0), "Ready"); // the first part keeps its text
    EXPECT_EQ(Text(1), "Frame 12");
    LRESULT r = SendMessage(g_status, SB_GETTEXTLENGTH, 2, 0);
    // Tabs count as characters: 1 + 7 + 1 + 5 = 14.
    EXPECT_EQ(LOWORD(r), 14);
    EXPECT_EQ(HIWORD(r), SBT_POPOUT);
    // Three parts have the indexes 0 to 2, so 3 is refused.
    EXPECT_FALSE(SendMessage(g_status, SB_SETTEXT, 3, reinterpret_cast<LPARAM>("none")));
    RECT r0, r1, r2, client;
    GetClientRect(g_status, &client);
    SendMessage(g_status, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&r0));
    SendMessage(g_status, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&r1));
    SendMessage(g_status, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&r2));
    EXPECT_EQ(r0.right, 100);
    EXPECT_GT(r1.left, 100);
    EXPECT_EQ(r1.right, 200);
    EXPECT_EQ(r2.right, client.right - GetSystemMetrics(SM_CXVSCROLL)); // up to the size grip
    // The texts are painted in their parts: dark pixels inside part 1.
    kn::Surface shot = driver.Snapshot(g_status);
    // The 2 pixel inset keeps the borders of the part out of the count. Only the low byte of a
    // pixel is compared, which is enough to tell black text from a light background.
    auto darkIn = [&](const RECT& r) {
        int dark = 0;
        for (int y = r.top + 2; y < r.bottom - 2; ++y)
            for (int x = r.left + 2; x < r.right - 2; ++x)
                dark += (shot.Row(y)[x] & 0xFF) < 0x40;
        return dark;
    };
    EXPECT_GT(darkIn(r1), 0);
    // The centred piece lies in the middle third of part 2.
    RECT left{r2.left, r2.top, r2.left + (r2.right - r2.left) / 3, r2.bottom};
    RECT middle{left.right, r2.top, r2.right - (r2.right - r2.left) / 3, r2.bottom};
    EXPECT_EQ(darkIn(left), 0);
    EXPECT_GT(darkIn(middle), 0);
    EXPECT_TRUE(driver.SaveSnapshot(frame, kntest::ScratchFolder() + "/statusbar.png"));
}

TEST_F(StatusBarTest, SimpleModeAndOwnerDrawnParts) {
    int rights[] = {120, -1};
    SendMessage(g_status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(rights));
    // SB_SIMPLEID addresses the simple mode text, which is kept apart from the parts: part 0 still
    // says "Ready" once simple mode ends.
    SendMessage(g_status, SB_SETTEXT, SB_SIMPLEID, reinterpret_cast<LPARAM>("Saving..."));
    SendMessage(g_status, SB_SIMPLE, TRUE, 0);
    EXPECT_TRUE(SendMessage(g_status, SB_ISSIMPLE, 0, 0));
    EXPECT_EQ(g_codes, (std::vector<UINT>{SBN_SIMPLEMODECHANGE}));
    EXPECT_EQ(Text(SB_SIMPLEID), "Saving...");
    SendMessage(g_status, SB_SIMPLE, FALSE, 0);
    EXPECT_EQ(Text(0), "Ready");
    // One notification for switching simple mode on and one for switching it off.
    EXPECT_EQ(g_codes.size(), 2u);
    // An owner-drawn part is drawn by the parent with the part's data.
    SendMessage(g_status, SB_SETTEXT, 1 | SBT_OWNERDRAW, 0x1234);
    // An owner-drawn part holds a plain value instead of a string, so the value itself is returned
    // and no buffer is passed.
    EXPECT_EQ(SendMessage(g_status, SB_GETTEXT, 1, 0), 0x1234);
    driver.PumpUntilIdle();
    UpdateWindow(g_status);
    // One entry means the part was drawn once over both the pump and UpdateWindow.
    EXPECT_EQ(g_drawn, (std::vector<ULONG_PTR>{0x1234}));
}

} // namespace
