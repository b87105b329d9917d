// The waveform view: the document window's layout, scrolling, painting
// from the peak cache, the caret line and selecting with the mouse.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEPeaks.h"
#include "audioeditor/core/AESettings.h"
#include "audioeditor/core/AETime.h"

// Draws a document's sound as one column of peaks per pixel and turns mouse actions into a caret
// and a selection. A view column plus firstColumn, times framesPerPixel, gives a frame, and
// painting, scrolling and hit testing share this mapping. The selection is shown by inverting
// pixels, so code that changes it outside a repaint has to invert the matching columns itself. The
// caret is a solid line whose drawn column is kept in caretColumn, -1 when there is none, so that
// it can be erased by repainting that column from the peak cache.
int AEDragging = 0;

namespace {

// gDragX is the column up to which the drag has inverted the view; the next mouse move inverts
// from there.
int gDragX = 0, gDragY = 0;
int gAutoScroll = 0;
HCURSOR gSavedCursor = nullptr;
int gSelectCursorShown = 0;
// Counts nested AELayoutDocWindow calls, since changing the scroll bar or moving windows can
// resize the document window again.
int gLayoutDepth = 0;

const AEBufferRec* BufferOf(const AEDocSlot* d) {
    return d ? AEBuffer(d->buffer) : nullptr;
}

int Channels(const AEDocSlot* d) {
    const AEBufferRec* b = BufferOf(d);
    return b ? b->format.wf.nChannels : 1;
}

// Gives the pixels from a band's centre to its edge. With 203 rows left below the ruler's share,
// mono gives (203 - 1) / 2 = 101 and stereo (203 - 3) / 4 = 50. A window too low for any band
// gives 0.
int HalfHeightFor(int clientHeight, int channels) {
    const int h = clientHeight - AEDraw.rulerHeight;
    return std::max(0, channels == 1 ? (h - 1) / 2 : (h - 3) / 4);
}

// Scales a peak entry to pixels from the band's centre.
int Scaled(int value, int bits, int half) {
    // 8-bit samples are unsigned around 128: with half = 50, 255 gives 50 and 128 gives 0. Other
    // depths are scaled as signed 16-bit values.
    if (bits == 8)
        return (value - 128) * half / 127;
    return value * half / 32767;
}

// Inverts the columns from the smaller up to but not including the larger bound. A second call
// with the same bounds restores the pixels, which is how a shrinking selection is undone: after
// 100 to 150, inverting 150 to 130 leaves 100 to 130 marked.
void InvertColumns(HWND wave, int from, int to) {
    if (to < from)
        std::swap(from, to);
    RECT client{};
    GetClientRect(wave, &client);
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(client.right));
    if (to <= from)
        return;
    HDC dc = GetDC(wave);
    PatBlt(dc, from, 0, to - from, client.bottom, DSTINVERT);
    ReleaseDC(wave, dc);
}

// The column range of the selection in view coordinates; false without one.
bool SelectionColumns(const AEDocSlot* d, int* from, int* to) {
    // A negative selStart means no selection.
    if (d->selStart < 0 || d->framesPerPixel <= 0)
        return false;
    const int lo = std::min(d->selStart, d->selEnd), hi = std::max(d->selStart, d->selEnd);
    *from = std::max(0, lo / d->framesPerPixel - d->firstColumn);
    *to = hi / d->framesPerPixel - d->firstColumn;
    // A selection inside one column still counts, though its width is zero, so callers have to
    // cope with an empty range. One that lies left of the view gives from = 0 and a negative end.
    return *to > *from || lo != hi;
}

void DrawColumn(HDC dc, const AEDocSlot* d, int slot, int x, const SHORT* peaks, int height) {
    const AEBufferRec* b = BufferOf(d);
    // Holds a minimum and a maximum for each channel in turn. A missing column leaves the grey
    // background showing.
    const SHORT* column = AEPeakColumn(slot, d->firstColumn + x, peaks);
    if (!column)
        return;
    const int bits = b->format.wBitsPerSample;
    const int half = d->halfHeight;
    const int channels = b->format.wf.nChannels;
    for (int c = 0; c < channels; ++c) {
        // In stereo the first band hangs from the top and the second stands on the bottom. With
        // height 203 and half 50 the centres are rows 50 and 151, and PaintColumns draws the
        // divider at row 101.
        const int centre = channels == 1 ? height - half - 1 : (c == 0 ? half : height - half - 2);
        const int lo = centre - Scaled(column[2 * c], bits, half);  // the minimum, lower on screen
        const int hi = centre - Scaled(column[2 * c + 1], bits, half);
        // A column taller than two pixels is white with blue tips; a shorter one is all blue so
        // that quiet passages remain visible. LineTo omits its end point, hence lo + 1.
        if (lo - hi > 1) {
            HGDIOBJ old = SelectObject(dc, AEDraw.whitePen);
            MoveToEx(dc, x, hi, nullptr);
            LineTo(dc, x, lo + 1);
            SelectObject(dc, old);
            SetPixel(dc, x, hi, RGB(0, 0, 255));
            SetPixel(dc, x, lo, RGB(0, 0, 255));
        } else {
            HGDIOBJ old = SelectObject(dc, AEDraw.bluePen);
            MoveToEx(dc, x, hi, nullptr);
            LineTo(dc, x, lo + 1);
            SelectObject(dc, old);
        }
    }
}

// The result may lie outside the view, so callers check it against their own range.
int CaretViewColumn(const AEDocSlot* d) {
    if (d->framesPerPixel <= 0)
        return -1;
    int column = d->caret / d->framesPerPixel - d->firstColumn;
    // Scrolled fully right, a caret just past the edge is pulled back to the last column. In a
    // view 500 wide, column 500 becomes 499.
    if (d->scrollMax > 0 && d->scrollPos >= d->scrollMax && column >= d->viewWidth)
        column = d->viewWidth - 1;
    return column;
}

// The cue whose column lies within five columns of x; -1 none.
int SnapCue(const AEDocSlot* d, int x) {
    if (!AEPrefs.snapToCues || d->framesPerPixel <= 0)
        return -1;
    // The first match in list order wins, even if a later cue is nearer.
    for (int i = 0; i < d->cueCount; ++i) {
        const int column = d->cuePos[i] / d->framesPerPixel - d->firstColumn;
        if (std::abs(column - x) <= 5)
            return i;
    }
    return -1;
}

void ShowSelectCursor() {
    // Saves the old cursor once; saving again on later moves would store the selection cursor as
    // the one to restore.
    if (!gSelectCursorShown) {
        gSavedCursor = SetCursor(AEDraw.selectCursor);
        gSelectCursorShown = 1;
    }
}

void RestoreCursor() {
    if (gSelectCursorShown) {
        SetCursor(gSavedCursor ? gSavedCursor : AEDraw.arrowCursor);
        gSelectCursorShown = 0;
    }
}

void PumpPaints() {
    MSG msg;
    // PM_REMOVE does not take a WM_PAINT off the queue; it goes away when the window validates its
    // update region. The loop therefore ends only because window procedures call BeginPaint or
    // otherwise validate.
    while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
        DispatchMessageA(&msg);
}

} // namespace

int AEFitFramesPerPixel(int slot) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d || !d->hwnd)
        return 0;
    int width = d->viewWidth;
    // A minimized window has no useful client width, so the last stored view width is used
    // instead.
    if (!IsIconic(d->hwnd)) {
        if (HWND wave = AEWaveWindow(slot)) {
            RECT r{};
            GetClientRect(wave, &r);
            if (r.right > 0)
                width = r.right;
        }
    }
    return AEFitZoom(AEDocFrames(slot), width);
}

int AESetupScroll(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return 0;
    const int changed = AEComputeScroll(slot);
    if (d->hwnd) {
        // An empty range of 0 to 0 hides the scroll bar and so changes the client height. Redraw
        // is left to the SetScrollPos call to avoid drawing the bar twice.
        SetScrollRange(d->hwnd, SB_HORZ, 0, d->scrollMax, FALSE);
        SetScrollPos(d->hwnd, SB_HORZ, d->scrollPos, TRUE);
    }
    return changed;
}

std::string AEDocTitleText(int slot) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d)
        return "";
    const char* name = std::strrchr(d->path, '/');
    name = name ? name + 1 : d->path;
    char title[AE_MAX_PATH + 64];
    // Zoom 0 means no scale has been chosen and shows the bare name. The loaded formats have to
    // take the name first and, for 5201, the zoom as an integer second.
    if (d->framesPerPixel == 0)
        std::snprintf(title, sizeof title, "%s", name);
    else if (d->framesPerPixel == 1)
        std::snprintf(title, sizeof title, AEFixedString(5200), name);
    else
        std::snprintf(title, sizeof title, AEFixedString(5201), name, d->framesPerPixel);
    return title;
}

void AESetDocTitle(HWND docWindow) {
    const int slot = AESlotOfWindow(docWindow);
    if (AEDoc(slot))
        SetWindowTextA(docWindow, AEDocTitleText(slot).c_str());
}

// Kind 1 sets up the zoom, scroll range and title of a document. Other kinds adapt to a new window
// size: the view width is stored first, then the scroll bar, then the band heights, because the
// scroll bar may alter the height that place reads.
void AELayoutDocWindow(HWND docWindow, int slot, int kind) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || !docWindow)
        return;
    ++gLayoutDepth;
    const DWORD frames = AEDocFrames(slot);
    const int channels = Channels(d);
    HWND wave = AEWaveWindow(slot), ruler = AERulerWindow(slot);
    RECT client{};
    GetClientRect(docWindow, &client);
    // Can be worked out once, as a horizontal scroll bar changes the client height but not the
    // width.
    const int waveWidth = std::max(1, static_cast<int>(client.right) - AEDraw.labelWidth - 1);
    // The band heights and the two windows, from the client area as it is
    // once the scroll bar has come or gone.
    auto place = [&] {
        GetClientRect(docWindow, &client);
        const int waveHeight = std::max(1, static_cast<int>(client.bottom) - AEDraw.rulerHeight);
        const int half = HalfHeightFor(client.bottom, channels);
        const bool changed = half != d->halfHeight;
        d->halfHeight = half;
        if (wave)
            MoveWindow(wave, AEDraw.labelWidth + 1, 0, waveWidth, waveHeight, TRUE);
        if (ruler)
            MoveWindow(ruler, 0, 0, client.right, client.bottom, TRUE);
        return changed;
    };
    if (kind == 1) {
        // Picks a scale that fits the sound into the view: 100000 frames over 500 columns gives
        // 200. The inner maximum avoids dividing by a width of 0, and the outer one keeps short
        // sounds at 1 or more.
        if (frames && d->framesPerPixel == 0)
            d->framesPerPixel = std::max<int>(1, static_cast<int>(frames / std::max(1, d->viewWidth)));
        if (!frames)
            d->framesPerPixel = 0;
        AESetupScroll(slot);
        if (slot == AECurDoc)
            AEUpdateZoomControls(slot);
        AESetDocTitle(docWindow);
        place();
    } else if (frames) {
        if (waveWidth != d->viewWidth) {
            d->viewWidth = waveWidth;
            // Nested calls must not overwrite the view remembered by the outermost one.
            if (gLayoutDepth == 1) {
                d->prevFramesPerPixel = d->framesPerPixel;
                d->prevScrollPos = d->scrollPos;
            }
        }
        const int scrolled = AESetupScroll(slot);
        const bool halfChanged = place();
        if ((scrolled || halfChanged) && wave)
            InvalidateRect(wave, nullptr, halfChanged ? TRUE : FALSE);
        d->fitFramesPerPixel = AEFitZoom(frames, d->viewWidth);
        if (slot == AECurDoc)
            AEUpdateZoomControls(slot);
        // Painting waits for the outermost call, when the sizes have settled.
        if (gLayoutDepth == 1) {
            if (wave)
                UpdateWindow(wave);
            AERepaintRuler(slot);
        }
    } else {
        d->viewWidth = waveWidth;
        place();
        AERepaintRuler(slot);
    }
    --gLayoutDepth;
}

// Moves the view by scroll units, each scrollUnit columns wide. It does nothing during playback or
// when the sound fits the view.
void AEScrollView(HWND docWindow, int request, int thumb) {
    if (AEPlaying)
        return;
    const int slot = AESlotOfWindow(docWindow);
    AEDocSlot* d = AEDoc(slot);
    if (!d || d->scrollMax <= 0)
        return;
    int step = 0;
    switch (request) {
    case SB_LINELEFT: step = -1; break;
    case SB_LINERIGHT: step = 1; break;
    case SB_PAGELEFT: step = -d->pageColumns; break;
    case SB_PAGERIGHT: step = d->pageColumns; break;
    case SB_THUMBTRACK:
    // The thumb gives an absolute position, so it is turned into a step like the other requests.
    case SB_THUMBPOSITION: step = thumb - d->scrollPos; break;
    case SB_LEFT: step = -d->scrollPos; break;
    case SB_RIGHT: step = d->scrollMax - d->scrollPos; break;
    default: return;
    }
    // Shortens a step that would leave the range: at position 90 of 100, a page of 20 moves 10.
    step = std::clamp(step, -d->scrollPos, d->scrollMax - d->scrollPos);
    if (step == 0)
        return;
    d->prevFramesPerPixel = d->framesPerPixel;
    d->prevScrollPos = d->scrollPos;
    d->scrollPos += step;
    d->firstColumn = d->scrollPos * d->scrollUnit;
    SetScrollPos(docWindow, SB_HORZ, d->scrollPos, TRUE);
    HWND wave = AEWaveWindow(slot);
    const int pixels = step * d->scrollUnit;
    // The drawn caret line moves along with the scrolled pixels, so its remembered column has to
    // follow. Once out of view it counts as not drawn.
    if (d->caretColumn >= 0) {
        d->caretColumn -= pixels;
        if (d->caretColumn < 0 || d->caretColumn >= d->viewWidth)
            d->caretColumn = -1;
    }
    if (wave) {
        // Shifts what is already drawn and invalidates the uncovered strip, so UpdateWindow
        // repaints just that part. scrollPos must be updated before this, as PaintColumns derives
        // firstColumn from it.
        ScrollWindowEx(wave, -pixels, 0, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
        UpdateWindow(wave);
    }
    AERepaintRuler(slot);
    if (slot == AECurDoc)
        AEPlaceViewFrame(1);
    // The sound has moved under a mouse that may be standing still, so no mouse message would
    // refresh the sample values.
    if (AESampleInfoShown && AEhwndSampleInfo && wave) {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(wave, &p);
        RECT client{};
        GetClientRect(wave, &client);
        if (PtInRect(&client, p))
            AESampleInfoAtColumn(slot, p.x);
    }
}

// Makes room for three ruler labels side by side and the lowest allowed bands. Sample numbers grow
// with the sound, so in that time format the label measured is its frame count.
void AEMinTrackSize(HWND, MINMAXINFO* info, int slot) {
    const AEDocSlot* d = AEDoc(slot);
    if (!info || !d)
        return;
    const int bands = Channels(d) == 1 ? AEDraw.minHeightMono : AEDraw.minHeightStereo;
    info->ptMinTrackSize.y = AEDraw.scrollHeight + 2 * AEDraw.frameHeight + AEDraw.captionHeight + bands;
    char text[64];
    AERulerTimeText(AEPrefs.timeFormat == AE_TIME_SAMPLE ? AEDocFrames(slot) : 0, AEDocRate(slot), text);
    // Six pixels per character serve if the text cannot be measured.
    int textWidth = static_cast<int>(std::strlen(text)) * 6;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, AEDraw.labelFont);
    SIZE size{};
    if (GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size))
        textWidth = size.cx;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    info->ptMinTrackSize.x = AEDraw.labelWidth + 3 * textWidth + 2 * AEDraw.frameWidth + 6;
}

namespace {
void PaintColumns(HDC dc, int slot, const RECT* paint, bool withCaret);
} // namespace

void AEPaintWaveform(HDC dc, int slot, const RECT* paint) {
    PaintColumns(dc, slot, paint, true);
}

namespace {
// The columns of the paint rectangle from the cache, the selection
// inverted, and the caret line when asked for.
void PaintColumns(HDC dc, int slot, const RECT* paint, bool withCaret) {
    AEDocSlot* d = AEDoc(slot);
    const AEBufferRec* b = BufferOf(d);
    if (!d || !b)
        return;
    HWND wave = AEWaveWindow(slot);
    RECT client{};
    GetClientRect(wave, &client);
    if (!b->frames || d->framesPerPixel <= 0) {
        FillRect(dc, paint ? paint : &client, AEDraw.greyBrush);
        return;
    }
    d->firstColumn = d->scrollMax > 0 ? d->scrollPos * d->scrollUnit : 0;
    d->lastColumn = d->firstColumn + d->viewWidth - 1;
    if (AEPeaksNeedRebuild(slot)) {
        // Without a recorded change range the old cache is dropped first; with one, it is passed
        // on to AEBuildPeaks as it stands.
        if (d->viewChangedFrom < 0 && d->viewPeaks) {
            GlobalFree(d->viewPeaks);
            d->viewPeaks = nullptr;
        }
        HCURSOR old = SetCursor(AEDraw.waitCursor);
        AEBuildPeaks(slot);
        SetCursor(old);
    }
    if (!d->viewPeaks)
        return;
    // The pointer is valid until GlobalUnlock below, so nothing after that may use peaks.
    const SHORT* peaks = static_cast<const SHORT*>(GlobalLock(d->viewPeaks));
    if (!peaks)
        return;
    const int from = paint ? std::max(0, static_cast<int>(paint->left)) : 0;
    const int to = std::min<int>(paint ? paint->right : client.right, d->viewWidth);
    RECT strip = {from, 0, to, client.bottom};
    FillRect(dc, &strip, AEDraw.greyBrush);
    // Whole columns only: 1050 frames at 100 per pixel give 10, and the area beyond them stays
    // grey.
    const LONGLONG columnsInSound = b->frames / d->framesPerPixel;
    for (int x = from; x < to; ++x) {
        if (d->firstColumn + x >= columnsInSound)
            break;
        DrawColumn(dc, d, slot, x, peaks, client.bottom);
    }
    GlobalUnlock(d->viewPeaks);
    if (b->format.wf.nChannels == 2) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
        MoveToEx(dc, from, 2 * d->halfHeight + 1, nullptr);
        LineTo(dc, to, 2 * d->halfHeight + 1);
        SelectObject(dc, old);
    }
    int selFrom = 0, selTo = 0;
    if (SelectionColumns(d, &selFrom, &selTo)) {
        // Limits the inversion to the columns just redrawn. Those outside are still inverted on
        // screen and would lose their marking.
        selFrom = std::max(selFrom, from);
        selTo = std::min(selTo, to);
        if (selTo > selFrom)
            PatBlt(dc, selFrom, 0, selTo - selFrom, client.bottom, DSTINVERT);
    }
    if (!withCaret)
        return;
    // Drawn after the inversion, so the line stays red inside a selection.
    const int caret = CaretViewColumn(d);
    if (caret >= from && caret < to) {
        HGDIOBJ old = SelectObject(dc, AEDraw.redPen);
        MoveToEx(dc, caret, 0, nullptr);
        LineTo(dc, caret, client.bottom);
        SelectObject(dc, old);
        d->caretColumn = caret;
    } else if (d->caretColumn >= from && d->caretColumn < to) {
        // The old line was painted over and the caret is no longer in this part, so no column is
        // left to erase.
        d->caretColumn = -1;
    }
}
} // namespace

// Takes frame positions and inverts the columns between them; a second call with the same range
// undoes the first.
void AEInvertViewRange(int slot, LONGLONG from, LONGLONG to) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d || d->framesPerPixel <= 0)
        return;
    InvertColumns(AEWaveWindow(slot), static_cast<int>(from / d->framesPerPixel - d->firstColumn),
                  static_cast<int>(to / d->framesPerPixel - d->firstColumn));
}

// Removes the line by repainting its single column from the cache, with the selection as selStart
// and selEnd give it at that moment. These therefore have to match the screen when it is called.
void AEEraseCaretLine(int slot, int redrawCues) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || d->caretColumn < 0)
        return;
    const int x = d->caretColumn;
    d->caretColumn = -1;
    RECT column = {x, 0, x + 1, 0};
    HWND wave = AEWaveWindow(slot);
    RECT client{};
    GetClientRect(wave, &client);
    column.bottom = client.bottom;
    HDC dc = GetDC(wave);
    PaintColumns(dc, slot, &column, false);
    ReleaseDC(wave, dc);
    if (redrawCues && d->cueCount > 0)
        AERepaintRuler(slot);
}

// Draws over whatever is there and remembers just one column, so an earlier line has to be erased
// first or it stays on screen.
void AEDrawCaretLine(int slot, int column) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return;
    HWND wave = AEWaveWindow(slot);
    RECT client{};
    GetClientRect(wave, &client);
    column = std::clamp(column, 0, std::max(0, static_cast<int>(client.right) - 1));
    HDC dc = GetDC(wave);
    HGDIOBJ old = SelectObject(dc, AEDraw.redPen);
    MoveToEx(dc, column, 0, nullptr);
    LineTo(dc, column, client.bottom);
    SelectObject(dc, old);
    ReleaseDC(wave, dc);
    d->caretColumn = column;
}

void AERedrawCaret() {
    AEDocSlot* d = AEDoc(AECurDoc);
    if (!d)
        return;
    AEEraseCaretLine(AECurDoc, 0);
    const int column = CaretViewColumn(d);
    // A caret outside the view is not drawn, as AEDrawCaretLine would clamp it to an edge.
    if (column >= 0 && column < d->viewWidth)
        AEDrawCaretLine(AECurDoc, column);
}

void AEInvalidateChanged(int slot) {
    AEDocSlot* d = AEDoc(slot);
    HWND wave = AEWaveWindow(slot);
    if (!d || !wave)
        return;
    // A negative start means the extent of the change is unknown, so the whole view is repainted.
    if (d->viewChangedFrom < 0 || d->framesPerPixel <= 0) {
        InvalidateRect(wave, nullptr, TRUE);
        return;
    }
    int from = d->viewChangedFrom / d->framesPerPixel - d->firstColumn;
    // Rounds up to include a partly changed column: at 100 frames per pixel, frames 250 to 420
    // give columns 2 up to but not including 5.
    int to = (d->viewChangedTo + d->framesPerPixel - 1) / d->framesPerPixel - d->firstColumn;
    if (from >= d->viewWidth) {
        if (d->scrollPos >= d->scrollMax)
            InvalidateRect(wave, nullptr, TRUE);
        return;
    }
    if (to < 0)
        return;
    from = std::max(from, 0);
    to = std::min(to, d->viewWidth);
    // An empty range, with both ends at frame 300, would invalidate nothing, so it is widened from
    // column 3 to the pair 2 and 3.
    if (to <= from) {
        --from;
        ++to;
    }
    RECT r = {from, 0, to, 0};
    RECT client{};
    GetClientRect(wave, &client);
    r.bottom = client.bottom;
    InvalidateRect(wave, &r, TRUE);
}

void AERepaintAfterEdit(int slot) {
    AEInvalidateChanged(slot);
    if (HWND wave = AEWaveWindow(slot))
        UpdateWindow(wave);
    AERepaintRuler(slot);
}

// Runs a drag from button down to button up. During it selStart is the fixed end and selEnd the
// moving one, so selStart may be the larger; button up puts them in order.
void AEViewMouse(HWND wave, UINT message, WPARAM, POINT position, int slot) {
    AEDocSlot* d = AEDoc(slot);
    const AEBufferRec* b = BufferOf(d);
    if (!d || !b || !b->frames || d->framesPerPixel <= 0)
        return;
    const int fpp = d->framesPerPixel;
    const LONG frames = static_cast<LONG>(b->frames);
    int x = position.x;
    switch (message) {
    case WM_LBUTTONDOWN: {
        // Brings the screen up to date first, because inverting works only on pixels that show the
        // current selection.
        PumpPaints();
        // Widened before multiplying, as a column times the zoom may not fit in 32 bits.
        const LONGLONG frame = static_cast<LONGLONG>(x + d->firstColumn) * fpp;
        if (frame >= frames)
            return;
        bool dragEnd = false;
        if (d->selStart >= 0) {
            // Within two columns of an end the press picks that end up again. For a selection of
            // 1000 to 5000 at 100 frames per pixel, frame 1150 is close to the start, so the ends
            // are swapped and 1000 becomes the moving end.
            if (std::abs(frame - d->selStart) <= 2LL * fpp) {
                std::swap(d->selStart, d->selEnd);
                dragEnd = true;
            } else if (std::abs(frame - d->selEnd) <= 2LL * fpp) {
                dragEnd = true;
            }
        }
        if (dragEnd) {
            ShowSelectCursor();
            x = d->selEnd / fpp - d->firstColumn;
        } else {
            int selFrom = 0, selTo = 0;
            // The old marking has to be inverted away while selStart and selEnd still describe it.
            if (SelectionColumns(d, &selFrom, &selTo))
                InvertColumns(wave, selFrom, selTo);
            d->selStart = -1;
            LONG anchor = static_cast<LONG>(frame);
            const int cue = SnapCue(d, x);
            if (cue >= 0) {
                x = d->cuePos[cue] / fpp - d->firstColumn;
                anchor = d->cuePos[cue];
            }
            d->caret = d->selStart = d->selEnd = anchor;
        }
        AEEraseCaretLine(slot, 1);
        AEDrawCaretLine(slot, x);
        // Capture keeps mouse moves coming once the pointer leaves the window, which the scrolling
        // below depends on.
        SetCapture(wave);
        AEDragging = 1;
        gDragX = x;
        gDragY = position.y;
        gAutoScroll = 0;
        AEShowDocStatus(slot);
        break;
    }
    case WM_MOUSEMOVE: {
        if (!AEDragging) {
            if (d->selStart >= 0) {
                const LONGLONG frame = static_cast<LONGLONG>(x + d->firstColumn) * fpp;
                if (std::abs(frame - d->selStart) <= 2LL * fpp || std::abs(frame - d->selEnd) <= 2LL * fpp) {
                    ShowSelectCursor();
                    if (AEStatusShown)
                        AESetStatusHint(AEString(12010));
                } else {
                    RestoreCursor();
                }
            }
            if (AESampleInfoShown && AEhwndSampleInfo && position.x >= 0 && position.x < d->viewWidth)
                AESampleInfoAtColumn(slot, position.x);
            break;
        }
        // Must come before selEnd changes, so that the caret column is repainted with the
        // selection the screen still shows.
        AEEraseCaretLine(slot, 0);
        // One column beyond the last frame's, so that the final column can be included in the
        // marking.
        const int lastColumn = static_cast<int>((frames - 1) / fpp - d->firstColumn + 1);
        x = std::clamp(std::min(x, lastColumn), -1, d->viewWidth + 1);
        LONGLONG end = static_cast<LONGLONG>(d->firstColumn + x) * fpp;
        // Only the strip between the last and the new position changes, whether the selection
        // grows or shrinks.
        InvertColumns(wave, gDragX, x);
        gDragX = x;
        gDragY = position.y;
        const bool outside = position.x < 0 || position.x >= d->viewWidth;
        if (d->scrollMax > 0 && outside) {
            // Outside the view the selection end jumps by a page of frames, in step with the page
            // scroll below.
            const LONGLONG page = static_cast<LONGLONG>(d->pageColumns) * d->scrollUnit * fpp;
            end = std::clamp<LONGLONG>(static_cast<LONGLONG>(d->selEnd) + (position.x < 0 ? -page : page), 0,
                                       frames - 1);
            // Set before scrolling, because the uncovered strip is painted during the scroll and
            // has to show the new selection.
            d->selEnd = static_cast<LONG>(end);
            AEScrollView(GetParent(wave), position.x < 0 ? SB_PAGELEFT : SB_PAGERIGHT, 0);
            PumpPaints();
            gAutoScroll = 1;
            MSG pending;
            // Posts the same move again so that scrolling goes on while the mouse is held still.
            // It stops at either end of the sound and gives way to a real move already waiting.
            if (end > 0 && end < frames - 1 && !PeekMessageA(&pending, wave, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE))
                PostMessageA(wave, WM_MOUSEMOVE, 0, MAKELPARAM(position.x, position.y));
            // The view has moved, so the next strip starts at the edge the mouse is beyond.
            gDragX = position.x < 0 ? 0 : d->viewWidth - 1;
        } else {
            d->selEnd = static_cast<LONG>(std::clamp<LONGLONG>(end, 0, frames));
        }
        if (d->scrollMax == 0)
            d->selEnd = std::min<LONG>(d->selEnd, frames - 1);
        // selEnd may equal the frame count during a drag, but the caret has to stay on an existing
        // frame.
        d->caret = std::max<LONG>(0, std::min<LONG>(d->selEnd, frames - 1));
        AEDrawCaretLine(slot, std::clamp(x, 0, d->viewWidth - 1));
        AEShowDocStatus(slot);
        break;
    }
    case WM_LBUTTONUP: {
        if (!AEDragging)
            break;
        AEDragging = 0;
        ReleaseCapture();
        RestoreCursor();
        const int lastColumn = static_cast<int>((frames - 1) / fpp - d->firstColumn);
        LONG end;
        const int cue = SnapCue(d, x);
        if (cue >= 0) {
            x = d->cuePos[cue] / fpp - d->firstColumn;
            end = d->cuePos[cue];
        } else {
            x = std::max(-1, std::min(x, lastColumn));
            // Reaching the last column selects up to the very last frame. With 1050 frames at 100
            // per pixel, column 10 gives 1049 rather than 1000.
            if (x >= lastColumn)
                end = frames - 1;
            else
                end = static_cast<LONG>(
                    std::clamp<LONGLONG>(static_cast<LONGLONG>(d->firstColumn + x) * fpp, 0, frames - 1));
        }
        InvertColumns(wave, gDragX, x);
        AEEraseCaretLine(slot, 1);
        AEDrawCaretLine(slot, std::clamp(x, 0, d->viewWidth - 1));
        d->selEnd = d->caret = end;
        if (d->selStart > d->selEnd)
            std::swap(d->selStart, d->selEnd);
        // Ends in the same column count as a plain click: 1210 and 1280 at 100 frames per pixel
        // are both in column 12, so the selection is dropped and just the caret remains.
        if (d->selStart == d->selEnd || d->selStart / fpp == d->selEnd / fpp) {
            int selFrom = 0, selTo = 0;
            if (SelectionColumns(d, &selFrom, &selTo))
                InvertColumns(wave, selFrom, selTo);
            d->selStart = -1;
        }
        AEShowDocStatus(slot);
        break;
    }
    case WM_LBUTTONDBLCLK:
        SendMessageA(AEhwndFrame, WM_COMMAND, 2150, 0);
        break;
    case WM_RBUTTONDOWN:
        if (!AEDragging && d->selStart >= 0) {
            // Sent rather than posted, so the cursor is restored after the command has been
            // handled.
            SendMessageA(AEhwndFrame, WM_COMMAND, 2160, 0);
            RestoreCursor();
        }
        break;
    default:
        break;
    }
}

LRESULT CALLBACK AEWaveWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND docWindow = GetParent(hwnd);
    const int slot = AESlotOfWindow(docWindow);
    AEDocSlot* d = AEDoc(slot);
    switch (message) {
    case WM_SIZE:
        // Takes the first size as a starting value; later widths come from AELayoutDocWindow.
        if (d && d->viewWidth == 0) {
            d->viewWidth = LOWORD(lParam);
            d->halfHeight = Channels(d) == 1 ? (HIWORD(lParam) - 1) / 2 : (HIWORD(lParam) - 1) / 4;
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint runs even when there is nothing to draw, because PumpPaints would otherwise
        // find the same WM_PAINT again without end.
        HDC dc = BeginPaint(hwnd, &ps);
        if (d && !IsIconic(docWindow))
            AEPaintWaveform(dc, slot, &ps.rcPaint);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        RECT r{};
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, AEDraw.greyBrush);
        return 1;
    }
    case WM_SETCURSOR:
        // Stops the default handling from putting the class cursor back while the selection cursor
        // is shown.
        if (gSelectCursorShown)
            return TRUE;
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
        // During playback a press sends command 4003 to the frame, and the other mouse messages
        // here are swallowed.
        if (AEPlaying) {
            if (message == WM_LBUTTONDOWN)
                PostMessageA(AEhwndFrame, WM_COMMAND, 4003, 0);
            return 0;
        }
        if (!AERecording && d && d->framesPerPixel > 0 && docWindow == AEhwndActiveChild && slot == AECurDoc) {
            // With the mouse captured, coordinates can be negative; without the cast to short, -5
            // would arrive as 65531.
            POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            AEViewMouse(hwnd, message, wParam, p, slot);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
