/*
 * Converts between frame numbers and pixels for the strip and sizes its parts. fnRecalc derives
 * the spans and end frames from the counts, the step and the first visible frame; the mappings,
 * paging and scroll rectangles read those derived fields, so it has to run again after an input
 * changes. The free functions keep no state between calls and work from their arguments alone.
 */
#include "paintapp/dialogs/strip/StripState.h"

#include <algorithm>
#include <cmath>

void StripState::fnRecalc() {
    if (step < 1)
        step = 1;
    if (cellCount < 1)
        cellCount = 1;
    if (frameCount < 1)
        frameCount = 1;
    // The order matters: clampFirst reads lastFrame and visibleSpan. With 100 frames, 15 cells and
    // step 10, cellSpan is 150, visibleSpan 100 and usedCells 10, so lastCovered may pass
    // lastFrame.
    lastFrame = firstFrame + frameCount - 1;
    cellSpan = cellCount * step;
    visibleSpan = std::min(frameCount, cellSpan);
    firstVisible = clampFirst(firstVisible);
    lastCovered = firstVisible + cellSpan - 1;
    usedCells = std::min((frameCount - 1) / step + 1, cellCount);
    lastVisible = std::min(lastFrame, lastCovered);
}

int StripState::clampFirst(int f) const {
    if (f < firstFrame)
        return firstFrame;
    // With frames 1 to 100 and 15 visible, f = 95 would end at 109, so 86 is returned.
    if (lastFrame < visibleSpan + f - 1)
        return lastFrame - visibleSpan + 1;
    return f;
}

int StripState::xOf(int f) const {
    const int s = step < 1 ? 1 : step;
    const int o = f - firstVisible;
    return int(float((o / s) * pitch()) + float(o % s) * framePixels());
}

int StripState::frameAt(int x) const {
    const int s = step < 1 ? 1 : step;
    const float fp = framePixels();
    int f = int(std::fmod(float(x), float(pitch())) / fp) + (x / pitch()) * s + firstVisible;
    // Integer conversion truncates toward zero, so without this x = -1 would give firstVisible
    // instead of the frame before it.
    if (x < 0)
        --f;
    return std::clamp(f, firstFrame, std::max(firstFrame, lastFrame));
}

int StripState::cellFrameAt(int x) const {
    const int f = firstVisible + (x / pitch()) * step;
    return std::clamp(f, firstVisible, std::max(firstVisible, lastVisible));
}

int StripState::cellsFor(int w) const {
    return std::max(1, (w - 24) / pitch());
}

int StripState::fitWidth(int n, int screenWidth, int sizingFrame) {
    int w = widthFor(n);
    const int room = screenWidth - 2 * sizingFrame;
    if (w > room) {
        // A room of 1000 at pitch 62 holds (1000 - 24) / 62 = 15 cells. cellsFor gives at least 1,
        // so a tiny room can still be exceeded.
        n = cellsFor(room);
        w = widthFor(n);
    }
    if (n != cellCount) {
        cellCount = n;
        fnRecalc();
    }
    return w;
}

SIZE StripBoxForMode(int nMode) {
    static const SIZE boxes[kStripSizeModes] = {{40, 30}, {60, 45}, {80, 60}, {100, 75}};
    return boxes[std::clamp(nMode, 0, kStripSizeModes - 1)];
}

int StripStepForMode(int nMode) {
    static const int steps[kStripStepModes] = {1, 2, 3, 5, 10, 15, 20, 24, 25, 30};
    return steps[std::clamp(nMode, 0, kStripStepModes - 1)];
}

std::vector<int> StripSubTicks(int step, int pitch) {
    std::vector<int> ks;
    if (step < 1)
        return ks;
    const float fp = float(pitch) / float(step);
    int j = 1;
    while (j <= step && float(j) * fp < 6.0f)
        ++j;
    // Step 1 stops here, since 1 > 1 / 2 = 0. Step 30 at pitch 62 gives j = 3 and ticks at 3, 6 up
    // to 27.
    if (j > step || j > step / 2)
        return ks;
    for (int k = j; k < step; k += j)
        ks.push_back(k);
    return ks;
}

namespace {
RECT At(int x, int y, int w, int h) {
    return RECT{x, y, x + w, y + h};
}
} // namespace

StripLayout StripLayoutFor(const StripState& s, int cx, bool bActiveView) {
    const int a = bActiveView ? s.widthFor(s.usedCells) : cx - 4;
    StripLayout l;
    l.ruler = At(5, 3, a - 6, 16);
    l.range = At(13, 19, a - 22, 8);
    l.cues = At(13, 27, a - 22, 8);
    l.strip = At(13, 35, a - 22, s.thumbHeight + 4);
    l.scroll = At(13, s.thumbHeight + 39, a - 22, 10);
    return l;
}

RECT StripThumbRect(const StripState& s, const RECT& r, int arrowWidth) {
    const int w = r.right - r.left, n = std::max(1, int(s.frameCount));
    const int d = std::max(arrowWidth, int(float(w) / float(n) * float(s.visibleSpan)));
    // Also keeps the division by n - visibleSpan below from being by zero.
    if (n == s.visibleSpan)
        return r;
    RECT t = r;
    // Pinned to the right edge so that rounding leaves no gap. Elsewhere 300 pixels, 100 frames
    // and 15 visible give a thumb of 45 that moves 255 / 85 = 3 pixels per frame.
    if (s.lastVisible == s.lastFrame)
        t.left = r.right - d;
    else
        t.left = r.left + int(float(w - d) / float(n - s.visibleSpan) * float(s.firstVisible - s.firstFrame));
    t.right = t.left + d;
    return t;
}

RECT StripMarkerRect(const StripState& s, const RECT& r, int arrowWidth) {
    const int w = r.right - r.left, n = std::max(1, int(s.frameCount));
    const int d = std::max(arrowWidth, int(float(w) / float(n)));
    if (n == 1)
        return r;
    RECT m = r;
    if (s.current == s.lastFrame)
        m.left = r.right - d;
    else
        m.left = r.left + int(float(w - d) / float(n - 1) * float(s.current - s.firstFrame));
    m.right = m.left + d;
    return m;
}

int StripScrollFrameAt(const StripState& s, int x, int w, bool bRound) {
    const float ppf = float(w) / float(std::max(1, int(s.frameCount)));
    if (ppf <= 0.0f)
        return s.firstFrame;
    // The result is not clamped to the document. At 3 pixels per frame, x = 2 gives the first
    // frame, or the second with bRound.
    return int((bRound ? float(x) + ppf / 2.0f : float(x)) / ppf) + s.firstFrame;
}

int StripPageLeft(const StripState& s, bool bControl) {
    const int n = bControl ? s.usedCells : 1;
    return s.firstVisible < n + s.firstFrame ? s.firstFrame : s.firstVisible - n;
}

int StripPageRight(const StripState& s, bool bControl) {
    const int n = bControl ? s.usedCells : 1;
    // This can pass the last valid start: from 86 of 100 frames with 15 visible, n = 1 gives 100,
    // which clampFirst brings back to 86.
    return s.lastFrame - n < s.lastCovered ? s.lastFrame - n + 1 : s.firstVisible + n;
}

SIZE StripDrawnThumb(int fw, int fh, int cw, int ch, int tw, int th) {
    if (cw < 1 || ch < 1 || tw < 1 || th < 1)
        return SIZE{cw, ch};
    const double sx = tw == cw ? 1.0 : double(cw) / tw;
    const double sy = th == ch ? 1.0 : double(ch) / th;
    const double scale = std::min(sx, sy);
    // Compares aspect ratios: a 1920 x 1080 frame in a 60 x 45 box with 160 x 90 thumbnails scales
    // by 0.375 to 60 x 33.
    if (std::fabs(double(fw) / cw - double(fh) / ch) > 0.0001)
        return SIZE{int(tw * scale), int(th * scale)};
    return SIZE{cw, ch};
}
