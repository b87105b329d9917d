#pragma once
// The layout record of the frame strip bar and the arithmetic its five
// controls share: which frames the cells show, where a frame lies in
// pixels, how wide the bar is for a number of cells, the ruler's ticks,
// the scroll bar's thumb and marker, and the drawn size of a thumbnail.

#include <cstdint>
#include <vector>

#include "platform/base/Geometry.h"

// The bar keeps the master copy; each control keeps its own copy of the
// same 16 values in this order (64 bytes, handed over by 1035/1036).
struct StripState {
    int32_t current = 1;
    int32_t frameCount = 1;
    int32_t firstFrame = 1;
    int32_t lastFrame = 1;
    int32_t cellCount = 15;
    int32_t cellSpan = 15;
    int32_t firstVisible = 1;
    int32_t lastCovered = 15;
    int32_t usedCells = 1;
    int32_t visibleSpan = 1;
    int32_t lastVisible = 1;
    int32_t thumbWidth = 60;
    int32_t thumbHeight = 45;
    int32_t cellWidth = 60;
    int32_t cellHeight = 45;
    int32_t step = 1;

    int pitch() const { return thumbWidth + 2; }
    float framePixels() const { return float(pitch()) / float(step < 1 ? 1 : step); }

    // The derived fields from frameCount, firstFrame, cellCount, step and
    // firstVisible (firstVisible clamped on the way).
    void fnRecalc();
    // The first visible frame that keeps visibleSpan frames in view.
    int clampFirst(int f) const;
    // The x of frame f's start, relative to the first visible frame.
    int xOf(int f) const;
    // The frame under x, clamped to the document's frames.
    int frameAt(int x) const;
    // The frame of the cell under x, clamped to the visible frames.
    int cellFrameAt(int x) const;

    // The bar's width for n cells, and the cells of a bar w wide.
    int widthFor(int n) const { return n * pitch() + 24; }
    int cellsFor(int w) const;
    // The bar's width for n cells on a screen screenWidth wide with sizing
    // frames f wide: fewer cells when n would not fit. Sets cellCount (and
    // recalculates) when it changes.
    int fitWidth(int n, int screenWidth, int sizingFrame);
};
static_assert(sizeof(StripState) == 64, "the strip's state is handed over as 64 bytes");

// The frame box of each size mode and the frames per cell of each step mode.
constexpr int kStripSizeModes = 4;
constexpr int kStripStepModes = 10;
SIZE StripBoxForMode(int nMode);
int StripStepForMode(int nMode);

// The offsets k (1..step - 1) inside a cell that get a small tick on the
// ruler: multiples of the smallest j whose ticks lie 6 pixels apart, when
// there are at least two of them per cell.
std::vector<int> StripSubTicks(int step, int pitch);

// The rectangles (x, y, width, height as left, top, right, bottom) of the
// ruler, mark range bar, cue mark bar, thumbnail strip and scroll bar for a
// client width cx.
struct StripLayout {
    RECT ruler, range, cues, strip, scroll;
};
StripLayout StripLayoutFor(const StripState& s, int cx, bool bActiveView);

// The scroll bar's thumb and current-frame marker inside its client
// rectangle inset by 2 (r), with arrowWidth the least width.
RECT StripThumbRect(const StripState& s, const RECT& r, int arrowWidth);
RECT StripMarkerRect(const StripState& s, const RECT& r, int arrowWidth);
// The frame at x of the scroll bar (w wide inside r starting at 0).
int StripScrollFrameAt(const StripState& s, int x, int w, bool bRound);
// The first visible frame after a page to the left or right; bControl
// pages by the used cells, else by one frame.
int StripPageLeft(const StripState& s, bool bControl);
int StripPageRight(const StripState& s, bool bControl);

// The drawn thumbnail size for a frame fw x fh in a box cw x ch when the
// document chose thumbnails tw x th: the box itself when the frame has the
// box's shape, else the thumbnail scaled to fit the box.
SIZE StripDrawnThumb(int fw, int fh, int cw, int ch, int tw, int th);
