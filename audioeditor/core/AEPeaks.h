#pragma once
// The waveform view's arithmetic without its window: the peak cache (the
// minimum and maximum of every column and channel, so that painting never
// reads samples), the fit zoom, the horizontal scroll setup, the zoom
// slider's scale and the document's view after a zoom.

#include "audioeditor/core/AEDoc.h"

// A whole-file cache of more bytes than this is windowed.
#define AE_PEAK_BLOCK 65520

// The smallest zoom at which frames fit width columns: ceil(frames / width),
// at least 1; 0 for a width of 0 or less.
int AEFitZoom(DWORD frames, int width);

// Builds the view's peak cache of the slot, or updates the changed columns
// in place (viewChangedFrom >= 0 and a whole-file cache exists); a cache
// that would pass AE_PEAK_BLOCK bytes becomes a windowed one around the
// visible columns. The exact builders scan every frame of a column (at most
// one chunk of the work block per column); the fast ones every sixth. 1 on
// success; 0 leaves no cache.
int AEBuildPeaksExact(int slot);
int AEBuildPeaksFast(int slot);
int AEBuildPeaksWindowExact(int slot);
int AEBuildPeaksWindowFast(int slot);
// The builder the preferences choose.
int AEBuildPeaks(int slot);
// Entries per column (2 mono, 4 stereo) and a column's entries; null when
// the column is not held.
int AEPeakEntries(int slot);
const SHORT* AEPeakColumn(int slot, int column, const SHORT* peaks);
// The cache must be rebuilt before painting the visible columns.
bool AEPeaksNeedRebuild(int slot);

// Recomputes firstColumn, scrollUnit, scrollMax, scrollPos and pageColumns
// for the slot's zoom and width; 1 when the first column or the position
// changed.
int AEComputeScroll(int slot);

// The zoom slider: thumb x for a zoom (498 to 618) and the zoom of a
// released thumb, over the scale 1 .. fit.
int AEZoomSliderX(int zoom, int fit);
int AEZoomFromSliderX(int x, int fit);

// The zoom arithmetic of the view commands, on the slot's fields only (the
// program re-lays out and repaints afterwards). Each remembers the previous
// zoom, scroll position and first column.
// Applies a zoom through the fit limit: 0 (and a beep asked for in *beep)
// when nothing can change.
int AEApplyZoomLimited(int slot, int zoom, int fit, int* beep);
// The zoom of a selection: (selEnd + viewWidth - selStart) / viewWidth, at least 1.
int AEZoomOfSelection(int slot);
