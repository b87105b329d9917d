#pragma once
// Text output shared by the text functions and DrawText: measuring runs of
// characters with the DC's font and drawing them anti-aliased.

#include <memory>
#include <vector>

#include "platform/gdi/DeviceContextData.h"
#include "platform/gdi/FontEngine.h"

namespace kn {

// The font selected into a DC, at the DC's scale.
std::shared_ptr<ResolvedFont> FontOf(DeviceContextObject& dc);

// Advances of each character of 8-bit text (with the DC's extra spacing);
// `dx` (one entry per byte, optional) overrides them.
struct TextRun {
    std::vector<uint32_t> codePoints;
    std::vector<int> lengths;  // bytes of each character
    std::vector<int> advances; // pixels
    int Width() const;
};
TextRun MeasureText(DeviceContextObject& dc, ResolvedFont& font, const char* text, int count, const int* dx);

// Draws a run at logical (x, y) with the DC's text alignment, colours and
// background mode; `opaque` and `clip` (logical) as ExtTextOut's options.
bool DrawTextRun(DeviceContextObject& dc, int x, int y, UINT options, const RECT* rect, const TextRun& run,
                 ResolvedFont& font);

} // namespace kn
