#pragma once
// Internal: what the window units share (classes, the sibling lists,
// default limits and the first size and move).

#include <memory>

#include "platform/user/WindowManager.h"

namespace kn::user {

// The class a window of `instance` would get: the instance's own, then a
// global one, then any, then the system class.
std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE instance);

// The list a window is in: its parent's children or the top-level windows,
// topmost first.
std::vector<Window*>& Siblings(Window* w);
void Unlink(Window* w);
// Puts a window into its parent's list (null: the top-level windows), at the
// top (below the topmost windows unless it is one) or at the bottom.
void LinkAt(Window* w, Window* parent, bool top);

// The limits a window has before WM_GETMINMAXINFO changes them.
void DefaultMinMax(Window* w, MINMAXINFO* mmi);
// The WM_SIZE and WM_MOVE a window gets when first shown.
void SendSizeAndMove(Window* w);

} // namespace kn::user
