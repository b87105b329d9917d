#pragma once
// Internal: what every control unit shares.

#include <functional>

#include "platform/user/UserTypes.h"

namespace kn::user {

// The open list of a combo box tells the combo box that a mouse press ended
// on it (the item under the mouse is chosen).
constexpr WORD kComboListChosen = 0x7F01;
// The same list was clicked outside while open: it closes without a choice.
constexpr WORD kComboListCancelled = 0x7F02;
// The property of a combo box's open list that names the combo box.
constexpr const char* kComboListProp = "KnComboBox";

// Sends WM_COMMAND with a notification code to the control's parent.
void NotifyParent(HWND control, WORD code);
// The brush the parent gives for the control (WM_CTLCOLOR*), after setting
// the DC's colours.
HBRUSH ControlBrush(HWND control, HDC dc, UINT ctlColorMessage);
// The control's font (WM_SETFONT), or the system font.
HFONT ControlFont(HFONT font);
// The height of a line of text in `font` (or the system font).
int FontLineHeight(HWND hwnd, HFONT font);
// Sends WM_NOTIFY with `header` (filled in with the control's id and `code`) to the parent.
LRESULT SendNotify(HWND control, UINT code, struct tagNMHDR* header);
// Answers WM_PAINT: paints the update region through `paint` between
// BeginPaint and EndPaint.
LRESULT PaintControl(HWND hwnd, const std::function<void(HDC)>& paint);

} // namespace kn::user
