// Window geometry and z-order: rectangles, positions, coordinates,
// placement and hit testing.

#include <algorithm>
#include <vector>
#include <cstring>

#include "platform/kernel/Errors.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternal.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

// Flags the window layer adds to WINDOWPOS when the client area kept its
// size or its place, as the platform does.
#define SWP_NOCLIENTSIZE 0x0800
#define SWP_NOCLIENTMOVE 0x1000

namespace kn::user {

// Gives the list that holds the window, ordered from topmost to bottom. It returns a reference and
// takes no lock, so a caller that edits the list must hold the state mutex.
std::vector<Window*>& Siblings(Window* w) {
    return w->parent ? w->parent->children : State().topLevel;
}

// Takes the window out of its list but leaves w->parent set, which lets SetWindowPos link it again
// under the same parent. A window that isn't in the list changes nothing.
void Unlink(Window* w) {
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto& list = w->parent ? w->parent->children : s.topLevel;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// Inserts a window at the top or bottom of its new siblings. It doesn't look for an existing
// entry, so a window that is already linked must go through Unlink first.
void LinkAt(Window* w, Window* parent, bool top) {
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    w->parent = parent;
    auto& list = parent ? parent->children : s.topLevel;
    if (top) {
        // Topmost windows stay above the others.
        auto pos = list.begin();
        // With topmost windows T1 and T2 ahead of A, a normal window B lands third: T1, T2, B, A.
        // A topmost window goes to the very front.
        if (!parent && !(w->exStyle & WS_EX_TOPMOST))
            while (pos != list.end() && ((*pos)->exStyle & WS_EX_TOPMOST))
                ++pos;
        pos = list.insert(pos, w);
        // Windows it owns stay above it, in their order.
        if (!parent) {
            // Follows the whole owner chain, so windows owned through another owned window count
            // as well.
            auto ownedBy = [w](Window* o) {
                for (Window* up = o->owner; up; up = up->owner)
                    if (up == w)
                        return true;
                return false;
            };
            // Collected before removal, which keeps their order. Raising A in O, X, A first gives
            // A, O, X; with O owned by A, it is then put back in front: O, A, X.
            std::vector<Window*> owned;
            for (Window* o : list)
                if (o != w && ownedBy(o))
                    owned.push_back(o);
            if (!owned.empty()) {
                list.erase(std::remove_if(list.begin(), list.end(), ownedBy), list.end());
                list.insert(std::find(list.begin(), list.end(), w), owned.begin(), owned.end());
            }
        }
    } else {
        list.push_back(w);
    }
}

// Supplies the limits that a window may then adjust in WM_GETMINMAXINFO. With a work area of 1024
// by 740 at the origin and a frame of 4, the maximised size is 1032 by 748 at -4,-4.
void DefaultMinMax(Window* w, MINMAXINFO* mmi) {
    std::memset(mmi, 0, sizeof(*mmi));
    // A maximised window fills the work area, its frame just outside it and
    // its caption inside.
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT in{};
    NonClientInsets(w->style, w->exStyle, false, &in);
    int frame = in.bottom; // the border alone, the same on every side
    mmi->ptMaxSize = {work.right - work.left + 2 * frame, work.bottom - work.top + 2 * frame};
    mmi->ptMaxPosition = {work.left - frame, work.top - frame};
    mmi->ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi->ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
}

// Calls itself through ClientOriginOnScreen, one level per parent, because a child's rect is
// relative to its parent's client area. A top-level window at 100,50 with its client at 4,23 puts
// a child at 10,10 on screen position 114,83.
POINT WindowOriginOnScreen(Window* w) {
    POINT p{w->rect.left, w->rect.top};
    if (w->parent) {
        POINT o = ClientOriginOnScreen(w->parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

POINT ClientOriginOnScreen(Window* w) {
    POINT p = WindowOriginOnScreen(w);
    return {p.x + w->client.left, p.y + w->client.top};
}

// The same climb as for the screen, but it ends at 0,0 in the top-level window: positions count
// from that window's corner, wherever it stands on the screen.
POINT WindowOriginInSurface(Window* w) {
    if (!w->parent)
        return {0, 0};
    POINT o = ClientOriginInSurface(w->parent);
    return {o.x + w->rect.left, o.y + w->rect.top};
}

POINT ClientOriginInSurface(Window* w) {
    POINT p = WindowOriginInSurface(w);
    return {p.x + w->client.left, p.y + w->client.top};
}

// Works out how far the frame reaches in from each side. Only one of the three main borders
// applies, the sizing frame before the dialog frame before the thin line; edge styles add to it,
// and caption and menu add to the top alone.
void NonClientInsets(DWORD style, DWORD exStyle, bool hasMenu, RECT* in) {
    int border = 0;
    if (style & WS_THICKFRAME)
        border = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        border = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        border = GetSystemMetrics(SM_CXBORDER);
    if (exStyle & WS_EX_CLIENTEDGE)
        border += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE)
        border += GetSystemMetrics(SM_CXBORDER);
    in->left = in->right = in->top = in->bottom = border;
    // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so both must be set. Testing for
    // either would give a caption to every plainly bordered window.
    if ((style & WS_CAPTION) == WS_CAPTION)
        in->top +=
            (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    if (hasMenu)
        in->top += GetSystemMetrics(SM_CYMENU);
}

} // namespace kn::user

// --- Geometry ---

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    Window* w = Get(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The stored rect is relative to the parent for a child, so only its size is used and the
    // corner comes from the climb to the screen.
    POINT o = WindowOriginOnScreen(w);
    *rect = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    Window* w = Get(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

BOOL GetWindowInfo(HWND hwnd, PWINDOWINFO info) {
    Window* w = Get(hwnd);
    if (!w || !info)
        return FALSE;
    GetWindowRect(hwnd, &info->rcWindow);
    POINT c = ClientOriginOnScreen(w);
    // The client area in screen coordinates, unlike GetClientRect, whose result starts at 0,0.
    info->rcClient = {c.x, c.y, c.x + w->client.right - w->client.left,
                      c.y + w->client.bottom - w->client.top};
    info->dwStyle = w->style;
    info->dwExStyle = w->exStyle;
    info->dwWindowStatus = State().active == hwnd ? 1 : 0;
    info->cxWindowBorders = static_cast<UINT>(w->client.left);
    info->cyWindowBorders = static_cast<UINT>(w->rect.right - w->rect.left - w->client.right);
    info->atomWindowType = w->cls->atom;
    info->wCreatorVersion = 0x0400;
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Central path for moving, sizing, reordering, showing and hiding. The request is offered to the
// window, then geometry, client area, z-order and visibility are updated, then painting and
// activation follow, and WM_WINDOWPOSCHANGED reports the outcome. Handlers can destroy the window
// at several points, so it is looked up again after them.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    WINDOWPOS wp{hwnd, insertAfter, x, y, width, height, flags};
    // Position and size arguments are ignored under these flags and replaced by the current
    // values, so handlers see real numbers.
    if (flags & SWP_NOMOVE) {
        wp.x = w->rect.left;
        wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = w->rect.right - w->rect.left;
        wp.cy = w->rect.bottom - w->rect.top;
    }
    bool visible = (w->style & WS_VISIBLE) != 0;
    // Showing a visible window or hiding a hidden one is dropped from wp.flags, so later steps
    // there see only real changes. The caller's flags stay untouched for the other tests.
    if ((flags & SWP_SHOWWINDOW) && visible)
        wp.flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !visible)
        wp.flags &= ~SWP_HIDEWINDOW;
    if (!(flags & SWP_NOSENDCHANGING)) {
        // Handlers may edit wp, so the steps below take position, size and order from it and not
        // from the arguments.
        SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (!(w = Get(hwnd)))
            return FALSE;
    }
    if (wp.cx < 0)
        wp.cx = 0;
    if (wp.cy < 0)
        wp.cy = 0;
    RECT oldRect = w->rect;
    RECT oldClient = w->client;
    RECT newRect{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    // Compared after the handler had its say; what turns out unchanged is marked in the flags that
    // WM_WINDOWPOSCHANGED carries.
    bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
                 (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
    if (!moved)
        wp.flags |= SWP_NOMOVE;
    if (!sized)
        wp.flags |= SWP_NOSIZE;
    // Stored before WM_NCCALCSIZE goes out, so a handler that asks for the window's size gets the
    // new one.
    w->rect = newRect;
    if (sized || (wp.flags & SWP_FRAMECHANGED) || moved) {
        NCCALCSIZE_PARAMS params{};
        // The handler receives the new window, the old window and the old client area in the
        // parent's coordinates, and returns the new client area in the first slot.
        params.rgrc[0] = newRect;
        params.rgrc[1] = oldRect;
        params.rgrc[2] = {oldRect.left + oldClient.left, oldRect.top + oldClient.top,
                          oldRect.left + oldClient.right, oldRect.top + oldClient.bottom};
        params.lppos = &wp;
        SendMessageA(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
        if (!(w = Get(hwnd)))
            return FALSE;
        RECT c = params.rgrc[0];
        w->client = {c.left - newRect.left, c.top - newRect.top, c.right - newRect.left,
                     c.bottom - newRect.top};
        // A window smaller than its frame would give a negative client size; it is cut to zero.
        if (w->client.right < w->client.left)
            w->client.right = w->client.left;
        if (w->client.bottom < w->client.top)
            w->client.bottom = w->client.top;
    }
    if (w->client.right - w->client.left == oldClient.right - oldClient.left &&
        w->client.bottom - w->client.top == oldClient.bottom - oldClient.top)
        wp.flags |= SWP_NOCLIENTSIZE;
    // Compares the client corner in the parent's coordinates. Dragging only the right edge keeps
    // this corner, so SWP_NOCLIENTMOVE is set while SWP_NOCLIENTSIZE is not.
    if (newRect.left + w->client.left == oldRect.left + oldClient.left &&
        newRect.top + w->client.top == oldRect.top + oldClient.top)
        wp.flags |= SWP_NOCLIENTMOVE;
    if (!(wp.flags & SWP_NOZORDER) && !w->messageOnly) {
        HWND after = wp.hwndInsertAfter;
        if (after == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else if (after == HWND_NOTOPMOST)
            w->exStyle &= ~WS_EX_TOPMOST;
        // The special values are not windows and must not be looked up as handles.
        Window* afterWin =
            (after == HWND_TOP || after == HWND_BOTTOM || after == HWND_TOPMOST || after == HWND_NOTOPMOST)
                ? nullptr
                : Get(after);
        if (after == HWND_BOTTOM || afterWin) {
            // Places the window directly behind afterWin: moving C after A in A, B, C gives A, C,
            // B. HWND_BOTTOM, or a window that isn't a sibling, puts it at the end. The list is
            // edited in place because Unlink and LinkAt would lock the held mutex again.
            UserState& s = State();
            std::lock_guard<std::mutex> lock(s.mutex);
            auto& list = Siblings(w);
            list.erase(std::remove(list.begin(), list.end(), w), list.end());
            auto pos = afterWin ? std::find(list.begin(), list.end(), afterWin) : list.end();
            if (pos != list.end())
                ++pos;
            list.insert(pos, w);
        } else if (after != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-4))) {
            // The topmost bit was updated above, so LinkAt finds the right group. A window leaving
            // the topmost state thus lands just below the remaining topmost ones.
            Unlink(w);
            LinkAt(w, w->parent, true);
        }
    }
    if (wp.flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW)
        w->style &= ~WS_VISIBLE;
    if (!w->parent && sized)
        EnsureSurface(w);

    bool redraw = !(flags & SWP_NOREDRAW);
    // The parent must repaint what the old rectangle covered. The earlier visibility is used
    // because the style bit is already cleared when the window is being hidden.
    if (redraw && w->parent && (visible || (wp.flags & SWP_HIDEWINDOW)) &&
        (moved || sized || (wp.flags & SWP_HIDEWINDOW)))
        InvalidateParentArea(w, oldRect);
    bool repaint = redraw && (w->style & WS_VISIBLE) &&
                   ((wp.flags & SWP_SHOWWINDOW) || moved || sized || (wp.flags & SWP_FRAMECHANGED));
    if (repaint)
        InvalidateWholeWindow(w, true, true);
    else if ((wp.flags & SWP_FRAMECHANGED) && (w->style & WS_VISIBLE))
        w->ncPaint = true;

    // Only a visible, enabled window without a parent is activated, and message-only or
    // WS_EX_NOACTIVATE windows are left out.
    if (!(flags & SWP_NOACTIVATE) && !w->parent && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) &&
        !(w->exStyle & WS_EX_NOACTIVATE) && !w->messageOnly) {
        ActivateWindow(w, WA_ACTIVE);
        if (!(w = Get(hwnd)))
            return FALSE;
    }

    // The frame and the background are drawn before the change is told;
    // the client area follows with WM_PAINT.
    if (repaint && !(flags & SWP_DEFERERASE) && IsReallyVisible(w)) {
        RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_ALLCHILDREN);
        if (!(w = Get(hwnd)))
            return FALSE;
    }
    // Activation and drawing may have run handlers that moved the window again, so the report
    // takes the current values.
    wp.x = w->rect.left;
    wp.y = w->rect.top;
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if ((w = Get(hwnd)) && !w->parent)
        PublishTopLevelChange();
    return TRUE;
}

namespace {
// The queue behind an HDWP: requests are kept in the order they came until EndDeferWindowPos
// applies them.
struct DeferredPositions {
    std::vector<WINDOWPOS> positions;
};
} // namespace

HDWP BeginDeferWindowPos(int count) {
    auto* d = new DeferredPositions;
    // The count is only a hint for memory, capped at 1024 so that a huge number doesn't reserve
    // much. The list still grows beyond it.
    if (count > 0)
        d->positions.reserve(static_cast<size_t>(std::min(count, 1024)));
    return d;
}

HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    auto* d = static_cast<DeferredPositions*>(info);
    if (!d || !Get(hwnd))
        return nullptr;
    // Only recorded here; the window neither moves nor gets a message until the end call.
    d->positions.push_back({hwnd, insertAfter, x, y, width, height, flags});
    return info;
}

BOOL EndDeferWindowPos(HDWP info) {
    auto* d = static_cast<DeferredPositions*>(info);
    if (!d)
        return FALSE;
    // Each entry is a full SetWindowPos with its own messages, so a later window moves after the
    // handlers of earlier ones ran. A window destroyed in between fails its lookup and the rest go
    // on.
    for (const WINDOWPOS& p : d->positions)
        SetWindowPos(p.hwnd, p.hwndInsertAfter, p.x, p.y, p.cx, p.cy, p.flags);
    // The handle is used up by this call and must not be passed on again.
    delete d;
    return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
    // SWP_NOACTIVATE is left out, so a visible top-level window is normally activated as well as
    // raised.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    Window* w = Get(hwnd);
    if (!w || !point)
        return FALSE;
    // The client corner on screen is the whole difference between the two systems, so
    // ScreenToClient undoes this by subtracting it.
    POINT o = ClientOriginOnScreen(w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    Window* w = Get(hwnd);
    if (!w || !point)
        return FALSE;
    POINT o = ClientOriginOnScreen(w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// Shifts points between two client areas; a null window stands for the screen with origin 0,0.
// From a client at 100,50 to one at 30,20 each point gains 70,30.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if (from) {
        Window* w = Get(from);
        if (!w)
            return 0;
        a = ClientOriginOnScreen(w);
    }
    if (to) {
        Window* w = Get(to);
        if (!w)
            return 0;
        b = ClientOriginOnScreen(w);
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The shift is packed as two 16-bit halves. Zero comes back both for a bad window and for two
    // areas with the same origin.
    return MAKELONG(dx, dy);
}

// The reverse of taking the client out of a window: grows a wanted client rectangle by the frame.
// With a border of 4 and a caption of 19, {0,0,200,100} becomes {-4,-23,204,104}.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect)
        return FALSE;
    RECT in{};
    NonClientInsets(style, exStyle, menu != FALSE, &in);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    Window* w = Get(hwnd);
    if (!w || !placement)
        return FALSE;
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = 0;
    // Minimised is tested first, so a window with both bits is reported as minimised.
    placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                         : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                    : SW_SHOWNORMAL;
    placement->ptMinPosition = {-1, -1};
    placement->ptMaxPosition = {-1, -1};
    // While minimised or maximised, rect doesn't describe the normal place, so the saved
    // normalRect is given.
    placement->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    Window* w = Get(hwnd);
    if (!w || !placement)
        return FALSE;
    const RECT& r = placement->rcNormalPosition;
    // A minimised or maximised window only has its normal rectangle noted, without moving now. The
    // show command that follows is applied either way.
    if (w->style & (WS_MINIMIZE | WS_MAXIMIZE))
        w->normalRect = r;
    else
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, static_cast<int>(placement->showCmd));
    return TRUE;
}

// Looks at direct children only, with the point in the parent's client coordinates. A point
// outside gives null; one inside that hits no child gives the parent itself.
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
    Window* p = Get(parent);
    if (!p)
        return nullptr;
    if (point.x < 0 || point.y < 0 || point.x >= p->client.right - p->client.left ||
        point.y >= p->client.bottom - p->client.top)
        return nullptr;
    // The list runs from the top, so the first hit is the child in front. Child rects share the
    // point's coordinates and need no conversion.
    for (Window* c : p->children) {
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED))
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT))
            continue;
        if (PtInRect(&c->rect, point))
            return c->hwnd;
    }
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
    return ChildWindowFromPointEx(parent, point, CWP_ALL);
}

HWND WindowFromPoint(POINT point) {
    // The list is copied under the lock so that the search itself runs without holding it.
    std::vector<Window*> tops;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        tops = s.topLevel;
    }
    for (Window* t : tops) {
        if (!(t->style & WS_VISIBLE) || t->destroyed || t->messageOnly)
            continue;
        if (!PtInRect(&t->rect, point))
            continue;
        Window* w = t;
        // Goes down one level at a time, restating the screen point in the current window's client
        // coordinates. Disabled and hidden children are passed over, so a point on a disabled
        // button yields whatever lies behind it, or the parent.
        for (;;) {
            POINT c = ClientOriginOnScreen(w);
            POINT local{point.x - c.x, point.y - c.y};
            Window* hit = nullptr;
            for (Window* k : w->children)
                if ((k->style & WS_VISIBLE) && !(k->style & WS_DISABLED) && PtInRect(&k->rect, local)) {
                    hit = k;
                    break;
                }
            if (!hit)
                break;
            w = hit;
        }
        return w->hwnd;
    }
    return nullptr;
}
