// The combo box control. Its items live in a list box: a child under the
// edit for simple combo boxes, a popup owned by the combo box otherwise,
// shown while the list is open. Drop-down combo boxes have a child edit.

#include "platform/user/controls/ComboBox.h"

#include <algorithm>
#include <cstring>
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
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ControlSupport.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/ListBox.h"

using namespace kn::user;

namespace {

// Runs a combo box by passing item messages on to a list box and keeping the shown text in step
// with the list's selection. ComboProc creates the list and, where needed, the edit in WM_CREATE;
// both report back to it through WM_COMMAND. DropDown notes the selection and gives the list the
// mouse, and CloseUp takes that back, restores the selection on a cancel and reports a change.
// Keys reach HandleKey from ComboProc or from ComboEditProc. They share one ComboState, whose
// flags tell changes made by the code from those made by the user.
constexpr int kEditId = 1001;
constexpr int kListId = 1000;

// Created in WM_NCCREATE and deleted in WM_NCDESTROY. The font is only borrowed: nothing here
// deletes it.
struct ComboState {
    HWND list = nullptr;
    HWND edit = nullptr;
    HFONT font = nullptr;
    int droppedHeight = 100; // the whole height with the list open
    // A lower limit: the open list is never narrower than the box itself.
    int droppedWidth = 0;
    bool dropped = false;
    // True while the focus is in the box or in its edit, so that moving between the two does not
    // tell the parent again.
    bool focus = false;
    bool pressed = false;
    // The selection that a cancel goes back to, or -1 for none.
    int selAtDrop = -1;
    int selReported = -1;     // the selection the parent was last told of while open
    bool fillingEdit = false; // the edit changes from the list: no edit notices
    bool settingText = false; // the program sets the text: the selection stays
};

ComboState* StateOf(HWND hwnd) {
    return reinterpret_cast<ComboState*>(GetWindowLongPtrA(hwnd, 0));
}

// The kinds are the numbers 1 to 3, not flags: CBS_DROPDOWNLIST is 3 and holds the bits of both
// others, so the result must be compared with ==.
UINT Kind(HWND hwnd) {
    return static_cast<UINT>(GetWindowLongA(hwnd, GWL_STYLE)) & 3;
}

// One text line plus 6 for edge and margin, so a line of 16 gives 22. CB_GETITEMHEIGHT takes the
// same 6 off again, so both must change together.
int FieldHeight(HWND hwnd, ComboState* st) {
    return FontLineHeight(hwnd, st->font) + 6;
}

int ButtonWidth() {
    return GetSystemMetrics(SM_CXVSCROLL);
}

LRESULT ToList(ComboState* st, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(st->list, message, wParam, lParam);
}

int CurSel(ComboState* st) {
    return static_cast<int>(ToList(st, LB_GETCURSEL, 0, 0));
}

std::string ItemText(ComboState* st, int index) {
    LRESULT len = ToList(st, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // A bad index gives a negative length and so an empty string.
    if (len < 0)
        return {};
    // One byte more than the text, because LB_GETTEXT also writes the terminating zero; the resize
    // then takes it off.
    std::string s(static_cast<size_t>(len) + 1, '\0');
    ToList(st, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(len));
    return s;
}

// Shows the list's selection in the edit (without an edit notification).
void SelectionToEdit(HWND hwnd, ComboState* st) {
    if (st->edit) {
        int sel = CurSel(st);
        // Setting the text makes the edit send EN_CHANGE before the call returns. Without the
        // flag, WM_COMMAND would take that for typing and clear the very selection being shown.
        st->fillingEdit = true;
        SetWindowTextA(st->edit, sel >= 0 ? ItemText(st, sel).c_str() : "");
        st->fillingEdit = false;
        SendMessageA(st->edit, EM_SETSEL, 0, -1);
    }
    // Without an edit the box paints the item text itself, so the repaint is what shows the new
    // selection.
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Places the child windows. A popup list is left out, since DropDown gives it its place each time
// it opens.
void Layout(HWND hwnd, ComboState* st) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    int field = FieldHeight(hwnd, st);
    if (Kind(hwnd) == CBS_SIMPLE) {
        if (st->edit)
            MoveWindow(st->edit, 0, 0, rc.right, field, TRUE);
        MoveWindow(st->list, 0, field, rc.right, std::max<int>(0, rc.bottom - field), TRUE);
    } else if (st->edit) {
        // Leaves 2 free on each side, and room for the button. A box 120 wide with a button of 17
        // gets an edit 99 wide, and a very narrow box gets 0 and not a negative width.
        MoveWindow(st->edit, 2, 2, std::max(0, static_cast<int>(rc.right) - ButtonWidth() - 4), field - 4,
                   TRUE);
    }
}

void CloseUp(HWND hwnd, ComboState* st, bool chosen) {
    if (!st->dropped)
        return;
    // Cleared first: the calls below run handlers that may lead back here, and such a nested call
    // must return at once.
    st->dropped = false;
    NotifyParent(hwnd, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
    // The capture may already have gone to another window, which must keep it.
    if (GetCapture() == st->list)
        ReleaseCapture();
    ShowWindow(st->list, SW_HIDE);
    if (!chosen && CurSel(st) != st->selAtDrop) {
        // Cancelled: the selection goes back to what it was when the list opened.
        ToList(st, LB_SETCURSEL, static_cast<WPARAM>(st->selAtDrop), 0);
        SelectionToEdit(hwnd, st);
    }
    NotifyParent(hwnd, CBN_CLOSEUP);
    // Covers both ways a report can be due. Open at 1 and pick 4 with the mouse: 4 differs from
    // the reported 1, so the parent is told now. Open at 1, move to 3 with the keys and cancel:
    // the parent last heard 3, the selection is 1 again, so it is told once more.
    if (CurSel(st) != st->selReported) {
        SelectionToEdit(hwnd, st);
        NotifyParent(hwnd, CBN_SELCHANGE);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

void DropDown(HWND hwnd, ComboState* st) {
    if (st->dropped || Kind(hwnd) == CBS_SIMPLE)
        return;
    // Sent before anything is measured or read, so the parent can still fill the list or change
    // the selection.
    NotifyParent(hwnd, CBN_DROPDOWN);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    int width = std::max(static_cast<int>(wr.right - wr.left), st->droppedWidth);
    // droppedHeight includes the closed field, so 100 with a field of 22 leaves 78 for the list.
    // There is always room for one item and the border.
    int height = std::max(st->droppedHeight - static_cast<int>(wr.bottom - wr.top),
                          static_cast<int>(ToList(st, LB_GETITEMHEIGHT, 0, 0)) + 2);
    // Nothing has changed yet, so the selection to restore and the one last reported start out
    // equal.
    st->selAtDrop = st->selReported = CurSel(st);
    st->dropped = true;
    // The list is shown without being activated, so the focus, and with it the keys, stays with
    // the combo box.
    SetWindowPos(st->list, HWND_TOPMOST, wr.left, wr.bottom, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (st->selAtDrop >= 0)
        ToList(st, LB_SETTOPINDEX, static_cast<WPARAM>(st->selAtDrop), 0);
    // The open list holds the mouse, so that a press anywhere else closes it.
    SetCapture(st->list);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Paint(HWND hwnd, ComboState* st, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    UINT kind = Kind(hwnd);
    HBRUSH brush = ControlBrush(hwnd, dc, st->edit ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX);
    if (kind == CBS_SIMPLE) {
        // The edit and the list cover a simple combo box, so only the background is left to fill.
        FillRect(dc, &rc, brush);
        return;
    }
    RECT field = rc;
    field.bottom = std::min<LONG>(rc.bottom, FieldHeight(hwnd, st));
    FillRect(dc, &field, brush);
    RECT frame = field;
    // BF_ADJUST shrinks frame to the area inside the edge; the button and the text are placed
    // within that.
    DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    RECT button{frame.right - ButtonWidth(), frame.top, frame.right, frame.bottom};
    DrawFrameControl(dc, &button, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (st->pressed ? DFCS_PUSHED : 0) |
                         (IsWindowEnabled(hwnd) ? 0 : DFCS_INACTIVE));
    // The other kinds have an edit that draws the text.
    if (kind != CBS_DROPDOWNLIST)
        return;
    RECT text{frame.left + 1, frame.top + 1, button.left - 1, frame.bottom - 1};
    int sel = CurSel(st);
    HGDIOBJ oldFont = SelectObject(dc, ControlFont(st->font));
    SetBkMode(dc, TRANSPARENT);
    // While the list is open it shows the selection itself, so the field is highlighted only when
    // closed.
    if (st->focus && !st->dropped) {
        FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (!IsWindowEnabled(hwnd)) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    if (sel >= 0) {
        std::string s = ItemText(st, sel);
        RECT tr = text;
        tr.left += 2;
        // DT_NOPREFIX shows an & in an item as it is, and not as an underline.
        DrawTextA(dc, s.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (st->focus && !st->dropped)
        DrawFocusRect(dc, &text);
    SelectObject(dc, oldFont);
}

// Arrow keys on a closed combo box step through the items.
void StepSelection(HWND hwnd, ComboState* st, UINT key) {
    int count = static_cast<int>(ToList(st, LB_GETCOUNT, 0, 0));
    if (count == 0)
        return;
    int sel = CurSel(st);
    int next = sel;
    switch (key) {
    case VK_UP:
    case VK_LEFT:
        // With nothing selected, either direction starts at the first item.
        next = sel < 0 ? 0 : std::max(0, sel - 1);
        break;
    case VK_DOWN:
    case VK_RIGHT:
        // Stops at the last item: with 5 items and 4 selected, min(4, 5) is 4 again, and the
        // parent hears nothing.
        next = sel < 0 ? 0 : std::min(count - 1, sel + 1);
        break;
    case VK_HOME:
        next = 0;
        break;
    case VK_END:
        next = count - 1;
        break;
    default:
        return;
    }
    if (next == sel)
        return;
    // Setting the selection by message does not make the list notify, so the edit is updated and
    // the parent told here.
    ToList(st, LB_SETCURSEL, static_cast<WPARAM>(next), 0);
    SelectionToEdit(hwnd, st);
    NotifyParent(hwnd, CBN_SELCHANGE);
}

// Keys of the combo box and of its edit. True when the key was used.
bool HandleKey(HWND hwnd, ComboState* st, UINT key) {
    // The high bit of the key state means that the key is down, and it makes the SHORT negative.
    bool alt = GetKeyState(VK_MENU) < 0;
    if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
        if (st->dropped)
            CloseUp(hwnd, st, true);
        else
            DropDown(hwnd, st);
        return true;
    }
    if (st->dropped) {
        // Return and Escape are used only while the list is open. When it is closed they fall
        // through to false, and are left to the caller.
        if (key == VK_RETURN) {
            CloseUp(hwnd, st, true);
            return true;
        }
        if (key == VK_ESCAPE) {
            CloseUp(hwnd, st, false);
            return true;
        }
        if (key == VK_UP || key == VK_DOWN || key == VK_HOME || key == VK_END || key == VK_PRIOR ||
            key == VK_NEXT) {
            // Keys move the open list's selection, told at once.
            ToList(st, WM_KEYDOWN, key, 0);
            if (CurSel(st) != st->selReported) {
                // Remembered as reported, so that CloseUp does not send the same change a second
                // time.
                st->selReported = CurSel(st);
                SelectionToEdit(hwnd, st);
                NotifyParent(hwnd, CBN_SELCHANGE);
            }
            return true;
        }
        return false;
    }
    // With an edit, the sideways keys, Home and End belong to its caret, so only up and down step
    // through the items.
    if (key == VK_UP || key == VK_DOWN ||
        (!st->edit && (key == VK_LEFT || key == VK_RIGHT || key == VK_HOME || key == VK_END))) {
        StepSelection(hwnd, st, key);
        return true;
    }
    return false;
}

// The edit class's own procedure, which the combo box's edit calls on.
WNDPROC EditClassProc() {
    // Looked up once, on the first call, and then kept. The edit class must be registered by then,
    // or a null procedure would be kept.
    static const WNDPROC proc = [] {
        WNDCLASSA wc{};
        GetClassInfoA(nullptr, WC_EDITA, &wc);
        return wc.lpfnWndProc;
    }();
    return proc;
}

// The combo box's edit passes navigation keys to the combo box.
LRESULT CALLBACK ComboEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND combo = GetParent(edit);
    // The state is already gone when the edit outlives the combo box's WM_NCDESTROY handling; the
    // message then goes straight to the edit's own procedure.
    ComboState* st = combo ? StateOf(combo) : nullptr;
    if (st) {
        if (message == WM_KEYDOWN && HandleKey(combo, st, static_cast<UINT>(wParam)))
            return 0;
        if (message == WM_GETDLGCODE) {
            LRESULT code = CallWindowProcA(EditClassProc(), edit, message, wParam, lParam);
            auto* msg = reinterpret_cast<MSG*>(lParam);
            // Asks the dialog to leave Return and Escape to the open list, since it would
            // otherwise use them for its default and cancel buttons.
            if (st->dropped && msg && msg->message == WM_KEYDOWN &&
                (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
                code |= DLGC_WANTALLKEYS;
            return code;
        }
        if (message == WM_SETFOCUS) {
            LRESULT r = CallWindowProcA(EditClassProc(), edit, message, wParam, lParam);
            if (!st->focus) {
                st->focus = true;
                NotifyParent(combo, CBN_SETFOCUS);
            }
            return r;
        }
        if (message == WM_KILLFOCUS) {
            LRESULT r = CallWindowProcA(EditClassProc(), edit, message, wParam, lParam);
            HWND to = reinterpret_cast<HWND>(wParam);
            // wParam names the window getting the focus. When that is the combo box itself, the
            // focus has not left the control, and the list stays open.
            if (to != combo && st->focus) {
                CloseUp(combo, st, false);
                st->focus = false;
                NotifyParent(combo, CBN_KILLFOCUS);
            }
            return r;
        }
    }
    return CallWindowProcA(EditClassProc(), edit, message, wParam, lParam);
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ComboState* st = StateOf(hwnd);
    // Also covers messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO.
    if (!st && message != WM_NCCREATE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    switch (message) {
    case WM_NCCREATE: {
        st = new ComboState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(st));
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // The height asked for is saved here, because WM_CREATE shrinks the window to the closed
        // field.
        st->droppedHeight = cs->cy;
        // Scroll bar styles are meant for the list; the box itself has none.
        SetWindowLongA(hwnd, GWL_STYLE, GetWindowLongA(hwnd, GWL_STYLE) & ~(WS_VSCROLL | WS_HSCROLL));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    case WM_CREATE: {
        UINT kind = static_cast<UINT>(style) & 3;
        if (kind == 0)
            kind = CBS_DROPDOWN;
        // LBS_NOTIFY is needed: the list's notices in WM_COMMAND keep the edit and the parent up
        // to date.
        DWORD listStyle = LBS_NOTIFY | WS_VSCROLL | WS_BORDER;
        if (style & CBS_SORT)
            listStyle |= LBS_SORT;
        if (style & CBS_OWNERDRAWFIXED)
            listStyle |= LBS_OWNERDRAWFIXED;
        if (style & CBS_HASSTRINGS)
            listStyle |= LBS_HASSTRINGS;
        HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd, GWLP_HINSTANCE));
        if (kind == CBS_SIMPLE)
            st->list =
                CreateWindowExA(0, WC_LISTBOXA, "", WS_CHILD | WS_VISIBLE | listStyle, 0, 0, 0, 0, hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), instance, nullptr);
        else
            st->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WC_LISTBOXA, "",
                                       WS_POPUP | listStyle, 0, 0, 0, 0, hwnd, nullptr, instance, nullptr);
        // Returning -1 from WM_CREATE makes the creation of the whole combo box fail.
        if (!st->list)
            return -1;
        // Ties the popup to its combo box. A simple combo box's list goes without the property.
        if (kind != CBS_SIMPLE)
            SetPropA(st->list, kComboListProp, hwnd);
        if (kind != CBS_DROPDOWNLIST) {
            st->edit =
                CreateWindowExA(0, WC_EDITA, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 0, 0, hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), instance, nullptr);
            if (!st->edit)
                return -1;
            // From here on the edit's messages go through ComboEditProc first, which needs the
            // state and the list already in place.
            SetWindowLongPtrA(st->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc));
        }
        if (kind != CBS_SIMPLE) {
            // The window itself is the closed field; the height asked for is
            // that of the open list.
            RECT wr;
            GetWindowRect(hwnd, &wr);
            SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, FieldHeight(hwnd, st),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        Layout(hwnd, st);
        return 0;
    }
    case WM_WINDOWPOSCHANGING: {
        // A box with a drop-down list keeps the closed field's height; a
        // taller height asked for is that of the open list.
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        // SWP_NOSIZE means that cy holds no height. Before the list exists, the size asked for at
        // creation passes unchanged.
        if (st->list && Kind(hwnd) != CBS_SIMPLE && !(wp->flags & SWP_NOSIZE)) {
            int field = FieldHeight(hwnd, st);
            // With a field of 22, asking for 200 stores 200 as the open height and leaves the
            // window 22 high. Asking for exactly 22, as the code here does itself, keeps the open
            // height stored before.
            if (wp->cy > field)
                st->droppedHeight = wp->cy;
            wp->cy = field;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    case WM_SIZE:
        // WM_SIZE can come before WM_CREATE has made the list, and Layout needs it.
        if (st->list)
            Layout(hwnd, st);
        return 0;
    case WM_DESTROY:
        // The popup is not a child, so it is destroyed here; a simple combo box's list goes with
        // its parent.
        if (st->list && Kind(hwnd) != CBS_SIMPLE)
            DestroyWindow(st->list);
        st->list = nullptr;
        return 0;
    case WM_NCDESTROY:
        // Cleared before the delete, so that StateOf gives null to anything that still asks, the
        // edit's procedure included.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete st;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        auto* msg = reinterpret_cast<MSG*>(lParam);
        if (st->dropped && msg && msg->message == WM_KEYDOWN &&
            (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETFONT:
        st->font = reinterpret_cast<HFONT>(wParam);
        if (st->edit)
            SendMessageA(st->edit, WM_SETFONT, wParam, lParam);
        ToList(st, WM_SETFONT, wParam, lParam);
        // The closed height depends on the font, so the window must be sized again before the edit
        // is placed inside it.
        if (Kind(hwnd) != CBS_SIMPLE) {
            RECT wr;
            GetWindowRect(hwnd, &wr);
            SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, FieldHeight(hwnd, st),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        Layout(hwnd, st);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    case WM_SETTEXT:
        if (st->edit) {
            // Tells the EN_CHANGE branch that the program is the source: the list keeps its
            // selection, while the parent still gets CBN_EDITCHANGE.
            st->settingText = true;
            LRESULT r = SendMessageA(st->edit, WM_SETTEXT, wParam, lParam);
            st->settingText = false;
            return r;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (st->edit)
            return SendMessageA(st->edit, message, wParam, lParam);
        int sel = CurSel(st);
        std::string s = sel >= 0 ? ItemText(st, sel) : std::string();
        if (message == WM_GETTEXTLENGTH)
            return static_cast<LRESULT>(s.size());
        // A size of 0 would wrap around in the subtraction below and allow a copy of the full
        // text.
        if (!lParam || wParam == 0)
            return 0;
        // Leaves room for the zero: a buffer of 5 takes 4 characters of a longer text, and 4 is
        // returned.
        size_t n = std::min(s.size(), static_cast<size_t>(wParam) - 1);
        memcpy(reinterpret_cast<char*>(lParam), s.data(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_ENABLE:
        // The edit and the list are windows of their own and do not follow the combo box's
        // disabled state.
        if (st->edit)
            EnableWindow(st->edit, static_cast<BOOL>(wParam));
        EnableWindow(st->list, static_cast<BOOL>(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintControl(hwnd, [&](HDC dc) { Paint(hwnd, st, dc); });
    case WM_SETFOCUS:
        // The focus is passed on to the edit, and ComboEditProc sends CBN_SETFOCUS from there, so
        // it must not be sent here as well.
        if (st->edit) {
            SetFocus(st->edit);
            SendMessageA(st->edit, EM_SETSEL, 0, -1);
            return 0;
        }
        if (!st->focus) {
            st->focus = true;
            NotifyParent(hwnd, CBN_SETFOCUS);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_KILLFOCUS: {
        HWND to = reinterpret_cast<HWND>(wParam);
        // The focus only moves on to the box's own edit, so the control as a whole keeps it.
        if (st->edit && to == st->edit)
            return 0;
        // Closing comes first, so the parent gets the closing notices before CBN_KILLFOCUS.
        CloseUp(hwnd, st, false);
        if (st->focus) {
            st->focus = false;
            NotifyParent(hwnd, CBN_KILLFOCUS);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd && GetFocus() != st->edit)
            SetFocus(hwnd);
        if (Kind(hwnd) == CBS_SIMPLE)
            return 0;
        RECT rc;
        GetClientRect(hwnd, &rc);
        int x = GET_X_LPARAM(lParam);
        // With an edit, only the button opens the list: at a width of 120 and a button of 17,
        // presses left of 101 are ignored. A CBS_DROPDOWNLIST box opens from anywhere in it.
        if (Kind(hwnd) == CBS_DROPDOWN && x < rc.right - ButtonWidth() - 2)
            return 0;
        if (st->dropped)
            CloseUp(hwnd, st, true);
        else
            DropDown(hwnd, st);
        // The button is drawn pressed only if the list really opened, not when this press closed
        // it.
        st->pressed = st->dropped;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_LBUTTONUP:
        st->pressed = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_KEYDOWN:
        HandleKey(hwnd, st, static_cast<UINT>(wParam));
        return 0;
    case WM_SYSKEYDOWN:
        // Alt with an arrow key arrives as this message. Unused keys go on to the default
        // handling, which menus depend on.
        if (HandleKey(hwnd, st, static_cast<UINT>(wParam)))
            return 0;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_CHAR:
        // Codes below 0x20 are control characters such as Return, Escape and Backspace, which name
        // no item.
        if (!st->edit && wParam >= 0x20) {
            // A typed letter picks the next item starting with it.
            char prefix[2] = {static_cast<char>(wParam), 0};
            // The search starts after the current selection, so typing the same letter again moves
            // on to the next match.
            int found = static_cast<int>(
                ToList(st, LB_FINDSTRING, static_cast<WPARAM>(CurSel(st)), reinterpret_cast<LPARAM>(prefix)));
            if (found >= 0 && found != CurSel(st)) {
                ToList(st, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
                InvalidateRect(hwnd, nullptr, TRUE);
                // With the list open, selReported still holds the old value, so CloseUp reports
                // the change later.
                if (!st->dropped)
                    NotifyParent(hwnd, CBN_SELCHANGE);
            }
        }
        return 0;
    case WM_COMMAND: {
        HWND from = reinterpret_cast<HWND>(lParam);
        WORD code = HIWORD(wParam);
        if (from == st->edit) {
            // The text was set by SelectionToEdit, so neither the list nor the parent needs to
            // hear of it.
            if (st->fillingEdit)
                return 0;
            if (code == EN_CHANGE) {
                // Text of the user's no longer shows an item: the list's
                // selection goes (an open list keeps none to go back to).
                if (!st->settingText) {
                    ToList(st, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
                    if (st->dropped)
                        st->selAtDrop = st->selReported = -1;
                }
                NotifyParent(hwnd, CBN_EDITCHANGE);
            }
            else if (code == EN_UPDATE)
                NotifyParent(hwnd, CBN_EDITUPDATE);
            return 0;
        }
        if (from != st->list)
            return 0;
        if (code == LBN_SELCHANGE) {
            // A simple combo box has no closing step, so it reports at once. Otherwise only the
            // edit follows, and CloseUp reports the change when the list closes.
            if (Kind(hwnd) == CBS_SIMPLE) {
                SelectionToEdit(hwnd, st);
                NotifyParent(hwnd, CBN_SELCHANGE);
            } else {
                SelectionToEdit(hwnd, st);
            }
        } else if (code == kComboListChosen) {
            CloseUp(hwnd, st, true);
        } else if (code == kComboListCancelled) {
            CloseUp(hwnd, st, false);
        } else if (code == LBN_DBLCLK && Kind(hwnd) == CBS_SIMPLE) {
            NotifyParent(hwnd, CBN_DBLCLK);
        }
        return 0;
    }
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM: {
        // Owner-drawn items: the owner of the combo box draws them, as items
        // of a combo box.
        HWND parent = GetParent(hwnd);
        if (!parent)
            return 0;
        // The parent knows only the combo box, so the list's type and id are overwritten in place,
        // in the structure and in wParam alike, before the message goes on.
        UINT id = static_cast<UINT>(GetDlgCtrlID(hwnd));
        if (message == WM_MEASUREITEM) {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            m->CtlType = ODT_COMBOBOX;
            m->CtlID = id;
        } else if (message == WM_DRAWITEM) {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            d->CtlType = ODT_COMBOBOX;
            d->CtlID = id;
        } else if (message == WM_DELETEITEM) {
            auto* d = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
            d->CtlType = ODT_COMBOBOX;
            d->CtlID = id;
        } else {
            auto* c = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam);
            c->CtlType = ODT_COMBOBOX;
            c->CtlID = id;
        }
        return SendMessageA(parent, message, id, lParam);
    }

    case CB_ADDSTRING:
        return ToList(st, LB_ADDSTRING, wParam, lParam);
    case CB_INSERTSTRING:
        return ToList(st, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: {
        LRESULT r = ToList(st, LB_DELETESTRING, wParam, lParam);
        // The deleted item may be the one shown in the closed field.
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case CB_RESETCONTENT:
        ToList(st, LB_RESETCONTENT, 0, 0);
        if (st->edit)
            SetWindowTextA(st->edit, "");
        InvalidateRect(hwnd, nullptr, TRUE);
        return CB_OKAY;
    case CB_GETCOUNT:
        return ToList(st, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL:
        return CurSel(st);
    case CB_SETCURSEL: {
        LRESULT r = ToList(st, LB_SETCURSEL, wParam, 0);
        // A selection made by the program sends no CBN_SELCHANGE here. With -1 nothing is
        // selected, and the edit is emptied.
        SelectionToEdit(hwnd, st);
        return r;
    }
    case CB_GETLBTEXT:
        return ToList(st, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN:
        return ToList(st, LB_GETTEXTLEN, wParam, lParam);
    case CB_GETITEMDATA:
        return ToList(st, LB_GETITEMDATA, wParam, lParam);
    case CB_SETITEMDATA:
        return ToList(st, LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING:
        return ToList(st, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT:
        return ToList(st, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_SELECTSTRING: {
        LRESULT r = ToList(st, LB_SELECTSTRING, wParam, lParam);
        // A failed search leaves the selection and the text as they were.
        if (r >= 0)
            SelectionToEdit(hwnd, st);
        return r;
    }
    case CB_GETITEMHEIGHT:
        // Index -1 asks for the field and not for a list item: a field of 22 answers 16, the
        // height of its text line.
        return static_cast<INT_PTR>(wParam) == -1 ? FieldHeight(hwnd, st) - 6
                                                  : ToList(st, LB_GETITEMHEIGHT, 0, 0);
    case CB_SETITEMHEIGHT:
        return ToList(st, LB_SETITEMHEIGHT, 0, lParam);
    case CB_GETTOPINDEX:
        return ToList(st, LB_GETTOPINDEX, 0, 0);
    case CB_SETTOPINDEX:
        return ToList(st, LB_SETTOPINDEX, wParam, 0);
    case CB_SHOWDROPDOWN:
        if (wParam)
            DropDown(hwnd, st);
        else
            CloseUp(hwnd, st, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return st->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        if (!lParam)
            return CB_ERR;
        RECT wr;
        GetWindowRect(hwnd, &wr);
        // The rectangle covers the field and the open list: with a top of 50 and an open height of
        // 100 the bottom is 150. It is never shorter than the box itself.
        wr.bottom = wr.top + std::max(st->droppedHeight, static_cast<int>(wr.bottom - wr.top));
        *reinterpret_cast<RECT*>(lParam) = wr;
        return TRUE;
    }
    case CB_SETDROPPEDWIDTH:
        // Only stored; it takes effect the next time DropDown sizes the list.
        st->droppedWidth = static_cast<int>(wParam);
        return st->droppedWidth;
    case CB_GETDROPPEDWIDTH: {
        RECT wr;
        GetWindowRect(hwnd, &wr);
        return std::max(st->droppedWidth, static_cast<int>(wr.right - wr.left));
    }
    case CB_LIMITTEXT:
        if (st->edit)
            SendMessageA(st->edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL:
        if (!st->edit)
            return CB_ERR;
        return SendMessageA(st->edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
        if (!st->edit)
            return CB_ERR;
        // Both halves are signed 16-bit numbers. Without the casts 0xFFFF would become 65535; with
        // them it is -1, so that 0 and -1 select the whole text.
        SendMessageA(st->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                     static_cast<SHORT>(HIWORD(lParam)));
        return TRUE;
    case CB_SETEXTENDEDUI:
    case CB_GETEXTENDEDUI:
    case CB_INITSTORAGE:
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kn::user {
void RegisterComboBoxClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ComboProc;
    // Holds the ComboState pointer that StateOf reads at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = WC_COMBOBOXA;
    RegisterSystemClass(wc);
}
} // namespace kn::user
