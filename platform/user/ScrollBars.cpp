// The scroll bars of windows (WS_HSCROLL, WS_VSCROLL) and the scroll bar
// functions, which address a scroll bar control with SB_CTL.

#include <algorithm>

#include "platform/gdi/DeviceContext.h"
#include "platform/kernel/Errors.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Timers.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"
#include "platform/user/controls/ScrollBarCore.h"

using namespace kn::user;

namespace {

// The repeat timer of a held window bar; a timer procedure handles it, so the
// window never sees it.
constexpr UINT_PTR kBarRepeatTimer = 0xFFF0;

// Anything but SB_VERT counts as horizontal, so the caller must have settled on one of the two
// bars already.
DWORD StyleBit(int bar) {
    return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
}

// Creates the data on first use. GetScrollInfo relies on this: a null `scrollBars` means that the
// window never had bars.
WindowScrollBars& BarsOf(Window* w) {
    if (!w->scrollBars)
        w->scrollBars = std::make_shared<WindowScrollBars>();
    return *w->scrollBars;
}

// The bar's rectangle in window coordinates (empty when it is not shown).
RECT BarRect(Window* w, int bar) {
    NonClientParts nc;
    // Only the window's width and height are passed in, so the result is relative to its top left
    // corner and not to the screen.
    ComputeNonClient(w, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top, &nc);
    return bar == SB_VERT ? nc.vscroll : nc.hscroll;
}

bool BarEnabled(Window* w, int bar) {
    const ScrollBarData& d = BarsOf(w).bar[bar];
    // `disabledNoScroll` is set by SetScrollInfo for a bar that has nothing to scroll but must
    // stay visible.
    return !(w->style & WS_DISABLED) && !d.disabledNoScroll;
}

void RedrawBars(Window* w) {
    if (!IsReallyVisible(w))
        return;
    HDC dc = GetWindowDC(w->hwnd);
    if (!dc)
        return;
    PaintWindowScrollBars(w, dc);
    ReleaseDC(w->hwnd, dc);
}

// Shows or hides a window's bar, recomputing its client area.
void SetBarShown(Window* w, int bar, bool show) {
    DWORD bit = StyleBit(bar);
    if (((w->style & bit) != 0) == show)
        return;
    if (show)
        w->style |= bit;
    else
        w->style &= ~bit;
    // SWP_FRAMECHANGED has the frame computed again, which sends messages to the window. Their
    // handlers may destroy it, so callers look the window up again before using it.
    SetWindowPos(w->hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Called by the tracker with the window and bar as context. The position is cut to 16 bits, so
// 70000 arrives as 4464; a null lParam tells the window that its own bar is meant and not a
// control.
void Report(void* context, WORD code, int pos) {
    auto* target = static_cast<std::pair<HWND, int>*>(context);
    SendMessageA(target->first, target->second == SB_VERT ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
}

void Repaint(void* context) {
    auto* target = static_cast<std::pair<HWND, int>*>(context);
    // Looked up by handle, because a message sent by Report may have destroyed the window.
    if (Window* w = Get(target->first))
        RedrawBars(w);
}

// The target lives beside the tracker because the tracker's context points at it; both have to
// last as long as the tracking call.
struct Tracking {
    ScrollTracker tracker;
    std::pair<HWND, int> target;
};

// Leaves the context unset: the result is returned by value, so the caller points it at the target
// in its own copy.
Tracking TrackerOf(Window* w, int bar) {
    Tracking t;
    t.target = {w->hwnd, bar};
    t.tracker.bar = BarRect(w, bar);
    t.tracker.vertical = bar == SB_VERT;
    t.tracker.enabled = BarEnabled(w, bar);
    t.tracker.report = Report;
    t.tracker.repaint = Repaint;
    return t;
}

void EndTracking(Window* w) {
    WindowScrollBars& bars = BarsOf(w);
    int bar = bars.tracking;
    if (bar < 0)
        return;
    // Cleared before the capture is released, because that sends WM_CAPTURECHANGED. Should its
    // handling lead back here, the second call finds -1 and returns.
    bars.tracking = -1;
    KillTimer(w->hwnd, kBarRepeatTimer);
    HWND hwnd = w->hwnd;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    // The messages above may have destroyed the window.
    if (!(w = Get(hwnd)))
        return;
    Tracking t = TrackerOf(w, bar);
    t.tracker.context = &t.target;
    ScrollTrackRelease(w->scrollBars->bar[bar], t.tracker);
}

void CALLBACK RepeatTimer(HWND hwnd, UINT, UINT_PTR, DWORD) {
    Window* w = Get(hwnd);
    // A tick that comes after the hold has ended stops the timer itself.
    if (!w || !w->scrollBars || w->scrollBars->tracking < 0) {
        KillTimer(hwnd, kBarRepeatTimer);
        return;
    }
    // The same id replaces the running timer: the first tick came after the longer
    // kScrollRepeatDelay, the following ones come at kScrollRepeatRate. It is set before the
    // repeat reports to the program, which may destroy the window.
    SetTimer(hwnd, kBarRepeatTimer, kScrollRepeatRate, RepeatTimer);
    int bar = w->scrollBars->tracking;
    Tracking t = TrackerOf(w, bar);
    t.tracker.context = &t.target;
    ScrollTrackRepeat(w->scrollBars->bar[bar], t.tracker);
}

// Sets the last error for the caller. SB_CTL and SB_BOTH are refused here, so functions that
// support them handle them without this check.
bool ValidBar(Window* w, int bar) {
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (bar != SB_HORZ && bar != SB_VERT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

} // namespace

namespace kn::user {

void PaintWindowScrollBars(Window* w, HDC dc) {
    for (int bar : {SB_HORZ, SB_VERT}) {
        RECT r = BarRect(w, bar);
        if (IsRectEmpty(&r))
            continue;
        PaintScrollBar(dc, r, bar == SB_VERT, BarsOf(w).bar[bar], BarEnabled(w, bar), nullptr);
    }
    RECT v = BarRect(w, SB_VERT), h = BarRect(w, SB_HORZ);
    // With both bars shown, the square where they meet belongs to neither. A vertical bar at
    // 180,0,196,184 and a horizontal one at 0,184,180,200 leave 180,184,196,200 to fill.
    if (!IsRectEmpty(&v) && !IsRectEmpty(&h)) {
        RECT corner{v.left, h.top, v.right, h.bottom};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
}

void PressWindowScrollBar(Window* w, int bar, POINT screen) {
    WindowScrollBars& bars = BarsOf(w);
    // Ends a hold still open from an earlier press, since a window tracks one bar at a time.
    if (bars.tracking >= 0)
        EndTracking(w);
    POINT o = WindowOriginOnScreen(w);
    // From screen to window coordinates, as BarRect has them: with the window at 100,50 a press at
    // 290,60 becomes 190,10.
    POINT pt{screen.x - o.x, screen.y - o.y};
    Tracking t = TrackerOf(w, bar);
    t.tracker.context = &t.target;
    HWND hwnd = w->hwnd;
    // The press itself reports the first line or page request.
    bars.tracking = bar;
    // Taken before the press is handled, because the press reports to the program at once and the
    // hold must already be in place. The capture keeps the mouse messages coming when the pointer
    // leaves the window.
    SetCapture(hwnd);
    if (!(w = Get(hwnd)))
        return;
    // The press started no hold, so the tracking state and the capture are undone.
    if (!ScrollTrackPress(w->scrollBars->bar[bar], t.tracker, pt)) {
        w->scrollBars->tracking = -1;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return;
    }
    // The thumb follows the pointer and needs no repeats. If the report of the press has already
    // ended the hold, the first tick notices and stops the timer.
    if ((w = Get(hwnd)) && w->scrollBars->bar[bar].trackPart != kScrollThumb)
        SetTimer(hwnd, kBarRepeatTimer, kScrollRepeatDelay, RepeatTimer);
}

// Returns true when the message belongs to a held bar and the window must not see it.
bool WindowScrollBarInput(Window* w, UINT message, POINT screen) {
    if (!w->scrollBars || w->scrollBars->tracking < 0)
        return false;
    // Something else has taken the capture: the hold ends, and the message goes on to the window.
    if (GetCapture() != w->hwnd) {
        EndTracking(w);
        return false;
    }
    int bar = w->scrollBars->tracking;
    POINT o = WindowOriginOnScreen(w);
    POINT pt{screen.x - o.x, screen.y - o.y};
    switch (message) {
    case WM_MOUSEMOVE: {
        Tracking t = TrackerOf(w, bar);
        t.tracker.context = &t.target;
        ScrollTrackMove(w->scrollBars->bar[bar], t.tracker, pt);
        return true;
    }
    case WM_LBUTTONUP:
        // Stored first, because ScrollTrackRelease is not given a point of its own.
        w->scrollBars->bar[bar].lastPoint = pt;
        EndTracking(w);
        return true;
    // Other buttons are swallowed while a bar is held.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return true;
    default:
        return false;
    }
}

} // namespace kn::user

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
    if (!info)
        return 0;
    if (bar == SB_CTL)
        return static_cast<int>(SendMessageA(hwnd, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw),
                                             reinterpret_cast<LPARAM>(info)));
    Window* w = Get(hwnd);
    if (!ValidBar(w, bar))
        return 0;
    ScrollBarData& d = BarsOf(w).bar[bar];
    // The new values have to be in place before CanScroll is asked below.
    int pos = ApplyScrollInfo(d, *info);
    // A change of position alone neither shows nor hides the bar.
    if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
        // A bar that cannot scroll goes away, unless it is to stay disabled.
        bool can = d.CanScroll();
        d.disabledNoScroll = !can && (info->fMask & SIF_DISABLENOSCROLL);
        SetBarShown(w, bar, can || d.disabledNoScroll);
        // Showing or hiding sends messages that may have destroyed the window.
        if (!(w = Get(hwnd)))
            return pos;
    }
    if (redraw)
        RedrawBars(w);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
    if (!info)
        return FALSE;
    if (bar == SB_CTL)
        return static_cast<BOOL>(SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    Window* w = Get(hwnd);
    if (!ValidBar(w, bar))
        return FALSE;
    // A mask that asks for none of the known values fails.
    if (!(info->fMask & SIF_ALL))
        return FALSE;
    // A window that never had the bar has nothing to report.
    if (!(w->style & StyleBit(bar)) && !w->scrollBars) {
        SetLastError(ERROR_NO_SCROLLBARS);
        return FALSE;
    }
    ReadScrollInfo(BarsOf(w).bar[bar], *info);
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, pos, 0};
    // Read before the change, as the result to return.
    int old = GetScrollPos(hwnd, bar);
    if (bar == SB_CTL) {
        SendMessageA(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw);
        return old;
    }
    if (!ValidBar(Get(hwnd), bar))
        return 0;
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    if (bar == SB_CTL)
        return static_cast<int>(SendMessageA(hwnd, SBM_GETPOS, 0, 0));
    SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, 0, 0};
    // A failure gives 0 too, so 0 alone does not tell a missing bar from one at position 0.
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    if (bar == SB_CTL) {
        SendMessageA(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(minPos), maxPos);
        return TRUE;
    }
    if (!ValidBar(Get(hwnd), bar))
        return FALSE;
    SCROLLINFO si{sizeof(si), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    // SIF_RANGE lets SetScrollInfo decide about visibility again, so a new range can make the bar
    // appear or go away.
    SetScrollInfo(hwnd, bar, &si, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
    SCROLLINFO si{sizeof(si), SIF_RANGE, 0, 0, 0, 0, 0};
    if (bar == SB_CTL) {
        SendMessageA(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(minPos), reinterpret_cast<LPARAM>(maxPos));
        return TRUE;
    }
    BOOL ok = GetScrollInfo(hwnd, bar, &si);
    // On failure both results are set to 0; a null pointer is skipped.
    if (minPos)
        *minPos = ok ? si.nMin : 0;
    if (maxPos)
        *maxPos = ok ? si.nMax : 0;
    return ok;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (bar == SB_CTL)
        return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Creates the data even when the bars are being hidden, so GetScrollInfo reports values
    // afterwards instead of failing with ERROR_NO_SCROLLBARS.
    BarsOf(w);
    for (int b : {SB_HORZ, SB_VERT})
        if (bar == b || bar == SB_BOTH) {
            SetBarShown(w, b, show != FALSE);
            // Checked after each bar, because changing the first may destroy the window before the
            // second is reached.
            if (!(w = Get(hwnd)))
                return FALSE;
        }
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    arrows &= ESB_DISABLE_BOTH;
    if (bar == SB_CTL) {
        // Both arrows on or both off also enables or disables the control as a whole; a single
        // arrow does not.
        if (arrows == ESB_DISABLE_BOTH || arrows == ESB_ENABLE_BOTH)
            EnableWindow(hwnd, arrows == ESB_ENABLE_BOTH);
        return static_cast<BOOL>(SendMessageA(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
    }
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool changed = false;
    for (int b : {SB_HORZ, SB_VERT})
        if (static_cast<int>(bar) == b || bar == SB_BOTH) {
            ScrollBarData& d = BarsOf(w).bar[b];
            // With SB_BOTH the result is true if either bar's arrows changed.
            changed |= d.arrows != arrows;
            d.arrows = arrows;
        }
    RedrawBars(w);
    return changed;
}
