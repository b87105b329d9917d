// X keys as the window layer sees them: the key table, the character the
// keyboard layout gives, and the messages the test driver's input path makes
// of them.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/display/X11Keys.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"

namespace {

// One key message as KeyProc got it, with lParam kept whole so that the tests can pick out its
// scan code and state bits.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Filled by KeyProc and shared by the tests that open a window. Nothing empties it on its own, so
// a test clears it just before the input it wants to look at.
std::vector<Seen> g_seen;

// Records before it decides what to swallow, so the system key messages it answers with 0 still
// show up in g_seen.
LRESULT CALLBACK KeyProc(HWND hwnd, UINT m, WPARAM wParam, LPARAM lParam) {
    if ((m >= WM_KEYFIRST && m <= WM_KEYLAST))
        g_seen.push_back({m, wParam, lParam});
    // The keys are the test's: no menu loop on Alt or F10.
    if (m == WM_SYSKEYDOWN || m == WM_SYSKEYUP || m == WM_SYSCHAR)
        return 0;
    return DefWindowProcA(hwnd, m, wParam, lParam);
}

// Makes a visible window with the focus; the caller destroys it. The class is registered on the
// first call only, since a second registration under the same name would fail.
HWND KeyWindow() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = KeyProc;
        wc.lpszClassName = "KnKeyTest";
        RegisterClassA(&wc);
        registered = true;
    }
    HWND w = CreateWindowExA(0, "KnKeyTest", "keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                             nullptr, nullptr, nullptr, nullptr);
    // Key messages go to the window with the focus; without it KeyProc would see none of the
    // driver's keys.
    SetFocus(w);
    return w;
}

// The evdev key codes of the US layout (X key code = evdev code + 8).
struct Row {
    const char* name;
    unsigned keycode;
    // `sym` is the keysym with the modifiers applied, `base` the one at the key's first level.
    // Shift+1 has XK_exclam over XK_1 and must give the virtual key '1'; the keypad's 1 with
    // NumLock has XK_KP_1 over XK_KP_End and must give VK_NUMPAD1, so neither is enough alone.
    unsigned long sym, base;
    const char* text; // what the X lookup types (UTF-8)
    UINT vk;
    UINT scan;
    // Tells apart keys that share a scan code: Return and KP_Enter are both 0x1C, and only the
    // second is extended.
    bool extended;
    UINT message;  // of the press
    // Text from X does not always make a character: Delete types 0x7f and the euro sign three
    // UTF-8 bytes, yet both expect -1.
    int character; // WM_CHAR / WM_SYSCHAR, -1 none
};

const Row kRows[] = {
    {"a", 38, XK_a, XK_a, "a", 'A', 0x1E, false, WM_KEYDOWN, 'a'},
    {"Shift+a", 38, XK_A, XK_a, "A", 'A', 0x1E, false, WM_KEYDOWN, 'A'},
    {"Shift+1", 10, XK_exclam, XK_1, "!", '1', 0x02, false, WM_KEYDOWN, '!'},
    {"Return", 36, XK_Return, XK_Return, "\r", VK_RETURN, 0x1C, false, WM_KEYDOWN, '\r'},
    {"KP_Enter", 104, XK_KP_Enter, XK_KP_Enter, "\r", VK_RETURN, 0x1C, true, WM_KEYDOWN, '\r'},
    {"Control_R", 105, XK_Control_R, XK_Control_R, "", VK_CONTROL, 0x1D, true, WM_KEYDOWN, -1},
    {"KP_End without NumLock", 87, XK_KP_End, XK_KP_End, "", VK_END, 0x4F, false, WM_KEYDOWN, -1},
    {"KP_1 with NumLock", 87, XK_KP_1, XK_KP_End, "1", VK_NUMPAD1, 0x4F, false, WM_KEYDOWN, '1'},
    {"F10", 76, XK_F10, XK_F10, "", VK_F10, 0x44, false, WM_SYSKEYDOWN, -1},
    {"Delete", 119, XK_Delete, XK_Delete, "\x7f", VK_DELETE, 0x53, true, WM_KEYDOWN, -1},
    {"a-umlaut on its own key", 48, XK_adiaeresis, XK_adiaeresis, "\xc3\xa4", VK_OEM_7, 0x28, false,
     WM_KEYDOWN, 0xE4},
    {"a-umlaut mapped by a program", 8, XK_adiaeresis, XK_adiaeresis, "\xc3\xa4", 0xE7, 0, false, WM_KEYDOWN,
     0xE4},
    {"euro", 26, XK_EuroSign, XK_e, "\xe2\x82\xac", 'E', 0x12, false, WM_KEYDOWN, -1},
    {"Ctrl+c", 54, XK_c, XK_c, "\x03", 'C', 0x2E, false, WM_KEYDOWN, 3},
    {"semicolon key by place", 47, XK_odiaeresis, XK_odiaeresis, "\xc3\xb6", VK_OEM_1, 0x27, false,
     WM_KEYDOWN, 0xF6},
};

// Checks each row twice: first what TranslateX11Key returns, then the messages the window gets
// when X11Keyboard's output goes through the driver.
TEST(X11Keys, TableAndMessages) {
    kn::TestDriver driver;
    HWND w = KeyWindow();
    driver.PumpUntilIdle();
    // One keyboard serves all rows. Each row lets its key go again, so key code 87 can stand for
    // VK_END in one row and VK_NUMPAD1 in the next.
    kn::X11Keyboard keyboard;
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        kn::X11Key k = kn::TranslateX11Key(r.keycode, r.sym, r.base, r.text, std::strlen(r.text), true);
        EXPECT_EQ(k.key.vk, r.vk);
        EXPECT_EQ(k.key.scan, r.scan);
        EXPECT_EQ(k.key.extended, r.extended);
        g_seen.clear();
        // Pressed and let go as the keyboard pairs them.
        for (bool down : {true, false})
            for (const kn::DisplayInput& in :
                 keyboard.Translate(down, r.keycode, r.sym, r.base, r.text, std::strlen(r.text), true))
                driver.Key(in.key, in.down);
        // Stops the test here because front() and back() below need at least one message.
        ASSERT_FALSE(g_seen.empty());
        const Seen& press = g_seen.front();
        EXPECT_EQ(press.message, r.message);
        EXPECT_EQ(press.wParam, r.vk);
        // In a key message's lParam, bits 16 to 23 hold the scan code, bit 24 the extended flag,
        // bit 30 whether the key was already down and bit 31 whether it is being let go.
        DWORD lp = static_cast<DWORD>(press.lParam);
        EXPECT_EQ((lp >> 16) & 0xFF, r.scan);
        EXPECT_EQ(((lp >> 24) & 1) != 0, r.extended);
        EXPECT_EQ(lp & 0xC0000000u, 0u); // a first press
        // Stays -1 when no character message came, which is what rows without a character expect.
        int character = -1;
        for (const Seen& s : g_seen)
            if (s.message == WM_CHAR || s.message == WM_SYSCHAR)
                character = static_cast<int>(s.wParam);
        EXPECT_EQ(character, r.character);
        const Seen& release = g_seen.back();
        EXPECT_TRUE(release.message == WM_KEYUP || release.message == WM_SYSKEYUP);
        // A release has both top bits set: the key was down before, and it is now going up.
        EXPECT_EQ(static_cast<DWORD>(release.lParam) & 0xC0000000u, 0xC0000000u);
    }
    DestroyWindow(w);
}

// Needs no window or driver: it looks only at the list of inputs X11Keyboard returns for each X
// event.
TEST(X11Keys, KeyboardPairsReleasesAltGrAndComposedText) {
    kn::X11Keyboard keyboard;
    // A key the keymap dropped before its release lets go as what it was pressed as.
    auto press = keyboard.Translate(true, 8, XK_udiaeresis, XK_udiaeresis, "\xc3\xbc", 2, true);
    ASSERT_EQ(press.size(), 1u);
    EXPECT_EQ(press[0].key.character, 0xFC);
    // The release carries no keysym and no text, so key code 8 is all that links it to the press;
    // the virtual key has to come from what the keyboard remembered.
    auto release = keyboard.Translate(false, 8, 0ul, 0ul, nullptr, 0, true);
    ASSERT_EQ(release.size(), 1u);
    EXPECT_EQ(release[0].key.vk, press[0].key.vk);
    EXPECT_FALSE(release[0].down);
    // AltGr is the left Ctrl and the right Alt.
    auto altGr = keyboard.Translate(true, 108, XK_ISO_Level3_Shift, XK_ISO_Level3_Shift, nullptr, 0, true);
    // One X key becomes two inputs, Ctrl first. The extended flag marks the side: clear for the
    // left Ctrl, set for the right Alt.
    ASSERT_EQ(altGr.size(), 2u);
    EXPECT_EQ(altGr[0].key.vk, static_cast<UINT>(VK_CONTROL));
    EXPECT_FALSE(altGr[0].key.extended);
    EXPECT_EQ(altGr[1].key.vk, static_cast<UINT>(VK_MENU));
    EXPECT_TRUE(altGr[1].key.extended);
    auto altGrUp = keyboard.Translate(false, 108, XK_ISO_Level3_Shift, XK_ISO_Level3_Shift, nullptr, 0, true);
    ASSERT_EQ(altGrUp.size(), 2u);
    // The release runs in the opposite order, Alt before Ctrl.
    EXPECT_EQ(altGrUp[0].key.vk, static_cast<UINT>(VK_MENU));
    // Text an input method composed comes without a key.
    auto composed = keyboard.Translate(true, 0, 0ul, 0ul, "\xc3\xa9", 2, true);
    // Key code 0 with text gives a single input with virtual key 0 and only a character: the bytes
    // C3 A9 decode to 0xE9.
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ(composed[0].key.vk, 0u);
    EXPECT_EQ(composed[0].key.character, 0xE9);
    // The euro sign, U+20AC, has no Latin-1 byte, and the keyboard returns no input for it.
    EXPECT_TRUE(keyboard.Translate(true, 0, 0ul, 0ul, "\xe2\x82\xac", 3, true).empty());
}

TEST(X11Keys, RightModifiersAndRepeats) {
    kn::TestDriver driver;
    HWND w = KeyWindow();
    driver.PumpUntilIdle();
    g_seen.clear();
    kn::DisplayKey ctrlR = kn::TranslateX11Key(105, XK_Control_R, XK_Control_R, nullptr, 0, true).key;
    driver.Key(ctrlR, true);
    // GetKeyState returns a negative value while a key is down. The right Ctrl must show as itself
    // and as the plain VK_CONTROL, but not as the left one.
    EXPECT_LT(GetKeyState(VK_RCONTROL), 0);
    EXPECT_GE(GetKeyState(VK_LCONTROL), 0);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    // A held key repeats: more presses with bit 30, no releases between.
    kn::DisplayKey a = kn::TranslateX11Key(38, XK_a, XK_a, "\x01", 1, false).key;
    for (int i = 0; i < 3; ++i)
        driver.Key(a, true);
    // Ctrl goes up while A is still held, and the plain VK_CONTROL must go up with it.
    driver.Key(ctrlR, false);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    std::vector<DWORD> presses;
    // Ctrl's own WM_KEYDOWN is in g_seen too, so only presses of A are taken. Just bit 30 is kept:
    // 0 for the first press, 0x40000000 for the two repeats.
    for (const Seen& s : g_seen)
        if (s.message == WM_KEYDOWN && s.wParam == 'A')
            presses.push_back(static_cast<DWORD>(s.lParam) & 0x40000000u);
    EXPECT_EQ(presses, (std::vector<DWORD>{0, 0x40000000u, 0x40000000u}));
    driver.Key(a, false);
    DestroyWindow(w);
}

} // namespace
