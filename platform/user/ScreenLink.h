#pragma once
// Internal: how the window layer works with the display beyond surfaces:
// the presentation queue, the description of top-level windows, the
// pointer, focus, and what the display tells (the sink).

#include "platform/display/Display.h"
#include "platform/user/WindowManager.h"

namespace kn::user {

// Presentation: a changed part of a top-level window's surface (surface
// pixels) waits in the drawing thread's queue; the queue is shown when the
// thread is about to wait for messages, when its oldest part is 15 ms old,
// or at GdiFlush. A thread that draws on a window of another thread (a play
// thread) has its drawing shown at once.
void QueuePresent(Window* top, const RECT& area);
void FlushPresentation();

// Installs the window layer's sink in the display (once).
void ConnectDisplay();
// Tells the display what every top-level window is, where, and their order.
void DescribeTopLevels();
// The pointer and activation, as the window layer changes them.
void CaptureChanged(HWND capture);
void CursorChanged();
void CursorClipChanged(const RECT* clip);
void CursorMoved(POINT screen);
void ActivationChanged(HWND oldActive, HWND newActive);
// The enabled window a disabled top-level window (the owner of a modal
// dialog) hands its activation to, or null.
HWND EnabledPopupOf(HWND top);

// The clipboard: another program took it (from the display).
void ForeignClipboardChanged();

} // namespace kn::user
