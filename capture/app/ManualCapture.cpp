// capdesk's single-frame captures: the manual capture settings of the
// options sheet, the boxes that take frames one at a time into a capture
// file (by the user's Next or on a timer), and the boxes that feed frames
// into the palette the driver builds.

#include <algorithm>
#include <cstdio>

#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "platform/suite/capmgr/CapMgr.h"
#include "platform/user/Dialogs.h"
#include "platform/user/User.h"
#include "platform/user/WinHelp.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/UpDown.h"

using namespace capdesk;

namespace {

// Runs the modal boxes for single-frame capture. A public function fills a record on its stack,
// RunBox passes its address as the dialog's lParam, and the dialog procedure keeps that pointer in
// DWLP_USER for later messages. A file capture must go through zvcCaptureVideoManualBegin, then
// zvcCaptureVideoManual for the frames, then zvcCaptureVideoManualEnd. A palette run calls
// zvcManualCreatePalette with 1 per frame and, once its box has closed with a frame counted, with
// 0. In both runs the frame count decides the box's result, so Stop and Cancel share one path.
constexpr UINT_PTR kFrameTimer = 1;
// Buttons of the MANU_AUTO, MANU_PAL and AUTO_PAL boxes.
constexpr int kIdNext = 1;
// The value equals IDCANCEL, which Windows sends for Esc, so Esc ends a run as Stop does, even
// while the Stop button is hidden. In the same way kIdNext equals IDOK.
constexpr int kIdStop = 2;
constexpr int kIdCancel = 3;
constexpr int kIdCount = 350;

void ShowItem(HWND dlg, int id, bool show) {
    if (HWND item = GetDlgItem(dlg, id))
        ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

// Text 8100 is itself the format string, so it must hold one conversion for an int. The result is
// cut to 63 characters.
void ShowFrameCount(HWND dlg, int count) {
    char text[64];
    std::snprintf(text, sizeof text, LoadText(8100).c_str(), count);
    SetDlgItemTextA(dlg, kIdCount, text);
}

// An empty field, a minus sign or a number too large for GetDlgItemInt gives 0, which lies below
// the ranges used here and so fails the check on OK. The cap keeps the cast from turning negative:
// 3000000000 becomes 2147483647.
int ItemInt(HWND dlg, int id) {
    BOOL ok = FALSE;
    UINT v = GetDlgItemInt(dlg, id, &ok, FALSE);
    return ok ? static_cast<int>(std::min<UINT>(v, 0x7FFFFFFF)) : 0;
}

void OpenHelp(int context) {
    WinHelpA(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, ">d", HELP_CONTEXT,
             static_cast<DWORD>(context));
}

// ---- manual capture settings ------------------------------------------------------------

struct ManualSettings {
    // The caller's settings, written on OK alone; the other members are the box's working values,
    // so Cancel leaves the record as it was.
    CaptureSettings* record;
    int seconds, frames;
    bool autoMode, noLimit;
};

void EnableManualSettings(HWND dlg, const ManualSettings& m) {
    for (int id : {121, 122, 124, 381, 382, 384, 387})
        EnableWindow(GetDlgItem(dlg, id), m.autoMode);
    // The frame count needs both conditions: auto mode with a limit. No limit greys it out while
    // the interval fields stay live.
    for (int id : {385, 386})
        EnableWindow(GetDlgItem(dlg, id), m.autoMode && !m.noLimit);
}

// A count typed above its field's range is cut to the range at once.
void CutTyped(HWND dlg, int id, int maximum) {
    BOOL ok = FALSE;
    UINT v = GetDlgItemInt(dlg, id, &ok, FALSE);
    // Writing the maximum raises EN_CHANGE again and re-enters this function, but the value is
    // then equal to the maximum and not above it, so it stops there. For field 381, 1500 becomes
    // 999. Empty or low input is left for OK to judge, so that the user can clear the field and
    // type anew.
    if (ok && v > static_cast<UINT>(maximum))
        SetDlgItemInt(dlg, id, static_cast<UINT>(maximum), FALSE);
}

INT_PTR CALLBACK ManualCaptureSettingsDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* m = reinterpret_cast<ManualSettings*>(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        m = reinterpret_cast<ManualSettings*>(lParam);
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        const CaptureSettings& s = *m->record;
        // Stored values may lie outside what the fields accept, so they are brought into range
        // before they are shown: 0 seconds opens as 1.
        m->seconds = std::clamp(s.manualSeconds, 1, 999);
        m->frames = std::clamp(s.manualFrames, 1, 32767);
        m->autoMode = s.manualAuto != 0;
        m->noLimit = s.manualNoLimit != 0;
        SetDlgItemInt(dlg, 381, static_cast<UINT>(m->seconds), FALSE);
        SetDlgItemInt(dlg, 385, static_cast<UINT>(m->frames), FALSE);
        // List position carries the meaning: index 1 is auto mode, both for CB_SETCURSEL below and
        // when the selection changes. Keep the order of these two texts.
        for (UINT text : {8103u, 8102u})
            SendDlgItemMessageA(dlg, 380, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(text).c_str()));
        SendDlgItemMessageA(dlg, 380, CB_SETCURSEL, m->autoMode ? 1 : 0, 0);
        CheckRadioButton(dlg, 384, 387, m->noLimit ? 387 : 384);
        SendDlgItemMessageA(dlg, 382, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 381)), 0);
        // The range goes in before the position, because an up-down control limits a new position
        // to its current range.
        SendDlgItemMessageA(dlg, 382, UDM_SETRANGE32, 1, 999);
        SendDlgItemMessageA(dlg, 382, UDM_SETPOS32, 0, m->seconds);
        SendDlgItemMessageA(dlg, 386, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 385)), 0);
        SendDlgItemMessageA(dlg, 386, UDM_SETRANGE32, 1, 32767);
        SendDlgItemMessageA(dlg, 386, UDM_SETPOS32, 0, m->frames);
        EnableManualSettings(dlg, *m);
        return TRUE;
    }
    case WM_COMMAND: {
        // Controls can send WM_COMMAND before WM_INITDIALOG has stored the pointer.
        if (!m)
            return FALSE;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        switch (id) {
        case 381:
            if (code == EN_CHANGE)
                CutTyped(dlg, 381, 999);
            return TRUE;
        case 385:
            if (code == EN_CHANGE)
                CutTyped(dlg, 385, 32767);
            return TRUE;
        case 384:
        case 387:
            // Both radio buttons land here, so the state is read from button 387 rather than
            // worked out from the id.
            m->noLimit = IsDlgButtonChecked(dlg, 387) == BST_CHECKED;
            EnableManualSettings(dlg, *m);
            return TRUE;
        case 380:
            if (code == CBN_SELCHANGE) {
                m->autoMode = SendDlgItemMessageA(dlg, 380, CB_GETCURSEL, 0, 0) == 1;
                EnableManualSettings(dlg, *m);
            }
            return TRUE;
        case 388:
            OpenHelp(5508);
            return TRUE;
        case IDOK: {
            int seconds = ItemInt(dlg, 381), frames = ItemInt(dlg, 385);
            // The numbers matter in auto mode alone. There a bad one is corrected in its field,
            // reported, and the box stays open: an empty seconds field reads as 0 and is shown as
            // 1. In manual mode the fields are disabled, so the values are clamped below without a
            // message.
            if (m->autoMode && (seconds < 1 || seconds > 999 || frames < 1 || frames > 32767)) {
                SetDlgItemInt(dlg, 381, static_cast<UINT>(std::clamp(seconds, 1, 999)), FALSE);
                SetDlgItemInt(dlg, 385, static_cast<UINT>(std::clamp(frames, 1, 32767)), FALSE);
                ShowMessageId(dlg, 5057);
                return TRUE;
            }
            CaptureSettings& s = *m->record;
            s.manualSeconds = std::clamp(seconds, 1, 999);
            s.manualFrames = std::clamp(frames, 1, 32767);
            s.manualAuto = m->autoMode ? 1 : 0;
            s.manualNoLimit = m->noLimit ? 1 : 0;
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

// ---- frames into the capture file ---------------------------------------------------------

struct ManualRun {
    // Borrowed from the caller of RunManualCapture, which has to keep the string alive while the
    // box is open.
    const char* file;
    // Ceiling for both modes; frames, in contrast, ends a run in auto mode with a limit.
    int maxFrames;
    bool autoMode, noLimit;
    int seconds, frames;
    int count;
};

// Ends the driver's capture before the box closes. The timer exists in auto mode alone, so it is
// killed under the same condition that set it.
void EndManualCapture(HWND dlg, ManualRun& run) {
    zvcCaptureVideoManualEnd();
    if (run.autoMode)
        KillTimer(dlg, kFrameTimer);
    EndDialog(dlg, run.count > 0 ? TRUE : FALSE);
}

// One frame taken (Next, or the timer in auto mode).
void TakeManualFrame(HWND dlg, ManualRun& run) {
    // At the ceiling further presses and ticks do nothing, and the box stays open until the user
    // ends it.
    if (run.count >= run.maxFrames)
        return;
    HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    if (!zvcCaptureVideoManual()) {
        SetCursor(old);
        // A failed frame spoils the whole run: with the count at 0 the box answers FALSE, even if
        // earlier frames were taken.
        run.count = 0;
        EndManualCapture(dlg, run);
        return;
    }
    ++run.count;
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    // From the first frame on there is something to keep, so Stop takes the place of Cancel.
    ShowItem(dlg, kIdStop, true);
    ShowItem(dlg, kIdCancel, false);
    ShowFrameCount(dlg, run.count);
    // With frames at 3, the third successful tick raises count to 3 and closes the box.
    if (run.autoMode && !run.noLimit && run.count >= run.frames)
        EndManualCapture(dlg, run);
}

INT_PTR CALLBACK ManualCaptureDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* run = reinterpret_cast<ManualRun*>(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        run = reinterpret_cast<ManualRun*>(lParam);
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        PlaceDialogWindow(dlg, 3);
        ShowItem(dlg, kIdStop, false);
        if (run->autoMode)
            ShowItem(dlg, kIdNext, false);
        SetFocus(GetDlgItem(dlg, kIdCancel));
        run->count = 0;
        // If the capture can't begin, the box closes at once without zvcCaptureVideoManualEnd. The
        // timer is set after this point, so no tick can come before the capture has begun.
        if (!zvcCaptureVideoManualBegin(run->file)) {
            EndDialog(dlg, FALSE);
            return FALSE;
        }
        // The interval was clamped to 1 to 999 seconds, so the product is at most 999000
        // milliseconds. Without a callback the timer arrives as WM_TIMER.
        if (run->autoMode)
            SetTimer(dlg, kFrameTimer, static_cast<UINT>(run->seconds) * 1000, nullptr);
        return FALSE;  // the focus is set
    case WM_TIMER:
        if (run && wParam == kFrameTimer)
            TakeManualFrame(dlg, *run);
        return TRUE;
    case WM_COMMAND:
        if (!run)
            return FALSE;
        switch (LOWORD(wParam)) {
        case kIdNext:
            TakeManualFrame(dlg, *run);
            return TRUE;
        case kIdStop:
        case kIdCancel:
            EndManualCapture(dlg, *run);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// ---- frames into the palette ----------------------------------------------------------------

struct PaletteRun {
    PaletteCaptureSettings settings;
    int count;
};

void EndPaletteCapture(HWND dlg, PaletteRun& run) {
    // Any method other than kMethodManual runs on the timer, matching the test in WM_INITDIALOG.
    if (run.settings.method != kMethodManual)
        KillTimer(dlg, kFrameTimer);
    EndDialog(dlg, run.count > 0 ? TRUE : FALSE);
}

void PaletteTick(HWND dlg, PaletteRun& run) {
    zvcManualCreatePalette(1);
    ++run.count;
    ShowFrameCount(dlg, run.count);
    // Equality is enough because count rises by one and is tested after each step.
    if (run.count == run.settings.frames)
        EndPaletteCapture(dlg, run);
}

INT_PTR CALLBACK PaletteCaptureDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* run = reinterpret_cast<PaletteRun*>(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        run = reinterpret_cast<PaletteRun*>(lParam);
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        PlaceDialogWindow(dlg, 3);
        ShowItem(dlg, kIdStop, false);
        run->count = 0;
        if (run->settings.method != kMethodManual) {
            // The timer is set before the first tick, since that tick may already end the run and
            // kill it. The first frame is taken at once: 3 frames at 2 seconds come at about 0, 2
            // and 4 seconds.
            SetTimer(dlg, kFrameTimer, static_cast<UINT>(run->settings.seconds) * 1000, nullptr);
            PaletteTick(dlg, *run);
        }
        return TRUE;
    case WM_TIMER:
        if (run && wParam == kFrameTimer)
            PaletteTick(dlg, *run);
        return TRUE;
    case WM_COMMAND:
        if (!run)
            return FALSE;
        switch (LOWORD(wParam)) {
        case kIdNext:
            // The call comes first in the condition, so a frame the driver turns down is not
            // counted. The last wanted frame closes the box without refreshing its buttons.
            if (zvcManualCreatePalette(1) && ++run->count == run->settings.frames) {
                EndPaletteCapture(dlg, *run);
                return TRUE;
            }
            ShowItem(dlg, kIdStop, true);
            ShowItem(dlg, kIdCancel, false);
            ShowFrameCount(dlg, run->count);
            return TRUE;
        case kIdStop:
        case kIdCancel:
            EndPaletteCapture(dlg, *run);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// A box of the program's own, with the modal flag set around it.
INT_PTR RunBox(const char* name, HWND owner, DLGPROC proc, LPARAM param) {
    CapDeskState& c = Cap();
    // The former value is put back rather than false, so a box opened while another is up doesn't
    // clear the flag for the outer one.
    const bool wasModal = c.modal;
    c.modal = true;
    INT_PTR r = DialogBoxParamA(CapDeskResModule(), name, owner, proc, param);
    c.modal = wasModal;
    return r;
}

}  // namespace

int OpenManualCaptureSettings(HWND owner, CaptureSettings& record) {
    // The numbers and flags are placeholders; WM_INITDIALOG fills them from the record.
    ManualSettings m{&record, 1, 1, false, false};
    return RunBox("CAPTURE_MANUAL_SET", owner, ManualCaptureSettingsDlgProc, reinterpret_cast<LPARAM>(&m)) ==
           IDOK;
}

int RunManualCapture(HWND owner, const CaptureSettings& s, const char* file, int maxFrames) {
    // The settings are clamped again here because they may not have passed through the settings
    // box.
    ManualRun run{file,
                  maxFrames,
                  s.manualAuto != 0,
                  s.manualNoLimit != 0,
                  std::clamp(s.manualSeconds, 1, 999),
                  std::clamp(s.manualFrames, 1, 32767),
                  0};
    // DialogBoxParamA gives -1 when the box can't be created, so the test is for above zero and
    // not merely for nonzero.
    return RunBox(run.autoMode ? "MANU_AUTO" : "MANU_PAL", owner, ManualCaptureDlgProc,
                  reinterpret_cast<LPARAM>(&run)) > 0;
}

void CapturePaletteCommand(CMainFrame* frame) {
    CapDeskState& c = Cap();
    // SendMessage returns after the command has been handled, so the unfreeze comes before the
    // settings box opens.
    if (c.frozen)
        frame->SendMessage(WM_COMMAND, kCmdUnfreeze, 0);
    PaletteRun run{PaletteCaptureSettings{}, 0};
    if (!OpenPaletteCaptureSettings(frame->m_hWnd, run.settings))
        return;
    const char* box = run.settings.method == kMethodManual ? "MANU_PAL" : "AUTO_PAL";
    // The closing call with 0 is made after at least one counted frame; a run cancelled before
    // that, or a box that failed to open, skips it.
    if (RunBox(box, frame->m_hWnd, PaletteCaptureDlgProc, reinterpret_cast<LPARAM>(&run)) > 0)
        zvcManualCreatePalette(0);
}
