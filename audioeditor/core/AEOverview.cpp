/*
 * Condenses a document's sound into a small cache of lowest and highest sample values for an
 * overview strip, and converts between strip columns, cache entries and frames.
 * AEOverviewLayoutFor comes first, since the column and view-frame functions read the shared AEOv
 * it fills. AEBuildOverviewPeaks then reads the buffer into the slot's cache, which callers reach
 * through the lock and unlock pair. The last functions turn the visible part of the document into
 * a rectangle on the strip, and a moved or resized rectangle back into scroll position, zoom and
 * first column.
 */
#include "audioeditor/core/AEOverview.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEPeaks.h"

int AEPeakCount = 1024 - 16;
AEOverviewLayoutRec AEOv;

// With a client width of 518, 500 columns remain: 100000 frames give 200 frames per column, while
// 300 frames would give 0.6, so the width shrinks to 300 at one frame per column. A client width
// of 18 or less keeps the previous width and ratio.
void AEOverviewLayoutFor(DWORD frames, int clientWidth) {
    AEOv.clientWidth = clientWidth;
    const int w = clientWidth - 18;
    if (w > 0)
        AEOv.width = w;
    if (w <= 0)
        return;
    AEOv.framesPerColumn = static_cast<float>(frames) / static_cast<float>(w);
    if (AEOv.framesPerColumn >= 1.0f) {
        AEOv.scaled = 1;
    } else {
        AEOv.framesPerColumn = 1.0f;
        AEOv.width = static_cast<int>(frames);
        AEOv.scaled = 0;
    }
}

int AEOverviewEntries(DWORD frames) {
    if (!AEOv.scaled)
        return static_cast<int>(std::min<DWORD>(frames, static_cast<DWORD>(AEPeakCount)));
    return static_cast<int>(std::min<LONGLONG>(AEPeakCount, frames));
}

// Rounds down, and entry == entries yields the end of the sound: 10 frames in 4 entries start at
// 0, 2, 5 and 7 and end at 10.
LONGLONG AEOverviewEntryFirst(int entry, DWORD frames, int entries) {
    if (entries <= 0)
        return 0;
    return static_cast<LONGLONG>(entry) * frames / entries;
}

int AEOverviewEntryOf(LONGLONG frame, DWORD frames, int entries) {
    if (entries <= 0 || frames == 0)
        return 0;
    frame = std::clamp<LONGLONG>(frame, 0, static_cast<LONGLONG>(frames) - 1);
    // Exact inverse of AEOverviewEntryFirst, finding the last entry that starts at or before the
    // frame. With 10 frames and 4 entries, frame 2 gives (3 * 4 - 1) / 10 = 1, where a plain 2 * 4
    // / 10 would give 0.
    return static_cast<int>(std::min<LONGLONG>(((frame + 1) * entries - 1) / frames, entries - 1));
}

int AEOverviewColumnEntry(int column, DWORD frames) {
    const int entries = AEOverviewEntries(frames);
    if (!AEOv.scaled || AEOv.width <= 0)
        return std::clamp(column, 0, std::max(entries - 1, 0));
    if (AEOv.width == 1)
        return 0;
    // The first column shows the first entry and the last the last.
    const LONGLONG c = std::clamp(column, 0, AEOv.width - 1);
    return static_cast<int>(c * (entries - 1) / (AEOv.width - 1));
}

// Scales to -11..11. 8-bit samples are unsigned with silence at 128, hence the subtraction.
int AEOverviewOffset(int value, int bits) {
    return bits == 8 ? (value - 128) * 11 / 127 : value * 11 / 32767;
}

const SHORT* AELockOverviewPeaks(int slot) {
    AEDocSlot* d = AEDoc(slot);
    return d && d->ovPeaks ? static_cast<const SHORT*>(GlobalLock(d->ovPeaks)) : nullptr;
}

void AEUnlockOverviewPeaks(int slot) {
    if (AEDocSlot* d = AEDoc(slot))
        if (d->ovPeaks)
            GlobalUnlock(d->ovPeaks);
}

// Rebuilds every entry when ovChangedFrom is -1, else only those touching the changed frames. A
// partial rebuild relies on an unchanged frame count, because entry boundaries move with it.
int AEBuildOverviewPeaks(int slot, int exact) {
    AEDocSlot* d = AEDoc(slot);
    AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    if (!b)
        return 0;
    const SIZE_T bytes = static_cast<SIZE_T>(AEPeakCount) * 4;
    if (!d->ovPeaks) {
        d->ovPeaks = AEGlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (!d->ovPeaks)
            return 0;
        // A new block holds only zeros, so a partial rebuild would leave the other entries flat.
        d->ovChangedFrom = -1;
    }
    const DWORD frames = b->frames;
    const int entries = AEOverviewEntries(frames);
    // A half-updated cache is dropped, and the next build starts with a new block. The block must
    // be unlocked before this runs.
    auto fail = [&]() {
        GlobalFree(d->ovPeaks);
        d->ovPeaks = nullptr;
        return 0;
    };
    SHORT* cache = static_cast<SHORT*>(GlobalLock(d->ovPeaks));
    if (!cache)
        return fail();
    if (frames == 0 || entries == 0) {
        GlobalUnlock(d->ovPeaks);
        d->ovDirty = 0;
        d->ovChangedFrom = -1;
        return 1;
    }
    int first = 0, last = entries - 1;
    if (d->ovChangedFrom >= 0) {
        first = AEOverviewEntryOf(d->ovChangedFrom, frames, entries);
        last = AEOverviewEntryOf(std::max(d->ovChangedTo, d->ovChangedFrom), frames, entries);
    }
    if (!AELockBuffer(d->buffer)) {
        GlobalUnlock(d->ovPeaks);
        return fail();
    }
    const WORD align = b->format.wf.nBlockAlign;
    const WORD channels = b->format.wf.nChannels;
    const bool eight = b->format.wBitsPerSample == 8;
    const DWORD chunk = AE_TRANSFER_BYTES / align;
    std::vector<BYTE> work(AE_TRANSFER_BYTES);
    bool ok = true;
    for (int e = first; e <= last && ok; ++e) {
        const LONGLONG from = AEOverviewEntryFirst(e, frames, entries);
        const LONGLONG to = std::max(from + 1, AEOverviewEntryFirst(e + 1, frames, entries));
        // A long entry is sampled over its first chunk.
        const DWORD n = static_cast<DWORD>(std::min<LONGLONG>(to - from, chunk));
        if (!AEReadAt(d->buffer, static_cast<DWORD>(from), n, work.data())) {
            ok = false;
            break;
        }
        int lo = INT_MAX, hi = INT_MIN;
        // Frame 0 is read in either mode, so lo and hi receive real values. Without exact, an
        // entry of 100 frames looks at 17 of them and may miss a short peak.
        for (DWORD f = 0; f < n; f += exact ? 1 : 6)
            for (WORD c = 0; c < channels; ++c) {
                int v;
                if (eight) {
                    v = work[static_cast<size_t>(f) * align + c];
                } else {
                    const size_t at = static_cast<size_t>(f) * align + 2u * c;
                    v = static_cast<SHORT>(work[at] | (work[at + 1] << 8));
                }
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        // 8-bit values are stored as 0..255; AEOverviewOffset removes the bias.
        cache[2 * e] = static_cast<SHORT>(lo);
        cache[2 * e + 1] = static_cast<SHORT>(hi);
    }
    AEUnlockBuffer(d->buffer);
    GlobalUnlock(d->ovPeaks);
    if (!ok)
        return fail();
    d->ovDirty = 0;
    d->ovChangedFrom = -1;
    return 1;
}

// At 50 frames per pixel, first column 100, view width 600 and 200 frames per strip column, c is
// 25 and l is 175, giving left 29 and right 190. The 9999 rectangle stands for no frame.
RECT AEViewFrameRect(int slot) {
    const AEDocSlot* d = AEDoc(slot);
    const DWORD frames = AEDocFrames(slot);
    if (!d || frames == 0 || d->framesPerPixel <= 0)
        return {9999, 9999, 9999, 9999};
    const double fpc = AEOv.framesPerColumn;
    const int c = static_cast<int>(static_cast<double>(d->framesPerPixel) * d->firstColumn / fpc);
    int l = AEOv.width;
    if (d->framesPerPixel < AEFitZoom(frames, d->viewWidth))
        l = std::min(static_cast<int>(static_cast<double>(d->framesPerPixel) * (d->viewWidth + d->firstColumn) / fpc),
                     AEOv.width);
    const int width = std::min(l - c + 11, AEOv.clientWidth - 4);
    return {c + 4, 0, c + 4 + width, 33};
}

int AEViewFrameScroll(int slot, int oldRight, int newRight) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d || d->framesPerPixel <= 0)
        return 0;
    // A scaled strip's frame ends at clientWidth - 3 when the view reaches the end; going straight
    // to scrollMax avoids a rounding shortfall.
    if (newRight + 3 == AEOv.clientWidth)
        return d->scrollMax;
    const int delta = static_cast<int>(static_cast<double>(newRight - oldRight) * AEOv.framesPerColumn /
                                       d->framesPerPixel / std::max(1, d->scrollUnit));
    return std::clamp(d->scrollPos + delta, 0, d->scrollMax);
}

// Takes the frame's left and right edges and returns 1 when the zoom changed. Edges 29 and 190
// undo the AEViewFrameRect example: 151 * 200 / 600 gives zoom 50, and 25 * 200 / 50 gives first
// column 100.
int AEApplyViewFrameSize(int slot, int a, int b) {
    AEDocSlot* d = AEDoc(slot);
    const DWORD frames = AEDocFrames(slot);
    if (!d || frames == 0 || d->viewWidth <= 0)
        return 0;
    const int oldZoom = d->framesPerPixel, oldPos = d->scrollPos, oldFirst = d->firstColumn;
    const int fit = AEFitZoom(frames, d->viewWidth);
    int zoom = fit;
    if (b - a < AEOv.width + 10) {
        zoom = static_cast<int>(static_cast<double>(b - a - 10) * AEOv.framesPerColumn / d->viewWidth);
        if (zoom <= 0) {
            if (oldZoom == 1)
                return 0;
            zoom = 1;
        }
    }
    zoom = std::min(zoom, fit);
    const int changed = zoom != oldZoom;
    d->framesPerPixel = zoom;
    if (changed) {
        d->viewDirty = 1;
        d->viewChangedFrom = -1;
    }
    if (zoom < fit) {
        // A right edge at the strip's end anchors the view to the end of the sound, unless the
        // left edge is at the start too.
        if (b < AEOv.clientWidth - 4)
            d->firstColumn = std::max(0, static_cast<int>(static_cast<double>(a - 4) * AEOv.framesPerColumn / zoom));
        else
            d->firstColumn = a < 5 ? 0 : static_cast<int>(frames / static_cast<DWORD>(zoom)) - d->viewWidth;
        d->firstColumn = std::max(0, d->firstColumn);
    } else {
        d->firstColumn = 0;
    }
    d->prevFramesPerPixel = oldZoom;
    d->prevScrollPos = oldPos;
    d->prevFirstColumn = oldFirst;
    return changed;
}
