#pragma once
// Reading and writing the pixels of device-independent bitmaps in every
// layout the platform defines for uncompressed DIBs.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/GdiObject.h"

namespace kn {

// Checks a header and takes its layout; the colour table is read from
// `info` (DIB_PAL_COLORS indices go through `palette`). False for an
// unsupported or damaged header.
bool ParseDib(const BITMAPINFO* info, UINT usage, const PaletteObject* palette, DibLayout& out);
// Sets the masks, shifts and widths from the bit count and masks given.
void SetDibMasks(DibLayout& layout, DWORD red, DWORD green, DWORD blue);

uint32_t ReadDibPixel(const DibLayout& layout, const uint8_t* row, int x);
void WriteDibPixel(const DibLayout& layout, uint8_t* row, int x, uint32_t pixel);
// The nearest colour table entry.
int NearestColourIndex(const std::vector<uint32_t>& table, uint32_t pixel);

// Largest bitmap accepted, in pixels of either side and in total.
constexpr int kMaxBitmapSide = 32767;
constexpr long long kMaxBitmapPixels = 1ll << 28;

} // namespace kn
