#pragma once
// Internal: input as the devices would deliver it, for the test driver and
// for SetCursorPos. Each call queues messages on the target window's
// thread; they are retrieved in order with the usual hit testing,
// activation, cursor and double-click processing.

#include "platform/user/UserTypes.h"

namespace kn::user {

// message is WM_MOUSEMOVE, WM_xBUTTONDOWN/UP or WM_MOUSEWHEEL (wheel delta in `wheel`).
void InjectMouse(UINT message, POINT screen, int wheel = 0);
void InjectKey(UINT virtualKey, bool down);
void InjectChar(unsigned char ch);
// The key and shift state that types `ch` on the keyboard layout; false
// when no key does.
bool KeyForChar(unsigned char ch, UINT* virtualKey, bool* shift);

} // namespace kn::user
