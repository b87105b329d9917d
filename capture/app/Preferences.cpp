// capdesk's Preferences dialog (what opening and playing a file does, the
// recent-file count, the shuttle's top speed and the workspace background)
// and the Capture Palette settings (how many frames go into the palette and
// how they are taken).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "platform/suite/z32file/OpenDialog.h"
#include "platform/suite/zfccolor/OneColorBox.h"
#include "platform/suite/zfccolor/ZfcColor.h"
#include "platform/user/Dialogs.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/UpDown.h"

using namespace capdesk;

// Draws a one-pixel bevelled frame and runs two modal boxes, one for general preferences and one
// for palette capture. Each opener keeps a record on its stack and passes its address as lParam;
// the dialog procedure stores it in DWLP_USER and works on it until the box ends. Number fields go
// through RangeEditProc, which is handed a fresh record with the limits and the target on each
// call. OK is refused while a number fails; otherwise the values are committed, and the opener
// then writes them to the profile. Cancel writes nothing to the profile.
void DrawFrame3D(HDC dc, const RECT& r, bool raised) {
    RECT inside = r;
    InflateRect(&inside, -1, -1);
    FillRect(dc, &inside, GetSysColorBrush(COLOR_BTNFACE));
    HBRUSH light = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HBRUSH dark = GetSysColorBrush(COLOR_BTNSHADOW);
    HBRUSH topLeft = raised ? light : dark;
    HBRUSH bottomRight = raised ? dark : light;
    const RECT top{r.left, r.top, r.right, r.top + 1};
    const RECT left{r.left, r.top, r.left + 1, r.bottom};
    // Sunken, the bottom edge starts one pixel further right so that the
    // dark left edge runs to the corner.
    const RECT bottom{raised ? r.left : r.left + 1, r.bottom - 1, r.right, r.bottom};
    const RECT right{r.right - 1, r.top, r.right, r.bottom};
    FillRect(dc, &top, topLeft);
    FillRect(dc, &left, topLeft);
    FillRect(dc, &bottom, bottomRight);
    FillRect(dc, &right, bottomRight);
}

namespace {

// ---- Preferences ---------------------------------------------------------------------------

constexpr int kAutoPlay = 600, kDispFrames = 601, kJogSpeed = 603, kBack = 604, kSetting = 605, kFileNames = 607,
              kCustom = kBackCustomColour, kBitmap = kBackBitmap, kFileNamesUpDown = 610, kSelect = 613,
              kColourBox = 121, kPrefsHelp = 1000;
// The list index is what jogControlSpeed stores, so changing the order would change the meaning of
// settings already saved.
constexpr const char* kJogSpeeds[] = {"1x", "2x", "5x", "10x"};

struct PrefsDialog {
    // Controls change this copy, and OK puts it into the program's state in one assignment, so
    // Cancel has nothing to undo.
    Preferences copy;
    // Kept apart from copy.fileNames because the range edit writes through a pointer to long; OK
    // carries the value over.
    long fileNames = 5;
    RECT box{};  // the colour box, in the dialog's client coordinates
};

// Ties the field to d.fileNames with the limits 1 to 9. The record holds a pointer into d, so it
// must not outlive d.
RangeEditRecord FileNamesRecord(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, PrefsDialog& d) {
    RangeEditRecord r;
    r.dialog = dialog;
    r.message = message;
    r.wParam = wParam;
    r.lParam = lParam;
    r.minimum = 1;
    r.maximum = 9;
    r.editId = kFileNames;
    r.value = &d.fileNames;
    return r;
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void ShowBackgroundKind(HWND dialog, PrefsDialog& d, int kind) {
    // kCustom and kBitmap are defined from the background constants, so the radio button's id
    // doubles as the stored value.
    d.copy.backgroundColor = static_cast<uint16_t>(kind);
    CheckRadioButton(dialog, kCustom, kBitmap, kind);
    EnableWindow(GetDlgItem(dialog, kSelect), kind == kBitmap);
}

// The box is live only while Custom color is chosen.
bool OverColourBox(HWND dialog, const PrefsDialog& d, POINT client) {
    return Checked(dialog, kCustom) && PtInRect(&d.box, client);
}

void PaintColourBox(HWND dialog, const PrefsDialog& d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    RECT frame = d.box;
    // A box from 10 to 30 gets a frame from 8 to 32, whose edges lie on pixels 8 and 31. One pixel
    // of button face stays visible between edge and colour. The frame fills its own inside, so it
    // has to be drawn before the colour.
    InflateRect(&frame, 2, 2);
    DrawFrame3D(dc, frame, false);
    HBRUSH colour = CreateSolidBrush(d.copy.customColor);
    FillRect(dc, &d.box, colour);
    DeleteObject(colour);
    EndPaint(dialog, &ps);
}

void PickColour(HWND dialog, PrefsDialog& d, bool menu) {
    COLORREF colour = d.copy.customColor;
    const bool chosen = menu ? ShowColorPopupMenu(dialog, &colour, 0) != 0
                             : OpenQuarroColorPicker(&colour, dialog, 0) != FALSE;
    if (!chosen)
        return;
    // Only the three colour bytes of the COLORREF are kept. The choice goes into the copy, and
    // repainting shows it before OK.
    d.copy.customColor = colour & 0xFFFFFFu;
    InvalidateRect(dialog, nullptr, TRUE);
}

void SelectPicture(HWND dialog, PrefsDialog& d) {
    char name[260] = {0};
    // The dialog starts from the present picture, cut to what the buffer holds.
    std::snprintf(name, sizeof name, "%s", d.copy.bmpFile.c_str());
    ZFOPENRESULT result{};
    const std::string filter = LoadText(8063);
    const int answer = z32FileShowOpenDlg(dialog, filter.c_str(), &result, name, sizeof name, nullptr);
    // The palette that comes with the answer isn't needed here, and it is deleted whatever the
    // answer was, so that no GDI object is left over.
    if (result.hPalette)
        DeleteObject(result.hPalette);
    // An answer of 1 with a name takes the picture, a negative one is reported, and anything else
    // leaves the old picture in place.
    if (answer == 1 && name[0]) {
        d.copy.bmpFile = std::string(name).substr(0, 257);
    } else if (answer < 0) {
        ShowMessageId(dialog, 9670);
    }
}

INT_PTR CALLBACK PreferencesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* d = reinterpret_cast<PrefsDialog*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        d = reinterpret_cast<PrefsDialog*>(lParam);
        d->copy = Cap().program.prefs;
        d->fileNames = d->copy.fileNames;
        // This comes after fileNames has been loaded, since the record points to that value.
        RangeEditProc(FileNamesRecord(dialog, message, wParam, lParam, *d));
        SendDlgItemMessageA(dialog, kFileNamesUpDown, UDM_SETRANGE32, 1, 9);
        SendDlgItemMessageA(dialog, kFileNamesUpDown, UDM_SETPOS32, 0, d->fileNames);
        for (const char* speed : kJogSpeeds)
            SendDlgItemMessageA(dialog, kJogSpeed, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(speed));
        SendDlgItemMessageA(dialog, kJogSpeed, CB_SETCURSEL, static_cast<WPARAM>(d->copy.jogControlSpeed), 0);
        CheckDlgButton(dialog, kAutoPlay, d->copy.autoPlay ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kDispFrames, d->copy.dispFrames ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kBack, d->copy.back ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kSetting, d->copy.setting ? BST_CHECKED : BST_UNCHECKED);
        CMainFrame* frame = MainFrame();
        // The choice can be changed only while the main window's status bar exists and is visible.
        EnableWindow(GetDlgItem(dialog, kDispFrames),
                     frame && frame->m_wndStatusBar.m_hWnd && frame->m_wndStatusBar.IsVisible());
        // Any stored kind other than the bitmap is shown as the custom colour, so one of the two
        // buttons is always set.
        ShowBackgroundKind(dialog, *d, d->copy.backgroundColor == kBackBitmap ? kBitmap : kCustom);
        // The dialog paints the colour box itself where the placeholder was.
        if (HWND box = GetDlgItem(dialog, kColourBox)) {
            GetWindowRect(box, &d->box);
            // Both corners are converted from screen to client coordinates, the ones that painting
            // and mouse tests use. The rectangle must be read before the placeholder is destroyed.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&d->box), 2);
            DestroyWindow(box);
        }
        PlaceDialogWindow(dialog, 1);
        SetFocus(GetDlgItem(dialog, kAutoPlay));
        // FALSE keeps the focus set above; TRUE would let the dialog manager set its own.
        return FALSE;
    }
    case WM_PAINT:
        if (!d)
            return FALSE;
        PaintColourBox(dialog, *d);
        return TRUE;
    case WM_SETCURSOR: {
        if (!d)
            return FALSE;
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(dialog, &p);
        // The wParam names the window under the cursor. Over a child control the default cursor is
        // left alone.
        if (reinterpret_cast<HWND>(wParam) != dialog || !OverColourBox(dialog, *d, p))
            return FALSE;
        SetCursor(LoadCursorA(CapDeskResModule(), MAKEINTRESOURCEA(102)));
        // A dialog procedure's own return value says merely that the message was handled. The
        // answer to WM_SETCURSOR goes through DWLP_MSGRESULT, and TRUE there stops further
        // processing from replacing the cursor.
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_LBUTTONDOWN: {
        // The casts to short keep the sign, as coordinates can be negative.
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (d && OverColourBox(dialog, *d, p))
            PickColour(dialog, *d, false);
        return TRUE;
    }
    case WM_CONTEXTMENU: {
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // WM_CONTEXTMENU carries screen coordinates, unlike WM_LBUTTONDOWN, so the point is
        // converted before the test.
        ScreenToClient(dialog, &p);
        if (d && OverColourBox(dialog, *d, p))
            PickColour(dialog, *d, true);
        return TRUE;
    }
    case WM_COMMAND: {
        if (!d)
            return FALSE;
        const int id = LOWORD(wParam);
        switch (id) {
        case kFileNames:
            RangeEditProc(FileNamesRecord(dialog, message, wParam, lParam, *d));
            return TRUE;
        case kAutoPlay:
            d->copy.autoPlay = Checked(dialog, id);
            return TRUE;
        case kDispFrames:
            d->copy.dispFrames = Checked(dialog, id);
            return TRUE;
        case kBack:
            d->copy.back = Checked(dialog, id);
            return TRUE;
        case kSetting:
            d->copy.setting = Checked(dialog, id);
            return TRUE;
        case kCustom:
        case kBitmap:
            ShowBackgroundKind(dialog, *d, id);
            // The colour box takes clicks under Custom color alone, but it is drawn the same way
            // for both kinds.
            InvalidateRect(dialog, &d->box, TRUE);
            return TRUE;
        case kSelect:
            SelectPicture(dialog, *d);
            return TRUE;
        case kPrefsHelp:
            OpenHelpContext(dialog, 5105);
            return TRUE;
        case IDOK: {
            // This runs before anything is committed: if the file count is refused, the box stays
            // open and the program's preferences are untouched.
            if (!RangeEditProc(FileNamesRecord(dialog, message, wParam, lParam, *d)))
                return TRUE;
            d->copy.fileNames = static_cast<int>(d->fileNames);
            const LRESULT speed = SendDlgItemMessageA(dialog, kJogSpeed, CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives -1 when nothing is selected; the former speed then stays.
            if (speed >= 0)
                d->copy.jogControlSpeed = static_cast<int>(speed);
            // A bitmap background without a file name can't be shown, so the custom colour is
            // stored instead.
            if (d->copy.bmpFile.empty())
                d->copy.backgroundColor = kBackCustomColour;
            Cap().program.prefs = d->copy;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

// ---- Capture Palette -----------------------------------------------------------------------

constexpr int kEvery = 201, kEveryUpDown = 202, kEveryLabel = 203, kEveryUnit = 204, kAuto = kMethodTimed,
              kManual = kMethodManual, kFrames = 300, kFramesUpDown = 301, kPaletteHelp = 1000;
// Upper limit for both number fields, the seconds between frames and the number of frames.
constexpr long kMostPaletteValue = 100;

struct PaletteDialog {
    // Points to the caller's settings, which this box changes on OK alone; every and frames are
    // the values being edited.
    PaletteCaptureSettings* settings = nullptr;
    long every = 1, frames = 3;
};

RangeEditRecord PaletteRecord(HWND dialog, UINT message, WPARAM wParam, int editId, long* value) {
    RangeEditRecord r;
    r.dialog = dialog;
    r.message = message;
    r.wParam = wParam;
    r.minimum = 1;
    r.maximum = kMostPaletteValue;
    r.editId = editId;
    r.value = value;
    return r;
}

// Changes the controls and not the settings; OK reads the method back from the radio buttons. The
// interval fields are live for the timed method.
void ShowPaletteMethod(HWND dialog, int method) {
    CheckRadioButton(dialog, kAuto, kManual, method);
    for (int id : {kEvery, kEveryUpDown, kEveryLabel, kEveryUnit})
        EnableWindow(GetDlgItem(dialog, id), method == kAuto);
}

// A number above the range typed into either field becomes its top at once.
void CapTyped(HWND dialog, int id) {
    char text[16] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    // Text with anything but digits is left for the range check. 250 becomes 100; that write
    // raises EN_CHANGE once more, but 100 is not above the limit, so the recursion ends.
    if (text[0] && std::all_of(text, text + std::strlen(text), [](char c) { return c >= '0' && c <= '9'; }) &&
        std::atol(text) > kMostPaletteValue)
        SetDlgItemInt(dialog, id, static_cast<UINT>(kMostPaletteValue), FALSE);
}

INT_PTR CALLBACK CapturePaletteDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* d = reinterpret_cast<PaletteDialog*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        d = reinterpret_cast<PaletteDialog*>(lParam);
        // Brings stored values into the fields' range: 0 opens as 1, and 250 opens as 100.
        d->every = std::clamp<long>(d->settings->seconds, 1, kMostPaletteValue);
        d->frames = std::clamp<long>(d->settings->frames, 1, kMostPaletteValue);
        RangeEditProc(PaletteRecord(dialog, message, wParam, kFrames, &d->frames));
        RangeEditProc(PaletteRecord(dialog, message, wParam, kEvery, &d->every));
        // Ranges are set before the positions, which the controls limit to the range in force.
        for (int upDown : {kFramesUpDown, kEveryUpDown})
            SendDlgItemMessageA(dialog, upDown, UDM_SETRANGE32, 1, kMostPaletteValue);
        SendDlgItemMessageA(dialog, kFramesUpDown, UDM_SETPOS32, 0, d->frames);
        SendDlgItemMessageA(dialog, kEveryUpDown, UDM_SETPOS32, 0, d->every);
        // Any method other than manual opens as timed.
        ShowPaletteMethod(dialog, d->settings->method == kMethodManual ? kManual : kAuto);
        PlaceDialogWindow(dialog, 1);
        return TRUE;
    case WM_COMMAND: {
        if (!d)
            return FALSE;
        const int id = LOWORD(wParam);
        switch (id) {
        case kFrames:
        case kEvery:
            if (HIWORD(wParam) == EN_CHANGE) {
                // The cut comes before the range edit, so that it sees the corrected text.
                CapTyped(dialog, id);
                RangeEditProc(PaletteRecord(dialog, message, wParam, id, id == kFrames ? &d->frames : &d->every));
            }
            return TRUE;
        case kAuto:
        case kManual:
            ShowPaletteMethod(dialog, id);
            return TRUE;
        case kPaletteHelp:
            OpenHelpContext(dialog, 5505);
            return TRUE;
        case IDOK:
            // Frames are checked first, and a failure there skips the second check. Either failure
            // keeps the box open with the caller's settings unchanged.
            if (!RangeEditProc(PaletteRecord(dialog, message, wParam, kFrames, &d->frames)) ||
                !RangeEditProc(PaletteRecord(dialog, message, wParam, kEvery, &d->every)))
                return TRUE;
            d->settings->frames = static_cast<int>(d->frames);
            d->settings->method = Checked(dialog, kManual) ? kMethodManual : kMethodTimed;
            // A disabled field gives the range's bottom: keep what was set.
            if (d->settings->method == kMethodTimed)
                d->settings->seconds = static_cast<int>(d->every);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

}  // namespace

int OpenPreferences(HWND owner) {
    PrefsDialog d;
    INT_PTR result;
    {
        ModalBox box;
        result = DialogBoxParamA(CapDeskResModule(), "PREFERENCE", owner, PreferencesDlgProc,
                                 reinterpret_cast<LPARAM>(&d));
    }
    // The dialog procedure has already put the new preferences into Cap() when the answer is IDOK.
    // Any other answer, -1 for a box that couldn't be created included, goes back to the caller
    // with nothing saved.
    if (result != IDOK)
        return static_cast<int>(result);
    Profile profile;
    WritePreferences(Cap().program.prefs, profile);
    WriteProfile(profile);
    // The picture or colour may have changed, so the old bitmap is released before the brush is
    // updated, and the windows are repainted after that.
    FreeWorkspaceBitmap();
    UpdateBackgroundBrush();
    CapDeskState& c = Cap();
    // Either window may be missing, so the pointer and its handle are both tested.
    for (CWnd* w : {static_cast<CWnd*>(c.view), AfxGetMainWnd()})
        if (w && w->m_hWnd)
            w->Invalidate(TRUE);
    return IDOK;
}

int OpenPaletteCaptureSettings(HWND owner, PaletteCaptureSettings& settings) {
    // The caller's values are replaced by the saved ones before the box opens, so even after
    // Cancel they hold what the profile gave.
    settings = LoadPaletteCaptureSettings(ReadProfile());
    PaletteDialog d;
    d.settings = &settings;
    INT_PTR result;
    {
        ModalBox box;
        result = DialogBoxParamA(CapDeskResModule(), "CAPTURE_PALETTE", owner, CapturePaletteDlgProc,
                                 reinterpret_cast<LPARAM>(&d));
    }
    // The caller gets 1 for OK and 0 for everything else, so a box that failed to open counts as
    // cancelled.
    if (result != IDOK)
        return 0;
    Profile profile;
    WritePaletteCaptureSettings(settings, profile);
    WriteProfile(profile);
    return 1;
}
