// Paints 200 freehand strokes of 60 points each (seeded random walks) with
// the paint engine's soft brush at diameters 8, 32 and 96 (hardness 50,
// spacing 25 %) onto a 720 x 576 layer (24-bit image and 8-bit mask), with
// undo tiles on and off, and has cairo draw the same dabs as discs filled
// with a radial gradient of the same fall-off into an RGB24 surface and an
// A8 surface. Prints strokes per second of each, the engine's ratio to
// cairo, and how far the results lie apart (the layer composed over black
// against the RGB24 surface, the mask against the A8 surface).
//
//   bench_paintstroke [--strokes N]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <cairo.h>

#include "platform/suite/zfcpntbs/CzPaintBase.h"

namespace {

constexpr int W = 720, H = 576, NPOINTS = 60, HARDNESS = 50, SPACING = 25;
constexpr COLORREF COLOR = 0x00306090; // red 0x90, green 0x60, blue 0x30

using Stroke = std::vector<POINT>;

std::vector<Stroke> MakeStrokes(int n, unsigned seed, int d) {
    std::mt19937 rng(seed);
    std::vector<Stroke> out(static_cast<size_t>(n));
    const int stepMax = std::max(4, d);
    for (Stroke& s : out) {
        POINT p{LONG(rng() % W), LONG(rng() % H)};
        for (int i = 0; i < NPOINTS; ++i) {
            s.push_back(p);
            p.x = std::clamp<LONG>(p.x + LONG(rng() % (2 * stepMax + 1)) - stepMax, 0, W - 1);
            p.y = std::clamp<LONG>(p.y + LONG(rng() % (2 * stepMax + 1)) - stepMax, 0, H - 1);
        }
    }
    return out;
}

// Frees the tiles as soon as they are handed over, as an undo level of 0
// would; the engine still saves them.
struct TileSink : CzZPECallBack {
    int fnPushUndo(CzPntImageTiles* i, CzPntImageTiles* m, void*, int) override {
        delete i;
        delete m;
        return 1;
    }
};

// The brush with its dab centres recorded, for cairo.
struct RecordingBrush : CzPaintBase {
    std::vector<POINT>* pDabs = nullptr;
    RecordingBrush() : CzPaintBase(1001, "Brush", 0, 0, 0) {}
    void fnPaintDab(int x, int y, int d, const BYTE* s, const BYTE* lut) override {
        if (pDabs)
            pDabs->push_back(POINT{x, y});
        CzPaintBase::fnPaintDab(x, y, d, s, lut);
    }
};

struct Layer {
    HBUF32 img = nullptr, msk = nullptr;
    Layer() {
        buf32Alloc(&img, 24, W, H, 0, nullptr);
        buf32Alloc(&msk, 8, W, H, 0, nullptr);
    }
    ~Layer() {
        buf32Free(img);
        buf32Free(msk);
    }
};

double PaintOurs(RecordingBrush& brush, const std::vector<Stroke>& strokes, bool undo, Layer& l) {
    TileSink cb;
    cb.m_bUndo = undo ? 1 : 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const Stroke& s : strokes) {
        brush.fnDoLButtonDown(&cb, nullptr, s[0], l.img, l.msk, -1, nullptr, 0, nullptr);
        for (size_t i = 1; i + 1 < s.size(); ++i)
            brush.fnDoMouseMove(s[i], -1);
        brush.fnDoLButtonUp(s.back(), -1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double PaintCairo(const std::vector<POINT>& dabs, int d, cairo_surface_t* rgb, cairo_surface_t* a8) {
    const double r = d / 2.0, h = HARDNESS / 100.0;
    const double cr = ((COLOR)&0xFF) / 255.0, cg = ((COLOR >> 8) & 0xFF) / 255.0,
                 cb = ((COLOR >> 16) & 0xFF) / 255.0;
    cairo_t* c1 = cairo_create(rgb);
    cairo_t* c2 = cairo_create(a8);
    const auto t0 = std::chrono::steady_clock::now();
    for (const POINT& p : dabs) {
        const double cx = p.x - d / 2 + r, cy = p.y - d / 2 + r;
        cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
        cairo_pattern_add_color_stop_rgba(g, h, cr, cg, cb, 1);
        cairo_pattern_add_color_stop_rgba(g, 1, cr, cg, cb, 0);
        for (cairo_t* c : {c1, c2}) {
            cairo_set_source(c, g);
            cairo_arc(c, cx, cy, r, 0, 2 * M_PI);
            cairo_fill(c);
        }
        cairo_pattern_destroy(g);
    }
    cairo_surface_flush(rgb);
    cairo_surface_flush(a8);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cairo_destroy(c1);
    cairo_destroy(c2);
    return t;
}

// Mean absolute differences: image composed over black against RGB24, and
// the mask against A8.
void Compare(Layer& l, cairo_surface_t* rgb, cairo_surface_t* a8, double* pImage, double* pMask) {
    std::vector<BYTE> img(size_t(W) * H * 3), msk(size_t(W) * H);
    buf32GetMem(l.img, 0, 0, W, H, img.data());
    buf32GetMem(l.msk, 0, 0, W, H, msk.data());
    const unsigned char* pr = cairo_image_surface_get_data(rgb);
    const unsigned char* pa = cairo_image_surface_get_data(a8);
    const int sr = cairo_image_surface_get_stride(rgb), sa = cairo_image_surface_get_stride(a8);
    double di = 0, dm = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t px = *reinterpret_cast<const uint32_t*>(pr + size_t(y) * sr + size_t(x) * 4);
            const unsigned m = msk[size_t(y) * W + x];
            const int theirs[3] = {int((px >> 16) & 0xFF), int((px >> 8) & 0xFF), int(px & 0xFF)};
            for (int k = 0; k < 3; ++k)
                di += std::abs(int((img[(size_t(y) * W + x) * 3 + k] * m + 127) / 255) - theirs[k]);
            dm += std::abs(int(m) - int(pa[size_t(y) * sa + x]));
        }
    *pImage = di / (double(W) * H * 3);
    *pMask = dm / (double(W) * H);
}

} // namespace

int main(int argc, char** argv) {
    int nStrokes = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--strokes"))
            nStrokes = std::max(1, std::atoi(argv[++i]));
    bool agree = true;
    std::printf("paintstroke: %d strokes of %d points, %d x %d layer, hardness %d, spacing %d %%\n", nStrokes,
                NPOINTS, W, H, HARDNESS, SPACING);
    std::printf("%9s %8s %14s %14s %14s %9s %9s %10s %10s\n", "diameter", "dabs", "ours tiles/s",
                "ours plain/s", "cairo/s", "ratio", "ratio", "MAD image", "MAD mask");
    for (int d : {8, 32, 96}) {
        const auto strokes = MakeStrokes(nStrokes, 1234u + unsigned(d), d);
        RecordingBrush brush;
        PNTOPTIONS o = brush.fnGetOptionsRecord();
        o.nDiameter = uint16_t(d);
        o.nHardness = HARDNESS;
        o.nOpacity = 100;
        o.nSpacing = SPACING;
        o.crColor = COLOR;
        brush.fnSetOptionsRecord(o);

        std::vector<POINT> dabs;
        brush.pDabs = &dabs;
        Layer tiles;
        const double tTiles = PaintOurs(brush, strokes, true, tiles);
        brush.pDabs = nullptr;
        Layer plain;
        const double tPlain = PaintOurs(brush, strokes, false, plain);

        cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
        cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
        const double tCairo = PaintCairo(dabs, d, rgb, a8);
        double madImage = 0, madMask = 0;
        Compare(tiles, rgb, a8, &madImage, &madMask);
        cairo_surface_destroy(rgb);
        cairo_surface_destroy(a8);
        if (madImage > 2 || madMask > 2)
            agree = false;
        const double sTiles = nStrokes / tTiles, sPlain = nStrokes / tPlain, sCairo = nStrokes / tCairo;
        std::printf("%9d %8zu %14.1f %14.1f %14.1f %8.2fx %8.2fx %10.3f %10.3f\n", d, dabs.size(), sTiles,
                    sPlain, sCairo, sTiles / sCairo, sPlain / sCairo, madImage, madMask);
    }
    std::printf("ratios: tiles on / cairo, tiles off / cairo. Results %s (mean absolute difference <= 2)\n",
                agree ? "agree" : "DIFFER");
    return agree ? 0 : 1;
}
