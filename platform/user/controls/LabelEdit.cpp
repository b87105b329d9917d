// The label edit box of tree views and list views.

#include "platform/user/controls/LabelEdit.h"

#include <vector>

#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Edit.h"

namespace kn::user {

namespace {

// Lets the user edit an item's text in place, in a subclassed edit control laid over the owner.
// BeginLabelEdit creates the control and attaches a LabelEditor to it as a window property;
// LabelEditProc watches for Return, Escape and loss of focus. These and EndLabelEdit all lead to
// Finish, which reports the text once through the callback and destroys the control. The
// LabelEditor is freed when the control gets WM_NCDESTROY.
constexpr const char* kLabelProp = "KnLabelEdit";

struct LabelEditor {
    WNDPROC old = nullptr;
    HWND owner = nullptr;
    LabelEditDone done = nullptr;
    // Set once by Finish. Moving the focus or destroying the control can send WM_KILLFOCUS, which
    // calls Finish again; this stops the second report.
    bool ending = false;
};

LabelEditor* EditorOf(HWND edit) {
    return static_cast<LabelEditor*>(GetPropA(edit, kLabelProp));
}

void Finish(HWND edit, bool save) {
    LabelEditor* ed = EditorOf(edit);
    if (!ed || ed->ending)
        return;
    ed->ending = true;
    int length = GetWindowTextLengthA(edit);
    std::vector<char> text(static_cast<size_t>(length) + 1, 0);
    GetWindowTextA(edit, text.data(), length + 1);
    // Copied out because the callback may destroy the control, which frees `ed`. The text pointer
    // it gets is valid only during the call.
    HWND owner = ed->owner;
    LabelEditDone done = ed->done;
    if (GetFocus() == edit && IsWindow(owner))
        SetFocus(owner);
    done(owner, save, text.data());
    if (IsWindow(edit))
        DestroyWindow(edit);
}

LRESULT CALLBACK LabelEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LabelEditor* ed = EditorOf(hwnd);
    if (!ed)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // Read before the switch, since Finish may free `ed` before the old procedure is called.
    WNDPROC old = ed->old;
    switch (message) {
    case WM_GETDLGCODE:
        // Inside a dialog, this makes Return and Escape come here instead of pressing its default
        // or cancel button.
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_HASSETSEL;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            Finish(hwnd, wParam == VK_RETURN);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == '\r' || wParam == 0x1B)
            return 0;
        break;
    case WM_KILLFOCUS: {
        // The control handles the message first, while its window still exists; Finish destroys
        // it.
        LRESULT r = CallWindowProcA(old, hwnd, message, wParam, lParam);
        Finish(hwnd, true);
        return r;
    }
    case WM_NCDESTROY: {
        RemovePropA(hwnd, kLabelProp);
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        delete ed;
        return CallWindowProcA(old, hwnd, message, wParam, lParam);
    }
    default:
        break;
    }
    return CallWindowProcA(old, hwnd, message, wParam, lParam);
}

} // namespace

HWND BeginLabelEdit(HWND owner, const RECT& rect, const std::string& text, HFONT font, LabelEditDone done) {
    HWND edit = CreateWindowExA(0, WC_EDITA, text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                                rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, owner,
                                nullptr, nullptr, nullptr);
    if (!edit)
        return nullptr;
    if (font)
        SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    auto* ed = new LabelEditor;
    ed->owner = owner;
    ed->done = done;
    ed->old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(edit, GWLP_WNDPROC));
    // The property goes on before the procedure is replaced, because LabelEditProc finds both its
    // state and the old procedure through it.
    SetPropA(edit, kLabelProp, ed);
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LabelEditProc));
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
    return edit;
}

void EndLabelEdit(HWND edit, bool save) {
    Finish(edit, save);
}

} // namespace kn::user
