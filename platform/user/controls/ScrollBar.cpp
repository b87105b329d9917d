// The scroll bar: parts, painting and tracking shared with the bars of
// windows, and the scroll bar control.

#include "platform/user/controls/ScrollBar.h"

#include <algorithm>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Timers.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ControlSupport.h"
#include "platform/user/controls/ScrollBarCore.h"

namespace kn::user {

namespace {

// Lays out, paints and tracks scroll bars, and implements the scroll bar control on top of that.
// The shared functions work on a ScrollBarData and reach their window through the callbacks in a
// ScrollTracker, so they do not depend on who owns the bar. Tracking runs from ScrollTrackPress
// through moves and repeats to ScrollTrackRelease, with trackPart recording the held part in
// between. User scrolling only sends requests: the position changes when the receiver stores a new
// one, which passes through ApplyScrollInfo. The control keeps its data in a per-window
// ControlState.
constexpr int kMinThumb = 8;

int Length(const RECT& r, bool vertical) {
    return vertical ? r.bottom - r.top : r.right - r.left;
}

int Along(POINT pt, bool vertical) {
    return vertical ? pt.y : pt.x;
}

} // namespace

// The last page must end at max, so the highest position is max - (page - 1): with 0 to 99 and a
// page of 10 it is 90. A page of 0 counts like a page of 1, and the result never drops below min.
int ScrollBarData::MaxPos() const {
    int span = page > 0 ? static_cast<int>(page) - 1 : 0;
    return std::max(min, max - span);
}

// A page covering the whole range leaves nothing to scroll: with 0 to 99, a page of 99 still
// scrolls but a page of 100 does not. The difference is taken in 64 bits so that extreme limits do
// not overflow.
bool ScrollBarData::CanScroll() const {
    return max > min && (page == 0 || static_cast<long long>(page) <= static_cast<long long>(max) - min);
}

// Splits the bar into two arrows, the track and the thumb. The early returns leave the thumb
// unplaced, and callers test for that with IsRectEmpty. Painting, hit testing and dragging all
// rely on this one layout, so what is drawn matches what is clicked.
ScrollBarParts LayoutScrollBar(const RECT& bar, bool vertical, const ScrollBarData& data, bool enabled) {
    ScrollBarParts p;
    int length = Length(bar, vertical);
    int arrow = vertical ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
    // On a short bar the arrows share the length: 20 pixels give at most 10 to each, and the track
    // may then be empty.
    arrow = std::min(arrow, length / 2);
    if (vertical) {
        p.arrowUp = {bar.left, bar.top, bar.right, bar.top + arrow};
        p.arrowDown = {bar.left, bar.bottom - arrow, bar.right, bar.bottom};
        p.track = {bar.left, bar.top + arrow, bar.right, bar.bottom - arrow};
    } else {
        p.arrowUp = {bar.left, bar.top, bar.left + arrow, bar.bottom};
        p.arrowDown = {bar.right - arrow, bar.top, bar.right, bar.bottom};
        p.track = {bar.left + arrow, bar.top, bar.right - arrow, bar.bottom};
    }
    int track = Length(p.track, vertical);
    if (!enabled || !data.CanScroll() || data.arrows == ESB_DISABLE_BOTH)
        return p;
    long long range = static_cast<long long>(data.max) - data.min + 1;
    // The thumb takes the page's share of the range: a track of 200 with 0 to 99 and a page of 10
    // gives 200 * 10 / 100 = 20 pixels. Without a page the system thumb size is used.
    int thumb = data.page ? static_cast<int>(track * static_cast<long long>(data.page) / range)
                          : (vertical ? GetSystemMetrics(SM_CYVTHUMB) : GetSystemMetrics(SM_CXHTHUMB));
    thumb = std::max(thumb, kMinThumb);
    // A thumb that fills the track could not move, so none is placed.
    if (thumb >= track)
        return p;
    // The thumb follows the track position while it is dragged.
    int pos = data.trackPart == kScrollThumb ? data.trackPos : data.pos;
    long long steps = static_cast<long long>(data.MaxPos()) - data.min;
    // Maps min to MaxPos onto the free pixels. With track 200, thumb 20, 90 steps and position 45,
    // the offset is 45 * 180 / 90 = 90.
    int offset =
        steps > 0 ? static_cast<int>((static_cast<long long>(pos) - data.min) * (track - thumb) / steps) : 0;
    offset = std::clamp(offset, 0, track - thumb);
    if (vertical)
        p.thumb = {bar.left, p.track.top + offset, bar.right, p.track.top + offset + thumb};
    else
        p.thumb = {p.track.left + offset, bar.top, p.track.left + offset + thumb, bar.bottom};
    return p;
}

// Coordinates must be in the same space as bar. The arrows are tested before the thumb, so they
// are still found when there is no thumb; the track then answers kScrollNone, since neither page
// side can be told apart.
int ScrollPartAt(const RECT& bar, bool vertical, const ScrollBarData& data, bool enabled, POINT pt) {
    if (!PtInRect(&bar, pt))
        return kScrollNone;
    ScrollBarParts p = LayoutScrollBar(bar, vertical, data, enabled);
    if (PtInRect(&p.arrowUp, pt))
        return kScrollArrowUp;
    if (PtInRect(&p.arrowDown, pt))
        return kScrollArrowDown;
    if (IsRectEmpty(&p.thumb))
        return kScrollNone;
    if (PtInRect(&p.thumb, pt))
        return kScrollThumb;
    return Along(pt, vertical) < (vertical ? p.thumb.top : p.thumb.left) ? kScrollPageUp : kScrollPageDown;
}

void PaintScrollBar(HDC dc, const RECT& bar, bool vertical, const ScrollBarData& data, bool enabled,
                    HBRUSH trackBrush) {
    ScrollBarParts p = LayoutScrollBar(bar, vertical, data, enabled);
    // A bar that cannot scroll shows both arrows inactive, even if data.arrows disables neither.
    bool can = enabled && data.CanScroll();
    UINT upState = (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) |
                   ((!can || (data.arrows & ESB_DISABLE_LTUP)) ? DFCS_INACTIVE : 0) |
                   (data.trackPart == kScrollArrowUp ? DFCS_PUSHED | DFCS_FLAT : 0);
    UINT downState = (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) |
                     ((!can || (data.arrows & ESB_DISABLE_RTDN)) ? DFCS_INACTIVE : 0) |
                     (data.trackPart == kScrollArrowDown ? DFCS_PUSHED | DFCS_FLAT : 0);
    RECT r = p.arrowUp;
    if (!IsRectEmpty(&r))
        DrawFrameControl(dc, &r, DFC_SCROLL, upState);
    r = p.arrowDown;
    if (!IsRectEmpty(&r))
        DrawFrameControl(dc, &r, DFC_SCROLL, downState);
    FillRect(dc, &p.track, trackBrush ? trackBrush : GetSysColorBrush(COLOR_SCROLLBAR));
    // The held page part darkens until the button is let go.
    if (data.trackPart == kScrollPageUp || data.trackPart == kScrollPageDown) {
        RECT held = p.track;
        // The dark area stops at the thumb's near edge. Without a thumb the whole track darkens.
        if (!IsRectEmpty(&p.thumb)) {
            if (data.trackPart == kScrollPageUp)
                (vertical ? held.bottom : held.right) = vertical ? p.thumb.top : p.thumb.left;
            else
                (vertical ? held.top : held.left) = vertical ? p.thumb.bottom : p.thumb.right;
        }
        FillRect(dc, &held, GetSysColorBrush(COLOR_3DDKSHADOW));
    }
    if (!IsRectEmpty(&p.thumb)) {
        r = p.thumb;
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    }
}

// Range and page are settled before the position, because the position is clamped against both.
// With 0 to 99 and a page of 10, a requested position of 95 is stored as 90. The clamp also runs
// when SIF_POS is absent, so shrinking the range can move the position. Returns the position
// actually stored.
int ApplyScrollInfo(ScrollBarData& data, const SCROLLINFO& info) {
    if (info.fMask & SIF_RANGE) {
        data.min = info.nMin;
        // A maximum below the minimum becomes an empty range, which keeps the later clamp bounds
        // in order.
        data.max = std::max(info.nMin, info.nMax);
    }
    if (info.fMask & SIF_PAGE)
        data.page = info.nPage;
    long long range = static_cast<long long>(data.max) - data.min + 1;
    if (static_cast<long long>(data.page) > range)
        data.page = static_cast<UINT>(range);
    if (info.fMask & SIF_POS)
        data.pos = info.nPos;
    data.pos = std::clamp(data.pos, data.min, data.MaxPos());
    // During a thumb drag trackPos belongs to the mouse, so an update by the application must not
    // pull the thumb away.
    if (data.trackPart != kScrollThumb)
        data.trackPos = data.pos;
    return data.pos;
}

// Writes only the fields the mask asks for. Outside a thumb drag the track position reads the same
// as the position.
void ReadScrollInfo(const ScrollBarData& data, SCROLLINFO& info) {
    if (info.fMask & SIF_RANGE) {
        info.nMin = data.min;
        info.nMax = data.max;
    }
    if (info.fMask & SIF_PAGE)
        info.nPage = data.page;
    if (info.fMask & SIF_POS)
        info.nPos = data.pos;
    if (info.fMask & SIF_TRACKPOS)
        info.nTrackPos = data.trackPart == kScrollThumb ? data.trackPos : data.pos;
}

namespace {

bool ArrowEnabled(const ScrollBarData& data, int part) {
    if (part == kScrollArrowUp)
        return !(data.arrows & ESB_DISABLE_LTUP);
    if (part == kScrollArrowDown)
        return !(data.arrows & ESB_DISABLE_RTDN);
    return true;
}

// Callers pass arrow or page parts here; the thumb has its own codes and is reported separately.
WORD CodeOf(int part) {
    switch (part) {
    case kScrollArrowUp:
        return SB_LINEUP;
    case kScrollArrowDown:
        return SB_LINEDOWN;
    case kScrollPageUp:
        return SB_PAGEUP;
    case kScrollPageDown:
        return SB_PAGEDOWN;
    default:
        return SB_ENDSCROLL;
    }
}

// Tracks from the mouse position along the bar, the thumb held at its grip.
int TrackPosAt(const ScrollBarData& data, const ScrollTracker& t, POINT pt) {
    ScrollBarData still = data;
    // Only the lengths of the thumb and track are needed, so the copy is laid out as if nothing
    // were held.
    still.trackPart = kScrollNone;
    ScrollBarParts p = LayoutScrollBar(t.bar, t.vertical, still, t.enabled);
    int thumb = Length(p.thumb, t.vertical);
    int room = Length(p.track, t.vertical) - thumb;
    if (room <= 0)
        return data.pos;
    int start = t.vertical ? p.track.top : p.track.left;
    // Subtracting the grip keeps the grabbed point of the thumb under the mouse. Dragging beyond
    // either end stops at that end.
    int offset = std::clamp(Along(pt, t.vertical) - data.thumbGrip - start, 0, room);
    long long steps = static_cast<long long>(data.MaxPos()) - data.min;
    // Adding room / 2 rounds to the nearest step. With room 180, 90 steps and offset 91, (8190 +
    // 90) / 180 gives 46, where plain division would give 45.
    return data.min + static_cast<int>((offset * steps + room / 2) / room);
}

} // namespace

// Returns true when tracking has begun, and the caller must then arrange for moves, repeats and
// the release to be passed on. A false result leaves data unchanged. Arrow and page presses report
// once immediately, while a thumb press reports nothing until it moves.
bool ScrollTrackPress(ScrollBarData& data, const ScrollTracker& t, POINT pt) {
    int part = ScrollPartAt(t.bar, t.vertical, data, t.enabled, pt);
    if (part == kScrollNone || !t.enabled || !data.CanScroll() || !ArrowEnabled(data, part))
        return false;
    data.lastPoint = pt;
    if (part == kScrollThumb) {
        ScrollBarParts p = LayoutScrollBar(t.bar, t.vertical, data, t.enabled);
        data.thumbGrip = Along(pt, t.vertical) - (t.vertical ? p.thumb.top : p.thumb.left);
        // Set before trackPart, because the layout reads trackPos as soon as the thumb is marked
        // held; a stale value would make it jump.
        data.trackPos = data.pos;
        data.trackPart = kScrollThumb;
        t.repaint(t.context);
        return true;
    }
    data.trackPart = part;
    t.repaint(t.context);
    t.report(t.context, CodeOf(part), 0);
    return true;
}

void ScrollTrackMove(ScrollBarData& data, const ScrollTracker& t, POINT pt) {
    // Stored for arrows and pages too, since ScrollTrackRepeat has no mouse position of its own
    // and tests this one.
    data.lastPoint = pt;
    if (data.trackPart != kScrollThumb)
        return;
    int pos = TrackPosAt(data, t, pt);
    // Mouse moves too small to change the position cause no repaint and no message.
    if (pos == data.trackPos)
        return;
    data.trackPos = pos;
    t.repaint(t.context);
    t.report(t.context, SB_THUMBTRACK, pos);
}

// Called on each timer tick. The hit test uses the current layout, so paging stops once the
// receiver has moved the thumb under the mouse.
void ScrollTrackRepeat(ScrollBarData& data, const ScrollTracker& t) {
    int part = data.trackPart;
    if (part == kScrollNone || part == kScrollThumb)
        return;
    // A page request repeats only while the mouse stays on that side of the thumb.
    if ((part == kScrollPageUp || part == kScrollPageDown) &&
        ScrollPartAt(t.bar, t.vertical, data, t.enabled, data.lastPoint) != part)
        return;
    // Leaving the arrow only pauses the repeats: trackPart stays set, so they resume when the
    // mouse returns.
    if ((part == kScrollArrowUp || part == kScrollArrowDown) &&
        ScrollPartAt(t.bar, t.vertical, data, t.enabled, data.lastPoint) != part)
        return;
    t.report(t.context, CodeOf(part), 0);
}

void ScrollTrackRelease(ScrollBarData& data, const ScrollTracker& t) {
    int part = data.trackPart;
    if (part == kScrollNone)
        return;
    // Cleared before the reports, which run the receiver's code: a nested release then returns at
    // once, and a position set in reply also updates trackPos.
    data.trackPart = kScrollNone;
    if (part == kScrollThumb) {
        int pos = data.trackPos;
        t.report(t.context, SB_THUMBPOSITION, pos);
    }
    // A thumb whose new position was not stored by the receiver falls back to the old one here.
    data.trackPos = data.pos;
    t.repaint(t.context);
    t.report(t.context, SB_ENDSCROLL, 0);
}

// Turns a scroll code into the new first row, limited to 0 through count - visible. With 50 rows
// and 10 visible the last top row is 40. Codes without a case, such as SB_ENDSCROLL, keep the row
// apart from that limit.
int ScrolledTopRow(HWND hwnd, WORD code, int thumb, int top, int count, int visible) {
    switch (code) {
    case SB_LINEUP:
        --top;
        break;
    case SB_LINEDOWN:
        ++top;
        break;
    case SB_PAGEUP:
        // A page moves one row less than is visible, so one row stays in sight as context: 10
        // visible rows move by 9. The minimum of 1 keeps paging working in a tiny window.
        top -= std::max(1, visible - 1);
        break;
    case SB_PAGEDOWN:
        top += std::max(1, visible - 1);
        break;
    case SB_THUMBTRACK: {
        // The 16-bit position of the message may be cut: the bar has it whole.
        SCROLLINFO si{sizeof(si), SIF_TRACKPOS, 0, 0, 0, 0, thumb};
        // nTrackPos starts out as thumb, which remains the answer if the call does not fill it in.
        GetScrollInfo(hwnd, SB_VERT, &si);
        top = si.nTrackPos;
        break;
    }
    case SB_THUMBPOSITION:
        top = thumb;
        break;
    case SB_TOP:
        top = 0;
        break;
    case SB_BOTTOM:
        // Deliberately past the end; the final clamp brings it back to count - visible.
        top = count;
        break;
    default:
        break;
    }
    return std::clamp(top, 0, std::max(0, count - visible));
}

// Uses rows 0 to count - 1 with the visible rows as the page, so the bar's highest position agrees
// with ScrolledTopRow: 50 rows and 10 visible give 49 - 9 = 40. No rows gives the range 0 to 0.
void ShowRowsOnScrollBar(HWND hwnd, int count, int visible, int top, bool disableNoScroll) {
    SCROLLINFO si{sizeof(si),
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(0, count - 1),
                  static_cast<UINT>(std::max(0, visible)),
                  top,
                  0};
    if (disableNoScroll)
        si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

} // namespace kn::user

using namespace kn::user;

namespace {

constexpr UINT_PTR kRepeatTimer = 1;

struct ControlState {
    ScrollBarData data;
    bool focus = false;
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it.
ControlState* StateOf(HWND hwnd) {
    return reinterpret_cast<ControlState*>(GetWindowLongPtrA(hwnd, 0));
}

bool IsVertical(HWND hwnd) {
    return (GetWindowLongA(hwnd, GWL_STYLE) & SBS_VERT) != 0;
}

bool IsSizeBox(HWND hwnd) {
    return (GetWindowLongA(hwnd, GWL_STYLE) & (SBS_SIZEBOX | SBS_SIZEGRIP)) != 0;
}

// The ScrollTracker report callback, also called directly for keys. The message goes to the
// parent, or to the owner if there is no parent, and is dropped if there is neither. Only 16 bits
// of the position fit; SBM_GETSCROLLINFO gives the full track position during a drag.
void Report(void* context, WORD code, int pos) {
    HWND hwnd = static_cast<HWND>(context);
    HWND parent = GetParent(hwnd);
    if (!parent)
        parent = GetWindow(hwnd, GW_OWNER);
    if (!parent)
        return;
    SendMessageA(parent, IsVertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                 reinterpret_cast<LPARAM>(hwnd));
}

void Repaint(void* context) {
    InvalidateRect(static_cast<HWND>(context), nullptr, FALSE);
}

// Built anew for each message, so a resize or a change of the enabled state during tracking is
// picked up. The context is the window handle that Report and Repaint cast back.
ScrollTracker TrackerOf(HWND hwnd) {
    ScrollTracker t;
    GetClientRect(hwnd, &t.bar);
    t.vertical = IsVertical(hwnd);
    t.enabled = IsWindowEnabled(hwnd) != FALSE;
    t.report = Report;
    t.repaint = Repaint;
    t.context = hwnd;
    return t;
}

void Redraw(HWND hwnd, BOOL redraw) {
    if (redraw)
        InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlState* st = StateOf(hwnd);
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        st = new ControlState;
        // A scroll bar control starts with an empty range.
        st->data.max = 0;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        // The slot is cleared before the delete, so a later message finds null and takes the
        // default path, not freed memory.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
        // Keeps a dialog from using the arrow keys to move between controls, so they reach
        // WM_KEYDOWN below.
        return DLGC_WANTARROWS;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) {
            RECT rc;
            GetClientRect(hwnd, &rc);
            if (IsSizeBox(hwnd)) {
                DrawFrameControl(dc, &rc, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
            } else {
                HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLORSCROLLBAR);
                PaintScrollBar(dc, rc, IsVertical(hwnd), st->data, IsWindowEnabled(hwnd) != FALSE, brush);
                // The focus mark sits inside the thumb and is left out while a part is held.
                if (st->focus && st->data.trackPart == kScrollNone) {
                    ScrollBarParts p = LayoutScrollBar(rc, IsVertical(hwnd), st->data, true);
                    if (!IsRectEmpty(&p.thumb)) {
                        InflateRect(&p.thumb, -2, -2);
                        DrawFocusRect(dc, &p.thumb);
                    }
                }
            }
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        st->focus = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick clicks arrives as a double click; treating it as a
    // press keeps rapid clicking from losing every other step.
    case WM_LBUTTONDBLCLK: {
        if (IsSizeBox(hwnd))
            return 0;
        if ((GetWindowLongA(hwnd, GWL_STYLE) & WS_TABSTOP) && GetFocus() != hwnd)
            SetFocus(hwnd);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (ScrollTrackPress(st->data, TrackerOf(hwnd), pt)) {
            // The capture delivers moves and the button release even when the mouse leaves the
            // control. The thumb needs no timer, as it reports on moves.
            SetCapture(hwnd);
            if (st->data.trackPart != kScrollThumb)
                SetTimer(hwnd, kRepeatTimer, kScrollRepeatDelay, nullptr);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (st->data.trackPart != kScrollNone)
            ScrollTrackMove(st->data, TrackerOf(hwnd), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_TIMER:
        if (wParam == kRepeatTimer) {
            if (st->data.trackPart == kScrollNone) {
                KillTimer(hwnd, kRepeatTimer);
                return 0;
            }
            // Setting the same timer id again replaces the initial delay with the repeat interval.
            SetTimer(hwnd, kRepeatTimer, kScrollRepeatRate, nullptr);
            ScrollTrackRepeat(st->data, TrackerOf(hwnd));
        }
        return 0;
    case WM_LBUTTONUP:
        if (st->data.trackPart != kScrollNone) {
            KillTimer(hwnd, kRepeatTimer);
            if (GetCapture() == hwnd)
                ReleaseCapture();
            // If releasing the capture has already delivered WM_CAPTURECHANGED, tracking ended
            // there and this call returns without a second report.
            ScrollTrackRelease(st->data, TrackerOf(hwnd));
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the capture ends tracking as a button release would; otherwise the part would
        // stay pressed. lParam is the window gaining the capture, so taking it again ourselves is
        // ignored.
        if (st->data.trackPart != kScrollNone && reinterpret_cast<HWND>(lParam) != hwnd) {
            KillTimer(hwnd, kRepeatTimer);
            ScrollTrackRelease(st->data, TrackerOf(hwnd));
        }
        return 0;
    case WM_KEYDOWN: {
        WORD code;
        switch (wParam) {
        case VK_UP:
        case VK_LEFT:
            code = SB_LINEUP;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            code = SB_LINEDOWN;
            break;
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }
        // Keys only request scrolling, as the mouse does; the position stays put until the
        // receiver sets it.
        if (IsWindowEnabled(hwnd) && st->data.CanScroll())
            Report(hwnd, code, 0);
        return 0;
    }
    case WM_KEYUP:
        switch (wParam) {
        case VK_UP:
        case VK_LEFT:
        case VK_DOWN:
        case VK_RIGHT:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            // Closes the key's run of requests, matching the SB_ENDSCROLL that ends mouse
            // tracking.
            if (IsWindowEnabled(hwnd) && st->data.CanScroll())
                Report(hwnd, SB_ENDSCROLL, 0);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }

    case SBM_SETPOS: {
        int old = st->data.pos;
        // Goes through ApplyScrollInfo so the same limits hold as for SBM_SETSCROLLINFO. The reply
        // is the position before the change.
        SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
        ApplyScrollInfo(st->data, si);
        Redraw(hwnd, static_cast<BOOL>(lParam));
        return old;
    }
    case SBM_GETPOS:
        return st->data.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        int old = st->data.pos;
        SCROLLINFO si{sizeof(si), SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
        // The position may be pulled into the new range here, while the reply is still the earlier
        // position.
        ApplyScrollInfo(st->data, si);
        Redraw(hwnd, message == SBM_SETRANGEREDRAW);
        return old;
    }
    case SBM_GETRANGE:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = st->data.min;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = st->data.max;
        return 0;
    case SBM_ENABLE_ARROWS: {
        UINT arrows = static_cast<UINT>(wParam) & ESB_DISABLE_BOTH;
        // FALSE tells the sender that nothing changed, and no repaint is needed.
        if (arrows == st->data.arrows)
            return FALSE;
        st->data.arrows = arrows;
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case SBM_SETSCROLLINFO: {
        const auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (!si)
            return st->data.pos;
        int pos = ApplyScrollInfo(st->data, *si);
        Redraw(hwnd, static_cast<BOOL>(wParam));
        return pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
        // At least one known field must be requested; otherwise the structure is left untouched.
        if (!si || !(si->fMask & SIF_ALL))
            return FALSE;
        ReadScrollInfo(st->data, *si);
        return TRUE;
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
void RegisterScrollBarClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = ScrollBarProc;
    // Room for the ControlState pointer. The extra bytes start as zero, which StateOf reads as no
    // state yet.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = WC_SCROLLBARA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
