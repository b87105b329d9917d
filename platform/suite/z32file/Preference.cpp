/*
 * Runs a modal dialog that hosts dialog pages supplied by the caller and reports how it was
 * closed. z32ShowPreference checks its arguments and keeps a Sheet on its stack, whose address
 * travels through the dialog's init parameter into DWLP_USER, where SheetProc finds it again.
 * SheetProc creates the pages while the dialog starts, and OK hands them to Confirm, which talks
 * to them through WM_COMMAND and their DWLP_MSGRESULT slot.
 */
#include "platform/suite/z32file/Preference.h"

#include <vector>

#include "platform/kernel/Modules.h"
#include "platform/suite/z32file/Z32FileIds.h"
#include "platform/user/User.h"

namespace {

HINSTANCE Self() {
    // The function's own address picks the module, so the dialog template is looked up where this
    // code lives and not in the calling program.
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

struct Sheet {
    int count = 0;
    const Z32PREFPAGE* pages = nullptr;
    const Z32PREFPROC* procs = nullptr;
    std::vector<HWND> windows;
    bool failed = false;
};

// Every page validates, then every page applies; the sheet stays open on
// the first refusal.
bool Confirm(HWND sheet, Sheet& s) {
    for (HWND page : s.windows) {
        // The slot is cleared first, so a page that ignores the command passes validation. In the
        // apply loop the same silence counts as a refusal, because only exactly 1 is accepted
        // there.
        SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
        SendMessageA(page, WM_COMMAND, Z32PREF_VALIDATE, 0);
        const LONG_PTR bad = GetWindowLongPtrA(page, DWLP_MSGRESULT);
        if (bad) {
            if (HWND control = GetDlgItem(page, static_cast<int>(bad)))
                SetFocus(control);
            return false;
        }
    }
    for (HWND page : s.windows) {
        SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
        SendMessageA(page, WM_COMMAND, Z32PREF_APPLY, 0);
        if (GetWindowLongPtrA(page, DWLP_MSGRESULT) != 1)
            return false;
    }
    (void)sheet;
    return true;
}

INT_PTR CALLBACK SheetProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(sheet, DWLP_USER, lParam);
        Sheet& s = *reinterpret_cast<Sheet*>(lParam);
        RECT place{};
        if (HWND frame = GetDlgItem(sheet, IDC_ZF_PREFPAGE)) {
            GetWindowRect(frame, &place);
            // A RECT is two POINTs, so this turns both corners from screen coordinates into the
            // sheet's client coordinates.
            MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&place), 2);
        }
        for (int i = 0; i < s.count; ++i) {
            HWND page = CreateDialogParamA(s.pages[i].hInstance, MAKEINTRESOURCEA(s.pages[i].nTemplate), sheet,
                                           s.procs[i].pfnProc, 0);
            if (!page) {
                s.failed = true;
                // Pages made before the failure are destroyed together with the sheet, their
                // parent.
                EndDialog(sheet, -1);
                return TRUE;
            }
            SetWindowPos(page, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            ShowWindow(page, i == 0 ? SW_SHOW : SW_HIDE);
            s.windows.push_back(page);
        }
        if (s.count > 0 && s.pages[0].pszTitle)
            SetDlgItemTextA(sheet, IDC_ZF_PREFTITLE, s.pages[0].pszTitle);
        return TRUE;
    }
    case WM_COMMAND: {
        Sheet& s = *reinterpret_cast<Sheet*>(GetWindowLongPtrA(sheet, DWLP_USER));
        if (LOWORD(wParam) == IDOK) {
            if (Confirm(sheet, s))
                EndDialog(sheet, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(sheet, 0);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace

int z32ShowPreference(HWND hParent, int nPages, const Z32PREFPAGE* pPages, int, const Z32PREFPROC* pProcs) {
    if (nPages <= 0 || !pPages || !pProcs)
        return -1;
    for (int i = 0; i < nPages; ++i)
        if (!pProcs[i].pfnProc)
            return -1;
    Sheet sheet;
    sheet.count = nPages;
    sheet.pages = pPages;
    sheet.procs = pProcs;
    const INT_PTR answer = DialogBoxParamA(Self(), MAKEINTRESOURCEA(IDD_ZF_PREFERENCES), hParent, SheetProc,
                                           reinterpret_cast<LPARAM>(&sheet));
    if (sheet.failed || answer == -1)
        return -1;
    return answer == 1 ? 1 : 0;
}
