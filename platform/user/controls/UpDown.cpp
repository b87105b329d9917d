// The up-down control.

#include "platform/user/controls/UpDown.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/Timers.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ControlSupport.h"
#include "platform/user/controls/ScrollBar.h"

using namespace kn::user;

namespace {

// Runs a pair of arrow buttons that move a number through a range and can mirror it in a
// neighbouring buddy window. UpDownProc keeps one UpDownState per window, made at WM_NCCREATE and
// freed at WM_NCDESTROY. Mouse presses, timer ticks and arrow keys all end in Step, which takes up
// the buddy's text, asks the parent, moves the position, writes the text back and tells the parent
// through a scroll message. A buddy may also be subclassed with BuddyProc, whose link back to the
// control lives in window properties, so Unhook has to run before a buddy is dropped.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstDelay = 500;
constexpr UINT kRepeatDelay = 100;
const char* const kOwnerProp = "KnUpDownOwner";
const char* const kOldProcProp = "KnUpDownOldProc";

struct UpDownState {
    int lower = 100; // the range the control starts with runs downwards
    int upper = 0;
    int pos = 0;
    int base = 10;
    HWND buddy = nullptr;
    int pressed = 0; // +1 upper arrow, -1 lower arrow, 0 none
};

// The pointer sits in the window's extra bytes at offset 0. It is null before WM_NCCREATE and
// again after WM_NCDESTROY, so callers have to test it.
UpDownState* StateOf(HWND hwnd) {
    return reinterpret_cast<UpDownState*>(GetWindowLongPtrA(hwnd, 0));
}

LONG StyleOf(HWND hwnd) {
    return GetWindowLongA(hwnd, GWL_STYLE);
}

bool InRange(UpDownState* st, int v) {
    return v >= std::min(st->lower, st->upper) && v <= std::max(st->lower, st->upper);
}

// The range may run downwards, as the starting one from 100 to 0 does, and std::clamp needs its
// low bound first. Hence the min and max here and in InRange.
int Clamp(UpDownState* st, int v) {
    return std::clamp(v, std::min(st->lower, st->upper), std::max(st->lower, st->upper));
}

// The buddy's text stands for the position only when there is a buddy and the style asks for it.
// Otherwise the text is neither read nor written.
bool BuddyIsInt(HWND hwnd, UpDownState* st) {
    return st->buddy && (StyleOf(hwnd) & UDS_SETBUDDYINT);
}

// Base 16 gives at least four digits, so 255 becomes 0x00FF. Base 10 builds the digits without a
// sign and puts the minus in front, which keeps it out of the grouping.
std::string Format(HWND hwnd, UpDownState* st, int value) {
    char buf[32];
    if (st->base == 16) {
        snprintf(buf, sizeof(buf), "0x%04X", static_cast<unsigned>(value) & 0xFFFFFFFFu);
        return buf;
    }
    // Digits grouped by three from the right unless the style says not to.
    snprintf(buf, sizeof(buf), "%lld", value < 0 ? -static_cast<long long>(value) : static_cast<long long>(value));
    bool group = !(StyleOf(hwnd) & UDS_NOTHOUSANDS);
    std::string out = value < 0 ? "-" : "";
    size_t len = strlen(buf);
    for (size_t i = 0; i < len; i++) {
        // A comma goes in wherever the count of digits still to come is a multiple of three. For
        // 1234567 that is at i = 1 (six left) and i = 4 (three left), giving 1,234,567.
        if (group && i > 0 && (len - i) % 3 == 0)
            out.push_back(',');
        out.push_back(buf[i]);
    }
    return out;
}

// Reads the buddy's number; false when its text is no number in range.
bool ReadBuddy(HWND hwnd, UpDownState* st, int* value) {
    char text[64];
    GetWindowTextA(st->buddy, text, sizeof(text));
    std::string s;
    for (const char* p = text; *p; p++)
        if (*p != ',' && *p != ' ')
            s += *p;
    // Commas and blanks were dropped above so that grouped text such as 1,234 reads back as 1234.
    // An empty rest is refused here, since strtol would turn it into 0.
    if (s.empty())
        return false;
    char* end = nullptr;
    long v = strtol(s.c_str(), &end, st->base == 16 ? 16 : 10);
    // The whole text must be used up, so 12a is refused rather than read as 12. In base 16 strtol
    // itself accepts the 0x prefix that Format writes.
    if (!end || *end || !InRange(st, static_cast<int>(v)))
        return false;
    (void)hwnd;
    *value = static_cast<int>(v);
    return true;
}

void ShowInBuddy(HWND hwnd, UpDownState* st) {
    if (BuddyIsInt(hwnd, st))
        SetWindowTextA(st->buddy, Format(hwnd, st, st->pos).c_str());
}

// One step of an arrow (+1 towards the upper end of the range, -1 down);
// the parent may refuse it through UDN_DELTAPOS.
void Step(HWND hwnd, UpDownState* st, int direction) {
    int value;
    // A number typed into the buddy since the last step becomes the starting point. If the text
    // can't be read, the stored position is kept.
    if (BuddyIsInt(hwnd, st) && ReadBuddy(hwnd, st, &value))
        st->pos = value;
    // In a range that runs downwards, going towards the upper end means subtracting. With lower
    // 100 and upper 0, the up arrow takes 50 to 49.
    int delta = st->upper >= st->lower ? direction : -direction;
    NMUPDOWN nm{};
    nm.iPos = st->pos;
    nm.iDelta = delta;
    if (SendNotify(hwnd, UDN_DELTAPOS, &nm.hdr))
        return;
    // The parent may have changed the delta while handling the notification, so it is read back
    // before use. A nonzero answer has already ended the step with no move and no scroll message.
    delta = nm.iDelta;
    int lo = std::min(st->lower, st->upper), hi = std::max(st->lower, st->upper);
    long next = static_cast<long>(st->pos) + delta;
    if (next < lo || next > hi) {
        // Without UDS_WRAP the position stops at the end. With it, any overshoot lands exactly on
        // the opposite end: in 0 to 10, a delta of 5 from 8 gives 13 and so 0.
        if (!(StyleOf(hwnd) & UDS_WRAP))
            next = std::clamp<long>(next, lo, hi);
        else
            next = next < lo ? hi : lo;
    }
    if (next != st->pos) {
        st->pos = static_cast<int>(next);
        ShowInBuddy(hwnd, st);
    }
    HWND parent = GetParent(hwnd);
    // This is sent even when the position did not change, for instance at the end of the range.
    // The message carries just the low 16 bits of the position.
    if (parent)
        SendMessageA(parent, (StyleOf(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(st->pos)),
                     reinterpret_cast<LPARAM>(hwnd));
}

void EndScroll(HWND hwnd) {
    if (HWND parent = GetParent(hwnd))
        SendMessageA(parent, (StyleOf(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(hwnd));
}

// The buddy passes the arrow keys to its up-down control.
LRESULT CALLBACK BuddyProc(HWND buddy, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND updown = static_cast<HWND>(GetPropA(buddy, kOwnerProp));
    auto old = reinterpret_cast<WNDPROC>(GetPropA(buddy, kOldProcProp));
    // Without the saved procedure there is nothing to chain to, so the message gets default
    // handling.
    if (!old)
        return DefWindowProcA(buddy, message, wParam, lParam);
    if (updown && IsWindow(updown)) {
        if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
            if (UpDownState* st = StateOf(updown))
                Step(updown, st, wParam == VK_UP ? 1 : -1);
            return 0;
        }
        if (message == WM_KEYUP && (wParam == VK_UP || wParam == VK_DOWN)) {
            EndScroll(updown);
            return 0;
        }
    }
    // The buddy is going away, so its procedure is put back and both properties are removed. The
    // local copy of the old procedure still lets this last message reach it below.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropA(buddy, kOwnerProp);
        RemovePropA(buddy, kOldProcProp);
    }
    return CallWindowProcA(old, buddy, message, wParam, lParam);
}

void Unhook(HWND buddy) {
    if (!buddy || !IsWindow(buddy))
        return;
    auto old = reinterpret_cast<WNDPROC>(GetPropA(buddy, kOldProcProp));
    // The old procedure is restored only while BuddyProc is still the current one. Otherwise a
    // subclass installed later on the same window would be cut out.
    if (old && GetWindowLongPtrA(buddy, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(BuddyProc))
        SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropA(buddy, kOwnerProp);
    RemovePropA(buddy, kOldProcProp);
}

HWND SetBuddy(HWND hwnd, UpDownState* st, HWND buddy) {
    HWND old = st->buddy;
    // The previous buddy is released first, even if the same window is being set again. That
    // clears its properties, so the hook test below starts afresh.
    Unhook(old);
    st->buddy = buddy && IsWindow(buddy) ? buddy : nullptr;
    if (!st->buddy)
        return old;
    LONG style = StyleOf(hwnd);
    // A buddy that already carries a saved procedure is not hooked twice. A second hook would save
    // BuddyProc as its own old procedure, and it would then call itself without end.
    if ((style & UDS_ARROWKEYS) && !GetPropA(buddy, kOldProcProp)) {
        LONG_PTR prev = SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyProc));
        SetPropA(buddy, kOldProcProp, reinterpret_cast<HANDLE>(prev));
        SetPropA(buddy, kOwnerProp, hwnd);
    }
    if (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
        // The control sits against the buddy's side, which gives up its room.
        HWND parent = GetParent(hwnd);
        RECT br, mine;
        GetWindowRect(buddy, &br);
        GetWindowRect(hwnd, &mine);
        // MoveWindow takes a child's place in parent coordinates, while GetWindowRect gives screen
        // ones. The control's own rectangle needs no mapping because only its width is used.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&br), 2);
        int width = mine.right - mine.left;
        int bw = std::max<int>(0, br.right - br.left - width);
        // The pair together keeps the buddy's old outline. A buddy 100 wide at x = 10 with a
        // control 16 wide becomes 84 wide, and the control goes to x = 94 with the buddy's height.
        // If both align styles are set, right wins.
        if (style & UDS_ALIGNRIGHT) {
            MoveWindow(buddy, br.left, br.top, bw, br.bottom - br.top, TRUE);
            MoveWindow(hwnd, br.left + bw, br.top, width, br.bottom - br.top, TRUE);
        } else {
            MoveWindow(buddy, br.left + width, br.top, bw, br.bottom - br.top, TRUE);
            MoveWindow(hwnd, br.left, br.top, width, br.bottom - br.top, TRUE);
        }
    }
    return old;
}

// Which arrow a point is on: +1 the upper (or right) one, -1 the other.
int ArrowAt(HWND hwnd, int x, int y) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The halves are split at the same midpoint as in Paint, so a click hits the arrow drawn
    // there. Of 21 rows, 0 to 9 are the upper arrow and 10 to 20 the lower.
    if (StyleOf(hwnd) & UDS_HORZ)
        return x >= rc.right / 2 ? 1 : -1;
    return y < rc.bottom / 2 ? 1 : -1;
}

void Paint(HWND hwnd, UpDownState* st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    bool horz = StyleOf(hwnd) & UDS_HORZ;
    RECT first = rc, second = rc;
    if (horz) {
        first.right = second.left = rc.right / 2;
    } else {
        first.bottom = second.top = rc.bottom / 2;
    }
    UINT inactive = IsWindowEnabled(hwnd) ? 0 : DFCS_INACTIVE;
    // first is the up (or left) arrow
    DrawFrameControl(dc, &first, DFC_SCROLL,
                     (horz ? DFCS_SCROLLLEFT : DFCS_SCROLLUP) | inactive |
                         (st->pressed == (horz ? -1 : 1) ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &second, DFC_SCROLL,
                     (horz ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN) | inactive |
                         (st->pressed == (horz ? 1 : -1) ? DFCS_PUSHED : 0));
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    UpDownState* st = StateOf(hwnd);
    // Messages that come before the state exists or after it is freed go to default handling, so
    // the cases below can use st freely.
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        st = new UpDownState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_CREATE:
        // The buddy is the window just before this one in z-order, so it has to exist by the time
        // the control is created.
        if (StyleOf(hwnd) & UDS_AUTOBUDDY)
            SetBuddy(hwnd, st, GetWindow(hwnd, GW_HWNDPREV));
        return 0;
    case WM_DESTROY:
        // The buddy can outlive the control, so its procedure is given back here, while the state
        // that names it still exists.
        Unhook(st->buddy);
        st->buddy = nullptr;
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        // The two arrows cover the whole client area, so erasing first would only add flicker.
        return 1;
    case WM_PAINT:
        return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, st, dc); });
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        int arrow = ArrowAt(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        st->pressed = arrow;
        SetCapture(hwnd);
        if (st->buddy && GetFocus() != st->buddy)
            SetFocus(st->buddy);
        Step(hwnd, st, arrow);
        SetTimer(hwnd, kRepeatTimer, kFirstDelay, nullptr);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kRepeatTimer && st->pressed) {
            // Setting the same timer id again replaces the timer, which turns the long first wait
            // of 500 ms into repeats every 100 ms.
            SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
            Step(hwnd, st, st->pressed);
        }
        return 0;
    case WM_LBUTTONUP:
        if (st->pressed) {
            // Cleared before the capture is released, because ReleaseCapture sends
            // WM_CAPTURECHANGED and that case must then find nothing left to do.
            st->pressed = 0;
            KillTimer(hwnd, kRepeatTimer);
            if (GetCapture() == hwnd)
                ReleaseCapture();
            EndScroll(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (st->pressed) {
            st->pressed = 0;
            KillTimer(hwnd, kRepeatTimer);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_KEYDOWN:
        if ((StyleOf(hwnd) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
            Step(hwnd, st, wParam == VK_UP ? 1 : -1);
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);

    case UDM_SETRANGE:
        // Both ends are signed 16-bit values, with the upper one in the low word. The position is
        // pulled into the new range, but the buddy's text is not rewritten here.
        st->upper = static_cast<SHORT>(LOWORD(lParam));
        st->lower = static_cast<SHORT>(HIWORD(lParam));
        st->pos = Clamp(st, st->pos);
        return 0;
    case UDM_GETRANGE:
        return MAKELONG(static_cast<WORD>(st->upper), static_cast<WORD>(st->lower));
    case UDM_SETRANGE32:
        st->lower = static_cast<int>(wParam);
        st->upper = static_cast<int>(lParam);
        st->pos = Clamp(st, st->pos);
        return 0;
    case UDM_GETRANGE32:
        if (wParam)
            *reinterpret_cast<INT*>(wParam) = st->lower;
        if (lParam)
            *reinterpret_cast<INT*>(lParam) = st->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = st->pos;
        // The short form holds a signed 16-bit position in the low word, so 0xFFFF means -1.
        // Either form is clamped to the range, and the position from before is returned.
        int v = message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<int>(lParam);
        st->pos = Clamp(st, v);
        ShowInBuddy(hwnd, st);
        return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
        // With a number buddy the buddy's text is the position; an error is
        // reported when it holds no number in range.
        bool error = false;
        if (BuddyIsInt(hwnd, st)) {
            int v;
            if (ReadBuddy(hwnd, st, &v))
                st->pos = v;
            else
                error = true;
        }
        if (message == UDM_GETPOS32) {
            if (lParam)
                *reinterpret_cast<BOOL*>(lParam) = error ? TRUE : FALSE;
            return st->pos;
        }
        // The low word is the position and the high word the error flag. On an error the position
        // is the last one stored.
        return MAKELONG(static_cast<WORD>(st->pos), error ? 1 : 0);
    }
    case UDM_SETBUDDY:
        return reinterpret_cast<LRESULT>(SetBuddy(hwnd, st, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(st->buddy);
    case UDM_SETBASE: {
        // Other bases are refused with 0, which can't be mistaken for an earlier base of 10 or 16.
        if (wParam != 10 && wParam != 16)
            return 0;
        int old = st->base;
        st->base = static_cast<int>(wParam);
        ShowInBuddy(hwnd, st);
        return old;
    }
    case UDM_GETBASE:
        return st->base;
    case UDM_SETACCEL:
        return TRUE;
    case UDM_GETACCEL:
        if (lParam && wParam >= 1) {
            auto* accel = reinterpret_cast<UDACCEL*>(lParam);
            accel[0] = {0, 1};
        }
        return 1;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
void RegisterUpDownClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = UpDownProc;
    // Room for the state pointer that StateOf reads at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = UPDOWN_CLASSA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
