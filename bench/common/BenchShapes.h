#pragma once
// Shapes for the benchmarks that render styled paths: stars, ellipses of
// four Bezier quarters and boxes as path contours, and moving contours.

#include <cmath>
#include <vector>

#include "bench/common/GlyphContours.h"

namespace benchshapes {

using benchglyphs::Contours;
using benchglyphs::Node;

inline void Shift(Contours& c, double dx, double dy) {
    for (auto& path : c)
        for (tagZNODE& n : path)
            for (tagDPOINT* p : {&n.dptNode, &n.dptCtlPrev, &n.dptCtlNext}) {
                p->x += dx;
                p->y += dy;
            }
}

// A five-pointed star of outer radius r, the inner corners at 0.45 r.
inline Contours Star(double cx, double cy, double r) {
    std::vector<tagZNODE> c;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5, rr = i % 2 ? r * 0.45 : r;
        c.push_back(Node(cx + rr * std::cos(a), cy + rr * std::sin(a)));
    }
    return {c};
}

// An ellipse of four Bezier quarters.
inline Contours Ellipse(double cx, double cy, double rx, double ry) {
    const double k = 0.5522847498;
    std::vector<tagZNODE> c;
    const double px[4] = {cx + rx, cx, cx - rx, cx}, py[4] = {cy, cy + ry, cy, cy - ry};
    for (int i = 0; i < 4; ++i) {
        tagZNODE n = Node(px[i], py[i]);
        const double tx = i % 2 ? (i == 1 ? -rx : rx) : 0, ty = i % 2 ? 0 : (i == 0 ? ry : -ry);
        n.dptCtlNext = tagDPOINT{px[i] + k * tx, py[i] + k * ty};
        n.dptCtlPrev = tagDPOINT{px[i] - k * tx, py[i] - k * ty};
        n.bCtlPrev = n.bCtlNext = TRUE;
        n.nNodeType = NODE_SMOOTH;
        c.push_back(n);
    }
    return {c};
}

inline Contours Box(double l, double t, double r, double b) {
    return {{Node(l, t), Node(r, t), Node(r, b), Node(l, b)}};
}

} // namespace benchshapes
