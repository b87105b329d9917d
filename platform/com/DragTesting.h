#pragma once
// The test driver's drags (for tests only): moving a drag along points
// over windows and dropping or cancelling it, for a drag the program runs
// (inside its modal handler) or for data dragged in from outside, as the
// shell drags files.

#include <string>
#include <vector>

#include "platform/com/DataTransfer.h"
#include "platform/user/TestDriver.h"

namespace kn {

// A point in the client coordinates of a window (screen coordinates
// without one), with the modifier keys (TestDriver::Shift, Control) held
// while the mouse is there.
struct DragPoint {
    HWND window = nullptr;
    int x = 0;
    int y = 0;
    UINT modifiers = 0;
};

// Inside the modal handler of a drag the program started: moves the mouse
// along the points, then releases the button (drop) or presses Esc.
KN_EXPORT void ContinueDrag(TestDriver& driver, const std::vector<DragPoint>& path, bool drop);

// Presses the left button at the first point (over no window of this
// program, so that no window sees the press), drags the data along the
// others and drops or cancels at the last; the effect the drop had.
KN_EXPORT DWORD DragAlong(TestDriver& driver, IDataObject* data, DWORD okEffects,
                          const std::vector<DragPoint>& path, bool drop);
// The same with the shell's file list (CF_HDROP) of these files.
KN_EXPORT DWORD DragFilesAlong(TestDriver& driver, const std::vector<std::string>& files,
                               const std::vector<DragPoint>& path, bool drop);

} // namespace kn
