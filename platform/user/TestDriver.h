#pragma once
// The test driver for GUI tests (never used by the suite itself):
//  - a virtual clock: GetTickCount and the timers move only by Advance;
//  - pumping: every waiting message is handled, as a program's message loop
//    would (messages of dialogs go through IsDialogMessage); when none is
//    left the window layer's idle hook runs (a program's idle work) until
//    it has nothing more to do;
//  - input at a window's client coordinates, with the messages a user's
//    mouse and keyboard would cause; every input is followed by a pump;
//  - modal loops: each dialog box, message box or popup menu that starts
//    runs the next handler the test queued with OnModal, inside the loop.
//    Without a handler a message box answers its default button, a popup
//    menu is cancelled and a dialog is closed with IDCANCEL (counted by
//    UnhandledDialogs). Every message box is recorded with its answer,
//    and every help request;
//  - snapshots of any window's pixels, also saved as PNG.
// One driver exists at a time; it is made on the test's window thread.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/Display.h"
#include "platform/gdi/Surface.h"
#include "platform/user/Modal.h"
#include "platform/user/UserTypes.h"
#include "platform/user/WinHelp.h"

namespace kn {

struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT style = 0;
    int answer = 0;
    HWND owner = nullptr;
};

class KN_EXPORT TestDriver : private ModalHook {
public:
    // Modifier keys held for PressKey.
    enum Modifier : UINT { Shift = 1, Control = 2, Alt = 4 };
    enum Button { LeftButton, RightButton, MiddleButton };
    using ModalHandler = std::function<void(ModalLoop& loop)>;

    TestDriver();
    ~TestDriver() override;
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    // Clock and pumping.
    ULONGLONG Now() const { return now_; }
    // Moves the clock forward, stopping at every timer and every moment a
    // clocked source names (DueSources.h) in time order, and handling what
    // each causes.
    void Advance(DWORD ms);
    // Handles every waiting message, and lets clocked sources do what is due
    // now, until neither has anything left.
    void PumpUntilIdle();
    // Moves the clock without handling anything, as if the program were busy.
    void Skip(DWORD ms) { now_ += ms; }
    // A step of the program's own message loop (accelerators, pre-translation):
    // the pump offers each message to it first; true means it was handled.
    void SetMessageFilter(std::function<bool(MSG& msg)> filter) { filter_ = std::move(filter); }
    // A wait of the program on the driver's thread (TickWait): the clock
    // moves to each moment a clocked source names until `object` is
    // signalled or `ms` have passed; timers and messages are not handled.
    DWORD BusyWait(HANDLE object, DWORD ms);
    bool OnDriverThread() const;
    // True once a WM_QUIT was taken from the queue by the pump.
    bool QuitReceived() const { return quit_; }

    // Mouse, at client coordinates of `window`.
    void MouseMove(HWND window, int x, int y);
    void MouseDown(HWND window, int x, int y, Button button = LeftButton);
    void MouseUp(HWND window, int x, int y, Button button = LeftButton);
    void Click(HWND window, int x, int y, Button button = LeftButton);
    // A click at the middle of a window (a control).
    void Click(HWND window);
    void DoubleClick(HWND window, int x, int y);
    void Wheel(HWND window, int x, int y, int delta);
    // A drag with the left button from (x, y) to (toX, toY), both relative to
    // the window's top-left corner as it was at the press (frame included, so
    // that a caption or an edge can be dragged to move or size the window).
    void DragFrame(HWND window, int x, int y, int toX, int toY);
    // A drag with the left button along `points` (client coordinates of
    // `window` as it was at the press, the first point the press) through
    // the loop the press starts: a move or size, or a bar, splitter or
    // help tracking. `modifiers` are held from the second point on; with
    // `cancel` Esc ends the drag at the last point instead of a release.
    void DragAlong(HWND window, const std::vector<POINT>& points, UINT modifiers = 0, bool cancel = false);
    // Files dropped at client coordinates of `window` (WM_DROPFILES to the
    // window there that accepts files); false when none does.
    bool DropFiles(HWND window, int x, int y, const std::vector<std::string>& files);

    // Keyboard, to the window with the focus.
    void KeyDown(UINT virtualKey);
    void KeyUp(UINT virtualKey);
    // A key as a keyboard gives it: its scan code and extended bit, and the
    // character its layout makes (what the display's keyboard gives).
    void Key(const DisplayKey& key, bool down);
    void PressKey(UINT virtualKey, UINT modifiers = 0);
    // Types text as key presses (with Shift where needed); characters no key
    // gives arrive as WM_CHAR.
    void Type(const std::string& text);

    // Menus: a command of a window's menu bar, chosen with the mouse; false
    // when the command is not there or disabled. Inside a popup menu's modal
    // handler, ChooseMenuItem picks an item of the running menu.
    bool ChooseMenu(HWND window, UINT command);
    bool ChooseMenuItem(UINT command);
    void CancelMenu();

    // Modal loops.
    void OnModal(ModalHandler handler);
    const std::vector<MessageBoxRecord>& MessageBoxes() const { return boxes_; }
    int UnhandledDialogs() const { return unhandled_; }
    size_t PendingHandlers() const { return handlers_.size(); }
    // Every WinHelp call, in order.
    const std::vector<HelpRequest>& HelpRequests() const { return help_; }
    // The type of every MessageBeep, in order.
    const std::vector<UINT>& Beeps() const { return beeps_; }

    // The pixels of a window (its frame included) after pending painting.
    Surface Snapshot(HWND window);
    // Writes the snapshot as PNG to `path`, prints the path, and copies it
    // into $KINOVIA_SNAPSHOT_DIR when that is set. False when it cannot write.
    bool SaveSnapshot(HWND window, const std::string& path);

private:
    void Entered(ModalLoop& loop) override;
    void Stalled(ModalLoop& loop) override;
    void Left(ModalLoop& loop, INT_PTR result) override;
    bool InInputLoop() const;
    int PumpQueue(); // the messages handled
    void AfterInput();

    ULONGLONG now_;
    DWORD thread_ = 0;
    bool quit_ = false;
    int unhandled_ = 0;
    std::deque<ModalHandler> handlers_;
    std::vector<MessageBoxRecord> boxes_;
    std::vector<UINT> beeps_;
    std::vector<HelpRequest> help_;
    std::vector<std::pair<ModalLoop*, int>> stalls_;
    std::function<bool(MSG& msg)> filter_;
};

} // namespace kn
