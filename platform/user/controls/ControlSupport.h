#pragma once
// Internal: what every control unit shares.

#include "platform/user/UserTypes.h"

namespace kn::user {

// Sends WM_COMMAND with a notification code to the control's parent.
void NotifyParent(HWND control, WORD code);
// The brush the parent gives for the control (WM_CTLCOLOR*), after setting
// the DC's colours.
HBRUSH ControlBrush(HWND control, HDC dc, UINT ctlColorMessage);
// The control's font (WM_SETFONT), or the system font.
HFONT ControlFont(HFONT font);

} // namespace kn::user
