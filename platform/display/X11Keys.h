#pragma once
// Keys of the X keyboard as the window layer wants them: a virtual key from
// the key's symbol (letters, digits, function, navigation and keypad keys,
// modifiers) or, for the punctuation keys, from its place on the keyboard;
// the scan code and extended bit; and the character the layout makes.

#include <cstddef>
#include <vector>

#include "platform/display/Display.h"

namespace kn {

struct X11Key {
    DisplayKey key;
    // AltGr (ISO_Level3_Shift): Ctrl and the right Alt together.
    bool altGr = false;
};

// `keycode` is the X key code, `sym` the key's symbol with the modifiers
// applied (as the lookup gives it), `base` the symbol of its first level,
// `text`/`length` what the lookup typed (UTF-8 when `utf8`, else Latin-1).
KN_EXPORT X11Key TranslateX11Key(unsigned keycode, unsigned long sym, unsigned long base, const char* text,
                                 size_t length, bool utf8);

// The keyboard input one X key event makes: AltGr as Ctrl and the right Alt,
// a key let go as the key it was pressed as (the keymap may change between,
// as it does for keys a program maps for one character), text an input
// method made (key code 0) as characters without a key.
class KN_EXPORT X11Keyboard {
public:
    std::vector<DisplayInput> Translate(bool down, unsigned keycode, unsigned long sym, unsigned long base,
                                        const char* text, size_t length, bool utf8);

private:
    UINT pressed_[256] = {};
};

} // namespace kn
