// The dialog manager's keyboard interface: tab order over WS_TABSTOP
// controls, arrow keys inside WS_GROUP groups, Enter for the default
// button, Escape for Cancel, and mnemonics.

#include <vector>

#include "platform/user/DialogInternal.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternal.h"
#include "platform/user/controls/Controls.h"

using namespace kn::user;

namespace {

// The controls of a dialog in z-order, entering WS_EX_CONTROLPARENT children.
void Collect(HWND parent, std::vector<HWND>* out, int depth = 0) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        LONG ex = GetWindowLongA(c, GWL_EXSTYLE);
        LONG style = GetWindowLongA(c, GWL_STYLE);
        // A control parent is replaced by its children and is not listed itself. A hidden or
        // disabled one drops its whole subtree. At depth 8 it is no longer entered and is listed
        // like a plain control, which bounds the recursion.
        if ((ex & WS_EX_CONTROLPARENT) && depth < 8) {
            if ((style & WS_VISIBLE) && !(style & WS_DISABLED))
                Collect(c, out, depth + 1);
            continue;
        }
        // Hidden and disabled controls are listed too, so they still count as group boundaries;
        // callers filter with Usable.
        out->push_back(c);
    }
}

bool Usable(HWND h) {
    LONG style = GetWindowLongA(h, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Also matches a descendant, so focus inside a compound control's inner window maps to the listed
// control. Gives -1 when nothing matches.
int IndexOf(const std::vector<HWND>& list, HWND h) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == h || IsChild(list[i], h))
            return static_cast<int>(i);
    return -1;
}

// The mnemonic character of a text ("&File" gives 'f'), or 0.
char Mnemonic(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        // A doubled ampersand is a literal one, and both characters are skipped: "A&&B&C" gives
        // 'c'. A trailing single ampersand gives nothing, as the loop stops one short of the end.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        char c = text[i + 1];
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return 0;
}

// Walks the controls in order and acts on the first usable match, so a later control with the same
// mnemonic is not reached. True means the character was consumed.
bool HandleMnemonic(HWND dialog, WPARAM ch) {
    char want = static_cast<char>(ch);
    if (want >= 'A' && want <= 'Z')
        want = static_cast<char>(want - 'A' + 'a');
    std::vector<HWND> controls;
    Collect(dialog, &controls);
    for (size_t i = 0; i < controls.size(); ++i) {
        HWND c = controls[i];
        if (!Usable(c))
            continue;
        char text[256];
        GetWindowTextA(c, text, sizeof(text));
        if (Mnemonic(text) != want)
            continue;
        LRESULT code = SendMessageA(c, WM_GETDLGCODE, 0, 0);
        if (code & DLGC_STATIC) {
            // With SS_NOPREFIX the ampersand is ordinary text, not a mnemonic marker, so the
            // search goes on.
            if (GetWindowLongA(c, GWL_STYLE) & SS_NOPREFIX)
                continue;
            // A label gives the focus to the control after it.
            for (size_t j = i + 1; j < controls.size(); ++j)
                if (Usable(controls[j]) && !(SendMessageA(controls[j], WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) {
                    DlgSetFocus(controls[j]);
                    return true;
                }
            // The label matched but no usable control follows it; the character still counts as
            // handled.
            return true;
        }
        if (code & DLGC_BUTTON) {
            // Push buttons are clicked without taking the focus, while check boxes and radio
            // buttons are focused first.
            if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
                DlgSetFocus(c);
            SendMessageA(c, BM_CLICK, 0, 0);
            return true;
        }
        DlgSetFocus(c);
        return true;
    }
    return false;
}

} // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> controls;
    Collect(dialog, &controls);
    int n = static_cast<int>(controls.size());
    if (n == 0)
        return nullptr;
    int start = control ? IndexOf(controls, control) : -1;
    int step = previous ? -1 : 1;
    // Without a known start, begin one step outside the list: with 5 controls, forward starts at 4
    // and lands on 0, backward starts at 0 and lands on 4.
    if (start < 0)
        start = previous ? 0 : n - 1;
    for (int k = 1; k <= n; ++k) {
        // C++ remainders can be negative, so n is added before the second modulo: from 0 backward
        // with n = 5, -1 becomes 4. The last round, k = n, tests the start itself.
        int i = ((start + step * k) % n + n) % n;
        HWND c = controls[static_cast<size_t>(i)];
        if (Usable(c) && (GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP))
            return c;
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> controls;
    Collect(dialog, &controls);
    int n = static_cast<int>(controls.size());
    int at = control ? IndexOf(controls, control) : -1;
    if (n == 0)
        return nullptr;
    // An unknown or null control yields the first listed one, without a Usable check.
    if (at < 0)
        return controls.front();
    // The group runs from the nearest WS_GROUP control at or before `at` to
    // the control before the next WS_GROUP one.
    int first = at;
    // If no control at or before this one has WS_GROUP, the group starts at index 0.
    while (first > 0 && !(GetWindowLongA(controls[static_cast<size_t>(first)], GWL_STYLE) & WS_GROUP))
        --first;
    int last = at;
    while (last + 1 < n && !(GetWindowLongA(controls[static_cast<size_t>(last + 1)], GWL_STYLE) & WS_GROUP))
        ++last;
    int size = last - first + 1;
    for (int k = 1; k <= size; ++k) {
        // Wraps inside the group: with first 3, last 5 and at 3, one step back gives offset -1,
        // then 2, so index 5.
        int i = first + (((at - first) + (previous ? -k : k)) % size + size) % size;
        if (Usable(controls[static_cast<size_t>(i)]))
            return controls[static_cast<size_t>(i)];
    }
    return control;
}

// TRUE means the message was dealt with, including by the dispatch at the end, so the caller must
// not dispatch it again. FALSE leaves it untouched for the caller.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
    if (!dialog || !msg || !IsWindow(dialog))
        return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))
        return FALSE;
    if (CallMsgFilterA(msg, MSGF_DIALOGBOX))
        return TRUE;
    switch (msg->message) {
    case WM_KEYDOWN: {
        // The target control is asked first which keys it wants; a break below skips the dialog
        // handling and falls through to the normal dispatch.
        LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (code & DLGC_WANTMESSAGE)
            break;
        switch (msg->wParam) {
        case VK_F1:
            if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0)
                break;
            SendHelpRequest(GetFocus() && IsChild(dialog, GetFocus()) ? GetFocus() : dialog);
            return TRUE;
        case VK_TAB:
            if (code & DLGC_WANTTAB)
                break;
            // A zero lParam makes wParam a direction: 1 for the previous control, 0 for the next.
            SendMessageA(dialog, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
            return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS)
                break;
            HWND focus = GetFocus();
            HWND next = GetNextDlgGroupItem(dialog, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
            if (next && next != focus) {
                DlgSetFocus(next);
                LRESULT nextCode = SendMessageA(next, WM_GETDLGCODE, 0, 0);
                LONG type = GetWindowLongA(next, GWL_STYLE) & BS_TYPEMASK;
                // Arrow keys also select an automatic radio button. The dialog code is tested as
                // well because the BS_TYPEMASK bits mean something else on controls that are not
                // buttons.
                if ((nextCode & DLGC_RADIOBUTTON) && type == BS_AUTORADIOBUTTON)
                    SendMessageA(next, BM_CLICK, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN: {
            HWND focus = GetFocus();
            int id = IDOK;
            HWND button = nullptr;
            // A focused push button takes Enter ahead of the dialog's default button.
            if (focus && IsChild(dialog, focus) &&
                (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
                button = focus;
                id = GetDlgCtrlID(focus);
            } else {
                // The high word says whether a default id exists and the low word holds it;
                // otherwise IDOK stands.
                LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
                if (HIWORD(def) == DC_HASDEFID)
                    id = LOWORD(def);
                button = GetDlgItem(dialog, id);
            }
            // A disabled button blocks the command, but a missing one does not: the command then
            // goes out with a null lParam. The key is consumed either way.
            if (!button || IsWindowEnabled(button))
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(button));
            return TRUE;
        }
        case VK_ESCAPE: {
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            if (!cancel || IsWindowEnabled(cancel))
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(cancel));
            return TRUE;
        }
        default:
            break;
        }
        break;
    }
    case WM_CHAR: {
        LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))
            break;
        if (msg->wParam == '\t' && (code & DLGC_WANTTAB))
            break;
        // Tab, Enter and Escape act on key down, so their characters are swallowed here and reach
        // neither the control nor the mnemonic search.
        if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 0x1B)
            return TRUE;
        // A plain letter works as a mnemonic only when the control has not claimed character
        // input.
        if (HandleMnemonic(dialog, msg->wParam))
            return TRUE;
        break;
    }
    // Alt combinations skip the WM_GETDLGCODE question, so mnemonics work even while a control
    // that wants characters has the focus.
    case WM_SYSCHAR:
        if (HandleMnemonic(dialog, msg->wParam))
            return TRUE;
        break;
    default:
        break;
    }
    // Whatever was not consumed above, including keys a control claimed, is translated and
    // dispatched here.
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}
