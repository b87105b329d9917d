#pragma once
// Internal: input as the devices would deliver it, for the test driver and
// for SetCursorPos. Each call queues messages on the target window's
// thread; they are retrieved in order with the usual hit testing,
// activation, cursor and double-click processing.

#include "platform/display/Display.h"
#include "platform/user/UserTypes.h"

namespace kn::user {

// message is WM_MOUSEMOVE, WM_xBUTTONDOWN/UP or WM_MOUSEWHEEL (wheel delta in `wheel`).
void InjectMouse(UINT message, POINT screen, int wheel = 0);
void InjectKey(UINT virtualKey, bool down);
// A key as a keyboard gives it: its scan code and extended bit, and the
// character the layout makes (TranslateMessage gives that one instead of the
// window layer's own table's).
void InjectKey(const kn::DisplayKey& key, bool down);
void InjectChar(unsigned char ch);
// The key and shift state that types `ch` on the keyboard layout; false
// when no key does.
bool KeyForChar(unsigned char ch, UINT* virtualKey, bool* shift);

} // namespace kn::user
