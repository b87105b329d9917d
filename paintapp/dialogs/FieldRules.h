#pragma once
// Field rules the frame, selection and display dialogs share: a numeric edit
// paired with a slider, and the two-step reading of an edit as it changes.

#include "platform/user/UserTypes.h"

// An edit nEdit (with up-down nSpin) and a slider nSlider showing one value
// in 0..nMax; the slider steps by 1 and pages and ticks by nStep.
struct FrbSliderField {
    int nEdit = 0;
    int nSpin = 0;
    int nSlider = 0;
    int nMax = 0;
    int nStep = 10;

    // Fills the edit, its up-down control and the slider with nValue.
    void fnInit(HWND hDlg, int nValue) const;
    // An edit change: a valid number becomes *pnValue and moves the slider;
    // anything else leaves both alone. TRUE when taken.
    BOOL fnEdited(HWND hDlg, int* pnValue) const;
    // A WM_HSCROLL from the slider: its position (the message's for thumb
    // tracking and thumb position, else the slider's) becomes *pnValue and
    // the edit's text. FALSE when the message is another control's.
    BOOL fnScrolled(HWND hDlg, WPARAM wParam, LPARAM lParam, int* pnValue) const;
    // OK's check: with bTell a failure is told and the edit gets the focus.
    BOOL fnRead(HWND hDlg, int* pnValue, BOOL bTell) const;
    // Moves the slider to nValue.
    void fnMoveSlider(HWND hDlg, int nValue) const;
};

// The reading of an edit as it changes: a whole number within the bounds
// becomes *pnValue; anything else changes nothing and tells nothing.
BOOL FrbReadChangedInt(HWND hDlg, int nEdit, int* pnValue, int nMin, int nMax);
// Enables or disables each control of the list.
void FrbEnableItems(HWND hDlg, const int* pIds, int nCount, BOOL bEnable);
