// The button control.

#include <string>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ControlSupport.h"

using namespace kn::user;

namespace {

// Implements the button window class: push buttons, check boxes, radio buttons, group boxes and
// owner-drawn buttons. ButtonProc keeps one ButtonState per window and turns mouse and keyboard
// messages into changes of pushed, tracking and spaceDown. A completed press ends in Click, which
// updates the check through SetCheck, clears the rest of a radio group and then notifies the
// parent. Paint draws from the state and the window style, so changes to the look are followed by
// Repaint. RegisterButtonClass must run before such windows can be created.
struct ButtonState {
    UINT check = BST_UNCHECKED;
    // Only the drawn position. During a mouse press it follows the pointer in and out of the
    // button, and its value at release decides whether a click happens.
    bool pushed = false;
    bool focus = false;
    // True from a mouse press until the release or the loss of capture.
    bool tracking = false;
    // Set by the space key going down here, so that a space released here but pressed in another
    // window does not click.
    bool spaceDown = false;
    HFONT font = nullptr;
    HANDLE image = nullptr;
};

// Null before WM_NCCREATE and after WM_NCDESTROY. ButtonProc also uses it to find out whether the
// window survived a call that ran other handlers.
ButtonState* StateOf(HWND hwnd) {
    return reinterpret_cast<ButtonState*>(GetWindowLongPtrA(hwnd, 0));
}

// The type is a number in the low style bits, not a set of flags, so it must be compared with ==
// and never tested with &.
UINT TypeOf(HWND hwnd) {
    return static_cast<UINT>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsCheck(UINT t) {
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}
bool IsRadio(UINT t) {
    return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

void Repaint(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Shared by Click and BM_SETCHECK. Types without a check mark are left alone, and a two-state type
// asked for the indeterminate state becomes checked.
void SetCheck(HWND hwnd, ButtonState* st, UINT check) {
    UINT t = TypeOf(hwnd);
    if (!IsCheck(t) && !IsRadio(t))
        return;
    if (check == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE)
        check = BST_CHECKED;
    if (st->check != check) {
        st->check = check;
        Repaint(hwnd);
    }
    // Done even when the check did not change, so the tab stop always matches it.
    if (IsRadio(t)) {
        // The checked radio button of a group is its tab stop.
        LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        SetWindowLongA(hwnd, GWL_STYLE, check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
    }
}

// Walks the dialog group from this button until the walk comes back to it or finds nothing. Each
// other automatic radio button is cleared by BM_SETCHECK, which takes away its tab stop too.
void UncheckGroup(HWND hwnd) {
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    HWND h = hwnd;
    // The limit ends the walk should the group never lead back to hwnd.
    for (int guard = 0; guard < 1000; ++guard) {
        h = GetNextDlgGroupItem(parent, h, FALSE);
        if (!h || h == hwnd)
            break;
        // Another class may use the same low style bits for something else, so the control must
        // also say that it is a radio button.
        if (IsWindow(h) && TypeOf(h) == BS_AUTORADIOBUTTON &&
            (SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            SendMessageA(h, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// The state is changed before the parent is told, so a BN_CLICKED handler reads the new check.
// Types that are not automatic only notify, and the program sets their check itself.
void Click(HWND hwnd, ButtonState* st) {
    switch (TypeOf(hwnd)) {
    case BS_AUTOCHECKBOX:
        SetCheck(hwnd, st, st->check ? BST_UNCHECKED : BST_CHECKED);
        break;
    case BS_AUTO3STATE:
        // Steps through 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
        SetCheck(hwnd, st, (st->check + 1) % 3);
        break;
    case BS_AUTORADIOBUTTON:
        SetCheck(hwnd, st, BST_CHECKED);
        UncheckGroup(hwnd);
        break;
    default:
        break;
    }
    NotifyParent(hwnd, BN_CLICKED);
}

void Paint(HWND hwnd, ButtonState* st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    UINT type = static_cast<UINT>(style) & BS_TYPEMASK;
    bool disabled = (style & WS_DISABLED) != 0;
    char text[512];
    GetWindowTextA(hwnd, text, sizeof(text));
    HGDIOBJ oldFont = SelectObject(dc, ControlFont(st->font));
    // The parent draws the whole button from this structure. The old font is put back on this
    // early return as well as at the end.
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState =
            (st->pushed ? ODS_SELECTED : 0) | (st->focus ? ODS_FOCUS : 0) | (disabled ? ODS_DISABLED : 0);
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = rc;
        if (HWND parent = GetParent(hwnd))
            SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        SelectObject(dc, oldFont);
        return;
    }
    // BS_PUSHLIKE is a flag beside the type, so a check box or radio button can take the push
    // button look.
    bool push =
        type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_USERBUTTON || (style & BS_PUSHLIKE);
    HBRUSH brush = ControlBrush(hwnd, dc, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
    // WM_ERASEBKGND does nothing, so the background of everything without a push face must be
    // filled here.
    if (!push || type == BS_GROUPBOX)
        FillRect(dc, &rc, brush);
    SetBkMode(dc, TRANSPARENT);
    // Read after ControlBrush, which is given the dc and may have set its text colour.
    COLORREF textColour = disabled ? GetSysColor(COLOR_GRAYTEXT) : GetTextColor(dc);
    if (push) {
        RECT face = rc;
        if (type == BS_DEFPUSHBUTTON) {
            FrameRect(dc, &face, GetSysColorBrush(COLOR_WINDOWFRAME));
            InflateRect(&face, -1, -1);
        }
        // A push-like check box stays down for as long as it is checked.
        bool down = st->pushed || ((style & BS_PUSHLIKE) && st->check);
        DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
        RECT label = face;
        if (down)
            OffsetRect(&label, 1, 1);
        SetTextColor(dc, disabled ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_BTNTEXT));
        DrawTextA(dc, text, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (st->focus) {
            RECT f = face;
            InflateRect(&f, -3, -3);
            DrawFocusRect(dc, &f);
        }
    } else if (type == BS_GROUPBOX) {
        SIZE size{};
        GetTextExtentPoint32A(dc, text, lstrlen(text), &size);
        RECT frame = rc;
        // The line starts at half the text height so that it runs through the middle of the
        // caption: for text 16 high, 8 below the top.
        frame.top += size.cy / 2;
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (text[0]) {
            // Filling this strip cuts a gap into the line. Text 40 wide gives a strip from 8 to 52
            // with the text starting at 10, which leaves 2 free on each side.
            RECT label{rc.left + 8, rc.top, rc.left + 8 + size.cx + 4, rc.top + size.cy};
            FillRect(dc, &label, brush);
            label.left += 2;
            SetTextColor(dc, textColour);
            DrawTextA(dc, text, -1, &label, DT_LEFT | DT_TOP | DT_SINGLELINE);
        }
    } else {
        const int box = 13;
        bool leftText = (style & BS_LEFTTEXT) != 0;
        // Centres the box: in a height of 21 it spans 4 to 17.
        int top = rc.top + (rc.bottom - rc.top - box) / 2;
        RECT mark = leftText ? RECT{rc.right - box, top, rc.right, top + box}
                             : RECT{rc.left, top, rc.left + box, top + box};
        UINT state = IsRadio(type) ? DFCS_BUTTONRADIO
                     : (type == BS_3STATE || type == BS_AUTO3STATE) && st->check == BST_INDETERMINATE
                         ? DFCS_BUTTON3STATE
                         : DFCS_BUTTONCHECK;
        if (st->check)
            state |= DFCS_CHECKED;
        if (st->pushed)
            state |= DFCS_PUSHED;
        if (disabled)
            state |= DFCS_INACTIVE;
        DrawFrameControl(dc, &mark, DFC_BUTTON, state);
        RECT label = leftText ? RECT{rc.left, rc.top, mark.left - 4, rc.bottom}
                              : RECT{mark.right + 4, rc.top, rc.right, rc.bottom};
        SetTextColor(dc, textColour);
        // DT_CALCRECT changes the rectangle instead of drawing, so a copy is measured and label
        // keeps the full height for centring.
        RECT measured = label;
        DrawTextA(dc, text, -1, &measured, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
        DrawTextA(dc, text, -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (st->focus && text[0]) {
            int h = measured.bottom - measured.top;
            // Surrounds the centred text with one pixel to spare. With a height of 21 and text 13
            // high it spans 3 to 18, before it is clipped to the client area.
            RECT f{label.left - 1, rc.top + (rc.bottom - rc.top - h) / 2 - 1,
                   label.left + (measured.right - measured.left) + 1,
                   rc.top + (rc.bottom - rc.top + h) / 2 + 1};
            IntersectRect(&f, &f, &rc);
            DrawFocusRect(dc, &f);
        }
    }
    SelectObject(dc, oldFont);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ButtonState* st = StateOf(hwnd);
    // Messages can arrive before the state exists and after it is gone; they get the default
    // handling.
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    UINT type = TypeOf(hwnd);
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(new ButtonState));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        // The slot is cleared before the delete, so a later message finds null and not a freed
        // pointer.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
        switch (type) {
        case BS_PUSHBUTTON:
        case BS_USERBUTTON:
        case BS_PUSHBOX:
        case BS_OWNERDRAW:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
            return DLGC_STATIC;
        default:
            return DLGC_BUTTON;
        }
    case WM_NCHITTEST:
        // Lets the mouse reach the controls that the group box surrounds.
        if (type == BS_GROUPBOX)
            return HTTRANSPARENT;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_SETFONT:
        st->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            Repaint(hwnd);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, message, wParam, lParam);
        Repaint(hwnd);
        return r;
    }
    case WM_ENABLE:
        Repaint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, st, dc); });
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX)
            return 0;
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // SetFocus runs handlers that may destroy this window, so the state is fetched again
        // before use.
        if (!(st = StateOf(hwnd)))
            return 0;
        SetCapture(hwnd);
        st->tracking = true;
        st->pushed = true;
        Repaint(hwnd);
        // The second press of a double click is also an ordinary press, so its release clicks
        // again; this notice comes on top of that.
        if (message == WM_LBUTTONDBLCLK &&
            (IsRadio(type) || type == BS_OWNERDRAW || (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY)))
            NotifyParent(hwnd, BN_DOUBLECLICKED);
        return 0;
    case WM_MOUSEMOVE:
        // With the mouse captured, moves outside the button arrive too. Sliding out lifts the
        // button, sliding back presses it again.
        if (st->tracking) {
            RECT rc;
            GetClientRect(hwnd, &rc);
            bool inside = PtInRect(&rc, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != 0;
            if (inside != st->pushed) {
                st->pushed = inside;
                Repaint(hwnd);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (st->tracking) {
            // The outcome is saved and tracking cleared before ReleaseCapture, because that sends
            // WM_CAPTURECHANGED, which would otherwise treat the press as abandoned.
            bool click = st->pushed;
            st->tracking = false;
            st->pushed = false;
            ReleaseCapture();
            if (!(st = StateOf(hwnd)))
                return 0;
            Repaint(hwnd);
            if (click)
                Click(hwnd, st);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse, so the press ends without a click.
        if (st->tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
            st->tracking = false;
            st->pushed = false;
            Repaint(hwnd);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && type != BS_GROUPBOX) {
            st->spaceDown = true;
            st->pushed = true;
            Repaint(hwnd);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && st->spaceDown) {
            st->spaceDown = false;
            st->pushed = false;
            Repaint(hwnd);
            Click(hwnd, st);
        }
        return 0;
    case WM_SETFOCUS:
        st->focus = true;
        Repaint(hwnd);
        if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY)
            NotifyParent(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        st->focus = false;
        // Losing the focus drops a space press that is still held, without a click.
        if (st->spaceDown) {
            st->spaceDown = false;
            st->pushed = false;
        }
        Repaint(hwnd);
        if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY)
            NotifyParent(hwnd, BN_KILLFOCUS);
        return 0;
    case BM_CLICK:
        if (IsWindowEnabled(hwnd) && IsWindowVisible(hwnd)) {
            // Goes through the mouse path, so focus, group handling and notification are the same
            // as for a real click.
            SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
        }
        return 0;
    case BM_GETCHECK:
        return st->check;
    case BM_SETCHECK:
        SetCheck(hwnd, st, static_cast<UINT>(wParam));
        return 0;
    case BM_GETSTATE:
        // The parts use separate bits: a checked button with the focus gives 1 | 8 = 9.
        return st->check | (st->pushed ? BST_PUSHED : 0) | (st->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
        if ((wParam != 0) != st->pushed) {
            st->pushed = wParam != 0;
            Repaint(hwnd);
        }
        return 0;
    case BM_SETSTYLE: {
        LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        // Only the low 16 bits are replaced, so the WS_ bits above them, such as visible and
        // disabled, survive.
        LONG wanted = static_cast<LONG>(wParam & 0xFFFF);
        // A button its owner draws stays one when the dialog makes it the
        // default button or takes that back.
        if ((style & BS_TYPEMASK) == BS_OWNERDRAW)
            wanted = (wanted & ~BS_TYPEMASK) | BS_OWNERDRAW;
        style = (style & ~0xFFFFL) | wanted;
        SetWindowLongA(hwnd, GWL_STYLE, style);
        if (lParam)
            Repaint(hwnd);
        return 0;
    }
    case BM_SETIMAGE: {
        // The previous handle goes back to the caller. The button frees neither image, not even
        // when it is destroyed.
        HANDLE old = st->image;
        st->image = reinterpret_cast<HANDLE>(lParam);
        Repaint(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(st->image);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
void RegisterButtonClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    // Without CS_DBLCLKS no WM_LBUTTONDBLCLK would arrive.
    wc.style = CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ButtonProc;
    // Room for the one pointer that StateOf reads at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = WC_BUTTONA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
