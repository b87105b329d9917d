// Strokes a fixed set of paths (glyph outlines of DejaVu Sans at 100 pixels,
// random polylines and random Bezier curves) at the widths 1, 4 and 20 with
// round joints and caps, anti-aliased, into 8-bit masks with the renderer's
// border stroker and with cairo (A8 surface, cairo_stroke, default
// anti-aliasing), and prints strokes per second of each, their ratio and how
// far the stroker's masks lie from cairo's.
//
//   bench_stroke [--seconds S] [--font file.ttf]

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
#include "vector/paths/PathQuery.h"
#include "vector/render/stroke/BorderStroker.h"

namespace {

using benchglyphs::Node;

// A set of paths of one kind.
struct Shape {
    std::string kind;
    std::vector<std::vector<tagZNODE>> contours;
    // Decides two things downstream: the closed flag Prepare puts in each tagZPATH, and whether
    // StrokeCairo draws a segment from the last node back to the first.
    bool closed = true;
};

// One stroke job: a shape at a width, with its mask.
struct Job {
    Shape* shape = nullptr;
    double width = 0;
    // Each entry points at the node array of one of the shape's contours, and pathPtrs points at
    // the entries here. A copy of a filled Job would still point into the job it was copied from,
    // so main copies jobs only before Prepare runs.
    std::vector<tagZPATH> paths;
    std::vector<tagZPATH*> pathPtrs;
    int w = 0, h = 0;
    tagDPOINT origin{};
    HBUF32 buf = nullptr;
    // Pixels of buf while it is locked, addressed as rows of exactly w bytes: pixel (x, y) is
    // bufMem[y * w + x].
    BYTE* bufMem = nullptr;
    cairo_surface_t* surface = nullptr;
};

bool LoadGlyphs(const char* fontFile, std::vector<Shape>* shapes) {
    std::vector<benchglyphs::Contours> glyphs;
    if (!benchglyphs::LoadGlyphContours(fontFile, 100, "AaBbCcDeGgJjKkMmOoQqRrSsWwXyZz@&%$?8", &glyphs))
        return false;
    for (auto& contours : glyphs) {
        Shape s;
        s.kind = "glyph";
        s.contours = std::move(contours);
        shapes->push_back(std::move(s));
    }
    return true;
}

void MakePolylines(std::mt19937& rng, int count, std::vector<Shape>* shapes) {
    std::uniform_int_distribution<int> points(4, 16);
    std::uniform_real_distribution<double> coord(0.0, 150.0);
    for (int i = 0; i < count; ++i) {
        Shape s;
        s.kind = "polyline";
        s.closed = false;
        std::vector<tagZNODE> c;
        const int n = points(rng);
        for (int j = 0; j < n; ++j)
            c.push_back(Node(coord(rng), coord(rng)));
        s.contours.push_back(std::move(c));
        shapes->push_back(std::move(s));
    }
}

void MakeCurves(std::mt19937& rng, int count, std::vector<Shape>* shapes) {
    std::uniform_int_distribution<int> segments(1, 4);
    std::uniform_real_distribution<double> coord(0.0, 150.0);
    for (int i = 0; i < count; ++i) {
        Shape s;
        s.kind = "curve";
        s.closed = false;
        std::vector<tagZNODE> c;
        // One node more than segments, so a curve has 2 to 5 nodes.
        const int n = segments(rng) + 1;
        for (int j = 0; j < n; ++j) {
            tagZNODE node = Node(coord(rng), coord(rng));
            node.dptCtlPrev = tagDPOINT{coord(rng), coord(rng)};
            node.dptCtlNext = tagDPOINT{coord(rng), coord(rng)};
            // The first node has no incoming handle and the last no outgoing one, as the curve is
            // open. Their random values are drawn all the same and then replaced by the node's own
            // position.
            node.bCtlPrev = j > 0;
            node.bCtlNext = j + 1 < n;
            if (!node.bCtlPrev)
                node.dptCtlPrev = node.dptNode;
            if (!node.bCtlNext)
                node.dptCtlNext = node.dptNode;
            c.push_back(node);
        }
        s.contours.push_back(std::move(c));
        shapes->push_back(std::move(s));
    }
}

// Builds the path views, sizes the mask from the bounding box and allocates both targets at the
// same size, so that the masks can be compared pixel by pixel. It runs once per job, outside the
// timed passes.
bool Prepare(Job& j) {
    j.paths.clear();
    for (auto& c : j.shape->contours)
        j.paths.push_back(
            tagZPATH{c.data(), static_cast<INT>(c.size()), 0, j.shape->closed ? TRUE : FALSE, FALSE});
    // A second loop, because push_back may move the elements of paths; their addresses hold only
    // once it has stopped growing.
    for (auto& p : j.paths)
        j.pathPtrs.push_back(&p);
    tagDRECT rc;
    zpathGetBoundingRect(j.pathPtrs.data(), static_cast<int>(j.pathPtrs.size()), &rc);
    const double margin = j.width / 2 + 3;
    // Rounding up to whole pixels keeps the path's position within a pixel. At width 4 the margin
    // is 5; a box from 10.3 to 60.8 gets the origin -5 and lands at 5.3 to 55.8. The mask is then
    // ceil(50.5 + 10) + 1 = 62 wide, the extra 1 making up for the shift added by rounding.
    j.origin = tagDPOINT{std::ceil(margin - rc.left), std::ceil(margin - rc.top)};
    j.w = static_cast<int>(std::ceil(rc.right - rc.left + 2 * margin)) + 1;
    j.h = static_cast<int>(std::ceil(rc.bottom - rc.top + 2 * margin)) + 1;
    // The lock is taken only if the allocation succeeded, and is held on, since StrokeEngine
    // clears and main reads the mask through bufMem.
    if (!buf32Alloc(&j.buf, 8, j.w, j.h, 1, nullptr) ||
        !buf32Lock(j.buf, BUF32_LOCK_READWRITE, reinterpret_cast<void**>(&j.bufMem)))
        return false;
    j.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, j.w, j.h);
    return cairo_surface_status(j.surface) == CAIRO_STATUS_SUCCESS;
}

void StrokeEngine(Job& j) {
    std::memset(j.bufMem, 0, static_cast<size_t>(j.w) * j.h);
    // Takes half the line width, 2 for a width of 4, where cairo is given the whole width.
    StrokePathsPure(j.pathPtrs.data(), static_cast<int>(j.pathPtrs.size()), j.origin, j.width / 2, 0, 0, 1, 0,
                    0, j.buf);
}

void StrokeCairo(Job& j) {
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards. The
    // clearing goes by stride, as cairo may pad its rows beyond w.
    cairo_surface_flush(j.surface);
    std::memset(cairo_image_surface_get_data(j.surface), 0,
                static_cast<size_t>(cairo_image_surface_get_stride(j.surface)) * j.h);
    cairo_surface_mark_dirty(j.surface);
    cairo_t* cr = cairo_create(j.surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_set_line_width(cr, j.width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const double ox = j.origin.x, oy = j.origin.y;
    for (const auto& c : j.shape->contours) {
        const size_t n = c.size();
        cairo_move_to(cr, c[0].dptNode.x + ox, c[0].dptNode.y + oy);
        // Four nodes give four segments when closed, the last running back to node 0 through the
        // modulo, and three when open. A contour needs at least one node, for c[0] and for n - 1.
        const size_t segs = j.shape->closed ? n : n - 1;
        for (size_t i = 0; i < segs; ++i) {
            const tagZNODE& a = c[i];
            const tagZNODE& b = c[(i + 1) % n];
            // One handle is enough to make the segment a curve; the missing one is replaced by its
            // node.
            if (a.bCtlNext || b.bCtlPrev) {
                const tagDPOINT p1 = a.bCtlNext ? a.dptCtlNext : a.dptNode;
                const tagDPOINT p2 = b.bCtlPrev ? b.dptCtlPrev : b.dptNode;
                cairo_curve_to(cr, p1.x + ox, p1.y + oy, p2.x + ox, p2.y + oy, b.dptNode.x + ox,
                               b.dptNode.y + oy);
            } else {
                cairo_line_to(cr, b.dptNode.x + ox, b.dptNode.y + oy);
            }
        }
        // Turns the start point into a join; without it the contour would end in two caps there.
        if (j.shape->closed)
            cairo_close_path(cr);
    }
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(j.surface);
}

// Strokes every job once per pass for at least the given time; strokes per second.
template <typename F> double StrokesPerSecond(double seconds, size_t jobs, F&& pass) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    long strokes = 0;
    double elapsed = 0;
    // The clock is read only between passes, so at least one pass runs even for 0 seconds. The
    // overshoot counts in the divisor: 7 passes of 300 jobs in 2.1 seconds give 1000 strokes per
    // second.
    do {
        pass();
        strokes += static_cast<long>(jobs);
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < seconds);
    return strokes / elapsed;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 2.0;
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Options are read in pairs; a last argument without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--font"))
            font = argv[i + 1];
    }

    std::vector<Shape> shapes;
    if (!LoadGlyphs(font, &shapes)) {
        std::fprintf(stderr, "cannot load the font %s\n", font);
        return 1;
    }
    // Taken before the random shapes are added, so it counts glyphs alone.
    const size_t glyphs = shapes.size();
    // The fixed seed repeats the same sequence on each run. Both makers draw from this one
    // generator, so changing the polylines also changes the curves.
    std::mt19937 rng(20240612);
    MakePolylines(rng, 30, &shapes);
    MakeCurves(rng, 30, &shapes);

    const double widths[] = {1, 4, 20};
    std::vector<Job> jobs;
    for (double w : widths)
        for (Shape& s : shapes) {
            Job j;
            // Points into shapes, which must not grow from here on.
            j.shape = &s;
            j.width = w;
            jobs.push_back(j);
        }
    long pixels = 0;
    for (Job& j : jobs) {
        if (!Prepare(j)) {
            std::fprintf(stderr, "cannot allocate a mask\n");
            return 1;
        }
        pixels += static_cast<long>(j.w) * j.h;
    }

    // Agreement with cairo, per kind of shape and width.
    std::printf(
        "shapes: %zu glyphs (DejaVu Sans, 100 px), 30 random polylines, 30 random Bezier curves; widths 1, "
        "4 and 20, round joints and caps; %zu strokes, %.1f Mpixel per pass\n\n",
        glyphs, jobs.size(), pixels / 1e6);
    std::printf("%-9s %5s  %8s  %10s  %12s   (differences of mask values 0..255 over all pixels)\n", "kind",
                "width", "max diff", "mean diff", "pixels >32");
    for (const char* kind : {"glyph", "polyline", "curve"})
        for (double w : widths) {
            int maxDiff = 0;
            double sum = 0;
            long count = 0, big = 0;
            for (Job& j : jobs) {
                // The widths compare exactly because both sides come from the same array.
                if (j.shape->kind != kind || j.width != w)
                    continue;
                StrokeEngine(j);
                StrokeCairo(j);
                const unsigned char* cm = cairo_image_surface_get_data(j.surface);
                const int stride = cairo_image_surface_get_stride(j.surface);
                for (int y = 0; y < j.h; ++y)
                    for (int x = 0; x < j.w; ++x) {
                        // Bytes widen to int before the subtraction, so 10 - 200 gives 190 and
                        // does not wrap.
                        const int d = std::abs(j.bufMem[y * j.w + x] - cm[y * stride + x]);
                        maxDiff = std::max(maxDiff, d);
                        sum += d;
                        big += d > 32;
                        ++count;
                    }
            }
            // The mean and the percentage cover whole masks, empty margins included, which pulls
            // them down; the maximum is unaffected.
            std::printf("%-9s %5.0f  %8d  %10.3f  %11.4f%%\n", kind, w, maxDiff, sum / count,
                        100.0 * big / count);
        }

    // Both timings include clearing the mask, as each stroke function does that itself.
    const double engine = StrokesPerSecond(seconds, jobs.size(), [&] {
        for (Job& j : jobs)
            StrokeEngine(j);
    });
    const double cairo = StrokesPerSecond(seconds, jobs.size(), [&] {
        for (Job& j : jobs)
            StrokeCairo(j);
    });
    std::printf("\nborder stroker: %9.0f strokes/s\n", engine);
    std::printf("cairo:          %9.0f strokes/s\n", cairo);
    // Above 1 the border stroker is the faster.
    std::printf("ratio stroker / cairo: %.2f\n", engine / cairo);
    for (Job& j : jobs) {
        buf32Free(j.buf);
        cairo_surface_destroy(j.surface);
    }
    return 0;
}
