#pragma once
// Modal loops. Every modal loop of the window layer (dialog boxes, message
// boxes, popup menus, moving and sizing) and of the class libraries (their RunModalLoop) tells
// this unit when it starts, when it has nothing to do and when it ends, so
// that a test can run its script inside the loop.

#include <functional>
#include <string>

#include "platform/user/UserTypes.h"

namespace kn {

// Tracking: a loop that follows the mouse itself (a bar or splitter drag,
// context help); with nobody left to end it, it gets WM_CANCELMODE.
enum class ModalKind { Dialog, MessageBox, PopupMenu, Window, MoveSize, DragDrop, Tracking };

struct ModalLoop {
    ModalKind kind = ModalKind::Dialog;
    HWND window = nullptr; // the dialog, message box or menu window
    HWND owner = nullptr;
    // Message boxes: their text, caption and style.
    std::string text;
    std::string caption;
    UINT style = 0;
    HMENU menu = nullptr; // popup menus
    bool ended = false;   // set by the loop's owner when it is done
    bool hookRan = false;
    int depth = 0; // 1 for the outermost modal loop
    // Loops that take their input themselves (a drag) handle what is
    // waiting through this, so that a test's input inside the loop goes to
    // the loop and not to an ordinary pump.
    std::function<void()> pump;
};

// A handler runs once in each modal loop, the first time the loop finds its
// queue empty; `Stalled` runs whenever the loop has nothing to do after
// that (no user is there to end it) and must end the loop or let it wait.
class ModalHook {
public:
    virtual ~ModalHook() = default;
    virtual void Entered(ModalLoop& loop) = 0;
    virtual void Stalled(ModalLoop& loop) = 0;
    virtual void Left(ModalLoop& loop, INT_PTR result) = 0;
};

// One hook per process (the test driver's); null removes it.
KN_EXPORT void SetModalHook(ModalHook* hook);
KN_EXPORT ModalHook* GetModalHook();

// For the loops themselves.
KN_EXPORT void BeginModalLoop(ModalLoop& loop);
// Called when the loop's queue is empty; returns true when the hook ran (the
// loop looks at its queue again), false when the loop should wait.
KN_EXPORT bool ModalLoopIdle(ModalLoop& loop);
KN_EXPORT void EndModalLoop(ModalLoop& loop, INT_PTR result);
// The innermost running modal loop of this thread, or null.
KN_EXPORT ModalLoop* CurrentModalLoop();

} // namespace kn
