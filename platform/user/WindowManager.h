#pragma once
// Internal state of the window layer: window classes, windows, the
// per-thread message queues and the input state. Window contents are
// touched only by the thread that owns the window; the tables and queues
// are guarded by their own locks so that other threads and the listener
// for the user's other programs can post and send.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/Surface.h"
#include "platform/user/UserTypes.h"

namespace kn::user {

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menuName;
    WORD menuId = 0;
    std::vector<BYTE> extra;
    bool system = false;
    int liveWindows = 0;
};

class MessageQueue;
struct DialogState;
struct WindowScrollBars;

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    bool takesData = false; // has a drop target for data dragged in by other programs
    std::string text;
    Window* parent = nullptr;      // child windows only
    Window* owner = nullptr;       // top-level windows only
    std::vector<Window*> children; // topmost first
    RECT rect{};       // window rectangle in the parent's client coordinates (screen for top-level)
    RECT client{};     // client rectangle relative to the window's top-left corner
    RECT normalRect{}; // the restored rectangle of a minimised or maximised window
    UINT_PTR id = 0;
    HMENU menu = nullptr;
    HMENU sysMenu = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    std::vector<std::pair<std::string, HANDLE>> props;
    DWORD threadId = 0;
    std::shared_ptr<MessageQueue> queue;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;

    // Painting: the update region in client coordinates (null when empty).
    HRGN update = nullptr;
    bool erase = false;
    bool ncPaint = false;
    bool internalPaint = false;
    bool needSize = true;
    bool destroying = false;
    bool destroyed = false;
    bool messageOnly = false;
    bool ncActive = false;
    HFONT font = nullptr; // WM_SETFONT of windows that keep no font of their own
    int lockUpdate = 0;

    std::shared_ptr<Surface> surface; // top-level windows
    std::unique_ptr<DialogState> dialog;
    std::shared_ptr<WindowScrollBars> scrollBars; // made when the window first has a scroll bar
    // By handle: the popup may be gone by the time it is asked for.
    HWND lastActivePopup = nullptr;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    ULONGLONG due = 0;
};

// A message sent to a window of another thread or program, handled by the
// window's thread when it next looks at its queue.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    bool replied = false;    // answered early by ReplyMessage
    bool notifyOnly = false; // SendNotifyMessage: nobody waits
    std::shared_ptr<MessageQueue> sender;
    // Data copied from another program (WM_COPYDATA).
    bool remoteCopyData = false;
    // Work done on the window's thread instead of calling its procedure.
    std::function<LRESULT()> action;
    std::vector<BYTE> payload;
    COPYDATASTRUCT copyData{};
    // Listener threads wait on these instead of a queue.
    std::mutex* doneMutex = nullptr;
    std::condition_variable* doneSignal = nullptr;
};

class MessageQueue {
public:
    DWORD threadId = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::deque<std::shared_ptr<SentMessage>> sent;
    // Input from the screen's devices not yet given to `input`: each is hit
    // tested when the input before it has been taken, as a user's would be.
    std::deque<std::function<void()>> deviceInput;
    bool quit = false;
    int quitCode = 0;

    // Touched by the owning thread only.
    std::vector<Timer> timers;
    BYTE keyState[256]{};
    DWORD lastTime = 0;
    POINT lastPos{};
    std::vector<SentMessage*> inSend;
    int modalDepth = 0;
    // The characters the keyboard layout gave with key presses waiting in
    // `input` (guarded by `mutex`), and the one of the key press retrieved
    // last, for TranslateMessage.
    struct KeyCharacter {
        MSG msg{};
        int character = -2;
    };
    std::deque<KeyCharacter> keyCharacters;
    KeyCharacter lastKeyCharacter;
    // How often the thread's loops went to wait with nothing left to do
    // (idle work done, drawing presented); owning thread only.
    unsigned idleWaits = 0;
};

// Process-wide state of the window layer.
struct UserState {
    std::mutex mutex; // guards windows, topLevel, classes and queues
    std::unordered_map<ULONG_PTR, std::shared_ptr<Window>> windows;
    std::vector<Window*> topLevel; // topmost first
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::unordered_map<DWORD, std::weak_ptr<MessageQueue>> queues;
    DWORD nextSerial = 1;
    ATOM nextAtom = 0xC000;
    ATOM nextSystemAtom = 0xB000; // below the application classes, above the "#nnnnn" ones

    // Input state of the process (the suite has one window thread).
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    POINT cursorPos{};
    bool cursorClipped = false;
    RECT cursorClip{};
    // Set from any thread: a reader on a streaming thread shows the wait
    // cursor around a long read.
    std::atomic<HCURSOR> cursor{nullptr};
    int cursorShowCount = 0;
    BYTE asyncKeys[256]{};
    // Keys pressed since GetAsyncKeyState last asked about them.
    BYTE asyncPressed[256]{};
    UINT doubleClickTime = 500;
    // The last button press, for double clicks.
    UINT lastClickMessage = 0;
    HWND lastClickWindow = nullptr;
    DWORD lastClickTime = 0;
    POINT lastClickPos{};
};

UserState& State();

// Windows by handle; null when the handle is not a live window of this program.
std::shared_ptr<Window> Find(HWND hwnd);
Window* Get(HWND hwnd);
// The calling thread's queue, created on first use.
std::shared_ptr<MessageQueue> CurrentQueue();
std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId);
DWORD CurrentThreadId();
ULONGLONG Now();

// True when the handle names a window of another program of this user.
bool IsForeign(HWND hwnd);
DWORD OwnProcessId();
DWORD ProcessOfHandle(HWND hwnd);

// Calls the window's procedure on this thread.
LRESULT CallProc(Window* w, UINT message, WPARAM wParam, LPARAM lParam);
// Handles every message sent to this thread by others; true when any was.
bool ProcessSentMessages(MessageQueue& queue);
// Answers a sent message before its procedure returns (ReplyMessage).
void CompleteSent(SentMessage& sm);
// Waits for a message sent to another thread or program to be answered,
// handling messages sent to this thread meanwhile. False on timeout.
bool WaitForReply(MessageQueue& queue, SentMessage& sent, DWORD timeoutMs);
// Wakes a queue's thread.
void Wake(MessageQueue& queue);
void PostToQueue(MessageQueue& queue, const MSG& msg);
void PostInput(MessageQueue& queue, const MSG& msg);

// Geometry helpers.
POINT ClientOriginOnScreen(Window* w);
POINT WindowOriginOnScreen(Window* w);
Window* TopLevelOf(Window* w);
// The window's position in its top-level window's surface.
POINT WindowOriginInSurface(Window* w);
POINT ClientOriginInSurface(Window* w);
bool IsReallyVisible(Window* w);
bool IsDescendant(Window* ancestor, Window* w);
void NonClientInsets(DWORD style, DWORD exStyle, bool hasMenu, RECT* insets);
int MenuBarHeight(Window* w);
void PaintMenuBar(Window* w, HDC dc, const RECT& bar);
bool TrackMenuBar(Window* w, POINT screen, int itemIndex, UINT key);
// The parts of the non-client area in window coordinates.
struct NonClientParts {
    RECT frame{};   // the whole window
    int border = 0; // frame thickness
    RECT caption{};
    RECT menu{};
    RECT clientEdge{};
    RECT vscroll{};
    RECT hscroll{};
    RECT client{};
    RECT closeButton{};
    RECT maxButton{};
    RECT minButton{};
    RECT sysIcon{};
};
void ComputeNonClient(Window* w, int width, int height, NonClientParts* parts);

// Painting, timers and input hooks used across units.
Window* FindWindowToPaint(MessageQueue& queue, HWND filter);
void InvalidateWholeWindow(Window* w, bool frame, bool children);
void InvalidateParentArea(Window* w, const RECT& rectInParent);
void ReleaseWindowPaintState(Window* w);
void FreeWindowTimers(HWND hwnd);
bool NextTimer(MessageQueue& queue, HWND filter, bool remove, MSG* msg);
bool NextTimerDue(MessageQueue& queue, ULONGLONG* due);
bool IsLiveTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc);
bool PrepareInputMessage(MSG* msg, bool remove);
void WindowDestroyedInput(Window* w);
void RegisterSystemClasses();
void CaretWindowPainting(HWND hwnd, bool begin);
void CaretWindowDestroyed(HWND hwnd);
void MenuWindowDestroyed(Window* w);
void DialogWindowDestroyed(Window* w);
void PublishTopLevelChange();
void SendShowSequence(Window* w, int command);
void ActivateWindow(Window* w, int how);
// The window that takes activation when the active window `leaving` goes
// away without an owner to return to: the topmost visible, enabled
// top-level window (of `threadId` when not 0), passing over tool windows
// while another one is there.
Window* NextWindowToActivate(Window* leaving, DWORD threadId);
void NotifyFocusChangeInDialog(HWND oldFocus, HWND newFocus);
bool CallHook(int type, int code, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool HasHook(int type);
// The surface of a top-level window, created through the display backend.
void EnsureSurface(Window* w);
void PresentTopLevel(Window* w);

// Virtual time of the test driver: timers do not wait for real time.
void SetVirtualTime(bool on);
bool VirtualTime();

} // namespace kn::user
