#pragma once
// The common body of the block transfers: every destination pixel of a
// rectangle (surface pixels) gets the ternary raster operation of the DC's
// brush, a source pixel and itself.

#include <functional>

#include "platform/gdi/DeviceContextData.h"

namespace kn {

// A source pixel for destination pixel (x, y) of the surface, or false when
// the source has none there (the destination is then left alone).
using SourceFn = std::function<bool(int x, int y, uint32_t& pixel)>;

// `dest` is in surface pixels; `source` may be empty for operations that
// read no source. `mask` (optional) chooses between the foreground code
// (mask set) and the background code.
struct BlitMask {
    const Surface* mask = nullptr;
    int dx = 0, dy = 0; // mask pixel = surface pixel + (dx, dy)
};
void BlitArea(DeviceContextObject& dc, const RECT& dest, const SourceFn& source, DWORD rop,
              const BlitMask* mask = nullptr);

} // namespace kn
