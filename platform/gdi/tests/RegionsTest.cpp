/*
 * Checks region behaviour through the GDI calls: how regions combine, which pixels they hold, what
 * bad handles and modes return, and how a region limits or shapes drawing. The combine test is
 * table driven and compares the result pixel by pixel with plain boolean logic. The drawing tests
 * paint into an in-memory kn::Surface through a DC made on it, then read the pixels back.
 * Rectangles are half open, so the right and bottom edges lie outside the region. Each test
 * creates and deletes its own GDI objects.
 */
#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"

namespace {

// A region as a string of its pixels in a small grid, for readable tables.
std::string Picture(HRGN rgn, int w, int h) {
    std::string s;
    // Rows go top to bottom, one text line each, so a failed check prints the shape the way it
    // would look on screen.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            s += PtInRegion(rgn, x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// One row of the table: the two source rectangles, the mode, and the result. The kind is expected
// from both CombineRgn and GetRgnBox, box is the bounding rectangle, and pixels is the exact area.
struct CombineCase {
    int mode;
    RECT a, b;
    int kind;
    RECT box;
    int pixels;
};

class CombineRgnTest : public ::testing::TestWithParam<CombineCase> {};

TEST_P(CombineRgnTest, GivesKindBoxAndPixels) {
    const CombineCase& c = GetParam();
    HRGN a = CreateRectRgnIndirect(&c.a);
    HRGN b = CreateRectRgnIndirect(&c.b);
    // CombineRgn replaces the contents of an existing region and does not create one, so the
    // target starts as an empty region.
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind);
    RECT box;
    EXPECT_EQ(GetRgnBox(d, &box), c.kind);
    EXPECT_TRUE(EqualRect(&box, &c.box))
        << box.left << "," << box.top << "," << box.right << "," << box.bottom;
    int count = 0;
    // The table's shapes lie within 0..15, so sampling -2..23 leaves a margin on each side where a
    // stray pixel would show up.
    for (int y = -2; y < 24; ++y)
        for (int x = -2; x < 24; ++x) {
            bool inA = PtInRect(&c.a, POINT{x, y}), inB = PtInRect(&c.b, POINT{x, y});
            // Works out membership from the two rectangles alone, without using regions. RGN_COPY
            // falls through to the last branch, where b plays no part.
            bool expected = c.mode == RGN_AND    ? inA && inB
                            : c.mode == RGN_OR   ? inA || inB
                            : c.mode == RGN_XOR  ? inA != inB
                            : c.mode == RGN_DIFF ? inA && !inB
                                                 : inA;
            EXPECT_EQ(PtInRegion(d, x, y) != 0, expected) << x << "," << y;
            count += PtInRegion(d, x, y) ? 1 : 0;
        }
    // The count is compared with a number written by hand, which guards against a mistake in the
    // boolean formula above.
    EXPECT_EQ(count, c.pixels);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CombineRgnTest,
    ::testing::Values(
        // Overlapping squares 0..10 and 5..15.
        CombineCase{RGN_AND, {0, 0, 10, 10}, {5, 5, 15, 15}, SIMPLEREGION, {5, 5, 10, 10}, 25},
        CombineCase{RGN_OR, {0, 0, 10, 10}, {5, 5, 15, 15}, COMPLEXREGION, {0, 0, 15, 15}, 175},
        CombineCase{RGN_XOR, {0, 0, 10, 10}, {5, 5, 15, 15}, COMPLEXREGION, {0, 0, 15, 15}, 150},
        CombineCase{RGN_DIFF, {0, 0, 10, 10}, {5, 5, 15, 15}, COMPLEXREGION, {0, 0, 10, 10}, 75},
        CombineCase{RGN_COPY, {0, 0, 10, 10}, {5, 5, 15, 15}, SIMPLEREGION, {0, 0, 10, 10}, 100},
        // Disjoint squares: nothing in common.
        CombineCase{RGN_AND, {0, 0, 4, 4}, {10, 10, 14, 14}, NULLREGION, {0, 0, 0, 0}, 0},
        CombineCase{RGN_DIFF, {0, 0, 4, 4}, {0, 0, 4, 4}, NULLREGION, {0, 0, 0, 0}, 0},
        // Side by side rectangles of the same height merge into one.
        CombineCase{RGN_OR, {0, 0, 5, 5}, {5, 0, 10, 5}, SIMPLEREGION, {0, 0, 10, 5}, 50},
        // Stacked rectangles of the same width merge too.
        CombineCase{RGN_OR, {0, 0, 5, 5}, {0, 5, 5, 9}, SIMPLEREGION, {0, 0, 5, 9}, 45},
        // A hole in the middle.
        CombineCase{RGN_DIFF, {0, 0, 9, 9}, {3, 3, 6, 6}, COMPLEXREGION, {0, 0, 9, 9}, 72}));

// The region 2,3,5,6 holds columns 2..4 and rows 3..5, so (4,5) is its last pixel and one step
// right or down is outside.
TEST(Regions, RectRegionExcludesRightAndBottom) {
    HRGN r = CreateRectRgn(2, 3, 5, 6);
    EXPECT_TRUE(PtInRegion(r, 2, 3));
    EXPECT_TRUE(PtInRegion(r, 4, 5));
    EXPECT_FALSE(PtInRegion(r, 5, 5));
    EXPECT_FALSE(PtInRegion(r, 4, 6));
    // Corners given in any order make the same rectangle.
    HRGN s = CreateRectRgn(5, 6, 2, 3);
    EXPECT_TRUE(EqualRgn(r, s));
    DeleteObject(r);
    DeleteObject(s);
}

TEST(Regions, OffsetSetAndRectIn) {
    HRGN r = CreateRectRgn(0, 0, 4, 4);
    EXPECT_EQ(OffsetRgn(r, 10, 20), SIMPLEREGION);
    RECT box;
    GetRgnBox(r, &box);
    RECT want{10, 20, 14, 24};
    EXPECT_TRUE(EqualRect(&box, &want));
    RECT touching{14, 20, 20, 24}; // shares only the excluded right edge
    EXPECT_FALSE(RectInRegion(r, &touching));
    // Shares exactly one pixel with the region, (13,23), its last column and row.
    RECT overlapping{13, 23, 20, 30};
    EXPECT_TRUE(RectInRegion(r, &overlapping));
    // An empty rectangle turns the same handle into a null region, and the handle still has to be
    // deleted.
    SetRectRgn(r, 0, 0, 0, 0);
    EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
    DeleteObject(r);
}

TEST(Regions, EllipseTouchesItsBoxAndIsSymmetric) {
    HRGN e = CreateEllipticRgn(0, 0, 10, 6);
    RECT box;
    EXPECT_EQ(GetRgnBox(e, &box), COMPLEXREGION);
    RECT want{0, 0, 10, 6};
    EXPECT_TRUE(EqualRect(&box, &want));
    // Ten columns are numbered 0..9 and six rows 0..5, so the mirror of x is 9 - x and the mirror
    // of y is 5 - y.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(PtInRegion(e, x, y) != 0, PtInRegion(e, 9 - x, y) != 0);
            EXPECT_EQ(PtInRegion(e, x, y) != 0, PtInRegion(e, x, 5 - y) != 0);
        }
    // The corner is cut off, while a middle row reaches the left edge of the box.
    EXPECT_FALSE(PtInRegion(e, 0, 0));
    EXPECT_TRUE(PtInRegion(e, 0, 3));
    DeleteObject(e);
}

TEST(Regions, PolygonFillModes) {
    // A five-pointed star: the centre is outside with ALTERNATE and inside
    // with WINDING.
    POINT star[5] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    HRGN alt = CreatePolygonRgn(star, 5, ALTERNATE);
    HRGN wind = CreatePolygonRgn(star, 5, WINDING);
    // The outline goes round the centre twice. An even count is outside for ALTERNATE, and a count
    // other than zero is inside for WINDING. The top arm at (10,3) is enclosed once, so both modes
    // include it.
    EXPECT_FALSE(PtInRegion(alt, 10, 10));
    EXPECT_TRUE(PtInRegion(wind, 10, 10));
    EXPECT_TRUE(PtInRegion(alt, 10, 3));
    EXPECT_TRUE(PtInRegion(wind, 10, 3));
    DeleteObject(alt);
    DeleteObject(wind);
    // A square polygon covers its box like a rectangle.
    POINT sq[4] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
    HRGN p = CreatePolygonRgn(sq, 4, ALTERNATE);
    HRGN r = CreateRectRgn(1, 1, 5, 4);
    EXPECT_TRUE(EqualRgn(p, r)) << Picture(p, 7, 6);
    DeleteObject(p);
    DeleteObject(r);
}

TEST(Regions, BadArgumentsAreErrors) {
    HRGN r = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(CombineRgn(r, r, nullptr, RGN_AND), ERROR);
    // 99 is not a combine mode, so the valid handles do not help.
    EXPECT_EQ(CombineRgn(r, r, r, 99), ERROR);
    EXPECT_EQ(CombineRgn(nullptr, r, r, RGN_OR), ERROR);
    // A stock brush is a real GDI object of the wrong type, so the call has to check the type of
    // the handle as well as its existence.
    EXPECT_EQ(OffsetRgn(reinterpret_cast<HRGN>(GetStockObject(WHITE_BRUSH)), 1, 1), ERROR);
    EXPECT_EQ(CreatePolygonRgn(nullptr, 3, ALTERNATE), nullptr);
    DeleteObject(r);
    EXPECT_EQ(GetRgnBox(r, nullptr), ERROR); // deleted
}

TEST(Regions, ClipRegionLimitsDrawing) {
    auto surface = std::make_shared<kn::Surface>(20, 20, 0);
    HRGN visible = CreateRectRgn(0, 0, 10, 20); // the window layer's visible area
    // Device point (0,0) of this DC is surface pixel (2,3). The visible region is in surface
    // pixels, while a clip region selected later is in device units.
    HDC dc = kn::CreateSurfaceDC(surface, POINT{2, 3}, visible);
    ASSERT_NE(dc, nullptr);
    HRGN clip = CreateRectRgn(0, 0, 5, 5); // device units
    // Moved by the origin, the 5 by 5 clip covers surface columns 2..6 and rows 3..7, wholly
    // inside the visible area.
    EXPECT_EQ(SelectClipRgn(dc, clip), SIMPLEREGION);
    RECT all{-100, -100, 100, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    int white = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (surface->Pixel(x, y) == 0xFFFFFF) {
                ++white;
                EXPECT_TRUE(x >= 2 && x < 7 && y >= 3 && y < 8) << x << "," << y;
            }
    // With each white pixel known to be inside the 5 by 5 square, a count of 25 shows that the
    // square is completely filled.
    EXPECT_EQ(white, 25);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    RECT want{0, 0, 5, 5};
    EXPECT_TRUE(EqualRect(&box, &want));

    // The base clip still holds after the application clip changes.
    EXPECT_EQ(ExcludeClipRect(dc, 1, 1, 3, 3), COMPLEXREGION);
    // A null region removes the application clip, so only the visible area of columns 0..9 limits
    // the next fill.
    SelectClipRgn(dc, nullptr);
    surface->Fill(0);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(surface->Pixel(11, 5), 0u); // outside the visible area
    EXPECT_EQ(surface->Pixel(9, 5), 0xFFFFFFu);
    // Zero means that the DC has no application clip.
    EXPECT_EQ(GetClipRgn(dc, clip), 0);

    // The window moved: the same drawing lands at the new origin.
    kn::SetSurfaceDCOrigin(dc, POINT{0, 0}, nullptr);
    surface->Fill(0);
    // With the old origin this one pixel would have landed at (2,3).
    RECT one{0, 0, 1, 1};
    FillRect(dc, &one, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(surface->Pixel(0, 0), 0xFFFFFFu);
    EXPECT_TRUE(kn::DeleteSurfaceDC(dc));
    DeleteObject(clip);
    DeleteObject(visible);
}

TEST(Regions, FillFrameInvertAndPaint) {
    auto surface = std::make_shared<kn::Surface>(10, 10, 0);
    HDC dc = kn::CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
    HRGN r = CreateRectRgn(1, 1, 6, 6);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    EXPECT_TRUE(FrameRgn(dc, r, red, 1, 1));
    // Pixel gives 0xRRGGBB, whereas RGB() packs red into the low byte, so the two constants for
    // red look different.
    EXPECT_EQ(surface->Pixel(1, 1), 0xFF0000u);
    EXPECT_EQ(surface->Pixel(5, 5), 0xFF0000u);
    // The frame is one pixel thick, so the ring runs along 1 and 5 and the inside stays black.
    EXPECT_EQ(surface->Pixel(2, 2), 0u);
    EXPECT_EQ(surface->Pixel(6, 6), 0u);
    EXPECT_TRUE(InvertRgn(dc, r));
    // Inverting flips each colour bit: red 0xFF0000 becomes 0x00FFFF and black becomes white. A
    // second inversion restores the first colours.
    EXPECT_EQ(surface->Pixel(1, 1), 0x00FFFFu);
    EXPECT_EQ(surface->Pixel(3, 3), 0xFFFFFFu);
    EXPECT_TRUE(InvertRgn(dc, r));
    EXPECT_EQ(surface->Pixel(1, 1), 0xFF0000u);
    EXPECT_TRUE(FillRgn(dc, r, red));
    EXPECT_EQ(surface->Pixel(3, 3), 0xFF0000u);
    DeleteObject(red);
    DeleteObject(r);
    DeleteDC(dc);
}

} // namespace

namespace {
// A DC made without a visible region is clipped to its surface. The size must be taken afresh
// after each Resize: a stale 10 by 10 clip would let drawing run past a 4 by 3 surface, and would
// keep it from reaching the corner of a 20 by 20 one.
TEST(Regions, ClipFollowsASurfaceResizedUnderTheDC) {
    auto surface = std::make_shared<kn::Surface>(10, 10, 0);
    HDC dc = kn::CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
    RECT box;
    GetClipBox(dc, &box);
    EXPECT_EQ(box.right, 10);
    surface->Resize(4, 3);
    RECT all{0, 0, 100, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TextOut(dc, 0, 0, "Wide text", 9);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.bottom, 3);
    surface->Resize(20, 20);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(surface->Pixel(19, 19), 0xFFFFFFu);
    DeleteDC(dc);
}
} // namespace
