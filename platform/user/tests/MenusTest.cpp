// Menus and accelerators: items, states, templates, popup tracking through
// the test driver, the menu bar and accelerator keys.

#include <vector>

#include <gtest/gtest.h>

#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"
#include "platform/user/tests/TestResources.h"

using namespace usertest;

namespace {

// Builds menus by hand and from resources, then uses them through popup tracking, a window's menu
// bar and an accelerator table. TrackPopupMenu returns only when its menu has ended, so the popup
// tests first give driver.OnModal a handler, which picks items or presses keys from inside the
// menu's loop. Recorder windows write the messages they get to the shared Log(); tests clear it
// just before the step they measure and read it directly or through Messages(). TearDown removes
// the windows, so no test sees those of the one before.
class MenusTest : public ::testing::Test {
protected:
    void TearDown() override { DestroyAllWindows(); }
    kn::TestDriver driver;
};

// The function's own address lies in the test's module, so the lookup gives the instance from
// which LoadMenu and LoadAccelerators read their resources.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

TEST_F(MenusTest, ItemsStatesAndStrings) {
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 10, "&One");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING | MF_GRAYED, 12, "Three");
    // With MF_BYCOMMAND the new item goes in front of command 12, so the order becomes 10,
    // separator, 11, 12, and position 2 holds 11.
    InsertMenu(m, 12, MF_BYCOMMAND | MF_STRING, 11, "Two");
    HMENU sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 20, "Deep");
    AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Sub");
    ASSERT_EQ(GetMenuItemCount(m), 5);
    EXPECT_EQ(GetMenuItemID(m, 2), 11u);
    // An item that opens a sub-menu has no command of its own, which GetMenuItemID reports as -1.
    EXPECT_EQ(GetMenuItemID(m, 4), static_cast<UINT>(-1));
    EXPECT_EQ(GetSubMenu(m, 4), sub);
    char text[32];
    // The returned length leaves out the terminating null but counts the ampersand, so "&One"
    // gives 4.
    EXPECT_EQ(GetMenuString(m, 0, text, sizeof(text), MF_BYPOSITION), 4);
    EXPECT_STREQ(text, "&One");
    // Commands are found in sub-menus too.
    EXPECT_EQ(CheckMenuItem(m, 20, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    // The check was set through m, yet the item that changed belongs to sub. The value returned
    // there was the state before the change.
    EXPECT_EQ(GetMenuState(sub, 20, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    // The old state comes back here too: item 12 was appended greyed, so the answer is MF_GRAYED
    // although the item is now enabled.
    EXPECT_EQ(EnableMenuItem(m, 12, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    // An unknown command gives -1, which can't be mistaken for an old state of MF_ENABLED, as that
    // is 0.
    EXPECT_EQ(EnableMenuItem(m, 999, MF_ENABLED), -1);
    // The group is given by positions 0 to 2 and the item to check is position 2, which is command
    // 11.
    EXPECT_TRUE(CheckMenuRadioItem(m, 0, 2, 2, MF_BYPOSITION));
    EXPECT_TRUE(GetMenuState(m, 2, MF_BYPOSITION) & MF_CHECKED);
    // The item is replaced where it stands: command 10 becomes 15 and stays at position 0.
    EXPECT_TRUE(ModifyMenu(m, 10, MF_BYCOMMAND | MF_STRING, 15, "Renamed"));
    EXPECT_EQ(GetMenuItemID(m, 0), 15u);
    EXPECT_TRUE(RemoveMenu(m, 4, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(sub)); // kept by RemoveMenu
    // The removal left positions 0 to 3, so the same handle goes back in at position 4.
    AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Sub");
    EXPECT_TRUE(DeleteMenu(m, 4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub)); // destroyed by DeleteMenu
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(IsMenu(m));
}

TEST_F(MenusTest, PopupReturnsTheChosenCommandAfterInitMenuPopup) {
    HWND owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 101, "Cut");
    AppendMenu(m, MF_STRING | MF_GRAYED, 102, "Paste");
    HMENU sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 201, "Inner");
    AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More");
    // A disabled item cannot be chosen; the handler then picks one that can.
    bool grayedChosen = true;
    // The lambda runs while TrackPopupMenu is still on the stack, so the locals it captures by
    // reference are alive when it writes to them.
    driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_EQ(loop.kind, kn::ModalKind::PopupMenu);
        grayedChosen = driver.ChooseMenuItem(102);
        EXPECT_TRUE(driver.ChooseMenuItem(201));
    });
    Log().clear();
    UINT cmd = TrackPopupMenu(m, TPM_RETURNCMD | TPM_LEFTALIGN, 50, 60, 0, owner, nullptr);
    EXPECT_FALSE(grayedChosen);
    EXPECT_EQ(cmd, 201u);
    std::vector<UINT> seen =
        Messages(owner, {WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND});
    // WM_INITMENUPOPUP comes twice, once for m and once for sub, which has to open to reach 201.
    // There is no WM_COMMAND, because TPM_RETURNCMD hands the choice back as the return value.
    EXPECT_EQ(seen,
              (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_INITMENUPOPUP, WM_EXITMENULOOP}));
    // The selection is told as it moves (a disabled item may be selected,
    // not chosen), and the end of the menu as (0, 0xFFFF).
    std::vector<WPARAM> selects;
    for (const Seen& s : Log())
        if (s.message == WM_MENUSELECT)
            selects.push_back(s.wParam);
    // The four are the refused 102, "More" on the way to its sub-menu, "Inner" and the end of the
    // menu. The assertion must stop the test on fewer, since the lines below index all four.
    ASSERT_EQ(selects.size(), 4u);
    EXPECT_EQ(LOWORD(selects[0]), 102);
    EXPECT_TRUE(HIWORD(selects[0]) & MF_GRAYED);
    EXPECT_EQ(LOWORD(selects[1]), 2); // "More", by its position
    EXPECT_TRUE(HIWORD(selects[1]) & MF_POPUP);
    EXPECT_EQ(LOWORD(selects[2]), 201); // "Inner", by its command
    EXPECT_EQ(selects[3], MAKEWPARAM(0, 0xFFFF));
    // Without TPM_RETURNCMD the choice arrives as WM_COMMAND; Escape cancels.
    driver.OnModal([&](kn::ModalLoop&) { driver.ChooseMenuItem(101); });
    // Without TPM_RETURNCMD the result only tells success, not which command was chosen.
    EXPECT_TRUE(TrackPopupMenu(m, 0, 50, 60, 0, owner, nullptr));
    // Clearing after the call does not lose the command: it is posted, and reaches the owner's log
    // only when the queue is pumped.
    Log().clear();
    driver.PumpUntilIdle();
    ASSERT_EQ(Messages(owner, {WM_COMMAND}).size(), 1u);
    // This reads the last entry of the log, so it holds only while nothing is logged after the
    // command.
    EXPECT_EQ(LOWORD(Log().back().wParam), 101);
    driver.OnModal([&](kn::ModalLoop&) { driver.PressKey(VK_ESCAPE); });
    // Zero means that nothing was chosen, so items tracked with TPM_RETURNCMD need commands other
    // than 0.
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 50, 60, 0, owner, nullptr), 0);
    // With no handler at all the menu is cancelled.
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 50, 60, 0, owner, nullptr), 0);
    DestroyMenu(m);
}

TEST_F(MenusTest, KeyboardMovesThroughThePopup) {
    HWND owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 1, "&Alpha");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, 2, "&Beta");
    // The menu opens with nothing selected: the first Down goes to Alpha, the second to Beta, and
    // Return chooses command 2.
    driver.OnModal([&](kn::ModalLoop&) {
        driver.PressKey(VK_DOWN);
        driver.PressKey(VK_DOWN); // skips the separator
        driver.PressKey(VK_RETURN);
    });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 10, 10, 0, owner, nullptr), 2);
    // The letter after the ampersand chooses its item at once, without Return.
    driver.OnModal([&](kn::ModalLoop&) { driver.Type("a"); });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 10, 10, 0, owner, nullptr), 1);
    DestroyMenu(m);
}

TEST_F(MenusTest, MenuTemplateFromTheResourceScript) {
    HMENU bar = LoadMenu(Self(), MAKEINTRESOURCE(IDM_MAIN));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_EQ(GetMenuItemCount(file), 4);
    char text[64];
    GetMenuString(file, ID_FILE_OPEN, text, sizeof(text), MF_BYCOMMAND);
    // The shortcut after the tab is part of the item's string and comes back with it.
    EXPECT_STREQ(text, "&Open...\tCtrl+O");
    EXPECT_TRUE(GetMenuState(file, ID_FILE_SAVE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR);
    HMENU view = GetSubMenu(bar, 1);
    EXPECT_TRUE(GetMenuState(view, ID_VIEW_GRID, MF_BYCOMMAND) & MF_CHECKED);
    // Position 1 of the view menu is itself a sub-menu, and its first item is the rulers command.
    EXPECT_EQ(GetMenuItemID(GetSubMenu(view, 1), 0), static_cast<UINT>(ID_VIEW_RULERS));
    // Destroying the bar destroys its sub-menus too, so file and view must not be destroyed on
    // their own or used after this.
    DestroyMenu(bar);
    EXPECT_EQ(LoadMenu(Self(), MAKEINTRESOURCE(9999)), nullptr);
}

TEST_F(MenusTest, MenuBarCommandsComeThroughWmCommandUnlessDisabled) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
    HMENU bar = LoadMenu(Self(), MAKEINTRESOURCE(IDM_MAIN));
    // From here the menu belongs to the window and goes when the window is destroyed, so the test
    // does not destroy it.
    SetMenu(w, bar);
    RECT client{};
    GetClientRect(w, &client);
    // The client area starts at 0, so its bottom is its height: the window's 300 less both frames,
    // the caption and one menu row.
    EXPECT_EQ(client.bottom, 300 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION) -
                                 GetSystemMetrics(SM_CYMENU));
    Log().clear();
    EXPECT_TRUE(driver.ChooseMenu(w, ID_VIEW_RULERS));
    std::vector<UINT> seen = Messages(w, {WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND});
    // WM_INITMENU comes once for the whole bar, then WM_INITMENUPOPUP once for the view menu and
    // once for the sub-menu that holds the rulers item.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP, WM_INITMENUPOPUP, WM_COMMAND}));
    for (const Seen& s : Log())
        if (s.message == WM_COMMAND) {
            EXPECT_EQ(LOWORD(s.wParam), ID_VIEW_RULERS);
        }
    Log().clear();
    EXPECT_FALSE(driver.ChooseMenu(w, ID_FILE_SAVE)); // grayed
    EXPECT_TRUE(Messages(w, {WM_COMMAND}).empty());
}

TEST_F(MenusTest, AcceleratorsTranslateKeysIntoCommands) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
    HMENU bar = LoadMenu(Self(), MAKEINTRESOURCE(IDM_MAIN));
    SetMenu(w, bar);
    HACCEL accel = LoadAccelerators(Self(), MAKEINTRESOURCE(IDA_MAIN));
    ASSERT_NE(accel, nullptr);
    ACCEL entries[8];
    // The result is the number of entries copied, so the buffer of 8 has room to spare for the 4
    // expected.
    ASSERT_EQ(CopyAcceleratorTable(accel, entries, 8), 4);
    EXPECT_EQ(entries[0].fVirt, FVIRTKEY | FCONTROL);
    EXPECT_EQ(entries[0].key, 'O');
    // Without FVIRTKEY the key is a character code and is matched against WM_CHAR. Ctrl+Z gives
    // character 26, as Z is the 26th letter.
    EXPECT_EQ(entries[2].fVirt, 0);
    EXPECT_EQ(entries[2].key, 26); // "^Z"
    EXPECT_EQ(entries[3].key, VK_F5);
    SetFocus(w);
    // TranslateAccelerator has to see a message before it is dispatched. A true result tells the
    // driver that the message has been used up.
    driver.SetMessageFilter([&](MSG& m) { return TranslateAccelerator(w, accel, &m) != 0; });
    struct Case {
        UINT key;
        UINT modifiers;
        int command; // 0: no command
    } cases[] = {{'O', kn::TestDriver::Control, ID_FILE_OPEN},
                 {'O', 0, 0},
                 {'S', kn::TestDriver::Control, 0}, // the menu item is disabled
                 {'Z', kn::TestDriver::Control, ID_EDIT_UNDO},
                 {VK_F5, kn::TestDriver::Shift, ID_VIEW_GRID},
                 {VK_F5, 0, 0}};
    // Modifiers must match the entry exactly: O without Control and F5 without Shift give no
    // command. Comparing the whole list also catches a command that arrives twice.
    for (const Case& c : cases) {
        Log().clear();
        driver.PressKey(c.key, c.modifiers);
        std::vector<int> commands;
        for (const Seen& s : Log())
            if (s.message == WM_COMMAND)
                commands.push_back(LOWORD(s.wParam));
        if (c.command) {
            EXPECT_EQ(commands, std::vector<int>{c.command}) << c.key;
        } else {
            EXPECT_TRUE(commands.empty()) << c.key;
        }
    }
    // The filter uses accel, so it is taken off before the table is destroyed.
    driver.SetMessageFilter(nullptr);
    DestroyAcceleratorTable(accel);
}

} // namespace

// Alt+F4 and the caption's close button close a window only while Close
// in its system menu is not greyed; a program's own SC_CLOSE still does.
TEST_F(MenusTest, AGreyedCloseInTheSystemMenuKeepsAltF4AndTheCloseButtonFromClosing) {
    HWND top = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150);
    SetFocus(top);
    // FALSE gives the window's own copy of the system menu, which can be changed without touching
    // other windows.
    HMENU system = GetSystemMenu(top, FALSE);
    ASSERT_NE(system, nullptr);
    // The lambdas capture nothing so that they convert to plain function pointers; the driver and
    // the window come in as arguments.
    struct Way {
        const char* name;
        void (*close)(kn::TestDriver&, HWND);
    } ways[] = {
        {"Alt+F4", [](kn::TestDriver& d, HWND) { d.PressKey(VK_F4, kn::TestDriver::Alt); }},
        {"close button",
         [](kn::TestDriver& d, HWND w) {
             SendMessage(w, WM_NCLBUTTONDOWN, HTCLOSE, 0);
             // Anything the click has queued must run before the log is read, or a late WM_CLOSE
             // would be missed.
             d.PumpUntilIdle();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        Log().clear();
        way.close(driver, top);
        EXPECT_EQ(Messages(top, {WM_CLOSE}), std::vector<UINT>{});
        // The next way and the SC_CLOSE below need the same window, so the test stops here if it
        // has gone.
        ASSERT_TRUE(IsWindow(top));
    }
    SendMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(Messages(top, {WM_CLOSE}), (std::vector<UINT>{WM_CLOSE}));
    EXPECT_FALSE(IsWindow(top));

    // Offered again, Alt+F4 closes.
    top = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150);
    SetFocus(top);
    // The new window has its own system menu; the earlier handle belonged to the destroyed window.
    system = GetSystemMenu(top, FALSE);
    EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    // Greying first shows that enabling the item brings Alt+F4 back, not merely that an untouched
    // menu allows it.
    EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    driver.PressKey(VK_F4, kn::TestDriver::Alt);
    EXPECT_FALSE(IsWindow(top));
}
