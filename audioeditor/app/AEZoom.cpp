// The zoom and view commands, the zoom slider's position, the three-field
// time entry of the length dialogs and the properties dialog.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEPeaks.h"
#include "audioeditor/core/AESettings.h"
#include "audioeditor/core/AETime.h"
#include "audioeditor/core/AEVideoLib.h"
#include "platform/user/Beep.h"

// Carries out the zoom and view commands on the active document and runs the two dialog helpers
// below them. A zoom counts frames per pixel column, so a larger number shows more of the
// document, up to the fit value. Zoom changes are written to the document's slot, then Relayout
// brings title, scroll bar, waveform and ruler into line. The slider exists here only as a scale
// in gSliderFit and a thumb position in AEZoomThumbX, and the ribbon is invalidated whenever
// either is set. The time field helper keeps three numbers in the caller's array in step with
// their edit controls and one shared up-down control.
int AEZoomThumbX = 563;

namespace {

int gSliderFit = 0; // the slider's scale: 1 .. fit; 0 disabled

// Call this after the slot's zoom or first column has changed, as it only shows what the slot
// already holds. A slot without a window is skipped. The view frame is placed only for the active
// document.
void Relayout(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || !d->hwnd)
        return;
    AESetDocTitle(d->hwnd);
    AELayoutDocWindow(d->hwnd, slot, 2);
    AESetupScroll(slot);
    if (HWND wave = AEWaveWindow(slot)) {
        InvalidateRect(wave, nullptr, TRUE);
        UpdateWindow(wave);
    }
    AERepaintRuler(slot);
    if (slot == AECurDoc)
        AEPlaceViewFrame(1);
}

void SetSlider(int slot, int zoom) {
    const int fit = AEFitFramesPerPixel(slot);
    if (fit <= 0) {
        AEDisableZoomSlider();
        return;
    }
    // The range must come first, because AESetZoomSliderPos works out the thumb's x from the scale
    // stored here.
    AESetZoomSliderRange(1, fit);
    AESetZoomSliderPos(zoom);
}

} // namespace

// The minimum is ignored, since the scale starts at 1. A maximum of 1 or less leaves nothing to
// slide over and turns the slider off.
void AESetZoomSliderRange(int, int maximum) {
    gSliderFit = maximum > 1 ? maximum : 0;
}

void AESetZoomSliderPos(int zoom) {
    AEZoomThumbX = gSliderFit ? AEZoomSliderX(zoom, gSliderFit) : 563;
    if (AEhwndRibbon)
        InvalidateRect(AEhwndRibbon, nullptr, FALSE);
}

void AEDisableZoomSlider() {
    gSliderFit = 0;
    AEZoomThumbX = 563;
    if (AEhwndRibbon)
        InvalidateRect(AEhwndRibbon, nullptr, FALSE);
}

// An absent slot, a document without frames or a zoom not yet set disables the slider; otherwise
// its scale is worked out anew from the document's fit.
void AEUpdateZoomControls(int slot) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d || !AEDocFrames(slot) || d->framesPerPixel <= 0) {
        AEDisableZoomSlider();
        return;
    }
    SetSlider(slot, d->framesPerPixel);
}

// Returns 1 when the zoom was applied and 0 when it was refused or no document is active.
// AEZoomCommand relies on the 0 to redraw the view itself for the fit command.
int AESetZoomLimited(int zoom) {
    const int slot = AECurDoc;
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return 0;
    // Kept so that the slider is set again only if the zoom really ended up different.
    const int old = d->framesPerPixel;
    int beep = 0;
    if (!AEApplyZoomLimited(slot, zoom, AEFitFramesPerPixel(slot), &beep)) {
        if (beep)
            MessageBeep(MB_OK);
        return 0;
    }
    Relayout(slot);
    if (d->framesPerPixel != old)
        SetSlider(slot, d->framesPerPixel);
    return 1;
}

// Unlike AESetZoomLimited, this passes the zoom as its own limit, asks for no beep and does not
// set the slider itself. Zero, negative and unchanged zooms do nothing.
void AESetZoom(int zoom) {
    AEDocSlot* d = AEDoc(AECurDoc);
    if (!d || !AEDocFrames(AECurDoc) || zoom <= 0 || zoom == d->framesPerPixel)
        return;
    // The slider's zoom needs no limit: it lies on the scale 1 .. fit.
    if (AEApplyZoomLimited(AECurDoc, zoom, zoom, nullptr))
        Relayout(AECurDoc);
}

// A negative selStart means that there is no selection, and the view stays as it is.
void AEZoomToSelection(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || d->selStart < 0)
        return;
    const int zoom = AEZoomOfSelection(slot);
    // The present view has to be saved before it is overwritten below, as AESwapPreviousZoom
    // returns to these three values.
    d->prevFramesPerPixel = d->framesPerPixel;
    d->prevScrollPos = d->scrollPos;
    d->prevFirstColumn = d->firstColumn;
    d->framesPerPixel = zoom;
    d->viewDirty = 1;
    d->viewChangedFrom = -1;
    // Dividing a frame by the frames per column gives its column. The selection may run backwards,
    // hence the minimum: from 9000 to 4000 at a zoom of 10, the view starts at column 400.
    d->firstColumn = std::min(d->selStart, d->selEnd) / zoom;
    SetSlider(slot, zoom);
    Relayout(slot);
}

// Exchanges the current view with the remembered one, so a second call goes back again. If the
// zooms differ, zoom and first column are swapped; if only the scroll position differs, the view
// is just scrolled.
void AESwapPreviousZoom(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return;
    if (d->prevFramesPerPixel != d->framesPerPixel) {
        // A remembered zoom of 0 means none was stored, and it must not become the current zoom,
        // which serves as a divisor.
        if (d->prevFramesPerPixel > 0)
            std::swap(d->prevFramesPerPixel, d->framesPerPixel);
        d->viewDirty = 1;
        d->viewChangedFrom = -1;
        std::swap(d->firstColumn, d->prevFirstColumn);
        d->prevScrollPos = d->scrollPos;
        Relayout(slot);
        SetSlider(slot, d->framesPerPixel);
    } else if (d->scrollPos != d->prevScrollPos) {
        const int target = d->prevScrollPos;
        // The current position is stored before the scroll changes it, so that the next call can
        // return here.
        d->prevScrollPos = d->scrollPos;
        AEScrollView(d->hwnd, SB_THUMBPOSITION, target);
    }
}

void AEZoomCommand(HWND frame, int command) {
    AEDocSlot* d = AEDoc(AECurDoc);
    switch (command) {
    case 5001:
        AESetZoomLimited(1);
        break;
    case 5002:
        // Halving rounds down, so 5 becomes 2, and 1 would become 0 without the lower bound.
        if (d)
            AESetZoomLimited(std::max(1, d->framesPerPixel / 2));
        break;
    case 5003:
        // The doubling is done in 64 bits so that it cannot overflow an int, and is capped at the
        // frame count: with 1000 frames, a zoom of 600 asks for 1000 instead of 1200.
        if (d)
            AESetZoomLimited(static_cast<int>(
                std::min<LONGLONG>(AEDocFrames(AECurDoc), static_cast<LONGLONG>(d->framesPerPixel) * 2)));
        break;
    case 5004:
        // A refused fit still lays the window out again, so the command refreshes the view either
        // way.
        if (d && !AESetZoomLimited(AEFitFramesPerPixel(AECurDoc)) && d->hwnd)
            Relayout(AECurDoc);
        break;
    case 5005:
        if (d && d->selStart >= 0)
            AEZoomToSelection(AECurDoc);
        break;
    case 5006:
        if (d && AEDocFrames(AECurDoc))
            AESwapPreviousZoom(AECurDoc);
        break;
    case 5007:
        if (d)
            AEShowDialog(AEhResources, "WAVEINFO", frame, AEPropertiesDlgProc, AECurDoc);
        break;
    case 5009:
        AERibbonShown = !AERibbonShown;
        AELayoutFrame();
        break;
    case 5010:
        AEOverviewShown = !AEOverviewShown;
        AELayoutFrame();
        break;
    case 5011:
        AEStatusShown = !AEStatusShown;
        AELayoutFrame();
        break;
    case 5012:
        if (AESampleInfoShown) {
            AEDestroySampleInfo();
            AESampleInfoShown = 0;
        } else {
            // The flag takes the result of the creation, so a result of 0 leaves the window marked
            // as not shown.
            AESampleInfoShown = AECreateSampleInfo();
        }
        break;
    case 5013:
        AEPrefs.toolTipsOff = !AEPrefs.toolTipsOff;
        break;
    default:
        break;
    }
}

// ---- time fields ---------------------------------------------------------------

namespace {
int gActiveField = 2;
// Setting a control's text sends EN_CHANGE back into the dialog procedure before the call returns.
// While this is true, AETimeFieldProc ignores that message and does not treat its own text as
// typed input.
bool gOwnUpdate = false;

// The first value that is too large for a field. The third field depends on the time format, and
// its limit is at least 1 so that limit - 1 never falls below 0.
int FieldLimit(int field) {
    if (field < 2)
        return 60;
    return AEPrefs.timeFormat == AE_TIME_MSEC ? 1000 : std::max(1, AESmpteRate);
}

// The digits of a full field: WriteField pads to this width, and typing moves on to the next field
// once it is reached.
int FieldWidth(int field) {
    return field == 2 && AEPrefs.timeFormat == AE_TIME_MSEC ? 3 : 2;
}

void WriteField(HWND dialog, int first, int field, int value) {
    char text[16];
    std::snprintf(text, sizeof text, FieldWidth(field) == 3 ? "%03d" : "%02d", value);
    gOwnUpdate = true;
    SetDlgItemTextA(dialog, first + field, text);
    gOwnUpdate = false;
}
} // namespace

// The fields have the ids first to first + 2. The caller's array must outlive the dialog's
// messages, because it is the only store of the three numbers. FALSE leaves the message to the
// caller.
INT_PTR AETimeFieldProc(HWND dialog, UINT message, WPARAM wParam, LPARAM, int* values, int first) {
    switch (message) {
    case WM_INITDIALOG:
        for (int f = 0; f < 3; ++f)
            SendDlgItemMessageA(dialog, first + f, EM_LIMITTEXT, 2, 0);
        // The low word is the upper end and the high word the lower. The range is wide enough for
        // the largest field; WM_VSCROLL narrows it to the field in use.
        SendDlgItemMessageA(dialog, first + 3, UDM_SETRANGE, 0, MAKELPARAM(999, 0));
        SendDlgItemMessageA(dialog, first + 3, UDM_SETPOS, 0, 0);
        gActiveField = 2;
        return FALSE;
    case WM_COMMAND: {
        const int field = static_cast<int>(LOWORD(wParam)) - first;
        if (field < 0 || field > 2)
            return FALSE;
        if (HIWORD(wParam) == EN_SETFOCUS) {
            gActiveField = field;
            // The three fields share one up-down control, so it is loaded with the value of the
            // field that takes the focus.
            SendDlgItemMessageA(dialog, first + 3, UDM_SETPOS, 0, MAKELPARAM(values[field], 0));
            return TRUE;
        }
        if (HIWORD(wParam) != EN_CHANGE || gOwnUpdate)
            return FALSE;
        char text[16] = {0};
        GetDlgItemTextA(dialog, first + field, text, sizeof text);
        int value = 0;
        const AEFieldParse parsed = AEParseFieldText(text, &value);
        // A negative entry is thrown away: the last accepted value is written back and the field
        // keeps the focus.
        if (parsed == AEFieldNegative) {
            WriteField(dialog, first, field, values[field]);
            SetFocus(GetDlgItem(dialog, first + field));
            return TRUE;
        }
        if (parsed != AEFieldNumber) {
            value = 0;
            // Only invalid text is replaced by zeros. Other text that is no number counts as 0 but
            // stays as typed, so the field is not refilled under the user's hands.
            if (parsed == AEFieldInvalid)
                WriteField(dialog, first, field, 0);
        }
        // Zero is let through even when unchanged; otherwise typing "00" into a field that already
        // holds 0 would not move on to the next one.
        if (value != values[field] || value == 0) {
            values[field] = value;
            const int limit = FieldLimit(field);
            // Too large an entry becomes the largest allowed one, so 75 seconds turn into 59.
            if (values[field] >= limit) {
                values[field] = limit - 1;
                WriteField(dialog, first, field, values[field]);
            }
            // Read again because the limit above may have rewritten the text. A full field passes
            // the focus on, the third one back to the first, and the next text is selected so that
            // typing replaces it.
            GetDlgItemTextA(dialog, first + field, text, sizeof text);
            if (static_cast<int>(std::strlen(text)) >= FieldWidth(field)) {
                const int next = (field + 1) % 3;
                SetFocus(GetDlgItem(dialog, first + next));
                SendDlgItemMessageA(dialog, first + next, EM_SETSEL, 0, -1);
            }
            SendDlgItemMessageA(dialog, first + 3, UDM_SETPOS, 0, MAKELPARAM(values[field], 0));
        }
        return TRUE;
    }
    case WM_VSCROLL: {
        HWND focus = GetFocus();
        int field = -1;
        for (int f = 0; f < 3; ++f)
            if (focus == GetDlgItem(dialog, first + f))
                field = f;
        // With the focus outside the fields, the arrow only picks the third field and loads its
        // value; no number changes on this click.
        if (field < 0) {
            SetFocus(GetDlgItem(dialog, first + 2));
            SendDlgItemMessageA(dialog, first + 3, UDM_SETPOS, 0, MAKELPARAM(values[2], 0));
            return TRUE;
        }
        // The low word holds the position; the high word is an error flag.
        int position = LOWORD(SendDlgItemMessageA(dialog, first + 3, UDM_GETPOS, 0, 0));
        // The control itself runs to 999, so a step up from 59 seconds yields 60, which is cut
        // back to 59. Writing the result back keeps the control from running ahead of the field.
        position = std::clamp(position, 0, FieldLimit(field) - 1);
        SendDlgItemMessageA(dialog, first + 3, UDM_SETPOS, 0, MAKELPARAM(position, 0));
        values[field] = position;
        WriteField(dialog, first, field, position);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// ---- the properties dialog ------------------------------------------------------

namespace {
// A path that fits a control: the folders after the first '/' give way to
// "..." one by one from the left while it is too wide.
std::string FittedPath(HWND control, const std::string& path) {
    RECT box{};
    GetClientRect(control, &box);
    HDC dc = GetDC(control);
    // Text is measured in the control's own font, or the widths would not match what it draws.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    auto width = [&](const std::string& text) {
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    };
    const size_t first = path.find('/');
    std::string text = path;
    if (first != std::string::npos) {
        const std::string head = path.substr(0, first + 1);
        std::string rest = path.substr(first + 1);
        // Each pass drops one more folder: "/music/old/a.wav" becomes "/.../old/a.wav", then
        // "/.../a.wav". With no '/' left in the rest the loop ends, so the file name stays whole
        // even if it is too wide.
        while (width(text) > box.right) {
            const size_t slash = rest.find('/');
            if (slash == std::string::npos)
                break;
            rest = rest.substr(slash + 1);
            text = head + ".../" + rest;
        }
    }
    // The old font goes back into the device context before it is released.
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return text;
}
} // namespace

INT_PTR CALLBACK AEPropertiesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Both are set in WM_INITDIALOG and read again by WM_PAINT. Being static, they serve one open
    // properties dialog at a time.
    static RECT previewBox;
    static int slot = 0;
    if (INT_PTR colour = AEDialogColour(message, wParam))
        return colour;
    switch (message) {
    case WM_INITDIALOG: {
        slot = static_cast<int>(lParam);
        AEInitDialog(dialog, 1);
        const AEDocSlot* d = AEDoc(slot);
        const AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
        if (!b)
            return TRUE;
        char text[AE_MAX_PATH + 64];
        std::string rate = AERateText(b->format.wf.nSamplesPerSec);
        if (!rate.empty() && rate[0] == ' ')
            rate.erase(0, 1);
        std::snprintf(text, sizeof text, AEString(1006).c_str(), rate.c_str());
        SetDlgItemTextA(dialog, 201, text);
        SetDlgItemTextA(dialog, 202, AEString(b->format.wBitsPerSample == 8 ? 1007 : 1008).c_str());
        SetDlgItemTextA(dialog, 203, AEString(b->format.wf.nChannels == 1 ? 1004 : 1005).c_str());
        SetDlgItemTextA(dialog, 204, AEFormatTime(b->frames, b->format.wf.nSamplesPerSec, 1));
        if (d->untitled) {
            for (int id : {210, 211, 212, 213, 215})
                EnableWindow(GetDlgItem(dialog, id), FALSE);
        } else {
            SetDlgItemTextA(dialog, 205, FittedPath(GetDlgItem(dialog, 205), d->path).c_str());
            DWORD high = 0;
            // The size arrives in two halves of 32 bits, joined here so that files of 4 GB and
            // more are shown correctly.
            const ULONGLONG size = AEFileSize(d->path, &high) | (static_cast<ULONGLONG>(high) << 32);
            char number[64];
            // Smaller files are shown to the byte, larger ones in units of 1024 bytes rounded up:
            // 102400 gives 100 and 102401 gives 101.
            if (size < 102400) {
                AEGroupThousands(size, number);
                std::snprintf(text, sizeof text, AEString(1061).c_str(), number);
            } else {
                AEGroupThousands((size + 1023) / 1024, number);
                std::snprintf(text, sizeof text, AEString(1060).c_str(), number);
            }
            SetDlgItemTextA(dialog, 208, text);
            VIOFORMATINFO format{};
            format.dwVersion = sizeof format;
            // The text is taken from a fixed byte offset in the record, so this line depends on
            // the record's exact layout.
            if (AEVideo->GetFormatInfo(static_cast<int>(d->fileInfo.dwFormat), &format) > 0)
                SetDlgItemTextA(dialog, 207, reinterpret_cast<const char*>(&format) + 26);
            char misc[261] = {0};
            // The buffer starts zeroed and its last byte is held back from the size passed, which
            // leaves room for the terminator.
            if (d->fileInfoValid &&
                AEVideo->GetMiscData(const_cast<LPVIOFILEINFO>(&d->fileInfo), 104, misc, sizeof misc - 1) > 0)
                SetDlgItemTextA(dialog, 214, misc);
        }
        // Control 106 only marks the place of the preview. Its rectangle is converted from screen
        // to dialog coordinates, and the control is then destroyed so that WM_PAINT can draw
        // there.
        HWND area = GetDlgItem(dialog, 106);
        GetWindowRect(area, &previewBox);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&previewBox), 2);
        DestroyWindow(area);
        SetDlgItemTextA(dialog, 107, d->infoTitle);
        SetDlgItemTextA(dialog, 105, d->infoText);
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        const AEDocSlot* d = AEDoc(slot);
        // Without a preview picture, an empty sunken frame fills the same place.
        if (d && d->preview)
            AEDrawPreview(dialog, dc, d->preview, &previewBox);
        else
            DrawEdge(dc, &previewBox, EDGE_SUNKEN, BF_RECT);
        EndPaint(dialog, &ps);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}
