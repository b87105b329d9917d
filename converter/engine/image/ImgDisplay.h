#pragma once
// Drawing an image into a device context, realising its palette on a
// palette device, and building an image from a device-independent bitmap.

#include "converter/engine/image/IMGBasic.h"
#include "platform/gdi/GdiTypes.h"

namespace framemill {

// The part of an image to draw, in pixels of the image.
struct QimgRect {
    LONG Left = 0;
    LONG Top = 0;
    LONG Width = 0;
    LONG Height = 0;
};

// Realises a 256-entry palette (blue, green, red) on a device whose raster
// capabilities include a palette; nothing on other devices. The logical
// palette made last is kept for drawing 8-bit images.
void PalPut(const BYTE* palette, HDC dc);

// Draws the rectangle of the image with its top-left corner at (x, y). The
// rectangle is corrected first (a left or top outside the image becomes 0,
// a width or height of 0 or less the image's, both then cut to the image)
// and the corrected values are written back. On a palette device a deep
// image is shown through an 8-bit conversion with the given option (that of
// ImgConvBppEx). Nothing is drawn for an image without pixels.
void ImgPutEx(const Qimg& image, QimgRect& rect, HDC dc, LONG x, LONG y, LONG option);
void ImgPut(const Qimg& image, HDC dc, LONG x, LONG y);

// An image from a packed bitmap: the header, for 8 bits 256 colour entries,
// then bottom-up rows padded to 4 bytes. A 16-bit bitmap gives a 15-bit
// image.
void DibToQimg(Qimg& image, const BITMAPINFOHEADER* bitmap);

} // namespace framemill
