/*
 * Drives a program's windows from a test on one thread, with a clock that moves only when the
 * driver moves it. Input methods convert window coordinates to screen ones, inject the events and
 * then pump the queue until it is idle, unless a running modal loop takes the input itself. Modal
 * loops report to the driver through Entered, Stalled and Left: queued handlers answer them in
 * turn, and defaults apply when no handler is left. Advance steps the clock from one due timer or
 * source to the next, while BusyWait does the same for code that blocks on a handle. The tick
 * source, hook and observers are process-wide, so one driver exists at a time.
 */
#include "platform/user/TestDriver.h"

#include <cstdio>
#include <cstdlib>

#include "platform/display/Display.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"
#include "platform/user/DialogInternal.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Drops.h"
#include "platform/user/Beep.h"
#include "platform/user/DueSources.h"
#include "platform/user/Input.h"
#include "platform/user/InputInjection.h"
#include "platform/user/MenuState.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/Snapshot.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternal.h"
#include "platform/user/WindowManager.h"

namespace kn {

namespace {

// The one live driver, set and cleared by its constructor and destructor. TickWait reaches the
// clock through it.
TestDriver* g_driver = nullptr;

// A pump that never ends means a window that never validates its paint.
constexpr int kMaxMessagesPerPump = 200000;

UINT DownMessage(TestDriver::Button b) {
    return b == TestDriver::RightButton    ? WM_RBUTTONDOWN
           : b == TestDriver::MiddleButton ? WM_MBUTTONDOWN
                                           : WM_LBUTTONDOWN;
}
UINT UpMessage(TestDriver::Button b) {
    return b == TestDriver::RightButton    ? WM_RBUTTONUP
           : b == TestDriver::MiddleButton ? WM_MBUTTONUP
                                           : WM_LBUTTONUP;
}

POINT ToScreen(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
}

} // namespace

// Remembers the creating thread, because only waits on that thread may move the virtual clock.
TestDriver::TestDriver() : now_(1000000), thread_(GetCurrentThreadId()) {
    if (g_driver) {
        std::fprintf(stderr, "test driver: only one driver may exist at a time\n");
        std::abort();
    }
    g_driver = this;
    // This callback and the two observers below hold a plain this pointer, so the destructor must
    // remove them before the object goes away.
    SetTickSource([this] { return now_; });
    user::SetVirtualTime(true);
    SetModalHook(this);
    SetHelpObserver([this](const HelpRequest& request) { help_.push_back(request); });
    SetBeepObserver([this](UINT type) { beeps_.push_back(type); });
}

TestDriver::~TestDriver() {
    SetHelpObserver({});
    SetBeepObserver({});
    SetModalHook(nullptr);
    user::SetVirtualTime(false);
    SetTickSource({});
    g_driver = nullptr;
}

// Returns the number of passes made before the queue ran dry, idle work included. Zero means there
// was nothing to do, or that a modal loop's own pump took over.
int TestDriver::PumpQueue() {
    // A loop that takes its own input (a drag) handles the queue itself.
    if (ModalLoop* loop = CurrentModalLoop(); loop && loop->pump) {
        loop->pump();
        return 0;
    }
    MSG msg;
    for (int n = 0; n < kMaxMessagesPerPump; ++n) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Nothing waits: the program's idle work runs as when it would wait.
            if (RunIdleHook())
                continue;
            return n;
        }
        // WM_QUIT is removed from the queue here, so quit_ is what keeps the fact for
        // PumpUntilIdle, which stops on it whatever the count.
        if (msg.message == WM_QUIT) {
            quit_ = true;
            return n;
        }
        // A filter that returns true swallows the message: it is neither translated nor
        // dispatched.
        if (filter_ && filter_(msg))
            continue;
        // Messages usually name a child control, so the dialog is looked up through the root.
        // Dialog keys such as Tab must be tried first, or the control would receive them as
        // ordinary input.
        HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (top && user::DialogOf(top) && IsDialogMessageA(top, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    std::fprintf(stderr,
                 "test driver: the queue never became idle (a window that never validates its paint?)\n");
    std::abort();
}

void TestDriver::PumpUntilIdle() {
    // Clocked sources (wave devices, multimedia timers) and the queue feed
    // each other: a device's message may queue more sound, whose start the
    // device must see before the clock moves on.
    for (int round = 0; round < kMaxMessagesPerPump; ++round) {
        RunDueSources(now_);
        // Only a pass that found the queue empty right after the sources ran ends the loop. If
        // messages were handled, they may have made another source due at this same time.
        if (PumpQueue() == 0 || quit_)
            return;
    }
    std::fprintf(stderr, "test driver: clocked sources and the queue never became idle\n");
    std::abort();
}

// Moves time in steps, so that each timer sees the clock at its own due time. From 1000000,
// Advance(100) with a 30 ms timer stops at 1000030, 1000060 and 1000090, then ends at 1000100.
void TestDriver::Advance(DWORD ms) {
    ULONGLONG target = now_ + ms;
    std::shared_ptr<user::MessageQueue> queue = user::CurrentQueue();
    PumpUntilIdle();
    for (;;) {
        ULONGLONG due = 0;
        bool timer = user::NextTimerDue(*queue, &due);
        ULONGLONG sourceDue = 0;
        // A source counts only when strictly earlier than the timer. On a tie the timer sets the
        // time, and the pump below serves both anyway.
        bool source = NextSourceDue(&sourceDue) && (!timer || sourceDue < due);
        if (source)
            due = sourceDue;
        if ((!timer && !source) || due > target)
            break;
        // An entry that is already overdue is served at the present time, without turning the
        // clock back.
        if (due > now_)
            now_ = due;
        PumpUntilIdle();
        ULONGLONG after = 0;
        if (!source && user::NextTimerDue(*queue, &after) && after <= now_) {
            // A timer that is still due was not taken (a filter kept it);
            // move on rather than spin.
            break;
        }
    }
    // A timer that kept the program busy (TickWait) may have moved the
    // clock past the target: it never goes back.
    if (now_ < target)
        now_ = target;
    PumpUntilIdle();
}

// Waits in virtual time for a handle, or just lets time pass when object is null. It runs due
// sources but does not pump messages, as a blocking wait would not.
DWORD TestDriver::BusyWait(HANDLE object, DWORD ms) {
    const bool forever = ms == INFINITE;
    const ULONGLONG deadline = now_ + (forever ? 0 : ms);
    // Polls with a zero timeout. For an auto-reset event a successful poll also consumes the
    // signal, so each success must be returned at once and not tested again.
    auto signalled = [object] { return object && WaitForSingleObject(object, 0) == WAIT_OBJECT_0; };
    for (;;) {
        RunDueSources(now_);
        if (signalled())
            return WAIT_OBJECT_0;
        ULONGLONG due = 0;
        // With no source left, a finite wait jumps straight to its deadline. An endless one must
        // block in real time, and an endless sleep returns WAIT_TIMEOUT because nothing could end
        // it.
        if (!NextSourceDue(&due)) {
            // Nothing clocked can signal it: only another thread can.
            if (forever)
                return object ? WaitForSingleObject(object, INFINITE) : WAIT_TIMEOUT;
            now_ = deadline;
            return signalled() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        }
        // A source due exactly at the deadline still gets its turn. Waiting 50 from 1000000 with
        // sources at 1000020, 1000050 and 1000080 visits the first two, then times out at 1000050.
        if (!forever && due > deadline) {
            now_ = deadline;
            RunDueSources(now_);
            return signalled() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        }
        if (due > now_)
            now_ = due;
    }
}

bool TestDriver::OnDriverThread() const {
    return thread_ == GetCurrentThreadId();
}

DWORD TickWait(HANDLE object, DWORD ms) {
    // Other threads wait in real time even under a virtual clock, since only the driver's thread
    // may move it.
    if (VirtualClockRunning() && g_driver && g_driver->OnDriverThread())
        return g_driver->BusyWait(object, ms);
    if (!object) {
        Sleep(ms);
        return WAIT_TIMEOUT;
    }
    return WaitForSingleObject(object, ms);
}

void TickSleep(DWORD ms) {
    TickWait(nullptr, ms);
}

// Names the loops that read injected input themselves. Pumping the queue from outside would take
// that input away from them.
bool TestDriver::InInputLoop() const {
    ModalLoop* loop = CurrentModalLoop();
    return loop && (loop->kind == ModalKind::PopupMenu || loop->kind == ModalKind::MoveSize ||
                    loop->kind == ModalKind::Tracking);
}

void TestDriver::AfterInput() {
    // A popup menu or a move and size loop handles its own input when its
    // handler returns; a drag takes it at once.
    if (ModalLoop* loop = CurrentModalLoop(); loop && loop->pump)
        loop->pump();
    else if (!InInputLoop())
        PumpUntilIdle();
}

void TestDriver::MouseMove(HWND window, int x, int y) {
    user::InjectMouse(WM_MOUSEMOVE, ToScreen(window, x, y));
    AfterInput();
}

void TestDriver::MouseDown(HWND window, int x, int y, Button button) {
    POINT p = ToScreen(window, x, y);
    user::InjectMouse(WM_MOUSEMOVE, p);
    user::InjectMouse(DownMessage(button), p);
    AfterInput();
}

void TestDriver::MouseUp(HWND window, int x, int y, Button button) {
    user::InjectMouse(UpMessage(button), ToScreen(window, x, y));
    AfterInput();
}

// The time step comes before the press: with a double click time of 500 ms the clock moves 501,
// just out of reach of the previous click.
void TestDriver::Click(HWND window, int x, int y, Button button) {
    // Time passes between clicks so that two clicks are not a double click.
    now_ += GetDoubleClickTime() + 1;
    POINT p = ToScreen(window, x, y);
    user::InjectMouse(WM_MOUSEMOVE, p);
    user::InjectMouse(DownMessage(button), p);
    user::InjectMouse(UpMessage(button), p);
    AfterInput();
}

bool TestDriver::DropFiles(HWND window, int x, int y, const std::vector<std::string>& files) {
    bool dropped = DropFilesAt(ToScreen(window, x, y), files);
    PumpUntilIdle();
    return dropped;
}

void TestDriver::Click(HWND window) {
    RECT rc{};
    GetClientRect(window, &rc);
    // The client area starts at 0,0, so half of right and bottom is its middle: 200 by 100 gives
    // 100,50.
    Click(window, rc.right / 2, rc.bottom / 2);
}

void TestDriver::DoubleClick(HWND window, int x, int y) {
    now_ += GetDoubleClickTime() + 1;
    POINT p = ToScreen(window, x, y);
    user::InjectMouse(WM_MOUSEMOVE, p);
    user::InjectMouse(WM_LBUTTONDOWN, p);
    user::InjectMouse(WM_LBUTTONUP, p);
    // One millisecond keeps the second press inside the double click time, while the step at the
    // top separates the pair from earlier clicks.
    now_ += 1;
    user::InjectMouse(WM_LBUTTONDOWN, p);
    user::InjectMouse(WM_LBUTTONUP, p);
    AfterInput();
}

// Takes points relative to the window's outer corner, frame included, unlike the client
// coordinates of the other mouse methods. Both are fixed on the screen before the press, because
// the window may move during the drag.
void TestDriver::DragFrame(HWND window, int x, int y, int toX, int toY) {
    RECT wr{};
    GetWindowRect(window, &wr);
    POINT from{wr.left + x, wr.top + y};
    POINT to{wr.left + toX, wr.top + toY};
    // The press starts the loop on a caption or an edge; the moves and the
    // release are its input.
    handlers_.push_front([from, to](ModalLoop& loop) {
        if (loop.kind != ModalKind::MoveSize)
            return;
        user::InjectMouse(WM_MOUSEMOVE, {(from.x + to.x) / 2, (from.y + to.y) / 2});
        user::InjectMouse(WM_MOUSEMOVE, to);
        user::InjectMouse(WM_LBUTTONUP, to);
    });
    // Counted after the push, so that a smaller count later shows that a loop took the handler.
    // With two handlers already queued this is 3, and it drops to 2 when the press starts one
    // loop.
    size_t before = handlers_.size();
    now_ += GetDoubleClickTime() + 1;
    user::InjectMouse(WM_MOUSEMOVE, from);
    user::InjectMouse(WM_LBUTTONDOWN, from);
    PumpUntilIdle();
    // A press that started no loop leaves the handler unused.
    if (handlers_.size() == before) {
        // Without a loop the button would stay down, so the move and release are sent as plain
        // input instead.
        handlers_.pop_front();
        user::InjectMouse(WM_MOUSEMOVE, to);
        user::InjectMouse(WM_LBUTTONUP, to);
        PumpUntilIdle();
    }
}

// Drags through client points that are converted before the press, so later movement of the window
// does not shift the path. A single point gives a press and release in place, without modifier
// keys.
void TestDriver::DragAlong(HWND window, const std::vector<POINT>& points, UINT modifiers, bool cancel) {
    if (points.empty())
        return;
    std::vector<POINT> screen;
    for (const POINT& p : points)
        screen.push_back(ToScreen(window, p.x, p.y));
    auto modifierKeys = [modifiers](bool down) {
        if (modifiers & Control)
            user::InjectKey(VK_CONTROL, down);
        if (modifiers & Shift)
            user::InjectKey(VK_SHIFT, down);
        if (modifiers & Alt)
            user::InjectKey(VK_MENU, down);
    };
    // Moves after the press, then the release (or Esc); inside the loop
    // the press started when there is one.
    auto rest = [screen, modifierKeys, cancel]() {
        // Modifiers go down after the press and come up after the release, so the press arrives
        // plain while the moves and the drop see the keys held.
        if (screen.size() > 1)
            modifierKeys(true);
        for (size_t i = 1; i < screen.size(); ++i)
            user::InjectMouse(WM_MOUSEMOVE, screen[i]);
        // The button is released even after Esc, or it would still count as held for the next
        // input.
        if (cancel) {
            user::InjectKey(VK_ESCAPE, true);
            user::InjectKey(VK_ESCAPE, false);
        }
        user::InjectMouse(WM_LBUTTONUP, screen.back());
        if (screen.size() > 1)
            modifierKeys(false);
    };
    handlers_.push_front([rest](ModalLoop& loop) {
        if (loop.kind == ModalKind::MoveSize || loop.kind == ModalKind::Tracking)
            rest();
    });
    size_t before = handlers_.size();
    now_ += GetDoubleClickTime() + 1;
    user::InjectMouse(WM_MOUSEMOVE, screen.front());
    user::InjectMouse(WM_LBUTTONDOWN, screen.front());
    PumpUntilIdle();
    if (handlers_.size() == before) {
        handlers_.pop_front();
        rest();
        PumpUntilIdle();
    }
}

void TestDriver::Wheel(HWND window, int x, int y, int delta) {
    POINT p = ToScreen(window, x, y);
    user::InjectMouse(WM_MOUSEMOVE, p);
    user::InjectMouse(WM_MOUSEWHEEL, p, delta);
    AfterInput();
}

void TestDriver::KeyDown(UINT virtualKey) {
    user::InjectKey(virtualKey, true);
    AfterInput();
}

void TestDriver::KeyUp(UINT virtualKey) {
    user::InjectKey(virtualKey, false);
    AfterInput();
}

void TestDriver::Key(const DisplayKey& key, bool down) {
    user::InjectKey(key, down);
    AfterInput();
}

// Modifiers enclose the key and come up in reverse order. The whole chord is injected before
// AfterInput.
void TestDriver::PressKey(UINT virtualKey, UINT modifiers) {
    if (modifiers & Control)
        user::InjectKey(VK_CONTROL, true);
    if (modifiers & Alt)
        user::InjectKey(VK_MENU, true);
    if (modifiers & Shift)
        user::InjectKey(VK_SHIFT, true);
    user::InjectKey(virtualKey, true);
    user::InjectKey(virtualKey, false);
    if (modifiers & Shift)
        user::InjectKey(VK_SHIFT, false);
    if (modifiers & Alt)
        user::InjectKey(VK_MENU, false);
    if (modifiers & Control)
        user::InjectKey(VK_CONTROL, false);
    AfterInput();
}

void TestDriver::Type(const std::string& text) {
    // Works byte by byte, so a multibyte character arrives as several characters. The unsigned
    // type keeps bytes from 0x80 up from turning negative.
    for (unsigned char c : text) {
        UINT vk = 0;
        bool shift = false;
        // Newline is kept out of the lookup so that it reaches the branch that presses Return.
        // Characters without a key are injected directly as characters.
        if (c != '\n' && user::KeyForChar(c, &vk, &shift)) {
            if (shift)
                user::InjectKey(VK_SHIFT, true);
            user::InjectKey(vk, true);
            user::InjectKey(vk, false);
            if (shift)
                user::InjectKey(VK_SHIFT, false);
        } else if (c == '\n') {
            user::InjectKey(VK_RETURN, true);
            user::InjectKey(VK_RETURN, false);
        } else {
            user::InjectChar(c);
        }
        AfterInput();
    }
}

bool TestDriver::ChooseMenu(HWND window, UINT command) {
    HMENU bar = GetMenu(window);
    int index = bar ? user::MenuBarIndexOf(bar, command) : -1;
    if (index < 0)
        return false;
    RECT item{};
    if (!GetMenuItemRect(window, bar, static_cast<UINT>(index), &item))
        return false;
    bool chosen = false;
    bool popup = GetSubMenu(bar, index) != nullptr;
    if (popup)
        handlers_.push_front([this, command, &chosen](ModalLoop&) {
            chosen = ChooseMenuItem(command);
            if (!chosen)
                CancelMenu();
        });
    RECT wr{};
    GetWindowRect(window, &wr);
    // The item's rectangle is in screen coordinates, so taking off the window's corner here and
    // adding it back below leaves the item's middle: edges at 40 and 80 press at x 60.
    POINT at{(item.left + item.right) / 2 - wr.left, (item.top + item.bottom) / 2 - wr.top};
    // Press on the menu bar item (non-client coordinates of the window).
    POINT screen{wr.left + at.x, wr.top + at.y};
    now_ += GetDoubleClickTime() + 1;
    user::InjectMouse(WM_MOUSEMOVE, screen);
    user::InjectMouse(WM_LBUTTONDOWN, screen);
    user::InjectMouse(WM_LBUTTONUP, screen);
    PumpUntilIdle();
    // A bar item without a submenu starts no menu handler, so its state decides the result: grayed
    // or disabled counts as not chosen.
    if (!popup) {
        UINT state = GetMenuState(bar, command, MF_BYCOMMAND);
        chosen = !(state & (MF_GRAYED | MF_DISABLED));
    }
    return chosen;
}

bool TestDriver::ChooseMenuItem(UINT command) {
    return user::ChooseTrackedMenuItem(command);
}

void TestDriver::CancelMenu() {
    user::CancelTrackedMenu();
}

// Handlers wait in order, one for each loop entered. The driver's own gestures push theirs to the
// front, so a drag does not use up a handler meant for a later dialog.
void TestDriver::OnModal(ModalHandler handler) {
    handlers_.push_back(std::move(handler));
}

void TestDriver::Entered(ModalLoop& loop) {
    if (!handlers_.empty()) {
        // The handler leaves the queue before it runs, because it may open another modal loop,
        // which must get the next handler and not this one again.
        ModalHandler h = std::move(handlers_.front());
        handlers_.pop_front();
        h(loop);
        return;
    }
    switch (loop.kind) {
    case ModalKind::MessageBox:
        // No one to read it: the default button answers.
        PressKey(VK_RETURN);
        break;
    case ModalKind::PopupMenu:
        CancelMenu();
        break;
    default:
        break;
    }
}

// Gives a loop one attempt to end by default. The address identifies the loop, and a second stall
// of the same one aborts, since repeating the attempt would hang the test.
void TestDriver::Stalled(ModalLoop& loop) {
    int count = 0;
    for (auto& s : stalls_)
        if (s.first == &loop)
            count = ++s.second;
    if (count == 0) {
        stalls_.push_back({&loop, 1});
        count = 1;
    }
    if (count > 1) {
        std::fprintf(stderr, "test driver: a modal loop cannot be ended\n");
        std::abort();
    }
    // Nobody is left to end the loop: close it as Escape would.
    switch (loop.kind) {
    case ModalKind::Dialog:
    case ModalKind::MessageBox:
        // Counts loops that the test gave no ending for. Menus, move and size loops and tracking
        // are closed without being counted.
        ++unhandled_;
        EndDialog(loop.window, IDCANCEL);
        break;
    case ModalKind::PopupMenu:
        CancelMenu();
        break;
    case ModalKind::MoveSize:
        user::CancelMoveSizeLoop();
        break;
    case ModalKind::DragDrop:
        // Nobody drags on: Esc ends the drag.
        ++unhandled_;
        user::InjectKey(VK_ESCAPE, true);
        user::InjectKey(VK_ESCAPE, false);
        if (loop.pump)
            loop.pump();
        break;
    case ModalKind::Window:
        ++unhandled_;
        PostMessageA(loop.window, WM_CLOSE, 0, 0);
        break;
    case ModalKind::Tracking:
        PostMessageA(loop.window, WM_CANCELMODE, 0, 0);
        break;
    }
}

void TestDriver::Left(ModalLoop& loop, INT_PTR result) {
    // The entry must go when the loop ends: a later loop can have the same address and would
    // otherwise abort at its first stall.
    for (auto it = stalls_.begin(); it != stalls_.end(); ++it)
        if (it->first == &loop) {
            stalls_.erase(it);
            break;
        }
    // Message boxes are recorded on leaving, since only then is the answer known.
    if (loop.kind == ModalKind::MessageBox)
        boxes_.push_back({loop.text, loop.caption, loop.style, static_cast<int>(result), loop.owner});
}

Surface TestDriver::Snapshot(HWND window) {
    return SnapshotWindow(window);
}

bool TestDriver::SaveSnapshot(HWND window, const std::string& path) {
    return SaveWindowSnapshot(window, path);
}

} // namespace kn
