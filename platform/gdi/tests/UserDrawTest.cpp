/*
 * Draws through system colours, rectangle fills, edges and frame controls into small in-memory
 * surfaces, then checks single pixels and counts of a colour. Each test builds its own Canvas
 * objects: a call draws through the canvas's DC, and At and Count read the result back from the
 * surface under it. The system colour table is shared state that outlives a test, so the test that
 * changes an entry also puts it back. The edge and control tests take their expected colours from
 * that table through Sys, and so don't depend on particular values.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/gdi/Gdi.h"

namespace {

// Owns the DC and deletes it at the end of the test, so a Canvas must not be copied. The default
// fill differs from the colours the tests expect drawing to leave, which makes an untouched pixel
// recognisable.
struct Canvas {
    std::shared_ptr<kn::Surface> surface;
    HDC dc;
    Canvas(int w, int h, uint32_t fill = 0x123456) {
        surface = std::make_shared<kn::Surface>(w, h, fill);
        dc = kn::CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
    }
    ~Canvas() { DeleteDC(dc); }
    uint32_t At(int x, int y) const { return surface->Pixel(x, y); }
    // Right and bottom are excluded, as in the drawing calls, so RECT{0, y, 16, y + 1} counts
    // exactly one row.
    int Count(uint32_t colour, const RECT& r) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += At(x, y) == colour ? 1 : 0;
        return n;
    }
};

// A COLORREF keeps red in its low byte, a surface pixel keeps blue there: RGB(0, 0, 128) is
// 0x800000 as a COLORREF but 0x000080 as a pixel.
uint32_t Sys(int index) {
    return kn::PixelFromColorref(GetSysColor(index));
}

TEST(SysColors, ClassicTableAndChanges) {
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(128, 128, 128));
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(0, 0, 128));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(DeleteObject(face)); // a stock brush stays usable
    Canvas c(2, 2);
    RECT r{0, 0, 2, 2};
    FillRect(c.dc, &r, face);
    EXPECT_EQ(c.At(1, 1), 0xC0C0C0u);
    // A colour index + 1 works as a brush too.
    FillRect(c.dc, &r, reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1));
    EXPECT_EQ(c.At(0, 0), 0x000080u);
    INT index = COLOR_BTNFACE;
    COLORREF grey = RGB(200, 200, 200);
    EXPECT_TRUE(SetSysColors(1, &index, &grey));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), grey);
    FillRect(c.dc, &r, face);
    EXPECT_EQ(c.At(0, 0), 0xC8C8C8u); // the brush follows its colour
    // The same value the test found at its start, so tests that run later see the classic table
    // again.
    COLORREF back = RGB(192, 192, 192);
    SetSysColors(1, &index, &back);
    // An unknown index gives 0, which is also the colour black; only the null brush tells the two
    // apart.
    EXPECT_EQ(GetSysColor(99), 0u);
    EXPECT_EQ(GetSysColorBrush(99), nullptr);
}

TEST(UserDraw, FillFrameAndInvertRect) {
    Canvas c(8, 8, 0);
    RECT r{1, 1, 5, 4};
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(FrameRect(c.dc, &r, white));
    // The rectangle holds 12 pixels and its interior 2 x 1, which leaves 10 for a border one pixel
    // thick.
    EXPECT_EQ(c.Count(0xFFFFFF, RECT{0, 0, 8, 8}), 10); // 4 x 3 frame
    EXPECT_EQ(c.At(2, 2), 0u);
    // Right is 5 and bottom is 4, both exclusive, so (4, 3) is the last corner pixel inside and
    // (5, 3) is already outside.
    EXPECT_EQ(c.At(4, 3), 0xFFFFFFu);
    EXPECT_EQ(c.At(5, 3), 0u);
    EXPECT_TRUE(InvertRect(c.dc, &r));
    EXPECT_EQ(c.At(2, 2), 0xFFFFFFu);
    EXPECT_EQ(c.At(1, 1), 0u);
    // Zero width is a success that paints nothing, while a missing brush is a failure.
    RECT empty{3, 3, 3, 9};
    EXPECT_TRUE(FillRect(c.dc, &empty, white));
    EXPECT_FALSE(FillRect(c.dc, &r, nullptr));
}

TEST(UserDraw, EdgesTakeTheirColours) {
    Canvas c(10, 10);
    RECT r{0, 0, 10, 10};
    RECT adjusted = r;
    // The raised edge is two rings of one pixel each, so BF_ADJUST moves every side in by 2: 0..10
    // becomes 2..8.
    EXPECT_TRUE(DrawEdge(c.dc, &adjusted, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST));
    RECT inner{2, 2, 8, 8};
    EXPECT_TRUE(EqualRect(&adjusted, &inner));
    EXPECT_EQ(c.At(0, 0), Sys(COLOR_3DLIGHT));
    EXPECT_EQ(c.At(9, 9), Sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(c.At(9, 0), Sys(COLOR_3DDKSHADOW)); // the far corners belong to the dark side
    EXPECT_EQ(c.At(1, 1), Sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(c.At(8, 8), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(c.At(5, 5), Sys(COLOR_BTNFACE));
    // Sunken: shadows at the top left.
    RECT s{0, 0, 10, 10};
    // Drawn over the raised edge on the same canvas, so both rings must be overwritten for these
    // checks to hold.
    DrawEdge(c.dc, &s, EDGE_SUNKEN, BF_RECT);
    EXPECT_EQ(c.At(0, 0), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(c.At(1, 1), Sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(c.At(9, 9), Sys(COLOR_BTNHIGHLIGHT));
    EXPECT_TRUE(EqualRect(&s, &r)); // no BF_ADJUST
    // Only the sides asked for.
    Canvas d(10, 10);
    RECT b{0, 0, 10, 10};
    DrawEdge(d.dc, &b, BDR_SUNKENOUTER, BF_BOTTOM);
    EXPECT_EQ(d.At(5, 9), Sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(d.At(5, 0), 0x123456u);
}

TEST(UserDraw, FrameControls) {
    // A check box shows its mark only when checked.
    Canvas a(13, 13), b(13, 13);
    RECT r{0, 0, 13, 13};
    RECT r2 = r;
    EXPECT_TRUE(DrawFrameControl(a.dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK));
    EXPECT_TRUE(DrawFrameControl(b.dc, &r2, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
    // Leaves out a border of two pixels, so text-coloured pixels counted here can only come from
    // the mark.
    RECT inside{2, 2, 11, 11};
    EXPECT_EQ(a.Count(Sys(COLOR_WINDOWTEXT), inside), 0);
    EXPECT_GT(b.Count(Sys(COLOR_WINDOWTEXT), inside), 8);
    EXPECT_EQ(a.At(6, 6), Sys(COLOR_WINDOW));
    EXPECT_EQ(a.At(0, 0), Sys(COLOR_BTNSHADOW));
    // A radio button has its dot in the middle.
    Canvas radio(13, 13);
    RECT rr{0, 0, 13, 13};
    DrawFrameControl(radio.dc, &rr, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
    EXPECT_EQ(radio.At(6, 6), Sys(COLOR_WINDOWTEXT));
    EXPECT_EQ(radio.At(0, 0), 0x123456u); // corners stay
    // A pushed button differs from a raised one and moves its content.
    Canvas up(20, 20), down(20, 20);
    // Each button needs its own rectangle, because DFCS_ADJUSTRECT writes the content area back
    // into it.
    RECT ru{0, 0, 20, 20}, rd{0, 0, 20, 20};
    DrawFrameControl(up.dc, &ru, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT);
    DrawFrameControl(down.dc, &rd, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED | DFCS_ADJUSTRECT);
    EXPECT_NE(up.At(0, 0), down.At(0, 0));
    EXPECT_EQ(ru.left + 1, rd.left);
    // Scroll arrows point where asked.
    Canvas arrow(16, 16);
    RECT ra{0, 0, 16, 16};
    DrawFrameControl(arrow.dc, &ra, DFC_SCROLL, DFCS_SCROLLUP);
    int topInk = arrow.Count(Sys(COLOR_BTNTEXT), RECT{2, 2, 14, 8});
    int bottomInk = arrow.Count(Sys(COLOR_BTNTEXT), RECT{2, 8, 14, 14});
    EXPECT_GT(topInk + bottomInk, 5);
    // Finds the first and last rows with ink and the widest one. The strict comparison keeps the
    // earliest of equally wide rows, so widestRow equals bottomRow only if the base is wider than
    // every row above it.
    int topRow = -1, bottomRow = -1, widest = 0, widestRow = -1;
    for (int y = 0; y < 16; ++y) {
        int n = arrow.Count(Sys(COLOR_BTNTEXT), RECT{0, y, 16, y + 1});
        if (n && topRow < 0)
            topRow = y;
        if (n)
            bottomRow = y;
        if (n > widest) {
            widest = n;
            widestRow = y;
        }
    }
    EXPECT_EQ(widestRow, bottomRow); // an up arrow is widest at its base
    EXPECT_LT(topRow, bottomRow);
    EXPECT_FALSE(DrawFrameControl(arrow.dc, &ra, 99, 0));
}

} // namespace
