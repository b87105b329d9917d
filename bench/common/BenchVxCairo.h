#pragma once
// Cairo drawing the frames of the vector benchmarks' document (BenchVxDocument.h)
// through its own matrices: fill, stroke and a drop shadow blurred by
// drawing it at a quarter of the size and painting it back enlarged, over
// white.

#include <cairo.h>

#include <cmath>
#include <vector>

#include "bench/common/BenchCairo.h"
#include "bench/common/BenchStyle.h"
#include "bench/common/BenchVxDocument.h"
#include "vector/paths/Transform.h"

namespace benchvxdoc {

using benchcairo::CairoPath;
using benchcairo::SetColor;
using benchstyle::kLineWidth;
using benchstyle::kShadowTransparency;
using benchstyle::kShadowX;
using benchstyle::kShadowY;

// The object's matrix at time t on top of the frame's: the document origin
// at the frame's centre, then the route's offset or the growth and turn.
// Which way the path engine turns a positive angle, for cairo's matrix.
inline double TurnSign() {
    CMatrix3 turn;
    const tagRTXFORM quarter{{0, 0}, kPi / 2};
    zpathGetRotateMat(&quarter, &turn);
    tagDPOINT probe{1, 0};
    zpathApplyMatrixPT(&probe, 1, &turn);
    return probe.y > 0 ? 1.0 : -1.0;
}

inline void ObjectMatrix(cairo_t* cr, const Object& o, double t, double turnSign) {
    cairo_translate(cr, (kWidth - 1) * 0.5, (kHeight - 1) * 0.5);
    if (o.slides) {
        cairo_translate(cr, o.dx * t, o.dy * t);
        return;
    }
    const double s = 1.0 + 0.5 * t;
    cairo_translate(cr, o.cx, o.cy);
    cairo_rotate(cr, turnSign * t * kPi / 2);
    cairo_scale(cr, s, s);
    cairo_translate(cr, -o.cx, -o.cy);
}

class CairoFrames {
public:
    CairoFrames(const std::vector<Object>& objects, double turnSign)
        : m_objects(objects), m_turnSign(turnSign) {
        m_frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        // A quarter-size shadow plane per object, large enough for it grown
        // 1.5 times and turned, and for its slide.
        for (const Object& o : objects) {
            double l, t, r, b;
            Bounds(o.contours, &l, &t, &r, &b);
            const double reach = std::hypot(r - l, b - t) * 0.75 + std::hypot(o.dx, o.dy) + 24;
            const int side = static_cast<int>(std::ceil(2 * reach / 4)) + 2;
            m_planes.push_back(cairo_image_surface_create(CAIRO_FORMAT_A8, side, side));
            m_reach.push_back(reach);
        }
    }
    ~CairoFrames() {
        for (cairo_surface_t* s : m_planes)
            cairo_surface_destroy(s);
        cairo_surface_destroy(m_frame);
    }

    void Draw(double t) {
        cairo_t* cr = cairo_create(m_frame);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (size_t i = 0; i < m_objects.size(); ++i) {
            const Object& o = m_objects[i];
            // The shadow: the shape drawn at a quarter of the size around the
            // object's centre, painted back enlarged through the bilinear
            // filter.
            const double ox = o.cx + (o.slides ? o.dx * t : 0) - m_reach[i],
                         oy = o.cy + (o.slides ? o.dy * t : 0) - m_reach[i];
            cairo_t* sc = cairo_create(m_planes[i]);
            cairo_set_operator(sc, CAIRO_OPERATOR_CLEAR);
            cairo_paint(sc);
            cairo_set_operator(sc, CAIRO_OPERATOR_OVER);
            cairo_scale(sc, 0.25, 0.25);
            cairo_translate(sc, -ox - (kWidth - 1) * 0.5, -oy - (kHeight - 1) * 0.5);
            ObjectMatrix(sc, o, t, m_turnSign);
            CairoPath(sc, o.contours);
            cairo_set_line_width(sc, kLineWidth);
            cairo_fill_preserve(sc);
            cairo_stroke(sc);
            cairo_destroy(sc);
            cairo_save(cr);
            cairo_translate(cr, ox + (kWidth - 1) * 0.5 + kShadowX, oy + (kHeight - 1) * 0.5 + kShadowY);
            cairo_scale(cr, 4, 4);
            cairo_pattern_t* mask = cairo_pattern_create_for_surface(m_planes[i]);
            cairo_pattern_set_filter(mask, CAIRO_FILTER_BILINEAR);
            SetColor(cr, RGB(0, 0, 0), 1.0 - kShadowTransparency / 100.0);
            cairo_mask(cr, mask);
            cairo_pattern_destroy(mask);
            cairo_restore(cr);
            // The object itself.
            cairo_save(cr);
            ObjectMatrix(cr, o, t, m_turnSign);
            CairoPath(cr, o.contours);
            cairo_restore(cr);
            SetColor(cr, o.fill);
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, kLineWidth);
            SetColor(cr, o.line);
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(m_frame);
    }

    void Save(const char* path) { cairo_surface_write_to_png(m_frame, path); }
    // The frame drawn last (BGRx rows).
    cairo_surface_t* Surface() const { return m_frame; }

private:
    const std::vector<Object>& m_objects;
    double m_turnSign;
    cairo_surface_t* m_frame;
    std::vector<cairo_surface_t*> m_planes;
    std::vector<double> m_reach;
};

} // namespace benchvxdoc
