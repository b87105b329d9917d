// Scan-converts a fixed set of closed paths (glyph outlines of DejaVu Sans at
// 200 pixels, random star polygons, circles) into anti-aliased 8-bit masks
// with the path engine, with cairo (A8 surface, cairo_fill, default
// anti-aliasing) and with FreeType's grey raster (FT_Outline_Render), and
// prints masks per second of each, their ratios and how far the engine's and
// FreeType's masks lie from cairo's; then the masks per second of the same
// glyphs at 12, 16, 20 and 24 pixels, where a call's fixed work counts most.
//
//   bench_pathfill [--seconds S] [--font file.ttf]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "bench/common/GlyphContours.h"
#include "platform/suite/z32base/Buf32.h"
#include "vector/paths/FillMask.h"
#include "vector/paths/PathQuery.h"

namespace {

// A shape: its paths and the mask it is rendered into.
struct Shape {
    // Must equal one of the names in main's table of differences, since that is how a shape finds
    // its totals.
    std::string kind;
    // The nodes live here. paths points into these vectors and pathPtrs into paths, so a shape may
    // be moved, which keeps the heap blocks in place, but a copy would still point into the
    // original.
    std::vector<std::vector<tagZNODE>> contours;
    std::vector<tagZPATH> paths;
    std::vector<tagZPATH*> pathPtrs;
    int width = 0, height = 0;
    double ox = 0, oy = 0; // offsets that map the paths into the mask

    // Has to run once the contours are complete, because adding a node later could move the nodes
    // the paths point to and would leave the size stale.
    void Finish() {
        paths.clear();
        for (auto& c : contours)
            paths.push_back(tagZPATH{c.data(), static_cast<INT>(c.size()), 0, TRUE, FALSE});
        // The pointers are taken only when paths has its final length; growing it could move its
        // elements.
        pathPtrs.clear();
        for (auto& p : paths)
            pathPtrs.push_back(&p);
        tagDRECT rc;
        zpathGetBoundingRect(pathPtrs.data(), static_cast<int>(pathPtrs.size()), &rc);
        // Whole-number offsets keep the sub-pixel position of the outline and leave a margin of at
        // least one pixel. With left -3.4 and right 10.2, ox is 4 + 1 = 5, the width is 14 + 3 =
        // 17, and the shape covers 1.6 to 15.2.
        ox = std::ceil(-rc.left) + 1;
        oy = std::ceil(-rc.top) + 1;
        width = static_cast<int>(std::ceil(rc.right - rc.left)) + 3;
        height = static_cast<int>(std::ceil(rc.bottom - rc.top)) + 3;
    }
};

using benchglyphs::Node;

// Appends to the list, so calls for several sizes can fill the same one. On failure the list is
// left as it was.
bool LoadGlyphs(const char* fontFile, int pixels, std::vector<Shape>* shapes) {
    std::vector<benchglyphs::Contours> glyphs;
    if (!benchglyphs::LoadGlyphContours(fontFile, pixels, "AaBbCcDeGgJjKkMmOoQqRrSsWwXyZz@&%$?8", &glyphs))
        return false;
    for (auto& contours : glyphs) {
        Shape s;
        s.kind = "glyph";
        // The outline is moved out of the loader's result, so the shape owns its nodes before
        // Finish takes pointers to them.
        s.contours = std::move(contours);
        s.Finish();
        shapes->push_back(std::move(s));
    }
    return true;
}

// Draws from the generator shared with MakeCircles. One more or one fewer draw here changes every
// later star and all circles.
void MakeStars(std::mt19937& rng, int count, std::vector<Shape>* shapes) {
    std::uniform_int_distribution<int> points(5, 12);
    std::uniform_real_distribution<double> radius(20.0, 120.0), ratio(0.3, 0.8), angle(0.0, 6.28318530718),
        jitter(-0.5, 0.5);
    for (int i = 0; i < count; ++i) {
        Shape s;
        s.kind = "star";
        const int n = points(rng);
        const double r = radius(rng), inner = r * ratio(rng), a0 = angle(rng);
        std::vector<tagZNODE> c;
        // Every third star crosses itself, which makes the fill rule matter: the renderers agree
        // inside only if all of them fill by winding number.
        if (i % 3 == 2) {
            // A self-intersecting star {n/k}: one closed line through every k-th corner.
            const int k = n / 2 - (n % 2 == 0 ? 1 : 0);
            // For n = 7 the step k is 3, and the line visits corners 0, 3, 6, 2, 5, 1 and 4 before
            // it closes.
            for (int j = 0; j < n; ++j) {
                const double a = a0 + 6.28318530718 * ((j * k) % n) / n;
                c.push_back(Node(r * std::cos(a) + jitter(rng), r * std::sin(a) + jitter(rng)));
            }
        } else {
            // A plain star has 2n corners, half a turn divided by n apart, with even ones on the
            // outer radius and odd ones on the inner. For n = 5 that is ten corners, 36 degrees
            // apart.
            for (int j = 0; j < 2 * n; ++j) {
                const double a = a0 + 3.14159265359 * j / n;
                const double rr = (j % 2 == 0) ? r : inner;
                // The jitter of up to half a pixel keeps corners off regular positions, so edges
                // meet the pixel grid at varied places.
                c.push_back(Node(rr * std::cos(a) + jitter(rng), rr * std::sin(a) + jitter(rng)));
            }
        }
        s.contours.push_back(std::move(c));
        s.Finish();
        shapes->push_back(std::move(s));
    }
}

void MakeCircles(std::mt19937& rng, int count, std::vector<Shape>* shapes) {
    std::uniform_real_distribution<double> radius(10.0, 120.0), frac(0.0, 1.0);
    for (int i = 0; i < count; ++i) {
        Shape s;
        s.kind = "circle";
        // The centre varies within one pixel, so the circles differ in sub-pixel position as well
        // as in size. k is the handle length with which four cubic curves closely follow a circle,
        // about 55.2 for a radius of 100.
        const double r = radius(rng), cx = frac(rng), cy = frac(rng), k = 0.5522847498 * r;
        auto node = [](double x, double y, tagDPOINT prev, tagDPOINT next) {
            tagZNODE n = Node(x, y);
            n.dptCtlPrev = prev;
            n.dptCtlNext = next;
            // Both flags are set, so each of the four segments has a handle at either end and is
            // drawn as a full cubic.
            n.bCtlPrev = n.bCtlNext = TRUE;
            return n;
        };
        // The nodes run right, bottom, left, top with y growing downwards. Each handle lies on the
        // tangent at its node, so neighbouring quarters join without a corner.
        s.contours.push_back({node(cx + r, cy, {cx + r, cy - k}, {cx + r, cy + k}),
                              node(cx, cy + r, {cx + k, cy + r}, {cx - k, cy + r}),
                              node(cx - r, cy, {cx - r, cy + k}, {cx - r, cy - k}),
                              node(cx, cy - r, {cx - k, cy - r}, {cx + k, cy - r})});
        s.Finish();
        shapes->push_back(std::move(s));
    }
}

// The three renderers, each into its own target per shape.
struct Targets {
    // The buffer and the surface are released by hand at the end of main, as this struct has no
    // destructor.
    HBUF32 buf = nullptr;
    // Valid only while buf stays locked, which it does from MakeTargets to the clean-up.
    BYTE* bufMem = nullptr;
    cairo_surface_t* surface = nullptr;
    std::vector<unsigned char> ftMem;
    // Holds bare pointers into the three vectors below, so a filled target must not be copied and
    // its vectors must not grow.
    FT_Outline outline{};
    std::vector<FT_Vector> ftPoints;
    std::vector<char> ftTags;
    std::vector<short> ftContours;
};

void BuildFtOutline(const Shape& s, Targets* t) {
    // FreeType's raster has y growing upwards, rows from the top.
    auto v = [&](const tagDPOINT& p) {
        // FreeType counts in 64ths of a pixel. In a mask 17 rows high, a point at y = 2.5 from the
        // top lies 14.5 above the bottom and becomes 928.
        return FT_Vector{static_cast<FT_Pos>(std::lround((p.x + s.ox) * 64)),
                         static_cast<FT_Pos>(std::lround((s.height - (p.y + s.oy)) * 64))};
    };
    for (const auto& c : s.contours) {
        const size_t n = c.size();
        for (size_t i = 0; i < n; ++i) {
            t->ftPoints.push_back(v(c[i].dptNode));
            t->ftTags.push_back(FT_CURVE_TAG_ON);
            const tagZNODE& a = c[i];
            // The index wraps, so the last node is joined to the first and the contour closes.
            const tagZNODE& b = c[(i + 1) % n];
            // One handle is enough to make the segment a cubic. The side without one uses its node
            // as control point, the same rule as in RenderCairo, so both get equal curves.
            if (a.bCtlNext || b.bCtlPrev) {
                t->ftPoints.push_back(v(a.bCtlNext ? a.dptCtlNext : a.dptNode));
                t->ftTags.push_back(FT_CURVE_TAG_CUBIC);
                t->ftPoints.push_back(v(b.bCtlPrev ? b.dptCtlPrev : b.dptNode));
                t->ftTags.push_back(FT_CURVE_TAG_CUBIC);
            }
        }
        // FreeType wants the index of each contour's last point, counted through all contours.
        // Contours of 4 and 3 points give 3 and 6. If the final segment is a curve, its two
        // control points come last and the curve ends at the contour's first point.
        t->ftContours.push_back(static_cast<short>(t->ftPoints.size() - 1));
    }
    // The counts and pointers are taken only after all contours are in, because the vectors may
    // move while they grow.
    t->outline.n_points = static_cast<short>(t->ftPoints.size());
    t->outline.n_contours = static_cast<short>(t->ftContours.size());
    t->outline.points = t->ftPoints.data();
    t->outline.tags = t->ftTags.data();
    t->outline.contours = t->ftContours.data();
    // Without flags FreeType fills by non-zero winding, which matches the rule set for cairo.
    t->outline.flags = FT_OUTLINE_NONE;
}

void RenderEngine(Shape& s, Targets& t) {
    // All three renderers clear their mask first, so the clearing counts in each one's time and no
    // pass sees the previous one's pixels. Rows are taken as width bytes apart, as in the
    // comparison in main.
    std::memset(t.bufMem, 0, static_cast<size_t>(s.width) * s.height);
    zpathGetMask1(s.pathPtrs.data(), static_cast<int>(s.pathPtrs.size()), s.ox, s.oy, 1.0, 0, 1, t.buf);
}

void RenderCairo(const Shape& s, Targets& t) {
    // Cairo requires a flush before its pixels are touched directly and a dirty mark afterwards;
    // without them it could work from stale contents.
    cairo_surface_flush(t.surface);
    // The stride is used instead of the width because cairo may pad its rows.
    std::memset(cairo_image_surface_get_data(t.surface), 0,
                static_cast<size_t>(cairo_image_surface_get_stride(t.surface)) * s.height);
    cairo_surface_mark_dirty(t.surface);
    cairo_t* cr = cairo_create(t.surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // The target holds alpha only, so the opaque alpha of 1 is what gives full coverage its value
    // of 255.
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (const auto& c : s.contours) {
        const size_t n = c.size();
        // Reads the first node without a check, so a contour must have at least one.
        cairo_move_to(cr, c[0].dptNode.x + s.ox, c[0].dptNode.y + s.oy);
        for (size_t i = 0; i < n; ++i) {
            const tagZNODE& a = c[i];
            const tagZNODE& b = c[(i + 1) % n];
            if (a.bCtlNext || b.bCtlPrev) {
                const tagDPOINT p1 = a.bCtlNext ? a.dptCtlNext : a.dptNode;
                const tagDPOINT p2 = b.bCtlPrev ? b.dptCtlPrev : b.dptNode;
                cairo_curve_to(cr, p1.x + s.ox, p1.y + s.oy, p2.x + s.ox, p2.y + s.oy, b.dptNode.x + s.ox,
                               b.dptNode.y + s.oy);
            } else {
                cairo_line_to(cr, b.dptNode.x + s.ox, b.dptNode.y + s.oy);
            }
        }
        cairo_close_path(cr);
    }
    // All contours go into a single fill, which lets an inner contour of opposite direction cut a
    // hole, as in the letter O.
    cairo_fill(cr);
    cairo_destroy(cr);
    // Makes sure that the drawing has reached memory before the clock is read or the mask
    // compared.
    cairo_surface_flush(t.surface);
}

void RenderFreeType(FT_Library lib, const Shape& s, Targets& t) {
    std::fill(t.ftMem.begin(), t.ftMem.end(), 0);
    FT_Bitmap bm{};
    bm.rows = static_cast<unsigned>(s.height);
    bm.width = static_cast<unsigned>(s.width);
    // A positive pitch puts the top row first in memory. Together with the flipped y of
    // BuildFtOutline this gives the same row order as the other two masks.
    bm.pitch = s.width;
    bm.buffer = t.ftMem.data();
    bm.num_grays = 256;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Raster_Params params{};
    params.target = &bm;
    // Asks for grey coverage levels instead of a one-bit result.
    params.flags = FT_RASTER_FLAG_AA;
    FT_Outline_Render(lib, &t.outline, &params);
}

// Renders every shape once per pass for at least the given time; masks per second.
template <typename F> double MasksPerSecond(double seconds, size_t shapes, F&& pass) {
    using clock = std::chrono::steady_clock;
    // The clock is read once per pass, so a pass is never cut short and at least one is made even
    // for 0 seconds. The rate uses the time really spent: 3 passes over 100 shapes in 2.4 s give
    // 125 masks per second.
    const auto start = clock::now();
    long masks = 0;
    double elapsed = 0;
    do {
        pass();
        masks += static_cast<long>(shapes);
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < seconds);
    return masks / elapsed;
}

// A mask of each renderer for every shape.
bool MakeTargets(std::vector<Shape>& shapes, std::vector<Targets>* targets) {
    // The list gets its full length before any target is filled, so filled targets stay where they
    // are. Target i belongs to shape i throughout.
    targets->resize(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        Shape& s = shapes[i];
        Targets& t = (*targets)[i];
        // The lock is taken once and kept, so locking does not count in the timed passes.
        if (!buf32Alloc(&t.buf, 8, s.width, s.height, 1, nullptr) ||
            !buf32Lock(t.buf, BUF32_LOCK_READWRITE, reinterpret_cast<void**>(&t.bufMem)))
            return false;
        t.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, s.width, s.height);
        t.ftMem.resize(static_cast<size_t>(s.width) * s.height);
        // The conversion for FreeType is done here once and is not part of its time, while cairo's
        // path is built anew in every pass.
        BuildFtOutline(s, &t);
    }
    return true;
}

// Masks per second of the three renderers over the shapes.
void TimeAll(FT_Library lib, double seconds, std::vector<Shape>& shapes, std::vector<Targets>& targets,
             double* engine, double* cairo, double* freetype) {
    *engine = MasksPerSecond(seconds, shapes.size(), [&] {
        // Each renderer goes through the whole set by itself for its own share of time, so the
        // total is about three times the seconds given.
        for (size_t i = 0; i < shapes.size(); ++i)
            RenderEngine(shapes[i], targets[i]);
    });
    *cairo = MasksPerSecond(seconds, shapes.size(), [&] {
        for (size_t i = 0; i < shapes.size(); ++i)
            RenderCairo(shapes[i], targets[i]);
    });
    *freetype = MasksPerSecond(seconds, shapes.size(), [&] {
        for (size_t i = 0; i < shapes.size(); ++i)
            RenderFreeType(lib, shapes[i], targets[i]);
    });
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 2.0;
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Options are read in pairs of name and value. An unknown pair is skipped, and a last name
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--font"))
            font = argv[i + 1];
    }

    std::vector<Shape> shapes;
    if (!LoadGlyphs(font, 200, &shapes)) {
        std::fprintf(stderr, "cannot load the font %s\n", font);
        return 1;
    }
    // A fixed seed gives the same stars and circles in every run, so rates can be compared between
    // runs.
    std::mt19937 rng(20240611);
    MakeStars(rng, 30, &shapes);
    MakeCircles(rng, 30, &shapes);

    FT_Library lib;
    if (FT_Init_FreeType(&lib)) {
        std::fprintf(stderr, "cannot start FreeType\n");
        return 1;
    }
    // Text sizes, where the work of a call around its rows counts most.
    std::vector<Shape> small;
    // The four sizes share one list and are timed as one set.
    for (int px : {12, 16, 20, 24})
        if (!LoadGlyphs(font, px, &small)) {
            std::fprintf(stderr, "cannot load the font %s\n", font);
            return 1;
        }
    // Targets are made after both shape lists are complete, since their sizes and outlines come
    // from the finished shapes.
    std::vector<Targets> targets, smallTargets;
    if (!MakeTargets(shapes, &targets) || !MakeTargets(small, &smallTargets)) {
        std::fprintf(stderr, "cannot allocate a mask\n");
        return 1;
    }
    long pixels = 0;
    for (const Shape& s : shapes)
        pixels += static_cast<long>(s.width) * s.height;

    // Agreement with cairo, per kind of shape.
    struct Diff {
        int maxEngine = 0, maxFreeType = 0;
        double sumEngine = 0, sumFreeType = 0;
        long count = 0;
    };
    // One entry per kind that the shape makers use. The search below leaves d null for a name not
    // listed, so a new kind needs its row here.
    std::vector<std::pair<std::string, Diff>> diffs = {{"glyph", {}}, {"star", {}}, {"circle", {}}};
    for (size_t i = 0; i < shapes.size(); ++i) {
        Shape& s = shapes[i];
        Targets& t = targets[i];
        // Every shape is rendered once by all three before any timing, so the comparison costs the
        // measured passes nothing.
        RenderEngine(s, t);
        RenderCairo(s, t);
        RenderFreeType(lib, s, t);
        Diff* d = nullptr;
        for (auto& kd : diffs)
            if (kd.first == s.kind)
                d = &kd.second;
        const unsigned char* cm = cairo_image_surface_get_data(t.surface);
        const int stride = cairo_image_surface_get_stride(t.surface);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // The values are widened to int so that a difference can be negative before abs.
                // Only cairo's mask is addressed by stride.
                const int c = cm[y * stride + x];
                const int e = t.bufMem[y * s.width + x];
                const int f = t.ftMem[y * s.width + x];
                d->maxEngine = std::max(d->maxEngine, std::abs(e - c));
                d->maxFreeType = std::max(d->maxFreeType, std::abs(f - c));
                d->sumEngine += std::abs(e - c);
                d->sumFreeType += std::abs(f - c);
                ++d->count;
            }
    }

    double engine, cairo, freetype, smallEngine, smallCairo, smallFreeType;
    TimeAll(lib, seconds, shapes, targets, &engine, &cairo, &freetype);
    // The small masks get half the time per renderer and are left out of the comparison with
    // cairo.
    TimeAll(lib, seconds / 2, small, smallTargets, &smallEngine, &smallCairo, &smallFreeType);

    size_t glyphs = 0;
    for (const Shape& s : shapes)
        glyphs += s.kind == "glyph";
    std::printf("shapes: %zu glyphs (DejaVu Sans, 200 px), 30 stars, 30 circles; %.1f Mpixel per pass\n",
                glyphs, pixels / 1e6);
    std::printf("%-22s %12s %10s\n", "renderer", "masks/s", "ratio");
    std::printf("%-22s %12.0f %10.2f\n", "path engine", engine, 1.0);
    // The table puts the engine at 1.00, while the summary line below turns the ratio round. With
    // the engine at 1000 and cairo at 500 masks per second, the table shows 0.50 and the summary
    // 2.00.
    std::printf("%-22s %12.0f %10.2f\n", "cairo A8", cairo, cairo / engine);
    std::printf("%-22s %12.0f %10.2f\n", "FreeType grey raster", freetype, freetype / engine);
    std::printf("engine / cairo %.2f, engine / FreeType %.2f\n", engine / cairo, engine / freetype);
    std::printf("small glyphs (12-24 px, %zu masks) masks/s: engine %.0f, cairo A8 %.0f, FreeType %.0f; "
                "engine / cairo %.2f, engine / FreeType %.2f\n",
                small.size(), smallEngine, smallCairo, smallFreeType, smallEngine / smallCairo,
                smallEngine / smallFreeType);
    std::printf("difference from cairo (0..255): %-8s %10s %10s %12s %12s\n", "shapes", "engine max",
                "FT max", "engine mean", "FT mean");
    for (const auto& [kind, d] : diffs)
        std::printf("%40s %10d %10d %12.3f %12.3f\n", kind.c_str(), d.maxEngine, d.maxFreeType,
                    d.sumEngine / std::max(1L, d.count), d.sumFreeType / std::max(1L, d.count));

    // Each buffer is unlocked before it is freed, matching the lock taken in MakeTargets; bufMem
    // is invalid from then on.
    for (auto* set : {&targets, &smallTargets})
        for (Targets& t : *set) {
            buf32Unlock(t.buf);
            buf32Free(t.buf);
            cairo_surface_destroy(t.surface);
        }
    FT_Done_FreeType(lib);
    return 0;
}
