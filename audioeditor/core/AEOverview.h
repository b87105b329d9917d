#pragma once
// The overview bar's arithmetic without its window: the per-document peak
// cache of the whole sound (rebuilt fully or from the first changed entry),
// the bar's column layout, the picture offsets of sample values, and the
// view frame's placement and what moving or resizing it does to the view.

#include "audioeditor/core/AEDoc.h"

// Entries of every peak cache: the screen width less 16 (set at start).
extern int AEPeakCount;

// The bar's layout for the active document.
struct AEOverviewLayoutRec {
    int width = 0;                // picture columns (ovWidth)
    float framesPerColumn = 1.0f; // at least 1
    int scaled = 0;               // 1: the cache spreads its entries over the columns
    int clientWidth = 0;
};
extern AEOverviewLayoutRec AEOv;

// Recomputes the layout for a sound of `frames` frames in a bar of
// clientWidth pixels.
void AEOverviewLayoutFor(DWORD frames, int clientWidth);
// The number of cache entries a sound fills: one per frame when the bar is
// not scaled, else min(AEPeakCount, frames) (a sound shorter than the cache
// never leaves entries unfilled).
int AEOverviewEntries(DWORD frames);
// The first frame of an entry, and the entry that holds a frame.
LONGLONG AEOverviewEntryFirst(int entry, DWORD frames, int entries);
int AEOverviewEntryOf(LONGLONG frame, DWORD frames, int entries);
// The cache entry drawn in a picture column.
int AEOverviewColumnEntry(int column, DWORD frames);
// Builds the slot's cache (allocating it when missing): the whole of it, or
// from the entries of ovChangedFrom .. ovChangedTo. Every frame (exact) or
// every sixth; an entry longer than 65,520 bytes is sampled over its first
// 65,520 bytes. 1 on success; on failure the cache is freed.
int AEBuildOverviewPeaks(int slot, int exact);
// The cache's (min, max) pairs, locked; null without one. Unlock with AEUnlockOverviewPeaks.
const SHORT* AELockOverviewPeaks(int slot);
void AEUnlockOverviewPeaks(int slot);
// Picture offset of a sample value: up to 11 pixels above or below the centre.
int AEOverviewOffset(int value, int bits);

// The view frame's rectangle in bar coordinates for the slot's view (out of
// sight, 9999, when there is nothing to show).
RECT AEViewFrameRect(int slot);
// The scroll position after the frame was dragged so that its right edge
// moved from oldRight to newRight.
int AEViewFrameScroll(int slot, int oldRight, int newRight);
// Applies a frame resized to left a, right b: the new zoom and first
// column; 1 when the zoom changed. The previous zoom, scroll position and
// first column are remembered.
int AEApplyViewFrameSize(int slot, int a, int b);
