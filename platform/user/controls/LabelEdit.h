#pragma once
// Internal: the edit box in which tree views and list views let the user
// rename an item. Enter keeps the text, Escape drops it, and moving the
// focus elsewhere keeps it.

#include <string>

#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

namespace kn::user {

// Called once when the editing ends, before the edit box goes away.
using LabelEditDone = void (*)(HWND owner, bool save, const std::string& text);

// An edit box over `rect` (the owner's client coordinates) holding `text`,
// all of it selected, with the focus.
HWND BeginLabelEdit(HWND owner, const RECT& rect, const std::string& text, HFONT font, LabelEditDone done);
// Ends the editing as Enter (save) or Escape would.
void EndLabelEdit(HWND edit, bool save);

} // namespace kn::user
