// The Edit and Effects commands of the frame: each one's dialog, then the
// core's routine, then the view brought up to date. Every dialog is modal,
// centred over the frame, light grey, and opens its help topic with
// button 9; a refused value keeps it open with the field's text selected.

#include <cstdio>
#include <cstring>
#include <string>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "audioeditor/core/AETime.h"
#include "audioeditor/core/AEVideoLib.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/User.h"

// Runs the Edit and Effects commands. AEAppEditCommand and AEApplyEffect are the entry points:
// they note the document's length, show the command's dialog if it has one, call the core and
// then, for most commands, refresh the window when the core reports a change. The dialogs leave
// their values in shared settings such as AEEffects, AESilence and AEDocOps; a result of 0 from a
// dialog means cancelled. AEInitEditing has to run before the first command, because it gives the
// core its callbacks for the undo label, new windows and the paste-mix question.
int AELastEditResult = 0;

namespace {

int gHelpContext = 0;

// The common start of every dialog here: placement and help context.
void Begin(HWND dialog, int help) {
    AEInitDialog(dialog, 1);
    gHelpContext = help;
    // The topic is kept on the window, so Common finds the right one even while a second dialog is
    // open above the first.
    SetPropA(dialog, "AEHelp", reinterpret_cast<HANDLE>(static_cast<intptr_t>(help)));
}

bool Common(HWND dialog, UINT message, WPARAM wParam, INT_PTR* result) {
    if (INT_PTR colour = AEDialogColour(message, wParam)) {
        *result = colour;
        return true;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 9) {
        const int help = static_cast<int>(reinterpret_cast<intptr_t>(GetPropA(dialog, "AEHelp")));
        WinHelpA(dialog, AEHelpSecondary.c_str(), HELP_CONTEXT, static_cast<DWORD>(help));
        *result = TRUE;
        return true;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        *result = TRUE;
        return true;
    }
    return false;
}

// Selects a field's text and puts the focus on it.
void Reselect(HWND dialog, int field) {
    SetFocus(GetDlgItem(dialog, field));
    SendDlgItemMessageA(dialog, field, EM_SETSEL, 0, -1);
}

// A whole number in a field: 1 and the value, 0 when it is not one.
bool ReadNumber(HWND dialog, int field, int* value) {
    // A text that is no whole number gives false; the range is left to the caller, since the
    // limits differ by dialog.
    char text[32] = {0};
    GetDlgItemTextA(dialog, field, text, sizeof text);
    return AEParseFieldText(text, value) == AEFieldNumber;
}

void SetNumber(HWND dialog, int field, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetDlgItemTextA(dialog, field, text);
}

// A field with an up-down control of a range.
void FieldWithUpDown(HWND dialog, int field, int updown, int limit, int low, int high, int value) {
    SendDlgItemMessageA(dialog, field, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
    SendDlgItemMessageA(dialog, updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, field)), 0);
    // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, both as
    // 16-bit values, so a range has to fit a short; the widest used here is 1 to 2000.
    SendDlgItemMessageA(dialog, updown, UDM_SETRANGE, 0, MAKELPARAM(high, low));
    SendDlgItemMessageA(dialog, updown, UDM_SETPOS, 0, MAKELPARAM(value, 0));
    SetNumber(dialog, field, value);
}

// A horizontal scroll bar of a range with its field; the keys' steps.
struct Bar {
    // A field of 0 means the bar has no number beside it; writing to that missing control has no
    // effect.
    int id, field, low, high, page;
};
void SetupBar(HWND dialog, const Bar& b, int value) {
    SetScrollRange(GetDlgItem(dialog, b.id), SB_CTL, b.low, b.high, FALSE);
    SetScrollPos(GetDlgItem(dialog, b.id), SB_CTL, value, TRUE);
    SetNumber(dialog, b.field, value);
}
// The new position of a bar after a scroll message; false when it is not this bar.
bool ScrollBar(HWND dialog, const Bar& b, WPARAM wParam, LPARAM lParam, int* position) {
    HWND bar = GetDlgItem(dialog, b.id);
    // A dialog with several bars gets WM_HSCROLL from all of them, and lParam tells which one
    // moved.
    if (reinterpret_cast<HWND>(lParam) != bar)
        return false;
    int pos = GetScrollPos(bar, SB_CTL);
    switch (LOWORD(wParam)) {
    case SB_LINELEFT: pos -= 1; break;
    case SB_LINERIGHT: pos += 1; break;
    case SB_PAGELEFT: pos -= b.page; break;
    case SB_PAGERIGHT: pos += b.page; break;
    case SB_LEFT: pos = b.high; break; // top: the maximum
    case SB_RIGHT: pos = b.low; break; // bottom: the minimum
    case SB_THUMBTRACK:
    // The cast to short keeps the sign, which the offset, pitch and speed bars need for their
    // negative positions.
    case SB_THUMBPOSITION: pos = static_cast<short>(HIWORD(wParam)); break;
    // Other codes, such as SB_ENDSCROLL, belong to this bar but do not move it; position is left
    // unwritten, so callers read the bar itself.
    default: return true;
    }
    // A page step near the end is held at the limit: on a bar of 1 to 100 with pages of 5, 98
    // becomes 103 and then 100.
    pos = std::clamp(pos, b.low, b.high);
    SetScrollPos(bar, SB_CTL, pos, TRUE);
    SetNumber(dialog, b.field, pos);
    *position = pos;
    return true;
}

// Null when no document is active or its buffer is missing; the quantize, noise and offset dialogs
// then calculate as for 8 bits.
const AEBufferRec* ActiveBuffer() {
    const AEDocSlot* d = AEDoc(AECurDoc);
    return d ? AEBuffer(d->buffer) : nullptr;
}

// ---- amplify -------------------------------------------------------------------------
INT_PTR CALLBACK AmplifyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, &r))
        return r;
    if (message == WM_INITDIALOG) {
        Begin(dialog, 1095);
        FieldWithUpDown(dialog, 102, 101, 4, 1, 2000, AEEffects.amplify);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        int level = 0;
        if (!ReadNumber(dialog, 102, &level)) {
            AEMessage(AEhInstance, 2038, 0, dialog, AECaption, MB_ICONEXCLAMATION, 6010, 4, 1);
            Reselect(dialog, 102);
        } else if (level < 1 || level > 2000) {
            AEMessage(AEhInstance, 2050, 0, dialog, AECaption, MB_ICONEXCLAMATION, 6010, 4, 2);
            Reselect(dialog, 102);
        } else {
            // The setting is stored only after both tests pass, so a cancelled or refused entry
            // leaves the former level for the next time.
            AEEffects.amplify = level;
            EndDialog(dialog, 1);
        }
        return TRUE;
    }
    return FALSE;
}

// ---- quantize --------------------------------------------------------------------------
INT_PTR CALLBACK QuantizeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, &r))
        return r;
    const AEBufferRec* b = ActiveBuffer();
    // The limit is one bit below the sample's width: 15 for 16-bit samples, 7 otherwise.
    const int maximum = b && b->format.wBitsPerSample == 16 ? 15 : 7;
    if (message == WM_INITDIALOG) {
        Begin(dialog, 1096);
        // The stored number may come from a 16-bit document; 12 bits are shown as 7 when the
        // active one has 8.
        FieldWithUpDown(dialog, 101, 102, 2, 1, maximum, std::min(maximum, AEEffects.quantizeBits));
        char text[128];
        std::snprintf(text, sizeof text, AEString(1089).c_str(), maximum);
        SetDlgItemTextA(dialog, 103, text);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        int bits = 0;
        if (!ReadNumber(dialog, 101, &bits)) {
            AEMessage(AEhInstance, 2038, 0, dialog, AECaption, MB_ICONEXCLAMATION, 6010, 3, 1);
            Reselect(dialog, 101);
        } else if (bits < 1 || bits > maximum) {
            AEMessage(AEhInstance, 2068, 2112, dialog, AECaption, MB_ICONEXCLAMATION, 6010, 3, 2);
            Reselect(dialog, 101);
        } else {
            AEEffects.quantizeBits = bits;
            EndDialog(dialog, 1);
        }
        return TRUE;
    }
    return FALSE;
}

// ---- remove noise and DC offset: one bar each ---------------------------------------------
INT_PTR CALLBACK NoiseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, &r))
        return r;
    static const Bar bar{101, 102, 1, 100, 5};
    if (message == WM_INITDIALOG) {
        Begin(dialog, 1097);
        // The bar opens at 1 percent on each call and not at the stored value, which is an
        // amplitude by then.
        SetupBar(dialog, bar, 1);
        return TRUE;
    }
    int pos = 0;
    if (message == WM_HSCROLL && ScrollBar(dialog, bar, wParam, lParam, &pos))
        return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        const AEBufferRec* b = ActiveBuffer();
        pos = GetScrollPos(GetDlgItem(dialog, 101), SB_CTL);
        // Turns percent into an amplitude of the sample's width: 10 percent is 10 * 32767 / 100 =
        // 3276 at 16 bits and 10 * 127 / 100 = 12 at 8 bits.
        AEEffects.noise = b && b->format.wBitsPerSample == 16 ? pos * 32767 / 100 : pos * 127 / 100;
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK OffsetProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, &r))
        return r;
    static const Bar bar{101, 102, -100, 100, 10};
    if (message == WM_INITDIALOG) {
        Begin(dialog, 1098);
        SetupBar(dialog, bar, 0);
        return TRUE;
    }
    int pos = 0;
    if (message == WM_HSCROLL && ScrollBar(dialog, bar, wParam, lParam, &pos))
        return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        const int c = GetScrollPos(GetDlgItem(dialog, 101), SB_CTL);
        const AEBufferRec* b = ActiveBuffer();
        const bool wide = b && b->format.wBitsPerSample == 16;
        // The scale is 32767 or 127 per 100 percent, so -100 is set apart to reach the lowest
        // sample value, -32768 or -128. At 16 bits, 50 percent gives 16383.
        AEEffects.dcOffset = c == -100 ? (wide ? -32768 : -128) : c * (wide ? 32767 : 127) / 100;
        // An offset of 0 ends the dialog like Cancel, so AEApplyEffect does not run the core.
        EndDialog(dialog, c == 0 ? 0 : 1);
        return TRUE;
    }
    return FALSE;
}

// ---- pitch and speed ----------------------------------------------------------------------
void ShowPitchText(HWND dialog, int v) {
    char text[128];
    // The number shown is 100 / (10 - |v|): 11 at step 1, 20 at step 5 and 100 at step 9. The
    // bar's limit of 9 keeps the divisor from reaching 0.
    std::snprintf(text, sizeof text, AEString(v == 0 ? 1310 : v > 0 ? 1311 : 1312).c_str(), 100 / (10 - std::abs(v)));
    SetDlgItemTextA(dialog, 105, text);
}

void ShowSpeedTexts(HWND dialog, int v) {
    const AEDocSlot* d = AEDoc(AECurDoc);
    const AEBufferRec* b = ActiveBuffer();
    if (!d || !b)
        return;
    // The selection counts both its ends, hence the 1 added: from 100 to 199 it is 100 frames
    // long.
    const DWORD n = d->selStart >= 0 ? static_cast<DWORD>(std::abs(d->selEnd - d->selStart) + 1) : b->frames;
    SetDlgItemTextA(dialog, 103, AEFormatTime(n, b->format.wf.nSamplesPerSec, 2));
    SetDlgItemTextA(dialog, 104, AEFormatTime(AESpeedLength(n, b->format.wf.nSamplesPerSec, v),
                                             b->format.wf.nSamplesPerSec, 2));
    // Both sides meet at 100 percent. Step -9 gives (-900 + 1000) / 2 = 50 and -1 gives 900 / 10 =
    // 90; step 1 gives 1000 / 9 = 111 and 9 gives 200 / 1 = 200.
    const int percent = v == 0 ? 100 : v < 0 ? (100 * v + 1000) / (v + 11) : (11 - v) * 100 / (10 - v);
    char text[64];
    std::snprintf(text, sizeof text, AEString(1313).c_str(), percent);
    SetDlgItemTextA(dialog, 105, text);
}

// The common procedure of the pitch and speed dialogs, which differ in the setting they write, the
// help topic and the texts. The step is read when the dialog opens and written at OK;
// AEApplyEffect then drops a step of 0.
INT_PTR StepDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int help, int* step, bool speed) {
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, &r))
        return r;
    static const Bar bar{101, 0, -9, 9, 2};
    auto show = [&](int v) { speed ? ShowSpeedTexts(dialog, v) : ShowPitchText(dialog, v); };
    if (message == WM_INITDIALOG) {
        Begin(dialog, help);
        SetScrollRange(GetDlgItem(dialog, 101), SB_CTL, -9, 9, FALSE);
        SetScrollPos(GetDlgItem(dialog, 101), SB_CTL, *step, TRUE);
        show(*step);
        return TRUE;
    }
    int pos = 0;
    if (message == WM_HSCROLL && ScrollBar(dialog, bar, wParam, lParam, &pos)) {
        // Read back from the bar, as pos is not written when the bar did not move.
        show(GetScrollPos(GetDlgItem(dialog, 101), SB_CTL));
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        *step = GetScrollPos(GetDlgItem(dialog, 101), SB_CTL);
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}
INT_PTR CALLBACK PitchProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return StepDialog(dialog, message, wParam, lParam, 1099, &AEEffects.pitchStep, false);
}
INT_PTR CALLBACK SpeedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return StepDialog(dialog, message, wParam, lParam, 1100, &AEEffects.speedStep, true);
}

// ---- pan -------------------------------------------------------------------------------------
const Bar kPanBars[4] = {{101, 102, 0, 100, 5}, {103, 104, 0, 100, 5}, {105, 106, 0, 100, 5}, {107, 108, 0, 100, 5}};

INT_PTR CALLBACK PanProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, &r))
        return r;
    if (message == WM_INITDIALOG) {
        Begin(dialog, 1102);
        for (int i = 0; i < 4; ++i)
            SetupBar(dialog, kPanBars[i], AEEffects.pan[i]);
        // panCurve holds the number of the chosen button, 109 to 111, and not a curve index.
        CheckRadioButton(dialog, 109, 111, AEEffects.panCurve);
        return TRUE;
    }
    int pos = 0;
    if (message == WM_HSCROLL) {
        for (const Bar& b : kPanBars)
            if (ScrollBar(dialog, b, wParam, lParam, &pos))
                return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        for (int i = 0; i < 4; ++i)
            AEEffects.pan[i] = GetScrollPos(GetDlgItem(dialog, kPanBars[i].id), SB_CTL);
        const int curve = IsDlgButtonChecked(dialog, 110) ? 110 : IsDlgButtonChecked(dialog, 111) ? 111 : 109;
        // The curves of buttons 110 and 111 need the two values within both pairs to differ: 50
        // and 50 is refused for them but accepted with 109.
        if (curve != 109 && (AEEffects.pan[0] == AEEffects.pan[1] || AEEffects.pan[2] == AEEffects.pan[3])) {
            AEMessage(AEhInstance, 2073, 0, dialog, AECaption, MB_ICONEXCLAMATION, 6014, 3, 1);
            return TRUE;
        }
        AEEffects.panCurve = curve;
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

// ---- echo ------------------------------------------------------------------------------------
int gEchoRow = 0; // 0 .. 4 (rows 1 to 5)
// The values of the fifth row, the user's own. They last between openings of the dialog, as does
// the chosen row.
int gEchoCustom[3] = {0, 0, 0};
const Bar kEchoBars[3] = {{101, 102, 0, 2000, 100}, {103, 104, 1, 99, 5}, {105, 106, 1, 99, 5}};

void ShowEchoRow(HWND dialog, int row) {
    // Rows 0 to 3 come from the preset table; row 4 shows what was last set by hand.
    const int* v = row == 4 ? gEchoCustom : AEEchoPresets[row];
    for (int i = 0; i < 3; ++i)
        SetupBar(dialog, kEchoBars[i], v[i]);
}

INT_PTR CALLBACK EchoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, &r))
        return r;
    if (message == WM_INITDIALOG) {
        Begin(dialog, 1103);
        for (int i = 0; i < 5; ++i)
            SendDlgItemMessageA(dialog, 107, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(AEString(1300 + i).c_str()));
        SendDlgItemMessageA(dialog, 107, CB_SETCURSEL, static_cast<WPARAM>(gEchoRow), 0);
        ShowEchoRow(dialog, gEchoRow);
        return TRUE;
    }
    int pos = 0;
    if (message == WM_HSCROLL) {
        for (const Bar& b : kEchoBars)
            if (ScrollBar(dialog, b, wParam, lParam, &pos)) {
                // Moving one bar makes the set a custom one, so the other two are copied as well
                // and the list switches to row 4. CB_SETCURSEL sends no CBN_SELCHANGE, so the bars
                // are not loaded again.
                gEchoRow = 4;
                SendDlgItemMessageA(dialog, 107, CB_SETCURSEL, 4, 0);
                for (int i = 0; i < 3; ++i)
                    gEchoCustom[i] = GetScrollPos(GetDlgItem(dialog, kEchoBars[i].id), SB_CTL);
                return TRUE;
            }
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 107 && HIWORD(wParam) == CBN_SELCHANGE) {
        const int row = static_cast<int>(SendDlgItemMessageA(dialog, 107, CB_GETCURSEL, 0, 0));
        if (row >= 0 && row < 5 && row != gEchoRow) {
            gEchoRow = row;
            ShowEchoRow(dialog, row);
        }
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        for (int i = 0; i < 3; ++i)
            AEEffects.echo[i] = GetScrollPos(GetDlgItem(dialog, kEchoBars[i].id), SB_CTL);
        if (gEchoRow == 4)
            std::copy(AEEffects.echo, AEEffects.echo + 3, gEchoCustom);
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

// ---- paste mix, mix and the two-level fields -----------------------------------------------
bool ReadLevels(HWND dialog, int module, int site, int* levels) {
    for (int i = 0; i < 2; ++i) {
        int v = 0;
        if (!ReadNumber(dialog, 101 + i, &v) || v < 0 || v > 100) {
            AEMessage(AEhInstance, 2067, 0, dialog, AECaption, MB_ICONEXCLAMATION, module, site, 1);
            Reselect(dialog, 101 + i);
            return false;
        }
        // The first level may be written before the second is refused, so callers pass a local
        // array and copy it to the settings on success.
        levels[i] = v;
    }
    return true;
}

INT_PTR CALLBACK PasteMixProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, &r))
        return r;
    if (message == WM_INITDIALOG) {
        Begin(dialog, 1110);
        FieldWithUpDown(dialog, 101, 103, 3, 0, 100, AEPasteLevels[0]);
        FieldWithUpDown(dialog, 102, 104, 3, 0, 100, AEPasteLevels[1]);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        int levels[2];
        if (ReadLevels(dialog, 6013, 13, levels)) {
            AEPasteLevels[0] = levels[0];
            AEPasteLevels[1] = levels[1];
            EndDialog(dialog, 1);
        }
        return TRUE;
    }
    return FALSE;
}

// Fills a list with the partners' names; the first selected.
std::vector<int> gPartners;
void FillPartners(HWND dialog, int list, bool merge) {
    int slots[AE_MAX_DOCS];
    const int n = AEPartnerList(merge ? 1 : 0, slots);
    // Row i of the list box stands for gPartners[i], so the box has to keep the names in the order
    // in which they are added.
    gPartners.assign(slots, slots + n);
    for (int slot : gPartners) {
        char name[AE_MAX_PATH];
        AEDocName(slot, name, sizeof name);
        SendDlgItemMessageA(dialog, list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    SendDlgItemMessageA(dialog, list, LB_SETCURSEL, 0, 0);
}
int SelectedPartner(HWND dialog, int list) {
    const LRESULT i = SendDlgItemMessageA(dialog, list, LB_GETCURSEL, 0, 0);
    // 0 is no valid slot, so with nothing selected DocumentsCommand treats the result as a cancel.
    return i >= 0 && i < static_cast<LRESULT>(gPartners.size()) ? gPartners[static_cast<size_t>(i)] : 0;
}
bool IsOk(WPARAM wParam, int list) {
    // A double click on a partner counts as OK. The notification code has to be tested, as the
    // list sends the same control number for a mere selection.
    return LOWORD(wParam) == IDOK || (LOWORD(wParam) == list && HIWORD(wParam) == LBN_DBLCLK);
}

INT_PTR CALLBACK MixProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, &r))
        return r;
    if (message == WM_INITDIALOG) {
        Begin(dialog, 1092);
        FieldWithUpDown(dialog, 101, 103, 3, 0, 100, AEDocOps.mixLevels[0]);
        FieldWithUpDown(dialog, 102, 104, 3, 0, 100, AEDocOps.mixLevels[1]);
        FillPartners(dialog, 105, false);
        return TRUE;
    }
    if (message == WM_COMMAND && IsOk(wParam, 105)) {
        int levels[2];
        if (ReadLevels(dialog, 6014, 3, levels)) {
            AEDocOps.mixLevels[0] = levels[0];
            AEDocOps.mixLevels[1] = levels[1];
            // The dialog's result is the partner's slot, not a plain 1, and reaches the core's
            // routine through DocumentsCommand.
            EndDialog(dialog, SelectedPartner(dialog, 105));
        }
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK MergeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, &r))
        return r;
    if (message == WM_INITDIALOG) {
        Begin(dialog, 1091);
        SetWindowTextA(dialog, AEString(1020).c_str());
        SetDlgItemTextA(dialog, 101, AEString(1016).c_str());
        FillPartners(dialog, 102, true);
        CheckRadioButton(dialog, 103, 104, AEDocOps.mergeActiveLeft ? 103 : 104);
        return TRUE;
    }
    if (message == WM_COMMAND && IsOk(wParam, 102)) {
        AEDocOps.mergeActiveLeft = IsDlgButtonChecked(dialog, 103) ? 1 : 0;
        EndDialog(dialog, SelectedPartner(dialog, 102));
        return TRUE;
    }
    return FALSE;
}

// ---- lengths: the sample and the time dialogs ---------------------------------------------------
struct LengthRequest {
    // Points at the setting to fill; it gives the value shown at first and is written once a
    // length is accepted.
    DWORD* length;
    int module, site;
    bool trim;      // the mode buttons 300 and 301
    bool crossFade; // a list of partners, the curve buttons, 0 allowed
    int help;
};
// The request is kept here because the dialog procedures get no parameter; LengthDialog has to
// fill it before showing a dialog.
LengthRequest gLength{};
// Minutes, seconds and fraction, in the order of fields 6601 to 6603.
int gTimeValues[3] = {0, 0, 0};

DWORD RateOfActive() {
    const AEBufferRec* b = ActiveBuffer();
    // The 1 keeps the divisions in TimeLengthProc valid without a document.
    return b ? b->format.wf.nSamplesPerSec : 1;
}

void CommonLengthInit(HWND dialog) {
    if (gLength.trim)
        CheckRadioButton(dialog, 300, 301, AESilence.trimMode);
    if (gLength.crossFade) {
        FillPartners(dialog, 106, false);
        CheckRadioButton(dialog, 107, 109, AEDocOps.crossCurve);
    }
}

// The end of OK once the length is read; false keeps the dialog open.
bool CommonLengthOk(HWND dialog, long long length, int field) {
    // Mode 300 needs no length: it is stored as the mode while the last length stays as it was.
    // The callers check for it too, before they read the field, so that bad text there is no
    // obstacle.
    if (gLength.trim && IsDlgButtonChecked(dialog, 300)) {
        AESilence.trimMode = 300;
        EndDialog(dialog, 1);
        return true;
    }
    if (length == 0 && !gLength.crossFade) {
        AEMessage(AEhInstance, 2037, 2058, dialog, AECaption, MB_ICONEXCLAMATION, gLength.module, gLength.site, 0);
        Reselect(dialog, field);
        return false;
    }
    *gLength.length = static_cast<DWORD>(std::min<long long>(length, 0x7FFFFFFF));
    if (gLength.trim)
        AESilence.trimMode = 301;
    if (gLength.crossFade) {
        AEDocOps.crossCurve = IsDlgButtonChecked(dialog, 108) ? 108 : IsDlgButtonChecked(dialog, 109) ? 109 : 107;
        // The result thus means a slot for the cross-fade and a plain 1 for the other lengths, and
        // the callers test it for being above 0.
        EndDialog(dialog, SelectedPartner(dialog, 106));
    } else {
        EndDialog(dialog, 1);
    }
    return true;
}

INT_PTR CALLBACK SampleLengthProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, &r))
        return r;
    if (message == WM_INITDIALOG) {
        Begin(dialog, gLength.help);
        // Nine digits at most, so the largest entry, 999999999, fits an int.
        SendDlgItemMessageA(dialog, 101, EM_LIMITTEXT, 9, 0);
        SetNumber(dialog, 101, static_cast<int>(*gLength.length));
        CommonLengthInit(dialog);
        return TRUE;
    }
    // Entering the field implies that a length is wanted, so the mode with a length is chosen.
    if (message == WM_COMMAND && LOWORD(wParam) == 101 && HIWORD(wParam) == EN_SETFOCUS && gLength.trim) {
        CheckRadioButton(dialog, 300, 301, 301);
        return TRUE;
    }
    if (message == WM_COMMAND && IsOk(wParam, 106)) {
        if (gLength.trim && IsDlgButtonChecked(dialog, 300)) {
            CommonLengthOk(dialog, 0, 101);
            return TRUE;
        }
        char text[32] = {0};
        GetDlgItemTextA(dialog, 101, text, sizeof text);
        // An empty field and a minus sign both fail this test, so atoll gets plain digits.
        bool digits = text[0] != 0;
        for (const char* p = text; *p; ++p)
            digits = digits && *p >= '0' && *p <= '9';
        if (!digits) {
            AEMessage(AEhInstance, 2038, 0, dialog, AECaption, MB_ICONEXCLAMATION, gLength.module, gLength.site, 1);
            Reselect(dialog, 101);
            return TRUE;
        }
        CommonLengthOk(dialog, std::atoll(text), 101);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK TimeLengthProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, &r))
        return r;
    const bool msec = AEPrefs.timeFormat != AE_TIME_SMPTE;
    const long long R = RateOfActive();
    const long long F = std::max(1, AESmpteRate);
    if (message == WM_INITDIALOG) {
        Begin(dialog, gLength.help);
        AETimeFieldProc(dialog, message, wParam, lParam, gTimeValues, 6601);
        const long long L = *gLength.length;
        // Splits the length by the sample rate: 55125 frames at 44100 are 1 second with 11025
        // left, which is 250 ms, or 7 frames at an SMPTE rate of 30. The division drops the
        // remainder, so reading the fields back can give a slightly shorter length.
        long long fraction = msec ? (L % R) * 1000 / R : (L % R) * F / R;
        long long seconds = (L / R) % 60;
        long long minutes = L / R / 60;
        if (gLength.trim && minutes > 59) {
            minutes = 59;
            seconds = 59;
            fraction = msec ? 999 : F;
        }
        gTimeValues[0] = static_cast<int>(minutes);
        gTimeValues[1] = static_cast<int>(seconds);
        gTimeValues[2] = static_cast<int>(fraction);
        char text[16];
        std::snprintf(text, sizeof text, "%02d", gTimeValues[0]);
        SetDlgItemTextA(dialog, 6601, text);
        std::snprintf(text, sizeof text, "%02d", gTimeValues[1]);
        SetDlgItemTextA(dialog, 6602, text);
        std::snprintf(text, sizeof text, msec ? "%03d" : "%02d", gTimeValues[2]);
        SetDlgItemTextA(dialog, 6603, text);
        SendDlgItemMessageA(dialog, 6601, EM_LIMITTEXT, 2, 0);
        SendDlgItemMessageA(dialog, 6602, EM_LIMITTEXT, 2, 0);
        SendDlgItemMessageA(dialog, 6603, EM_LIMITTEXT, msec ? 3 : 2, 0);
        if (msec) {
            // The third field takes three digits: wider, its up-down moved.
            RECT box{};
            HWND third = GetDlgItem(dialog, 6603);
            GetWindowRect(third, &box);
            // GetWindowRect gives screen coordinates while MoveWindow wants those of the dialog.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
            MoveWindow(third, box.left, box.top, box.right - box.left + 14, box.bottom - box.top, TRUE);
            HWND updown = GetDlgItem(dialog, 6604);
            GetWindowRect(updown, &box);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
            MoveWindow(updown, box.left + 14, box.top, box.right - box.left, box.bottom - box.top, TRUE);
            SetDlgItemTextA(dialog, 6607, ".");
        }
        if (HWND label = GetDlgItem(dialog, msec ? 6700 : 6701))
            ShowWindow(label, SW_HIDE);
        CommonLengthInit(dialog);
        return TRUE;
    }
    // There is no return here, so the focus message still reaches AETimeFieldProc below.
    if (message == WM_COMMAND && gLength.trim && HIWORD(wParam) == EN_SETFOCUS && LOWORD(wParam) >= 6601 &&
        LOWORD(wParam) <= 6603)
        CheckRadioButton(dialog, 300, 301, 301);
    if (message == WM_COMMAND && IsOk(wParam, 106)) {
        if (gLength.trim && IsDlgButtonChecked(dialog, 300)) {
            CommonLengthOk(dialog, 0, 6601);
            return TRUE;
        }
        int v[3];
        // Fraction, seconds, minutes: each must read as a number of at least 0.
        const int order[3] = {6603, 6602, 6601};
        for (int i = 0; i < 3; ++i) {
            const int field = order[i];
            if (!ReadNumber(dialog, field, &v[field - 6601]) || v[field - 6601] < 0) {
                const int code = gLength.crossFade ? i + 1 : i;
                AEMessage(AEhInstance, 2038, 0, dialog, AECaption, MB_ICONEXCLAMATION, gLength.module,
                          gLength.site, code);
                Reselect(dialog, field);
                return TRUE;
            }
        }
        // The way back from the fields: 0 minutes, 1 second and 250 ms at 44100 give 11025 + 44100
        // = 55125. The sum is made in 64 bits, and CommonLengthOk limits it to the largest int.
        const long long length =
            (msec ? R * v[2] / 1000 : R * v[2] / F) + R * v[1] + R * static_cast<long long>(v[0]) * 60;
        CommonLengthOk(dialog, length, 6601);
        return TRUE;
    }
    return AETimeFieldProc(dialog, message, wParam, lParam, gTimeValues, 6601);
}

// Runs a length dialog: the sample dialog in format 303, else the time dialog.
INT_PTR LengthDialog(const char* timeName, const char* sampleName, const LengthRequest& request) {
    gLength = request;
    const bool samples = AEPrefs.timeFormat == AE_TIME_SAMPLE;
    return AEShowDialog(AEhResources, samples ? sampleName : timeName, AEhwndFrame,
                        samples ? SampleLengthProc : TimeLengthProc);
}

// ---- find silence ----------------------------------------------------------------------------------
INT_PTR CALLBACK FindSilenceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    INT_PTR r = 0;
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    if (Common(dialog, message, wParam, &r))
        return r;
    AEDocSlot* d = AEDoc(AECurDoc);
    // The list holds two frames for each silence, at 2 * i and 2 * i + 1; button 101 selects the
    // second of them and button 100 the first. The choice is read anew for each message, so a
    // change of button counts from the next step on.
    const int side = AESilence.jumpTo == 101 ? 1 : 0;
    if (message == WM_INITDIALOG) {
        Begin(dialog, 1400);
        CheckRadioButton(dialog, 100, 101, AESilence.jumpTo);
        // With a selection the caret starts at the first silence found; without one it stays where
        // it is and the search goes on from there.
        if (d && d->selStart >= 0 && AESilenceCount > 0)
            AESetCaret(AECurDoc, static_cast<int>(AESilenceList[side]));
        return TRUE;
    }
    if (message != WM_COMMAND || !d)
        return FALSE;
    switch (LOWORD(wParam)) {
    case 100:
    case 101:
        AESilence.jumpTo = LOWORD(wParam);
        return TRUE;
    case 103: // the first one after the caret
        // The comparison is strict, so that pressing the button again moves on from the silence
        // the caret already stands on.
        for (int i = 0; i < AESilenceCount; ++i)
            if (static_cast<int>(AESilenceList[2 * i + side]) > d->caret) {
                AESetCaret(AECurDoc, static_cast<int>(AESilenceList[2 * i + side]));
                return TRUE;
            }
        MessageBeep(MB_OK);
        return TRUE;
    case 102: // the last one before it
        for (int i = AESilenceCount - 1; i >= 0; --i)
            if (static_cast<int>(AESilenceList[2 * i + side]) < d->caret) {
                AESetCaret(AECurDoc, static_cast<int>(AESilenceList[2 * i + side]));
                return TRUE;
            }
        MessageBeep(MB_OK);
        return TRUE;
    case 104:
        // Command 4007 creates a cue; the dialog stays open, so several silences can be marked in
        // turn.
        SendMessageA(AEhwndFrame, WM_COMMAND, 4007, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- format conversion ---------------------------------------------------------------------------
bool RestrictedFormat() {
    // True when the open file's format index equals one of those that zVideoGetFormatIndex returns
    // for the two flag values. A negative index is skipped, and a document without file info
    // counts as unrestricted.
    const AEDocSlot* d = AEDoc(AECurDoc);
    if (!d || !d->fileInfoValid)
        return false;
    const int format = static_cast<int>(d->fileInfo.dwFormat);
    for (DWORD flags : {2048u, 4096u}) {
        const int index = zVideoGetFormatIndex(0, flags);
        if (index >= 0 && index == format)
            return true;
    }
    return false;
}

// Set while the rate text is filled in by code, so that the EN_CHANGE it raises does not choose
// button 104.
bool gConvertFilling = false;

INT_PTR CALLBACK ConvertProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    INT_PTR r = 0;
    if (Common(dialog, message, wParam, &r))
        return r;
    const AEBufferRec* b = ActiveBuffer();
    if (message == WM_INITDIALOG) {
        Begin(dialog, 1094);
        // The target starts as the active document's format, so the buttons open on what the
        // document has now.
        if (b)
            AEConvertTarget = b->format;
        const DWORD rate = AEConvertTarget.wf.nSamplesPerSec;
        CheckRadioButton(dialog, 101, 104, rate == 11025 ? 101 : rate == 22050 ? 102 : rate == 44100 ? 103 : 104);
        CheckRadioButton(dialog, 105, 106, AEConvertTarget.wf.nChannels == 1 ? 105 : 106);
        CheckRadioButton(dialog, 108, 109, AEConvertTarget.wBitsPerSample == 8 ? 108 : 109);
        gConvertFilling = true;
        char text[32];
        const std::string decimal = AEDecimalSymbol();
        // The rate is shown in kHz with three decimals: 22050 becomes 22.050 where the decimal
        // symbol is a point, and 8000 gets a leading blank.
        std::snprintf(text, sizeof text, "%2u%s%03u", rate / 1000, decimal.c_str(), rate % 1000);
        SetDlgItemTextA(dialog, 107, text);
        gConvertFilling = false;
        // A restricted file format leaves 44100 and 16 bits as the ready choices; a typed rate is
        // refused at OK.
        if (RestrictedFormat())
            for (int id : {101, 102, 108})
                EnableWindow(GetDlgItem(dialog, id), FALSE);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    if (LOWORD(wParam) == 107 && HIWORD(wParam) == EN_CHANGE && !gConvertFilling) {
        CheckRadioButton(dialog, 101, 104, 104);
        return TRUE;
    }
    if (LOWORD(wParam) == 104 && HIWORD(wParam) == BN_CLICKED) {
        Reselect(dialog, 107);
        return TRUE;
    }
    if (LOWORD(wParam) != IDOK)
        return FALSE;
    DWORD rate = 0;
    if (IsDlgButtonChecked(dialog, 104)) {
        char text[32] = {0};
        GetDlgItemTextA(dialog, 107, text, sizeof text);
        const int refused = AEParseConvertRate(text, AEDecimalSymbol(), &rate);
        if (refused || RestrictedFormat()) {
            AEMessage(AEhInstance, refused == 2025 ? 2025 : 2026, 0, dialog, AECaption, MB_ICONEXCLAMATION, 6009,
                      refused == 2025 ? 2 : 2, refused == 2025 ? 1 : 2);
            Reselect(dialog, 107);
            return TRUE;
        }
    } else {
        rate = IsDlgButtonChecked(dialog, 101) ? 11025 : IsDlgButtonChecked(dialog, 102) ? 22050 : 44100;
    }
    const WORD bits = IsDlgButtonChecked(dialog, 108) ? 8 : 16;
    const WORD channels = IsDlgButtonChecked(dialog, 105) ? 1 : 2;
    AEConvertTarget.wf.wFormatTag = WAVE_FORMAT_PCM;
    AEConvertTarget.wf.nSamplesPerSec = rate;
    AEConvertTarget.wBitsPerSample = bits;
    AEConvertTarget.wf.nChannels = channels;
    // The derived fields must match the three choices: 44100 stereo at 16 bits gives 4 bytes a
    // frame and 176400 a second.
    AEConvertTarget.wf.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    AEConvertTarget.wf.nAvgBytesPerSec = rate * AEConvertTarget.wf.nBlockAlign;
    EndDialog(dialog, 1);
    return TRUE;
}

// ---- after a command --------------------------------------------------------------------------------
void Refresh(int slot, DWORD framesBefore) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || !d->hwnd)
        return;
    // A changed length makes the old zoom invalid, so the scale is set to 0 and the window is laid
    // out before the frame gets command 5004. That command is sent only while samples remain in
    // the document.
    if (AEDocFrames(slot) != framesBefore) {
        d->framesPerPixel = 0;
        AELayoutDocWindow(d->hwnd, slot, 1);
        if (AEDocFrames(slot))
            SendMessageA(AEhwndFrame, WM_COMMAND, 5004, 0);
        InvalidateRect(AEWaveWindow(slot), nullptr, TRUE);
    }
    AERepaintAfterEdit(slot);
    AERedrawCaret();
    AERefreshOverview();
    AEShowDocStatus(slot);
}

void RelabelUndo(const char* text) {
    // The entry is addressed by its position 0, and ModifyMenu replaces the item, so its command
    // number 2010 has to be given again.
    if (AEhTopMenus[1])
        ModifyMenuA(AEhTopMenus[1], 0, MF_BYPOSITION | MF_STRING, 2010, text);
}

int MakeWindow(int slot) {
    return AECreateDocWindow(slot) != nullptr ? 1 : 0;
}

int PasteMixDialog() {
    return AEShowDialog(AEhResources, "PASTEMIX", AEhwndFrame, PasteMixProc) == 1 ? 1 : 0;
}

// The two-document commands: the partner list, its dialog, the routine.
void DocumentsCommand(int id) {
    int slots[AE_MAX_DOCS];
    const int slot = AECurDoc;
    if (id == 2110) {
        // Splitting needs no second document, so it skips the partner list and the dialogs.
        AELastEditResult = AESplitStereoRun();
        return;
    }
    // Checked before the dialog, so that none opens with an empty list; the message text depends
    // on the command.
    if (AEPartnerList(id == 2100 ? 1 : 0, slots) == 0) {
        const int text = id == 2100 ? 2034 : id == 2090 ? 2035 : 2039;
        const int site = id == 2100 ? 2 : id == 2090 ? 5 : 6;
        AEMessage(AEhInstance, text, 0, AEhwndFrame, AECaption, MB_ICONINFORMATION, 6014, site, 1);
        return;
    }
    INT_PTR partner = 0;
    if (id == 2100)
        partner = AEShowDialog(AEhResources, "MERGE", AEhwndFrame, MergeProc);
    else if (id == 2090)
        partner = AEShowDialog(AEhResources, "MIX", AEhwndFrame, MixProc);
    else
        partner = LengthDialog("CROSSFADE_SMPTE", "CROSSFADE_SAMPLE",
                               {&AEDocOps.crossLength, 6014, id == 2120 && AEPrefs.timeFormat == AE_TIME_SAMPLE ? 10 : 12,
                                false, true, 1093});
    // Covers Cancel, a dialog that could not be shown, and OK without a selected partner.
    if (partner <= 0)
        return;
    AECrossFadeCurve(AEDocOps.crossCurve);
    AELastEditResult = id == 2100   ? AEMergeStereoRun(static_cast<int>(partner))
                       : id == 2090 ? AEMixDocsRun(static_cast<int>(partner))
                                    : AECrossFadeRun(static_cast<int>(partner));
    (void)slot;
}

} // namespace

void AESetCaret(int slot, int frame) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return;
    MSG msg;
    // Pending paints are carried out while the old caret position still holds, before it is
    // changed. PeekMessage does not take WM_PAINT off the queue by itself, so the loop ends only
    // when the window procedures validate their areas.
    while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        DispatchMessageA(&msg);
    d->caret = frame;
    if (slot == AECurDoc)
        AEShowCaret(slot);
}

void AEShowCaret(int slot) {
    AEDocSlot* d = AEDoc(slot);
    // Nothing is drawn for an empty document or while the frame is hidden or minimised; AESetCaret
    // has stored the new position all the same.
    if (!d || !AEDocFrames(slot) || !AEhwndFrame || IsIconic(AEhwndFrame) || !IsWindowVisible(AEhwndFrame))
        return;
    if (slot == AECurDoc)
        AERedrawCaret();
    AERefreshOverview();
    AEShowDocStatus(slot);
}

void AEInitEditing() {
    AEBuildExpTable();
    AEUndoMenuHook = RelabelUndo;
    AEMakeDocWindow = MakeWindow;
    AEPasteMixDialog = PasteMixDialog;
}

void AEAppEditCommand(int id) {
    const int slot = AECurDoc;
    const DWORD before = AEDocFrames(slot);
    // Reset first, so that a cancelled command does not leave the result of the one before it.
    AELastEditResult = 0;
    switch (id) {
    case 2010:
        // Undo works only on the document its record belongs to; with another one active the
        // command does nothing.
        if (!AEUndo.command || AEUndo.doc != AECurDoc)
            return;
        AELastEditResult = AEDoEdit(2010);
        break;
    case 2020: case 2030: case 2041: case 2042: case 2043: case 2044: case 2045: case 2050: case 2060: case 2070:
        AELastEditResult = AEDoEdit(id);
        if (id == 2045 && AELastEditResult)
            AEShowDocStatus(AECurDoc);
        break;
    case 2075:
        // The dialog has written the length or the mode into AESilence before the core runs; its
        // result only tells OK from Cancel.
        if (LengthDialog("TrimSilenceSMPTE", "TrimSilenceSample", {&AESilence.keep, 6012, 4, true, false, 1402}) <= 0)
            return;
        AELastEditResult = AEDoEdit(2075);
        break;
    case 2080:
        if (LengthDialog("INSERTSILENCE_SMPTE", "INSERTSILENCE_SAMPLE", {&AESilence.insert, 6012, 5, false, false, 1090}) <= 0)
            return;
        AELastEditResult = AEDoEdit(2080);
        break;
    case 2081: {
        // A negative count ends the command without a word here, 0 brings a message, and otherwise
        // the dialog steps through AESilenceList.
        const int found = AEFindSilenceList(slot);
        if (found < 0)
            return;
        if (found == 0) {
            AEMsg(2120, MB_ICONINFORMATION, 6008, 10, 1);
            return;
        }
        AEShowDialog(AEhResources, "FindSilence", AEhwndFrame, FindSilenceProc);
        return;
    }
    case 2090: case 2100: case 2110: case 2120:
        DocumentsCommand(id);
        if (AELastEditResult)
            AEShowDocStatus(AECurDoc);
        // No Refresh for these commands: they end with the status panes, read from AECurDoc again
        // because the active document may have changed.
        return;
    case 2130:
        if (AEShowDialog(AEhResources, "CONVERTTO", AEhwndFrame, ConvertProc) != 1)
            return;
        AELastEditResult = AEDoEdit(2130);
        break;
    default:
        return;
    }
    // The length was taken before the command because Refresh compares it with the new one to see
    // whether the zoom is still good.
    if (AELastEditResult && AEDoc(slot))
        Refresh(slot, before);
}

int AEApplyEffect(HWND owner, int command) {
    const int slot = AECurDoc;
    const DWORD before = AEDocFrames(slot);
    // Commands found in this table show their dialog first; one that is not in it goes straight to
    // the core.
    struct Dialog {
        int command;
        const char* name;
        DLGPROC proc;
    };
    static const Dialog dialogs[] = {
        {3001, "AMPLIFIER", AmplifyProc}, {3003, "QUANTIZE", QuantizeProc}, {3004, "REMOVENOISE", NoiseProc},
        {3007, "DCOFFSET", OffsetProc},   {3008, "HIGHERLOWER", PitchProc}, {3009, "FASTERSLOWER", SpeedProc},
        {3010, "FADE", AEFadeDlgProc},    {3011, "PAN", PanProc},           {3012, "ECHO", EchoProc},
    };
    for (const Dialog& d : dialogs)
        if (d.command == command && AEShowDialog(AEhResources, d.name, owner, d.proc) != 1)
            return 0;
    // A level of 100 and a step of 0 change nothing and keep the undo.
    if ((command == 3001 && AEEffects.amplify == 100) || (command == 3008 && AEEffects.pitchStep == 0) ||
        (command == 3009 && AEEffects.speedStep == 0))
        return 0;
    const int result = AEDoEdit(command);
    if (result)
        Refresh(slot, before);
    return result;
}
