// Keyboard and mouse input: focus, activation, capture, key state, the
// caret, the cursor position, hooks and the processing of input messages as
// they are retrieved.

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/kernel/Errors.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/InputInjection.h"
#include "platform/user/Paint.h"
#include "platform/user/ScreenLink.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternal.h"
#include "platform/user/WindowManager.h"
#include "platform/user/controls/ScrollBarCore.h"

using namespace kn::user;

namespace {

// One installed hook. It belongs to a single thread: HasHook and CallHook compare threadId with
// the calling thread, so a hook of another thread is passed over.
struct Hook {
    HHOOK handle;
    int type;
    HOOKPROC proc;
    DWORD threadId;
};

// Guards g_hooks and g_nextHook. It is not recursive, so hook procedures are called only after it
// has been let go; a procedure may then install, remove or chain hooks itself.
std::mutex g_hookMutex;
std::vector<Hook> g_hooks; // newest first
// Source of hook handles. It starts at 1 so that the first handle is not null, and it only counts
// up, so removing a hook does not free its handle for the next one.
ULONG_PTR g_nextHook = 1;

// The one caret. `hidden` is a count, and the caret shows at 0; it starts at 1, so a new caret
// needs a ShowCaret. `drawn` tells whether its pixels are on the window now, which matters because
// drawing inverts them.
struct Caret {
    HWND hwnd = nullptr;
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    POINT pos{};
    int hidden = 1;
    bool drawn = false;
    UINT blink = 530;
};
Caret g_caret;

// Toggles the caret: drawing it a second time at the same place restores the pixels, so one
// routine both shows and erases. `drawn` flips only when the inversion was really done; with no
// window or no DC it stays as it was.
void DrawCaretNow() {
    if (!g_caret.hwnd || !IsWindow(g_caret.hwnd))
        return;
    HDC dc = GetDC(g_caret.hwnd);
    if (!dc)
        return;
    // The handle value 1 is a marker and not a bitmap that can be selected, so it takes the plain
    // inverted block below, as a null bitmap does.
    if (g_caret.bitmap && g_caret.bitmap != reinterpret_cast<HBITMAP>(1)) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, g_caret.bitmap);
        BitBlt(dc, g_caret.pos.x, g_caret.pos.y, g_caret.width, g_caret.height, mem, 0, 0, SRCINVERT);
        // The old bitmap goes back first, so that the caller's bitmap is not still selected when
        // the memory DC is deleted.
        SelectObject(mem, old);
        DeleteDC(mem);
    } else {
        PatBlt(dc, g_caret.pos.x, g_caret.pos.y, g_caret.width, g_caret.height, DSTINVERT);
    }
    ReleaseDC(g_caret.hwnd, dc);
    g_caret.drawn = !g_caret.drawn;
}

// Call this before changing the caret's position, size or window: the inversion must hit the same
// pixels that were drawn, or a ghost stays behind.
void EraseCaret() {
    if (g_caret.drawn)
        DrawCaretNow();
}

// Set 1 scan code of a virtual key, or 0 for a key that is not listed. Left and right modifiers
// share one code here; the generic VK_SHIFT gives the left key's.
WORD ScanCode(UINT vk) {
    // The letters stand in keyboard order, with zero bytes where other keys lie between the rows,
    // so the index plus 0x10 is the scan code: 'A' at index 14 gives 0x1E, 'Z' at index 28 gives
    // 0x2C.
    static const char* letters = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
    if (vk >= 'A' && vk <= 'Z') {
        for (int i = 0; i < 39; ++i)
            if (letters[i] == static_cast<char>(vk))
                return static_cast<WORD>(0x10 + i);
    }
    // '1' to '9' run on from 0x02, and '0' comes after '9' on the keyboard: '9' gives 0x0A and '0'
    // gives 0x0B.
    if (vk >= '1' && vk <= '9')
        return static_cast<WORD>(0x02 + (vk - '1'));
    switch (vk) {
    case '0':
        return 0x0B;
    case VK_ESCAPE:
        return 0x01;
    case VK_BACK:
        return 0x0E;
    case VK_TAB:
        return 0x0F;
    case VK_RETURN:
        return 0x1C;
    case VK_CONTROL:
        return 0x1D;
    case VK_SHIFT:
        return 0x2A;
    case VK_MENU:
        return 0x38;
    case VK_SPACE:
        return 0x39;
    case VK_HOME:
        return 0x47;
    case VK_UP:
        return 0x48;
    case VK_PRIOR:
        return 0x49;
    case VK_LEFT:
        return 0x4B;
    case VK_RIGHT:
        return 0x4D;
    case VK_END:
        return 0x4F;
    case VK_DOWN:
        return 0x50;
    case VK_NEXT:
        return 0x51;
    case VK_INSERT:
        return 0x52;
    case VK_DELETE:
        return 0x53;
    default:
        if (vk >= VK_F1 && vk <= VK_F10)
            return static_cast<WORD>(0x3B + (vk - VK_F1));
        return 0;
    }
}

// The navigation keys share their scan codes with the numeric pad, so the extended bit is what
// tells the two apart in a key message.
bool IsExtendedKey(UINT vk) {
    switch (vk) {
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_DIVIDE:
        return true;
    default:
        return false;
    }
}

// The character a key gives on the layout, or 0.
int CharForKey(UINT vk, bool shift, bool caps, bool ctrl) {
    // Ctrl with a letter gives its control code whatever Shift and Caps Lock say: Ctrl+A is 1,
    // Ctrl+Z is 26. Without Ctrl, Shift and Caps Lock cancel each other out, so both together give
    // a small letter.
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl)
            return static_cast<int>(vk - 'A' + 1);
        bool upper = shift != caps;
        return upper ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
    }
    // From here on Ctrl suppresses the character of a key, apart from Enter, Backspace and Escape.
    if (ctrl)
        return vk == VK_RETURN ? '\n' : vk == VK_BACK ? 0x7F : vk == VK_ESCAPE ? 0x1B : 0;
    // The string is indexed by the digit: Shift+0 gives ')', Shift+1 '!' and Shift+8 '*'.
    if (vk >= '0' && vk <= '9')
        return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<int>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return static_cast<int>('0' + (vk - VK_NUMPAD0));
    switch (vk) {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_BACK:
        return '\b';
    case VK_TAB:
        return '\t';
    case VK_ESCAPE:
        return 0x1B;
    case VK_MULTIPLY:
        return '*';
    case VK_ADD:
        return '+';
    case VK_SUBTRACT:
        return '-';
    case VK_DECIMAL:
        return '.';
    case VK_DIVIDE:
        return '/';
    case VK_OEM_1:
        return shift ? ':' : ';';
    case VK_OEM_PLUS:
        return shift ? '+' : '=';
    case VK_OEM_COMMA:
        return shift ? '<' : ',';
    case VK_OEM_MINUS:
        return shift ? '_' : '-';
    case VK_OEM_PERIOD:
        return shift ? '>' : '.';
    case VK_OEM_2:
        return shift ? '?' : '/';
    case VK_OEM_3:
        return shift ? '~' : '`';
    case VK_OEM_4:
        return shift ? '{' : '[';
    case VK_OEM_5:
        return shift ? '|' : '\\';
    case VK_OEM_6:
        return shift ? '}' : ']';
    case VK_OEM_7:
        return shift ? '"' : '\'';
    default:
        return 0;
    }
}

// The key state after a key went down or up. A modifier counts as its left
// or right key by the key message's lParam (the right Shift's scan code, the
// extended bit of the right Ctrl and Alt); the plain modifier is down while
// either is.
// `pressed`, when given, marks every key pressed (repeats included) until
// GetAsyncKeyState asks for it.
void SetKeyBits(BYTE* state, UINT vk, bool down, LPARAM lParam = 0, BYTE* pressed = nullptr) {
    // Bit 0x80 means down and bit 0x01 is the toggle. The toggle flips only on the change from up
    // to down, so auto-repeat of Caps Lock does not switch it back and forth.
    auto set = [&](UINT k) {
        if (down && pressed)
            pressed[k] = 1;
        if (down) {
            if (!(state[k] & 0x80))
                state[k] ^= 0x01;
            state[k] |= 0x80;
        } else {
            state[k] &= static_cast<BYTE>(~0x80);
        }
    };
    // Only the scan code (bits 16 to 23) and the extended flag (bit 24) are read, so callers may
    // pass an lParam whose other flags are not filled in yet. With the default of 0 a modifier
    // counts as the left one.
    UINT scan = (static_cast<DWORD>(lParam) >> 16) & 0xFF;
    bool extended = (static_cast<DWORD>(lParam) >> 24) & 1;
    UINT left = 0, right = 0;
    bool isRight = false;
    if (vk == VK_SHIFT) {
        left = VK_LSHIFT, right = VK_RSHIFT, isRight = scan == 0x36;
    } else if (vk == VK_CONTROL) {
        left = VK_LCONTROL, right = VK_RCONTROL, isRight = extended;
    } else if (vk == VK_MENU) {
        left = VK_LMENU, right = VK_RMENU, isRight = extended;
    }
    // Mouse buttons and ordinary keys have no left and right pair and are set directly.
    if (!left) {
        set(vk);
        return;
    }
    set(isRight ? right : left);
    // The plain modifier changes only when the pair as a whole does: with both Shift keys down,
    // letting go of the left one leaves VK_SHIFT down until the right one is up as well.
    bool any = ((state[left] | state[right]) & 0x80) != 0;
    if (any != ((state[vk] & 0x80) != 0))
        set(vk);
}

// The time is part of the match, so that two presses of the same key in the same window can be
// told apart.
bool SameKeyMessage(const MSG& a, const MSG& b) {
    return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
           a.time == b.time;
}

// The MK_ flags for a mouse message's wParam. Shift and Ctrl are read from the plain modifiers,
// which SetKeyBits keeps down while either side is.
WPARAM MouseKeys(const BYTE* keys) {
    WPARAM k = 0;
    if (keys[VK_LBUTTON] & 0x80)
        k |= MK_LBUTTON;
    if (keys[VK_RBUTTON] & 0x80)
        k |= MK_RBUTTON;
    if (keys[VK_MBUTTON] & 0x80)
        k |= MK_MBUTTON;
    if (keys[VK_SHIFT] & 0x80)
        k |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80)
        k |= MK_CONTROL;
    return k;
}

// The virtual key of a button press or release, or 0 for other messages; callers use the 0 to tell
// moves and the wheel from buttons.
UINT ButtonKey(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return VK_MBUTTON;
    default:
        return 0;
    }
}

bool IsButtonDown(UINT m) {
    return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN;
}

// The window under a screen point that takes mouse input, with its hit code.
HWND MouseTarget(POINT screen, LRESULT* hit) {
    UserState& s = State();
    // A capturing window gets the mouse wherever it is, without being hit-tested, and the hit
    // counts as its client area.
    if (s.capture && IsWindow(s.capture)) {
        *hit = HTCLIENT;
        return s.capture;
    }
    HWND h = WindowFromPoint(screen);
    while (h) {
        Window* w = Get(h);
        if (!w)
            break;
        // The window decides for itself by answering WM_NCHITTEST in screen coordinates;
        // HTTRANSPARENT moves the search on to the next candidate.
        LRESULT code = SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        if (code != HTTRANSPARENT) {
            *hit = code;
            return h;
        }
        // A transparent window passes the mouse to the windows below it.
        HWND next = nullptr;
        // Goes on with the siblings that come after this window in its parent's list, then with
        // the parent itself. Child rectangles are relative to the parent's client area, so the
        // point is converted first. A transparent top-level window has no parent and ends the
        // search.
        if (w->parent) {
            POINT c = ClientOriginOnScreen(w->parent);
            POINT local{screen.x - c.x, screen.y - c.y};
            bool after = false;
            for (Window* k : w->parent->children) {
                if (k == w) {
                    after = true;
                    continue;
                }
                if (after && (k->style & WS_VISIBLE) && !(k->style & WS_DISABLED) &&
                    PtInRect(&k->rect, local)) {
                    next = k->hwnd;
                    break;
                }
            }
            if (!next)
                next = w->parent->hwnd;
        }
        h = next;
    }
    *hit = HTNOWHERE;
    return nullptr;
}

} // namespace

namespace kn::user {

// Lets callers skip preparing hook arguments when the calling thread has no hook of this type.
bool HasHook(int type) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    DWORD t = CurrentThreadId();
    for (const Hook& h : g_hooks)
        if (h.type == type && h.threadId == t)
            return true;
    return false;
}

// Runs the calling thread's newest hook of the type; older ones run only if that procedure calls
// CallNextHookEx. Returns false and leaves *result alone when there is no hook, so callers set it
// to 0 beforehand.
bool CallHook(int type, int code, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    HOOKPROC proc = nullptr;
    {
        // The procedure is picked under the lock and called after this block, since it may come
        // back into the hook functions, which take the same lock.
        std::lock_guard<std::mutex> lock(g_hookMutex);
        DWORD t = CurrentThreadId();
        for (const Hook& h : g_hooks)
            if (h.type == type && h.threadId == t) {
                proc = h.proc;
                break;
            }
    }
    if (!proc)
        return false;
    *result = proc(code, wParam, lParam);
    return true;
}

// The first visible, enabled top-level window in list order, other than the one leaving. A tool
// window is taken only when no ordinary window qualifies. A threadId of 0 accepts windows of every
// thread.
Window* NextWindowToActivate(Window* leaving, DWORD threadId) {
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Window* tool = nullptr;
    for (Window* t : s.topLevel) {
        if (t == leaving || t->destroying || t->messageOnly || !(t->style & WS_VISIBLE) ||
            (t->style & WS_DISABLED) || (threadId && t->threadId != threadId))
            continue;
        if (!(t->exStyle & WS_EX_TOOLWINDOW))
            return t;
        if (!tool)
            tool = t;
    }
    return tool;
}

// Makes w the active window, or none when w is null. The messages sent here can run code that
// destroys windows or moves the activation again, so the window is looked up anew by its handle
// after them.
void ActivateWindow(Window* w, int how) {
    UserState& s = State();
    HWND nw = w ? w->hwnd : nullptr;
    HWND old = s.active;
    if (old == nw)
        return;
    // A CBT hook may refuse by returning nonzero. It is asked before any state changes, so a
    // refusal leaves everything as it was.
    if (w && HasHook(WH_CBT)) {
        CBTACTIVATESTRUCT cas{how == WA_CLICKACTIVE, old};
        LRESULT refuse = 0;
        if (CallHook(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(nw), reinterpret_cast<LPARAM>(&cas),
                     &refuse) &&
            refuse)
            return;
    }
    Window* ow = Get(old);
    ActivationChanged(old, nw);
    // Set before the messages go out, so that handlers asking for the active window already see
    // the new one.
    s.active = nw;
    if (ow) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, (ow->style & WS_MINIMIZE) ? 1 : 0),
                     reinterpret_cast<LPARAM>(nw));
    }
    // Filled only when activation goes from no window to a window or the other way round; a switch
    // between two windows sends no WM_ACTIVATEAPP. The handles are copied under the lock and
    // messaged after it, as handlers may change the window list.
    std::vector<HWND> tops;
    if (!ow != !w) {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (Window* t : s.topLevel)
            if (!t->messageOnly && t->threadId == CurrentThreadId())
                tops.push_back(t->hwnd);
    }
    if (!w) {
        for (HWND t : tops)
            SendMessageA(t, WM_ACTIVATEAPP, FALSE, 0);
        // With no active window there is no focus either; SetFocus tells the window that loses it.
        if (s.focus)
            SetFocus(nullptr);
        return;
    }
    // If a handler destroyed the window or activated another, that later activation stands and
    // this one stops here.
    if (!(w = Get(nw)) || s.active != nw)
        return;
    if (!ow)
        for (HWND t : tops)
            SendMessageA(t, WM_ACTIVATEAPP, TRUE, 0);
    if (!(w = Get(nw)) || s.active != nw)
        return;
    // To the top, below the topmost windows; the windows it owns stay
    // above it (a dialog does not fall behind its owner when the owner is
    // activated again).
    Unlink(w);
    LinkAt(w, nullptr, true);
    // The window itself is now the last active of its own popups: a message
    // box asked of it belongs to it, not to a tool window it owns.
    w->lastActivePopup = nullptr;
    // Each owner up the chain remembers this window as its last active popup.
    for (Window* o = w->owner; o; o = o->owner)
        o->lastActivePopup = w->hwnd;
    // The frame is told first, then the window procedure. WM_ACTIVATE carries `how` in the low
    // word, the minimized flag in the high word and the window that lost activation in lParam.
    SendMessageA(nw, WM_NCACTIVATE, TRUE, 0);
    if ((w = Get(nw)))
        SendMessageA(nw, WM_ACTIVATE, MAKEWPARAM(how, (w->style & WS_MINIMIZE) ? 1 : 0),
                     reinterpret_cast<LPARAM>(old));
}

// Removes a window being destroyed from the input state and its queue, so that no later input is
// aimed at a dead handle. The window itself is sent no focus, capture or activation messages here.
void WindowDestroyedInput(Window* w) {
    UserState& s = State();
    if (s.focus == w->hwnd)
        s.focus = nullptr;
    if (s.capture == w->hwnd) {
        s.capture = nullptr;
        CaptureChanged(nullptr);
    }
    if (s.active == w->hwnd)
        s.active = nullptr;
    if (s.lastClickWindow == w->hwnd)
        s.lastClickWindow = nullptr;
    std::shared_ptr<MessageQueue> q = w->queue;
    if (q) {
        std::lock_guard<std::mutex> lock(q->mutex);
        // Mouse input for the window goes with it; keys stay queued without
        // a window, so that the keyboard state still sees them let go (they
        // go to the focus when they are taken).
        auto isKey = [](const MSG& m) { return m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST; };
        // Keys must lose their window before the erase below, which drops whatever still carries
        // this handle.
        for (MSG& m : q->input)
            if (m.hwnd == w->hwnd && isKey(m))
                m.hwnd = nullptr;
        q->input.erase(std::remove_if(q->input.begin(), q->input.end(),
                                      [&](const MSG& m) { return m.hwnd == w->hwnd; }),
                       q->input.end());
    }
}

// Called around painting. The caret is taken off first because paint would cover the inverted
// pixels, and the next toggle would then leave a caret image where it should clear one.
void CaretWindowPainting(HWND hwnd, bool begin) {
    if (g_caret.hwnd != hwnd)
        return;
    if (begin)
        EraseCaret();
    else if (g_caret.hidden == 0 && !g_caret.drawn)
        DrawCaretNow();
}

void CaretWindowDestroyed(HWND hwnd) {
    if (g_caret.hwnd == hwnd)
        g_caret = Caret{};
}

// Turns a queued input message into what the application sees. Returns false when the message is
// to be dropped. With `remove` false it is only a peek: key state, click tracking and activation
// stay untouched, and no message is swallowed by a hook or scroll bar.
bool PrepareInputMessage(MSG* msg, bool remove) {
    std::shared_ptr<MessageQueue> q = CurrentQueue();
    UserState& s = State();
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
        // The queue's key state moves on as messages are taken, not when input arrives, so
        // GetKeyState matches the message being handled. Character messages carry a character in
        // wParam, not a key, and must not touch it.
        if (remove && msg->message != WM_CHAR && msg->message != WM_SYSCHAR)
            SetKeyBits(q->keyState, static_cast<UINT>(msg->wParam), keyDown, msg->lParam);
        if (remove && keyDown) {
            // The character the layout gave with this key, for TranslateMessage.
            std::lock_guard<std::mutex> lock(q->mutex);
            // Starts as "use the layout", so a key with no recorded character does not inherit the
            // one of an earlier key.
            q->lastKeyCharacter = {*msg, kn::DisplayKey::kLayoutCharacter};
            for (auto it = q->keyCharacters.begin(); it != q->keyCharacters.end(); ++it)
                if (SameKeyMessage(it->msg, *msg)) {
                    q->lastKeyCharacter = *it;
                    // Entries before the match belong to older keys and go with it; queued input
                    // is taken in order, so they are not needed again.
                    q->keyCharacters.erase(q->keyCharacters.begin(), it + 1);
                    break;
                }
        }
        // The hook runs after the key state was updated, so a key it swallows still counts as
        // pressed or released. On a peek its answer is ignored.
        if (HasHook(WH_KEYBOARD) && msg->message != WM_CHAR && msg->message != WM_SYSCHAR) {
            LRESULT eat = 0;
            CallHook(WH_KEYBOARD, remove ? HC_ACTION : HC_NOREMOVE, msg->wParam, msg->lParam, &eat);
            if (eat && remove)
                return false;
        }
        // A key left by a window that has gone goes to the focus, for a
        // peek as for a removal (the queued one keeps no window until it
        // is taken).
        if (!msg->hwnd) {
            // With neither a focus nor an active window the key has nowhere to go and is dropped.
            msg->hwnd = s.focus ? s.focus : s.active;
            return msg->hwnd != nullptr;
        }
        return IsWindow(msg->hwnd) != FALSE;
    }
    // Mouse: lParam holds the hit code found when the input arrived.
    Window* w = Get(msg->hwnd);
    if (!w)
        return false;
    LRESULT hit = static_cast<LRESULT>(msg->lParam);
    UINT message = msg->message;
    UINT key = ButtonKey(message);
    // Done before anything below can swallow the message, so a button whose press or release is
    // eaten still has the right state.
    if (remove && key)
        SetKeyBits(q->keyState, key, IsButtonDown(message));
    // A held scroll bar of the window takes the mouse until it is let go.
    if (remove && s.capture == msg->hwnd && WindowScrollBarInput(w, message, msg->pt))
        return false;
    if (remove && IsButtonDown(message)) {
        // Double clicks: the same button on the same window within the time
        // and distance limits.
        DWORD now = msg->time;
        // The distance limits are half the metric to each side: with a metric of 4, the second
        // press may be up to 2 pixels away.
        bool dbl = s.lastClickMessage == message && s.lastClickWindow == msg->hwnd &&
                   now - s.lastClickTime <= s.doubleClickTime &&
                   std::abs(msg->pt.x - s.lastClickPos.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                   std::abs(msg->pt.y - s.lastClickPos.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // In the client area only classes with CS_DBLCLKS get double clicks; on the frame every
        // window does.
        if (dbl && (hit != HTCLIENT || (w->cls->style & CS_DBLCLKS))) {
            // Each button's messages run down, up, double click, so one offset serves all three:
            // 0x0201 becomes 0x0203 and 0x0204 becomes 0x0206.
            message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
            // Forgets the click, so a quick third press starts a new pair and does not count as a
            // second double click.
            s.lastClickMessage = 0;
        } else {
            s.lastClickMessage = message;
            s.lastClickWindow = msg->hwnd;
            s.lastClickTime = now;
            s.lastClickPos = msg->pt;
        }
        if (!s.capture) {
            // A press in an inactive window, or in a child window (an MDI
            // child or a pane may become the active one), asks first.
            Window* top = TopLevelOf(w);
            bool inactive = s.active != top->hwnd;
            if ((inactive || top != w) && !(top->style & WS_DISABLED)) {
                // msg->message is still the plain press here, even if `message` has become a
                // double click.
                LRESULT r = SendMessageA(msg->hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->hwnd),
                                         MAKELPARAM(hit, msg->message));
                // An answer of 0 counts as MA_ACTIVATE, so a window that does not handle the
                // question is still activated.
                if (inactive && (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT || r == 0))
                    ActivateWindow(top, WA_CLICKACTIVE);
                // The "and eat" answers keep the press from the window, whether or not activation
                // took place.
                if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT)
                    return false;
            }
        }
    }
    // Sent when the message is taken and not on a peek, and not during capture, so the cursor
    // stays put while a window holds the mouse.
    if (remove && !s.capture && IsWindow(msg->hwnd))
        SendMessageA(msg->hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg->hwnd),
                     MAKELPARAM(hit, msg->message));
    // The activation and cursor messages may have destroyed the window.
    if (!(w = Get(msg->hwnd)))
        return false;
    // The wheel keeps screen coordinates and its wParam. It arrives with HTNOWHERE as its hit
    // code, so without this branch it would fall into the non-client case below.
    if (message == WM_MOUSEWHEEL) {
        msg->lParam = MAKELPARAM(msg->pt.x, msg->pt.y);
        msg->message = message;
        return true;
    }
    if (s.capture == msg->hwnd || hit == HTCLIENT) {
        // Client coordinates may be negative or past the edge while the window has the capture.
        POINT c = ClientOriginOnScreen(w);
        msg->lParam = MAKELPARAM(msg->pt.x - c.x, msg->pt.y - c.y);
        msg->message = message;
    } else {
        // The non-client messages mirror the client ones at a fixed distance of 0x160:
        // WM_LBUTTONDOWN 0x0201 becomes WM_NCLBUTTONDOWN 0x00A1. They carry the hit code in wParam
        // and screen coordinates in lParam.
        msg->message = message - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
        msg->wParam = static_cast<WPARAM>(hit);
        msg->lParam = MAKELPARAM(msg->pt.x, msg->pt.y);
    }
    return true;
}

// Entry point for mouse input: updates the cursor position and the asynchronous state at once,
// picks the target and queues a raw message, which PrepareInputMessage finishes when it is taken.
void InjectMouse(UINT message, POINT screen, int wheel) {
    UserState& s = State();
    if (s.cursorClipped) {
        // The right and bottom edges are exclusive: a clip with right at 800 lets x reach 799.
        screen.x = std::clamp<LONG>(screen.x, s.cursorClip.left, s.cursorClip.right - 1);
        screen.y = std::clamp<LONG>(screen.y, s.cursorClip.top, s.cursorClip.bottom - 1);
    }
    s.cursorPos = screen;
    // Done before a target is looked for, so GetAsyncKeyState follows the buttons even when no
    // window takes the input.
    if (UINT key = ButtonKey(message))
        SetKeyBits(s.asyncKeys, key, IsButtonDown(message), 0, s.asyncPressed);
    LRESULT hit = HTNOWHERE;
    // The wheel goes to the focus, or else to the active window, not to the window under the
    // pointer.
    HWND target = message == WM_MOUSEWHEEL ? (s.focus ? s.focus : s.active) : MouseTarget(screen, &hit);
    Window* w = Get(target);
    if (!w)
        return;
    // A window behind a modal dialog gets no mouse input; a press on it
    // brings the dialog forward.
    if (Window* top = TopLevelOf(w); (top->style & WS_DISABLED) && !s.capture) {
        if (IsButtonDown(message))
            if (Window* p = Get(EnabledPopupOf(top->hwnd)))
                ActivateWindow(p, WA_ACTIVE);
        return;
    }
    MSG msg{};
    msg.hwnd = target;
    msg.message = message;
    // Read after the state update above, so a press includes its own button and a release no
    // longer does.
    msg.wParam = MouseKeys(s.asyncKeys);
    // Key flags in the low word, signed wheel distance in the high word: -120 is stored there as
    // 0xFF88.
    if (message == WM_MOUSEWHEEL)
        msg.wParam = MAKEWPARAM(static_cast<WORD>(msg.wParam), static_cast<WORD>(static_cast<SHORT>(wheel)));
    // lParam carries the hit code only while the message is queued; PrepareInputMessage replaces
    // it with coordinates.
    msg.lParam = hit;
    msg.time = static_cast<DWORD>(Now());
    msg.pt = screen;
    PostInput(*w->queue, msg);
}

// For a key known only by its virtual key: the scan code and extended flag come from the tables
// above, and the character is left for TranslateMessage to work out.
void InjectKey(UINT vk, bool down) {
    InjectKey(kn::DisplayKey{vk, ScanCode(vk), IsExtendedKey(vk), kn::DisplayKey::kLayoutCharacter}, down);
}

void InjectKey(const kn::DisplayKey& key, bool down) {
    UserState& s = State();
    UINT vk = key.vk & 0xFF;
    // Must be read before SetKeyBits changes the state; it becomes the "was already down" bit that
    // marks a repeat.
    bool wasDown = (s.asyncKeys[vk] & 0x80) != 0;
    // Repeat count 1 in the low word and the scan code in bits 16 to 23. For 'A' a first press
    // gives 0x001E0001, with Alt held 0x201E0001, and a plain release 0xC01E0001.
    DWORD lp = 1 | ((key.scan & 0xFFu) << 16);
    if (key.extended)
        lp |= 1u << 24;
    SetKeyBits(s.asyncKeys, vk, down, static_cast<LPARAM>(static_cast<LONG>(lp)), s.asyncPressed);
    HWND target = s.focus ? s.focus : s.active;
    Window* w = Get(target);
    if (!w)
        return;
    bool alt = (s.asyncKeys[VK_MENU] & 0x80) != 0;
    bool ctrl = (s.asyncKeys[VK_CONTROL] & 0x80) != 0;
    // Alt makes a system key unless Ctrl is down too. F10 and Alt itself count in any case;
    // releasing Alt needs that rule, as `alt` is already false by then.
    bool sys = (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU);
    MSG msg{};
    msg.hwnd = target;
    msg.message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    msg.wParam = vk;
    if (alt)
        lp |= 1u << 29;
    if (wasDown || !down)
        lp |= 1u << 30;
    if (!down)
        lp |= 1u << 31;
    msg.lParam = static_cast<LPARAM>(static_cast<LONG>(lp));
    msg.time = static_cast<DWORD>(Now());
    msg.pt = s.cursorPos;
    // The character is recorded before the key is queued, so the thread that takes the key can
    // find it. The record holds the finished message, because the match compares every field that
    // was set. Beyond 256 entries the oldest is dropped.
    if (down && key.character != kn::DisplayKey::kLayoutCharacter) {
        std::lock_guard<std::mutex> lock(w->queue->mutex);
        if (w->queue->keyCharacters.size() >= 256)
            w->queue->keyCharacters.pop_front();
        w->queue->keyCharacters.push_back({msg, key.character});
    }
    PostInput(*w->queue, msg);
}

// Queues a bare WM_CHAR with repeat count 1. No key goes down or up, so the key states do not
// change.
void InjectChar(unsigned char ch) {
    UserState& s = State();
    HWND target = s.focus ? s.focus : s.active;
    Window* w = Get(target);
    if (!w)
        return;
    MSG msg{target, WM_CHAR, ch, 1, static_cast<DWORD>(Now()), s.cursorPos};
    PostInput(*w->queue, msg);
}

// The reverse of CharForKey by trying keys in rising order, each without and then with Shift.
bool KeyForChar(unsigned char ch, UINT* vk, bool* shift) {
    for (UINT k = 1; k < 0xFF; ++k) {
        // Skips the numeric pad from VK_NUMPAD0 to VK_DIVIDE, so its characters resolve to the
        // main keys: '*' gives Shift+8 and '+' gives Shift with VK_OEM_PLUS.
        if (k == VK_NUMPAD0 || (k > VK_NUMPAD0 && k <= VK_DIVIDE))
            continue;
        for (int sh = 0; sh < 2; ++sh)
            if (CharForKey(k, sh != 0, false, false) == ch) {
                *vk = k;
                *shift = sh != 0;
                return true;
            }
    }
    return false;
}

} // namespace kn::user

// --- Focus, activation, capture ---

HWND SetFocus(HWND hwnd) {
    UserState& s = State();
    HWND old = s.focus;
    if (hwnd) {
        Window* w = Get(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // No hook, activation or messages when the focus does not change.
        if (hwnd == old)
            return old;
        if (HasHook(WH_CBT)) {
            LRESULT refuse = 0;
            if (CallHook(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(old),
                         &refuse) &&
                refuse)
                return nullptr;
        }
        // The focus belongs in the active window, so the top-level window is activated first.
        // Handlers of that may destroy the target or set the focus themselves, hence the checks
        // and the fresh read of `old`.
        Window* top = TopLevelOf(w);
        if (s.active != top->hwnd && !top->messageOnly) {
            ActivateWindow(top, WA_ACTIVE);
            if (!IsWindow(hwnd))
                return nullptr;
            old = s.focus;
            if (old == hwnd)
                return old;
        }
    }
    // Set before WM_KILLFOCUS, so a handler asking for the focus sees the new window.
    s.focus = hwnd;
    if (old && IsWindow(old))
        SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The window losing the focus moved it elsewhere; that nested call has sent its own messages,
    // and a WM_SETFOCUS from here would be out of date.
    if (s.focus != hwnd)
        return old;
    if (hwnd && IsWindow(hwnd))
        SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    NotifyFocusChangeInDialog(old, hwnd);
    return old;
}

HWND GetFocus() {
    return State().focus;
}

HWND SetActiveWindow(HWND hwnd) {
    UserState& s = State();
    HWND old = s.active;
    Window* w = Get(hwnd);
    if (hwnd && !w)
        return nullptr;
    // A child handle activates its top-level window, and null leaves no window active. The result
    // is the window that was active before.
    ActivateWindow(w ? TopLevelOf(w) : nullptr, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() {
    return State().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
    // A foreign window is not activated through this state; the request goes to ShowWindow, whose
    // answer is passed back.
    if (IsForeign(hwnd))
        return ShowWindow(hwnd, -1) ? TRUE : FALSE;
    Window* w = Get(hwnd);
    if (!w)
        return FALSE;
    ActivateWindow(TopLevelOf(w), WA_ACTIVE);
    return TRUE;
}

// No difference is made here between foreground and active: both read the same field.
HWND GetForegroundWindow() {
    return State().active;
}

HWND SetCapture(HWND hwnd) {
    UserState& s = State();
    HWND old = s.capture;
    if (hwnd && !IsWindow(hwnd))
        return nullptr;
    // Stored before the old holder hears of it, so its WM_CAPTURECHANGED handler sees the new
    // state. Capturing the same window again sends nothing.
    s.capture = hwnd;
    if (hwnd != old)
        CaptureChanged(hwnd);
    if (old && old != hwnd && IsWindow(old))
        SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

// Succeeds also when nothing was captured, and then sends no messages.
BOOL ReleaseCapture() {
    UserState& s = State();
    HWND old = s.capture;
    s.capture = nullptr;
    if (old)
        CaptureChanged(nullptr);
    if (old && IsWindow(old))
        SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    return State().capture;
}

// --- Keys ---

SHORT GetKeyState(int vk) {
    BYTE b = CurrentQueue()->keyState[vk & 0xFF];
    return static_cast<SHORT>(((b & 0x80) ? 0x8000 : 0) | (b & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
    UserState& s = State();
    const BYTE b = s.asyncKeys[vk & 0xFF];
    // Bit 0: pressed since the last call asked about this key.
    const BYTE pressed = std::exchange(s.asyncPressed[vk & 0xFF], BYTE(0));
    return static_cast<SHORT>(((b & 0x80) ? 0x8000 : 0) | (pressed ? 1 : 0));
}

BOOL GetKeyboardState(PBYTE state) {
    // The buffer must hold 256 bytes, one for each virtual key.
    if (!state)
        return FALSE;
    std::memcpy(state, CurrentQueue()->keyState, 256);
    return TRUE;
}

BOOL SetKeyboardState(const BYTE* state) {
    if (!state)
        return FALSE;
    // Replaces only the calling thread's queue state; the asynchronous state stays as it was.
    std::memcpy(CurrentQueue()->keyState, state, 256);
    return TRUE;
}

UINT MapVirtualKeyA(UINT code, UINT mapType) {
    switch (mapType) {
    case 0: // virtual key to scan code
        return ScanCode(code);
    case 1: // scan code to virtual key
        // Searches upwards, so the lowest virtual key with that scan code is returned.
        for (UINT vk = 1; vk < 0xFF; ++vk)
            if (ScanCode(vk) == code)
                return vk;
        return 0;
    case 2: // virtual key to character
        // CharForKey gives small letters without Shift; clearing bit 0x20 makes them capitals, 'a'
        // 0x61 becoming 'A' 0x41.
        return static_cast<UINT>(CharForKey(code, false, false, false) & 0xFF) &
               (code >= 'A' && code <= 'Z' ? 0xDF : 0xFF);
    default:
        return 0;
    }
}

SHORT VkKeyScanA(CHAR ch) {
    UINT vk = 0;
    bool shift = false;
    if (!KeyForChar(static_cast<unsigned char>(ch), &vk, &shift))
        return -1;
    // Bit 8 says that Shift is needed: '!' gives 0x131, the key '1' with Shift. A character no key
    // gives returns -1.
    return static_cast<SHORT>(vk | (shift ? 0x100 : 0));
}

UINT GetDoubleClickTime() {
    return State().doubleClickTime;
}

BOOL SetDoubleClickTime(UINT ms) {
    // 0 restores the default of 500 milliseconds.
    State().doubleClickTime = ms ? ms : 500;
    return TRUE;
}

// Works out the character of a key press and queues it as a message of its own. Returns TRUE only
// when a character was queued.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    std::shared_ptr<MessageQueue> q = CurrentQueue();
    MessageQueue::KeyCharacter last;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        last = q->lastKeyCharacter;
    }
    int ch = 0;
    // The recorded character holds only for the very press that was taken last; for another
    // message the layout table decides from the queue's key state.
    if (last.character != kn::DisplayKey::kLayoutCharacter && SameKeyMessage(last.msg, *msg)) {
        // The keyboard's own layout made (or made no) character.
        if (last.character < 0)
            return FALSE;
        ch = last.character;
    } else {
        bool shift = (q->keyState[VK_SHIFT] & 0x80) != 0;
        bool caps = (q->keyState[VK_CAPITAL] & 0x01) != 0;
        bool ctrl = (q->keyState[VK_CONTROL] & 0x80) != 0;
        bool alt = (q->keyState[VK_MENU] & 0x80) != 0;
        // Ctrl and Alt together give no character in the built-in layout.
        if (ctrl && alt)
            return FALSE;
        ch = CharForKey(static_cast<UINT>(msg->wParam), shift, caps, ctrl);
    }
    if (!ch)
        return FALSE;
    MSG c = *msg;
    c.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    c.wParam = static_cast<WPARAM>(ch);
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        // Put at the front, so the character comes before messages that were already waiting and
        // follows its key directly.
        q->posted.push_front(c);
    }
    return TRUE;
}

// --- Caret ---

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
    if (!IsWindow(hwnd))
        return FALSE;
    // There is a single caret, so the previous one is erased and dropped, whichever window owns
    // it.
    DestroyCaret();
    g_caret.hwnd = hwnd;
    g_caret.bitmap = bitmap;
    // A real bitmap sets the size itself and overrides the width and height passed in.
    if (bitmap && bitmap != reinterpret_cast<HBITMAP>(1)) {
        BITMAP bm{};
        if (GetObjectA(bitmap, sizeof(bm), &bm)) {
            width = bm.bmWidth;
            height = bm.bmHeight;
        }
    }
    // A size of zero or less falls back to the thickness of a window border.
    g_caret.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    g_caret.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
    g_caret.hidden = 1;
    g_caret.drawn = false;
    g_caret.pos = {0, 0};
    return TRUE;
}

BOOL DestroyCaret() {
    if (!g_caret.hwnd)
        return FALSE;
    EraseCaret();
    // The blink time is a setting that outlives the caret, so it is carried over the reset.
    UINT blink = g_caret.blink;
    g_caret = Caret{};
    g_caret.blink = blink;
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    if (!g_caret.hwnd || (hwnd && hwnd != g_caret.hwnd))
        return FALSE;
    // Undoes one HideCaret, and the caret appears only when the count reaches 0. After CreateCaret
    // (1) and HideCaret (2), the first ShowCaret gives 1 and the second 0 and draws. Further calls
    // change nothing.
    if (g_caret.hidden > 0 && --g_caret.hidden == 0 && !g_caret.drawn)
        DrawCaretNow();
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    if (!g_caret.hwnd || (hwnd && hwnd != g_caret.hwnd))
        return FALSE;
    EraseCaret();
    g_caret.hidden++;
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!g_caret.hwnd)
        return FALSE;
    bool wasDrawn = g_caret.drawn;
    // Erased at the old position before the new one is stored, then drawn again only if it was
    // showing.
    EraseCaret();
    g_caret.pos = {x, y};
    if (wasDrawn)
        DrawCaretNow();
    return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
    if (!point)
        return FALSE;
    *point = g_caret.pos;
    return TRUE;
}

UINT GetCaretBlinkTime() {
    return g_caret.blink;
}

BOOL SetCaretBlinkTime(UINT ms) {
    g_caret.blink = ms;
    return TRUE;
}

// --- Cursor position ---

BOOL GetCursorPos(LPPOINT point) {
    if (!point)
        return FALSE;
    *point = State().cursorPos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    CursorMoved({x, y});
    // Moves through the same path as real mouse input, so clipping applies and the window there
    // gets a WM_MOUSEMOVE.
    InjectMouse(WM_MOUSEMOVE, {x, y});
    return TRUE;
}

BOOL ClipCursor(const RECT* rect) {
    UserState& s = State();
    if (!rect) {
        s.cursorClipped = false;
        CursorClipChanged(nullptr);
        return TRUE;
    }
    s.cursorClipped = true;
    s.cursorClip = *rect;
    CursorClipChanged(rect);
    // If the pointer lies outside the new limits, a move to its own position is enough:
    // InjectMouse clamps it to the rectangle stored above.
    POINT p = s.cursorPos;
    if (p.x < rect->left || p.x >= rect->right || p.y < rect->top || p.y >= rect->bottom)
        InjectMouse(WM_MOUSEMOVE, p);
    return TRUE;
}

BOOL GetClipCursor(LPRECT rect) {
    if (!rect)
        return FALSE;
    UserState& s = State();
    // Without a clip the limits are the whole screen.
    if (s.cursorClipped)
        *rect = s.cursorClip;
    else
        *rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
}

// --- Hooks ---

HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // A threadId of 0 means the calling thread here, not all threads. The instance is not used.
    Hook h{reinterpret_cast<HHOOK>(g_nextHook++), type, proc, threadId ? threadId : CurrentThreadId()};
    // Inserted at the front: the newest hook runs first, and CallNextHookEx walks on to older
    // ones.
    g_hooks.insert(g_hooks.begin(), h);
    return h.handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    for (auto it = g_hooks.begin(); it != g_hooks.end(); ++it)
        if (it->handle == hook) {
            g_hooks.erase(it);
            return TRUE;
        }
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    HOOKPROC next = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        auto it =
            std::find_if(g_hooks.begin(), g_hooks.end(), [&](const Hook& h) { return h.handle == hook; });
        // A hook that has been removed no longer has a place in the chain, so nothing is called
        // and the result is 0.
        if (it == g_hooks.end())
            return 0;
        int type = it->type;
        DWORD thread = it->threadId;
        // Continues behind the given hook with the next one of the same type and thread, passing
        // over those of others in between. The call itself is made after the lock is released, so
        // chains may nest.
        for (++it; it != g_hooks.end(); ++it)
            if (it->type == type && it->threadId == thread) {
                next = it->proc;
                break;
            }
    }
    return next ? next(code, wParam, lParam) : 0;
}

BOOL CallMsgFilterA(LPMSG msg, int code) {
    LRESULT r = 0;
    // TRUE only when a hook exists and returned nonzero, meaning that it has dealt with the
    // message.
    return CallHook(WH_MSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg), &r) && r ? TRUE : FALSE;
}
