/*
 * Draws with GDI calls on surfaces in memory and checks the resulting pixels, along with the state
 * and return values of DCs, pens and brushes. Canvas ties a surface to a DC on it; tests either
 * read single pixels or compare the surface with a copy taken before drawing. XorTwice runs one
 * check over a table of shapes, while the other tests stand alone and build their own canvases.
 * Surface pixels are 0xRRGGBB, whereas RGB() puts red in the lowest byte, so RGB(255, 0, 0) is
 * read back from a surface as 0xFF0000.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/gdi/Gdi.h"

namespace {

// A surface with a varied picture and a DC on it.
struct Canvas {
    std::shared_ptr<kn::Surface> surface;
    HDC dc;
    Canvas(int w, int h, bool noise = true) {
        surface = std::make_shared<kn::Surface>(w, h, 0xFFFFFF);
        // A fixed hash of the position, cut to 24 bits, gives neighbouring pixels unrelated
        // colours and the same picture on each run. The unsigned factor makes the multiplication
        // wrap instead of overflowing. Without noise the surface stays white.
        if (noise)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    surface->SetPixel(
                        x, y, static_cast<uint32_t>((x * 7919 + y * 104729) * 2654435761u) & 0xFFFFFF);
        dc = kn::CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
    }
    // The DC goes first: the surface member is released after this body has run.
    ~Canvas() { DeleteDC(dc); }
    // The box of pixels that differ from `before`.
    RECT Changed(const kn::Surface& before) const {
        // Starts inside out, so the first differing pixel sets all four sides. If nothing differs,
        // the box is returned in this inverted state.
        RECT r{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        for (int y = 0; y < surface->Height(); ++y)
            for (int x = 0; x < surface->Width(); ++x)
                if (surface->Pixel(x, y) != before.Pixel(x, y)) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    // Right and bottom are exclusive, as in GDI rectangles: a last changed pixel
                    // at (6, 8) gives 7 and 9.
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
    // Walks this surface's width and height without comparing sizes, so the other surface should
    // be of the same size.
    bool Same(const kn::Surface& other) const {
        for (int y = 0; y < surface->Height(); ++y)
            for (int x = 0; x < surface->Width(); ++x)
                if (surface->Pixel(x, y) != other.Pixel(x, y))
                    return false;
        return true;
    }
};

std::string Str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// One shape with the mode, pen and brush to draw it with. The draw function is called twice and
// has to draw the same thing both times, so it must not depend on state it changes itself, such as
// the current position.
struct XorCase {
    const char* name;
    int rop2;
    int penStyle;
    int penWidth;
    bool hatchBrush;
    std::function<void(HDC)> draw;
};

class XorTwice : public ::testing::TestWithParam<XorCase> {};

// Relies on modes that undo themselves: (d ^ p) ^ p is d, inverting twice gives d, and so does
// R2_NOTXORPEN applied twice. The second drawing must therefore hit the same pixels with the same
// pen and brush values as the first.
TEST_P(XorTwice, LeavesTheSurfaceAsItWas) {
    const XorCase& c = GetParam();
    Canvas canvas(64, 48);
    // A copy by value, since the canvas's own surface is about to change.
    kn::Surface before = *canvas.surface;
    HPEN pen = CreatePen(c.penStyle, c.penWidth, RGB(200, 30, 90));
    HBRUSH brush =
        c.hatchBrush ? CreateHatchBrush(HS_DIAGCROSS, RGB(10, 200, 40)) : CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ oldPen = SelectObject(canvas.dc, pen);
    HGDIOBJ oldBrush = SelectObject(canvas.dc, brush);
    SetROP2(canvas.dc, c.rop2);
    c.draw(canvas.dc);
    // Without this check a shape that draws nothing would pass the comparison after the second
    // drawing.
    EXPECT_FALSE(canvas.Same(before)) << c.name << " drew nothing";
    c.draw(canvas.dc);
    EXPECT_TRUE(canvas.Same(before)) << c.name;
    // The former objects go back in first, so pen and brush are no longer selected when they are
    // deleted.
    SelectObject(canvas.dc, oldPen);
    SelectObject(canvas.dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// The last point repeats the first to close the polyline. Polygon closes its figure itself, so its
// case passes 5 points instead of 6.
const POINT kZigzag[] = {{3, 3}, {40, 10}, {12, 30}, {60, 44}, {5, 44}, {3, 3}};
// Seven points are 3 * 2 + 1, two Bezier segments that meet at (60, 5). Two control points, at y
// -20 and 80, lie outside the 48-pixel-high canvas.
const POINT kCurve[] = {{2, 40}, {10, -20}, {50, 80}, {60, 5}, {40, 0}, {20, 47}, {3, 3}};

INSTANTIATE_TEST_SUITE_P(
    Shapes, XorTwice,
    ::testing::Values(
        XorCase{"rectangle", R2_XORPEN, PS_SOLID, 1, false, [](HDC dc) { Rectangle(dc, 5, 6, 40, 30); }},
        XorCase{"rectangle not", R2_NOT, PS_SOLID, 1, true, [](HDC dc) { Rectangle(dc, 5, 6, 40, 30); }},
        XorCase{"wide rectangle", R2_NOTXORPEN, PS_SOLID, 5, false, [](HDC dc) { Rectangle(dc, 5, 6, 40, 30); }},
        XorCase{"inside frame", R2_XORPEN, PS_INSIDEFRAME, 7, false, [](HDC dc) { Rectangle(dc, 5, 6, 40, 30); }},
        XorCase{"ellipse", R2_XORPEN, PS_SOLID, 1, false, [](HDC dc) { Ellipse(dc, 3, 4, 61, 45); }},
        XorCase{"wide ellipse", R2_XORPEN, PS_SOLID, 4, true, [](HDC dc) { Ellipse(dc, 3, 4, 61, 45); }},
        XorCase{"dotted polyline", R2_XORPEN, PS_DOT, 1, false, [](HDC dc) { Polyline(dc, kZigzag, 6); }},
        XorCase{"wide polyline", R2_XORPEN, PS_SOLID, 6, false, [](HDC dc) { Polyline(dc, kZigzag, 6); }},
        XorCase{"bezier", R2_XORPEN, PS_SOLID, 1, false, [](HDC dc) { PolyBezier(dc, kCurve, 7); }},
        XorCase{"bezier not", R2_NOT, PS_SOLID, 1, false, [](HDC dc) { PolyBezier(dc, kCurve, 7); }},
        XorCase{"polygon", R2_XORPEN, PS_SOLID, 1, true, [](HDC dc) { Polygon(dc, kZigzag, 5); }},
        XorCase{"pie", R2_XORPEN, PS_SOLID, 1, false, [](HDC dc) { Pie(dc, 4, 4, 60, 44, 60, 10, 4, 40); }},
        XorCase{"round rect", R2_XORPEN, PS_SOLID, 1, false,
                [](HDC dc) { RoundRect(dc, 4, 4, 60, 44, 12, 10); }},
        XorCase{"focus rect", R2_COPYPEN, PS_SOLID, 1, false,
                [](HDC dc) {
                    // DrawFocusRect and InvertRect invert by themselves whatever the DC's mode, so
                    // their cases leave it at R2_COPYPEN.
                    RECT r{3, 3, 50, 40};
                    DrawFocusRect(dc, &r);
                }},
        XorCase{"invert rect", R2_COPYPEN, PS_SOLID, 1, false, [](HDC dc) {
                    RECT r{3, 3, 50, 40};
                    InvertRect(dc, &r);
                }}),
    [](const auto& info) {
        // Test names may not contain spaces, so "wide rectangle" becomes "wide_rectangle". The
        // names in the table must also differ from one another, as the framework refuses
        // duplicates.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

TEST(Drawing, RectangleAndEllipseExcludeRightAndBottom) {
    struct Case {
        const char* what;
        int penStyle;
        int penWidth;
        bool ellipse;
        // Right and bottom exclusive, as Changed returns them.
        RECT expected;
    };
    // Every case draws with 2, 3, 7, 9. A 1-pixel pen ends on column 6 and row 8, so the box is
    // the one given. Without a pen the fill stops one pixel earlier on the right and at the
    // bottom. A 3-pixel pen is centred on the outline and adds one pixel on every side, giving 1,
    // 2, 8, 10, while PS_INSIDEFRAME moves the whole width inside.
    const Case cases[] = {
        {"rectangle", PS_SOLID, 1, false, {2, 3, 7, 9}},
        {"ellipse", PS_SOLID, 1, true, {2, 3, 7, 9}},
        {"rectangle, no pen", PS_NULL, 1, false, {2, 3, 6, 8}},
        {"ellipse, no pen", PS_NULL, 1, true, {2, 3, 6, 8}},
        {"inside frame", PS_INSIDEFRAME, 3, false, {2, 3, 7, 9}},
        {"wide pen", PS_SOLID, 3, false, {1, 2, 8, 10}},
    };
    for (const Case& c : cases) {
        Canvas canvas(16, 16, false);
        kn::Surface before = *canvas.surface;
        HPEN pen = CreatePen(c.penStyle, c.penWidth, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(canvas.dc, pen);
        // Gray differs from the white surface, so the fill shows up in Changed even when there is
        // no pen.
        SelectObject(canvas.dc, GetStockObject(GRAY_BRUSH));
        if (c.ellipse)
            Ellipse(canvas.dc, 2, 3, 7, 9);
        else
            Rectangle(canvas.dc, 2, 3, 7, 9);
        RECT got = canvas.Changed(before);
        EXPECT_TRUE(EqualRect(&got, &c.expected)) << c.what << ": " << Str(got);
        SelectObject(canvas.dc, old);
        DeleteObject(pen);
    }
}

TEST(Drawing, RectangleOutlineAndInterior) {
    Canvas canvas(10, 10, false);
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(canvas.dc, red);
    Rectangle(canvas.dc, 1, 1, 5, 4);
    // A '#' is the black pen, 'r' the red brush and '.' any other colour. The box 1, 1, 5, 4
    // covers columns 1 to 4 and rows 1 to 3, which leaves two interior pixels.
    const char* want[] = {"..........", ".####.....", ".#rr#.....", ".####.....", ".........."};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x) {
            uint32_t p = canvas.surface->Pixel(x, y);
            char got = p == 0 ? '#' : p == 0xFF0000 ? 'r' : '.';
            EXPECT_EQ(got, want[y][x]) << x << "," << y;
        }
    // Takes the red brush out of the DC before it is deleted.
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
}

TEST(Drawing, LineToLeavesItsEndPixel) {
    // Horizontal, vertical, diagonal, flat and steep lines from the origin, and one of no length,
    // which must light nothing.
    const POINT ends[] = {{9, 0}, {9, 9}, {0, 9}, {9, 4}, {4, 9}, {0, 0}, {1, 7}};
    for (POINT e : ends) {
        Canvas canvas(12, 12, false);
        MoveToEx(canvas.dc, 0, 0, nullptr);
        LineTo(canvas.dc, e.x, e.y);
        EXPECT_EQ(canvas.surface->Pixel(e.x, e.y), 0xFFFFFFu) << e.x << "," << e.y;
        // The start pixel is lit unless it is also the end pixel, as in the line of no length.
        if (e.x || e.y) {
            EXPECT_EQ(canvas.surface->Pixel(0, 0), 0u);
        }
        // The pixels lit: exactly max(|dx|, |dy|) of them, connected.
        int lit = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                lit += canvas.surface->Pixel(x, y) == 0 ? 1 : 0;
        // No absolute values are needed, as the lines start at the origin and go right or down:
        // the line to (1, 7) lights 7 pixels.
        EXPECT_EQ(lit, std::max(e.x, e.y));
        POINT pos;
        // The position moves onto the end point although its pixel is not lit, so a following
        // LineTo would start there.
        GetCurrentPositionEx(canvas.dc, &pos);
        EXPECT_EQ(pos.x, e.x);
        EXPECT_EQ(pos.y, e.y);
    }
}

TEST(Drawing, LineLightsTheSamePixelsBothWays) {
    // 35 columns against 13 rows: the steps do not divide evenly, so a rounding that depended on
    // the direction would show.
    Canvas a(40, 40, false), b(40, 40, false);
    MoveToEx(a.dc, 2, 3, nullptr);
    LineTo(a.dc, 37, 16);
    MoveToEx(b.dc, 37, 16, nullptr);
    LineTo(b.dc, 2, 3);
    // Apart from the end pixels, both directions agree.
    EXPECT_EQ(a.surface->Pixel(37, 16), 0xFFFFFFu);
    EXPECT_EQ(b.surface->Pixel(2, 3), 0xFFFFFFu);
    // Each line lacks the pixel the other one started from. Setting both by hand makes the two
    // pictures comparable as a whole.
    a.surface->SetPixel(37, 16, 0);
    b.surface->SetPixel(2, 3, 0);
    EXPECT_TRUE(a.Same(*b.surface));
}

TEST(Drawing, DashedPenLeavesGapsAndOpaqueBackgroundFillsThem) {
    Canvas canvas(40, 3, false);
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    SelectObject(canvas.dc, pen);
    // In transparent mode the gaps leave the surface as it is, which the dots in the string stand
    // for.
    SetBkMode(canvas.dc, TRANSPARENT);
    MoveToEx(canvas.dc, 0, 1, nullptr);
    LineTo(canvas.dc, 12, 1);
    std::string row;
    for (int x = 0; x < 12; ++x)
        row += canvas.surface->Pixel(x, 1) == 0 ? '#' : '.';
    // Three pixels on and three off, two periods in the 12 pixels.
    EXPECT_EQ(row, "###...###...");
    SetBkMode(canvas.dc, OPAQUE);
    SetBkColor(canvas.dc, RGB(0, 0, 255));
    MoveToEx(canvas.dc, 0, 2, nullptr);
    LineTo(canvas.dc, 12, 2);
    // Column 4 lies in the first gap, columns 3 to 5, and now has the background colour. The
    // second line has a row of its own, so the first cannot influence it.
    EXPECT_EQ(canvas.surface->Pixel(4, 2), 0x0000FFu);
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(Drawing, ViewportAndWindowOrigins) {
    Canvas canvas(20, 20, false);
    SetViewportOrgEx(canvas.dc, 5, 5, nullptr);
    SetWindowOrgEx(canvas.dc, 2, 0, nullptr);
    // A logical point becomes a device point by subtracting the window origin and adding the
    // viewport origin: x is 2 - 2 + 5 = 5 and y is 0 - 0 + 5 = 5.
    SetPixel(canvas.dc, 2, 0, RGB(255, 0, 0));
    EXPECT_EQ(canvas.surface->Pixel(5, 5), 0xFF0000u);
    EXPECT_EQ(GetPixel(canvas.dc, 2, 0), RGB(255, 0, 0));
    POINT p{5, 5};
    DPtoLP(canvas.dc, &p, 1);
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 0);
    LPtoDP(canvas.dc, &p, 1);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 5);
    // Moves the viewport origin from (5, 5) to (6, 6), relative to its present value.
    OffsetViewportOrgEx(canvas.dc, 1, 1, nullptr);
    SetPixel(canvas.dc, 2, 0, RGB(0, 255, 0));
    EXPECT_EQ(canvas.surface->Pixel(6, 6), 0x00FF00u);
    // The device origin of a window DC adds on top.
    kn::SetSurfaceDCOrigin(canvas.dc, POINT{3, 0}, nullptr);
    SetPixel(canvas.dc, 2, 0, RGB(0, 0, 255));
    // 2 - 2 + 6 + 3 = 9 across and 0 + 6 + 0 = 6 down.
    EXPECT_EQ(canvas.surface->Pixel(9, 6), 0x0000FFu);
}

TEST(Drawing, SaveAndRestoreDC) {
    Canvas canvas(8, 8, false);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    int level = SaveDC(canvas.dc);
    EXPECT_EQ(level, 1);
    SelectObject(canvas.dc, red);
    SetROP2(canvas.dc, R2_XORPEN);
    SetViewportOrgEx(canvas.dc, 3, 3, nullptr);
    IntersectClipRect(canvas.dc, 0, 0, 1, 1);
    // The second level holds the red pen, R2_XORPEN, the moved viewport and the small clip region;
    // the first holds the defaults.
    EXPECT_EQ(SaveDC(canvas.dc), 2);
    SetROP2(canvas.dc, R2_NOT);
    // A negative number counts back from the latest save, so -1 takes off level 2 and leaves level
    // 1. A positive number, as in the next call, names the level itself.
    EXPECT_TRUE(RestoreDC(canvas.dc, -1));
    EXPECT_EQ(GetROP2(canvas.dc), R2_XORPEN);
    EXPECT_TRUE(RestoreDC(canvas.dc, 1));
    EXPECT_EQ(GetROP2(canvas.dc), R2_COPYPEN);
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    POINT org;
    GetViewportOrgEx(canvas.dc, &org);
    EXPECT_EQ(org.x, 0);
    RECT box;
    EXPECT_EQ(GetClipBox(canvas.dc, &box), SIMPLEREGION);
    // The 1 x 1 clip is gone as well and the box spans the surface again.
    EXPECT_EQ(box.right, 8);
    EXPECT_FALSE(RestoreDC(canvas.dc, 1)); // nothing saved any more
    // Restoring level 1 has put the black pen back, so the red one is not selected here.
    DeleteObject(red);
}

TEST(Drawing, Rop2TruthTable) {
    // Each mode against pen 0b1100 and destination 0b1010 in every channel
    // bit gives the mode's truth table.
    for (int rop = R2_BLACK; rop <= R2_WHITE; ++rop) {
        Canvas canvas(1, 1, false);
        canvas.surface->SetPixel(0, 0, 0x0A0A0A);
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x0C, 0x0C, 0x0C));
        SelectObject(canvas.dc, pen);
        SetROP2(canvas.dc, rop);
        // The line ends before (1, 0), so it lights just the one pixel of the canvas.
        MoveToEx(canvas.dc, 0, 0, nullptr);
        LineTo(canvas.dc, 1, 0);
        uint32_t bits = canvas.surface->Pixel(0, 0) & 0x0F;
        // Bit (p * 2 + d) of (rop - 1) is the result for pen bit p and destination bit d.
        uint32_t expected = 0;
        for (int b = 0; b < 4; ++b) {
            int p = (0x0C >> b) & 1, d = (0x0A >> b) & 1;
            // For R2_XORPEN, which is 7, rop - 1 is 0b0110. The four bits b pair pen and
            // destination as 00, 01, 10 and 11, so they pick table bits 0 to 3 and yield 0b0110,
            // the same as 0b1100 ^ 0b1010.
            expected |= static_cast<uint32_t>(((rop - 1) >> (p * 2 + d)) & 1) << b;
        }
        EXPECT_EQ(bits, expected) << "R2 mode " << rop;
        SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
}

TEST(Drawing, ArcGoesCounterclockwiseByDefault) {
    Canvas canvas(21, 21, false);
    // From the right-hand point to the top point: the upper right quarter.
    Arc(canvas.dc, 0, 0, 21, 21, 20, 10, 10, 0);
    bool upperRight = false, lowerLeft = false;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            if (canvas.surface->Pixel(x, y) == 0) {
                // Each test looks at one corner area, away from the middle column and row where
                // the two arcs meet.
                upperRight |= x > 12 && y < 8;
                lowerLeft |= x < 8 && y > 12;
            }
    EXPECT_TRUE(upperRight);
    EXPECT_FALSE(lowerLeft);
    SetArcDirection(canvas.dc, AD_CLOCKWISE);
    // Wipes the first arc so that the lit pixels belong to the clockwise one. That arc runs the
    // long way from the right to the top, through the bottom and the left.
    canvas.surface->Fill(0xFFFFFF);
    Arc(canvas.dc, 0, 0, 21, 21, 20, 10, 10, 0);
    lowerLeft = false;
    for (int y = 13; y < 21; ++y)
        for (int x = 0; x < 8; ++x)
            lowerLeft |= canvas.surface->Pixel(x, y) == 0;
    EXPECT_TRUE(lowerLeft);
}

TEST(Drawing, ObjectsAndErrors) {
    Canvas canvas(4, 4, false);
    EXPECT_EQ(SelectObject(canvas.dc, nullptr), nullptr);
    EXPECT_FALSE(LineTo(nullptr, 1, 1));
    EXPECT_FALSE(Polyline(canvas.dc, nullptr, 3));
    POINT two[2] = {{0, 0}, {1, 1}};
    EXPECT_FALSE(PolyBezier(canvas.dc, two, 2)); // needs 3n + 1 points
    // 99 is not a pen style, so there is no pen to return.
    EXPECT_EQ(CreatePen(99, 1, 0), nullptr);
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN))); // stock objects stay
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), static_cast<DWORD>(OBJ_PEN));
    // A pen deleted while selected keeps drawing until it is deselected.
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(canvas.dc, red);
    EXPECT_TRUE(DeleteObject(red));
    MoveToEx(canvas.dc, 0, 0, nullptr);
    LineTo(canvas.dc, 2, 0);
    EXPECT_EQ(canvas.surface->Pixel(0, 0), 0xFF0000u);
    LOGPEN lp;
    // For the caller the handle is gone as soon as DeleteObject returns, even though the DC can
    // still draw with the pen.
    EXPECT_EQ(GetObject(red, sizeof lp, &lp), 0);
    HPEN blue = CreatePen(PS_DASH, 1, RGB(0, 0, 255));
    // On success GetObject returns the number of bytes it wrote.
    EXPECT_EQ(GetObject(blue, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
    EXPECT_EQ(lp.lopnColor, RGB(0, 0, 255));
    DeleteObject(blue);
}

TEST(Drawing, DeviceCaps) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    // The answer for a device with more than 8 bits per pixel, in line with 32 bits and no
    // palette.
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), -1);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 0);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHDIB, 0);
    // Compared with the screen surface and not with a fixed number, so the test holds for other
    // screen sizes.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), kn::ScreenSurface()->Width());
    DeleteDC(dc);
}

} // namespace

namespace {
TEST(Drawing, HugeShapesOnlyCostTheirVisiblePart) {
    Canvas canvas(20, 20, false);
    // Stays selected to the end of the test; the filled shapes below are recognised by its black.
    SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
    // The middle of a circle two million pixels wide: all interior.
    EXPECT_TRUE(Ellipse(canvas.dc, -1000000, -1000000, 1000000, 1000000));
    EXPECT_EQ(canvas.surface->Pixel(0, 0), 0u);
    EXPECT_EQ(canvas.surface->Pixel(19, 19), 0u);
    canvas.surface->Fill(0xFFFFFF);
    // The triangle points down. At row 10 it still reaches about 2.5 million pixels to either side
    // of column 0, so (10, 10) is well inside.
    POINT tri[3] = {{-5000000, -5000000}, {5000000, -5000000}, {0, 5000000}};
    EXPECT_TRUE(Polygon(canvas.dc, tri, 3));
    EXPECT_EQ(canvas.surface->Pixel(10, 10), 0u);
    HPEN wide = CreatePen(PS_SOLID, 9, RGB(255, 0, 0));
    SelectObject(canvas.dc, wide);
    MoveToEx(canvas.dc, -3000000, 10, nullptr);
    LineTo(canvas.dc, 3000000, 10);
    EXPECT_EQ(canvas.surface->Pixel(10, 10), 0xFF0000u);
    // A pen millions of pixels wide, with a round join at every corner, as a
    // damaged metafile may ask for: drawn in bounded time and memory.
    canvas.surface->Fill(0xFFFFFF);
    HPEN huge = CreatePen(PS_SOLID, 7000000, RGB(0, 0, 255));
    SelectObject(canvas.dc, huge);
    POINT zigzag[6] = {{0, 0}, {19, 19}, {0, 19}, {19, 0}, {5, 5}, {15, 15}};
    EXPECT_TRUE(Polyline(canvas.dc, zigzag, 6));
    // This corner and the next are points of the zigzag, so the pen must cover them however wide
    // it is.
    EXPECT_EQ(canvas.surface->Pixel(0, 19), 0x0000FFu);
    EXPECT_EQ(canvas.surface->Pixel(19, 0), 0x0000FFu);
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    DeleteObject(wide);
    DeleteObject(huge);
    // A round rectangle as tall.
    canvas.surface->Fill(0xFFFFFF);
    // The sides are 2,000,000,000 long, just below the largest 32-bit signed value of
    // 2,147,483,647.
    EXPECT_TRUE(RoundRect(canvas.dc, -1000000000, -1000000000, 1000000000, 1000000000, 100, 100));
    EXPECT_EQ(canvas.surface->Pixel(10, 10), 0u);
    // Arcs, chords and pies of an ellipse 600 million pixels wide.
    canvas.surface->Fill(0xFFFFFF);
    const int big = 300000000;
    // From the right counterclockwise to the left, the upper half. Its outline passes far away
    // from the surface.
    EXPECT_TRUE(Arc(canvas.dc, -big, -big, big, big, big, 0, -big, 0));
    EXPECT_TRUE(Pie(canvas.dc, -big, -big, big, big, big, 0, -big, 0));
    // The pie's straight edges run along row 0 through the centre at the origin, so row 10 lies
    // below them and keeps its white.
    EXPECT_EQ(canvas.surface->Pixel(10, 10), 0xFFFFFFu) << "the pie is the upper half";
    // From the left counterclockwise to the right: the lower half.
    EXPECT_TRUE(Chord(canvas.dc, -big, -big, big, big, -big, 0, big, 0));
    EXPECT_EQ(canvas.surface->Pixel(10, 10), 0u) << "inside the chord";
    // The ellipse as a path figure, filled.
    canvas.surface->Fill(0xFFFFFF);
    EXPECT_TRUE(BeginPath(canvas.dc));
    // Between BeginPath and EndPath the ellipse is recorded and not drawn; the surface stays white
    // until FillPath.
    EXPECT_TRUE(Ellipse(canvas.dc, -big, -big, big, big));
    EXPECT_TRUE(EndPath(canvas.dc));
    EXPECT_TRUE(FillPath(canvas.dc));
    EXPECT_EQ(canvas.surface->Pixel(10, 10), 0u) << "inside the ellipse";
}
} // namespace

namespace {
// A wide pen's round joins and caps seen through a small surface light the
// same pixels as on a surface that holds the whole stroke: an arc and a
// zigzag drawn on a 240 x 240 surface, and again on 24 x 24 surfaces
// shifted to windows of it (every other tile) where the joins' circles cross
// the edges.
TEST(Drawing, WidePenThroughASmallSurfaceLightsTheSamePixels) {
    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
    // Draws the arc and the zigzag moved by (-ox, -oy), so pixel (x, y) of a small surface
    // corresponds to (ox + x, oy + y) of the large one. A style of 0 selects CreatePen, other
    // values ExtCreatePen.
    auto draw = [&](HDC dc, int ox, int oy, DWORD style, int width) {
        HPEN pen = style ? ExtCreatePen(PS_GEOMETRIC | PS_SOLID | style, width, &lb, 0, nullptr)
                         : CreatePen(PS_SOLID, width, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        Arc(dc, 40 - ox, 50 - oy, 200 - ox, 190 - oy, 200 - ox, 120 - oy, 40 - ox, 130 - oy);
        POINT zigzag[5] = {{30 - ox, 200 - oy}, {90 - ox, 150 - oy}, {95 - ox, 230 - oy},
                           {160 - ox, 170 - oy}, {210 - ox, 215 - oy}};
        Polyline(dc, zigzag, 5);
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    struct Pen {
        DWORD style; // 0: a plain pen
        int width;
    };
    // The square and miter pen is there beside the round ones to take the other kind of caps and
    // joins through the same comparison.
    for (Pen pen : {Pen{0, 41}, Pen{PS_ENDCAP_ROUND | PS_JOIN_ROUND, 61}, Pen{PS_ENDCAP_SQUARE | PS_JOIN_MITER, 33},
                    Pen{0, 121}}) {
        // The widths all differ, so the width alone tells which pen failed.
        SCOPED_TRACE(pen.width);
        Canvas whole(240, 240, false);
        draw(whole.dc, 0, 0, pen.style, pen.width);
        int lit = 0;
        // Rows and columns advance by 48, and odd rows start at 24, like one colour of a
        // chessboard: 25 tiles of 24 x 24 per pen. The last column starts at 216 and ends exactly
        // at 240.
        for (int oy = 0; oy < 240; oy += 48)
            for (int ox = (oy / 48 % 2) * 24; ox < 240; ox += 48) {
                Canvas part(24, 24, false);
                draw(part.dc, ox, oy, pen.style, pen.width);
                int differ = 0;
                POINT at{};
                for (int y = 0; y < 24; ++y)
                    for (int x = 0; x < 24; ++x) {
                        // The increment runs only for a differing pixel, and its old value is 0
                        // just once, so all differences are counted while `at` keeps the first.
                        if (part.surface->Pixel(x, y) != whole.surface->Pixel(ox + x, oy + y) && !differ++)
                            at = POINT{ox + x, oy + y};
                        lit += part.surface->Pixel(x, y) == 0;
                    }
                ASSERT_EQ(differ, 0) << "first at " << at.x << ", " << at.y;
            }
        // Two blank surfaces would also agree. This demands that the tiles really caught part of
        // the stroke.
        EXPECT_GT(lit, 500);
    }
}

// An arc of 4096 points under a pen as wide as the arc (a damaged
// metafile's): every round join's circle crosses the small surface.
TEST(Drawing, WidePenRoundAnArcOnASmallSurface) {
    Canvas canvas(10, 10, false);
    // Half the width is 1500, the arc's radius, so the stroke reaches inward as far as the centre
    // at the origin.
    HPEN pen = CreatePen(PS_SOLID, 3000, RGB(0, 0, 255));
    SelectObject(canvas.dc, pen);
    EXPECT_TRUE(Arc(canvas.dc, -1500, -1500, 1500, 1500, 1500, 0, -1500, 0));
    // The upper half's joins, 1500 pixels wide, all reach the origin's
    // neighbourhood: the whole surface is covered.
    EXPECT_EQ(canvas.surface->Pixel(0, 0), 0x0000FFu);
    // This pixel lies below the upper half, but the arc's right end near (1500, 0) is about 1491
    // pixels away, within the pen's half width.
    EXPECT_EQ(canvas.surface->Pixel(9, 9), 0x0000FFu);
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}
} // namespace

namespace {
TEST(Drawing, GeometricPenCaps) {
    // A horizontal 7-pixel line from x 10 to 30: flat ends stop at the end
    // points (the pixel at 30 lies past the end), square and round ends
    // reach half the width beyond them.
    auto extent = [](DWORD cap) {
        Canvas canvas(60, 20, false);
        LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
        HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | cap, 7, &lb, 0, nullptr);
        EXPECT_NE(pen, nullptr);
        SelectObject(canvas.dc, pen);
        MoveToEx(canvas.dc, 10, 10, nullptr);
        LineTo(canvas.dc, 30, 10);
        SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
        int left = 99, right = -1;
        for (int x = 0; x < 60; ++x)
            if (canvas.surface->Pixel(x, 10) == 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        return std::make_pair(left, right);
    };
    auto flat = extent(PS_ENDCAP_FLAT), square = extent(PS_ENDCAP_SQUARE), round = extent(PS_ENDCAP_ROUND);
    EXPECT_EQ(flat.first, 10);
    EXPECT_EQ(flat.second, 29);
    // The 7-pixel pen reaches 3.5 beyond an end point: 10 - 3.5 = 6.5 makes column 7 the first,
    // and 30 + 3.5 = 33.5 makes column 33 the last. A round cap reaches equally far on the middle
    // row, the one measured.
    EXPECT_EQ(square.first, 7);
    EXPECT_EQ(square.second, 33);
    EXPECT_EQ(round.first, 7);
    EXPECT_EQ(round.second, 33);
    LOGBRUSH lb{BS_SOLID, 0, 0};
    EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &lb, 0, nullptr), nullptr); // cosmetic pens are 1 wide
    EXTLOGPEN elp;
    HPEN alt = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
    // Pens from ExtCreatePen report a type of their own, OBJ_EXTPEN, where those from CreatePen
    // report OBJ_PEN.
    EXPECT_EQ(GetObjectType(alt), static_cast<DWORD>(OBJ_EXTPEN));
    EXPECT_GT(GetObject(alt, sizeof elp, &elp), 0);
    // The style shares its field with the pen's type, caps and joins, so the mask has to single it
    // out.
    EXPECT_EQ(elp.elpPenStyle & PS_STYLE_MASK, static_cast<DWORD>(PS_ALTERNATE));
    DeleteObject(alt);
}
} // namespace
