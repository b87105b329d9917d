// The frame strip's arithmetic: visible frames, pixel mapping, bar widths,
// ruler ticks, scroll bar geometry and drawn thumbnail sizes.

#include <gtest/gtest.h>

#include "paintapp/dialogs/strip/StripState.h"

namespace {

StripState Make(int frames, int cells, int step, int first = 1, int thumb = 60) {
    StripState s;
    s.firstFrame = first;
    s.frameCount = frames;
    s.cellCount = cells;
    s.step = step;
    s.thumbWidth = thumb;
    s.firstVisible = first;
    s.fnRecalc();
    return s;
}

TEST(StripState, RecalcDerivesTheVisibleFramesAndClampsTheFirst) {
    struct Case {
        int frames, cells, step, first, wantFirst, used, span, lastVisible;
    } cases[] = {
        {100, 15, 1, 100, 86, 15, 15, 100}, // the last page keeps 15 frames in view
        {100, 15, 1, 0, 1, 15, 15, 15},     // before the first frame
        {100, 15, 1, 40, 40, 15, 15, 54},
        {10, 15, 3, 1, 1, 4, 10, 10},       // fewer frames than cells
        {10, 15, 1, 5, 1, 10, 10, 10},
        {1, 9, 30, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        StripState s = Make(c.frames, c.cells, c.step);
        s.firstVisible = c.first;
        s.fnRecalc();
        EXPECT_EQ(s.firstVisible, c.wantFirst) << c.frames << "/" << c.first;
        EXPECT_EQ(s.usedCells, c.used) << c.frames << "/" << c.first;
        EXPECT_EQ(s.visibleSpan, c.span) << c.frames << "/" << c.first;
        EXPECT_EQ(s.lastVisible, c.lastVisible) << c.frames << "/" << c.first;
        EXPECT_EQ(s.lastFrame, c.frames);
        EXPECT_EQ(s.cellSpan, c.cells * c.step);
        EXPECT_EQ(s.lastCovered, s.firstVisible + s.cellSpan - 1);
    }
    // A document that starts at frame 11.
    StripState s = Make(20, 5, 2, 11);
    EXPECT_EQ(s.clampFirst(5), 11);
    EXPECT_EQ(s.clampFirst(30), 21);
    EXPECT_EQ(s.clampFirst(s.lastFrame), s.lastFrame - s.visibleSpan + 1);
}

TEST(StripState, FramesAndPixelsMapBothWays) {
    StripState s = Make(200, 15, 3);
    ASSERT_EQ(s.pitch(), 62);
    EXPECT_EQ(s.xOf(s.firstVisible + 7), 144);
    EXPECT_EQ(s.xOf(s.firstVisible + 6), 124);
    EXPECT_EQ(s.frameAt(-5), 1); // left of the strip: clamped
    EXPECT_EQ(s.frameAt(100000), 200);
    // A frame's own pixels lead back to it wherever a frame is wider than a pixel.
    for (int step : {1, 2, 3, 5, 10, 15, 20, 24, 25, 30}) {
        for (int thumb : {38, 58, 78, 98}) {
            StripState t = Make(500, 9, step, 1, thumb);
            t.firstVisible = 37;
            t.fnRecalc();
            if (t.framePixels() <= 1.0f)
                continue;
            for (int f = t.firstVisible; f <= t.lastVisible; ++f)
                ASSERT_EQ(t.frameAt(t.xOf(f) + 1), f) << "step " << step << " thumb " << thumb;
        }
    }
    // The cell under x: its first frame, inside the visible frames.
    s.firstVisible = 10;
    s.fnRecalc();
    EXPECT_EQ(s.cellFrameAt(0), 10);
    EXPECT_EQ(s.cellFrameAt(61), 10);
    EXPECT_EQ(s.cellFrameAt(62), 13);
    EXPECT_EQ(s.cellFrameAt(62 * 40), s.lastVisible);
}

TEST(StripState, BarWidthFitsTheScreenInWholeCells) {
    StripState s = Make(300, 15, 1);
    EXPECT_EQ(s.widthFor(15), 15 * 62 + 24);
    EXPECT_EQ(s.cellsFor(582), 9);
    EXPECT_EQ(s.cellsFor(10), 1);
    // 640 wide with sizing frames of 4: 9 cells.
    EXPECT_EQ(s.fitWidth(15, 640, 4), 582);
    EXPECT_EQ(s.cellCount, 9);
    EXPECT_EQ(s.cellSpan, 9);
    EXPECT_EQ(s.lastCovered, s.firstVisible + 8);
    // Room enough: the count asked for.
    EXPECT_EQ(s.fitWidth(12, 1920, 4), 12 * 62 + 24);
    EXPECT_EQ(s.cellCount, 12);
}

TEST(StripState, ChildRectanglesFollowTheUsedCells) {
    StripState s = Make(300, 9, 1);
    const StripLayout on = StripLayoutFor(s, 900, true);
    const int a = 9 * 62 + 24;
    EXPECT_EQ(on.ruler.left, 5);
    EXPECT_EQ(on.ruler.right, 5 + a - 6);
    EXPECT_EQ(on.ruler.bottom, 19);
    EXPECT_EQ(on.range.top, 19);
    EXPECT_EQ(on.range.right, 13 + a - 22);
    EXPECT_EQ(on.cues.top, 27);
    EXPECT_EQ(on.cues.bottom, 35);
    EXPECT_EQ(on.strip.top, 35);
    EXPECT_EQ(on.strip.bottom, 35 + 45 + 4);
    EXPECT_EQ(on.scroll.top, 45 + 39);
    EXPECT_EQ(on.scroll.bottom, 45 + 49);
    // Fewer frames than cells: laid out for the used cells only.
    StripState few = Make(4, 9, 1);
    EXPECT_EQ(StripLayoutFor(few, 900, true).strip.right, 13 + 4 * 62 + 24 - 22);
    // No view: the client width.
    EXPECT_EQ(StripLayoutFor(s, 400, false).strip.right, 13 + 396 - 22);
}

TEST(StripState, SubTicksOnlyWhenTheyLieSixPixelsApartAndTwicePerCell) {
    struct Case {
        int step, pitch;
        std::vector<int> ks;
    } cases[] = {
        {1, 62, {}},
        {2, 62, {1}},
        {5, 62, {1, 2, 3, 4}},
        {30, 62, {3, 6, 9, 12, 15, 18, 21, 24, 27}},
        {10, 42, {2, 4, 6, 8}},
        {3, 12, {}}, // every frame 4 pixels: ticks of 2 frames would be one per cell
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripSubTicks(c.step, c.pitch), c.ks) << c.step << "/" << c.pitch;
}

TEST(StripState, ScrollBarThumbMarkerAndPaging) {
    StripState s = Make(100, 15, 1);
    const RECT r{2, 2, 202, 8};
    s.firstVisible = 43;
    s.fnRecalc();
    RECT t = StripThumbRect(s, r, 17);
    EXPECT_EQ(t.right - t.left, 30);
    EXPECT_EQ(t.left, 2 + 84);
    // The last page is right-aligned.
    s.firstVisible = 100;
    s.fnRecalc();
    t = StripThumbRect(s, r, 17);
    EXPECT_EQ(t.right, 202);
    EXPECT_EQ(t.left, 172);
    // Every frame in view: the whole bar.
    StripState all = Make(10, 15, 1);
    t = StripThumbRect(all, r, 17);
    EXPECT_EQ(t.left, 2);
    EXPECT_EQ(t.right, 202);
    // A thumb never narrower than the arrow width.
    StripState many = Make(10000, 9, 1);
    t = StripThumbRect(many, r, 17);
    EXPECT_EQ(t.right - t.left, 17);

    // The marker: at the first frame on the left, at the last right-aligned.
    s.current = 1;
    RECT m = StripMarkerRect(s, r, 17);
    EXPECT_EQ(m.left, 2);
    EXPECT_EQ(m.right, 19);
    s.current = 100;
    m = StripMarkerRect(s, r, 17);
    EXPECT_EQ(m.right, 202);
    s.current = 50;
    m = StripMarkerRect(s, r, 17);
    EXPECT_EQ(m.left, 2 + int(183.0f / 99.0f * 49.0f));

    // Positions to frames: 2 pixels a frame.
    EXPECT_EQ(StripScrollFrameAt(s, 0, 200, false), 1);
    EXPECT_EQ(StripScrollFrameAt(s, 9, 200, false), 5);
    EXPECT_EQ(StripScrollFrameAt(s, 9, 200, true), 6);

    // Paging: by the used cells with Control, else one frame.
    s.firstVisible = 40;
    s.fnRecalc();
    EXPECT_EQ(StripPageLeft(s, true), 25);
    EXPECT_EQ(StripPageLeft(s, false), 39);
    EXPECT_EQ(StripPageRight(s, true), 55);
    EXPECT_EQ(StripPageRight(s, false), 41);
    s.firstVisible = 5;
    s.fnRecalc();
    EXPECT_EQ(StripPageLeft(s, true), 1);
    s.firstVisible = 80;
    s.fnRecalc();
    EXPECT_EQ(StripPageRight(s, true), 86);
}

TEST(StripState, DrawnThumbnailKeepsTheFrameShape) {
    struct Case {
        int fw, fh, cw, ch, tw, th, w, h;
    } cases[] = {
        {720, 576, 60, 45, 56, 45, 56, 45}, // taller than 4:3: narrower cells
        {640, 480, 60, 45, 60, 45, 60, 45}, // 4:3: the box
        {320, 240, 80, 60, 80, 60, 80, 60},
        {1920, 1080, 80, 60, 80, 45, 80, 45},
        {720, 576, 100, 75, 90, 72, 93, 75},
    };
    for (const Case& c : cases) {
        const SIZE d = StripDrawnThumb(c.fw, c.fh, c.cw, c.ch, c.tw, c.th);
        EXPECT_EQ(d.cx, c.w) << c.fw << "x" << c.fh << " in " << c.cw;
        EXPECT_EQ(d.cy, c.h) << c.fw << "x" << c.fh << " in " << c.cw;
    }
    EXPECT_EQ(StripBoxForMode(0).cx, 40);
    EXPECT_EQ(StripBoxForMode(3).cy, 75);
    EXPECT_EQ(StripStepForMode(9), 30);
    EXPECT_EQ(StripStepForMode(7), 24);
}

} // namespace
