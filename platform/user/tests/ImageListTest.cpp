// Image lists: adding strips with masks, drawing styles, icons, removal.

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"

namespace {

// Puts small bitmaps and icons into image lists, draws them and reads single pixels back to check
// masks, backgrounds, blending and scaling. MakeBitmap and Strip supply the pictures, and Canvas
// is a green 8x8 target, so a pixel that is still green was left alone by the draw. Magenta marks
// the pixels that become transparent when a strip is added. The source bitmaps stay with the test,
// which deletes them itself.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kGreen = RGB(0, 128, 0);

// A bitmap of 32-bit pixels given as COLORREFs, top row first.
HBITMAP MakeBitmap(int w, int h, const std::vector<COLORREF>& colours) {
    std::vector<uint32_t> px(colours.size());
    // A COLORREF has red in its lowest byte, a 32-bit pixel has it in bits 16 to 23: RGB(255, 0,
    // 0) is 0x0000FF and becomes 0xFF0000. The caller must give w times h colours, since
    // CreateBitmap reads that many.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (GetRValue(colours[i]) << 16) | (GetGValue(colours[i]) << 8) | GetBValue(colours[i]);
    return CreateBitmap(w, h, 1, 32, px.data());
}

// Three 2x2 images side by side: red, blue, white; the right column of each
// is magenta.
HBITMAP Strip() {
    std::vector<COLORREF> c;
    // Goes row by row, as the bitmap is stored: red, magenta, blue, magenta, white, magenta, then
    // the same again, 12 pixels in all.
    for (int y = 0; y < 2; ++y)
        for (COLORREF col : {RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 255, 255)}) {
            c.push_back(col);
            c.push_back(kMagenta);
        }
    return MakeBitmap(6, 2, c);
}

// The members are set up in the order they are declared, and that order matters: selecting the
// bitmap needs both the DC and the bitmap. The fill then gives defined pixels to a bitmap created
// without any.
struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    explicit Canvas(COLORREF fill = kGreen) {
        RECT r{0, 0, 8, 8};
        HBRUSH b = CreateSolidBrush(fill);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    ~Canvas() {
        // A bitmap must not be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

TEST(ImageListTest, MaskedStripIsCutIntoImagesAndDrawnInEachStyle) {
    HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR32 | ILC_MASK, 3, 0);
    ASSERT_NE(list, nullptr);
    HBITMAP strip = Strip();
    // The result is the index of the first image added. A strip 6 wide holds three images of width
    // 2, so the second call returns 3, and the list has outgrown its initial size of 3.
    EXPECT_EQ(ImageList_AddMasked(list, strip, kMagenta), 0);
    EXPECT_EQ(ImageList_AddMasked(list, strip, kMagenta), 3);
    DeleteObject(strip);
    EXPECT_EQ(ImageList_GetImageCount(list), 6);
    // A selected image is mixed half and half with the highlight colour. The source pixel is pure
    // blue, so red and green are half the highlight's and blue is the average with 255.
    COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    COLORREF halfBlue =
        RGB(GetRValue(highlight) / 2, GetGValue(highlight) / 2, (255 + GetBValue(highlight)) / 2);
    struct Case {
        const char* what;
        int index;
        UINT style;
        COLORREF background;
        // The left column holds the image's own colour. The right one was magenta and is masked
        // out: it shows the canvas, or the background colour if one is given, or white when the
        // mask itself is drawn.
        COLORREF left, right; // the two columns drawn
    } cases[] = {
        {"transparent", 1, ILD_TRANSPARENT, CLR_DEFAULT, RGB(0, 0, 255), kGreen},
        {"normal without background", 0, ILD_NORMAL, CLR_NONE, RGB(255, 0, 0), kGreen},
        {"normal on a background", 2, ILD_NORMAL, RGB(10, 20, 30), RGB(255, 255, 255), RGB(10, 20, 30)},
        {"mask", 0, ILD_MASK, CLR_DEFAULT, RGB(0, 0, 0), RGB(255, 255, 255)},
        {"selected", 1, ILD_SELECTED | ILD_TRANSPARENT, CLR_DEFAULT, halfBlue, kGreen},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        // A size of 0, 0 means the image's own size, so the draw covers x 3 to 4 and y 4 to 5. The
        // checks at x 2 and 5 look just beside it.
        ImageList_DrawEx(list, c.index, canvas.dc, 3, 4, 0, 0, c.background, CLR_DEFAULT, c.style);
        EXPECT_EQ(GetPixel(canvas.dc, 3, 4), c.left) << c.what;
        EXPECT_EQ(GetPixel(canvas.dc, 3, 5), c.left) << c.what;
        EXPECT_EQ(GetPixel(canvas.dc, 4, 5), c.right) << c.what;
        EXPECT_EQ(GetPixel(canvas.dc, 5, 4), kGreen) << c.what << ": outside the image";
        EXPECT_EQ(GetPixel(canvas.dc, 2, 4), kGreen) << c.what << ": outside the image";
    }
    // The list's own background colour applies when the draw asks for it.
    ImageList_SetBkColor(list, RGB(1, 2, 3));
    Canvas canvas;
    ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_NORMAL);
    EXPECT_EQ(GetPixel(canvas.dc, 1, 0), RGB(1, 2, 3));
    EXPECT_TRUE(ImageList_Destroy(list));
}

TEST(ImageListTest, SeparateMaskIconsAndRemoval) {
    HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR24 | ILC_MASK, 1, 1);
    HBITMAP image = MakeBitmap(2, 2, {RGB(9, 9, 9), RGB(9, 9, 9), RGB(9, 9, 9), RGB(9, 9, 9)});
    // White in the mask means transparent, so only the top right pixel lets the canvas through.
    HBITMAP mask = MakeBitmap(2, 2, {0, RGB(255, 255, 255), 0, 0});
    EXPECT_EQ(ImageList_Add(list, image, mask), 0);
    {
        Canvas canvas;
        ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_TRANSPARENT);
        EXPECT_EQ(GetPixel(canvas.dc, 0, 0), RGB(9, 9, 9));
        EXPECT_EQ(GetPixel(canvas.dc, 1, 0), kGreen);
        EXPECT_EQ(GetPixel(canvas.dc, 1, 1), RGB(9, 9, 9));
    }
    // An icon of another size is scaled into the list.
    std::vector<COLORREF> colour(16, RGB(200, 100, 50)), iconMask(16, 0);
    // These are the first two pixels of the first two rows of a 4x4 mask. Scaled down to 2x2 the
    // quarter becomes the single pixel 0,0.
    iconMask[0] = iconMask[1] = iconMask[4] = iconMask[5] = RGB(255, 255, 255); // top-left quarter clear
    HBITMAP ic = MakeBitmap(4, 4, colour), im = MakeBitmap(4, 4, iconMask);
    ICONINFO ii{TRUE, 0, 0, im, ic};
    HICON icon = CreateIconIndirect(&ii);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(ImageList_AddIcon(list, icon), 1);
    // Image 0 is overwritten in place, so the draw below shows the icon and the transparent pixel
    // has moved from 1,0 to 0,0.
    EXPECT_EQ(ImageList_ReplaceIcon(list, 0, icon), 0);
    {
        Canvas canvas;
        ImageList_Draw(list, 0, canvas.dc, 0, 0, ILD_TRANSPARENT);
        EXPECT_EQ(GetPixel(canvas.dc, 0, 0), kGreen);
        EXPECT_EQ(GetPixel(canvas.dc, 1, 1), RGB(200, 100, 50));
    }
    IMAGEINFO info{};
    ASSERT_TRUE(ImageList_GetImageInfo(list, 1, &info));
    // A right edge of 2 for image 1 shows that it does not lie to the right of image 0 in the
    // bitmap.
    EXPECT_EQ(info.rcImage.right, 2);
    DeleteObject(info.hbmImage);
    DeleteObject(info.hbmMask);
    EXPECT_EQ(ImageList_ReplaceIcon(list, 5, icon), -1);
    // Two images have the indices 0 and 1, so 2 is the first one out of range.
    EXPECT_FALSE(ImageList_Remove(list, 2));
    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    EXPECT_TRUE(ImageList_RemoveAll(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    HDC screen = GetDC(nullptr);
    // The list is empty by now, so even index 0 cannot be drawn.
    EXPECT_FALSE(ImageList_Draw(list, 0, screen, 0, 0, ILD_NORMAL));
    ReleaseDC(nullptr, screen);
    DestroyIcon(icon);
    DeleteObject(ic);
    DeleteObject(im);
    DeleteObject(image);
    DeleteObject(mask);
    ImageList_Destroy(list);
    EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR, 1, 1), nullptr);
    EXPECT_EQ(ImageList_Add(nullptr, image, nullptr), -1);
}

} // namespace
