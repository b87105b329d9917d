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

// The move and size loop of SC_MOVE and SC_SIZE (`command` as WM_SYSCOMMAND
// gives it: SC_MOVE | HTCAPTION and SC_SIZE + WMSZ_* for a mouse drag from
// the screen point in lParam, plain SC_MOVE / SC_SIZE from the keyboard).
// Returns when the mouse is let go, Enter or Esc is pressed, or the window
// loses the capture; false when it did not run or was cancelled.
bool RunMoveSizeLoop(Window* w, WPARAM command, LPARAM lParam);
// Ends the running loop as Esc would (the test driver's way out).
void CancelMoveSizeLoop();

// F1's request for help: WM_HELP about `hwnd` (a window or control), sent
// to it; unanswered, DefWindowProc passes it up the parents.
void SendHelpRequest(HWND hwnd);

} // namespace kn::user
