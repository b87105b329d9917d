/*
 * Turns the characters of a text into closed rings of path nodes, through FreeType.
 * LoadGlyphContours hands Decomposer's static callbacks to FreeType's outline walker, and each
 * callback adds to the contour opened last, storing a curve's controls on the two nodes it joins.
 * No callback marks a contour's end, so MoveTo closes the one before it and the loader closes the
 * last after the walk.
 */
#pragma once
// Glyph outlines of a font as path contours, for the benchmarks that compare
// the path engine with other rasterisers on the same shapes.

#include <cmath>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "vector/paths/PathRecords.h"

namespace benchglyphs {

using Contours = std::vector<std::vector<tagZNODE>>;

// A cusp node with both controls on the node.
inline tagZNODE Node(double x, double y) {
    // The zeroed flags make a segment between two such nodes straight until a curve sets bCtlNext
    // or bCtlPrev.
    tagZNODE n{};
    n.dptNode = n.dptCtlPrev = n.dptCtlNext = tagDPOINT{x, y};
    n.nNodeType = NODE_CUSP;
    n.nHitDetail = 9;
    return n;
}

// Glyph outlines to paths: y turned downwards, quadratic pieces raised to cubics.
struct Decomposer {
    std::vector<std::vector<tagZNODE>>* contours;

    // FreeType's units are 1/64 pixel with y upwards, so (640, 128) becomes (10, -2).
    static tagDPOINT P(const FT_Vector* v) { return tagDPOINT{v->x / 64.0, -v->y / 64.0}; }
    std::vector<tagZNODE>& Cur() { return contours->back(); }
    void CloseContour() {
        if (contours->empty())
            return;
        auto& c = Cur();
        // The walk returns to the start point, which would leave a duplicate node. Its incoming
        // control moves to the first node before it is dropped, or the closing curve would lose
        // its shape. The exact comparison holds because dividing by 64 loses nothing.
        if (c.size() > 1 && c.back().dptNode.x == c.front().dptNode.x &&
            c.back().dptNode.y == c.front().dptNode.y) {
            c.front().dptCtlPrev = c.back().dptCtlPrev;
            c.front().bCtlPrev = c.back().bCtlPrev;
            c.pop_back();
        }
    }
    static int MoveTo(const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        d->CloseContour();
        const tagDPOINT p = P(to);
        d->contours->push_back({Node(p.x, p.y)});
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        const tagDPOINT p = P(to);
        d->Cur().push_back(Node(p.x, p.y));
        return 0;
    }
    static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        // This reference must be finished with before the push_back below, which may move the
        // nodes.
        tagZNODE& prev = d->Cur().back();
        prev.dptCtlNext = P(c1);
        prev.bCtlNext = TRUE;
        const tagDPOINT p = P(to);
        tagZNODE n = Node(p.x, p.y);
        n.dptCtlPrev = P(c2);
        n.bCtlPrev = TRUE;
        d->Cur().push_back(n);
        return 0;
    }
    static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        const tagDPOINT p0 = d->Cur().back().dptNode, q = P(c), p1 = P(to);
        // Each cubic control lies two thirds of the way from its end point to the quadratic
        // control: from 0 towards 3 gives 2, stored as 128. The factor 64 and the minus sign undo
        // P, which CubicTo applies again.
        const FT_Vector c1{static_cast<FT_Pos>(std::lround((p0.x + 2.0 / 3.0 * (q.x - p0.x)) * 64)),
                           static_cast<FT_Pos>(std::lround(-(p0.y + 2.0 / 3.0 * (q.y - p0.y)) * 64))};
        const FT_Vector c2{static_cast<FT_Pos>(std::lround((p1.x + 2.0 / 3.0 * (q.x - p1.x)) * 64)),
                           static_cast<FT_Pos>(std::lround(-(p1.y + 2.0 / 3.0 * (q.y - p1.y)) * 64))};
        return CubicTo(&c1, &c2, to, user);
    }
};

// The contours of each character of text in fontFile at pixelSize pixels;
// characters the font cannot load or that have no outline are left out.
inline bool LoadGlyphContours(const char* fontFile, int pixelSize, const char* text, std::vector<Contours>* glyphs) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib))
        return false;
    FT_Face face;
    if (FT_New_Face(lib, fontFile, 0, &face)) {
        FT_Done_FreeType(lib);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    FT_Outline_Funcs funcs{};
    funcs.move_to = &Decomposer::MoveTo;
    funcs.line_to = &Decomposer::LineTo;
    funcs.conic_to = &Decomposer::ConicTo;
    funcs.cubic_to = &Decomposer::CubicTo;
    for (const char* ch = text; *ch; ++ch) {
        // A skipped character leaves no gap, so an index in glyphs need not match one in text.
        if (FT_Load_Char(face, static_cast<FT_ULong>(*ch), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
            continue;
        Contours contours;
        Decomposer d{&contours};
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &d);
        d.CloseContour();
        if (!contours.empty())
            glyphs->push_back(std::move(contours));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return true;
}

} // namespace benchglyphs
