// Drawing items on a memory device context: thumbnails fitted into their
// rectangle, film frames, the placeholder, and headers that lie. The
// pictures are saved as PNG in $KINOVIA_SNAPSHOT_DIR when that is set.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gallery/core/tests/GalleryTestSupport.h"
#include "platform/display/Display.h"
#include "platform/gdi/DrawDib.h"
#include "platform/gdi/SurfaceDC.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CGdiObject.h"
#include "platform/user/User.h"

using namespace galtest;

namespace {

constexpr int kSize = 60;

// A 60 by 60 memory bitmap filled with mid grey, a colour the tests never draw, so a pixel that is
// still grey was not touched.
struct Canvas {
    CDC screen, dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    Canvas() {
        screen.Attach(::GetDC(nullptr));
        dc.CreateCompatibleDC(&screen);
        bitmap.CreateCompatibleBitmap(&screen, kSize, kSize);
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, kSize, kSize, RGB(128, 128, 128));
    }
    ~Canvas() {
        // The bitmap must be out of the device context before the members are destroyed, since GDI
        // does not delete a selected bitmap. Detaching the screen context keeps the CDC destructor
        // from deleting a handle that has to go to ReleaseDC.
        dc.SelectObject(old);
        ::ReleaseDC(nullptr, screen.Detach());
    }
    void Save(const char* name) {
        const char* dir = std::getenv("KINOVIA_SNAPSHOT_DIR");
        if (dir && *dir)
            kn::SavePng(*kn::SurfaceOfDC(dc.GetSafeHdc()), std::string(dir) + "/gallery-" + name + ".png");
    }
};

// A packed 24-bit bitmap of one colour.
Bytes SolidDib(int w, int h, COLORREF colour, int claimedHeight = 0) {
    // Bitmap rows are padded to a multiple of 4 bytes: 10 pixels take 30 bytes of colour and 2 of
    // padding, so row is 32.
    const int row = ((w * 24 + 31) / 32) * 4;
    ByteWriter b;
    // claimedHeight changes only the height field. The image size and the rows written still
    // follow h, which is how a test gets a header that disagrees with its data.
    b.u32(40).u32(uint32_t(w)).u32(uint32_t(claimedHeight ? claimedHeight : h)).u16(1).u16(24).u32(0);
    b.u32(uint32_t(row * h)).u32(0).u32(0).u32(0).u32(0);
    // Each pixel is stored blue, green, red, the byte order of 24-bit bitmaps.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            b.u8(GetBValue(colour)).u8(GetGValue(colour)).u8(GetRValue(colour));
        for (int pad = w * 3; pad < row; ++pad)
            b.u8(0);
    }
    return b.out;
}

TEST(Draw, ThumbnailIsFittedIntoItsRectangle) {
    Canvas canvas;
    CZItem item("wide");
    Bytes dib = SolidDib(100, 50, RGB(200, 30, 30));
    item.ChangeCache(Block(dib), UINT(dib.size()));
    HDRAWDIB dd = DrawDibOpen();
    CRect rect(0, 0, kSize, kSize);
    item.Draw(dd, &canvas.dc, rect);
    canvas.Save("thumbnail");
    // The picture is twice as wide as high: at the full width of 60 it is 30 high, and (60 - 30) /
    // 2 = 15 rows stay free above and below.
    EXPECT_EQ(rect, CRect(0, 15, 60, 45));
    EXPECT_EQ(canvas.dc.GetPixel(30, 30), RGB(200, 30, 30));
    EXPECT_EQ(canvas.dc.GetPixel(30, 5), RGB(128, 128, 128)) << "above the fitted picture nothing is drawn";

    // The selection frame lies 4 pixels outside the fitted picture.
    CRect again(0, 0, kSize, kSize);
    item.DrawImageHilight(&canvas.dc, again, 1);
    EXPECT_EQ(again, CRect(0, 15, 60, 45));
    // The fitted picture starts at row 15, so a frame 4 pixels outside it has its top edge at row
    // 11.
    EXPECT_EQ(canvas.dc.GetPixel(30, 11), RGB(0, 0, 255));
    EXPECT_EQ(canvas.dc.GetPixel(30, 30), RGB(200, 30, 30)) << "the frame is hollow";
    DrawDibClose(dd);
}

TEST(Draw, FilmFramePastTheEndDrawsTheLast) {
    Canvas canvas;
    CZItem item("film");
    Bytes frames;
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (COLORREF c : colours) {
        Bytes one = SolidDib(20, 20, c);
        frames.insert(frames.end(), one.begin(), one.end());
    }
    // Film frames lie end to end in one block and must all have the same size. Here each is 40
    // bytes of header and 20 rows of 60 bytes, 1,240 in all.
    const UINT frameSize = UINT(frames.size() / 3);
    item.ChangeFilm(Block(frames), UINT(frames.size()), frameSize);
    HDRAWDIB dd = DrawDibOpen();
    CRect first(0, 0, 30, 30);
    item.DrawOneFrame(dd, &canvas.dc, first, 0);
    CRect last(30, 30, 60, 60);
    // Valid frame numbers are 0 to 2. The two frames go to opposite corners of the canvas, so
    // neither check can be met by the other drawing.
    item.DrawOneFrame(dd, &canvas.dc, last, 7);
    canvas.Save("film");
    EXPECT_EQ(canvas.dc.GetPixel(15, 15), RGB(255, 0, 0));
    EXPECT_EQ(canvas.dc.GetPixel(45, 45), RGB(0, 0, 255)) << "frame 7 of 3 is the third";
    DrawDibClose(dd);
}

// Each cache is absent or contradicts its own header. The second case claims 5,000 rows of 32
// bytes, 160,000 in all, where only 320 follow.
TEST(Draw, PlaceholderForNoCacheAndForLyingHeaders) {
    struct Case {
        const char* what;
        Bytes cache;
    } cases[] = {
        {"no-cache", {}},
        {"height-beyond-the-block", SolidDib(10, 10, RGB(0, 200, 0), 5000)},
        {"header-cut-short", [] {
             Bytes b = SolidDib(10, 10, RGB(0, 200, 0));
             // Ends the block inside the 40-byte header.
             b.resize(30);
             return b;
         }()},
        {"eight-bits-without-colours", [] {
             Bytes b = SolidDib(10, 10, RGB(0, 200, 0));
             // Offset 14 is the low byte of the header's bits-per-pixel field. After the resize
             // only 100 bytes follow the header, too few for the colour table.
             b[14] = 8; // 8 bits per pixel: 1,024 bytes of colours would follow
             b.resize(40 + 100);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas;
        CZItem item("x");
        // The first case skips ChangeCache, so that item never had a cache at all.
        if (!c.cache.empty())
            item.ChangeCache(Block(c.cache), UINT(c.cache.size()));
        HDRAWDIB dd = DrawDibOpen();
        CRect rect(0, 0, kSize, kSize);
        item.Draw(dd, &canvas.dc, rect);
        canvas.Save(c.what);
        EXPECT_EQ(rect, CRect(0, 0, kSize, kSize)) << "the rectangle is left as it was";
        // On a 60 by 60 square, (20, 20) lies on one diagonal and (40, 20) on the other, as 40 +
        // 20 = 60. (30, 10) is on neither, and white there shows that the grey ground was painted
        // over.
        EXPECT_EQ(canvas.dc.GetPixel(20, 20), RGB(0, 0, 0)) << "on a diagonal";
        EXPECT_EQ(canvas.dc.GetPixel(40, 20), RGB(0, 0, 0)) << "on the other diagonal";
        EXPECT_EQ(canvas.dc.GetPixel(30, 10), RGB(255, 255, 255)) << "white elsewhere";
        CRect frame(0, 0, kSize, kSize);
        // No case calls ChangeFilm, so this takes the path without a film even when the item has a
        // cache.
        item.DrawOneFrame(dd, &canvas.dc, frame, 0);
        EXPECT_EQ(canvas.dc.GetPixel(30, 10), RGB(255, 255, 255)) << "no film: the placeholder too";
        DrawDibClose(dd);
    }
}

TEST(Draw, TitleAndDescription) {
    Canvas canvas;
    CZItem item("Clip");
    item.GetDescription() = "a\tdescription";
    CRect title(5, 5, 55, 20);
    item.DrawTitleHilight(&canvas.dc, title, 1);
    // The rectangle is passed by reference and comes back one pixel larger on each side.
    EXPECT_EQ(title, CRect(4, 4, 56, 21)) << "enlarged for its frame";
    EXPECT_EQ(canvas.dc.GetPixel(50, 7), RGB(0, 0, 255)) << "highlighted ground";
    CRect description(5, 30, 55, 55);
    item.ShowDescription(&canvas.dc, description);
    // Looks for a single pixel that is no longer grey and stops at the first, so the result does
    // not depend on the shapes of a particular font.
    bool ink = false;
    for (int y = 30; y < 55 && !ink; ++y)
        for (int x = 5; x < 55 && !ink; ++x)
            ink = canvas.dc.GetPixel(x, y) != RGB(128, 128, 128);
    EXPECT_TRUE(ink) << "the description is drawn";
    canvas.Save("title");
}

} // namespace
