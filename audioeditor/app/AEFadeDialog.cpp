// The fade dialog: a graph of the four-point gain envelope whose points
// are dragged with the mouse, the presets and the curve shapes.

#include <cstdio>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AETime.h"

namespace {

// Runs a modal dialog in which a fade is shaped as a line through four points, P0 to P3. The
// points live in gFade as dialog pixels, so painting, hit testing and dragging use them directly,
// while AEEffects holds levels and times in percent. WM_INITDIALOG must measure the graph before
// PlacePoints can turn the stored percentages into pixels. IDOK does the reverse, and nothing is
// written to AEEffects before that.
struct FadeGraph {
    RECT area{};           // the graph's rectangle in the dialog
    POINT p[4]{};          // P0 .. P3
    int dragging = -1;
    int curve = 109;
    int preset = 2;
    HPEN grid = nullptr, red = nullptr, black = nullptr;
    HBRUSH fill = nullptr;
};
FadeGraph gFade;

// Each row holds the levels of P0, P3, P1 and P2, then the times of P1 and P2, in percent;
// ApplyPreset puts the levels back into point order. Row 2 becomes levels 0, 100, 100, 0 with
// bends at 33 and 66: a rise, a hold and a fall.
const int kPresets[3][6] = {{0, 100, 0, 100, 0, 100}, {100, 0, 100, 0, 0, 100}, {0, 0, 100, 100, 33, 66}};

// At least 1, because IDOK divides by it to turn pixels back into percent.
int Width() {
    return std::max(1, static_cast<int>(gFade.area.right - gFade.area.left));
}
int Height() {
    return std::max(1, static_cast<int>(gFade.area.bottom - gFade.area.top));
}

// The graph's height covers levels 0 to 200. In a graph 300 wide and 200 high, time 33 lands 99
// pixels from the left and level 100 lands 100 pixels above the bottom.
void PlacePoints(const int* L, int T1, int T2) {
    const int w = Width(), h = Height();
    const int times[4] = {0, T1, T2, 100};
    for (int k = 0; k < 4; ++k) {
        gFade.p[k].x = gFade.area.left + w * times[k] / 100;
        gFade.p[k].y = gFade.area.bottom - h * L[k] / 200;
    }
}

void ApplyPreset(int preset) {
    const int* v = kPresets[preset];
    const int L[4] = {v[0], v[2], v[3], v[1]};
    PlacePoints(L, v[4], v[5]);
}

// The point markers reach 3 pixels beyond the graph, so the rectangle grows by that; right and
// bottom take 4 because those edges are exclusive.
void Repaint(HWND dialog) {
    RECT r = gFade.area;
    r.left -= 3;
    r.top -= 3;
    r.right += 4;
    r.bottom += 4;
    InvalidateRect(dialog, &r, TRUE);
}

void Paint(HWND dialog) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    const RECT& a = gFade.area;
    const int w = Width(), h = Height();
    HGDIOBJ old = SelectObject(dc, gFade.grid);
    for (int i = 0; i <= 4; ++i) {
        const int y = a.top + h * i / 4;
        MoveToEx(dc, a.left - (i % 2 == 0 ? 5 : 0), y, nullptr);
        LineTo(dc, a.right, y);
    }
    for (int i = 0; i <= 10; ++i) {
        const int x = a.left + w * i / 10;
        MoveToEx(dc, x, a.top, nullptr);
        LineTo(dc, x, a.bottom + (i % 5 == 0 ? 5 : 0));
    }
    SelectObject(dc, gFade.red);
    for (int k = 0; k < 3; ++k) {
        const POINT from = gFade.p[k], to = gFade.p[k + 1];
        const int width = to.x - from.x;
        MoveToEx(dc, from.x, from.y, nullptr);
        if (gFade.curve == 109 || from.y == to.y || width <= 0) {
            LineTo(dc, to.x, to.y);
            continue;
        }
        // The shape of the processing: the curve between the two levels.
        float curve[256];
        const int A = (a.bottom - from.y) * 200 / h, B = (a.bottom - to.y) * 200 / h;
        AEBuildCurve(curve, A, B, gFade.curve);
        // Wider segments take longer steps, from 1 to 5 pixels: a width of 300 gives steps of 3,
        // and x = 150 reads entry 125 of the curve.
        const int every = std::clamp(width / 100, 1, 5);
        for (int x = every; x <= width; x += every) {
            const float gain = curve[std::min(250, x * 250 / width)];
            LineTo(dc, from.x + x, a.bottom - static_cast<int>(gain * 100 * h / 200));
        }
        LineTo(dc, to.x, to.y);
    }
    SelectObject(dc, gFade.black);
    HGDIOBJ oldBrush = SelectObject(dc, gFade.fill);
    for (const POINT& p : gFade.p)
        Ellipse(dc, p.x - 3, p.y - 3, p.x + 4, p.y + 4);
    // The dialog's own pens and brush must be out of the device context before WM_DESTROY deletes
    // them.
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    EndPaint(dialog, &ps);
}

// Keeps a dragged point in its allowed place.
POINT Allowed(int k, POINT at) {
    const RECT& a = gFade.area;
    at.y = std::clamp(at.y, a.top, a.bottom);
    // The outer points keep to the graph's edges and move only up and down. The inner two may meet
    // but not pass each other, so no segment runs backwards in time.
    if (k == 0)
        at.x = a.left;
    else if (k == 3)
        at.x = a.right;
    else if (k == 1)
        at.x = std::clamp(at.x, a.left, gFade.p[2].x);
    else
        at.x = std::clamp(at.x, gFade.p[1].x, a.right);
    return at;
}

int HitPoint(POINT at) {
    // The inner points come first: with presets 0 and 1, P1 lies on P0 and P2 on P3, and an outer
    // point found first would leave the inner one out of reach.
    for (int k : {1, 2, 3, 0})
        if (std::abs(at.x - gFade.p[k].x) <= 3 && std::abs(at.y - gFade.p[k].y) <= 3)
            return k;
    return -1;
}

void ShowTimes(HWND dialog) {
    const AEDocSlot* d = AEDoc(AECurDoc);
    const AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    if (!b)
        return;
    // The two ends may be stored in either order, and the last frame belongs to the selection. For
    // frames 1000 to 1999 the middle is 1000 + 1000 / 2 = 1500.
    const bool selection = d->selStart >= 0;
    const LONGLONG f = selection ? std::min(d->selStart, d->selEnd) : 0;
    const LONGLONG z = selection ? std::max(d->selStart, d->selEnd) : b->frames;
    const DWORD rate = b->format.wf.nSamplesPerSec;
    SetDlgItemTextA(dialog, 102, AEFormatTime(f, rate, 2));
    SetDlgItemTextA(dialog, 103, AEFormatTime(f + (z - f + 1) / 2, rate, 2));
    SetDlgItemTextA(dialog, 104, AEFormatTime(z, rate, 2));
}

} // namespace

INT_PTR CALLBACK AEFadeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (INT_PTR colour = AEDialogColour(message, wParam))
        return colour;
    switch (message) {
    case WM_INITDIALOG: {
        AEInitDialog(dialog, 1);
        // Control 101 only marks the graph's place: its rectangle is taken, then it is destroyed
        // so that the dialog itself paints and gets the mouse there.
        HWND area = GetDlgItem(dialog, 101);
        GetWindowRect(area, &gFade.area);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&gFade.area), 2);
        DestroyWindow(area);
        gFade.grid = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
        gFade.red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        gFade.black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        gFade.fill = CreateSolidBrush(RGB(255, 0, 0));
        gFade.dragging = -1;
        gFade.curve = AEEffects.fadeCurve;
        gFade.preset = AEEffects.fadePreset;
        PlacePoints(AEEffects.fadeLevel, AEEffects.fadeTime[0], AEEffects.fadeTime[1]);
        for (int i = 0; i < 4; ++i)
            SendDlgItemMessageA(dialog, 105, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(AEString(1079 + i).c_str()));
        SendDlgItemMessageA(dialog, 105, CB_SETCURSEL, static_cast<WPARAM>(gFade.preset), 0);
        CheckRadioButton(dialog, 109, 111, gFade.curve);
        ShowTimes(dialog);
        return TRUE;
    }
    case WM_PAINT:
        Paint(dialog);
        return TRUE;
    case WM_LBUTTONDOWN: {
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        gFade.dragging = HitPoint(at);
        if (gFade.dragging >= 0) {
            SetCapture(dialog);
            // The pointer jumps to the point's centre, so a grab up to 3 pixels off does not shift
            // the point.
            POINT screen = gFade.p[gFade.dragging];
            ClientToScreen(dialog, &screen);
            SetCursorPos(screen.x, screen.y);
            SetCursor(LoadCursorA(AEhInstance, MAKEINTRESOURCEA(14002)));
        }
        return TRUE;
    }
    case WM_MOUSEMOVE:
        if (gFade.dragging >= 0) {
            // With the mouse captured, coordinates can be negative; without the cast to short, -1
            // would arrive as 65535.
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            gFade.p[gFade.dragging] = Allowed(gFade.dragging, at);
            SetCursor(LoadCursorA(AEhInstance, MAKEINTRESOURCEA(14002)));
        }
        return TRUE;
    case WM_LBUTTONUP:
        if (gFade.dragging >= 0) {
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            gFade.p[gFade.dragging] = Allowed(gFade.dragging, at);
            gFade.dragging = -1;
            ReleaseCapture();
            // Entry 3 stands for a shape set by hand, and kPresets has no row for it. CB_SETCURSEL
            // sends no CBN_SELCHANGE, so the repaint has to be asked for here.
            gFade.preset = 3;
            SendDlgItemMessageA(dialog, 105, CB_SETCURSEL, 3, 0);
            Repaint(dialog);
        }
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 105:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                const int preset = static_cast<int>(SendDlgItemMessageA(dialog, 105, CB_GETCURSEL, 0, 0));
                gFade.preset = preset;
                if (preset >= 0 && preset < 3)
                    ApplyPreset(preset);
                Repaint(dialog);
            }
            return TRUE;
        case 109:
        case 110:
        case 111:
            // The radio buttons' ids double as the curve values.
            gFade.curve = LOWORD(wParam);
            Repaint(dialog);
            return TRUE;
        case 9:
            WinHelpA(dialog, AEHelpSecondary.c_str(), HELP_CONTEXT, 1101);
            return TRUE;
        case IDOK: {
            const int w = Width(), h = Height();
            // The reverse of PlacePoints: 100 pixels up in a graph 200 high is level 100. P0 and
            // P3 need no times, being fixed at 0 and 100.
            for (int k = 0; k < 4; ++k)
                AEEffects.fadeLevel[k] = (gFade.area.bottom - gFade.p[k].y) * 200 / h;
            AEEffects.fadeTime[0] = (gFade.p[1].x - gFade.area.left) * 100 / w;
            AEEffects.fadeTime[1] = (gFade.p[2].x - gFade.area.left) * 100 / w;
            AEEffects.fadeCurve = gFade.curve;
            AEEffects.fadePreset = gFade.preset;
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        for (HGDIOBJ* o : {reinterpret_cast<HGDIOBJ*>(&gFade.grid), reinterpret_cast<HGDIOBJ*>(&gFade.red),
                           reinterpret_cast<HGDIOBJ*>(&gFade.black), reinterpret_cast<HGDIOBJ*>(&gFade.fill)})
            if (*o) {
                DeleteObject(*o);
                *o = nullptr;
            }
        return FALSE;
    default:
        return FALSE;
    }
}

// The graph's points, for tests: P0 .. P3 in dialog coordinates.
POINT AEFadeGraphPoint(int k) {
    // k must be 0 to 3.
    return gFade.p[k];
}
RECT AEFadeGraphArea() {
    return gFade.area;
}
