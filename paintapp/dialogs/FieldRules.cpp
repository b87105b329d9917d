// The shared field rules of the paint program's dialogs.

#include "paintapp/dialogs/FieldRules.h"

#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/Messages.h"
#include "platform/user/User.h"
#include "platform/user/controls/TrackBar.h"

// Keeps a numeric edit and a slider on one value in 0..nMax. fnInit sets up both. After that a
// change in the edit goes through fnEdited to the slider, and a slider message goes through
// fnScrolled to the edit. The struct holds only control ids and limits, so the value itself lives
// with the caller.
void FrbSliderField::fnInit(HWND hDlg, int nValue) const {
    zlSetDlgItemInt(hDlg, nEdit, nSpin, 0, nMax, nValue, 1);
    HWND slider = ::GetDlgItem(hDlg, nSlider);
    ::SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, nMax));
    ::SendMessageA(slider, TBM_SETTICFREQ, static_cast<WPARAM>(nStep), 0);
    ::SendMessageA(slider, TBM_SETLINESIZE, 0, 1);
    ::SendMessageA(slider, TBM_SETPAGESIZE, 0, nStep);
    ::SendMessageA(slider, TBM_SETPOS, TRUE, nValue);
}

void FrbSliderField::fnMoveSlider(HWND hDlg, int nValue) const {
    ::SendDlgItemMessageA(hDlg, nSlider, TBM_SETPOS, TRUE, nValue);
}

BOOL FrbSliderField::fnEdited(HWND hDlg, int* pnValue) const {
    int value = 0;
    if (!zlGetDlgItemInt(hDlg, nEdit, &value, 0, nMax, 1, 0))
        return FALSE;
    *pnValue = value;
    fnMoveSlider(hDlg, value);
    return TRUE;
}

BOOL FrbSliderField::fnScrolled(HWND hDlg, WPARAM wParam, LPARAM lParam, int* pnValue) const {
    HWND slider = ::GetDlgItem(hDlg, nSlider);
    // The null test matters because a scroll message that comes from no control has lParam 0,
    // which would otherwise match a missing slider.
    if (!slider || reinterpret_cast<HWND>(lParam) != slider)
        return FALSE;
    const int code = LOWORD(wParam);
    // The high word holds a position only for the two thumb codes. For line, page and end codes
    // the control must be asked.
    const int pos = code == TB_THUMBTRACK || code == TB_THUMBPOSITION
                        ? static_cast<short>(HIWORD(wParam))
                        : static_cast<int>(::SendMessageA(slider, TBM_GETPOS, 0, 0));
    *pnValue = pos;
    ::SetDlgItemInt(hDlg, nEdit, static_cast<UINT>(pos), TRUE);
    return TRUE;
}

BOOL FrbSliderField::fnRead(HWND hDlg, int* pnValue, BOOL bTell) const {
    return zlGetDlgItemInt(hDlg, nEdit, pnValue, 0, nMax, 1, bTell);
}

BOOL FrbReadChangedInt(HWND hDlg, int nEdit, int* pnValue, int nMin, int nMax) {
    // Neither read tells the user: a half-typed number is no error yet.
    int value = 0;
    if (!zlGetDlgItemInt(hDlg, nEdit, &value, nMin, nMax, 0, 0))
        return FALSE;
    *pnValue = value;
    return TRUE;
}

void FrbEnableItems(HWND hDlg, const int* pIds, int nCount, BOOL bEnable) {
    for (int i = 0; i < nCount; ++i)
        ::EnableWindow(::GetDlgItem(hDlg, pIds[i]), bEnable);
}
