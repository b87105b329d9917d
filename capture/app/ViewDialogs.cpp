// The View menu's two dialogs: Preview Options (the preview's size and
// rate) and Toolbars & Panels (which bars show and how).

#include <algorithm>
#include <string>
#include <vector>

#include "capture/app/CapDesk.h"
#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/PreviewOptions.h"

using namespace capdesk;

namespace {

constexpr int kStandard = 3751, kUserDefined = 3752, kSizes = 3753, kWidth = 3754, kHeight = 3755,
              kKeepAspect = 3756, kWidthLabel = 3757, kHeightLabel = 3758, kRates = 3759, kHelp = 1000;

// Carries data both ways between OpenPreviewOptions and the dialog procedure: the opener fills the
// two lists, and OK fills the size, the kind and the rate. It lives on the opener's stack, which
// works because the dialog is modal.
struct PreviewDialog {
    std::vector<std::string> sizes, rates;
    bool editingWidth = true;
    bool writing = false;  // a field is being set by the dialog itself
    // Zero means no size was chosen, and the opener then keeps the current one.
    int width = 0, height = 0;
    bool user = true;
    double rate = 15;
};

// Text longer than 63 characters is cut.
std::string ItemText(HWND dialog, int id) {
    char text[64] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Setting an edit field's text sends EN_CHANGE before SetDlgItemInt returns, so the flag covers
// exactly that notification. Without it, a height set to follow the width would count as typed and
// set the width in turn.
void SetField(HWND dialog, PreviewDialog& d, int id, int value) {
    d.writing = true;
    SetDlgItemInt(dialog, id, static_cast<UINT>(value), FALSE);
    d.writing = false;
}

// The size list is usable only for a standard size, the fields and their labels only for a
// user-defined one.
void ShowKind(HWND dialog, bool user) {
    CheckRadioButton(dialog, kStandard, kUserDefined, user ? kUserDefined : kStandard);
    EnableWindow(GetDlgItem(dialog, kSizes), !user);
    for (int id : {kWidth, kHeight, kKeepAspect, kWidthLabel, kHeightLabel})
        EnableWindow(GetDlgItem(dialog, id), user);
}

// A size field typed: leading zeros go, the screen bounds it, and with
// Keep aspect ratio the other field follows.
void SizeTyped(HWND dialog, PreviewDialog& d, int id) {
    const std::string typed = ItemText(dialog, id);
    const std::string clean = WithoutLeadingZeros(typed);
    int value = std::atoi(clean.c_str());
    const int bound = GetSystemMetrics(id == kWidth ? SM_CXSCREEN : SM_CYSCREEN);
    // A bound of 0, which GetSystemMetrics returns on failure, switches the limit off.
    if (bound > 0 && value > bound)
        value = bound;
    // The field is rewritten only when its text has to change, so ordinary typing does not disturb
    // the caret. On a screen 1024 wide, "0800" is rewritten as 800 and "1500" as 1024.
    if (clean != typed || (bound > 0 && std::atoi(clean.c_str()) > bound))
        SetField(dialog, d, id, value);
    if (IsDlgButtonChecked(dialog, kKeepAspect) != BST_CHECKED)
        return;
    // The bounded value, not the typed one, determines the other field.
    if (id == kWidth)
        SetField(dialog, d, kHeight, HeightForWidth(value));
    else
        SetField(dialog, d, kWidth, WidthForHeight(value));
}

INT_PTR CALLBACK PreviewOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* d = reinterpret_cast<PreviewDialog*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        // Stored before any field is filled: the SetField calls below bring EN_CHANGE back into
        // this procedure, which looks up the pointer and its `writing` flag from here.
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        d = reinterpret_cast<PreviewDialog*>(lParam);
        CapDeskState& c = Cap();
        CWinApp* app = AfxGetApp();
        for (const std::string& s : d->sizes)
            SendDlgItemMessageA(dialog, kSizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
        for (const std::string& r : d->rates)
            SendDlgItemMessageA(dialog, kRates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.c_str()));
        // The current preview size, not the stored IsUser value, decides which kind is shown. A
        // size found in the list selects its entry; a negative result means user-defined, and the
        // list then falls back to the stored PreviewStd.
        const int entry = PreviewSizeEntry(d->sizes, c.previewW, c.previewH);
        const bool user = entry < 0;
        // The list also depends on the extra sizes in the profile, so a stored index may be too
        // high by now; the clamp below then takes the last entry.
        int standard = static_cast<int>(app->GetProfileInt(kSecCapture, "PreviewStd", 0));
        if (entry >= 0)
            standard = entry;
        SendDlgItemMessageA(dialog, kSizes, CB_SETCURSEL,
                            static_cast<WPARAM>(std::clamp(standard, 0, static_cast<int>(d->sizes.size()) - 1)), 0);
        SetField(dialog, *d, kWidth, c.previewW);
        SetField(dialog, *d, kHeight, c.previewH);
        CheckDlgButton(dialog, kKeepAspect,
                       app->GetProfileInt(kSecCapture, "PreviewRatio", 0) ? BST_CHECKED : BST_UNCHECKED);
        // The default index applies only when none is stored: entry 2 for a 720 by 576 preview,
        // entry 1 for other sizes.
        int rate = static_cast<int>(app->GetProfileInt(kSecCapture, "PreviewRateIdx",
                                                       c.previewW == 720 && c.previewH == 576 ? 2 : 1));
        const std::string extra = app->GetProfileString(kSecCapture, "PreRateExtra", "").GetString();
        // OK stores a negative index for a rate that is not in the list, and its text beside it;
        // here that text goes back into the combo box.
        if (rate < 0 && !extra.empty()) {
            SetDlgItemTextA(dialog, kRates, extra.c_str());
        } else {
            // A negative index without a text, or one past the end of the list, falls back to the
            // first rate.
            if (rate < 0 || rate >= static_cast<int>(d->rates.size()))
                rate = 0;
            SendDlgItemMessageA(dialog, kRates, CB_SETCURSEL, static_cast<WPARAM>(rate), 0);
        }
        ShowKind(dialog, user);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kStandard:
        case kUserDefined:
            ShowKind(dialog, LOWORD(wParam) == kUserDefined);
            return TRUE;
        case kWidth:
        case kHeight:
            // Only changes made by the user get past this test; those made through SetField are
            // ignored.
            if (HIWORD(wParam) == EN_CHANGE && d && !d->writing) {
                d->editingWidth = LOWORD(wParam) == kWidth;
                SizeTyped(dialog, *d, LOWORD(wParam));
            }
            return TRUE;
        case kKeepAspect:
            // Ticking the box applies the ratio at once, with the width leading and the height
            // recomputed.
            if (IsDlgButtonChecked(dialog, kKeepAspect) == BST_CHECKED)
                SizeTyped(dialog, *d, kWidth);
            return TRUE;
        case kHelp:
            OpenHelpContext(dialog, 5322);
            return TRUE;
        case IDOK: {
            // The rate is checked first, then the size. Either failure returns with the dialog
            // still open and before the first profile write, so the stored settings change
            // together or not at all.
            const std::string typed = WithoutLeadingZeros(ItemText(dialog, kRates));
            const PreviewRateCheck rate = CheckPreviewRate(typed, Cap().decimalSeparator);
            if (rate.message) {
                // The checker's version of the text replaces what was typed, and is then selected
                // whole so that the next key overwrites it.
                SetDlgItemTextA(dialog, kRates, rate.text.c_str());
                ShowMessageId(dialog, static_cast<UINT>(rate.message));
                SetFocus(GetDlgItem(dialog, kRates));
                SendDlgItemMessageA(dialog, kRates, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
                return TRUE;
            }
            d->user = IsDlgButtonChecked(dialog, kUserDefined) == BST_CHECKED;
            const int standard = static_cast<int>(SendDlgItemMessageA(dialog, kSizes, CB_GETCURSEL, 0, 0));
            if (d->user) {
                const PreviewSizeCheck size = CheckPreviewSize(static_cast<int>(GetDlgItemInt(dialog, kWidth, nullptr, FALSE)),
                                                               static_cast<int>(GetDlgItemInt(dialog, kHeight, nullptr, FALSE)));
                if (size.message) {
                    // Field 0 is the width, otherwise the height. The checker's value goes in
                    // through SetField, so Keep aspect ratio does not alter the other field while
                    // the user corrects this one.
                    const int id = size.field == 0 ? kWidth : kHeight;
                    SetField(dialog, *d, id, size.field == 0 ? size.width : size.height);
                    ShowMessageId(dialog, static_cast<UINT>(size.message));
                    SetFocus(GetDlgItem(dialog, id));
                    SendDlgItemMessageA(dialog, id, EM_SETSEL, 0, -1);
                    return TRUE;
                }
                d->width = size.width;
                d->height = size.height;
            } else if (standard >= 0 && standard < static_cast<int>(d->sizes.size())) {
                // With no list entry selected, width and height stay 0.
                ParsePreviewSize(d->sizes[static_cast<size_t>(standard)], &d->width, &d->height);
            }
            d->rate = rate.rate;
            CWinApp* app = AfxGetApp();
            // The search starts at -1 to cover the whole list. If the rate is not there the result
            // is CB_ERR, which is -1, and it is stored as it is: WM_INITDIALOG takes a negative
            // index as the sign to show PreRateExtra.
            const LRESULT rateIndex = SendDlgItemMessageA(dialog, kRates, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                          reinterpret_cast<LPARAM>(rate.text.c_str()));
            app->WriteProfileInt(kSecCapture, "IsUser", d->user ? 1 : 0);
            app->WriteProfileInt(kSecCapture, "PreviewRatio", IsDlgButtonChecked(dialog, kKeepAspect) == BST_CHECKED);
            // A list without a selection reports -1, stored here as entry 0.
            app->WriteProfileInt(kSecCapture, "PreviewStd", std::max(standard, 0));
            app->WriteProfileInt(kSecCapture, "PreviewRateIdx", static_cast<int>(rateIndex));
            app->WriteProfileString(kSecCapture, "PreRateExtra", rate.text.c_str());
            app->WriteProfileString(kSecCapture, "PreviewRate", rate.text.c_str());
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

// Returns 1 once the new size and rate are in use and 0 on Cancel or when the dialog could not be
// opened. The dialog procedure writes the profile; the running state is changed only here.
int OpenPreviewOptions(CMainFrame* frame) {
    CapDeskState& c = Cap();
    PreviewDialog d;
    std::vector<std::string> extras;
    CWinApp* app = AfxGetApp();
    // Reads FrameSizeExtra1 to FrameSizeExtra9; a missing entry comes back as an empty string and
    // is passed on as such.
    for (int i = 1; i <= 9; ++i)
        extras.push_back(app->GetProfileString("RB30", ("FrameSizeExtra" + std::to_string(i)).c_str(), "").GetString());
    d.sizes = PreviewSizeList(LoadText(8150), extras);
    d.rates = PreviewRateList(c.decimalSeparator);
    // The earlier value is put back instead of false, so a dialog opened while the flag is already
    // set does not clear it for its caller.
    const bool wasModal = c.modal;
    c.modal = true;
    const INT_PTR r = DialogBoxParamA(CapDeskResModule(), MAKEINTRESOURCEA(375), frame->m_hWnd, PreviewOptionsProc,
                                      reinterpret_cast<LPARAM>(&d));
    c.modal = wasModal;
    if (r != IDOK)
        return 0;
    c.program.previewRate = d.rate;
    // The rate becomes an interval with the fraction dropped: 15 gives 66.
    SetPreviewRate(static_cast<int>(1000.0 / d.rate));
    if (d.width > 0 && d.height > 0) {
        c.previewW = d.width;
        c.previewH = d.height;
    }
    // Sent only when the preview is off, and handled before LayoutVideoWindow places the video at
    // its new size.
    if (!(c.modeFlags & kModePreview))
        frame->SendMessage(WM_COMMAND, kCmdPreview, 0);
    LayoutVideoWindow();
    return 1;
}

// ---- Toolbars & Panels ------------------------------------------------------------------------

void ApplyBarTips(CMainFrame* frame) {
    // The setting covers three bars; the status bar is left out. A bar without a window is
    // skipped, and for the others only the tooltip bit changes while the rest of the style is
    // kept.
    const bool on = Cap().program.prefs.toolTips != 0;
    for (CControlBar* bar : std::initializer_list<CControlBar*>{&frame->m_wndToolBar, &frame->m_wndControlBar,
                                                               &frame->m_wndShuttleBar}) {
        if (!bar->m_hWnd)
            continue;
        const DWORD style = bar->GetBarStyle();
        bar->SetBarStyle(on ? style | CBRS_TOOLTIPS : style & ~static_cast<DWORD>(CBRS_TOOLTIPS));
    }
}

namespace {

constexpr int kControlBar = 1007, kToolBar = 1008, kShuttleBar = 1009, kStatusBar = 1010, kLarge = 1011,
              kColour = 1012, kTips = 602;


// Each check box takes effect as soon as it is clicked, so the bars change behind the open dialog.
// That leaves nothing for OK to apply, and Cancel undoes nothing.
INT_PTR CALLBACK ToolbarsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    CMainFrame* frame = MainFrame();
    CapDeskState& c = Cap();
    if (!frame)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG: {
        // A bar whose window does not exist counts as hidden, and IsVisible is not called for it.
        auto shown = [](CControlBar& bar) { return bar.m_hWnd && bar.IsVisible() ? BST_CHECKED : BST_UNCHECKED; };
        CheckDlgButton(dialog, kControlBar, shown(frame->m_wndControlBar));
        CheckDlgButton(dialog, kToolBar, shown(frame->m_wndToolBar));
        CheckDlgButton(dialog, kShuttleBar, shown(frame->m_wndShuttleBar));
        CheckDlgButton(dialog, kStatusBar, shown(frame->m_wndStatusBar));
        CheckDlgButton(dialog, kLarge, c.program.largeButton ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kColour, c.program.colorButton ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kTips, c.program.prefs.toolTips ? BST_CHECKED : BST_UNCHECKED);
        PlaceDialogWindow(dialog, 1);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const bool on = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
        switch (id) {
        case kControlBar:
            frame->ShowControlBar(&frame->m_wndControlBar, on, FALSE);
            break;
        case kToolBar:
            frame->ShowControlBar(&frame->m_wndToolBar, on, FALSE);
            break;
        case kShuttleBar:
            frame->ShowControlBar(&frame->m_wndShuttleBar, on, FALSE);
            break;
        case kStatusBar:
            frame->ShowControlBar(&frame->m_wndStatusBar, on, FALSE);
            break;
        case kLarge:
        // Both boxes share one path because each bar's look depends on the two flags together: the
        // clicked flag is updated first, then all three bars are rebuilt from both.
        case kColour:
            (id == kLarge ? c.program.largeButton : c.program.colorButton) = on ? 1 : 0;
            frame->m_wndToolBar.LoadToolBar(ToolBarResource(c.program.largeButton != 0, c.program.colorButton != 0));
            frame->m_wndControlBar.SetButtonLook(c.program.colorButton != 0, c.program.largeButton != 0);
            frame->m_wndShuttleBar.SetShuttleLook(c.program.colorButton != 0, c.program.largeButton != 0);
            break;
        case kTips:
            c.program.prefs.toolTips = on ? 1 : 0;
            ApplyBarTips(frame);
            break;
        case kHelp:
            OpenHelpContext(dialog, 5323);
            return TRUE;
        // Both buttons record which bars are shown and end with IDOK. Of the settings here only
        // ToolTips is written to the profile at this point; the others are left in c.program.
        case IDOK:
        case IDCANCEL:
            c.program.showCtlBar = IsDlgButtonChecked(dialog, kControlBar) == BST_CHECKED;
            c.program.showPanel = IsDlgButtonChecked(dialog, kToolBar) == BST_CHECKED;
            c.program.showJog = IsDlgButtonChecked(dialog, kShuttleBar) == BST_CHECKED;
            c.program.showStatus = IsDlgButtonChecked(dialog, kStatusBar) == BST_CHECKED;
            AfxGetApp()->WriteProfileInt(kSecPref, "ToolTips", c.program.prefs.toolTips);
            EndDialog(dialog, IDOK);
            return TRUE;
        default:
            return FALSE;
        }
        // Reached by the cases that leave the switch with break. New button sizes, and the size
        // SetShuttleLook works out, show up only once the frame lays its bars out again.
        frame->RecalcLayout();
        return TRUE;
    }
    }
    return FALSE;
}

}  // namespace

// The dialog's result is not looked at, since ToolbarsProc has already applied every change.
void OpenToolbarsAndPanels(CMainFrame* frame) {
    CapDeskState& c = Cap();
    const bool wasModal = c.modal;
    c.modal = true;
    DialogBoxParamA(CapDeskResModule(), MAKEINTRESOURCEA(141), frame->m_hWnd, ToolbarsProc, 0);
    c.modal = wasModal;
}
