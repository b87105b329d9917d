// Image buffers drawn into a device context.

#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/zfccomm/ShowImage.h"

namespace {

// An off-screen 32-bit drawing surface that starts out black, so a pixel the code under test
// leaves alone reads back as RGB(0, 0, 0). It owns the device context and the bitmap; old is just
// the handle the context had before and is put back at the end.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Canvas(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height makes the bitmap top-down, with row 0 first in memory.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    ~Canvas() {
        // The bitmap has to leave the context before it is deleted, because GDI does not delete a
        // bitmap that is still selected.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

TEST(ShowImageTest, PixelsLandInTheRectangleFromTheirSourceColumn) {
    // A 4 x 2 image: column x holds red 10 x (x + 1), row y green 100 y.
    HBUF32 buf = nullptr;
    ASSERT_TRUE(buf32Alloc(&buf, 24, 4, 2, 0, nullptr));
    BYTE* mem = nullptr;
    buf32Lock(buf, BUF32_LOCK_READWRITE, reinterpret_cast<void**>(&mem));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // Rows follow each other without padding, 4 * 3 = 12 bytes apiece: pixel (2, 1) starts
            // at (1 * 4 + 2) * 3 = 18. Red comes first in memory.
            BYTE* p = mem + (y * 4 + x) * 3;
            p[0] = static_cast<BYTE>(10 * (x + 1));
            p[1] = static_cast<BYTE>(100 * y);
            p[2] = 7;
        }
    buf32Unlock(buf);

    Canvas canvas(10, 6);
    RECT rc{2, 2, 4, 4}; // a 2 x 2 window onto the image from column 2
    ASSERT_TRUE(zlShowImageBuf(canvas.dc, buf, &rc, 2, 0, nullptr, FALSE, TRUE));
    // The rectangle's left edge shows source column 2, whose red is 10 * (2 + 1) = 30.
    EXPECT_EQ(GetPixel(canvas.dc, 2, 2), RGB(30, 0, 7));
    EXPECT_EQ(GetPixel(canvas.dc, 3, 2), RGB(40, 0, 7));
    EXPECT_EQ(GetPixel(canvas.dc, 2, 3), RGB(30, 100, 7));
    // Right and bottom edges are exclusive: 2 to 4 covers columns 2 and 3.
    EXPECT_EQ(GetPixel(canvas.dc, 4, 2), RGB(0, 0, 0)) << "nothing outside the rectangle";
    EXPECT_EQ(GetPixel(canvas.dc, 1, 2), RGB(0, 0, 0));

    // Stretched: the whole image fills the rectangle.
    RECT big{0, 0, 8, 4};
    ASSERT_TRUE(zlShowImageBuf(canvas.dc, buf, &big, 0, 0, nullptr, TRUE, TRUE));
    // Going from 4 x 2 to 8 x 4 doubles both directions, so corner (7, 3) comes from source pixel
    // (3, 1).
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), RGB(10, 0, 7));
    EXPECT_EQ(GetPixel(canvas.dc, 7, 3), RGB(40, 100, 7));
    buf32Free(buf);
}

TEST(ShowImageTest, IndexedImagesTakeTheirColoursFromThePalette) {
    HBUF32 buf = nullptr;
    const BYTE index = 2;
    // The last argument is the fill: no pixel is written afterwards, yet they read as index 2.
    ASSERT_TRUE(buf32Alloc(&buf, 8, 3, 1, 1, &index));
    // LOGPALETTE already contains one entry, so this leaves room for index 2.
    BYTE raw[sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY)] = {};
    auto* log = reinterpret_cast<LOGPALETTE*>(raw);
    log->palVersion = 0x300;
    log->palNumEntries = 3;
    log->palPalEntry[2] = {12, 34, 56, 0};
    HPALETTE palette = CreatePalette(log);
    Canvas canvas(4, 2);
    RECT rc{0, 0, 3, 1};
    ASSERT_TRUE(zlShowImageBuf(canvas.dc, buf, &rc, 0, 0, palette, FALSE, TRUE));
    EXPECT_EQ(GetPixel(canvas.dc, 1, 0), RGB(12, 34, 56));
    // No palette: the indices are grey levels.
    ASSERT_TRUE(zlShowImageBuf(canvas.dc, buf, &rc, 0, 0, nullptr, FALSE, TRUE));
    EXPECT_EQ(GetPixel(canvas.dc, 1, 0), RGB(2, 2, 2));
    RECT empty{0, 0, 0, 0};
    EXPECT_FALSE(zlShowImageBuf(canvas.dc, buf, &empty, 0, 0, nullptr, FALSE, TRUE));
    EXPECT_FALSE(zlShowImageBuf(canvas.dc, nullptr, &rc, 0, 0, nullptr, FALSE, TRUE));
    DeleteObject(palette);
    buf32Free(buf);
}

} // namespace
