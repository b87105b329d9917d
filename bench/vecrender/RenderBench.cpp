// Renders frames of 720 x 576 pixels holding 20 graphic objects (glyph
// outlines of DejaVu Sans at 90 pixels and shapes: stars, rounded boxes and
// ellipses), each with a single-colour fill, a border 3 wide and a drop
// shadow (offset (5, 5), soft edge 30, transparency 40), through the
// renderer's raster pipeline and composition. Every frame the objects move
// by a fraction of a pixel and their rasters are rebuilt, as in an animated
// title. The same geometry is drawn with cairo in the same run: fill,
// stroke, and a shadow blurred by cairo's own means (the shape drawn into an
// A8 surface at a quarter of the size and painted back enlarged through a
// bilinear filter). Prints frames per second of each and their ratio, by
// the wall clock and by the processor time the process used.
//
//   bench_vecrender [--frames N] [--font file.ttf] [--save frame.ppm] [--save-cairo frame.png]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <memory>
#include <vector>

#include <cairo.h>

#include "bench/common/BenchCairo.h"
#include "bench/common/BenchShapes.h"
#include "bench/common/BenchStyle.h"
#include "bench/common/BenchTimer.h"
#include "vector/render/CzGraphics.h"

namespace {

using benchglyphs::Contours;
using benchshapes::Box;
using benchshapes::Ellipse;
using benchshapes::Shift;
using benchshapes::Star;
using benchtimer::Timer;
using benchtimer::Times;

constexpr int kWidth = 720, kHeight = 576;
using namespace benchstyle;

// Where cairo's last frame is saved as PNG (--save-cairo), for looking at.
const char* g_cairoSave = nullptr;

struct Object {
    Contours contours;
    COLORREF fill = 0, line = 0, shadow = 0;
};

bool MakeObjects(const char* font, std::vector<Object>* objects) {
    std::vector<Contours> glyphs;
    if (!benchglyphs::LoadGlyphContours(font, 90, "KinoviaTitle", &glyphs) || glyphs.size() < 10)
        return false;
    const COLORREF fills[4] = {RGB(230, 60, 40), RGB(250, 200, 30), RGB(40, 160, 220), RGB(120, 200, 90)};
    double x = 20;
    int i = 0;
    for (Contours& g : glyphs) {
        Object o;
        o.contours = g;
        Shift(o.contours, x, i < 6 ? 120 : 260);
        x = i == 5 ? 20 : x + 85;
        o.fill = fills[i % 4];
        o.line = RGB(20, 20, 60);
        o.shadow = RGB(0, 0, 0);
        objects->push_back(std::move(o));
        ++i;
    }
    const Contours shapes[] = {Star(80, 400, 60),          Star(240, 410, 45),     Ellipse(400, 400, 70, 40),
                               Ellipse(600, 420, 50, 60),  Box(40, 480, 300, 550), Star(640, 180, 50),
                               Ellipse(520, 500, 120, 30), Box(330, 470, 420, 560)};
    for (const Contours& s : shapes) {
        if (objects->size() >= 20)
            break;
        Object o;
        o.contours = s;
        o.fill = fills[objects->size() % 4];
        o.line = RGB(255, 255, 255);
        objects->push_back(std::move(o));
    }
    return objects->size() == 20;
}

std::unique_ptr<CzGraphics> MakeGraphics(const Object& o) {
    auto g = std::make_unique<CzGraphics>();
    for (const auto& c : o.contours) {
        auto* p = new CzPath;
        for (const tagZNODE& n : c)
            p->fnAppendNode(CzNode(n));
        p->bClosed = TRUE;
        g->fnAddPath(p);
    }
    const CzStyle s = DropShadowed(o.fill, o.line, o.shadow);
    g->fnSetStyle(&s, 0xFFFF);
    return g;
}

// The frame's fraction-of-a-pixel motion.
double Step(int frame) {
    return (frame % 2 ? 0.25 : -0.25);
}

Times RendererRun(std::vector<Object>& objects, int frames, std::vector<BYTE>* lastFrame) {
    std::vector<std::unique_ptr<CzGraphics>> graphics;
    for (const Object& o : objects)
        graphics.push_back(MakeGraphics(o));
    std::vector<BYTE> frame(static_cast<size_t>(kWidth) * kHeight * 3);
    tagOUTLINEMEM target{frame.data(), RECT{0, 0, kWidth, kHeight}, 1.0, tagDPOINT{0, 0}};
    const Timer timer;
    for (int f = 0; f < frames; ++f) {
        std::memset(frame.data(), 0x50, frame.size());
        for (auto& g : graphics) {
            g->fnMove(CPointd(Step(f), 0));
            g->fnClearRaster();
            if (!g->fnMergeRasterSP(&target, 0, 0)) {
                std::fprintf(stderr, "the renderer failed\n");
                std::exit(1);
            }
        }
    }
    const Times t = timer.Elapsed();
    *lastFrame = frame;
    return t;
}

using benchcairo::CairoPath;
using benchcairo::SetColor;

Times CairoRun(std::vector<Object>& objects, int frames) {
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    // Each object's shadow plane: its bounds with a margin, at a quarter of
    // the size.
    constexpr double margin = 16;
    struct ShadowPlane {
        double left, top;
        cairo_surface_t* surface;
    };
    std::vector<ShadowPlane> planes;
    for (const Object& o : objects) {
        double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
        for (const auto& c : o.contours)
            for (const tagZNODE& n : c)
                for (const tagDPOINT& p : {n.dptNode, n.dptCtlPrev, n.dptCtlNext}) {
                    l = std::min(l, p.x);
                    t = std::min(t, p.y);
                    r = std::max(r, p.x);
                    b = std::max(b, p.y);
                }
        const int w = static_cast<int>(std::ceil((r - l + 2 * margin) / 4)) + 2;
        const int h = static_cast<int>(std::ceil((b - t + 2 * margin) / 4)) + 2;
        planes.push_back({l - margin, t - margin, cairo_image_surface_create(CAIRO_FORMAT_A8, w, h)});
    }
    double ox = 0;
    const Timer timer;
    for (int f = 0; f < frames; ++f) {
        ox += Step(f);
        cairo_t* cr = cairo_create(frame);
        cairo_set_source_rgb(cr, 0x50 / 255.0, 0x50 / 255.0, 0x50 / 255.0);
        cairo_paint(cr);
        cairo_set_line_width(cr, kLineWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (size_t i = 0; i < objects.size(); ++i) {
            const Object& o = objects[i];
            const ShadowPlane& sp = planes[i];
            // Shadow: the filled and stroked shape at a quarter size, drawn
            // back four times larger through the bilinear filter.
            cairo_t* sc = cairo_create(sp.surface);
            cairo_set_operator(sc, CAIRO_OPERATOR_CLEAR);
            cairo_paint(sc);
            cairo_set_operator(sc, CAIRO_OPERATOR_OVER);
            cairo_scale(sc, 0.25, 0.25);
            cairo_translate(sc, -sp.left, -sp.top);
            CairoPath(sc, o.contours, ox);
            cairo_set_line_width(sc, kLineWidth);
            cairo_fill_preserve(sc);
            cairo_stroke(sc);
            cairo_destroy(sc);
            cairo_save(cr);
            cairo_translate(cr, sp.left + kShadowX, sp.top + kShadowY);
            cairo_scale(cr, 4, 4);
            cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(sp.surface),
                            cairo_image_surface_get_height(sp.surface));
            cairo_clip(cr);
            cairo_pattern_t* mask = cairo_pattern_create_for_surface(sp.surface);
            cairo_pattern_set_filter(mask, CAIRO_FILTER_BILINEAR);
            SetColor(cr, o.shadow, 1.0 - kShadowTransparency / 100.0);
            cairo_mask(cr, mask);
            cairo_pattern_destroy(mask);
            cairo_restore(cr);
            CairoPath(cr, o.contours, ox);
            SetColor(cr, o.fill);
            cairo_fill_preserve(cr);
            SetColor(cr, o.line);
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
    }
    cairo_surface_flush(frame);
    const Times t = timer.Elapsed();
    if (g_cairoSave) {
        cairo_surface_write_to_png(frame, g_cairoSave);
    }
    for (ShadowPlane& sp : planes)
        cairo_surface_destroy(sp.surface);
    cairo_surface_destroy(frame);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    int frames = 200;
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* save = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames"))
            frames = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--font"))
            font = argv[i + 1];
        else if (!std::strcmp(argv[i], "--save"))
            save = argv[i + 1];
        else if (!std::strcmp(argv[i], "--save-cairo"))
            g_cairoSave = argv[i + 1];
    }
    std::vector<Object> objects;
    if (!MakeObjects(font, &objects)) {
        std::fprintf(stderr, "cannot make the objects from the font %s\n", font);
        return 1;
    }
    // Both in turns of 20 frames, so that a change of the machine's load
    // falls on both alike.
    std::vector<BYTE> last;
    Times ours, theirs;
    for (int done = 0; done < frames;) {
        const int n = std::min(20, frames - done);
        const Times a = RendererRun(objects, n, &last), b = CairoRun(objects, n);
        ours.wall += a.wall;
        ours.cpu += a.cpu;
        theirs.wall += b.wall;
        theirs.cpu += b.cpu;
        done += n;
    }
    if (save) {
        // The renderer's last frame as a binary PPM, for looking at.
        if (FILE* f = std::fopen(save, "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
            std::fwrite(last.data(), 1, last.size(), f);
            std::fclose(f);
        }
    }
    std::printf("%d frames of %d x %d with %zu objects (fill, border %.0f, drop shadow soft edge %d)\n",
                frames, kWidth, kHeight, objects.size(), kLineWidth, kShadowSoft);
    std::printf("            frames/s (wall)  frames/s (processor)\n");
    std::printf("renderer  %14.1f  %20.1f\n", frames / ours.wall, frames / ours.cpu);
    std::printf("cairo     %14.1f  %20.1f\n", frames / theirs.wall, frames / theirs.cpu);
    std::printf("ratio     %14.2f  %20.2f  (renderer / cairo)\n", theirs.wall / ours.wall,
                theirs.cpu / ours.cpu);
    return 0;
}
