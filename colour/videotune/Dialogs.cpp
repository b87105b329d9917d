// The two "Color Calibration" dialogs: the capture dialog with its periodic
// grab, and the adjustment dialog with its four values and frame preview.
// Both show the vectorscope and waveform of the line under the marker.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colour/videotune/Adjust.h"
#include "colour/videotune/Monitors.h"
#include "colour/videotune/VtState.h"
#include "platform/gdi/DrawDib.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/coolctl/CoolCtl.h"
#include "platform/user/User.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/TrackBar.h"
#include "platform/user/controls/UpDown.h"

namespace {

// The same grey as LTGRAY_BRUSH, so the background behind control text matches the brush returned
// for the controls.
const COLORREF kLightGrey = RGB(0xC0, 0xC0, 0xC0);

HBRUSH LightGreyBrush() {
    return static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
}

// Measures a control in client coordinates of the dialog and then destroys it, leaving its place
// free for the dialog's own painting. A missing control gives an all-zero rectangle, so this works
// once per control.
RECT PlaceholderRect(HWND dialog, int id) {
    RECT r{};
    HWND control = GetDlgItem(dialog, id);
    if (control) {
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        DestroyWindow(control);
    }
    return r;
}

// A signed number, or false for a text that is none.
bool ReadSigned(HWND dialog, int id, long* value) {
    char text[32] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it, so an old value must be cleared first.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE)
        return false;
    // Trailing blanks are accepted but other trailing text is not: "12 " reads as 12, "12a" fails
    // and leaves *value alone.
    while (*end == ' ')
        ++end;
    if (*end)
        return false;
    *value = v;
    return true;
}

RECT Grown(const RECT& r, int by) {
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// Moves the marker to the row of s.line. The old marker must be erased before s.marker.y changes,
// because VtDrawMarker works from the stored position.
void MarkerY(HWND dialog, bool dividesByLines) {
    VtState& s = Vt();
    VtDrawMarker(dialog, true);
    const int height = s.thumb.bottom - s.thumb.top;
    // A frame of one line keeps the marker at the top.
    const int divisor = dividesByLines ? s.lines : s.lines - 1;
    s.marker.y = s.thumb.top + (divisor > 0 ? s.line * height / divisor : 0);
    VtDrawMarker(dialog, false);
}

// The line edit: a number within the frame's lines, written back when it
// had to be corrected.
void LineChanged(HWND dialog, bool dividesByLines) {
    VtState& s = Vt();
    long value = 0;
    const bool number = ReadSigned(dialog, IDC_VT_LINE, &value);
    long line = number && value >= 0 ? value : 0;
    if (line >= s.lines)
        line = s.lines - 1;
    // In a frame of 480 lines, "999" is replaced by 479, and a negative number or a text that is
    // no number by 0.
    if (!number || line != value) {
        SetDlgItemInt(dialog, IDC_VT_LINE, static_cast<UINT>(line), TRUE);
        return; // the corrected text comes back through this handler
    }
    // The marker is placed even for an unchanged line; only the costlier monitors wait for a real
    // change.
    const bool changed = line != s.line;
    s.line = static_cast<int>(line);
    MarkerY(dialog, dividesByLines);
    if (changed) {
        VtRepaint(dialog, s.wave);
        VtRepaint(dialog, s.scope);
    }
}

// Formats a frame number as hours, minutes, seconds and frames at 30 frames a second: 3695 gives
// 00:02:03:05.
void TimeCode(int n, char* text, size_t size) {
    std::snprintf(text, size, "%02d:%02d:%02d:%02d", (n / 108000) % 60, (n / 1800) % 60, (n / 30) % 60,
                  n % 30);
}

// For the WM_CTLCOLOR messages wParam is the device context of the control. This sets only the
// text background; the caller returns the brush.
void CtlColour(WPARAM wParam) {
    SetBkColor(reinterpret_cast<HDC>(wParam), kLightGrey);
}

} // namespace

// Paints at once: UpdateWindow sends WM_PAINT before it returns, so the state to be shown must be
// stored before this call. The area grows by one pixel on each side and is not erased first.
void VtRepaint(HWND dialog, const RECT& area) {
    RECT r = Grown(area, 1);
    InvalidateRect(dialog, &r, FALSE);
    UpdateWindow(dialog);
}

// Draws or erases the marker directly on the dialog, outside WM_PAINT. Erasing uses the current
// s.marker, so callers erase, move and draw in that order.
void VtDrawMarker(HWND dialog, bool erase) {
    VtState& s = Vt();
    if (!s.markerSet)
        return;
    HDC dc = GetDC(dialog);
    const int x = s.marker.x, y = s.marker.y;
    if (erase) {
        // Eight by fourteen pixels, slightly more than the triangle covers; InMarker tests the
        // same area.
        RECT r{x, y - 7, x + 8, y + 7};
        FillRect(dc, &r, LightGreyBrush());
    } else {
        extern HPEN vtRedPen();
        HGDIOBJ old = SelectObject(dc, vtRedPen());
        // Eleven rows form a triangle with its tip to the left: the middle row starts at x, the
        // outer ones at x + 5. LineTo leaves out its end point, so the last column is x + 5.
        for (int k = -5; k <= 5; ++k) {
            MoveToEx(dc, x + std::abs(k), y + k, nullptr);
            LineTo(dc, x + 6, y + k);
        }
        SelectObject(dc, old);
    }
    ReleaseDC(dialog, dc);
}

// Common set-up of both dialogs. It replaces the placeholders with rectangles in the shared state
// and loads the line and view controls from it, so s.lines, s.line and s.view must be set
// beforehand.
void VtInitMonitors(HWND dialog) {
    VtState& s = Vt();
    s.scope = PlaceholderRect(dialog, IDC_VT_SCOPE);
    s.wave = PlaceholderRect(dialog, IDC_VT_WAVE);
    s.thumb = PlaceholderRect(dialog, IDC_VT_THUMB);
    // The marker keeps its place between openings of the same dialog; the
    // other dialog has its thumbnail elsewhere.
    if (!s.markerSet || s.marker.x != s.thumb.right + 3 || s.marker.y < s.thumb.top ||
        s.marker.y > s.thumb.bottom) {
        s.marker = {s.thumb.right + 3, s.thumb.top};
        s.markerSet = true;
    }
    HWND spin = GetDlgItem(dialog, IDC_VT_LINESPIN);
    SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_VT_LINE)), 0);
    SendMessageA(spin, UDM_SETRANGE32, 0, s.lines - 1);
    SendMessageA(spin, UDM_SETPOS32, 0, s.line);
    SetDlgItemInt(dialog, IDC_VT_LINE, static_cast<UINT>(s.line), TRUE);
    HWND list = GetDlgItem(dialog, IDC_VT_VIEW);
    // The list index is used directly as s.view, so the four strings must have consecutive ids and
    // stay in the order of the views.
    for (int i = 0; i < 4; ++i) {
        char text[64] = {0};
        LoadStringA(VtModule(), IDS_VT_VIEW_FIRST + i, text, sizeof text);
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(s.view), 0);
}

void VtPaintMonitors(HWND dialog, HDC dc, const BYTE* row) {
    VtState& s = Vt();
    // Blackens the scope two pixels inside its rectangle, leaving the border outside the fill.
    RECT inner = Grown(s.scope, -2);
    FillRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    vtDrawVectorscope(dc, s.scope, row, s.width);
    vtDrawWaveform(dc, s.wave, row, s.width, s.view);
    (void)dialog;
}

namespace {

// Frames the thumbnail area and scales the whole frame into it; without a frame only the border is
// drawn. The pixels start biSize bytes after the header.
void PaintThumbnail(HDC dc, const BITMAPINFOHEADER* header) {
    VtState& s = Vt();
    vtFrameArea(dc, s.thumb, false);
    if (!header)
        return;
    HDRAWDIB dd = DrawDibOpen();
    DrawDibDraw(dd, dc, s.thumb.left, s.thumb.top, s.thumb.right - s.thumb.left, s.thumb.bottom - s.thumb.top,
                header, reinterpret_cast<const BYTE*>(header) + header->biSize, 0, 0, header->biWidth,
                header->biHeight, 0);
    DrawDibClose(dd);
}

bool InMarker(POINT p) {
    const VtState& s = Vt();
    return s.markerSet && p.x >= s.marker.x && p.x < s.marker.x + 8 && p.y >= s.marker.y - 7 &&
           p.y < s.marker.y + 7;
}

} // namespace

// Does nothing when no drag is active, so the closing paths can call it again. That matters
// because ShowCursor counts its calls: one TRUE has to answer the one FALSE of the drag's start.
void VtEndDrag() {
    VtState& s = Vt();
    if (!s.dragging)
        return;
    s.dragging = false;
    ReleaseCapture();
    ShowCursor(TRUE);
}

// Handles dragging of the line marker for both dialogs and returns TRUE when it used the message.
// A drag starts only on the marker and not during periodic grabbing.
BOOL VtMarkerMouse(HWND dialog, UINT message, LPARAM lParam, bool) {
    VtState& s = Vt();
    // The cast to short keeps the sign: with the mouse captured, positions left of or above the
    // dialog are negative.
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_LBUTTONDOWN:
        if (s.running || !InMarker(p))
            return FALSE;
        s.dragging = true;
        SetCapture(dialog);
        {
            // Puts the pointer on the marker's middle row, so the first move does not make the
            // marker jump by the offset of the click.
            POINT at{s.marker.x + 5, s.marker.y};
            ClientToScreen(dialog, &at);
            SetCursorPos(at.x, at.y);
        }
        ShowCursor(FALSE);
        return TRUE;
    case WM_MOUSEMOVE: {
        if (!s.dragging)
            return FALSE;
        VtDrawMarker(dialog, true);
        const int y = std::clamp(static_cast<int>(p.y), static_cast<int>(s.thumb.top),
                                 static_cast<int>(s.thumb.bottom));
        s.marker.y = y;
        VtDrawMarker(dialog, false);
        const int span = s.thumb.bottom - s.thumb.top;
        const int line = span > 0 ? (y - s.thumb.top) * (s.lines - 1) / span : 0;
        if (line != s.line) {
            // Stored before the edit is written, so the EN_CHANGE this causes finds no new line
            // and LineChanged does not repaint the monitors a second time.
            s.line = line;
            SetDlgItemInt(dialog, IDC_VT_LINE, static_cast<UINT>(line), TRUE);
            VtRepaint(dialog, s.wave);
            VtRepaint(dialog, s.scope);
        }
        return TRUE;
    }
    case WM_LBUTTONUP:
        if (!s.dragging)
            return FALSE;
        VtEndDrag();
        return TRUE;
    default:
        return FALSE;
    }
}

namespace {

// A dialog procedure passes its answer to WM_SETCURSOR through DWLP_MSGRESULT. Returning TRUE
// keeps the default handling from putting the arrow back.
BOOL SetCursorOverMarker(HWND dialog) {
    if (Vt().running)
        return FALSE;
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(dialog, &p);
    if (!InMarker(p))
        return FALSE;
    SetCursor(LoadCursorA(nullptr, IDC_SIZENS));
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
    return TRUE;
}

// Swaps the held frame for a new one and repaints what depends on it. The result of the grab is
// not checked here; painting copes with having no frame.
void GetImage(HWND dialog) {
    VtState& s = Vt();
    VtFreeFrame();
    VtGrab();
    VtRepaint(dialog, s.thumb);
    VtRepaint(dialog, s.scope);
    VtRepaint(dialog, s.wave);
}

// Locks the settings during periodic grabbing but leaves the start button alone, as it is also the
// stop button.
void SetRunningControls(HWND dialog, bool running) {
    for (int id : {IDC_VT_INTERVAL, IDC_VT_PERIODIC, IDC_VT_LINE, IDC_VT_GETIMAGE, IDC_VT_LINESPIN})
        EnableWindow(GetDlgItem(dialog, id), !running);
    // The loop has just enabled the interval edit regardless, so its state is set again from the
    // periodic check box.
    if (!running) {
        EnableWindow(GetDlgItem(dialog, IDC_VT_START), Vt().periodic);
        EnableWindow(GetDlgItem(dialog, IDC_VT_INTERVAL), Vt().periodic);
    }
}

// Stops drag and timer first, then tells the host, and only then destroys the window, so the
// window still exists during both callbacks. DestroyWindow sends WM_DESTROY, whose handler frees
// the frame and repeats the stopping steps without effect.
void CloseCapture(HWND dialog) {
    VtState& s = Vt();
    VtEndDrag();
    KillTimer(dialog, VT_TIMER);
    s.running = false;
    s.proc(CALIB_CLOSING, nullptr, nullptr);
    s.proc(CALIB_CLOSED, nullptr, nullptr);
    DestroyWindow(dialog);
    s.open = false;
}

void CaptureCommand(HWND dialog, int id, int code) {
    VtState& s = Vt();
    switch (id) {
    case IDOK:
    case IDCANCEL:
        CloseCapture(dialog);
        break;
    case IDC_VT_GETIMAGE:
        GetImage(dialog);
        break;
    case IDC_VT_VIEW:
        if (code == CBN_SELCHANGE) {
            const LRESULT view = SendDlgItemMessageA(dialog, IDC_VT_VIEW, CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives -1 when nothing is selected; the old view is kept then.
            if (view >= 0) {
                s.view = static_cast<int>(view);
                VtRepaint(dialog, s.wave);
            }
        }
        break;
    case IDC_VT_HELP:
        s.proc(CALIB_HELP, nullptr, nullptr);
        break;
    case IDC_VT_START: {
        // Flipped first, because the caption, the timer and the enabled controls below all follow
        // the new state.
        s.running = !s.running;
        // Moves the focus to a button that stays enabled before SetRunningControls disables the
        // others.
        SetFocus(GetDlgItem(dialog, IDC_VT_START));
        char text[32] = {0};
        LoadStringA(VtModule(), s.running ? IDS_VT_STOP : IDS_VT_START, text, sizeof text);
        SetDlgItemTextA(dialog, IDC_VT_START, text);
        if (s.running)
            SetTimer(dialog, VT_TIMER, static_cast<UINT>(s.interval) * 1000u, nullptr);
        else
            KillTimer(dialog, VT_TIMER);
        SetRunningControls(dialog, s.running);
        break;
    }
    case IDC_VT_PERIODIC:
        if (code == BN_CLICKED) {
            s.periodic = IsDlgButtonChecked(dialog, IDC_VT_PERIODIC) == BST_CHECKED;
            EnableWindow(GetDlgItem(dialog, IDC_VT_START), s.periodic);
            EnableWindow(GetDlgItem(dialog, IDC_VT_INTERVAL), s.periodic);
        }
        break;
    case IDC_VT_INTERVAL:
        if (code == EN_CHANGE) {
            long value = 0;
            const bool number = ReadSigned(dialog, IDC_VT_INTERVAL, &value);
            // Limits the interval to 1 to 60 seconds: "0" and an empty edit become 1, "75" becomes
            // 60. The corrected text raises EN_CHANGE again, and that pass finds nothing left to
            // correct.
            const long interval = !number || value < 1 ? 1 : std::min(value, 60L);
            s.interval = static_cast<int>(interval);
            if (!number || interval != value)
                SetDlgItemInt(dialog, IDC_VT_INTERVAL, static_cast<UINT>(interval), FALSE);
        }
        break;
    case IDC_VT_LINE:
        if (code == EN_CHANGE)
            LineChanged(dialog, false);
        break;
    default:
        break;
    }
}

} // namespace

// Procedure of the capture dialog. Its settings live in the shared state, and the controls are
// filled from there when the dialog opens.
INT_PTR CALLBACK VtCaptureProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    VtState& s = Vt();
    switch (message) {
    case WM_INITDIALOG:
        s.dialog = dialog;
        VtInitMonitors(dialog);
        SendDlgItemMessageA(dialog, IDC_VT_INTERVAL, EM_LIMITTEXT, 2, 0);
        SetDlgItemInt(dialog, IDC_VT_INTERVAL, static_cast<UINT>(s.interval), FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_VT_START), s.periodic);
        EnableWindow(GetDlgItem(dialog, IDC_VT_INTERVAL), s.periodic);
        CheckDlgButton(dialog, IDC_VT_PERIODIC, s.periodic ? BST_CHECKED : BST_UNCHECKED);
        VtGrab();
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        const BITMAPINFOHEADER* header = nullptr;
        const BYTE* row = VtLockRow(&header);
        // Row and header belong to the locked frame, so all drawing from them ends before
        // VtUnlockRow.
        VtPaintMonitors(dialog, dc, row);
        PaintThumbnail(dc, header);
        VtUnlockRow();
        EndPaint(dialog, &ps);
        // Drawn after EndPaint because VtDrawMarker gets its own device context, which is not
        // limited to the update region.
        VtDrawMarker(dialog, false);
        return TRUE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        CtlColour(wParam);
        return reinterpret_cast<INT_PTR>(LightGreyBrush());
    case WM_COMMAND:
        CaptureCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        CloseCapture(dialog);
        return TRUE;
    case WM_TIMER:
        if (wParam == VT_TIMER) {
            GetImage(dialog);
            MSG pending;
            // Drops timer messages that came due during the grab. Otherwise a grab slower than the
            // interval would be followed by the next one at once.
            while (PeekMessageA(&pending, dialog, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            }
        }
        return TRUE;
    case WM_SETCURSOR:
        return SetCursorOverMarker(dialog);
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        return VtMarkerMouse(dialog, message, lParam, false);
    // Also reached when the window is destroyed without CloseCapture, so it repeats the whole
    // clean-up. The host is not called from here.
    case WM_DESTROY:
        VtEndDrag();
        KillTimer(dialog, VT_TIMER);
        s.running = false;
        VtFreeFrame();
        s.dialog = nullptr;
        s.open = false;
        return FALSE;
    default:
        return FALSE;
    }
}

// The adjustment dialog.
namespace {

// Ties one value of the record to its edit, track bar and spin control and its limits. The member
// pointer lets one handler serve all four values.
struct ValueField {
    int edit, bar, spin, low, high;
    LONG CALIBATTR::*value;
};

// Hue must stay first: InitAdjust sets its range of 180 separately and gives the entries after it
// a range of 100.
const ValueField kFields[4] = {
    {IDC_VT_HUE, IDC_VT_HUEBAR, IDC_VT_HUESPIN, -180, 180, &CALIBATTR::nHue},
    {IDC_VT_SAT, IDC_VT_SATBAR, IDC_VT_SATSPIN, -100, 100, &CALIBATTR::nSaturation},
    {IDC_VT_BRI, IDC_VT_BRIBAR, IDC_VT_BRISPIN, -100, 100, &CALIBATTR::nBrightness},
    {IDC_VT_CON, IDC_VT_CONBAR, IDC_VT_CONSPIN, -100, 100, &CALIBATTR::nContrast},
};

// The new values must already be in s.working, since PaintAdjust reads them while this call runs.
void RepaintMonitors(HWND dialog) {
    VtRepaint(dialog, Vt().scope);
    VtRepaint(dialog, Vt().wave);
}

// Takes a value from its edit into the working record and moves the track bar along. Writing
// corrected text raises EN_CHANGE inside this call; valueGuard stops that nested pass, so each way
// out after setting it must clear it.
void ValueChanged(HWND dialog, const ValueField& f) {
    VtState& s = Vt();
    if (s.valueGuard)
        return;
    s.valueGuard = true;
    char text[32] = {0};
    GetDlgItemTextA(dialog, f.edit, text, sizeof text);
    // A lone minus sign is the start of a negative number. It counts as 0, but the text stays so
    // that typing can go on.
    if (std::strcmp(text, "-") == 0) {
        if (s.working.*f.value != 0) {
            s.working.*f.value = 0;
            SendDlgItemMessageA(dialog, f.bar, TBM_SETPOS, TRUE, 0);
            RepaintMonitors(dialog);
        }
        s.valueGuard = false;
        return;
    }
    long value = 0;
    if (!ReadSigned(dialog, f.edit, &value)) {
        value = 0;
        SetDlgItemInt(dialog, f.edit, 0, TRUE);
    } else if (value < f.low || value > f.high) {
        // A hue of 200 becomes 180, both in the edit and in the record.
        value = std::clamp(value, static_cast<long>(f.low), static_cast<long>(f.high));
        SetDlgItemInt(dialog, f.edit, static_cast<UINT>(value), TRUE);
    }
    s.working.*f.value = static_cast<LONG>(value);
    SendDlgItemMessageA(dialog, f.bar, TBM_SETPOS, TRUE, value);
    RepaintMonitors(dialog);
    s.valueGuard = false;
}

// Releases the dialog's state, informs the host and ends the dialog. On OK the host gets
// CALIB_CLOSING before CALIB_END, otherwise the other way round. The edited values stay in
// s.working.
void EndAdjust(HWND dialog, INT_PTR result) {
    VtState& s = Vt();
    if (result == IDOK) {
        VtEndDrag();
        const CALIBATTR& w = s.working;
        // nEnable is derived from the four values, so accepting a record of zeros marks it as
        // having no effect.
        s.working.nEnable = (w.nHue || w.nSaturation || w.nBrightness || w.nContrast) ? 1 : 0;
        VtFreeFrame();
        s.proc(CALIB_CLOSING, nullptr, nullptr);
        s.open = false;
        s.dialog = nullptr;
        s.proc(CALIB_END, nullptr, nullptr);
    } else {
        VtFreeFrame();
        VtEndDrag();
        s.open = false;
        s.dialog = nullptr;
        s.proc(CALIB_END, nullptr, nullptr);
        s.proc(CALIB_CLOSING, nullptr, nullptr);
    }
    EndDialog(dialog, result);
}

// Fills the controls from s.working, then starts the host's session and fetches the first frame.
void InitAdjust(HWND dialog) {
    VtState& s = Vt();
    s.dialog = dialog;
    s.preview = PlaceholderRect(dialog, IDC_VT_PREVIEW);
    VtInitMonitors(dialog);
    s.open = true;
    // TBM_SETRANGE takes both limits as signed 16-bit halves of one value. Steps of 36 divide the
    // 360 degrees into ten parts, as steps of 20 do for the percent bars.
    SendDlgItemMessageA(dialog, IDC_VT_HUEBAR, TBM_SETRANGE, TRUE, MAKELONG(-180, 180));
    SendDlgItemMessageA(dialog, IDC_VT_HUEBAR, TBM_SETPOS, TRUE, s.working.nHue);
    SendDlgItemMessageA(dialog, IDC_VT_HUEBAR, TBM_SETPAGESIZE, 0, 36);
    SendDlgItemMessageA(dialog, IDC_VT_HUEBAR, TBM_SETTICFREQ, 36, 0);
    HWND hueSpin = GetDlgItem(dialog, IDC_VT_HUESPIN);
    SendMessageA(hueSpin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_VT_HUE)), 0);
    SendMessageA(hueSpin, UDM_SETRANGE32, static_cast<WPARAM>(-180), 180);
    // Each round sets the spin position of one field and prepares the next field, so hue is
    // prepared before the loop and contrast gets its position after it. A spin needs its range
    // first, because a position outside the range is cut to fit.
    for (int i = 0; i < 3; ++i) {
        const ValueField& f = kFields[i];
        const ValueField& next = kFields[i + 1];
        SendDlgItemMessageA(dialog, f.spin, UDM_SETPOS32, 0, s.working.*f.value);
        SendDlgItemMessageA(dialog, next.bar, TBM_SETRANGE, TRUE, MAKELONG(-100, 100));
        SendDlgItemMessageA(dialog, next.bar, TBM_SETPOS, TRUE, s.working.*next.value);
        SendDlgItemMessageA(dialog, next.bar, TBM_SETPAGESIZE, 0, 20);
        SendDlgItemMessageA(dialog, next.bar, TBM_SETTICFREQ, 20, 0);
        HWND spin = GetDlgItem(dialog, next.spin);
        SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, next.edit)), 0);
        SendMessageA(spin, UDM_SETRANGE32, static_cast<WPARAM>(-100), 100);
    }
    SendDlgItemMessageA(dialog, IDC_VT_CONSPIN, UDM_SETPOS32, 0, s.working.nContrast);
    for (const ValueField& f : kFields)
        SetDlgItemInt(dialog, f.edit, static_cast<UINT>(s.working.*f.value), TRUE);
    SendDlgItemMessageA(dialog, IDC_VT_MOVER, CMM_SETRANGE, 1, std::max(0, s.frameCount - 1));
    SendDlgItemMessageA(dialog, IDC_VT_MOVER, CMM_SETPOS, 1, 0);
    char text[16];
    TimeCode(0, text, sizeof text);
    SetDlgItemTextA(dialog, IDC_VT_TIME, text);
    s.position = 0;
    // Without a session no grab is tried. The cancel is posted, so it runs after initialisation
    // has finished, and its lParam of -1 makes the dialog's result -1 instead of IDCANCEL.
    if (!s.proc(CALIB_BEGIN, nullptr, nullptr) || !VtGrab())
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, -1);
}

// Shows the monitors for the adjusted line while the thumbnail keeps the original colours. Only a
// copy of the one line is changed, never the locked frame.
void PaintAdjust(HWND dialog) {
    VtState& s = Vt();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    const BITMAPINFOHEADER* header = nullptr;
    const BYTE* row = VtLockRow(&header);
    std::vector<BYTE> adjusted;
    const CALIBATTR& w = s.working;
    // With no frame or only zeros the row is passed on as it is, without a copy.
    if (row && (w.nHue || w.nSaturation || w.nBrightness || w.nContrast)) {
        adjusted.assign(row, row + 3 * static_cast<size_t>(s.width));
        if (w.nHue || w.nSaturation)
            vtHueSaturation(adjusted.data(), adjusted.data(), s.width, w.nHue, w.nSaturation);
        // Hue and saturation come before the table, as in CalibrateApply, so the monitors show
        // what the real adjustment gives.
        if (w.nBrightness || w.nContrast) {
            BYTE table[256];
            vtBrightnessContrastTable(w.nBrightness, w.nContrast, table);
            vtApplyTable(adjusted.data(), adjusted.data(), s.width, table);
        }
        // The vector is declared outside this block because the row is read from it until the
        // monitors are painted.
        row = adjusted.data();
    }
    VtPaintMonitors(dialog, dc, row);
    vtFrameArea(dc, s.preview, true);
    PaintThumbnail(dc, header);
    VtUnlockRow();
    EndPaint(dialog, &ps);
    VtDrawMarker(dialog, false);
}

void MoverMoved(HWND dialog, LPARAM lParam) {
    VtState& s = Vt();
    // Clears the top bit, so the position is never negative: 0x80000005 gives 5.
    const int position = static_cast<int>(lParam & 0x7FFFFFFF);
    char text[16];
    TimeCode(position, text, sizeof text);
    SetDlgItemTextA(dialog, IDC_VT_TIME, text);
    VtFreeFrame();
    s.position = position;
    // A frame that does not arrive ends the dialog through the same posted cancel as in
    // InitAdjust.
    if (VtGrab()) {
        VtRepaint(dialog, s.thumb);
        RepaintMonitors(dialog);
    } else {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, -1);
    }
}

void AdjustCommand(HWND dialog, int id, int code, LPARAM lParam) {
    VtState& s = Vt();
    switch (id) {
    case IDOK:
        EndAdjust(dialog, IDOK);
        return;
    case IDCANCEL:
        // Only the cancels posted after a failure carry -1; a button press carries its window
        // handle and WM_CLOSE passes 0.
        EndAdjust(dialog, lParam == -1 ? -1 : IDCANCEL);
        return;
    case IDC_VT_HELP:
        s.proc(CALIB_HELP, nullptr, nullptr);
        return;
    case IDC_VT_VIEW:
        if (code == CBN_SELCHANGE) {
            const LRESULT view = SendDlgItemMessageA(dialog, IDC_VT_VIEW, CB_GETCURSEL, 0, 0);
            if (view >= 0) {
                s.view = static_cast<int>(view);
                VtRepaint(dialog, s.wave);
            }
        }
        return;
    case IDC_VT_MOVER:
        MoverMoved(dialog, lParam);
        return;
    case IDC_VT_LINE:
        // During a drag VtMarkerMouse writes this edit and has already moved the marker. Handling
        // the change would place the marker again from the rounded line number.
        if (code == EN_CHANGE && !s.dragging)
            LineChanged(dialog, true);
        return;
    default:
        break;
    }
    if (code == EN_CHANGE)
        for (const ValueField& f : kFields)
            if (f.edit == id)
                ValueChanged(dialog, f);
}

} // namespace

// Procedure of the adjustment dialog. OK, Cancel, the close box and a failed grab all leave
// through EndAdjust, so the clean-up sits there and not in a WM_DESTROY case.
INT_PTR CALLBACK VtAdjustProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitAdjust(dialog);
        return TRUE;
    case WM_PAINT:
        PaintAdjust(dialog);
        return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        CtlColour(wParam);
        return reinterpret_cast<INT_PTR>(LightGreyBrush());
    case WM_COMMAND:
        AdjustCommand(dialog, LOWORD(wParam), HIWORD(wParam), lParam);
        return TRUE;
    case WM_CLOSE:
        AdjustCommand(dialog, IDCANCEL, 0, 0);
        return TRUE;
    // lParam is the window of the track bar. Only the spin position is set here; the record
    // changes when an EN_CHANGE from the edit reaches ValueChanged.
    case WM_HSCROLL: {
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        for (const ValueField& f : kFields)
            if (f.bar == id) {
                const LRESULT pos = SendDlgItemMessageA(dialog, f.bar, TBM_GETPOS, 0, 0);
                SendDlgItemMessageA(dialog, f.spin, UDM_SETPOS32, 0, pos);
            }
        return TRUE;
    }
    case WM_SETCURSOR:
        return SetCursorOverMarker(dialog);
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        return VtMarkerMouse(dialog, message, lParam, true);
    default:
        return FALSE;
    }
}
