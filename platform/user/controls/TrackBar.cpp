// The track bar control.

#include "platform/user/controls/TrackBar.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/Timers.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ControlSupport.h"

using namespace kn::user;

namespace {

// Implements a slider as one window procedure over a per-window state that lives from WM_NCCREATE
// to WM_NCDESTROY behind a pointer in the window's extra bytes. Mouse, timer and key input moves
// the position and sends WM_HSCROLL or WM_VSCROLL to the parent, while the TBM_ messages read and
// write the same state without notifying it. Hit testing, dragging and painting share one
// geometry: a channel rectangle found from the client size, and a pair of conversions between
// values and pixel offsets along it.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr int kThumbWidth = 11; // across the channel direction: the thumb's narrow side
constexpr int kDefaultThumbLength = 21;

// min <= max and min <= pos <= max hold after each range or position change; the conversions and
// clamps rely on it.
struct TrackState {
    int min = 0;
    int max = 100;
    int pos = 0;
    int line = 1;
    int page = 20;
    int ticFreq = 1;
    int selStart = 0;
    int selEnd = 0;
    int thumbLength = kDefaultThumbLength;
    std::vector<int> tics;
    bool focus = false;
    bool dragging = false;
    int paging = 0; // -1 / +1 while the channel is held beside the thumb
    // The value under the press, fixed at button down. It has a meaning only while paging is
    // nonzero.
    int pageTarget = 0;
};

// Null before WM_NCCREATE has stored the state and again after WM_NCDESTROY; TrackProc passes
// messages of those times to DefWindowProcA.
TrackState* StateOf(HWND hwnd) {
    return reinterpret_cast<TrackState*>(GetWindowLongPtrA(hwnd, 0));
}

bool Vertical(HWND hwnd) {
    return GetWindowLongA(hwnd, GWL_STYLE) & TBS_VERT;
}

// The channel the thumb's centre moves along.
RECT Channel(HWND hwnd, TrackState* st) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Half a thumb (11 / 2 = 5) plus 2 pixels stays free at each end, so the thumb is still inside
    // the window at both limits. A client 200 wide gives a channel from 7 to 193, 186 long.
    int half = kThumbWidth / 2 + 2;
    RECT ch;
    if (Vertical(hwnd)) {
        int x = (rc.right - 4) / 2;
        ch = {x, rc.top + half, x + 4, rc.bottom - half};
    } else {
        // The channel sits at mid-height in a low window and near the top in a tall one. With the
        // default thumb the limit is 21 / 2 + 4 = 14, so it starts at y 12; in a client 20 high it
        // starts at 8.
        int y = std::min<int>(rc.bottom / 2, st->thumbLength / 2 + 4) - 2;
        ch = {rc.left + half, y, rc.right - half, y + 4};
    }
    return ch;
}

// At least 1, because ValueAt divides by it even when the window is too small to hold a channel.
int Span(HWND hwnd, TrackState* st) {
    RECT ch = Channel(hwnd, st);
    return std::max<int>(1, Vertical(hwnd) ? ch.bottom - ch.top : ch.right - ch.left);
}

// Scales a value to pixels from the channel's start. It multiplies before it divides, in 64 bits,
// to keep precision and room for large ranges: in 0..100 over 186 pixels, 50 gives 93. An empty
// range puts the thumb at the start.
int OffsetOf(HWND hwnd, TrackState* st, int value) {
    if (st->max <= st->min)
        return 0;
    return static_cast<int>(static_cast<long long>(value - st->min) * Span(hwnd, st) / (st->max - st->min));
}

// The inverse of OffsetOf. Half a span is added to round to the nearest value: offset 61 gives
// (6100 + 93) / 186 = 33. Points beyond the channel's ends clamp to min or max, so a drag may run
// outside the window.
int ValueAt(HWND hwnd, TrackState* st, int x, int y) {
    RECT ch = Channel(hwnd, st);
    int offset = Vertical(hwnd) ? y - ch.top : x - ch.left;
    long long range = st->max - st->min;
    int span = Span(hwnd, st);
    long long v = st->min + (static_cast<long long>(offset) * range + span / 2) / span;
    return static_cast<int>(std::clamp<long long>(v, st->min, st->max));
}

// Centres the thumb on the current value, with kThumbWidth along the direction of travel and
// thumbLength across it. The far edges are the near edges plus the full size, so an odd size loses
// no pixel to the halving.
RECT ThumbRect(HWND hwnd, TrackState* st) {
    RECT ch = Channel(hwnd, st);
    int off = OffsetOf(hwnd, st, st->pos);
    int half = kThumbWidth / 2;
    if (Vertical(hwnd)) {
        int cx = (ch.left + ch.right) / 2;
        int y = ch.top + off;
        return {cx - st->thumbLength / 2, y - half, cx - st->thumbLength / 2 + st->thumbLength,
                y - half + kThumbWidth};
    }
    int cy = (ch.top + ch.bottom) / 2;
    int x = ch.left + off;
    return {x - half, cy - st->thumbLength / 2, x - half + kThumbWidth,
            cy - st->thumbLength / 2 + st->thumbLength};
}

// Only the thumb codes carry a position, and only its low 16 bits fit; for a wider range the
// parent has to ask with TBM_GETPOS. The message is sent, not posted, so the parent's handler has
// run when this returns.
void Report(HWND hwnd, TrackState* st, WORD code) {
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    WORD pos = (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) ? static_cast<WORD>(st->pos) : 0;
    SendMessageA(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                 reinterpret_cast<LPARAM>(hwnd));
}

// Repaints only on a real change and tells the parent nothing; callers that act for the user
// follow it with Report.
void SetPos(HWND hwnd, TrackState* st, int v) {
    v = std::clamp(v, st->min, st->max);
    if (v != st->pos) {
        st->pos = v;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

// A step asked for with a key or the channel: moves and reports it.
void Move(HWND hwnd, TrackState* st, WORD code) {
    // The UP codes go towards min and the DOWN codes towards max. SetPos cuts the step at the
    // limit: from 95 in 0..100 a page of 20 ends at 100. The code is reported even if nothing
    // moved.
    int v = st->pos;
    switch (code) {
    case TB_LINEUP:
        v -= st->line;
        break;
    case TB_LINEDOWN:
        v += st->line;
        break;
    case TB_PAGEUP:
        v -= st->page;
        break;
    case TB_PAGEDOWN:
        v += st->page;
        break;
    case TB_TOP:
        v = st->min;
        break;
    case TB_BOTTOM:
        v = st->max;
        break;
    default:
        break;
    }
    SetPos(hwnd, st, v);
    Report(hwnd, st, code);
}

void Paint(HWND hwnd, TrackState* st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    FillRect(dc, &rc, ControlBrush(hwnd, dc, WM_CTLCOLORSTATIC));
    RECT ch = Channel(hwnd, st);
    // Channel is only the path of the thumb's centre. The groove is drawn half a thumb longer at
    // each end, so it reaches under the thumb at the limits.
    if (Vertical(hwnd))
        InflateRect(&ch, 0, kThumbWidth / 2);
    else
        InflateRect(&ch, kThumbWidth / 2, 0);
    DrawEdge(dc, &ch, EDGE_SUNKEN, BF_RECT);
    if ((style & TBS_AUTOTICKS) && !(style & TBS_NOTICKS) && st->max > st->min) {
        RECT c = Channel(hwnd, st);
        HBRUSH tick = GetSysColorBrush(COLOR_BTNTEXT);
        int freq = std::max(1, st->ticFreq);
        // The counter has 64 bits, so a step past a max near the int limit ends the loop instead
        // of wrapping round.
        for (long long v = st->min; v <= st->max; v += freq) {
            int off = OffsetOf(hwnd, st, static_cast<int>(v));
            RECT t;
            if (Vertical(hwnd))
                t = {c.right + st->thumbLength / 2, c.top + off, c.right + st->thumbLength / 2 + 3,
                     c.top + off + 1};
            else
                t = {c.left + off, c.bottom + st->thumbLength / 2, c.left + off + 1,
                     c.bottom + st->thumbLength / 2 + 3};
            FillRect(dc, &t, tick);
            // Shortens the last step so that a tick lands on max. For 0..100 every 30, ticks fall
            // at 0, 30, 60 and 90; there v goes back to 70 and the increment makes it 100.
            if (v > st->max - freq && v != st->max)
                v = st->max - freq;
        }
    }
    if (!(style & TBS_NOTHUMB)) {
        RECT th = ThumbRect(hwnd, st);
        FillRect(dc, &th, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &th, EDGE_RAISED, BF_RECT);
    }
    if (st->focus) {
        RECT f = rc;
        DrawFocusRect(dc, &f);
    }
}

LRESULT CALLBACK TrackProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TrackState* st = StateOf(hwnd);
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        st = new TrackState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        // The slot is cleared before the delete, so a later message finds no state and takes the
        // default path.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // Without this a dialog would use the arrow keys to move between its controls.
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    // Paint fills the whole client area itself, so a separate erase would only add flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, st, dc); });
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        st->focus = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT th = ThumbRect(hwnd, st);
        // The capture keeps moves and the release coming here when the mouse leaves the window.
        SetCapture(hwnd);
        if (PtInRect(&th, pt)) {
            st->dragging = true;
            return 0;
        }
        // A press beside the thumb pages towards the press, repeating while held.
        st->pageTarget = ValueAt(hwnd, st, pt.x, pt.y);
        st->paging = st->pageTarget < st->pos ? -1 : 1;
        Move(hwnd, st, st->paging < 0 ? TB_PAGEUP : TB_PAGEDOWN);
        // The first repeat waits 500 ms; WM_TIMER then sets the same timer to 100 ms.
        SetTimer(hwnd, kRepeatTimer, 500, nullptr);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kRepeatTimer && st->paging) {
            SetTimer(hwnd, kRepeatTimer, 100, nullptr);
            // Pages until the thumb reaches or passes the press. From 0 with a page of 20 and a
            // target of 50 it goes to 20, 40 and 60, then rests while the timer runs on until the
            // release.
            if ((st->paging < 0 && st->pos > st->pageTarget) || (st->paging > 0 && st->pos < st->pageTarget))
                Move(hwnd, st, st->paging < 0 ? TB_PAGEUP : TB_PAGEDOWN);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (st->dragging) {
            int v = ValueAt(hwnd, st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            // Several pixels can map to one value, so a move is reported only when the value
            // changes.
            if (v != st->pos) {
                SetPos(hwnd, st, v);
                Report(hwnd, st, TB_THUMBTRACK);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (st->dragging) {
            // The flag goes down before the capture, so the WM_CAPTURECHANGED that follows has
            // nothing to cancel. The parent gets the final position first, then the end of the
            // tracking.
            st->dragging = false;
            ReleaseCapture();
            Report(hwnd, st, TB_THUMBPOSITION);
            Report(hwnd, st, TB_ENDTRACK);
        } else if (st->paging) {
            st->paging = 0;
            KillTimer(hwnd, kRepeatTimer);
            ReleaseCapture();
            Report(hwnd, st, TB_ENDTRACK);
        }
        return 0;
    // Once the capture is lost the button's release may go elsewhere, so the drag or the paging
    // ends here with the position as it stands.
    case WM_CAPTURECHANGED:
        st->dragging = false;
        if (st->paging) {
            st->paging = 0;
            KillTimer(hwnd, kRepeatTimer);
        }
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_LEFT:
        case VK_UP:
            Move(hwnd, st, TB_LINEUP);
            return 0;
        case VK_RIGHT:
        case VK_DOWN:
            Move(hwnd, st, TB_LINEDOWN);
            return 0;
        case VK_PRIOR:
            Move(hwnd, st, TB_PAGEUP);
            return 0;
        case VK_NEXT:
            Move(hwnd, st, TB_PAGEDOWN);
            return 0;
        case VK_HOME:
            Move(hwnd, st, TB_TOP);
            return 0;
        case VK_END:
            Move(hwnd, st, TB_BOTTOM);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }
    // Letting go of a moving key ends the tracking as a mouse release does. Each repeat of a held
    // key has already reported its own step.
    case WM_KEYUP:
        switch (wParam) {
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            Report(hwnd, st, TB_ENDTRACK);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }

    case TBM_GETPOS:
        return st->pos;
    // Clamps but does not notify, so a parent can set the position from its own scroll handler
    // without starting a loop.
    case TBM_SETPOS:
        st->pos = std::clamp(static_cast<int>(lParam), st->min, st->max);
        if (wParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_GETRANGEMIN:
        return st->min;
    case TBM_GETRANGEMAX:
        return st->max;
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
        // TBM_SETRANGE packs both ends into signed 16-bit halves, so -10..10 works but nothing
        // beyond -32768..32767 fits. The messages for a single end take a whole int.
        if (message == TBM_SETRANGE) {
            st->min = static_cast<SHORT>(LOWORD(lParam));
            st->max = static_cast<SHORT>(HIWORD(lParam));
        } else if (message == TBM_SETRANGEMIN) {
            st->min = static_cast<int>(lParam);
        } else {
            st->max = static_cast<int>(lParam);
        }
        // std::clamp needs its bounds in order, so reversed ends are swapped before the position
        // is clamped.
        if (st->max < st->min)
            std::swap(st->max, st->min);
        // Each range change resets the page to a fifth of the range, and at least 1: 0..50 gives
        // 10. A parent that wants its own page size has to send it after the range.
        st->page = std::max(1, (st->max - st->min) / 5);
        st->pos = std::clamp(st->pos, st->min, st->max);
        if (wParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_SETLINESIZE: {
        int old = st->line;
        st->line = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETLINESIZE:
        return st->line;
    case TBM_SETPAGESIZE: {
        int old = st->page;
        st->page = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETPAGESIZE:
        return st->page;
    case TBM_SETTICFREQ:
        st->ticFreq = std::max(1, static_cast<int>(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_SETTIC:
        if (static_cast<int>(lParam) < st->min || static_cast<int>(lParam) > st->max)
            return FALSE;
        st->tics.push_back(static_cast<int>(lParam));
        // Kept sorted, so TBM_GETTIC counts marks by value and not by order of arrival. Duplicates
        // are kept.
        std::sort(st->tics.begin(), st->tics.end());
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TBM_CLEARTICS:
        st->tics.clear();
        if (wParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_GETNUMTICS:
        // the ends and the set marks
        return static_cast<LRESULT>(st->tics.size()) + 2;
    case TBM_GETTIC:
        // The index covers only the marks set with TBM_SETTIC, not the two ends that
        // TBM_GETNUMTICS adds.
        if (wParam >= st->tics.size())
            return -1;
        return st->tics[wParam];
    case TBM_SETSEL:
        st->selStart = static_cast<SHORT>(LOWORD(lParam));
        st->selEnd = static_cast<SHORT>(HIWORD(lParam));
        if (wParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_SETSELSTART:
        st->selStart = static_cast<int>(lParam);
        return 0;
    case TBM_SETSELEND:
        st->selEnd = static_cast<int>(lParam);
        return 0;
    case TBM_GETSELSTART:
        return st->selStart;
    case TBM_GETSELEND:
        return st->selEnd;
    case TBM_CLEARSEL:
        st->selStart = st->selEnd = 0;
        return 0;
    case TBM_GETTHUMBRECT:
        if (lParam)
            *reinterpret_cast<RECT*>(lParam) = ThumbRect(hwnd, st);
        return 0;
    case TBM_GETCHANNELRECT:
        if (lParam)
            *reinterpret_cast<RECT*>(lParam) = Channel(hwnd, st);
        return 0;
    case TBM_SETTHUMBLENGTH:
        // Ignored without TBS_FIXEDLENGTH. Lengths below 4 become 4.
        if (GetWindowLongA(hwnd, GWL_STYLE) & TBS_FIXEDLENGTH) {
            st->thumbLength = std::max(4, static_cast<int>(wParam));
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case TBM_GETTHUMBLENGTH:
        return st->thumbLength;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
void RegisterTrackBarClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    // The channel and the thumb are placed from the client size, so a resize has to repaint
    // everything.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = TrackProc;
    // Room for the state pointer at offset 0, where StateOf reads it.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = TRACKBAR_CLASSA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
