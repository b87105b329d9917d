// The progress bar control.

#include "platform/user/controls/ProgressBar.h"

#include <algorithm>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ControlSupport.h"

using namespace kn::user;

namespace {

// Draws a bar whose filled share follows a position between two limits, and answers the PBM_
// messages that read or change it. Each window owns a heap-allocated ProgressState, whose pointer
// sits in the extra window bytes from WM_NCCREATE until WM_NCDESTROY. ProgressProc updates that
// state and invalidates the window, and Paint reads the state back on the next WM_PAINT. Position
// changes go through SetPos, which keeps the position within the limits. RegisterProgressClass has
// to run before such a window can be created.
constexpr COLORREF kDefaultColor = CLR_DEFAULT;

struct ProgressState {
    int low = 0;
    int high = 100;
    int pos = 0;
    int step = 10;
    COLORREF bar = kDefaultColor;
    COLORREF bk = kDefaultColor;
};

ProgressState* StateOf(HWND hwnd) {
    return reinterpret_cast<ProgressState*>(GetWindowLongPtrA(hwnd, 0));
}

// Moves to a position (kept in the range) and answers the previous one.
LRESULT SetPos(HWND hwnd, ProgressState* st, long long pos) {
    int old = st->pos;
    // The limits may be stored in reverse order, while std::clamp requires lo <= hi, so they are
    // sorted first.
    int lo = std::min(st->low, st->high), hi = std::max(st->low, st->high);
    st->pos = static_cast<int>(std::clamp<long long>(pos, lo, hi));
    if (st->pos != old)
        InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

void Paint(HWND hwnd, ProgressState* st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH bk = st->bk == kDefaultColor ? GetSysColorBrush(COLOR_BTNFACE) : CreateSolidBrush(st->bk);
    FillRect(dc, &rc, bk);
    // Only a brush created above is deleted; the system colour brush is shared and not owned here.
    if (st->bk != kDefaultColor)
        DeleteObject(bk);
    RECT frame = rc;
    // BF_ADJUST shrinks frame to the area inside the edge, so the bar does not paint over the
    // border.
    DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    // Widened to 64 bits because limits far apart would overflow an int. Equal or reversed limits
    // leave just the background and edge.
    long long range = static_cast<long long>(st->high) - st->low;
    if (range <= 0)
        return;
    RECT bar = frame;
    bool vertical = GetWindowLongA(hwnd, GWL_STYLE) & PBS_VERTICAL;
    long long done = static_cast<long long>(st->pos) - st->low;
    // With limits 0 and 100, position 25 and an inner width of 200, the bar is 25 * 200 / 100 = 50
    // pixels wide. A vertical bar grows upward from the bottom.
    if (vertical)
        bar.top = bar.bottom - static_cast<LONG>(done * (frame.bottom - frame.top) / range);
    else
        bar.right = bar.left + static_cast<LONG>(done * (frame.right - frame.left) / range);
    HBRUSH brush = st->bar == kDefaultColor ? GetSysColorBrush(COLOR_HIGHLIGHT) : CreateSolidBrush(st->bar);
    FillRect(dc, &bar, brush);
    if (st->bar != kDefaultColor)
        DeleteObject(brush);
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ProgressState* st = StateOf(hwnd);
    // Messages can arrive before WM_NCCREATE or after WM_NCDESTROY, when there is no state to use.
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        st = new ProgressState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so a separate erase would only add flicker.
        return 1;
    case WM_PAINT:
        return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, st, dc); });
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        LRESULT old = MAKELONG(static_cast<WORD>(st->low), static_cast<WORD>(st->high));
        if (message == PBM_SETRANGE) {
            st->low = LOWORD(lParam);
            st->high = HIWORD(lParam);
        } else {
            st->low = static_cast<int>(wParam);
            st->high = static_cast<int>(lParam);
        }
        // Brings the old position inside the new limits. SetPos invalidates only when the position
        // changes, but new limits alter the proportion anyway, hence the call below.
        SetPos(hwnd, st, st->pos);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case PBM_GETRANGE: {
        if (lParam) {
            auto* r = reinterpret_cast<PBRANGE*>(lParam);
            r->iLow = st->low;
            r->iHigh = st->high;
        }
        return wParam ? st->low : st->high;
    }
    case PBM_SETPOS:
        return SetPos(hwnd, st, static_cast<int>(wParam));
    case PBM_DELTAPOS:
        // The sum is made in 64 bits, so a large delta is clamped at a limit instead of wrapping.
        return SetPos(hwnd, st, static_cast<long long>(st->pos) + static_cast<int>(wParam));
    case PBM_GETPOS:
        return st->pos;
    case PBM_SETSTEP: {
        int old = st->step;
        st->step = static_cast<int>(wParam);
        return old;
    }
    case PBM_STEPIT: {
        // Stepping past the end starts again from the beginning.
        int old = st->pos;
        long long next = static_cast<long long>(st->pos) + st->step;
        // The overshoot is carried over: with limits 0 and 100, position 95 and step 10, next is
        // 105 and becomes 0 + 5 = 5. A negative step does not wrap; SetPos stops it at the lower
        // limit.
        if (next > std::max(st->low, st->high))
            next = std::min(st->low, st->high) + (next - std::max(st->low, st->high));
        SetPos(hwnd, st, next);
        return old;
    }
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: {
        COLORREF& c = message == PBM_SETBARCOLOR ? st->bar : st->bk;
        COLORREF old = c;
        c = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
void RegisterProgressClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ProgressProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = PROGRESS_CLASSA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
