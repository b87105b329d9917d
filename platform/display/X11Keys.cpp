#include "platform/display/X11Keys.h"

#include <X11/keysym.h>

namespace kn {

namespace {

// Virtual keys (the display stays below the window layer, so they are
// spelled out here).
enum : UINT {
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkClear = 0x0C,
    kVkReturn = 0x0D,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkMenu = 0x12,
    kVkPause = 0x13,
    kVkCapital = 0x14,
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
    kVkPrior = 0x21,
    kVkNext = 0x22,
    kVkEnd = 0x23,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkSnapshot = 0x2C,
    kVkInsert = 0x2D,
    kVkDelete = 0x2E,
    kVkHelp = 0x2F,
    kVkLWin = 0x5B,
    kVkRWin = 0x5C,
    kVkApps = 0x5D,
    kVkNumpad0 = 0x60,
    kVkMultiply = 0x6A,
    kVkAdd = 0x6B,
    kVkSeparator = 0x6C,
    kVkSubtract = 0x6D,
    kVkDecimal = 0x6E,
    kVkDivide = 0x6F,
    kVkF1 = 0x70,
    kVkNumLock = 0x90,
    kVkScroll = 0x91,
    kVkOem1 = 0xBA,
    kVkOemPlus = 0xBB,
    kVkOemComma = 0xBC,
    kVkOemMinus = 0xBD,
    kVkOemPeriod = 0xBE,
    kVkOem2 = 0xBF,
    kVkOem3 = 0xC0,
    kVkOem4 = 0xDB,
    kVkOem5 = 0xDC,
    kVkOem6 = 0xDD,
    kVkOem7 = 0xDE,
    kVkOem102 = 0xE2,
    kVkPacket = 0xE7, // a character no key of the layout has
};

// The keys whose virtual key follows their place (evdev key codes, X key
// code minus 8), whatever the layout prints on them.
UINT OemKeyAt(unsigned code) {
    switch (code) {
    case 12:
        return kVkOemMinus;
    case 13:
        return kVkOemPlus;
    case 26:
        return kVkOem4;
    case 27:
        return kVkOem6;
    case 39:
        return kVkOem1;
    case 40:
        return kVkOem7;
    case 41:
        return kVkOem3;
    case 43:
        return kVkOem5;
    case 51:
        return kVkOemComma;
    case 52:
        return kVkOemPeriod;
    case 53:
        return kVkOem2;
    case 86:
        return kVkOem102;
    default:
        return 0;
    }
}

// Scan codes: the evdev codes of the main block are the keyboard's own; the
// keys of the extended block (right Ctrl and Alt, keypad Enter and slash,
// the navigation block, the Windows keys) take theirs with the extended bit.
struct Scan {
    UINT code = 0;
    bool extended = false;
};

Scan ScanFor(unsigned code) {
    if (code >= 1 && code <= 88)
        return {code, false};
    switch (code) {
    case 96: // keypad Enter
        return {0x1C, true};
    case 97: // right Ctrl
        return {0x1D, true};
    case 98: // keypad slash
        return {0x35, true};
    case 99: // Print Screen
        return {0x37, true};
    case 100: // right Alt
        return {0x38, true};
    case 102:
        return {0x47, true};
    case 103:
        return {0x48, true};
    case 104:
        return {0x49, true};
    case 105:
        return {0x4B, true};
    case 106:
        return {0x4D, true};
    case 107:
        return {0x4F, true};
    case 108:
        return {0x50, true};
    case 109:
        return {0x51, true};
    case 110:
        return {0x52, true};
    case 111:
        return {0x53, true};
    case 119: // Pause
        return {0x45, false};
    case 125:
        return {0x5B, true};
    case 126:
        return {0x5C, true};
    case 127:
        return {0x5D, true};
    default:
        return {};
    }
}

// The virtual key of a symbol; 0 when none.
UINT KeyOfSymbol(unsigned long sym) {
    if (sym >= XK_a && sym <= XK_z)
        return static_cast<UINT>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z)
        return static_cast<UINT>(sym);
    if (sym >= XK_0 && sym <= XK_9)
        return static_cast<UINT>(sym);
    if (sym >= XK_F1 && sym <= XK_F24)
        return static_cast<UINT>(kVkF1 + (sym - XK_F1));
    if (sym >= XK_KP_0 && sym <= XK_KP_9)
        return static_cast<UINT>(kVkNumpad0 + (sym - XK_KP_0));
    switch (sym) {
    case XK_BackSpace:
        return kVkBack;
    case XK_Tab:
    case XK_ISO_Left_Tab:
    case XK_KP_Tab:
        return kVkTab;
    case XK_Return:
    case XK_KP_Enter:
        return kVkReturn;
    case XK_Escape:
        return kVkEscape;
    case XK_space:
    case XK_KP_Space:
        return kVkSpace;
    case XK_Delete:
    case XK_KP_Delete:
        return kVkDelete;
    case XK_Insert:
    case XK_KP_Insert:
        return kVkInsert;
    case XK_Home:
    case XK_KP_Home:
        return kVkHome;
    case XK_End:
    case XK_KP_End:
        return kVkEnd;
    case XK_Prior:
    case XK_KP_Prior:
        return kVkPrior;
    case XK_Next:
    case XK_KP_Next:
        return kVkNext;
    case XK_Left:
    case XK_KP_Left:
        return kVkLeft;
    case XK_Right:
    case XK_KP_Right:
        return kVkRight;
    case XK_Up:
    case XK_KP_Up:
        return kVkUp;
    case XK_Down:
    case XK_KP_Down:
        return kVkDown;
    case XK_KP_Begin:
    case XK_Clear:
        return kVkClear;
    case XK_KP_Multiply:
        return kVkMultiply;
    case XK_KP_Add:
        return kVkAdd;
    case XK_KP_Separator:
        return kVkSeparator;
    case XK_KP_Subtract:
        return kVkSubtract;
    case XK_KP_Decimal:
        return kVkDecimal;
    case XK_KP_Divide:
        return kVkDivide;
    case XK_Shift_L:
    case XK_Shift_R:
        return kVkShift;
    case XK_Control_L:
    case XK_Control_R:
        return kVkControl;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
    case XK_Mode_switch:
        return kVkMenu;
    case XK_Super_L:
        return kVkLWin;
    case XK_Super_R:
        return kVkRWin;
    case XK_Menu:
        return kVkApps;
    case XK_Caps_Lock:
        return kVkCapital;
    case XK_Num_Lock:
        return kVkNumLock;
    case XK_Scroll_Lock:
        return kVkScroll;
    case XK_Pause:
    case XK_Break:
        return kVkPause;
    case XK_Print:
    case XK_Sys_Req:
        return kVkSnapshot;
    case XK_Help:
        return kVkHelp;
    default:
        return 0;
    }
}

// The first character of typed text, as a Latin-1 byte; -1 when there is
// none or it is not in Latin-1.
int FirstLatin1(const char* text, size_t length, bool utf8) {
    if (!text || length == 0)
        return DisplayKey::kNoCharacter;
    auto b = reinterpret_cast<const unsigned char*>(text);
    if (!utf8 || b[0] < 0x80)
        return b[0];
    // A two-byte sequence is the only one that can stay below 0x100.
    if ((b[0] & 0xE0) == 0xC0 && length >= 2 && (b[1] & 0xC0) == 0x80) {
        unsigned cp = ((b[0] & 0x1Fu) << 6) | (b[1] & 0x3Fu);
        if (cp >= 0x80 && cp <= 0xFF)
            return static_cast<int>(cp);
    }
    return DisplayKey::kNoCharacter;
}

} // namespace

X11Key TranslateX11Key(unsigned keycode, unsigned long sym, unsigned long base, const char* text,
                       size_t length, bool utf8) {
    X11Key out;
    unsigned code = keycode >= 8 ? keycode - 8 : 0;
    UINT vk = OemKeyAt(code);
    if (!vk) {
        // The keypad follows NumLock (the looked-up symbol); letters and
        // digits keep their key whatever the shift state (the first level).
        bool keypad = sym >= XK_KP_Space && sym <= XK_KP_9;
        vk = KeyOfSymbol(keypad ? sym : base);
        if (!vk)
            vk = KeyOfSymbol(sym);
    }
    Scan scan = ScanFor(code);
    out.key.scan = scan.code;
    out.key.extended = scan.extended;
    if (vk == kVkNumLock)
        out.key.extended = true;
    out.altGr = sym == XK_ISO_Level3_Shift || base == XK_ISO_Level3_Shift;
    // Control characters come as the layout types them (Ctrl+C is 3).
    out.key.character = FirstLatin1(text, length, utf8);
    // The X keymap types DEL for the Delete keys; they make no character here.
    if (vk == kVkDelete)
        out.key.character = DisplayKey::kNoCharacter;
    if (!vk && out.key.character >= 0)
        vk = kVkPacket;
    out.key.vk = vk;
    return out;
}

std::vector<DisplayInput> X11Keyboard::Translate(bool down, unsigned keycode, unsigned long sym,
                                                 unsigned long base, const char* text, size_t length,
                                                 bool utf8) {
    std::vector<DisplayInput> out;
    X11Key k = TranslateX11Key(keycode, sym, base, down ? text : nullptr, down ? length : 0, utf8);
    DisplayInput in;
    in.kind = DisplayInput::Key;
    in.down = down;
    in.key = k.key;
    if (keycode == 0) {
        if (down && in.key.character >= 0) {
            in.key.vk = 0;
            out.push_back(in);
        }
        return out;
    }
    if (down) {
        pressed_[keycode & 0xFF] = in.key.vk;
    } else if (UINT vk = pressed_[keycode & 0xFF]) {
        in.key.vk = vk;
        pressed_[keycode & 0xFF] = 0;
    }
    if (k.altGr) {
        DisplayInput ctrl = in;
        ctrl.key = DisplayKey{kVkControl, 0x1D, false, DisplayKey::kNoCharacter};
        in.key = DisplayKey{kVkMenu, 0x38, true, DisplayKey::kNoCharacter};
        out.push_back(down ? ctrl : in);
        out.push_back(down ? in : ctrl);
        return out;
    }
    if (in.key.vk)
        out.push_back(in);
    return out;
}

} // namespace kn
