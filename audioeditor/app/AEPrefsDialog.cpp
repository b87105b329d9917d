// The Preferences dialog: time format and frame rate, the number of recent
// files, the peak-cache mode, the play position, snapping and the mixer.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "platform/suite/z32brows/Z32Brows.h"
#include "platform/suite/z32misc/Z32Misc.h"

namespace {

// Shows the stored preferences in a dialog, keeps dependent controls in step while the user edits,
// and writes the settings back on OK. AEPrefsDlgProc checks both numbers before it stores
// anything, so a refused value leaves the settings as they were. Its result tells
// AEPreferencesDialog whether the peak mode changed and the document views must be marked for
// rebuilding. Time formats and frame rates are stored as the ids of their radio buttons, so
// renumbering the controls would change the meaning of saved settings.
int gRateButton = 203; // the frame-rate button remembered for time format 302
// Set while the program itself writes a number. The edit control sends EN_CHANGE during that call,
// which would otherwise look like typing and switch to the custom frame rate.
bool gFilling = false;

// Puts the focus back in the faulty field with its text selected, so that the next key replaces
// it.
void Refuse(HWND dialog, int textId, int code, int field) {
    AEMessage(AEhInstance, textId, 0, dialog, AECaption, MB_ICONEXCLAMATION, 6022, 5, code);
    SetFocus(GetDlgItem(dialog, field));
    SendDlgItemMessageA(dialog, field, EM_SETSEL, 0, -1);
}

// Number fields are filled through this function so that the EN_CHANGE handlers ignore the change.
void SetNumber(HWND dialog, int id, int value) {
    gFilling = true;
    SetDlgItemInt(dialog, id, static_cast<UINT>(value), FALSE);
    gFilling = false;
}

void Browse(HWND dialog) {
    char path[AE_MAX_PATH] = {0};
    GetDlgItemTextA(dialog, 223, path, sizeof path);
    // A text that starts with a star is a list of patterns and is cut to its first one:
    // "*.exe;*.com" becomes "*.exe".
    if (path[0] == '*')
        if (char* semicolon = std::strchr(path, ';'))
            *semicolon = 0;
    // The result is positive for a picked file, zero when nothing is to change and negative for an
    // error, which is turned into text.
    const int result = zbBrowseFile(AEhInstance, AEhInstance, dialog, path, 1001);
    if (result > 0) {
        SetDlgItemTextA(dialog, 223, path);
    } else if (result < 0) {
        char text[256] = {0};
        z32MiscGetErrorText(result, text, sizeof text);
        AEMessageText(dialog, AECaption, text, MB_ICONEXCLAMATION, 6023, 3, 3);
    }
}

} // namespace

INT_PTR CALLBACK AEPrefsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (INT_PTR colour = AEDialogColour(message, wParam))
        return colour;
    switch (message) {
    case WM_INITDIALOG: {
        AEInitDialog(dialog, 1);
        CheckRadioButton(dialog, 301, 303, AEPrefs.timeFormat);
        // A stored value outside the four buttons is moved to the nearest one, so some button is
        // always checked.
        gRateButton = std::clamp(AEPrefs.frameRateChoice, 201, 204);
        CheckRadioButton(dialog, 201, 204, gRateButton);
        SendDlgItemMessageA(dialog, 210, EM_LIMITTEXT, 2, 0);
        SetNumber(dialog, 210, AEPrefs.customFrameRate);
        SendDlgItemMessageA(dialog, 213, EM_LIMITTEXT, 1, 0);
        // The upper limit goes in the low word, so this lets the arrows run from 1 to 9.
        SendDlgItemMessageA(dialog, 214, UDM_SETRANGE, 0, MAKELPARAM(9, 1));
        SetNumber(dialog, 213, AERecentKeep);
        CheckRadioButton(dialog, 211, 212, AEPrefs.exactPeaks ? 211 : 212);
        // The setting says "hide" but the box says "show", so the value is turned round here and
        // again on OK.
        CheckDlgButton(dialog, 220, AEPrefs.hidePlayPosition ? BST_UNCHECKED : BST_CHECKED);
        CheckDlgButton(dialog, 222, AEPrefs.snapToCues ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextA(dialog, 223, AEPrefs.mixer);
        // Returning FALSE tells Windows to leave the focus where it was just set.
        SetFocus(GetDlgItem(dialog, AEPrefs.timeFormat));
        return FALSE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        switch (id) {
        case 201:
        case 202:
        case 203:
        case 204:
            if (HIWORD(wParam) == BN_CLICKED) {
                gRateButton = id;
                // A frame rate matters only for time format 302, so picking one selects that
                // format too.
                CheckRadioButton(dialog, 301, 303, 302);
            }
            return TRUE;
        case 302:
            // Brings back the rate remembered in gRateButton when the user returns to this format.
            if (HIWORD(wParam) == BN_CLICKED)
                CheckRadioButton(dialog, 201, 204, gRateButton);
            return TRUE;
        case 210:
            if (HIWORD(wParam) == EN_CHANGE && !gFilling) {
                BOOL ok = FALSE;
                const int value = static_cast<int>(GetDlgItemInt(dialog, 210, &ok, FALSE));
                // Corrected while typing: 45 becomes 30 and 0 becomes 1. An empty field makes ok
                // false and is left alone, so the user can clear it and type anew.
                if (ok && (value < 1 || value > 30))
                    SetNumber(dialog, 210, std::clamp(value, 1, 30));
                // Typing a rate counts as choosing the custom button and, with it, time format
                // 302.
                gRateButton = 204;
                CheckRadioButton(dialog, 201, 204, 204);
                CheckRadioButton(dialog, 301, 303, 302);
            }
            return TRUE;
        case 213:
            if (HIWORD(wParam) == EN_CHANGE && !gFilling) {
                char text[8] = {0};
                GetDlgItemTextA(dialog, 213, text, sizeof text);
                // An empty field is allowed for the moment and caught on OK; a zero or a non-digit
                // is refused and replaced by 1.
                if (text[0] && !(text[0] >= '1' && text[0] <= '9')) {
                    Refuse(dialog, 2064, 2, 213);
                    SetNumber(dialog, 213, 1);
                }
            }
            return TRUE;
        case 224:
            Browse(dialog);
            return TRUE;
        case 9:
            WinHelpA(dialog, AEHelpSecondary.c_str(), HELP_CONTEXT, 1089);
            return TRUE;
        case IDOK: {
            // Stays in force if no button of the group is checked; the same goes for 203 below.
            int format = AE_TIME_MSEC;
            for (int button = 301; button <= 303; ++button)
                if (IsDlgButtonChecked(dialog, button))
                    format = button;
            int choice = 203;
            for (int button = 201; button <= 204; ++button)
                if (IsDlgButtonChecked(dialog, button))
                    choice = button;
            BOOL ok = FALSE;
            const int custom = static_cast<int>(GetDlgItemInt(dialog, 210, &ok, FALSE));
            // The custom rate is checked only if its button is chosen, so a bad number there does
            // not block the other rates.
            if (choice == 204 && (!ok || custom <= 0)) {
                Refuse(dialog, 2036, 1, 210);
                return TRUE;
            }
            const int keep = static_cast<int>(GetDlgItemInt(dialog, 213, &ok, FALSE));
            if (!ok || keep <= 0) {
                Refuse(dialog, 2064, 2, 213);
                SetNumber(dialog, 213, 1);
                return TRUE;
            }
            AEPrefs.timeFormat = format;
            AEPrefs.frameRateChoice = choice;
            if (choice == 204)
                AEPrefs.customFrameRate = std::clamp(custom, 1, 30);
            // Works from the rate settings, so it has to follow the assignments above.
            AEDeriveSmpteRate();
            // The menu is rebuilt after the count changes, or it would still list the old number
            // of files.
            AESetRecentCount(std::min(keep, AE_MAX_RECENT));
            AERebuildRecentMenu();
            const int exact = IsDlgButtonChecked(dialog, 211) ? 1 : 0;
            // Compared before the new value is stored, otherwise no change would ever be seen.
            const bool cacheChanged = exact != AEPrefs.exactPeaks;
            AEPrefs.exactPeaks = exact;
            AEPrefs.hidePlayPosition = IsDlgButtonChecked(dialog, 220) ? 0 : 1;
            AEPrefs.snapToCues = IsDlgButtonChecked(dialog, 222) ? 1 : 0;
            GetDlgItemTextA(dialog, 223, AEPrefs.mixer, sizeof AEPrefs.mixer);
            // IDOK is 1 and IDCANCEL is 2, so 2 + IDOK gives 3, a value neither button returns.
            EndDialog(dialog, cacheChanged ? 2 + IDOK : IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

void AEPreferencesDialog() {
    const INT_PTR result = AEShowDialog(AEhResources, "PREFERENCES", AEhwndFrame, AEPrefsDlgProc);
    AEUpdateTopMenus();
    if (result == 2 + IDOK) {
        // A new cache mode: every document's caches are built again.
        for (int i = 0; i < AEDocCount; ++i) {
            AEDocSlot* d = AEDoc(AEDocOrder[i]);
            if (!d)
                continue;
            // Marks the caches of both the wave view and the overview as out of date.
            d->viewDirty = d->ovDirty = 1;
            d->viewChangedFrom = d->ovChangedFrom = -1;
            if (HWND wave = AEWaveWindow(AEDocOrder[i]))
                InvalidateRect(wave, nullptr, TRUE);
        }
        AERefreshOverview();
    }
    // Done after each close of the dialog, since a new time format changes the ruler's labels.
    for (int i = 0; i < AEDocCount; ++i)
        AERepaintRuler(AEDocOrder[i]);
}
