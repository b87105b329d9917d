// Window state: showing, hiding, minimising, maximising and enabling.

#include <algorithm>
#include <cstring>

#include "platform/kernel/Errors.h"
#include "platform/user/CrossProcess.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternal.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

namespace kn::user {

// Shows, hides, minimises, maximises, enables and disables windows, and answers queries about
// those states. ShowWindow is the centre: it works out new style bits and a target rectangle,
// announces a change of visibility, then lets SetWindowPos apply the result. The popup, icon and
// close functions all go through it. A message handler may destroy the window, so a Window pointer
// is looked up again from its handle after several of the sends. SendSizeAndMove clears needSize
// first, then reports the client size and position to a window still waiting for them when it is
// shown.
void SendSizeAndMove(Window* w) {
    w->needSize = false;
    WPARAM kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                  : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                             : SIZE_RESTORED;
    SendMessageA(w->hwnd, WM_SIZE, kind,
                 MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
    SendMessageA(w->hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
}

// Climbs from the window itself through its parents, so one hidden or destroyed ancestor is enough
// for false. A null window gives true, which is why IsWindowVisible checks the pointer first.
bool IsReallyVisible(Window* w) {
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE) || w->destroyed)
            return false;
    return true;
}

void SendShowSequence(Window* w, int command) {
    ShowWindow(w->hwnd, command);
}

} // namespace kn::user

// --- State ---

BOOL ShowWindow(HWND hwnd, int command) {
    if (IsForeign(hwnd))
        return RemoteShow(hwnd, command) ? TRUE : FALSE;
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    bool child = (w->style & WS_CHILD) != 0;
    if (command == SW_HIDE) {
        // The result is the earlier visibility, not success: hiding a hidden window returns FALSE
        // and sends nothing.
        if (!wasVisible)
            return FALSE;
        SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
        if (!(w = Get(hwnd)))
            return TRUE;
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        UserState& s = State();
        // Focus must not stay inside a hidden window. A child hands it to its parent, a top-level
        // window drops it.
        if (Window* f = Get(s.focus))
            if (f == w || IsDescendant(w, f))
                SetFocus(child && w->parent ? w->parent->hwnd : nullptr);
        // A hidden active window passes activation to its visible owner, or else to whatever
        // NextWindowToActivate picks.
        if (!child && s.active == hwnd) {
            Window* next = w->owner && (w->owner->style & WS_VISIBLE) ? w->owner : nullptr;
            if (!next)
                next = NextWindowToActivate(w, 0);
            ActivateWindow(next, WA_ACTIVE);
        }
        return TRUE;
    }

    RECT target = w->rect;
    DWORD newStyle = w->style;
    bool changeSize = false;
    // SW_SHOWMINIMIZED is not in this list, so it does activate at first; the check after
    // SetWindowPos then takes activation away again.
    bool activate = !child && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                    command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE && command != SW_FORCEMINIMIZE;
    switch (command) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        if (!(w->style & WS_MINIMIZE)) {
            // normalRect is taken only from the normal state. A maximised window saved it earlier,
            // and saving again here would make SW_RESTORE return to the maximised size.
            if (!(w->style & WS_MAXIMIZE))
                w->normalRect = w->rect;
            newStyle = (newStyle | WS_MINIMIZE) & ~WS_MAXIMIZE;
            int cw = GetSystemMetrics(SM_CXMINIMIZED), ch = GetSystemMetrics(SM_CYMINIMIZED);
            // A child goes to the bottom left of its parent: with a client height of 400 and ch 24
            // it spans 376 to 400. Other windows are parked far off screen.
            if (child && w->parent)
                target = {0, w->parent->client.bottom - w->parent->client.top - ch, cw,
                          w->parent->client.bottom - w->parent->client.top};
            else
                target = {-32000, -32000, -32000 + cw, -32000 + ch};
            changeSize = true;
        }
        break;
    case SW_MAXIMIZE:
        if (!(w->style & WS_MAXIMIZE)) {
            if (!(w->style & WS_MINIMIZE))
                w->normalRect = w->rect;
            newStyle = (newStyle | WS_MAXIMIZE) & ~WS_MINIMIZE;
            if (child && w->parent) {
                RECT in{};
                NonClientInsets(w->style, w->exStyle, false, &in);
                // The frame is pushed outside the parent, so that the child's own client area
                // fills it. With insets of 4 and a parent 300 wide, it runs from -4 to 304.
                target = {-in.left, -in.top, w->parent->client.right - w->parent->client.left + in.right,
                          w->parent->client.bottom - w->parent->client.top + in.bottom};
            } else {
                MINMAXINFO mmi;
                DefaultMinMax(w, &mmi);
                // The window may change the defaults in mmi before the target is built from
                // position plus size.
                SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
                if (!(w = Get(hwnd)))
                    return FALSE;
                target = {mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                          mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
            }
            changeSize = true;
        }
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
            newStyle &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            // Both bits go together, so a window minimised from the maximised state returns
            // straight to its normal rectangle.
            target = w->normalRect;
            changeSize = true;
        }
        break;
    default:
        break;
    }
    if (!wasVisible) {
        SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = Get(hwnd)))
            return FALSE;
    }
    // Stored before the move, so that handlers run by it, and SendSizeAndMove below, see the new
    // state.
    w->style = newStyle;
    UINT flags = SWP_SHOWWINDOW;
    // Without a size change the target is ignored. With one, the frame must be worked out anew for
    // the changed style.
    if (!changeSize)
        flags |= SWP_NOMOVE | SWP_NOSIZE;
    else
        flags |= SWP_FRAMECHANGED;
    if (!activate)
        flags |= SWP_NOACTIVATE | SWP_NOZORDER;
    SetWindowPos(hwnd, HWND_TOP, target.left, target.top, target.right - target.left,
                 target.bottom - target.top, flags);
    if (!(w = Get(hwnd)))
        return wasVisible;
    if (!child && (newStyle & WS_MINIMIZE) && State().active == hwnd)
        ActivateWindow(nullptr, WA_ACTIVE);
    if ((w = Get(hwnd)) && w->needSize)
        SendSizeAndMove(w);
    return wasVisible ? TRUE : FALSE;
}

BOOL ShowOwnedPopups(HWND hwnd, BOOL show) {
    Window* w = Get(hwnd);
    if (!w)
        return FALSE;
    // Handles are collected under the lock and shown after it is released, because ShowWindow runs
    // handlers that could need the same mutex or change the list.
    std::vector<HWND> owned;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (Window* t : s.topLevel)
            if (t->owner == w && (t->style & WS_POPUP))
                owned.push_back(t->hwnd);
    }
    for (HWND o : owned)
        ShowWindow(o, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    return TRUE;
}

BOOL IsWindowVisible(HWND hwnd) {
    if (IsForeign(hwnd)) {
        RemoteWindow info;
        // A foreign window is judged by its own style bit alone; its parents are not looked at.
        return RemoteWindowInfo(hwnd, &info) && (info.style & WS_VISIBLE) ? TRUE : FALSE;
    }
    Window* w = Get(hwnd);
    return w && IsReallyVisible(w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    if (IsForeign(hwnd)) {
        RemoteWindow info;
        return RemoteWindowInfo(hwnd, &info) && (info.style & WS_MINIMIZE) ? TRUE : FALSE;
    }
    Window* w = Get(hwnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    Window* w = Get(hwnd);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL OpenIcon(HWND hwnd) {
    // The comma operator drops ShowWindow's result, which tells of visibility, and returns TRUE
    // for any iconic window.
    return IsIconic(hwnd) ? ShowWindow(hwnd, SW_RESTORE), TRUE : FALSE;
}

BOOL CloseWindow(HWND hwnd) {
    if (!Get(hwnd))
        return FALSE;
    ShowWindow(hwnd, SW_MINIMIZE);
    return TRUE;
}

// Returns whether the window was disabled before, so FALSE can mean either enabled or not found.
// Asking for the present state sends no message.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        SendMessageA(hwnd, WM_ENABLE, TRUE, 0);
    } else if (!enable && !wasDisabled) {
        // Sent while the window is still enabled, so that it can end a drag or menu before input
        // stops.
        SendMessageA(hwnd, WM_CANCELMODE, 0, 0);
        if (!(w = Get(hwnd)))
            return wasDisabled;
        w->style |= WS_DISABLED;
        UserState& s = State();
        if (Window* f = Get(s.focus))
            if (f == w || IsDescendant(w, f))
                SetFocus(nullptr);
        if (s.capture == hwnd)
            ReleaseCapture();
        SendMessageA(hwnd, WM_ENABLE, FALSE, 0);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = Get(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsWindowUnicode(HWND) {
    return FALSE;
}
