// Window creation and destruction.

#include <algorithm>
#include <cstring>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Process.h"
#include "platform/user/CrossProcess.h"
#include "platform/user/DialogState.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternal.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

namespace {

// Creates and destroys windows and answers basic questions about their handles. Creation finds the
// class, registers and links the window, then sends the creation messages; each handler may
// destroy the window, so it is looked up again by handle before further use. Destruction runs in
// two passes over the tree: WM_DESTROY from the parent down, then WM_NCDESTROY from the children
// up, with each window freed after its own. The window map, the top-level list and the class
// window counts are shared state changed under the state mutex.
HWND MakeHandle(DWORD serial) {
    // The process id fills the upper 32 bits and the serial the lower: process 7 with serial 0x10
    // gives 0x700000010.
    return reinterpret_cast<HWND>((static_cast<ULONG_PTR>(OwnProcessId()) << 32) | serial);
}

// Tells every ancestor in reach about the creation or end of a child. The walk climbs one parent
// at a time and stops at a window that isn't a child or has WS_EX_NOPARENTNOTIFY, but each message
// names the original window w.
void ParentNotify(Window* w, UINT event) {
    if (!(w->style & WS_CHILD))
        return;
    Window* child = w;
    while (child && (child->style & WS_CHILD) && !(child->exStyle & WS_EX_NOPARENTNOTIFY) && child->parent) {
        Window* p = child->parent;
        SendMessageA(p->hwnd, WM_PARENTNOTIFY, MAKEWPARAM(event, static_cast<WORD>(w->id)),
                     reinterpret_cast<LPARAM>(w->hwnd));
        child = p;
    }
}

// Last step of a window's life: detaches it from the other parts of the window layer, then from
// the shared state. The pointer is taken by value so that the object outlives its removal from the
// map.
void FreeWindow(std::shared_ptr<Window> keep) {
    Window* w = keep.get();
    FreeWindowTimers(w->hwnd);
    CaretWindowDestroyed(w->hwnd);
    WindowDestroyedInput(w);
    DialogWindowDestroyed(w);
    MenuWindowDestroyed(w);
    ReleaseWindowPaintState(w);
    // Must come before the block below, because Unlink locks the same non-recursive mutex.
    Unlink(w);
    UserState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Owner links are raw pointers, so windows still owned by this one would be left pointing
        // at freed memory.
        for (Window* t : s.topLevel)
            if (t->owner == w)
                t->owner = nullptr;
        w->destroyed = true;
        s.windows.erase(reinterpret_cast<ULONG_PTR>(w->hwnd));
        if (w->cls)
            w->cls->liveWindows--;
    }
    bool topLevel = !(w->style & WS_CHILD);
    w->surface.reset();
    if (topLevel)
        PublishTopLevelChange();
}

// Sends WM_DESTROY to the window first and then down its tree. Children are gathered as handles
// after the window's own handler ran, and each is looked up again because a sibling's handler may
// have destroyed it.
void SendDestroy(Window* w) {
    SendMessageA(w->hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> kids;
    for (Window* c : w->children)
        kids.push_back(c->hwnd);
    for (HWND k : kids)
        if (Window* c = Get(k)) {
            // Marks the child so that a DestroyWindow call from one of its handlers returns at
            // once instead of starting a second teardown.
            c->destroying = true;
            SendDestroy(c);
        }
}

// Works from the leaves up, so a parent gets WM_NCDESTROY after its children are gone.
void SendNcDestroy(std::shared_ptr<Window> keep) {
    // FreeWindow removes each child from keep->children, so the recursion needs its own list; the
    // shared pointers also keep the children alive until their turn.
    std::vector<std::shared_ptr<Window>> kids;
    for (Window* c : keep->children)
        if (auto k = Find(c->hwnd))
            kids.push_back(k);
    for (auto& k : kids)
        SendNcDestroy(k);
    SendMessageA(keep->hwnd, WM_NCDESTROY, 0, 0);
    FreeWindow(keep);
}

// The windows of the default cascade for CW_USEDEFAULT positions.
int g_cascade = 0;

} // namespace

// --- Creation and destruction ---

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parentHandle, HMENU menu, HINSTANCE instance, LPVOID param) {
    auto cls = FindClass(className, instance);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Window* parent = nullptr;
    Window* owner = nullptr;
    bool messageOnly = false;
    // A message-only window has neither parent nor owner, and loses the child and visible bits
    // whatever the caller passed.
    if (parentHandle == HWND_MESSAGE) {
        messageOnly = true;
        style &= ~(WS_CHILD | WS_VISIBLE);
        parentHandle = nullptr;
    } else if (parentHandle) {
        Window* p = Get(parentHandle);
        if (!p) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // The same argument means parent for a child and owner for the rest. An owner is raised to
        // its top-level window, so naming a button makes the window around it the owner.
        if (style & WS_CHILD)
            parent = p;
        else
            owner = TopLevelOf(p);
    } else if (style & WS_CHILD) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }

    if (!(style & WS_CHILD)) {
        // With neither WS_CHILD nor WS_POPUP the window is an overlapped one, which gets a caption
        // even if none was asked for.
        if (!(style & WS_POPUP))
            style |= WS_CLIPSIBLINGS | WS_CAPTION;
        int screenW = GetSystemMetrics(SM_CXSCREEN);
        int screenH = GetSystemMetrics(SM_CYSCREEN);
        if (x == CW_USEDEFAULT) {
            int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
            // A default x replaces y as well. If the two metrics add up to 23, the first windows
            // start at 0, 23, 46 and so on to 161, and the ninth is back at 0.
            x = y = step * (g_cascade++ % 8);
        }
        // A default width sets both dimensions to three quarters of the screen: 768 by 576 on a
        // 1024 by 768 screen.
        if (width == CW_USEDEFAULT) {
            width = screenW * 3 / 4;
            height = screenH * 3 / 4;
        }
    } else {
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
            width = height = 0;
    }
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;

    auto win = std::make_shared<Window>();
    Window* w = win.get();
    w->cls = cls;
    // Copied per window, so that a window can be subclassed without touching its class.
    w->proc = cls->proc;
    // The visible bit is held back until the window is complete; ShowWindow near the end makes the
    // change.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->instance = instance;
    w->owner = owner;
    w->messageOnly = messageOnly;
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    w->threadId = CurrentThreadId();
    w->queue = CurrentQueue();
    // For a child, the menu argument is its control id. Other windows use it as a menu, or load
    // the class menu from the instance that registered the class.
    if (style & WS_CHILD)
        w->id = reinterpret_cast<UINT_PTR>(menu);
    else if (menu)
        w->menu = menu;
    else if (cls->menuId || !cls->menuName.empty())
        w->menu =
            LoadMenuA(cls->instance, cls->menuId ? MAKEINTRESOURCE(cls->menuId) : cls->menuName.c_str());
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Drawing the serial, entering the map and counting the class window happen under one
        // lock. From here on a failure has to go through FreeWindow, or the entry and the count
        // would remain.
        w->hwnd = MakeHandle(s.nextSerial++);
        s.windows[reinterpret_cast<ULONG_PTR>(w->hwnd)] = win;
        cls->liveWindows++;
    }
    HWND hwnd = w->hwnd;
    // Children are appended at the bottom of their siblings, other windows go on top. LinkAt locks
    // by itself, so it must stay outside the block above.
    LinkAt(w, parent, !(style & WS_CHILD));

    CREATESTRUCTA cs{
        param,      instance,  menu,   parentHandle, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    if (HasHook(WH_CBT)) {
        CBT_CREATEWNDA cbt{&cs, HWND_TOP};
        LRESULT refuse = 0;
        // A refusal frees the window before it received a single message. Otherwise the hook may
        // have altered the position and size, which are read back from cs.
        if (CallHook(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt),
                     &refuse) &&
            refuse) {
            FreeWindow(win);
            return nullptr;
        }
        x = cs.x;
        y = cs.y;
        width = cs.cx;
        height = cs.cy;
    }
    // Only sizable and overlapped windows ask for tracking limits. The minimum needs WS_THICKFRAME
    // and is applied last, so it wins over a smaller maximum.
    if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
        MINMAXINFO mmi;
        DefaultMinMax(w, &mmi);
        SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (!Get(hwnd))
            return nullptr;
        width = std::min<int>(width, mmi.ptMaxTrackSize.x);
        height = std::min<int>(height, mmi.ptMaxTrackSize.y);
        if (style & WS_THICKFRAME) {
            width = std::max<int>(width, mmi.ptMinTrackSize.x);
            height = std::max<int>(height, mmi.ptMinTrackSize.y);
        }
    }
    w->rect = {x, y, x + width, y + height};
    w->normalRect = w->rect;
    // The client area covers the whole window until WM_NCCALCSIZE has narrowed it.
    w->client = {0, 0, width, height};
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    if (!parent)
        EnsureSurface(w);

    // A zero answer ends creation with WM_NCDESTROY alone, since WM_CREATE was not sent yet. Find
    // guards against a handler that already destroyed the window.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (auto keep = Find(hwnd)) {
            SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
            FreeWindow(keep);
        }
        return nullptr;
    }
    if (!(w = Get(hwnd)))
        return nullptr;
    // The rectangle goes in as the window and comes back as the client area in the same
    // coordinates. A window {100,50,400,250} answered with {104,73,396,246} gives a client of
    // {4,23,296,196}.
    RECT r = w->rect;
    SendMessageA(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    if (!(w = Get(hwnd)))
        return nullptr;
    w->client = {r.left - w->rect.left, r.top - w->rect.top, r.right - w->rect.left, r.bottom - w->rect.top};
    if (w->client.right < w->client.left)
        w->client.right = w->client.left;
    if (w->client.bottom < w->client.top)
        w->client.bottom = w->client.top;

    // By now the window is fully set up, so refusal takes the regular path through DestroyWindow.
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!(w = Get(hwnd)))
        return nullptr;
    if (style & WS_CHILD)
        SendSizeAndMove(w);
    if ((w = Get(hwnd)) && (style & WS_VISIBLE)) {
        // For windows other than children, the minimised and maximised bits become a show command
        // and are cleared first, leaving it to ShowWindow to bring about that state.
        int cmd = SW_SHOW;
        if (!(style & WS_CHILD)) {
            if (style & WS_MINIMIZE)
                cmd = SW_SHOWMINIMIZED;
            else if (style & WS_MAXIMIZE)
                cmd = SW_SHOWMAXIMIZED;
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        }
        ShowWindow(hwnd, cmd);
    }
    if ((w = Get(hwnd)))
        ParentNotify(w, WM_CREATE);
    if (!(w = Get(hwnd)))
        return nullptr;
    if (!parent)
        PublishTopLevelChange();
    return hwnd;
}

// Only the creating thread may destroy a window. After the hook agreed, the window is hidden, its
// owned windows are destroyed, focus and capture move away, and only then do the two message
// passes run.
BOOL DestroyWindow(HWND hwnd) {
    std::shared_ptr<Window> keep = Find(hwnd);
    if (!keep) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Window* w = keep.get();
    if (w->threadId != CurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A handler may call this again for a window already on its way out; that counts as success
    // and does nothing.
    if (w->destroying)
        return TRUE;
    if (HasHook(WH_CBT)) {
        LRESULT refuse = 0;
        if (CallHook(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0, &refuse) && refuse)
            return FALSE;
    }
    // Set before the first message goes out, so that nested calls stop at the test above.
    w->destroying = true;
    ParentNotify(w, WM_DESTROY);
    if (w->style & WS_VISIBLE) {
        if (w->style & WS_CHILD)
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        else
            ShowWindow(hwnd, SW_HIDE);
    }
    // Owned windows go first.
    std::vector<HWND> owned;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (Window* t : s.topLevel)
            if (t->owner == w && !t->destroying)
                owned.push_back(t->hwnd);
    }
    // Runs outside the lock, since each call takes the mutex and edits the top-level list. A
    // handle that has become invalid in the meantime simply fails its lookup.
    for (HWND o : owned)
        DestroyWindow(o);

    UserState& s = State();
    // Focus leaves the window and its descendants before WM_DESTROY; it goes to the parent unless
    // that is being destroyed too.
    if (Window* f = Get(s.focus))
        if (f == w || IsDescendant(w, f))
            SetFocus(w->parent && !w->parent->destroying ? w->parent->hwnd : nullptr);
    if (Window* c = Get(s.capture))
        if (c == w || IsDescendant(w, c))
            ReleaseCapture();
    SendDestroy(w);
    // Children are left out because their menu argument was stored as an id. The menu lasts
    // through WM_DESTROY, so handlers can still use it.
    if (!(w->style & WS_CHILD) && w->menu) {
        DestroyMenu(w->menu);
        w->menu = nullptr;
    }
    if (s.active == hwnd) {
        // Activation moves to the owner, or to the next visible window.
        Window* next = w->owner && !w->owner->destroying ? w->owner : nullptr;
        if (!next)
            next = NextWindowToActivate(w, w->threadId);
        ActivateWindow(next, WA_ACTIVE);
        // If activation didn't move elsewhere, the handle must not stay recorded as the active
        // window.
        if (s.active == hwnd)
            s.active = nullptr;
    }
    SendNcDestroy(keep);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    if (IsForeign(hwnd)) {
        RemoteWindow info;
        return RemoteWindowInfo(hwnd, &info) ? TRUE : FALSE;
    }
    return Find(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    if (IsForeign(hwnd)) {
        RemoteWindow info;
        if (!RemoteWindowInfo(hwnd, &info))
            return 0;
        if (processId)
            *processId = info.pid;
        // For a window of another process the result is a fixed 1: it signals success but does not
        // identify a thread.
        return 1;
    }
    Window* w = Get(hwnd);
    if (!w)
        return 0;
    if (processId)
        *processId = GetCurrentProcessId();
    return w->threadId;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null procedure yields 0. Otherwise the call is direct, with no lookup of the window.
    if (!proc)
        return 0;
    return proc(hwnd, message, wParam, lParam);
}
