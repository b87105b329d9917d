// The face of an icon button: edge, centred cell, pushed offset and focus.

#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "platform/suite/z32comm/IconButtons.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"

namespace {

// A drawing surface for one test: the destructor puts the old bitmap back before deleting its own,
// since a bitmap still selected into a device context cannot be deleted.
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Canvas(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        // A new memory context starts with a monochrome bitmap of one pixel, so colours need this
        // 32-bit one.
        bitmap = CreateBitmap(w, h, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// A 4 x 2 strip: a red cell of 2 x 2 at (0, 0) and a blue one at (2, 0).
HBITMAP Strip() {
    // The strip takes its colour format from the screen; made from the fresh memory context it
    // would be monochrome.
    HDC screen = GetDC(nullptr);
    HBITMAP strip = CreateCompatibleBitmap(screen, 4, 2);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, strip);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            SetPixel(dc, x, y, x < 2 ? RGB(255, 0, 0) : RGB(0, 0, 255));
    // Must be selected out here, because a bitmap can be in one device context at a time and
    // DrawIconButton selects it into its own.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return strip;
}

TEST(IconButtonsTest, TheCellIsCentredAndMovesWhilePushed) {
    HBITMAP strip = Strip();
    Canvas canvas(20, 20);
    const RECT client{0, 0, 10, 10};
    const RECT blue{2, 0, 4, 2};
    // The 2 x 2 cell in a 10 x 10 client covers pixels 4 and 5 each way; pushed, it covers 5 and
    // 6. Hence the probes at 4, 5 and 6.
    ASSERT_TRUE(DrawIconButton(canvas.dc, strip, &client, &blue, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 4, 4), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(canvas.dc, 5, 5), RGB(0, 0, 255));
    EXPECT_NE(GetPixel(canvas.dc, 6, 6), RGB(0, 0, 255));
    const COLORREF raisedTopLeft = GetPixel(canvas.dc, 0, 0);
    const COLORREF raisedBottomRight = GetPixel(canvas.dc, 9, 9);
    EXPECT_NE(raisedTopLeft, raisedBottomRight) << "an edge is drawn";

    ASSERT_TRUE(DrawIconButton(canvas.dc, strip, &client, &blue, BST_PUSHED));
    EXPECT_EQ(GetPixel(canvas.dc, 6, 6), RGB(0, 0, 255)) << "one pixel down and right";
    EXPECT_NE(GetPixel(canvas.dc, 4, 4), RGB(0, 0, 255));
    EXPECT_NE(GetPixel(canvas.dc, 0, 0), raisedTopLeft) << "the edge is sunken";

    const RECT red{0, 0, 2, 2};
    ASSERT_TRUE(DrawIconButton(canvas.dc, strip, &client, &red, BST_CHECKED));
    EXPECT_EQ(GetPixel(canvas.dc, 4, 4), RGB(255, 0, 0)) << "checked: sunken but not moved";
    EXPECT_FALSE(DrawIconButton(canvas.dc, strip, nullptr, &red, 0));
    DeleteObject(strip);
}

} // namespace
