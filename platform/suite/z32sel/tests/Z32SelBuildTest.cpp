/*
 * Exercises the selection builders with small shapes whose masks can be worked out by hand:
 * ellipse, rectangle, lasso, magic wand, soft edge and similar colours. Helpers turn rows of
 * characters into image buffers and point lists into global memory blocks. A builder writes its
 * result into a SELINFO, and the tests read it back as text rows, raw bytes or a box. One record
 * is often passed through several calls, so the order of the calls within a test matters: a later
 * step combines with, softens or replaces what the earlier one left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32sel/Z32Sel.h"

namespace {

// A mask as rows of '.' (0) and '#' (255); other values as numbers are
// compared through Values().
std::vector<std::string> Rows(const SELINFO& sel) {
    std::vector<std::string> rows;
    // An empty selection gives no rows at all, which differs from a mask full of '.' rows.
    if (!sel.hMask)
        return rows;
    // One byte per pixel with no row padding, so pixel (x, y) is at y * nWidth + x.
    std::vector<BYTE> px(size_t(sel.nWidth * sel.nHeight));
    buf32GetMem(sel.hMask, 0, 0, sel.nWidth, sel.nHeight, px.data());
    for (int y = 0; y < sel.nHeight; ++y) {
        std::string row;
        for (int x = 0; x < sel.nWidth; ++x) {
            BYTE v = px[size_t(y * sel.nWidth + x)];
            // A partly selected pixel becomes '?', so a hard-edged expectation fails if smoothing
            // creeps in.
            row += v == 255 ? '#' : v == 0 ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Raw mask bytes, row by row, for soft masks. Without a mask the result is nWidth * nHeight zeros,
// so an emptied selection with zero size gives an empty vector.
std::vector<BYTE> Values(const SELINFO& sel) {
    std::vector<BYTE> px(size_t(sel.nWidth * sel.nHeight));
    if (sel.hMask)
        buf32GetMem(sel.hMask, 0, 0, sel.nWidth, sel.nHeight, px.data());
    return px;
}

// Owns the mask that the builders leave in the record. The record starts zeroed, so the destructor
// has nothing to free if no builder ran or the selection ended empty. Don't copy it: both copies
// would free the same hMask.
struct Sel : SELINFO {
    Sel() : SELINFO{} {}
    ~Sel() {
        if (hMask)
            buf32Free(hMask);
    }
};

// Packs the points as pairs of 32-bit x and y, 8 bytes per point, whatever the width of the POINT
// fields. The caller frees the block with GlobalFree; the builders are given the point count
// separately.
HGLOBAL Points(const std::vector<POINT>& pts, int nExtraBytes = 0) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, pts.size() * 8 + size_t(nExtraBytes));
    auto* p = static_cast<int32_t*>(GlobalLock(h));
    for (size_t i = 0; i < pts.size(); ++i) {
        p[2 * i] = int32_t(pts[i].x);
        p[2 * i + 1] = int32_t(pts[i].y);
    }
    GlobalUnlock(h);
    return h;
}

// A 24-bit picture drawn from rows of letters, each letter a colour.
HBUF32 Picture(const std::vector<std::string>& rows) {
    auto colour = [](char c) -> COLORREF {
        switch (c) {
        case 'r': return RGB(200, 0, 0);
        case 'b': return RGB(0, 0, 200);
        case 's': return RGB(210, 0, 0); // red, 10 off in one channel
        default: return RGB(255, 255, 255);
        }
    };
    // The width comes from the first row, so rows must be non-empty and all of one length;
    // otherwise the packed bytes no longer match w x h.
    const int w = int(rows[0].size()), h = int(rows.size());
    std::vector<BYTE> px;
    for (const std::string& row : rows)
        for (char c : row) {
            COLORREF cr = colour(c);
            // Three bytes per pixel in the order red, green, blue, again without row padding.
            px.push_back(GetRValue(cr));
            px.push_back(GetGValue(cr));
            px.push_back(GetBValue(cr));
        }
    HBUF32 hb = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion returns void and can't be used in a
    // function that returns a handle. The caller frees the buffer.
    EXPECT_TRUE(buf32Alloc(&hb, 24, w, h, 0, nullptr));
    buf32MergeMem(hb, 0, 0, px.data(), w, h);
    return hb;
}

// An 8-bit buffer with 255 for '#' and 0 for any other character. It serves as the layer mask,
// where nonzero means painted. The caller frees it.
HBUF32 Mask8(const std::vector<std::string>& rows) {
    const int w = int(rows[0].size()), h = int(rows.size());
    std::vector<BYTE> px;
    for (const std::string& row : rows)
        for (char c : row)
            px.push_back(c == '#' ? 255 : 0);
    HBUF32 hb = nullptr;
    EXPECT_TRUE(buf32Alloc(&hb, 8, w, h, 0, nullptr));
    buf32MergeMem(hb, 0, 0, px.data(), w, h);
    return hb;
}

// Right and bottom are exclusive: x 10 with width 5 gives right 15.
RECT Box(const SELINFO& s) { return RECT{s.x, s.y, s.x + s.nWidth, s.y + s.nHeight}; }

// RECT has no equality operator, so the sides are compared one by one.
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Z32SelBuild, EllipseIsTheInscribedShapeByPixelCentres) {
    Sel sel;
    RECT r{10, 20, 15, 23};
    ASSERT_TRUE(sel32EllipseMakeMask(&sel, 1, 0, &r, 0));
    // The corner pixel's centre lies 2 of 2.5 across and 1 of 1.5 down from the middle: 0.64 +
    // 0.44 = 1.08, just outside. Its neighbour gives 0.16 + 0.44 = 0.60, inside.
    EXPECT_EQ(Rows(sel), (std::vector<std::string>{".###.", "#####", ".###."}));
    EXPECT_TRUE(Same(Box(sel), r));
    EXPECT_TRUE(Same(sel.rcBounds, r));
    EXPECT_EQ(sel.nShape, SEL32_SHAPE_ELLIPSE);

    // Smooth: a single pixel's 4 x 4 samples, 12 of them inside the circle.
    RECT one{0, 0, 1, 1};
    // The same record is used again: combine mode 0 replaces the earlier ellipse.
    ASSERT_TRUE(sel32EllipseMakeMask(&sel, 1, 0, &one, 1));
    EXPECT_EQ(Values(sel), std::vector<BYTE>{191}); // (12 x 255 + 8) / 16

    // A smooth large circle keeps its inside full and its corners empty.
    RECT big{0, 0, 40, 40};
    ASSERT_TRUE(sel32EllipseMakeMask(&sel, 1, 0, &big, 1));
    std::vector<BYTE> v = Values(sel);
    EXPECT_EQ(v[20 * 40 + 20], 255);
    EXPECT_EQ(v[0], 0);
    int partial = 0;
    for (BYTE b : v)
        partial += b != 0 && b != 255;
    EXPECT_GT(partial, 40); // the rim is soft all round
}

// The third argument is the combine mode: 0 replaces, 1 adds and 2 subtracts. Each step here
// starts from the selection the previous one left.
TEST(Z32SelBuild, CombiningAddsSubtractsAndEmptiesTheSelection) {
    Sel sel;
    RECT a{0, 0, 2, 2}, b{3, 1, 4, 3};
    ASSERT_TRUE(sel32RectMakeMask(&sel, 1, 0, &a));
    ASSERT_TRUE(sel32RectMakeMask(&sel, 1, 1, &b));
    // The box grows to the union of both rectangles, 4 x 3, and the pixels that neither covers
    // stay empty.
    EXPECT_EQ(Rows(sel), (std::vector<std::string>{"##..", "##.#", "...#"}));
    EXPECT_TRUE(Same(Box(sel), (RECT{0, 0, 4, 3})));
    EXPECT_EQ(sel.nShape, SEL32_SHAPE_OTHER);

    // Subtracting the left square leaves the right bar, cut to its pixels;
    // the paint rectangle still covers what was there.
    ASSERT_TRUE(sel32RectMakeMask(&sel, 1, 2, &a));
    EXPECT_EQ(Rows(sel), (std::vector<std::string>{"#", "#"}));
    EXPECT_TRUE(Same(Box(sel), b));
    EXPECT_TRUE(Same(sel.rcSecond, (RECT{0, 0, 4, 3})));

    // Subtracting everything frees the mask and still succeeds.
    RECT all{0, 0, 10, 10};
    ASSERT_TRUE(sel32EllipseMakeMask(&sel, 1, 2, &all, 0));
    EXPECT_EQ(sel.hMask, nullptr);
    EXPECT_EQ(sel.nWidth, 0);
    // The selection is now empty, so rcSecond holds the box it had just before the call.
    EXPECT_TRUE(Same(sel.rcSecond, b));

    // Adding to nothing is a plain new shape.
    ASSERT_TRUE(sel32RectMakeMask(&sel, 1, 1, &b));
    EXPECT_EQ(Rows(sel), (std::vector<std::string>{"#", "#"}));
}

TEST(Z32SelBuild, LassoFillsEvenOddWithItsOutline) {
    // Bounds are exclusive on the right and bottom while the outline includes its end points, so a
    // triangle reaching x = 4 needs a right bound of 5. In the ring, the second lap makes the
    // inside even and so empty, and just the outline remains. In the cut case the square ends at y
    // = 6, so the row for y = 7 is blank but still kept.
    struct Case {
        const char* name;
        std::vector<POINT> pts;
        RECT bounds;
        std::vector<std::string> want;
    } cases[] = {
        {"triangle", {{0, 0}, {4, 0}, {0, 4}}, {0, 0, 5, 5}, {"#####", "####.", "###..", "##...", "#...."}},
        {"square closed twice round is a ring",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 4}},
         {0, 0, 5, 5},
         {"#####", "#...#", "#...#", "#...#", "#####"}},
        {"cut to the bounds", {{2, 2}, {6, 2}, {6, 6}, {2, 6}}, {3, 3, 5, 8}, {"##", "##", "##", "##", ".."}},
        {"two points are a line", {{1, 1}, {3, 1}}, {1, 1, 4, 2}, {"###"}},
    };
    for (const Case& c : cases) {
        Sel sel;
        HGLOBAL h = Points(c.pts);
        ASSERT_TRUE(sel32LassoMakeMask(&sel, 1, 0, 0, h, int(c.pts.size()), c.bounds, 0, 0, 1, 0)) << c.name;
        // The block stays the caller's and can go as soon as the mask is built.
        GlobalFree(h);
        EXPECT_TRUE(Same(Box(sel), c.bounds)) << c.name; // a replace keeps the bounds it was given
        EXPECT_EQ(Rows(sel), c.want) << c.name;
        EXPECT_EQ(sel.nShape, SEL32_SHAPE_LASSO) << c.name;
    }
}

TEST(Z32SelBuild, SmoothLassoSpreadsOverTheGrownBounds) {
    Sel sel;
    HGLOBAL h = Points({{2, 2}});
    ASSERT_TRUE(sel32LassoMakeMask(&sel, 1, 0, 1, h, 1, RECT{1, 1, 4, 4}, 2, 2, 1, 0));
    GlobalFree(h);
    // One selected pixel spread over a 3 x 3 window: 259 / 9 rounds down to 28 in all nine places.
    EXPECT_EQ(Values(sel), std::vector<BYTE>(9, 28)); // (255 + 4) / 9
}

TEST(Z32SelBuild, BadPointListsAndRectanglesFail) {
    Sel sel;
    // Three points would need 24 bytes, so the count has to be checked against the size of the
    // block.
    HGLOBAL shortBlock = GlobalAlloc(GMEM_MOVEABLE, 12); // 1.5 points for a count of 3
    // Clears any earlier error, so the code read below comes from this call.
    c32ResetDLLErrInfo();
    EXPECT_FALSE(sel32LassoMakeMask(&sel, 1, 0, 0, shortBlock, 3, RECT{0, 0, 4, 4}, 0, 0, 1, 0));
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 3200);
    GlobalFree(shortBlock);
    HGLOBAL h = Points({{0, 0}, {3, 3}});
    // The block is valid from here on; a count of zero, a bounds rectangle without width and one
    // 100000 wide are each refused on their own account.
    EXPECT_FALSE(sel32LassoMakeMask(&sel, 1, 0, 0, h, 0, RECT{0, 0, 4, 4}, 0, 0, 1, 0));
    EXPECT_FALSE(sel32LassoMakeMask(&sel, 1, 0, 0, h, 2, RECT{0, 0, 0, 4}, 0, 0, 1, 0));
    EXPECT_FALSE(sel32LassoMakeMask(&sel, 1, 0, 0, h, 2, RECT{0, 0, 100000, 4}, 0, 0, 1, 0));
    GlobalFree(h);
    // The width is 4,000,000,000, more than a signed 32-bit int holds, so a plain right - left
    // would overflow.
    RECT huge{-2000000000, 0, 2000000000, 10};
    EXPECT_FALSE(sel32EllipseMakeMask(&sel, 1, 0, &huge, 0));
    EXPECT_EQ(sel.hMask, nullptr); // the record is untouched
}

TEST(Z32SelBuild, MagicWandFloodsFourConnectedWithinTheTolerance) {
    HBUF32 pic = Picture({"rrrbbb", "rrrbrb", "rrsbbb", "bbbrbb"});
    // Each case replaces an empty selection, and the box is cut to the pixels found. Two seeds
    // give the union of their regions: the island at (4, 1) widens the box to 5 columns, though
    // column 3 stays empty.
    struct Case {
        const char* name;
        std::vector<POINT> seeds;
        int mode, tolerance;
        RECT box;
        std::vector<std::string> want;
    } cases[] = {
        // The 's' pixel differs by 10 in red; the lone 'r' at (4, 1) and the
        // diagonal 'r' at (3, 3) are not 4-connected to the left region.
        {"tolerance 0", {{0, 0}}, 0, 0, {0, 0, 3, 3}, {"###", "###", "##."}},
        {"tolerance 9", {{1, 1}}, 0, 9, {0, 0, 3, 3}, {"###", "###", "##."}},
        {"tolerance 10", {{1, 1}}, 0, 10, {0, 0, 3, 3}, {"###", "###", "###"}},
        {"a second seed", {{0, 0}, {4, 1}}, 0, 0, {0, 0, 5, 3}, {"###..", "###.#", "##..."}},
        {"seed on the island", {{4, 1}}, 0, 0, {4, 1, 5, 2}, {"#"}},
        // The path from (0, 0) to (2, 2) passes r and s: red 200..210.
        {"path colours", {{0, 0}, {2, 2}}, 1, 0, {0, 0, 3, 3}, {"###", "###", "###"}},
    };
    for (const Case& c : cases) {
        Sel sel;
        HGLOBAL h = Points(c.seeds);
        ASSERT_TRUE(sel32MagicWandMakeMask(&sel, 1, 0, h, int(c.seeds.size()), RECT{}, 0, 0, c.mode, 0, c.tolerance,
                                           0, pic, 0, 0))
            << c.name;
        GlobalFree(h);
        EXPECT_TRUE(Same(Box(sel), c.box)) << c.name;
        EXPECT_EQ(Rows(sel), c.want) << c.name;
        EXPECT_EQ(sel.nShape, SEL32_SHAPE_WAND) << c.name;
    }

    // Only painted pixels: the layer mask cuts the red region, and a seed on
    // an unpainted pixel selects nothing.
    HBUF32 layer = Mask8({"##....", "#.....", "......", "......"});
    Sel sel;
    HGLOBAL h = Points({{0, 0}});
    ASSERT_TRUE(sel32MagicWandMakeMaskEx(&sel, 1, 0, h, 1, RECT{}, 0, 0, 0, 0, 0, 0, pic, layer, 0, 0));
    EXPECT_EQ(Rows(sel), (std::vector<std::string>{"##", "#."}));
    GlobalFree(h);
    h = Points({{2, 2}});
    ASSERT_TRUE(sel32MagicWandMakeMaskEx(&sel, 1, 0, h, 1, RECT{}, 0, 0, 0, 0, 0, 0, pic, layer, 0, 0));
    // Finding nothing counts as success, and in replace mode it also drops the mask from the
    // previous call.
    EXPECT_EQ(sel.hMask, nullptr);
    // A layer mask of another size is refused.
    HBUF32 small = Mask8({"#"});
    EXPECT_FALSE(sel32MagicWandMakeMaskEx(&sel, 1, 0, h, 1, RECT{}, 0, 0, 0, 0, 0, 0, pic, small, 0, 0));
    GlobalFree(h);
    buf32Free(small);
    buf32Free(layer);
    buf32Free(pic);
}

TEST(Z32SelBuild, MagicWandOnAnEightBitSourceTakesEveryPaintedPixel) {
    // The object form: the layer mask is the source, the click set to 255,
    // tolerance 254.
    HBUF32 src = nullptr;
    // From a seed of 255, tolerance 254 accepts 1 to 255 and leaves out just 0. The 30 and 40 in
    // the last row would match, but a row of zeros cuts them off from the seed.
    const std::vector<BYTE> px = {255, 1, 0, 0, 0, 0, 0, 30, 40};
    ASSERT_TRUE(buf32Alloc(&src, 8, 3, 3, 0, nullptr));
    buf32MergeMem(src, 0, 0, px.data(), 3, 3);
    Sel sel;
    HGLOBAL h = Points({{0, 0}});
    ASSERT_TRUE(sel32MagicWandMakeMask(&sel, 1, 0, h, 1, RECT{}, 0, 0, 0, 0, 254, 0, src, 0, 0));
    EXPECT_EQ(Rows(sel), (std::vector<std::string>{"##"}));
    GlobalFree(h);
    buf32Free(src);
}

// Adding takes the union, replacing takes the new rectangle, and subtracting keeps the old bounds,
// since taking pixels away can't extend them.
TEST(Z32SelBuild, SelectBoundsFollowTheCombineMode) {
    struct Case {
        int combine;
        RECT add, want;
    } cases[] = {
        {1, {8, 8, 12, 12}, {0, 0, 12, 12}},
        {0, {8, 8, 12, 12}, {8, 8, 12, 12}},
        {2, {8, 8, 12, 12}, {0, 0, 10, 10}},
        {1, {8, 8, 8, 12}, {0, 0, 10, 10}}, // empty: unchanged
    };
    for (const Case& c : cases) {
        Sel sel;
        sel.rcBounds = RECT{0, 0, 10, 10};
        ASSERT_TRUE(sel32CalcSelectBound(&sel, &c.add, c.combine, 5));
        EXPECT_TRUE(Same(sel.rcBounds, c.want)) << c.combine;
    }
}

// Progress callback that returns nonzero to go on and 0 to stop. It compares against the caller's
// limit without changing it: with 3, the calls reporting 0, 1 and 2 go on and 3 stops the work.
int CountDown(int nDone, int, void* pData) {
    int& left = *static_cast<int*>(pData);
    return nDone < left;
}

TEST(Z32SelBuild, SoftEdgeAveragesOverTheWidthAndCanBeStopped) {
    Sel sel;
    RECT one{5, 5, 6, 6};
    ASSERT_TRUE(sel32RectMakeMask(&sel, 1, 0, &one));
    // Width 0 succeeds and leaves the mask as it was.
    ASSERT_TRUE(sel32SoftEdgeMakeMask(&sel, 1, 0, nullptr, nullptr));
    EXPECT_EQ(Values(sel), std::vector<BYTE>{255});
    ASSERT_TRUE(sel32SoftEdgeMakeMask(&sel, 1, 1, nullptr, nullptr));
    // Width 1 averages over 3 x 3 pixels, so the box grows by one on each side and the single
    // pixel is shared out as 28 to all nine.
    EXPECT_TRUE(Same(Box(sel), (RECT{4, 4, 7, 7})));
    EXPECT_EQ(Values(sel), std::vector<BYTE>(9, 28));

    // A 6 x 1 bar with width 3 (r = 2, windows of 5 x 5): each of the five
    // rows sees the bar once, and column i covers 1, 2, 3, 4, 5, 5, 4 ...
    // bar pixels.
    RECT bar{0, 0, 6, 1};
    ASSERT_TRUE(sel32RectMakeMask(&sel, 1, 0, &bar));
    ASSERT_TRUE(sel32SoftEdgeMakeMask(&sel, 1, 3, nullptr, nullptr));
    // Growing by r = 2 on each side turns 6 x 1 into 10 x 5.
    EXPECT_TRUE(Same(Box(sel), (RECT{-2, -2, 8, 3})));
    std::vector<BYTE> v = Values(sel);
    std::vector<BYTE> row;
    for (int n : {1, 2, 3, 4, 5, 5, 4, 3, 2, 1})
        row.push_back(BYTE((255 * n + 12) / 25));
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(std::vector<BYTE>(v.begin() + y * 10, v.begin() + y * 10 + 10), row) << y;

    EXPECT_FALSE(sel32SoftEdgeMakeMask(&sel, 1, 151, nullptr, nullptr));
    int left = 3;
    // A stopped run must leave the record alone, so the handle and the box are compared with those
    // from before the call.
    HBUF32 before = sel.hMask;
    EXPECT_FALSE(sel32SoftEdgeMakeMask(&sel, 1, 4, CountDown, &left));
    EXPECT_EQ(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 5200);
    EXPECT_EQ(sel.hMask, before);
    EXPECT_TRUE(Same(Box(sel), (RECT{-2, -2, 8, 3})));
}

TEST(Z32SelBuild, SimilarColoursTakeTheRangeUnderTheSelection) {
    // 'w' has no entry of its own in Picture and falls to the default, white.
    HBUF32 pic = Picture({"rrbsw", "bbbbs", "swwwr"});
    struct Case {
        const char* name;
        int tolerance, softness, contiguous;
        std::vector<BYTE> want; // the whole 5 x 3 frame
    } cases[] = {
        {"exact, whole frame", 0, 0, 0, {255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}},
        {"tolerance 10", 10, 0, 0, {255, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 255}},
        {"contiguous", 10, 0, 1, {255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // distance 10 with tolerance 5 and softness 10: 255 x (16 - 10) / 11
        {"softness", 5, 10, 0, {255, 255, 0, 139, 0, 0, 0, 0, 0, 139, 139, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        Sel sel;
        // The selection covers the two red pixels at the top left, so the reference range is the
        // single colour (200, 0, 0). The mask built later replaces this selection.
        RECT r{0, 0, 2, 1};
        ASSERT_TRUE(sel32RectMakeMask(&sel, 1, 0, &r));
        HSEL32SIMILAR h = sel32SimilarInit(pic);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(sel32SimilarMakeMask(h, &sel, c.tolerance, c.softness, c.contiguous, nullptr, nullptr)) << c.name;
        sel32SimilarEnd(h);
        // The result is placed back into the whole 5 x 3 frame at sel.x, sel.y, so cases with
        // different boxes can be compared in the same form.
        std::vector<BYTE> frame(15, 0);
        std::vector<BYTE> v = Values(sel);
        for (int y = 0; y < sel.nHeight; ++y)
            for (int x = 0; x < sel.nWidth; ++x)
                frame[size_t((sel.y + y) * 5 + sel.x + x)] = v[size_t(y * sel.nWidth + x)];
        EXPECT_EQ(frame, c.want) << c.name;
    }

    // With the layer mask only painted pixels take part; a selection over
    // no painted pixel fails.
    HBUF32 layer = Mask8({"#....", ".....", "....#"});
    HSEL32SIMILAR h = sel32SimilarInitEx(pic, layer);
    Sel sel;
    RECT r{0, 0, 1, 1};
    ASSERT_TRUE(sel32RectMakeMask(&sel, 1, 0, &r));
    ASSERT_TRUE(sel32SimilarMakeMask(h, &sel, 0, 0, 0, nullptr, nullptr));
    // Red and painted are just (0, 0) and (4, 2), so the box spans the whole frame. The red at (1,
    // 0) is unpainted and doesn't count.
    EXPECT_TRUE(Same(Box(sel), (RECT{0, 0, 5, 3})));
    RECT none{2, 1, 3, 2};
    ASSERT_TRUE(sel32RectMakeMask(&sel, 1, 0, &none));
    // Pixel (2, 1) is unpainted, which leaves no colours to build a range from. Unlike a wand
    // click on an unpainted pixel, this is reported as failure.
    EXPECT_FALSE(sel32SimilarMakeMask(h, &sel, 0, 0, 0, nullptr, nullptr));
    sel32SimilarEnd(h);
    buf32Free(layer);
    buf32Free(pic);
}

} // namespace
