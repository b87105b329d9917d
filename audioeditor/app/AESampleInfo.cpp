// The sample-information window: a small window of the frame, with a low
// caption of its own, that shows the times of the waveform column under
// the mouse and the levels of its channels.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEPeaks.h"
#include "audioeditor/core/AETime.h"

// Keeps one small window in step with the mouse: AESampleInfoAtColumn turns a waveform column into
// four texts, AEShowSampleInfo stores them in AESample and draws them, and the window procedure
// repaints from that same state. AESample holds the font measures, window size, last position,
// texts and the rectangles last drawn. The measures must exist before any box is laid out, so
// AECreateSampleInfo takes them first if needed. Whether the lower row is one box or two follows
// from the fourth text being empty or not. Messages not finished here go on to
// AESmallCaptionWndProc, which handles the caption.
AESampleInfoState AESample;

namespace {

constexpr int kControlId = 100;

int W() {
    return AESample.digitWidth;
}

int Mid() {
    return 23 * W() / 2;
}

void Sunken(HDC dc, const RECT& r) {
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HGDIOBJ old = SelectObject(dc, grey);
    MoveToEx(dc, r.left, r.bottom, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right, r.top);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    LineTo(dc, r.right, r.bottom);
    // LineTo leaves out its end point, so the line runs to left - 1 to cover the bottom-left
    // corner.
    LineTo(dc, r.left - 1, r.bottom);
    SelectObject(dc, old);
    DeleteObject(grey);
}

// Where each of the four texts goes for its extent.
POINT TextOrigin(int index, const SIZE& extent) {
    const int w = W();
    const int bottomY = AESample.line + 9;
    switch (index) {
    case 0: return {2 * w, 4};
    case 1: return {13 * w, 4};
    case 2:
        if (AESample.split)
            return {w + (10 * w - extent.cx) / 2, bottomY};
        return {w + (21 * w - extent.cx) / 2, bottomY};
    default: return {12 * w + (10 * w - extent.cx) / 2, bottomY};
    }
}

// Erases just the area the text last covered, then empties the rectangle so that the same area is
// not filled again.
void ClearDrawn(HDC dc, int index) {
    RECT& r = AESample.drawn[index];
    if (!IsRectEmpty(&r))
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    SetRectEmpty(&r);
}

void DrawTexts(HDC dc) {
    HGDIOBJ font = SelectObject(dc, AEStatus.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    for (int i = 0; i < 4; ++i) {
        // The old text is erased before the empty check, so a text that has become empty also
        // disappears.
        ClearDrawn(dc, i);
        const char* text = AESample.texts.text[i];
        const int length = static_cast<int>(strnlen(text, 15));
        if (!length || (i == 3 && !AESample.split))
            continue;
        SIZE extent{};
        GetTextExtentPoint32A(dc, text, length, &extent);
        const POINT at = TextOrigin(i, extent);
        TextOutA(dc, at.x, at.y, text, length);
        // Remembers the area covered, for ClearDrawn to erase at the next update.
        AESample.drawn[i] = {at.x, at.y, at.x + extent.cx, at.y + extent.cy};
    }
    SelectObject(dc, font);
}

void Paint(HWND hwnd, HDC dc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    Sunken(dc, AESampleInfoBox(0));
    if (AESample.split) {
        Sunken(dc, AESampleInfoBox(2));
        Sunken(dc, AESampleInfoBox(3));
    } else {
        Sunken(dc, AESampleInfoBox(1));
    }
    // The background was just filled, so nothing is left to erase; stale rectangles would make
    // DrawTexts fill parts again for no use.
    for (RECT& r : AESample.drawn)
        SetRectEmpty(&r);
    DrawTexts(dc);
}

void Hint(HWND hwnd, POINT p) {
    int id = 5120;
    // Box 1 spans the whole lower row, so it serves for the hit test even when the row is divided;
    // Mid() then tells the halves apart.
    RECT top = AESampleInfoBox(0), bottom = AESampleInfoBox(1);
    top.right += 1;
    top.bottom += 1;
    bottom.right += 1;
    bottom.bottom += 1;
    if (PtInRect(&top, p))
        id = 5115;
    else if (PtInRect(&bottom, p))
        id = AESample.split ? (p.x < Mid() ? 5117 : 5118) : 5116;
    // 5120 means that neither row was hit; that text is shown just while the status bar is already
    // in hint mode.
    if (id == 5120 && !AEStatusInHintMode())
        return;
    if (!AEStatusShown)
        return;
    const std::string text = AEString(id);
    if (!text.empty())
        AESetStatusHint(text);
    AEArmHintTimer(hwnd);
}

bool MouseOutside(HWND hwnd) {
    POINT p{};
    GetCursorPos(&p);
    RECT r{};
    GetWindowRect(hwnd, &r);
    return !PtInRect(&r, p);
}

} // namespace

// Boxes in client coordinates: 0 is the time row, 1 the undivided lower row, 2 and 3 its halves.
// With w = 7 and line = 16, box 0 is {5, 3, 156, 20} and box 1 is {5, 24, 156, 41}; Mid() is 80,
// so the halves end at 77 and begin at 83.
RECT AESampleInfoBox(int which) {
    const int w = W(), line = AESample.line;
    switch (which) {
    case 0: return {5, 3, 23 * w - 5, line + 4};
    case 1: return {5, line + 8, 23 * w - 5, 2 * line + 9};
    case 2: return {5, line + 8, Mid() - 3, 2 * line + 9};
    default: return {Mid() + 3, line + 8, 23 * w - 5, 2 * line + 9};
    }
}

// Needs the status font. On failure it returns 0 and leaves the measures in AESample as they were.
int AEMeasureSampleInfo() {
    if (!AEStatus.font)
        return 0;
    HDC dc = GetDC(nullptr);
    if (!dc)
        return 0;
    HGDIOBJ old = SelectObject(dc, AEStatus.font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    int w = 0;
    // The widest digit becomes the unit of the layout, so the fields do not depend on which digits
    // are shown.
    for (char c = '0'; c <= '9'; ++c) {
        SIZE s{};
        GetTextExtentPoint32A(dc, &c, 1, &s);
        w = std::max<int>(w, s.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    if (w <= 0)
        return 0;
    AESample.digitWidth = w;
    AESample.line = tm.tmHeight + tm.tmExternalLeading;
    AESample.width = 23 * w + 2;
    // The lower box ends at 2 * line + 9; the other 13 pixels leave room for the caption, the
    // borders and a margin below.
    AESample.height = 2 * AESample.line + 13 + 9;
    return 1;
}

// Returns 1 at once if the window exists, so repeated calls make no second one.
int AECreateSampleInfo() {
    if (AEhwndSampleInfo)
        return 1;
    if (!AEhwndFrame || (AESample.digitWidth <= 0 && !AEMeasureSampleInfo()))
        return 0;
    POINT at = AESample.position;
    // -9999 in both coordinates means that no position is held yet. The window then goes to the
    // right edge of the frame, below the bars that are shown: with both present, y = 36 + 34 = 70.
    if (at.x == -9999 && at.y == -9999) {
        RECT client{};
        GetClientRect(AEhwndFrame, &client);
        at.x = client.right - 23 * W() - 2;
        at.y = (AERibbonShown && AEhwndRibbon ? 36 : 0) + (AEOverviewShown && AEhwndOverview ? 34 : 0);
    }
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "AE Sample Info Class", "",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | AE_SC_TOP, at.x,
                                at.y, AESample.width, AESample.height, AEhwndFrame,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlId)), AEhInstance, nullptr);
    if (!hwnd) {
        AEMessage(AEhInstance, 2076, 0, AEhwndFrame, nullptr, MB_OK | MB_ICONSTOP, 6044, 2, 1);
        return 0;
    }
    AEhwndSampleInfo = hwnd;
    // Must follow creation, because WM_NCCREATE sets a default thickness that this call replaces.
    AESetCaptionSize(hwnd, 8);
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 1;
}

void AEDestroySampleInfo() {
    HWND hwnd = AEhwndSampleInfo;
    if (!hwnd)
        return;
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT corner{r.left, r.top};
    // The position is kept in client coordinates of the frame, the form CreateWindowExA expects
    // for a child, so the next window opens where this one stood.
    ScreenToClient(AEhwndFrame, &corner);
    AESample.position = corner;
    DestroyWindow(hwnd);
    AEhwndSampleInfo = nullptr;
}

// Null texts blank the display. The texts are stored even without a window, so one created later
// paints the latest values.
void AEShowSampleInfo(const AESampleInfoTexts* texts) {
    AESampleInfoTexts copy{};
    if (texts)
        for (int i = 0; i < 4; ++i)
            std::snprintf(copy.text[i], sizeof copy.text[i], "%.*s", 15, texts->text[i]);
    const bool split = copy.text[3][0] != 0;
    const bool changed = split != AESample.split;
    if (changed) {
        AESample.split = split;
        // The whole window is repainted after a change of layout, so the old text areas no longer
        // matter.
        for (RECT& r : AESample.drawn)
            SetRectEmpty(&r);
    }
    AESample.texts = copy;
    HWND hwnd = AEhwndSampleInfo;
    if (!hwnd)
        return;
    // Other boxes are needed now, so everything is repainted at once; with the same layout,
    // redrawing the texts alone is enough.
    if (changed) {
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
        return;
    }
    if (!IsWindowVisible(hwnd))
        return;
    HDC dc = GetDC(hwnd);
    DrawTexts(dc);
    ReleaseDC(hwnd, dc);
}

void AESampleInfoAtColumn(int slot, int column) {
    const AEDocSlot* d = AEDoc(slot);
    const AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    if (!d || !b || d->framesPerPixel <= 0 || !d->viewPeaks || !b->frames)
        return;
    // With firstColumn 100, column 20 and 256 frames per pixel, the column starts at frame 30720
    // and ends at 30975. Outside the buffer the function returns and the old texts stay.
    const LONGLONG frame = static_cast<LONGLONG>(column + d->firstColumn) * d->framesPerPixel;
    if (frame < 0 || frame >= b->frames)
        return;
    // The last column may be partly filled, so its end is held to the last frame of the buffer.
    const LONGLONG last = std::min<LONGLONG>(frame + d->framesPerPixel - 1, static_cast<LONGLONG>(b->frames) - 1);
    const DWORD rate = b->format.wf.nSamplesPerSec;
    AESampleInfoTexts texts{};
    std::snprintf(texts.text[0], sizeof texts.text[0], "%s", AEFormatTime(frame, rate, 0));
    std::snprintf(texts.text[1], sizeof texts.text[1], "%s", AEFormatTime(last, rate, 0));
    const SHORT* peaks = static_cast<const SHORT*>(GlobalLock(d->viewPeaks));
    if (!peaks)
        return;
    const SHORT* entries = AEPeakColumn(slot, d->firstColumn + column, peaks);
    if (!entries && d->peakColumns > 0) {
        // Beyond the columns held: the last one held.
        const int held = d->peaksWholeFile ? d->peakColumns - 1 : d->peaksFirstColumn + d->peakColumns - 1;
        entries = AEPeakColumn(slot, held, peaks);
    }
    const bool eight = b->format.wBitsPerSample == 8;
    // Eight-bit levels are centred on 128, so 255 gives 100 and 0 gives -100. For the others 16384
    // gives 50, and -32768 gives -100 because the division cuts towards zero.
    auto percent = [&](int v) { return eight ? (v - 128) * 100 / 127 : v * 100 / 32767; };
    // Without entries both level texts stay empty, and the lower row is then a single box even for
    // two channels.
    if (entries) {
        std::snprintf(texts.text[2], sizeof texts.text[2], "%d, %d", percent(entries[0]), percent(entries[1]));
        if (b->format.wf.nChannels == 2)
            std::snprintf(texts.text[3], sizeof texts.text[3], "%d, %d", percent(entries[2]), percent(entries[3]));
    }
    // entries points into the locked peaks, so the unlock comes after the last read.
    GlobalUnlock(d->viewPeaks);
    AEShowSampleInfo(&texts);
}

LRESULT CALLBACK AESampleInfoWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Paint fills the whole client area itself, so erasing first would just cause flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
        if (GetCapture() == hwnd)
            break; // a caption box is tracked
        Hint(hwnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONDBLCLK:
        if (AECurDoc)
            SendMessageA(AEhwndFrame, WM_COMMAND, 5007, 0);
        return 0;
    case WM_RBUTTONUP:
        if (AEhwndRibbon)
            PostMessageA(AEhwndRibbon, message, wParam, lParam);
        return 0;
    // A double click on the menu box is not taken here; it goes on to AESmallCaptionWndProc, which
    // sends WM_CLOSE and so ends in the same command.
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION) {
            PostMessageA(AEhwndFrame, WM_COMMAND, 5012, 0);
            return 0;
        }
        break;
    case WM_CLOSE:
        // Closing is hiding it through the frame, which keeps its flag.
        PostMessageA(AEhwndFrame, WM_COMMAND, 5012, 0);
        return 0;
    case WM_COMMAND:
        // 5200 is the close item that AEShowCaptionMenu puts in the menu; being below 0xF000, it
        // arrives as WM_COMMAND.
        if (LOWORD(wParam) == 5200) {
            SendMessageA(AEhwndFrame, WM_COMMAND, 5012, 0);
            return 0;
        }
        if (LOWORD(wParam) == 5000) {
            if (MouseOutside(hwnd))
                AESetStatusPanesMode();
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        // The caption menu's close item.
        if ((wParam & 0xFFF0) == SC_CLOSE || wParam == 5200) {
            SendMessageA(AEhwndFrame, WM_COMMAND, 5012, 0);
            return 0;
        }
        break;
    case WM_DESTROY:
        // Clears the global handle also when the window is destroyed by other means than
        // AEDestroySampleInfo, for instance together with its parent.
        if (AEhwndSampleInfo == hwnd)
            AEhwndSampleInfo = nullptr;
        break;
    default:
        break;
    }
    return AESmallCaptionWndProc(hwnd, message, wParam, lParam);
}
