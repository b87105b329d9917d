/*
 * Moves numbers between dialog controls and variables and finds the window that should own a
 * dialog. The readers copy the control's text, parse it strictly and check the range; the caller's
 * variable is written only on success. On failure they can show the allowed range and then put the
 * user back in the field.
 */
#include "platform/suite/zfccomm/DlgItemInt.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>

#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/UpDown.h"

BOOL zlSetDlgItemInt(HWND hDlg, int nEditId, int nSpinId, int nMin, int nMax, int nValue, int) {
    HWND edit = GetDlgItem(hDlg, nEditId);
    if (!edit)
        return FALSE;
    if (nSpinId != 0) {
        if (HWND spin = GetDlgItem(hDlg, nSpinId)) {
            // The range goes first because an up-down control limits a new position to its current
            // range.
            SendMessageA(spin, UDM_SETRANGE32, static_cast<WPARAM>(nMin), static_cast<LPARAM>(nMax));
            SendMessageA(spin, UDM_SETPOS32, 0, static_cast<LPARAM>(nValue));
        }
    }
    // The longest int, -2147483648, takes 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", nValue);
    SetWindowTextA(edit, text);
    return TRUE;
}

namespace {

// Accepts one decimal number with blanks around it: " 42 " gives 42, while "42x", "4 2" and an
// empty text fail and leave *value alone.
bool ParseWhole(const char* text, long* value) {
    while (*text == ' ' || *text == '\t')
        ++text;
    if (!*text)
        return false;
    char* end = nullptr;
    // strtol reports overflow only through errno and never resets it, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE)
        return false;
    if (!std::isdigit(static_cast<unsigned char>(end[-1])))
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end)
        return false;
    *value = v;
    return true;
}

} // namespace

BOOL zlGetDlgItemInt(HWND hDlg, int nEditId, int* pnValue, int nMin, int nMax, BOOL, BOOL bTell) {
    HWND edit = GetDlgItem(hDlg, nEditId);
    if (!edit)
        return FALSE;
    char text[64] = {0};
    GetWindowTextA(edit, text, sizeof text);
    long value = 0;
    // The range is tested while the value is still a long, so the later cast to int cannot lose
    // anything.
    if (ParseWhole(text, &value) && value >= nMin && value <= nMax) {
        if (pnValue)
            *pnValue = static_cast<int>(value);
        return TRUE;
    }
    if (bTell) {
        char message[128];
        std::snprintf(message, sizeof message, "Please enter a whole number from %d to %d.", nMin, nMax);
        // The message comes before the focus change, since the box takes the focus while it is
        // open.
        zlShowMessageText(hDlg, MB_OK | MB_ICONEXCLAMATION, message);
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
    }
    return FALSE;
}

BOOL zlGetDlgItemFloat(HWND hDlg, int nId, double* pdValue, double dMin, double dMax, BOOL bTell, int) {
    HWND control = GetDlgItem(hDlg, nId);
    if (!control)
        return FALSE;
    char text[64] = {0};
    GetWindowTextA(control, text, sizeof text);
    const char* at = text;
    while (*at == ' ' || *at == '\t')
        ++at;
    char* end = nullptr;
    errno = 0;
    const double value = *at ? std::strtod(at, &end) : 0.0;
    // strtod also accepts "inf" and "nan"; isfinite turns them away. For blank text end stays
    // null, and the leading *at test keeps it from being used.
    bool ok = *at && end != at && errno != ERANGE && std::isfinite(value);
    if (ok) {
        while (*end == ' ' || *end == '\t')
            ++end;
        ok = *end == '\0' && value >= dMin && value <= dMax;
    }
    if (ok) {
        if (pdValue)
            *pdValue = value;
        return TRUE;
    }
    if (bTell) {
        char message[160];
        std::snprintf(message, sizeof message, "Please enter a number from %g to %g.", dMin, dMax);
        zlShowMessageText(hDlg, MB_OK | MB_ICONEXCLAMATION, message);
        zlSetEditFocus(hDlg, nId);
    }
    return FALSE;
}

void zlSetEditFocus(HWND hDlg, int nId) {
    if (HWND control = GetDlgItem(hDlg, nId)) {
        SetFocus(control);
        SendMessageA(control, EM_SETSEL, 0, -1);
    }
}

HWND zlGetSafeParentHwnd(HWND hwnd) {
    if (!hwnd || !IsWindow(hwnd))
        return nullptr;
    HWND top = GetAncestor(hwnd, GA_ROOT);
    if (!top)
        return nullptr;
    // GetLastActivePopup returns the window itself when it has no popup. A disabled popup is
    // passed over in favour of the top-level window.
    HWND popup = GetLastActivePopup(top);
    return popup && IsWindowEnabled(popup) ? popup : top;
}

BOOL zlIsDisplayMoreThan256() {
    return TRUE;
}

BOOL zlDBDataCheck(HWND hDlg, int nId, double dMin, double dMax, double* pdValue, BOOL bReport) {
    return zlGetDlgItemFloat(hDlg, nId, pdValue, dMin, dMax, bReport, 0);
}
