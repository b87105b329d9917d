#pragma once
// Whole-number fields of the suite's dialogs: an edit, usually paired with
// an up-down control.

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

// Shows nValue in the edit nEditId of the dialog and, when nSpinId is not 0,
// gives that up-down control the range nMin .. nMax and the position
// nValue. nFlag is the caller's mode word; it does not change what is
// written. TRUE when the edit exists.
KN_EXTERN_C BOOL zlSetDlgItemInt(HWND hDlg, int nEditId, int nSpinId, int nMin, int nMax, int nValue,
                                 int nFlag);

// Reads the edit nEditId as a whole number (blanks around it allowed, an
// optional sign). TRUE only when it holds one within nMin .. nMax; it is then
// stored at pnValue. With bTell set, a failure shows the suite's message
// naming the range and gives the edit the focus with its text selected.
// bFirst is the callers' first mode flag; the reading is the same either way.
KN_EXTERN_C BOOL zlGetDlgItemInt(HWND hDlg, int nEditId, int* pnValue, int nMin, int nMax, BOOL bFirst,
                                 BOOL bTell);

// Reads the edit or combo box nId as a number (blanks around it allowed).
// Nonzero only when it holds one within dMin .. dMax; it is then stored at
// pdValue. With bTell set, a failure shows the suite's message naming the
// range and gives the control the focus with its text selected. nFlag is
// the callers' mode word and does not change the reading.
KN_EXTERN_C BOOL zlGetDlgItemFloat(HWND hDlg, int nId, double* pdValue, double dMin, double dMax, BOOL bTell,
                                   int nFlag);
// Gives the control the focus and selects all its text.
KN_EXTERN_C void zlSetEditFocus(HWND hDlg, int nId);
// The window that should own a dialog opened from hwnd: its top-level
// window, or that window's last active popup; null for none.
KN_EXTERN_C HWND zlGetSafeParentHwnd(HWND hwnd);
// TRUE when the display shows more than 256 colours (always, on this
// system's true-colour displays).
KN_EXTERN_C BOOL zlIsDisplayMoreThan256();
// The suite's data check of a real-number field: the edit nId read within
// dMin .. dMax into pdValue; with bReport set a failure shows the range and
// selects the field. TRUE when the value was taken.
KN_EXTERN_C BOOL zlDBDataCheck(HWND hDlg, int nId, double dMin, double dMax, double* pdValue, BOOL bReport);
