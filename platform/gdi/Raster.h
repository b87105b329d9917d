#pragma once
// Painting pixels of a region onto a surface with the raster operations:
// the binary ones of SetROP2 (pen or brush against the destination) and the
// ternary ones of the block transfers (pattern, source and destination).

#include <cstdint>

#include "platform/gdi/DeviceContextData.h"
#include "platform/gdi/RegionData.h"
#include "platform/gdi/Surface.h"

namespace kn {

// dst' for a binary raster operation R2_* with pen (or brush) pixel p.
inline uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
    uint32_t r;
    switch (rop2) {
    case R2_COPYPEN:
        r = p;
        break;
    case R2_XORPEN:
        r = p ^ d;
        break;
    case R2_NOT:
        r = ~d;
        break;
    case R2_NOP:
        r = d;
        break;
    default: {
        // The code minus one is a truth table indexed by pen * 2 + destination.
        unsigned t = static_cast<unsigned>(rop2 - 1) & 15u;
        r = 0;
        if (t & 8)
            r |= p & d;
        if (t & 4)
            r |= p & ~d;
        if (t & 2)
            r |= ~p & d;
        if (t & 1)
            r |= ~p & ~d;
    }
    }
    return r & 0x00FFFFFFu;
}

// Result of the ternary operation with code byte `code` (bits indexed by
// pattern * 4 + source * 2 + destination).
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d);
inline bool RopUsesSource(uint8_t code) {
    return ((code >> 2) & 0x33) != (code & 0x33);
}
inline bool RopUsesPattern(uint8_t code) {
    return ((code >> 4) & 0x0F) != (code & 0x0F);
}
inline bool RopUsesDest(uint8_t code) {
    return ((code >> 1) & 0x55) != (code & 0x55);
}

// The pixels of a brush as seen by one DC: solid, hatched (gaps in the
// background colour, or untouched with a transparent background), or a
// pattern aligned to the brush origin.
class BrushSource {
public:
    BrushSource(DeviceContextObject& dc, const BrushObject* brush);
    bool Null() const { return null_; }
    bool Solid() const { return solid_; }
    uint32_t SolidPixel() const { return colour_; }
    // False where a hatched brush leaves the destination alone.
    bool Pixel(int x, int y, uint32_t& out) const;

private:
    bool null_ = false;
    bool solid_ = true;
    uint32_t colour_ = 0;
    uint32_t bk_ = 0;
    bool opaque_ = true;
    int hatch_ = -1;
    const Surface* pattern_ = nullptr;
    bool mono_ = false;
    uint32_t fg_ = 0;
    int orgX_ = 0, orgY_ = 0;
};

// Paints every pixel of `area` (surface pixels, already clipped) with a
// solid pixel through a binary raster operation.
void PaintSolid(Surface& s, const RegionData& area, uint32_t pixel, int rop2);
// The same with a brush.
void PaintBrush(Surface& s, const RegionData& area, const BrushSource& brush, int rop2);
// A ternary operation with the brush and no source (PatBlt).
void PaintRop3(Surface& s, const RegionData& area, const BrushSource& brush, uint8_t code);

} // namespace kn
