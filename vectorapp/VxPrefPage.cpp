// The program's page "General" of the suite's Preferences sheet: it edits
// a working copy of the preference settings, which the Preferences command
// applies when the sheet is confirmed.

#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "vectorapp/VxPrefPage.h"
#include "vectorapp/document/VxSettings.h"

namespace {

enum : int {
    kUndo = 1521,
    kFilter = 1522,
    kLevel = 1541,
    kMRU = 1542,
    kTitleSafe = 1543,
    kLevelLabel = 1621,
    kLevelHint = 1622,
    kLevelSpin = 1741,
    kMRUSpin = 1742,
    kTitleSafeSpin = 1743,
    kOnePixel = 1501,
    kTenthPixel = 1502,
    kInside = 1503,
    kTouch = 1504,
    kNTSC = 1505,
    kPAL = 1506,
};

void Enable(HWND page, int id, BOOL on) {
    if (HWND w = GetDlgItem(page, id))
        EnableWindow(w, on);
}

BOOL Checked(HWND page, int id) {
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}

void Check(HWND page, int id, BOOL on) {
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// The sheet reads the answer from DWLP_MSGRESULT, because the return value of a dialog procedure
// tells whether the message was handled.
void Result(HWND page, LONG_PTR value) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, value);
}

// The working copy is refilled from the program's settings at each start of the page, so edits of
// a cancelled sheet are dropped and settings without a control here keep their values through
// Apply.
void Init(HWND page) {
    CPreferenceConfig& work = VxPreferencePage();
    work.fnCopy(VxPreferences());
    Check(page, kUndo, work.m_bUndo);
    zlSetDlgItemInt(page, kLevel, kLevelSpin, 1, 99, work.m_nUndoLevel, 0);
    SendDlgItemMessageA(page, kLevel, EM_LIMITTEXT, 2, 0);
    for (int id : {kLevel, kLevelLabel, kLevelHint})
        Enable(page, id, work.m_bUndo != 0);
    zlSetDlgItemInt(page, kMRU, kMRUSpin, 1, 9, work.m_nMRU, 0);
    SendDlgItemMessageA(page, kMRU, EM_LIMITTEXT, 1, 0);
    // An exact 1.0 selects the one-pixel button; a different value shows as a tenth.
    Check(page, work.m_dMovement == 1.0 ? kOnePixel : kTenthPixel, TRUE);
    Check(page, work.m_nSelectMode == 0 ? kInside : kTouch, TRUE);
    // The value 2 means that the filter is off; the standard then comes from m_nColorStandard and
    // its two buttons are disabled. With the filter on, m_nColorFilter is itself the standard, 0
    // for NTSC and 1 for PAL.
    if (work.m_nColorFilter == 2) {
        Check(page, kFilter, FALSE);
        Check(page, work.m_nColorStandard == 1 ? kPAL : kNTSC, TRUE);
        Enable(page, kNTSC, FALSE);
        Enable(page, kPAL, FALSE);
    } else {
        Check(page, kFilter, TRUE);
        Check(page, work.m_nColorFilter == 1 ? kPAL : kNTSC, TRUE);
    }
    zlSetDlgItemInt(page, kTitleSafe, kTitleSafeSpin, 10, 20, work.m_nTitleSafe, 0);
}

// The three edits in order; 0 when all hold values in range, else the id
// of the first that does not.
int Validate(HWND page) {
    // The table order decides which id is reported when several edits are wrong: a bad level hides
    // a bad title-safe value.
    static const struct {
        int id, lo, hi;
    } fields[] = {{kLevel, 1, 99}, {kMRU, 1, 9}, {kTitleSafe, 10, 20}};
    for (const auto& f : fields) {
        int value = 0;
        if (!zlGetDlgItemInt(page, f.id, &value, f.lo, f.hi, TRUE, FALSE))
            return f.id;
    }
    return 0;
}

// The edits are read into locals before the working copy is touched, so a refused value leaves it
// as it was.
BOOL Apply(HWND page) {
    CPreferenceConfig& work = VxPreferencePage();
    int safe = 0, mru = 0, level = 0;
    if (!zlGetDlgItemInt(page, kTitleSafe, &safe, 10, 20, TRUE, TRUE) ||
        !zlGetDlgItemInt(page, kMRU, &mru, 1, 9, TRUE, TRUE))
        return FALSE;
    const BOOL undo = Checked(page, kUndo);
    if (undo && !zlGetDlgItemInt(page, kLevel, &level, 1, 99, TRUE, TRUE))
        return FALSE;
    // The level must be valid even while undo is off.
    if (!zlGetDlgItemInt(page, kLevel, &level, 1, 99, TRUE, TRUE))
        return FALSE;
    work.m_bUndo = undo ? 1 : 0;
    work.m_nUndoLevel = level;
    work.m_nMRU = mru;
    work.m_nTitleSafe = safe;
    work.m_dMovement = Checked(page, kOnePixel) ? 1.0 : 0.1;
    work.m_nSelectMode = Checked(page, kInside) ? 0 : 1;
    const int standard = Checked(page, kPAL) ? 1 : 0;
    // With the filter box off and PAL marked, m_nColorFilter becomes 2 and m_nColorStandard 1,
    // which Init turns back into the same controls. With the box on, m_nColorStandard keeps its
    // former value.
    if (Checked(page, kFilter)) {
        work.m_nColorFilter = standard;
    } else {
        work.m_nColorFilter = 2;
        work.m_nColorStandard = standard;
    }
    return TRUE;
}

} // namespace

// Created at the first call and shared by Init, Apply and the Preferences command, which must see
// one object.
CPreferenceConfig& VxPreferencePage() {
    static CPreferenceConfig work;
    return work;
}

INT_PTR CALLBACK VxPreferencePageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        Init(page);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 10:
            Result(page, Validate(page));
            return 1;
        case 1:
            Result(page, Apply(page) ? 1 : 0);
            return 1;
        // Enabling follows the box at once; the working copy waits for command 1.
        case kUndo:
            if (HIWORD(wParam) == BN_CLICKED)
                for (int id : {kLevel, kLevelLabel, kLevelHint})
                    Enable(page, id, Checked(page, kUndo));
            return 0;
        case kFilter:
            if (HIWORD(wParam) == BN_CLICKED) {
                Enable(page, kNTSC, Checked(page, kFilter));
                Enable(page, kPAL, Checked(page, kFilter));
            }
            return 0;
        default:
            return 0;
        }
    default:
        return 0;
    }
}
