// The time ruler around the waveform: amplitude labels, the time band with
// its ticks and labels, cue flags that can be dragged, and the cue
// information popup whose arrow keys walk from cue to cue.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "audioeditor/core/AETime.h"

// Paints the ruler window, turns mouse input on the cue flags into edits, and runs the popup that
// shows one cue's text. AERulerWndProc sends painting to PaintRuler and left button input to
// CueDrag, which keeps its state in gDrag until EndDrag moves or deletes the cue. A right click is
// resolved to a cue and handed to AEShowCueInfo. The popup takes the mouse capture and answers by
// posting messages back to the ruler, with gPresetCue naming the cue after an arrow key step.
// Destroying the popup resets its shared state, so values needed later are read beforehand.
HWND AEhwndCueInfo = nullptr;
// Cue index shown in the popup, -1 while none is open; the popup's WM_PAINT reads it on each
// repaint.
int AECueInfoIndex = -1;

namespace {

// State of one cue drag from button press to release. It is replaced by a fresh DragState at each
// press and at each end, so pressed == 0 means no drag is running and the other fields carry no
// meaning.
struct DragState {
    int pressed = 0;
    int moved = 0;
    int index = -1;
    int pressX = 0, pressY = 0;
    int lastX = 0;
    int xorX = -1; // the XOR line drawn, -1 none
} gDrag;

int gPresetCue = -1; // the cue a posted right button down opens the popup for

// Client y where the time band starts. With a client height of 300 and a rulerHeight of 40 this
// gives 260: rows above belong to the amplitude labels, rows from 260 down to ticks, flags and
// time labels.
int BandTop(HWND ruler) {
    RECT r{};
    GetClientRect(ruler, &r);
    return r.bottom - AEDraw.rulerHeight;
}

// The view column of a cue, -1 when it is not drawn.
int CueColumn(const AEDocSlot* d, int index) {
    if (d->framesPerPixel <= 0 || index < 0 || index >= d->cueCount)
        return -1;
    // Whole columns are subtracted, not frames: position 30720 at 256 frames per pixel is column
    // 120, which with firstColumn 100 lands at view column 20.
    int x = d->cuePos[index] / d->framesPerPixel - d->firstColumn;
    // At the far right of the scroll range a cue past the last column is pulled back onto it, so
    // it stays visible and can still be grabbed. With a viewWidth of 800, column 800 becomes 799.
    if (d->scrollMax > 0 && d->scrollPos >= d->scrollMax)
        x = std::min(x, d->viewWidth - 1);
    return x >= 0 && x < d->viewWidth ? x : -1;
}

void TextAt(HDC dc, const char* text, const RECT& box, UINT format) {
    RECT r = box;
    DrawTextA(dc, text, -1, &r, format | DT_SINGLELINE | DT_NOPREFIX);
}

// Draws times at the left, centre and right of the label strip, then four more in between if they
// fit. Returns without drawing when the rate or the zoom is zero.
void PaintTimeLabels(HWND ruler, HDC dc, int slot) {
    const AEDocSlot* d = AEDoc(slot);
    const DWORD rate = AEDocRate(slot);
    if (!d || !rate || d->framesPerPixel <= 0)
        return;
    RECT r{};
    GetClientRect(ruler, &r);
    const RECT labels = {AEDraw.labelWidth, r.bottom - AEDraw.labelHeight, r.right, r.bottom};
    // The cast comes before the multiplications so that the product is formed in 64 bits; 50000
    // columns at 65536 frames per pixel already exceed a 32-bit integer.
    const LONGLONG t0 = static_cast<LONGLONG>(d->scrollPos) * d->scrollUnit * d->framesPerPixel;
    const int width = labels.right - labels.left;
    char text[64];
    AERulerTimeText(t0, rate, text);
    TextAt(dc, text, labels, DT_LEFT);
    AERulerTimeText(t0 + static_cast<LONGLONG>(width) * d->framesPerPixel, rate, text);
    TextAt(dc, text, labels, DT_RIGHT);
    AERulerTimeText(t0 + static_cast<LONGLONG>(d->viewWidth) * d->framesPerPixel / 2, rate, text);
    TextAt(dc, text, labels, DT_CENTER);
    // The label width the test uses.
    char probe[64];
    if (AEPrefs.timeFormat == AE_TIME_SAMPLE) {
        // Sample counts grow with the document, so the probe is a run of nines as long as the
        // largest number expected. 1234567 frames give "9999999". The cap of 60 digits keeps the
        // terminator inside the 64-byte buffer.
        const LONGLONG most = std::max<LONGLONG>(AEDocFrames(slot), static_cast<LONGLONG>(d->framesPerPixel) * width);
        const int digits = std::snprintf(nullptr, 0, "%lld", most);
        std::memset(probe, '9', static_cast<size_t>(std::min(digits, 60)));
        probe[std::min(digits, 60)] = 0;
    } else {
        AERulerTimeText(0, rate, probe);
    }
    SIZE size{};
    GetTextExtentPoint32A(dc, probe, static_cast<int>(std::strlen(probe)), &size);
    // The labels sit width / 6 apart, and the test asks for about one and a half text widths
    // between centres. A strip of 600 pixels gives 200 >= 3 * cx, so texts up to 66 pixels wide
    // get the extra labels.
    if (width / 6 * 2 >= size.cx * 3) {
        // Steps 0, 3 and 6 are left out because the left, centre and right labels are already
        // drawn there.
        for (int k : {1, 2, 4, 5}) {
            AERulerTimeText(t0 + static_cast<LONGLONG>(d->viewWidth) * d->framesPerPixel * k / 6, rate, text);
            const int centre = labels.left + k * width / 6;
            const RECT box = {centre - width / 6, labels.top, centre + width / 6, labels.bottom};
            TextAt(dc, text, box, DT_CENTER);
        }
    }
}

// Fills the backgrounds first, then draws frame lines, amplitude labels, flags, ticks and times on
// top. It also works without a document: the mono scale and the ticks appear, but no flags or
// times. The old pen and font are put back at the end, before the caller releases the DC.
void PaintRuler(HWND ruler, HDC dc, int slot) {
    const AEDocSlot* d = AEDoc(slot);
    RECT r{};
    GetClientRect(ruler, &r);
    const int band = BandTop(ruler);
    const RECT bandBox = {0, band, r.right, r.bottom};
    const RECT labelColumn = {0, 0, AEDraw.labelWidth, band};
    FillRect(dc, &bandBox, AEDraw.greyBrush);
    FillRect(dc, &labelColumn, AEDraw.greyBrush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldFont = SelectObject(dc, AEDraw.labelFont);
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, AEDraw.labelWidth, 0, nullptr);
    LineTo(dc, AEDraw.labelWidth, band);
    MoveToEx(dc, AEDraw.labelWidth, band, nullptr);
    LineTo(dc, r.right, band);
    const int lw = AEDraw.labelWidth - 2, lh = AEDraw.labelHeight;
    // A missing document or buffer counts as one channel; any count other than one gets the
    // two-channel scale.
    const int channels = d && AEBuffer(d->buffer) ? AEBuffer(d->buffer)->format.wf.nChannels : 1;
    if (channels == 1) {
        TextAt(dc, "100", {0, 0, lw, lh}, DT_RIGHT);
        TextAt(dc, "0", {0, band / 2 - lh / 2, lw, band / 2 - lh / 2 + lh}, DT_RIGHT);
        TextAt(dc, "-100", {0, band - lh, lw, band}, DT_RIGHT);
    } else {
        // Each channel takes half the height and its letter is centred in that half. With band
        // 201, q is 50: L is centred at 50, the upper half ends at 100, the lower begins at 101
        // and R is centred at 150.
        const int q = (band - 1) / 4;
        TextAt(dc, "100", {0, 0, lw, lh}, DT_RIGHT);
        TextAt(dc, "L", {0, q - lh / 2, AEDraw.labelWidth, q - lh / 2 + lh}, DT_CENTER);
        TextAt(dc, "-100", {0, 2 * q - lh, lw, 2 * q}, DT_RIGHT);
        TextAt(dc, "100", {0, 2 * q + 1, lw, 2 * q + 1 + lh}, DT_RIGHT);
        const int rq = (band - 1) * 3 / 4;
        TextAt(dc, "R", {0, rq - lh / 2, AEDraw.labelWidth, rq - lh / 2 + lh}, DT_CENTER);
        TextAt(dc, "-100", {0, band - lh, lw, band}, DT_RIGHT);
    }
    if (d && AEDocFrames(slot) && d->cueCount > 0)
        AEDrawCueFlags(dc, slot);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    for (int k = 0; k <= 6; ++k) {
        const int x = AEDraw.labelWidth + k * (r.right - AEDraw.labelWidth) / 6;
        MoveToEx(dc, x, band, nullptr);
        LineTo(dc, x, band + 6);
    }
    if (d && AEDocFrames(slot))
        PaintTimeLabels(ruler, dc, slot);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
}

void EndDrag(HWND ruler, int slot, int x);

// Handles press, move and release for a cue flag. Nothing happens during playback or recording,
// nor at a zoom of zero, which would otherwise be a divisor below.
void CueDrag(HWND ruler, UINT message, POINT p, int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || AEPlaying || AERecording || d->framesPerPixel <= 0)
        return;
    RECT r{};
    GetClientRect(ruler, &r);
    const int band = BandTop(ruler);
    switch (message) {
    case WM_LBUTTONDOWN: {
        // Only the flag area of the band starts a drag; the time label strip at the bottom is
        // excluded.
        if (p.y < band + 1 || p.y > r.bottom - AEDraw.labelHeight + 1)
            return;
        const int cue = AECueAtRulerX(slot, p.x);
        if (cue < 0)
            return;
        gDrag = DragState{};
        gDrag.pressed = 1;
        gDrag.index = cue;
        gDrag.pressX = gDrag.lastX = p.x;
        gDrag.pressY = p.y;
        // Capture keeps move and release messages coming when the pointer leaves the ruler, which
        // is needed because dropping a cue outside deletes it.
        SetCapture(ruler);
        break;
    }
    case WM_MOUSEMOVE: {
        if (!gDrag.pressed) {
            if (AEStatusShown && AECueAtRulerX(slot, p.x) >= 0 && p.y > band) {
                AESetStatusHint(AEString(12011));
                SetCursor(AEDraw.cueCursor);
            }
            return;
        }
        // Until the pointer has gone 7 pixels in either direction the press still counts as a
        // click, and EndDrag then leaves the cue alone. Pressed at x 200, 206 is still a click and
        // 207 starts the drag. Once moved is set, small movements count too.
        if (!gDrag.moved && std::abs(p.x - gDrag.pressX) < 7 && std::abs(p.y - gDrag.pressY) < 7)
            return;
        gDrag.moved = 1;
        HDC dc = GetDC(ruler);
        const int old = SetROP2(dc, R2_XORPEN);
        HGDIOBJ pen = SelectObject(dc, AEDraw.bluePen);
        // Drawing the same line a second time in XOR mode restores the pixels below, so the old
        // line must be drawn again at its exact x before the new one is placed.
        if (gDrag.xorX >= 0) {
            MoveToEx(dc, gDrag.xorX, 0, nullptr);
            LineTo(dc, gDrag.xorX, band);
        }
        // View column of the last frame: 10000 frames at 100 per pixel with firstColumn 20 give 99
        // - 20 = 79.
        const int lastColumn = static_cast<int>((AEDocFrames(slot) - 1) / d->framesPerPixel - d->firstColumn);
        const int column = p.x - AEDraw.labelWidth - 1;
        // No line is shown where a drop would delete the cue. EndDrag applies the same limits, so
        // the two tests must be changed together.
        gDrag.xorX = column >= 0 && column <= lastColumn && p.x < r.right ? p.x : -1;
        if (gDrag.xorX >= 0) {
            MoveToEx(dc, gDrag.xorX, 0, nullptr);
            LineTo(dc, gDrag.xorX, band);
        }
        SelectObject(dc, pen);
        SetROP2(dc, old);
        ReleaseDC(ruler, dc);
        gDrag.lastX = p.x;
        break;
    }
    case WM_LBUTTONUP:
        EndDrag(ruler, slot, p.x);
        break;
    default:
        break;
    }
}

// Finishes a drag at client x. A drop over the audio moves the cue, a drop elsewhere deletes it,
// and a press without movement changes nothing. It is also called from the right button handler,
// so it must not rely on a button release having arrived.
void EndDrag(HWND ruler, int slot, int x) {
    AEDocSlot* d = AEDoc(slot);
    if (!gDrag.pressed || !d)
        return;
    ReleaseCapture();
    if (gDrag.moved && gDrag.index >= 0 && gDrag.index < d->cueCount) {
        RECT r{};
        GetClientRect(ruler, &r);
        const int lastColumn = static_cast<int>((AEDocFrames(slot) - 1) / d->framesPerPixel - d->firstColumn);
        const int column = x - AEDraw.labelWidth - 1;
        if (x > AEDraw.labelWidth && column <= lastColumn && x < r.right) {
            // The cue snaps to the first frame of the column under the pointer: (100 + 20) * 256 =
            // 30720. The array is not sorted again, so index order says nothing about time order.
            d->cuePos[gDrag.index] = (d->firstColumn + column) * d->framesPerPixel;
        } else {
            const int i = gDrag.index;
            char* name = d->cueNames[i];
            // Closes the gap by moving later cues down one place. Cue indices above the deleted
            // one therefore shift by one.
            for (int k = i; k + 1 < d->cueCount; ++k) {
                d->cuePos[k] = d->cuePos[k + 1];
                d->cueNames[k] = d->cueNames[k + 1];
            }
            // The name buffers are moved by pointer, so the freed one is parked behind the
            // remaining cues and cleared. Deleting index 1 of 4 puts its buffer at index 3.
            // Without this step two entries would share one buffer.
            d->cueNames[d->cueCount - 1] = name;
            std::memset(name, 0, AE_CUE_NAME);
            --d->cueCount;
        }
        d->modified = 1;
        InvalidateRect(AEWaveWindow(slot), nullptr, FALSE);
    }
    gDrag = DragState{};
    AERepaintRuler(slot);
}

} // namespace

// Returns the cue whose flag covers client x, or -1. It checks x alone, so callers test the y
// position themselves.
int AECueAtRulerX(int slot, int x) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d)
        return -1;
    // Runs backwards because flags are painted in index order: where two overlap, the higher index
    // lies on top and should be the one hit.
    for (int i = d->cueCount - 1; i >= 0; --i) {
        const int column = CueColumn(d, i);
        if (column < 0)
            continue;
        // Must match the x and the eight-pixel width used in AEDrawCueFlag. With labelWidth 40,
        // column 10 is hit from 51 to 58.
        const int flag = column + AEDraw.labelWidth + 1;
        if (x >= flag && x <= flag + 7)
            return i;
    }
    return -1;
}

void AEDrawCueFlag(HDC dc, int slot, int column, int withLine) {
    const AEDocSlot* d = AEDoc(slot);
    HWND ruler = AERulerWindow(slot);
    if (!d || !ruler)
        return;
    const int band = BandTop(ruler);
    const int X = column + AEDraw.labelWidth + 1;
    HGDIOBJ old = SelectObject(dc, AEDraw.bluePen);
    if (withLine) {
        MoveToEx(dc, X, 0, nullptr);
        LineTo(dc, X, band);
    }
    // Builds a solid triangle from eight vertical strokes. LineTo leaves out its end pixel, so the
    // heights fall from 8 pixels at X to 1 pixel at X + 7.
    for (int i = 0; i <= 7; ++i) {
        MoveToEx(dc, X + i, band + 1 + i, nullptr);
        LineTo(dc, X + i, band + 9);
    }
    SelectObject(dc, old);
}

void AEDrawCueFlags(HDC dc, int slot) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d || d->framesPerPixel <= 0)
        return;
    const int caretColumn = d->caret / d->framesPerPixel - d->firstColumn;
    for (int i = 0; i < d->cueCount; ++i) {
        const int column = CueColumn(d, i);
        // A cue in the caret's column gets its flag without the vertical line, except during
        // playback, when the lines are all drawn.
        if (column >= 0)
            AEDrawCueFlag(dc, slot, column, AEPlaying || column != caretColumn);
    }
}

// Redraws flags with their lines for a range of view columns, leaving out the cue with index skip;
// a value of -1 leaves out none.
void AERedrawCueFlags(HDC dc, int slot, int firstColumn, int lastColumn, int skip) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d || d->framesPerPixel <= 0)
        return;
    // The range is widened by one column on both sides. With 100 frames per pixel, a firstColumn
    // of 0 in the document and columns 5 to 10, it covers frames 400 to 1199, which are columns 4
    // to 11.
    const LONGLONG from = static_cast<LONGLONG>(d->framesPerPixel) * (d->firstColumn + firstColumn - 1);
    const LONGLONG to = static_cast<LONGLONG>(d->framesPerPixel) * (d->firstColumn + lastColumn + 2) - 1;
    for (int i = 0; i < d->cueCount; ++i) {
        if (i == skip || d->cuePos[i] < from || d->cuePos[i] > to)
            continue;
        const int column = CueColumn(d, i);
        if (column >= 0)
            AEDrawCueFlag(dc, slot, column, 1);
    }
}

// Invalidates the label column and the bottom band only, leaving the area between them alone.
void AERepaintRuler(int slot) {
    if (HWND ruler = AERulerWindow(slot)) {
        RECT r{};
        GetClientRect(ruler, &r);
        RECT labels = {0, 0, AEDraw.labelWidth, r.bottom};
        InvalidateRect(ruler, &labels, TRUE);
        RECT band = {0, r.bottom - AEDraw.rulerHeight, r.right, r.bottom};
        InvalidateRect(ruler, &band, TRUE);
    }
}

// Finds the nearest cue with a strictly smaller position by scanning all of them, since they are
// not kept in time order. For positions 500, 100, 300 and index 0, it first takes index 1 and then
// replaces it with index 2. Returns -1 if there is none.
int AEPrevCueOf(int index, int slot) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d || index < 0 || index >= d->cueCount)
        return -1;
    int best = -1;
    for (int i = 0; i < d->cueCount; ++i) {
        if (i == index || d->cuePos[i] >= d->cuePos[index] || d->cuePos[i] < 0)
            continue;
        // On equal positions the later index wins, the same choice that AECueAtRulerX makes for
        // stacked flags.
        if (best < 0 || d->cuePos[i] >= d->cuePos[best])
            best = i;
    }
    return best;
}

// Mirror of AEPrevCueOf: the smallest strictly greater position, ignoring cues beyond the end of
// the document.
int AENextCueOf(int index, int slot) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d || index < 0 || index >= d->cueCount)
        return -1;
    const LONG frames = static_cast<LONG>(AEDocFrames(slot));
    int best = -1;
    for (int i = 0; i < d->cueCount; ++i) {
        if (i == index || d->cuePos[i] <= d->cuePos[index] || d->cuePos[i] > frames)
            continue;
        if (best < 0 || d->cuePos[i] <= d->cuePos[best])
            best = i;
    }
    return best;
}

void AEShowCueInfo(int slot, HWND ruler, int index, POINT screen) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d || index < 0 || index >= d->cueCount)
        return;
    const char* text = AECueDisplayText(slot, index);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, AEDraw.labelFont);
    SIZE size{};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const int width = size.cx + 14, height = AEDraw.labelHeight + 10;
    // Centres the popup on the click and keeps it on the screen. On a 1920-pixel screen a
    // 114-pixel popup clicked at 1900 would start at 1843 and is moved to 1806. The inner max
    // keeps the upper limit from going below zero, which std::clamp requires.
    const int x = std::clamp(static_cast<int>(screen.x) - width / 2, 0, std::max(0, AEDraw.screenWidth - width));
    RECT r{};
    GetWindowRect(ruler, &r);
    const int y = r.bottom - AEDraw.rulerHeight - AEDraw.labelHeight - 12;
    // Set before the window exists because the window is created visible and its painting reads
    // the index; a failed creation resets it.
    AECueInfoIndex = index;
    AEhwndCueInfo = CreateWindowExA(0, "CueInfo", "", WS_POPUP | WS_VISIBLE, x, y, width, height, AEhwndFrame,
                                    reinterpret_cast<HMENU>(static_cast<intptr_t>(88888)), AEhInstance,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(slot)));
    if (!AEhwndCueInfo) {
        AECueInfoIndex = -1;
        AEMsg(2076, MB_ICONSTOP, 6047, 6, 1);
    }
}

LRESULT CALLBACK AECueInfoWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // One static is enough since the ruler opens no popup while AEhwndCueInfo is set.
    static int popupSlot = 0;
    switch (message) {
    case WM_CREATE:
        popupSlot = static_cast<int>(reinterpret_cast<intptr_t>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        // With the capture, a click elsewhere in the program also reaches this window and closes
        // it.
        SetCapture(hwnd);
        return 0;
    case WM_DESTROY:
        if (AEhwndCueInfo == hwnd)
            AEhwndCueInfo = nullptr;
        AECueInfoIndex = -1;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r{};
        GetClientRect(hwnd, &r);
        // The yellow box stops 3 pixels short at the right and bottom; the two black strips there
        // form a drop shadow.
        RECT inner = {r.left, r.top, r.right - 3, r.bottom - 3};
        HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 224));
        FillRect(dc, &inner, yellow);
        DeleteObject(yellow);
        FrameRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        RECT right = {r.right - 3, r.top + 3, r.right, r.bottom};
        RECT bottom = {r.left + 3, r.bottom - 3, r.right, r.bottom};
        FillRect(dc, &right, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        FillRect(dc, &bottom, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        HGDIOBJ old = SelectObject(dc, AEDraw.labelFont);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 255));
        RECT text = {4, 0, inner.right, inner.bottom};
        if (AECueInfoIndex >= 0)
            DrawTextA(dc, AECueDisplayText(popupSlot, AECueInfoIndex), -1, &text,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Steps on key release, so a held key with its repeated WM_KEYDOWN messages moves one cue
    // only. Keys other than the arrows close the popup; with no further cue it beeps and stays
    // open.
    case WM_KEYUP: {
        const int current = AECueInfoIndex;
        int next = -1;
        if (wParam == VK_LEFT || wParam == VK_UP)
            next = AEPrevCueOf(current, popupSlot);
        else if (wParam == VK_RIGHT || wParam == VK_DOWN)
            next = AENextCueOf(current, popupSlot);
        else {
            DestroyWindow(hwnd);
            return 0;
        }
        if (next < 0) {
            MessageBeep(MB_OK);
            return 0;
        }
        // The old popup must be gone before the ruler handles the posted click, as it refuses to
        // open a second one.
        const int slot = popupSlot;
        DestroyWindow(hwnd);
        AEDocSlot* d = AEDoc(slot);
        if (!d || d->framesPerPixel <= 0)
            return 0;
        const int column = d->cuePos[next] / d->framesPerPixel;
        // Scrolls only when the cue lies outside the view. The x below is computed afterwards
        // because it depends on firstColumn.
        if (column < d->firstColumn || column > d->firstColumn + d->viewWidth - 1) {
            const int thumb = std::clamp(column / d->scrollUnit - d->pageColumns, 0, d->scrollMax);
            AEScrollView(d->hwnd, SB_THUMBPOSITION, thumb);
        }
        HWND ruler = AERulerWindow(slot);
        const int x = column - d->firstColumn + AEDraw.labelWidth + 2;
        // Names the cue outright, since a hit test at that x could return another cue whose flag
        // overlaps it.
        gPresetCue = next;
        PostMessageA(ruler, WM_RBUTTONDOWN, 0, MAKELPARAM(x, BandTop(ruler) + 2));
        return 0;
    }
    case WM_KEYDOWN:
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        ReleaseCapture();
        // Captured clicks can lie left of or above the popup, so the coordinates are read as
        // signed shorts.
        POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(hwnd, &p);
        HWND ruler = AERulerWindow(popupSlot);
        DestroyWindow(hwnd);
        // Passes the click on in ruler coordinates, so the same press that closes the popup can
        // start a drag or open another cue's popup. The ruler handle was fetched before the window
        // was destroyed.
        if (ruler) {
            ScreenToClient(ruler, &p);
            PostMessageA(ruler, message, wParam, MAKELPARAM(p.x, p.y));
        }
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK AERulerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const int slot = AESlotOfWindow(GetParent(hwnd));
    // Signed, because during a captured drag x can be negative, which EndDrag treats as a drop
    // outside.
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintRuler(hwnd, dc, slot);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        CueDrag(hwnd, message, p, slot);
        return 0;
    case WM_LBUTTONDBLCLK: {
        // AERenameCue receives only an index and no slot, so the double click is limited to the
        // current document.
        if (slot != AECurDoc || AEPlaying || AERecording)
            return 0;
        const int cue = p.y > BandTop(hwnd) ? AECueAtRulerX(slot, p.x) : -1;
        if (cue >= 0)
            AERenameCue(cue);
        return 0;
    }
    case WM_RBUTTONDOWN: {
        if (slot != AECurDoc)
            return 0;
        // Ends a running drag first, before the popup takes over the mouse capture.
        if (gDrag.pressed)
            EndDrag(hwnd, slot, p.x);
        // The preset is cleared as it is read, so that a later real click goes through the hit
        // test again.
        int cue = gPresetCue;
        gPresetCue = -1;
        if (cue < 0 && p.y > BandTop(hwnd))
            cue = AECueAtRulerX(slot, p.x);
        if (cue < 0 || AEhwndCueInfo)
            return 0;
        POINT screen = p;
        ClientToScreen(hwnd, &screen);
        AEShowCueInfo(slot, hwnd, cue, screen);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
