#pragma once
// Operations that change an image's geometry but not its colours: insert
// and sprite, crop, flips, nearest-pixel resize, filtered resample, rotation
// by quarter turns and the red-blue swap; and the building of an image from
// raw pixel blocks and from the packed picture form. Each is an image
// operation (IMGBasic.h): it accepts any source depth and works in the depth
// its operation code gives. The destination may be the source itself unless
// a procedure says otherwise.

#include "converter/engine/image/IMGBasic.h"

namespace framemill {

// The common body of insert (code 40) and sprite (code 35): copies the
// source into the destination with its top-left corner at (x, y), clipped
// to the destination; the sprite leaves out pixels equal to the key colour.
// Nothing happens when the position lies outside the destination or the two
// are the same record.
void AutoPut_(LONG code, Qimg& source, Qimg& destination, LONG x, LONG y, DWORD keyColor);
void ImgInsert(Qimg& source, Qimg& destination, LONG x, LONG y);
void ImgSprite(Qimg& source, Qimg& destination, LONG x, LONG y, DWORD keyColor);

// The part of the source at (x, y) of the given size, cut to the source.
void ImgCrop(Qimg& source, Qimg& destination, LONG x, LONG y, LONG width, LONG height);
// Rows upside down (any depth) / pixels of each row reversed.
void ImgFlipV(Qimg& source, Qimg& destination);
void ImgFlipH(Qimg& source, Qimg& destination);
// Nearest pixel.
void ImgResize(Qimg& source, Qimg& destination, LONG width, LONG height);
// Filtered (box averages when reducing, interpolated means when enlarging);
// the result has 24 bits.
void ImgResample(Qimg& source, Qimg& destination, LONG width, LONG height);
// Codes 1 and 3 exchange width and height.
void ImgRotateSize(LONG width, LONG height, LONG code, LONG& newWidth, LONG& newHeight);
// 1 a quarter turn clockwise, 2 a half turn, 3 a quarter turn anticlockwise,
// anything else a copy.
void ImgRotate(Qimg& source, Qimg& destination, LONG code);
void ImgSwapRB(Qimg& source, Qimg& destination);

// An image from rows of pixels stride bytes apart, top row first or last.
void MakeQimg(Qimg& image, const BYTE* pixels, LONG width, LONG height, LONG bitsPerPixel, LONG stride,
              bool topDown);

// The packed picture form: 32-bit little-endian width, height, bytes per
// pixel (1 to 4) and packed flag, a 768-byte palette (blue, green, red) when
// bytes per pixel is 1, then the pixels raw or as one block of the BEST
// codec. ImgFnInfo answers false when the header is not valid.
bool ImgFnInfo(const BYTE* packed, LONG packedBytes, LONG& width, LONG& height, LONG& bitsPerPixel);
void ImgFromFn(const BYTE* packed, LONG packedBytes, Qimg& image);

} // namespace framemill
