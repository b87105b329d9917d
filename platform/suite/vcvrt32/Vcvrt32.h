#pragma once
// Frame bit-depth conversion: the pixels of an uncompressed device-
// independent bitmap into another depth.
//
// vcConvert turns a source of 1, 4 or 8 bits with a colour table (the
// table follows the source header: biClrUsed entries, or 2^bits when 0),
// 16 bits (BI_RGB is 5-5-5; BI_BITFIELDS takes the three masks after the
// header, such as 5-6-5), 24 bits or 32 bits (the fourth byte dropped) into
// the 24-bit frame the destination header describes: same width and
// height, biBitCount 24, rows padded to 4 bytes. Colour fields narrower
// than 8 bits are widened by repeating their top bits (31 becomes 255).
// Rows keep their order: a top-down source (negative height) gives a
// top-down destination when its header says so too, and is flipped
// otherwise.
// An 8-bit destination (biBitCount 8) gets indices into the fixed table of
// vcFixedPalette, each pixel the table's nearest colour (no dither); the
// table is not written into the destination, the caller puts it there.
// Returns 1, or 0 for a bad argument, a compressed source or a depth it
// does not convert.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"

// The fixed table of 8-bit output, 256 entries: a 6 x 6 x 6 colour cube
// (entry (r x 6 + g) x 6 + b, each field a level of 0, 51 ... 255) and then
// a grey ramp of 40 steps from black to white.
KN_EXTERN_C void vcFixedPalette(RGBQUAD* table);

KN_EXTERN_C int vcConvert(const void* pSrcBits, const BITMAPINFOHEADER* pSrcHeader, void* pDstBits,
                          const BITMAPINFOHEADER* pDstHeader);
