// The modeless find dialog: what to find, whole words, case and direction;
// its requests go to the owner as the registered find message.

#include <cstring>
#include <string>
#include <vector>

#include "platform/user/CommonDialogIds.h"
#include "platform/user/CommonDialogInternal.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Resources.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/Edit.h"

using kn::user::g_commonDialogError;

namespace {

// Runs a modeless find dialog that answers through messages instead of a return value. FindTextA
// checks the record, allocates a FindDialog and passes it to the window, which owns it from
// WM_INITDIALOG until WM_NCDESTROY deletes it. Find requests and closing both go through Request,
// which updates the caller's FINDREPLACEA and sends it to the owner window. That record is used by
// pointer throughout, so it must outlive the dialog.
struct FindDialog {
    FINDREPLACEA* fr = nullptr;
    UINT findMessage = 0;
    bool* adopted = nullptr; // set once the window owns this record
};

FindDialog* DialogData(HWND dlg) {
    return reinterpret_cast<FindDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
}

// Keeps the find button grey while the field is empty, as there would be nothing to look for.
void EnableFindNext(HWND dlg) {
    EnableWindow(GetDlgItem(dlg, IDOK), GetWindowTextLengthA(GetDlgItem(dlg, edt1)) > 0);
}

// The bits that Request sets afresh each time. The others, such as the hook and template flags,
// pass through unchanged.
constexpr DWORD kRequestFlags =
    FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE | FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL | FR_DIALOGTERM;

void Request(HWND dlg, FindDialog* d, DWORD what) {
    FINDREPLACEA* fr = d->fr;
    DWORD flags = fr->Flags & ~kRequestFlags;
    if (what == FR_FINDNEXT) {
        GetDlgItemTextA(dlg, edt1, fr->lpstrFindWhat, fr->wFindWhatLen);
        // A template without the direction buttons searches down.
        if (IsDlgButtonChecked(dlg, rad2) || !GetDlgItem(dlg, rad2))
            flags |= FR_DOWN;
        if (IsDlgButtonChecked(dlg, chx1))
            flags |= FR_WHOLEWORD;
        if (IsDlgButtonChecked(dlg, chx2))
            flags |= FR_MATCHCASE;
    } else {
        // Closing does not read the controls: the choices of the last request, or the caller's
        // first ones, stay in the record.
        flags |= fr->Flags & (FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE);
    }
    fr->Flags = flags | what;
    // SendMessageA waits for the owner, so on closing it has dealt with FR_DIALOGTERM before the
    // window is destroyed.
    SendMessageA(fr->hwndOwner, d->findMessage, 0, reinterpret_cast<LPARAM>(fr));
}

void Close(HWND dlg, FindDialog* d) {
    Request(dlg, d, FR_DIALOGTERM);
    DestroyWindow(dlg);
}

void Initialise(HWND dlg, FindDialog* d) {
    FINDREPLACEA* fr = d->fr;
    HWND edit = GetDlgItem(dlg, edt1);
    // Leaves room for the null: a buffer of 80 takes 79 characters.
    SendMessageA(edit, EM_LIMITTEXT, fr->wFindWhatLen - 1u, 0);
    // Reads no further than the buffer, even if the caller's text has no null in it.
    std::string what(fr->lpstrFindWhat, strnlen(fr->lpstrFindWhat, fr->wFindWhatLen));
    SetWindowTextA(edit, what.c_str());
    CheckRadioButton(dlg, rad1, rad2, (fr->Flags & FR_DOWN) ? rad2 : rad1);
    CheckDlgButton(dlg, chx1, (fr->Flags & FR_WHOLEWORD) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, chx2, (fr->Flags & FR_MATCHCASE) ? BST_CHECKED : BST_UNCHECKED);
    struct Option {
        DWORD hide, disable;
        std::vector<int> ids;
    };
    const Option options[] = {
        {FR_HIDEUPDOWN, FR_NOUPDOWN, {grp1, rad1, rad2}},
        {FR_HIDEWHOLEWORD, FR_NOWHOLEWORD, {chx1}},
        {FR_HIDEMATCHCASE, FR_NOMATCHCASE, {chx2}},
    };
    for (const Option& o : options)
        for (int id : o.ids) {
            // Hiding goes before disabling when both flags are set.
            if (fr->Flags & o.hide)
                ShowWindow(GetDlgItem(dlg, id), SW_HIDE);
            else if (fr->Flags & o.disable)
                EnableWindow(GetDlgItem(dlg, id), FALSE);
        }
    if (!(fr->Flags & FR_SHOWHELP))
        ShowWindow(GetDlgItem(dlg, pshHelp), SW_HIDE);
    EnableFindNext(dlg);
}

INT_PTR CALLBACK FindDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    FindDialog* d = DialogData(dlg);
    if (message == WM_INITDIALOG) {
        d = reinterpret_cast<FindDialog*>(lParam);
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        *d->adopted = true;
        // The flag is a local of FindTextA and is gone once that returns, so the pointer is
        // dropped right after use.
        d->adopted = nullptr;
        Initialise(dlg, d);
        HWND edit = GetDlgItem(dlg, edt1);
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        // The hook runs after the controls are set, so its own changes to them last.
        if (d->fr->Flags & FR_ENABLEHOOK)
            d->fr->lpfnHook(dlg, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(d->fr));
        return FALSE;
    }
    if (!d)
        return FALSE;
    // Handled ahead of the hook, which therefore does not see this message. The slot is cleared
    // before the delete, so a later message finds null.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(dlg, DWLP_USER, 0);
        delete d;
        return FALSE;
    }
    if (d->fr->Flags & FR_ENABLEHOOK) {
        if (UINT_PTR r = d->fr->lpfnHook(dlg, message, wParam, lParam))
            return static_cast<INT_PTR>(r);
        // The hook may have destroyed the dialog and with it the record, so the old pointer must
        // not be used again.
        d = DialogData(dlg);
        if (!d)
            return FALSE;
    }
    switch (message) {
    case WM_CLOSE:
        Close(dlg, d);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // Tested again here, since IDOK can arrive without a click on the button.
            if (GetWindowTextLengthA(GetDlgItem(dlg, edt1)) > 0)
                Request(dlg, d, FR_FINDNEXT);
            return TRUE;
        case IDCANCEL:
            Close(dlg, d);
            return TRUE;
        case pshHelp:
            SendMessageA(d->fr->hwndOwner, RegisterWindowMessageA(HELPMSGSTRINGA),
                         reinterpret_cast<WPARAM>(dlg), reinterpret_cast<LPARAM>(d->fr));
            return TRUE;
        case edt1:
            if (HIWORD(wParam) == EN_CHANGE)
                EnableFindNext(dlg);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

} // namespace

HWND FindTextA(LPFINDREPLACEA fr) {
    g_commonDialogError = 0;
    if (!kn::user::CheckDialogRecord(fr && fr->lStructSize == sizeof(FINDREPLACEA),
                                     fr && (fr->Flags & FR_ENABLEHOOK),
                                     fr ? reinterpret_cast<const void*>(fr->lpfnHook) : nullptr))
        return nullptr;
    if (!fr->lpstrFindWhat || fr->wFindWhatLen == 0) {
        g_commonDialogError = FRERR_BUFFERLENGTHZERO;
        return nullptr;
    }
    // The owner receives the requests, so a dialog without one would have nobody to answer to.
    if (!IsWindow(fr->hwndOwner)) {
        g_commonDialogError = CDERR_DIALOGFAILURE;
        return nullptr;
    }
    kn::user::DialogTemplate tmpl;
    if (!kn::user::ChooseDialogTemplate((fr->Flags & FR_ENABLETEMPLATE) != 0, fr->hInstance,
                                        fr->lpTemplateName, IDD_KN_FIND, &tmpl))
        return nullptr;
    auto* d = new FindDialog;
    d->fr = fr;
    d->findMessage = RegisterWindowMessageA(FINDMSGSTRINGA);
    bool adopted = false;
    d->adopted = &adopted;
    HWND dlg = CreateDialogParamA(tmpl.instance, tmpl.name, fr->hwndOwner, FindDialogProc,
                                  reinterpret_cast<LPARAM>(d));
    if (!dlg) {
        // If creation fails before WM_INITDIALOG the record is still ours to delete. After it,
        // WM_NCDESTROY does so, and a delete here would be a second one.
        if (!adopted)
            delete d;
        g_commonDialogError = CDERR_DIALOGFAILURE;
        return nullptr;
    }
    ShowWindow(dlg, SW_SHOW);
    return dlg;
}
