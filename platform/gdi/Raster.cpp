/*
 * Turns a region into pixel writes: an area is walked span by span, the pen or brush pixel for
 * each position is worked out, and a binary or ternary raster operation merges it with what the
 * surface holds. A BrushSource is built first and resolves the DC's colours and brush origin once,
 * so the painting loops ask it only for pixels. Spans are cut to the surface bounds, but clipping
 * to the DC has to be done by the caller.
 */
#include "platform/gdi/Raster.h"

#include <algorithm>

namespace kn {

uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
    switch (code) {
    case 0x00:
        return 0;
    case 0xFF:
        return 0x00FFFFFFu;
    case 0xCC:
        return s & 0x00FFFFFFu;
    case 0xF0:
        return p & 0x00FFFFFFu;
    case 0xAA:
        return d & 0x00FFFFFFu;
    case 0x55:
        return ~d & 0x00FFFFFFu;
    case 0x5A:
        return (p ^ d) & 0x00FFFFFFu;
    case 0x66:
        return (s ^ d) & 0x00FFFFFFu;
    case 0x88:
        return s & d & 0x00FFFFFFu;
    case 0xEE:
        return (s | d) & 0x00FFFFFFu;
    case 0x33:
        return ~s & 0x00FFFFFFu;
    default:
        break;
    }
    // Other codes are built as a truth table: each set bit i adds the pixels' bits where pattern,
    // source and destination equal the three bits of i. For 0xB8, bits 3, 4, 5 and 7 are set,
    // which gives d where s is 1 and p where s is 0.
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!((code >> i) & 1))
            continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r & 0x00FFFFFFu;
}

namespace {

// One row of an 8 x 8 hatch pattern: bit x set where the hatch line is.
bool HatchBit(int hatch, int x, int y) {
    // Masking also wraps negative coordinates, so -1 becomes 7 and the hatch continues left of and
    // above the origin.
    x &= 7;
    y &= 7;
    switch (hatch) {
    case HS_HORIZONTAL:
        return y == 7;
    case HS_VERTICAL:
        return x == 7;
    case HS_FDIAGONAL:
        return x == y;
    case HS_BDIAGONAL:
        return x + y == 7;
    case HS_CROSS:
        return x == 7 || y == 7;
    case HS_DIAGCROSS:
        return x == y || x + y == 7;
    default:
        return false;
    }
}

inline int Mod(int v, int m) {
    // The remainder takes the sign of v: -2 % 8 is -2, which becomes 6. m must be positive.
    int r = v % m;
    return r < 0 ? r + m : r;
}

// Calls f with the row pointer and a non-empty range [x0, x1) that lies within the surface, so
// callers can index the row without further checks.
template <class F> void ForEachSpan(Surface& s, const RegionData& area, F f) {
    for (const auto& band : area.Bands()) {
        int y0 = std::max(band.top, 0), y1 = std::min(band.bottom, s.Height());
        for (int y = y0; y < y1; ++y) {
            uint32_t* row = s.Row(y);
            for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
                int x0 = std::max(band.xs[i], 0), x1 = std::min(band.xs[i + 1], s.Width());
                if (x0 < x1)
                    f(row, y, x0, x1);
            }
        }
    }
}

} // namespace

BrushSource::BrushSource(DeviceContextObject& dc, const BrushObject* brush) {
    if (!brush || brush->style == BS_NULL) {
        null_ = true;
        return;
    }
    COLORREF colour = brush->dcBrush ? dc.attr.dcBrushColour : brush->colour;
    colour_ = TargetPixel(dc, colour);
    bk_ = TargetPixel(dc, dc.attr.bkColour);
    fg_ = TargetPixel(dc, dc.attr.textColour);
    opaque_ = dc.attr.bkMode != TRANSPARENT;
    // The pattern is aligned with the brush origin in device pixels.
    orgX_ = dc.attr.brushOrg.x + dc.origin.x;
    orgY_ = dc.attr.brushOrg.y + dc.origin.y;
    switch (brush->style) {
    case BS_HATCHED:
        solid_ = false;
        hatch_ = brush->hatch;
        break;
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
        // Without a usable pattern the brush stays solid and paints its plain colour. The pattern
        // pointer is borrowed, so the brush object must outlive this source.
        if (brush->pattern && brush->pattern->Width() > 0 && brush->pattern->Height() > 0) {
            solid_ = false;
            pattern_ = brush->pattern.get();
            mono_ = brush->monoPattern;
        }
        break;
    default:
        break;
    }
}

bool BrushSource::Pixel(int x, int y, uint32_t& out) const {
    if (solid_) {
        out = colour_;
        return true;
    }
    int px = x - orgX_, py = y - orgY_;
    // A brush that is neither solid nor hatched has a pattern, as the constructor clears solid_
    // only in those two cases.
    if (hatch_ >= 0) {
        if (HatchBit(hatch_, px, py)) {
            out = colour_;
            return true;
        }
        out = bk_;
        return opaque_;
    }
    uint32_t p = pattern_->Pixel(Mod(px, pattern_->Width()), Mod(py, pattern_->Height()));
    // In a monochrome pattern zero pixels take the text colour and all others the background
    // colour.
    if (mono_)
        out = (p & 0xFFFFFF) ? bk_ : fg_;
    else
        out = p & 0x00FFFFFFu;
    return true;
}

void PaintSolid(Surface& s, const RegionData& area, uint32_t pixel, int rop2) {
    ForEachSpan(s, area, [&](uint32_t* row, int, int x0, int x1) {
        // A plain copy needs no read of the destination, so the span is filled directly.
        if (rop2 == R2_COPYPEN) {
            std::fill(row + x0, row + x1, pixel);
        } else {
            for (int x = x0; x < x1; ++x)
                row[x] = Rop2(rop2, pixel, row[x]);
        }
    });
}

void PaintBrush(Surface& s, const RegionData& area, const BrushSource& brush, int rop2) {
    if (brush.Null())
        return;
    if (brush.Solid()) {
        PaintSolid(s, area, brush.SolidPixel(), rop2);
        return;
    }
    ForEachSpan(s, area, [&](uint32_t* row, int y, int x0, int x1) {
        uint32_t p;
        for (int x = x0; x < x1; ++x)
            if (brush.Pixel(x, y, p))
                row[x] = Rop2(rop2, p, row[x]);
    });
}

void PaintRop3(Surface& s, const RegionData& area, const BrushSource& brush, uint8_t code) {
    bool usesPattern = RopUsesPattern(code);
    ForEachSpan(s, area, [&](uint32_t* row, int y, int x0, int x1) {
        for (int x = x0; x < x1; ++x) {
            uint32_t p = 0;
            // Gaps of a transparent hatch are skipped whatever the code is. A null brush counts as
            // pattern 0 instead of stopping the operation.
            if (usesPattern && !brush.Null() && !brush.Pixel(x, y, p))
                continue;
            row[x] = Rop3(code, p, 0, row[x]);
        }
    });
}

} // namespace kn
