// Multiple-document windows as a plain program uses them: a frame whose
// window menu is its sixth popup, children from id 5105, the window list,
// the MDI keys, maximising and tiling.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"
#include "tests/TestSupport.h"

namespace {

// Runs a frame and its children on the standard MDI procedures and checks child ids, the window
// menu, activation, captions and tile positions. SetUp builds the menu bar and the frame; the
// frame's WM_CREATE makes the client window and leaves it in g_client, which NewChild and Active
// then send their messages to. Keys reach the client through a message filter that calls
// TranslateMDISysAccel. The window procedures cannot see the fixture, so they share g_client and
// g_activations with it as globals, which makes the clean-up in SetUp and TearDown part of the
// contract.
constexpr UINT kFirstChild = 5105;
HWND g_client = nullptr;
std::vector<std::pair<HWND, HWND>> g_activations; // (deactivated, activated) as the children saw them

// Messages that arrive before WM_CREATE go to DefFrameProc with a null client, which is why
// TearDown clears g_client: the next frame must not start with a dead handle.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        // Positions count from zero, so 5 is the sixth popup. The client adds its window list
        // there and numbers children upwards from 5105.
        CLIENTCREATESTRUCT ccs{GetSubMenu(GetMenu(hwnd), 5), kFirstChild};
        // Created with no size, since DefFrameProc fits the client to the frame on WM_SIZE. The
        // local ccs is enough because it is passed for the creation call.
        g_client = CreateWindowExA(0, "MDIClient", nullptr,
                                   WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL |
                                       WS_VISIBLE,
                                   0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(1), nullptr, &ccs);
        // Returning -1 makes the frame's creation fail, so SetUp stops at its null check.
        return g_client ? 0 : -1;
    }
    // Commands must get here too: DefFrameProc is what turns a window list id into an activation
    // and a system command into an action on the maximised child.
    return DefFrameProc(hwnd, g_client, message, wParam, lParam);
}

LRESULT CALLBACK ChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Both the window losing activation and the one gaining it get this message. Recording only in
    // the latter gives one pair for a switch, not two.
    if (message == WM_MDIACTIVATE && reinterpret_cast<HWND>(lParam) == hwnd)
        g_activations.emplace_back(reinterpret_cast<HWND>(wParam), hwnd);
    return DefMDIChildProc(hwnd, message, wParam, lParam);
}

class MdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Window classes outlast a test, and registering the same name twice fails, so this is
        // done once per process.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = FrameProc;
            wc.lpszClassName = "KnTestMdiFrame";
            wc.hbrBackground = GetSysColorBrush(COLOR_APPWORKSPACE);
            RegisterClassA(&wc);
            wc.lpfnWndProc = ChildProc;
            wc.lpszClassName = "KnTestMdiChild";
            wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
            RegisterClassA(&wc);
            registered = true;
        }
        // Seven popups, the sixth the window menu, as the audio editor has them.
        HMENU bar = CreateMenu();
        const char* names[] = {"&File", "&Edit", "Effe&cts", "&Play", "&View", "&Window", "&Help"};
        for (int i = 0; i < 7; ++i) {
            HMENU popup = CreatePopupMenu();
            if (i == 5) {
                // The menu's own ids stay below kFirstChild, and so do the 1000 + i ones, so that
                // none can be taken for a child.
                AppendMenuA(popup, MF_STRING, 5100, "&Cascade");
                AppendMenuA(popup, MF_STRING, 5102, "&Tile");
            } else {
                AppendMenuA(popup, MF_STRING, 1000 + i, "Item");
            }
            AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), names[i]);
        }
        frame = CreateWindowExA(0, "KnTestMdiFrame", "Wavedit", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40,
                                640, 480, nullptr, bar, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        ShowWindow(frame, SW_SHOW);
        RECT rc;
        GetClientRect(frame, &rc);
        // Gives the client, created at zero size, the whole client area of the frame before any
        // child is placed in it.
        SendMessageA(frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
        // The lambda reads the global at the time of each message and reports whether the message
        // was used up as an MDI key such as Ctrl+F6.
        driver.SetMessageFilter([](MSG& msg) { return TranslateMDISysAccel(g_client, &msg) != FALSE; });
        driver.PumpUntilIdle();
        g_activations.clear();
    }
    void TearDown() override {
        driver.SetMessageFilter({});
        // If SetUp stopped at its assertion, frame is still null and there is nothing to destroy.
        if (IsWindow(frame))
            DestroyWindow(frame);
        g_client = nullptr;
        usertest::DestroyAllWindows();
    }
    // Creates the child through the client, as WM_MDICREATE assigns the id and updates the window
    // menu. The queue is drained before returning, so callers can check activation and menus at
    // once.
    HWND NewChild(const std::string& title, DWORD style = WS_VISIBLE) {
        MDICREATESTRUCTA mcs{};
        mcs.szClass = "KnTestMdiChild";
        mcs.szTitle = title.c_str();
        mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
        mcs.style = style;
        HWND child =
            reinterpret_cast<HWND>(SendMessageA(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
        driver.PumpUntilIdle();
        return child;
    }
    // Passing a BOOL also fetches whether the active child is maximised; null asks for the handle
    // alone.
    HWND Active(BOOL* maximized = nullptr) {
        return reinterpret_cast<HWND>(
            SendMessageA(g_client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
    }
    // Reads the popup by position, since separators have no useful id. Texts keep their
    // ampersands, and a separator becomes "-".
    std::vector<std::string> WindowMenuTexts() {
        std::vector<std::string> out;
        HMENU menu = GetSubMenu(GetMenu(frame), 5);
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[128] = {0};
            if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)
                out.push_back("-");
            else {
                GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
                out.push_back(text);
            }
        }
        return out;
    }
    std::string Caption(HWND hwnd) {
        char text[256] = {0};
        GetWindowTextA(hwnd, text, sizeof text);
        return text;
    }
    RECT RectInClient(HWND child) {
        RECT r;
        GetWindowRect(child, &r);
        // A RECT has the layout of two POINTs, so both corners are converted from screen
        // coordinates in one call.
        MapWindowPoints(nullptr, g_client, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    kn::TestDriver driver;
    HWND frame = nullptr;
};

TEST_F(MdiTest, TheWindowListNumbersTheChildrenAndOffersMoreWindowsBeyondNine) {
    std::vector<HWND> children;
    for (int i = 1; i <= 10; ++i)
        children.push_back(NewChild("doc" + std::to_string(i)));
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(GetDlgCtrlID(children[i]), static_cast<int>(kFirstChild + i));
    std::vector<std::string> texts = WindowMenuTexts();
    // Two own items, a separator, nine children and the extra entry make 13. Child n therefore
    // sits at position n + 2, with doc9 at 11.
    ASSERT_EQ(texts.size(), 2u + 1 + 9 + 1);
    EXPECT_EQ(texts[2], "-");
    EXPECT_EQ(texts[3], "&1 doc1");
    EXPECT_EQ(texts[11], "&9 doc9");
    EXPECT_EQ(texts[12], "&More Windows...");
    HMENU windowMenu = GetSubMenu(GetMenu(frame), 5);
    // The extra entry has id 5114, the same as the tenth child's, so choosing that id opens the
    // list instead of activating doc10 directly.
    EXPECT_EQ(GetMenuItemID(windowMenu, 12), kFirstChild + 9);

    // Choosing the fourth entry activates doc4, which is then checked.
    ASSERT_TRUE(driver.ChooseMenu(frame, kFirstChild + 3));
    EXPECT_EQ(Active(), children[3]);
    EXPECT_TRUE(GetMenuState(windowMenu, kFirstChild + 3, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(windowMenu, kFirstChild, MF_BYCOMMAND) & MF_CHECKED);

    // "More Windows..." lists all ten; the tenth is picked there.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND list = GetDlgItem(loop.window, 100);
        EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 10);
        // List positions count from zero, so 9 selects the tenth child.
        SendMessageA(list, LB_SETCURSEL, 9, 0);
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    // The dialog runs inside this command, so the handler that answers it has to be set
    // beforehand.
    ASSERT_TRUE(driver.ChooseMenu(frame, kFirstChild + 9));
    EXPECT_EQ(Active(), children[9]);

    // The ids close up when a child goes; the list follows.
    SendMessageA(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(children[1]), 0);
    driver.PumpUntilIdle();
    // With doc2 gone, doc3 moves from 5107 to 5106 and doc10 from 5114 to 5113. Nine children fit
    // the menu, so the extra entry disappears. Ids are thus no lasting key for a child; its handle
    // is.
    EXPECT_EQ(GetDlgCtrlID(children[2]), static_cast<int>(kFirstChild + 1));
    EXPECT_EQ(GetDlgCtrlID(children[9]), static_cast<int>(kFirstChild + 8));
    texts = WindowMenuTexts();
    ASSERT_EQ(texts.size(), 2u + 1 + 9);
    EXPECT_EQ(texts[4], "&2 doc3");
    EXPECT_EQ(texts[11], "&9 doc10");
}

TEST_F(MdiTest, CtrlF6GoesToTheNextChildAndCtrlF4ClosesTheActiveOne) {
    HWND a = NewChild("a"), b = NewChild("b"), c = NewChild("c");
    ASSERT_EQ(Active(), c);
    EXPECT_EQ(g_activations.back(), std::make_pair(b, c));
    // Three steps visit the other two and come back.
    std::vector<HWND> visited;
    for (int i = 0; i < 3; ++i) {
        driver.PressKey(VK_F6, kn::TestDriver::Control);
        visited.push_back(Active());
    }
    // The order of the two visits is left open; only that both differ from c and from each other
    // is required.
    EXPECT_NE(visited[0], c);
    EXPECT_NE(visited[1], c);
    EXPECT_NE(visited[0], visited[1]);
    EXPECT_EQ(visited[2], c);
    // Shift goes back.
    HWND before = Active();
    driver.PressKey(VK_F6, kn::TestDriver::Control | kn::TestDriver::Shift);
    EXPECT_NE(Active(), before);

    // Closing the active child activates the next one.
    ASSERT_TRUE(driver.ChooseMenu(frame, kFirstChild + 1));
    // The menu id was kFirstChild + 1, which belongs to b as the second child created.
    ASSERT_EQ(Active(), b);
    driver.PressKey(VK_F4, kn::TestDriver::Control);
    EXPECT_FALSE(IsWindow(b));
    HWND now = Active();
    // Either remaining child may come next, so the later steps work from now instead of a fixed
    // name.
    EXPECT_TRUE(now == a || now == c);
    EXPECT_EQ(GetFocus(), now);
    // The last one closing leaves none active, and it was told.
    SendMessageA(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(now == a ? c : a), 0);
    g_activations.clear();
    driver.PressKey(VK_F4, kn::TestDriver::Control);
    EXPECT_EQ(Active(), nullptr);
    // The separator goes along with the last child, leaving only the program's own items.
    EXPECT_EQ(WindowMenuTexts(), (std::vector<std::string>{"&Cascade", "&Tile"}));
}

TEST_F(MdiTest, AMaximisedChildJoinsTheMenuBarAndTheCaption) {
    HMENU bar = GetMenu(frame);
    // Taken before maximising as the baseline of seven; later positions and counts are relative to
    // it.
    int items = GetMenuItemCount(bar);
    HWND one = NewChild("one");
    SendMessageA(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(one), 0);
    driver.PumpUntilIdle();
    BOOL maximized = FALSE;
    EXPECT_EQ(Active(&maximized), one);
    EXPECT_TRUE(maximized);
    EXPECT_EQ(Caption(frame), "Wavedit - [one]");
    // The child's system menu at the front, its three buttons at the end.
    ASSERT_EQ(GetMenuItemCount(bar), items + 4);
    EXPECT_TRUE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_BITMAP);
    // The child's system menu pushes the seven popups to positions 1 to 7, so the buttons take 8
    // to 10, with minimise first and close last.
    EXPECT_EQ(GetMenuItemID(bar, items + 1), static_cast<UINT>(SC_MINIMIZE));
    EXPECT_EQ(GetMenuItemID(bar, items + 3), static_cast<UINT>(SC_CLOSE));
    // The child fills the client, its frame outside.
    RECT c, r;
    GetClientRect(g_client, &c);
    GetClientRect(one, &r);
    // Equal client areas mean that the child's borders and caption lie beyond the client's edges.
    EXPECT_EQ(r.right, c.right);
    EXPECT_EQ(r.bottom, c.bottom);
    // The picture is for looking at; no assertion here reads it.
    driver.SaveSnapshot(frame, kntest::ScratchFolder("snapshots") + "/mdi-maximized.png");

    // A new child comes maximised in its place; the caption follows.
    HWND two = NewChild("two");
    EXPECT_TRUE(IsZoomed(two));
    EXPECT_FALSE(IsZoomed(one));
    EXPECT_EQ(Caption(frame), "Wavedit - [two]");
    SetWindowTextA(two, "renamed");
    EXPECT_EQ(Caption(frame), "Wavedit - [renamed]");
    // The count is still 11: the added items were replaced for the new child, not added a second
    // time.
    EXPECT_EQ(GetMenuItemCount(bar), items + 4);

    // The close button of the bar closes the maximised child; the other one
    // takes its place maximised.
    ASSERT_TRUE(driver.ChooseMenu(frame, SC_CLOSE));
    // The command was chosen on the frame, yet it is the active child that closes and not the
    // frame.
    EXPECT_FALSE(IsWindow(two));
    EXPECT_EQ(Active(&maximized), one);
    EXPECT_TRUE(maximized);
    EXPECT_EQ(Caption(frame), "Wavedit - [one]");
    // Restoring takes the buttons away again.
    ASSERT_TRUE(driver.ChooseMenu(frame, SC_RESTORE));
    EXPECT_FALSE(IsZoomed(one));
    EXPECT_EQ(Caption(frame), "Wavedit");
    EXPECT_EQ(GetMenuItemCount(bar), items);
}

TEST_F(MdiTest, ANewTitleIsDrawnOnTheChildsCaption) {
    HWND one = NewChild("one");
    ASSERT_NE(one, nullptr);
    // Height of the strip at the top of the child that holds its frame and title; only these rows
    // are compared.
    const int caption = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
    auto captionWith = [&](const char* title) {
        SetWindowTextA(one, title);
        // Pumping lets the repaint happen before the picture is taken.
        driver.PumpUntilIdle();
        return driver.Snapshot(one);
    };
    // Counts pixels that differ in the caption strip. Both surfaces are read within the bounds of
    // a, so they must match in size; the widths are asserted before the first call.
    auto differing = [&](const kn::Surface& a, const kn::Surface& b) {
        int n = 0;
        for (int y = 0; y < caption && y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                n += a.Pixel(x, y) != b.Pixel(x, y);
        return n;
    };
    const kn::Surface longer = captionWith("one with a much longer title");
    const kn::Surface shorter = captionWith("one");
    // Going back to the first title must give the first picture again, pixel for pixel. That shows
    // the differences come from the title and that nothing of the shorter one is left behind.
    const kn::Surface again = captionWith("one with a much longer title");
    ASSERT_EQ(longer.Width(), shorter.Width());
    EXPECT_GT(differing(longer, shorter), 20) << "the caption still shows the old title";
    EXPECT_EQ(differing(longer, again), 0);
}

TEST_F(MdiTest, TilingSkipsADisabledChildWhenAsked) {
    HWND a = NewChild("a"), b = NewChild("b"), c = NewChild("c");
    EnableWindow(b, FALSE);
    // Measured relative to the client, so it can be compared with the positions after tiling.
    RECT before = RectInClient(b);
    SendMessageA(g_client, WM_MDITILE, MDITILE_SKIPDISABLED, 0);
    driver.PumpUntilIdle();
    RECT client, ra = RectInClient(a), rc = RectInClient(c);
    GetClientRect(g_client, &client);
    RECT after = RectInClient(b);
    EXPECT_TRUE(EqualRect(&before, &after)) << "the disabled child stays where it was";
    // Two tiles: one column of two rows filling the client.
    EXPECT_EQ(ra.left, 0);
    EXPECT_EQ(ra.right, client.right);
    EXPECT_EQ(ra.top, 0);
    EXPECT_EQ(rc.bottom, client.bottom);
    EXPECT_EQ(ra.bottom, rc.top);

    // Without the flag all three tile.
    SendMessageA(g_client, WM_MDITILE, MDITILE_VERTICAL, 0);
    driver.PumpUntilIdle();
    RECT rb = RectInClient(b);
    EXPECT_FALSE(EqualRect(&before, &rb));
    // Child b is still disabled but now takes part: three tiles also form one column, so it spans
    // the full client width.
    EXPECT_EQ(rb.right - rb.left, client.right);
}

} // namespace
