// The tool bar: buttons from a bitmap strip, clicks, check and group
// buttons, states, texts and tooltips asked of the parent.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"
#include "tests/TestSupport.h"

using namespace usertest;

namespace {

// Builds a tool bar of six buttons in a frame window, works it with the driver's mouse and checks
// layout, commands, button states and tooltips. Clicks leave WM_COMMAND records in the shared
// Log(), from which Commands() picks the ids. Requests for tooltip texts go to Frame, which writes
// a text made from the button's id and notes the id in g_tipAsked. SetUp empties the log as its
// last step, so that messages from building the bar don't count.
std::vector<UINT_PTR> g_tipAsked;

// WM_COMMAND is not handled here; the tests find it in the log instead.
bool Frame(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY)
        return false;
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (nm->code == TTN_NEEDTEXT) {
        g_tipAsked.push_back(nm->idFrom);
        // The NMHDR is the first member of TOOLTIPTEXT, so the same pointer can be read as the
        // larger structure once the code is known.
        auto* info = reinterpret_cast<TOOLTIPTEXT*>(lParam);
        std::snprintf(info->szText, sizeof(info->szText), "Command %d", static_cast<int>(nm->idFrom));
    }
    *result = 0;
    return true;
}

// Three 16x15 images: red, green, blue, each with a light grey corner.
HBITMAP Strip() {
    std::vector<uint32_t> px(48 * 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 48; ++x) {
            uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
            // x / 16 picks the image and x % 16 the column inside it. At y = 0, x = 17 is column 1
            // of the second image and turns grey, while x = 20 is column 4 and turns green.
            px[static_cast<size_t>(y) * 48 + x] = (x % 16 < 3 && y < 3) ? 0xC0C0C0 : colours[x / 16];
        }
    return CreateBitmap(48, 15, 1, 32, px.data());
}

class ToolBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_tipAsked.clear();
        frame = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
        SetHandler(Frame);
        bar = CreateWindowEx(0, TOOLBARCLASSNAME, nullptr,
                             WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT, 0, 0, 0, 0, frame,
                             reinterpret_cast<HMENU>(59392), nullptr, nullptr);
        ASSERT_NE(bar, nullptr);
        // Has to come before buttons are added, because it tells the bar the size of the
        // structures it will read.
        SendMessage(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        strip = Strip();
        // A null instance makes the second member a bitmap handle instead of a resource id.
        TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(strip)};
        // The result is the index of the first image added, so the strip supplies images 0 to 2.
        EXPECT_EQ(SendMessage(bar, TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&add)), 0);
        // Each row gives image, command id, state and style, and -1 at the end for no text. 103
        // and 104 stand side by side and form one group with 104 checked; 105 has no
        // TBSTATE_ENABLED and so starts disabled.
        TBBUTTON buttons[] = {
            {0, 101, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, -1},
            {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, -1},
            {1, 102, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, -1},
            {2, 103, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, -1},
            {0, 104, TBSTATE_ENABLED | TBSTATE_CHECKED, TBSTYLE_CHECKGROUP, {}, 0, -1},
            {1, 105, 0, TBSTYLE_BUTTON, {}, 0, -1},
        };
        ASSERT_TRUE(SendMessage(bar, TB_ADDBUTTONS, 6, reinterpret_cast<LPARAM>(buttons)));
        SendMessage(bar, TB_AUTOSIZE, 0, 0);
        Log().clear();
    }
    void TearDown() override {
        DestroyAllWindows();
        // The bar draws from the strip, so the strip goes after the windows.
        DeleteObject(strip);
    }
    // The rectangle is looked up by command id, not by index, and is in the client coordinates of
    // the bar, which the driver's mouse calls take too.
    RECT Rect(int id) {
        RECT r{};
        EXPECT_TRUE(SendMessage(bar, TB_GETRECT, id, reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    void ClickButton(int id) {
        RECT r = Rect(id);
        driver.Click(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Returns the command ids in the order they were sent since the log was last cleared, and
    // checks on the way that each command names the bar as its sender.
    std::vector<int> Commands() {
        std::vector<int> out;
        for (const Seen& s : Log())
            if (s.hwnd == frame && s.message == WM_COMMAND) {
                EXPECT_EQ(reinterpret_cast<HWND>(s.lParam), bar);
                out.push_back(LOWORD(s.wParam));
            }
        return out;
    }
    bool Checked(int id) { return SendMessage(bar, TB_ISBUTTONCHECKED, id, 0) != 0; }
    kn::TestDriver driver;
    HWND frame = nullptr;
    HWND bar = nullptr;
    HBITMAP strip = nullptr;
};

TEST_F(ToolBarTest, SizesItselfAlongTheTopAndLaysButtonsInARow) {
    RECT pc, br;
    GetClientRect(frame, &pc);
    GetWindowRect(bar, &br);
    EXPECT_EQ(br.right - br.left, pc.right);
    RECT a = Rect(101), b = Rect(102);
    // The width of the image plus 7 pixels of button around it.
    EXPECT_EQ(a.right - a.left, 16 + 7);
    EXPECT_EQ(b.left, a.right + 8); // after the separator
    EXPECT_GE(br.bottom - br.top, a.bottom);
    EXPECT_EQ(SendMessage(bar, TB_BUTTONCOUNT, 0, 0), 6);
    // The separator has an index too: 101, separator, 102, 103 puts 103 at 3.
    EXPECT_EQ(SendMessage(bar, TB_COMMANDTOINDEX, 103, 0), 3);
    POINT onSep{a.right + 3, 5};
    // The separator has index 1 and answers -2; a negative result means that the point is on no
    // button.
    EXPECT_EQ(SendMessage(bar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&onSep)), -2);
    POINT onB{b.left + 2, b.top + 2};
    EXPECT_EQ(SendMessage(bar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&onB)), 2);
    // The images are drawn: red in the first button, no pure green in the disabled one.
    kn::Surface shot = driver.Snapshot(bar);
    auto count = [&](const RECT& r, uint32_t colour) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += (shot.Row(y)[x] & 0xFFFFFF) == colour;
        return n;
    };
    // An image has 16 * 15 = 240 pixels, of which 9 are the grey corner; 231 coloured ones leave
    // ample room above 100.
    EXPECT_GT(count(a, 0xFF0000), 100);
    EXPECT_GT(count(b, 0x00FF00), 100);
    // 105 uses the same green image as 102, so the difference comes from its disabled state alone.
    EXPECT_EQ(count(Rect(105), 0x00FF00), 0);
    EXPECT_TRUE(driver.SaveSnapshot(frame, kntest::ScratchFolder() + "/toolbar.png"));
}

TEST_F(ToolBarTest, ClicksSendCommandsAndChangeCheckStates) {
    ClickButton(101);
    ClickButton(102);
    EXPECT_TRUE(Checked(102));
    ClickButton(102);
    EXPECT_FALSE(Checked(102));
    EXPECT_TRUE(Checked(104));
    // Checking one button of the group releases the other.
    ClickButton(103);
    EXPECT_TRUE(Checked(103));
    EXPECT_FALSE(Checked(104));
    ClickButton(103); // a checked group button stays checked
    EXPECT_TRUE(Checked(103));
    ClickButton(105); // disabled
    // The second click on 103 still sends its command although the state does not change; 105
    // sends none.
    EXPECT_EQ(Commands(), (std::vector<int>{101, 102, 102, 103, 103}));
    // Pressing and leaving the button does nothing.
    Log().clear();
    RECT r = Rect(101);
    driver.MouseDown(bar, r.left + 3, r.top + 3);
    EXPECT_TRUE(SendMessage(bar, TB_ISBUTTONPRESSED, 101, 0));
    // While the mouse button is held, the pressed look follows the mouse: it goes once the mouse
    // is off the button, and a release out here sends no command.
    driver.MouseMove(bar, r.left + 3, r.bottom + 40);
    EXPECT_FALSE(SendMessage(bar, TB_ISBUTTONPRESSED, 101, 0));
    driver.MouseUp(bar, r.left + 3, r.bottom + 40);
    EXPECT_TRUE(Commands().empty());
    // States set by the program.
    EXPECT_TRUE(SendMessage(bar, TB_ENABLEBUTTON, 105, TRUE));
    ClickButton(105);
    EXPECT_EQ(Commands(), (std::vector<int>{105}));
    SendMessage(bar, TB_CHECKBUTTON, 102, TRUE);
    EXPECT_EQ(SendMessage(bar, TB_GETSTATE, 102, 0), TBSTATE_ENABLED | TBSTATE_CHECKED);
    // An unknown command id gives -1, which can't be mistaken for a set of state bits.
    EXPECT_EQ(SendMessage(bar, TB_GETSTATE, 999, 0), -1);
    SendMessage(bar, TB_HIDEBUTTON, 101, TRUE);
    // With 101 hidden, just the 8 pixels of the separator stand before 102.
    EXPECT_EQ(Rect(102).left, 8); // the others move up
}

TEST_F(ToolBarTest, TooltipTextsComeFromTheParentByCommand) {
    // The bar made this tooltip itself because of TBSTYLE_TOOLTIPS.
    HWND tips = reinterpret_cast<HWND>(SendMessage(bar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tips, nullptr);
    RECT r = Rect(103);
    driver.MouseMove(bar, r.left + 4, r.top + 4);
    // The tip waits for the double-click time, so advancing by exactly that much brings it up.
    driver.Advance(GetDoubleClickTime());
    ASSERT_TRUE(IsWindowVisible(tips));
    char text[80] = {0};
    GetWindowText(tips, text, sizeof(text));
    EXPECT_STREQ(text, "Command 103");
    EXPECT_EQ(g_tipAsked, (std::vector<UINT_PTR>{103}));
    // Another button after a move shows its own text.
    r = Rect(101);
    driver.MouseMove(bar, r.left + 4, r.top + 4);
    driver.Advance(GetDoubleClickTime());
    GetWindowText(tips, text, sizeof(text));
    EXPECT_STREQ(text, "Command 101");
}

TEST_F(ToolBarTest, ButtonTextsMakeTallerButtons) {
    RECT before = Rect(101);
    // A null ends each string and one more ends the list: the written one after "Save" and the one
    // the compiler adds. The result is the index of the first string, so "Save" is number 1.
    EXPECT_EQ(SendMessage(bar, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Open\0Save\0")), 0);
    TBBUTTON b{2, 106, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 1};
    ASSERT_TRUE(SendMessage(bar, TB_INSERTBUTTON, 0, reinterpret_cast<LPARAM>(&b)));
    char text[32] = {0};
    EXPECT_EQ(SendMessage(bar, TB_GETBUTTONTEXT, 106, reinterpret_cast<LPARAM>(text)), 4);
    EXPECT_STREQ(text, "Save");
    // 101 has no text of its own, yet it grows, because the buttons share one height.
    RECT after = Rect(101);
    EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
    EXPECT_EQ(SendMessage(bar, TB_COMMANDTOINDEX, 101, 0), 1);
    // Deleting goes by index, here the new button at 0, while TB_COMMANDTOINDEX goes by command
    // id.
    EXPECT_TRUE(SendMessage(bar, TB_DELETEBUTTON, 0, 0));
    EXPECT_EQ(SendMessage(bar, TB_COMMANDTOINDEX, 106, 0), -1);
    EXPECT_FALSE(SendMessage(bar, TB_DELETEBUTTON, 40, 0));
}

} // namespace
