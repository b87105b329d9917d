#pragma once
// What the vector benchmarks hand cairo: an object's contours as a cairo
// path (closed, shifted by ox, oy) and a COLORREF as cairo's source.

#include <cairo.h>

#include "bench/common/GlyphContours.h"
#include "platform/base/Color.h"

namespace benchcairo {

inline void CairoPath(cairo_t* cr, const benchglyphs::Contours& contours, double ox = 0, double oy = 0) {
    for (const auto& c : contours) {
        cairo_move_to(cr, c[0].dptNode.x + ox, c[0].dptNode.y + oy);
        for (size_t i = 0; i < c.size(); ++i) {
            const tagZNODE& a = c[i];
            const tagZNODE& b = c[(i + 1) % c.size()];
            if (a.bCtlNext || b.bCtlPrev)
                cairo_curve_to(cr, a.dptCtlNext.x + ox, a.dptCtlNext.y + oy, b.dptCtlPrev.x + ox,
                               b.dptCtlPrev.y + oy, b.dptNode.x + ox, b.dptNode.y + oy);
            else
                cairo_line_to(cr, b.dptNode.x + ox, b.dptNode.y + oy);
        }
        cairo_close_path(cr);
    }
}

inline void SetColor(cairo_t* cr, COLORREF c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, alpha);
}

} // namespace benchcairo
