#pragma once
// The animated vector document the vector benchmarks and the vector
// program's end-to-end run share: 40 objects on a 720 x 576 frame (20
// glyph outlines of a font at 90 pixels and 20 shapes: stars, boxes and
// ellipses), each filled, bordered 3 wide and drop-shadowed. Half of them
// slide along straight two-node routes between keys of equal size and
// angle; the other half grow from 1 to 1.5 and turn from 0 to 90 degrees
// between their keys, five of those grouped and turning about the centre
// of their group.

#include <algorithm>
#include <utility>
#include <vector>

#include "bench/common/BenchShapes.h"
#include "bench/common/BenchStyle.h"
#include "bench/common/GlyphContours.h"
#include "platform/base/Color.h"
#include "vector/objects/CvxObjs.h"
#include "vector/objects/CzGroupLink.h"
#include "vector/objects/CzKeyParam.h"

namespace benchvxdoc {

using benchglyphs::Contours;

constexpr int kWidth = 720, kHeight = 576;
constexpr double kPi = 3.14159265358979323846;
// The objects of the group that turns about its own centre.
constexpr int kGroupFirst = 21, kGroupCount = 5;

struct Object {
    Contours contours;
    COLORREF fill = 0, line = 0;
    bool slides = false;   // else grows and turns
    double dx = 0, dy = 0; // the route of a sliding object
    double cx = 0, cy = 0; // centre of the turn at time 0
};

inline void Bounds(const Contours& cs, double* l, double* t, double* r, double* b) {
    *l = *t = 1e300;
    *r = *b = -1e300;
    for (const auto& c : cs)
        for (const tagZNODE& n : c)
            for (const tagDPOINT& p : {n.dptNode, n.dptCtlPrev, n.dptCtlNext}) {
                *l = std::min(*l, p.x);
                *t = std::min(*t, p.y);
                *r = std::max(*r, p.x);
                *b = std::max(*b, p.y);
            }
}

// Document coordinates: the origin at the frame's centre.
inline bool MakeObjects(const char* font, std::vector<Object>* objects) {
    std::vector<Contours> glyphs;
    if (!benchglyphs::LoadGlyphContours(font, 90, "KinoviaAnimatedTitle", &glyphs) || glyphs.size() < 20)
        return false;
    const COLORREF fills[4] = {RGB(230, 60, 40), RGB(250, 200, 30), RGB(40, 160, 220), RGB(120, 200, 90)};
    for (int i = 0; i < 20; ++i) {
        Object o;
        o.contours = glyphs[static_cast<size_t>(i)];
        benchshapes::Shift(o.contours, -340 + (i % 10) * 66.0, i < 10 ? -170 : -60);
        o.fill = fills[i % 4];
        o.line = RGB(20, 20, 60);
        objects->push_back(std::move(o));
    }
    for (int i = 0; i < 20; ++i) {
        const double x = -310 + (i % 10) * 66.0, y = i < 10 ? 60 : 190;
        Object o;
        o.contours = i % 3 == 0   ? benchshapes::Star(x, y, 28)
                     : i % 3 == 1 ? benchshapes::Ellipse(x, y, 28, 20)
                                  : benchshapes::Box(x - 24, y - 20, x + 24, y + 20);
        o.fill = fills[(i + 1) % 4];
        o.line = RGB(255, 255, 255);
        objects->push_back(std::move(o));
    }
    for (size_t i = 0; i < objects->size(); ++i) {
        Object& o = (*objects)[i];
        o.slides = i % 2 == 0;
        if (o.slides) {
            o.dx = 40.0 + (i % 5) * 10;
            o.dy = (i % 3) * 15.0 - 15.0;
        }
        double l, t, r, b;
        Bounds(o.contours, &l, &t, &r, &b);
        o.cx = (l + r) / 2;
        o.cy = (t + b) / 2;
    }
    // The group turns about the centre of its members' bounds.
    double gl = 1e300, gt = 1e300, gr = -1e300, gb = -1e300;
    for (int i = kGroupFirst; i < kGroupFirst + 2 * kGroupCount; i += 2) {
        double l, t, r, b;
        Bounds((*objects)[static_cast<size_t>(i)].contours, &l, &t, &r, &b);
        gl = std::min(gl, l), gt = std::min(gt, t), gr = std::max(gr, r), gb = std::max(gb, b);
    }
    for (int i = kGroupFirst; i < kGroupFirst + 2 * kGroupCount; i += 2) {
        (*objects)[static_cast<size_t>(i)].cx = (gl + gr) / 2;
        (*objects)[static_cast<size_t>(i)].cy = (gt + gb) / 2;
    }
    return true;
}

// The document's object list built from the objects.
inline void BuildList(const std::vector<Object>& objects, CvxObjs& list) {
    for (const Object& o : objects) {
        auto* obj = new CvxObj;
        CzGraphics* g = obj->fnGetGraphics();
        for (const auto& c : o.contours) {
            auto* p = new CzPath;
            for (const tagZNODE& n : c)
                p->fnAppendNode(CzNode(n));
            p->bClosed = TRUE;
            g->fnAddPath(p);
        }
        const CzStyle style = benchstyle::DropShadowed(o.fill, o.line);
        g->fnSetStyle(&style, STYLE_ALL);
        if (o.slides) {
            CzPath* route = obj->fnGetMotion()->fnGetPath();
            route->fnAppendLineNode(CPointd(0, 0));
            route->fnAppendLineNode(CPointd(o.dx, o.dy));
        }
        for (int k = 0; k < 2; ++k) {
            auto* key = new CzKeyParam(k, k);
            if (!o.slides && k == 1) {
                key->fnSetSize(CSized(1.5, 1.5));
                key->fnSetAngle(kPi / 2);
            }
            key->fnSetStyle(&style, STYLE_ALL);
            obj->fnGetMotion()->fnAddKey(key);
        }
        list.fnAddObj(obj, nullptr);
    }
    auto* group = new CzGroupLink;
    for (int i = kGroupFirst; i < kGroupFirst + 2 * kGroupCount; i += 2)
        group->fnGroup(list.fnGetObj(i));
}

} // namespace benchvxdoc
