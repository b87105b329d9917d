// Redraw of the vector program's drawing view after an edit. A 720 x 576
// document holds 200 objects (100 glyphs of DejaVu Sans and 100 stars,
// ellipses and boxes), each filled, bordered 3 wide and drop-shadowed as in
// bench_vecrender, shown at actual size in preview. The program runs
// headless in this process; each edit is timed from the edit until the
// display queue is drained:
//   (a) one object moved by (7, 3) with the view's fnMoveSel;
//   (b) one object's fill changed, then hint 1 for its paint rectangle;
//   (c) (a) in wireframe;
//   (d) Duplicate of 20 of the objects (Edit menu), then Undo, then Redo,
//       in preview;
//   (e) a new fill and border from the Object Style panel on 100 of the
//       200 objects (every other one, selected), in preview: the panel's
//       fnApplyToSelection, its undo record included.
// In the same run cairo redraws what the edit damaged: clipped to the union
// of the old and new paint rectangles it draws all 200 objects (shadow,
// fill, stroke as in bench_vecrender) into an image surface of the canvas;
// for (d) the union of the copies' paint rectangles, over the 220 objects
// while the copies exist and the 200 once they are undone; for (e) the
// union of the 100 objects' paint rectangles, with their new colours.
// Prints both times per edit and their ratio (cairo / ours) by wall and
// processor time, and each side's full first draw.
//
//   bench_vxredraw [--edits N] [--font file.ttf] [--save cairo.png] [--save-view view.png]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <cairo.h>

#include "bench/common/BenchCairo.h"
#include "bench/common/BenchShapes.h"
#include "bench/common/BenchStyle.h"
#include "bench/common/BenchTimer.h"
#include "platform/mfc/AfxTestRun.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObjs.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxApp.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/style/ObjStylePal.h"
#include "vectorapp/view/VxView.h"

namespace {

using benchglyphs::Contours;
using benchtimer::Timer;
using benchtimer::Times;

constexpr int kWidth = 720, kHeight = 576;
using namespace benchstyle;

struct Shape {
    Contours contours; // frame pixels
    COLORREF fill = 0, line = 0;
};

bool MakeShapes(const char* font, std::vector<Shape>* shapes) {
    std::vector<Contours> glyphs;
    if (!benchglyphs::LoadGlyphContours(font, 40, "KinoviaVectorTitlesMoveAcrossTheFrameWithShadowsAndBorders"
                                                  "EveryGlyphIsAnObjectOfItsOwnInTheDocumentList0123456789",
                                        &glyphs) ||
        glyphs.size() < 100)
        return false;
    const COLORREF fills[4] = {RGB(230, 60, 40), RGB(250, 200, 30), RGB(40, 160, 220), RGB(120, 200, 90)};
    for (int i = 0; i < 100; ++i) {
        Shape s;
        s.contours = glyphs[static_cast<size_t>(i)];
        benchshapes::Shift(s.contours, 20 + (i % 20) * 34, 60 + (i / 20) * 56);
        s.fill = fills[i % 4];
        s.line = RGB(20, 20, 60);
        shapes->push_back(std::move(s));
    }
    for (int i = 0; i < 100; ++i) {
        const double x = 30 + (i % 20) * 34, y = 340 + (i / 20) * 46;
        Shape s;
        s.contours = i % 3 == 0   ? benchshapes::Star(x, y, 18)
                     : i % 3 == 1 ? benchshapes::Ellipse(x, y, 16, 12)
                                  : benchshapes::Box(x - 14, y - 12, x + 14, y + 12);
        s.fill = fills[(i + 1) % 4];
        s.line = RGB(255, 255, 255);
        shapes->push_back(std::move(s));
    }
    return true;
}

// The shape as a document object (document units centred on the frame).
CvxObj* MakeObject(const Shape& s) {
    auto* obj = new CvxObj(0.0);
    CzGraphics* g = obj->fnGetGraphics();
    for (const auto& c : s.contours) {
        auto* p = new CzPath;
        for (tagZNODE n : c) {
            for (tagDPOINT* pt : {&n.dptNode, &n.dptCtlPrev, &n.dptCtlNext}) {
                pt->x -= kWidth >> 1;
                pt->y -= kHeight >> 1;
            }
            p->fnAppendNode(CzNode(n));
        }
        p->bClosed = TRUE;
        g->fnAddPath(p);
    }
    const CzStyle style = benchstyle::DropShadowed(s.fill, s.line);
    g->fnSetStyle(&style, STYLE_ALL);
    return obj;
}

// ---------------------------------------------------------------- cairo

using benchcairo::CairoPath;
using benchcairo::SetColor;

// The canvas and every shape's quarter-size shadow plane.
class CairoCanvas {
public:
    explicit CairoCanvas(std::vector<Shape>& shapes) : m_shapes(shapes) {
        m_frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        m_offsets.assign(shapes.size(), {0.0, 0.0});
        constexpr double margin = 16;
        for (const Shape& s : shapes) {
            double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
            for (const auto& c : s.contours)
                for (const tagZNODE& n : c)
                    for (const tagDPOINT& p : {n.dptNode, n.dptCtlPrev, n.dptCtlNext}) {
                        l = std::min(l, p.x);
                        t = std::min(t, p.y);
                        r = std::max(r, p.x);
                        b = std::max(b, p.y);
                    }
            const int w = static_cast<int>(std::ceil((r - l + 2 * margin) / 4)) + 2;
            const int h = static_cast<int>(std::ceil((b - t + 2 * margin) / 4)) + 2;
            m_planes.push_back({l - margin, t - margin, cairo_image_surface_create(CAIRO_FORMAT_A8, w, h)});
        }
    }
    ~CairoCanvas() {
        for (Plane& p : m_planes)
            cairo_surface_destroy(p.surface);
        cairo_surface_destroy(m_frame);
    }
    // Every shape drawn, clipped to the rectangle (frame pixels; null: all).
    void Draw(const RECT* clip) {
        cairo_t* cr = cairo_create(m_frame);
        if (clip) {
            cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
            cairo_clip(cr);
        }
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_line_width(cr, kLineWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (size_t i = 0; i < m_shapes.size(); ++i) {
            const Shape& s = m_shapes[i];
            const Plane& sp = m_planes[i];
            const double ox = m_offsets[i].first, oy = m_offsets[i].second;
            cairo_t* sc = cairo_create(sp.surface);
            cairo_set_operator(sc, CAIRO_OPERATOR_CLEAR);
            cairo_paint(sc);
            cairo_set_operator(sc, CAIRO_OPERATOR_OVER);
            cairo_scale(sc, 0.25, 0.25);
            cairo_translate(sc, -sp.left, -sp.top);
            CairoPath(sc, s.contours, 0, 0);
            cairo_set_line_width(sc, kLineWidth);
            cairo_fill_preserve(sc);
            cairo_stroke(sc);
            cairo_destroy(sc);
            cairo_save(cr);
            cairo_translate(cr, sp.left + ox + kShadowX, sp.top + oy + kShadowY);
            cairo_scale(cr, 4, 4);
            cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(sp.surface),
                            cairo_image_surface_get_height(sp.surface));
            cairo_clip(cr);
            cairo_pattern_t* mask = cairo_pattern_create_for_surface(sp.surface);
            cairo_pattern_set_filter(mask, CAIRO_FILTER_BILINEAR);
            SetColor(cr, RGB(0, 0, 0), 1.0 - kShadowTransparency / 100.0);
            cairo_mask(cr, mask);
            cairo_pattern_destroy(mask);
            cairo_restore(cr);
            CairoPath(cr, s.contours, ox, oy);
            SetColor(cr, s.fill);
            cairo_fill_preserve(cr);
            SetColor(cr, s.line);
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(m_frame);
    }
    void Move(size_t i, double dx, double dy) {
        m_offsets[i].first += dx;
        m_offsets[i].second += dy;
    }
    void Save(const char* path) { cairo_surface_write_to_png(m_frame, path); }

private:
    struct Plane {
        double left, top;
        cairo_surface_t* surface;
    };
    std::vector<Shape>& m_shapes;
    std::vector<Plane> m_planes;
    std::vector<std::pair<double, double>> m_offsets;
    cairo_surface_t* m_frame = nullptr;
};

// ---------------------------------------------------------------- the program

class BenchApp : public CVxApp {
public:
    std::string fnProgramFolder() override { return folder; }
    std::string folder;
};

void Drain(kn::TestDriver& driver) {
    for (int i = 0; i < 1000; ++i) {
        driver.PumpUntilIdle();
        if (!d32QueueLength())
            return;
        while (d32DispatchQueue()) {
        }
    }
}

// A document rectangle as frame pixels (the canvas has no pasteboard here).
RECT FrameRect(const CRectd& r) {
    return RECT{static_cast<LONG>(std::floor(r.left + (kWidth >> 1))), static_cast<LONG>(std::floor(r.top + (kHeight >> 1))),
                static_cast<LONG>(std::ceil(r.right + (kWidth >> 1))) + 1,
                static_cast<LONG>(std::ceil(r.bottom + (kHeight >> 1))) + 1};
}

RECT Union(const CRectd& a, const CRectd& b) {
    CRectd u = a;
    u.UnionRect(b);
    return FrameRect(u);
}

struct Result {
    Times ours, cairo;
};

void Print(const char* name, const Result& r, int n) {
    std::printf("%-34s %9.3f %9.3f  %9.3f %9.3f  %6.2f %6.2f\n", name, 1e3 * r.ours.wall / n, 1e3 * r.ours.cpu / n,
                1e3 * r.cairo.wall / n, 1e3 * r.cairo.cpu / n, r.cairo.wall / r.ours.wall, r.cairo.cpu / r.ours.cpu);
}

} // namespace

int main(int argc, char** argv) {
    int edits = 60;
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* save = nullptr;
    const char* saveView = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--edits"))
            edits = std::max(2, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--font"))
            font = argv[i + 1];
        else if (!std::strcmp(argv[i], "--save"))
            save = argv[i + 1];
        else if (!std::strcmp(argv[i], "--save-view"))
            saveView = argv[i + 1];
    }
    std::vector<Shape> shapes;
    if (!MakeShapes(font, &shapes)) {
        std::fprintf(stderr, "cannot make the objects from the font %s\n", font);
        return 1;
    }
    // The program headless, in a folder of its own.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("vxredraw-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "program" / "vft_plug");
    std::ofstream(root / "program" / "vft_plug" / "GFILL.ZPL") << "";
    setenv("KINOVIA_DISPLAY", "headless", 0);
    setenv("KINOVIA_AUDIO", "null", 0);
    setenv("KINOVIA_ROOT", root.c_str(), 1);
    int status = 0;
    {
        kn::TestDriver driver;
        BenchApp app;
        app.folder = (root / "program").string();
        kn::AppTestRun run(driver, app);
        if (!run.Start("")) {
            std::fprintf(stderr, "the program did not start\n");
            return 1;
        }
        driver.PumpUntilIdle();
        app.m_pMainWnd->SetWindowPos(nullptr, 0, 0, 1400, 1000, SWP_NOZORDER | SWP_NOACTIVATE);
        CVxDoc::s_nNewWidth = kWidth;
        CVxDoc::s_nNewHeight = kHeight;
        auto* doc = dynamic_cast<CVxDoc*>(app.m_pTemplate->OpenDocumentFile(nullptr));
        Drain(driver);
        POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr;
        auto* view = pos ? dynamic_cast<CVxView*>(doc->GetNextView(pos)) : nullptr;
        if (!view) {
            std::fprintf(stderr, "no view\n");
            return 1;
        }
        doc->m_dPasteboard = 1.0;
        doc->UpdateAllViews(nullptr, 6, nullptr);
        view->fnZoomAndFitWindow(1);
        CvxObjs& objs = doc->m_objs;
        for (const Shape& s : shapes)
            objs.fnAddObj(MakeObject(s), nullptr);
        view->m_nDisplayMode = VXMODE_PREVIEW;
        view->fnDiscardOutlineMap();
        Drain(driver);

        CairoCanvas cairo(shapes);
        // The full first draw of each: ours makes every raster on the way.
        for (int i = 0; i < objs.fnGetObjNo(); ++i)
            objs.fnGetObj(i)->fnGetGraphics()->fnClearRaster();
        Result first;
        {
            const Timer t;
            view->fnInvalidate(nullptr, TRUE, FALSE);
            Drain(driver);
            first.ours = t.Elapsed();
        }
        {
            const Timer t;
            cairo.Draw(nullptr);
            first.cairo = t.Elapsed();
        }
        // Edits, each side in turn, so that a change of load falls on both.
        auto pick = [&](int k) { return static_cast<size_t>((k * 37 + 11) % 200); };
        auto select = [&](size_t i) {
            objs.fnDeselectAll();
            objs.fnSelectObj(static_cast<int>(i), FALSE, FALSE);
        };
        auto moveEdits = [&](Result& r) {
            for (int k = 0; k < edits; ++k) {
                const size_t i = pick(k);
                const double d = k % 2 ? -1.0 : 1.0;
                select(i);
                CvxObj* o = objs.fnGetObj(static_cast<int>(i));
                const CRectd before = o->fnGetObjPaintRect(FALSE);
                {
                    const Timer t;
                    view->fnMoveSel(CPointd(7 * d, 3 * d), TRUE, TRUE);
                    Drain(driver);
                    r.ours += t.Elapsed();
                }
                const RECT clip = Union(before, o->fnGetObjPaintRect(FALSE));
                {
                    const Timer t;
                    cairo.Move(i, 7 * d, 3 * d);
                    cairo.Draw(&clip);
                    r.cairo += t.Elapsed();
                }
            }
        };
        Result move, fill, wire;
        moveEdits(move);
        for (int k = 0; k < edits; ++k) {
            const size_t i = pick(k);
            CvxObj* o = objs.fnGetObj(static_cast<int>(i));
            CzStyle style = *o->fnGetStyle();
            const COLORREF colour = k % 2 ? RGB(200, 30, 160) : RGB(30, 200, 160);
            CRectd paint = o->fnGetObjPaintRect(FALSE);
            {
                const Timer t;
                style.m_FillColor.m_PureColor = colour;
                o->fnSetStyle(&style, STYLE_FILL);
                CRectd now = o->fnGetObjPaintRect(FALSE);
                now.UnionRect(paint);
                doc->UpdateAllViews(nullptr, 1, reinterpret_cast<CObject*>(&now));
                Drain(driver);
                fill.ours += t.Elapsed();
            }
            const RECT clip = FrameRect(paint);
            {
                const Timer t;
                shapes[i].fill = colour;
                cairo.Draw(&clip);
                fill.cairo += t.Elapsed();
            }
        }
        // (e) The panel restyles every other object: a new fill and border
        // colour, the rest of the style (and so the paint rectangles) kept.
        Result restyle;
        auto* panel = dynamic_cast<CObjStylePal*>(VxStylePanel());
        if (!panel) {
            std::fprintf(stderr, "no Object Style panel\n");
            return 1;
        }
        for (int k = 0; k < edits; ++k) {
            objs.fnDeselectAll();
            for (int i = k % 2; i < 200; i += 2)
                objs.fnSelectObj(i, FALSE, FALSE);
            const COLORREF fillColour = k % 4 < 2 ? RGB(90, 40, 200) : RGB(240, 140, 20);
            const COLORREF lineColour = k % 4 < 2 ? RGB(250, 250, 0) : RGB(0, 60, 0);
            CRectd paint = objs.fnGetSelPaintRect(FALSE);
            CzStyle style = *objs.fnGetObj(k % 2)->fnGetStyle();
            style.m_FillColor.m_nType = 1;
            style.m_FillColor.m_PureColor = fillColour;
            style.m_LineColor.m_nType = 1;
            style.m_LineColor.m_PureColor = lineColour;
            panel->m_style = style;
            {
                const Timer t;
                if (!panel->fnApplyToSelection())
                    status = 1;
                Drain(driver);
                restyle.ours += t.Elapsed();
            }
            paint.UnionRect(objs.fnGetSelPaintRect(FALSE));
            const RECT clip = FrameRect(paint);
            {
                const Timer t;
                for (size_t i = static_cast<size_t>(k % 2); i < 200; i += 2) {
                    shapes[i].fill = fillColour;
                    shapes[i].line = lineColour;
                }
                cairo.Draw(&clip);
                restyle.cairo += t.Elapsed();
            }
        }
        objs.fnDeselectAll();

        // (d) Duplicate, Undo, Redo of 20 objects spread over the list; an
        // untimed Undo after each round gives the 200 back.
        Result dup, undo, redo;
        const int rounds = std::max(2, edits / 6);
        auto command = [&](UINT id) { view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); };
        auto selectSpread = [&] {
            objs.fnDeselectAll();
            for (int k = 0; k < 20; ++k)
                objs.fnSelectObj(k * 10, FALSE, FALSE);
        };
        auto copiesRect = [&] {
            CRectd r;
            for (int i = 200; i < objs.fnGetObjNo(); ++i)
                r.UnionRect(objs.fnGetObj(i)->fnGetObjPaintRect(FALSE));
            return r;
        };
        // The copies' place, from one untimed round, for cairo's picture
        // with them.
        selectSpread();
        command(33121);
        Drain(driver);
        if (objs.fnGetObjNo() != 220) {
            std::fprintf(stderr, "Duplicate made %d objects\n", objs.fnGetObjNo() - 200);
            return 1;
        }
        const CRectd firstCopy = objs.fnGetObj(200)->fnGetObjRect(), firstSource = objs.fnGetObj(0)->fnGetObjRect();
        const RECT dupClip = FrameRect(copiesRect());
        command(33101);
        Drain(driver);
        std::vector<Shape> withCopies = shapes;
        for (int k = 0; k < 20; ++k) {
            Shape s = shapes[static_cast<size_t>(k * 10)];
            benchshapes::Shift(s.contours, firstCopy.left - firstSource.left, firstCopy.top - firstSource.top);
            withCopies.push_back(std::move(s));
        }
        CairoCanvas cairoCopies(withCopies);
        auto timed = [&](Result& r, UINT id, CairoCanvas& c) {
            {
                const Timer t;
                command(id);
                Drain(driver);
                r.ours += t.Elapsed();
            }
            {
                const Timer t;
                c.Draw(&dupClip);
                r.cairo += t.Elapsed();
            }
        };
        for (int k = 0; k < rounds; ++k) {
            selectSpread();
            timed(dup, 33121, cairoCopies);
            timed(undo, 33101, cairo);
            timed(redo, 33102, cairoCopies);
            if (objs.fnGetObjNo() != 220)
                status = 1;
            command(33101);
            Drain(driver);
        }
        if (save)
            cairo.Save(save);
        if (saveView)
            driver.SaveSnapshot(view->m_hWnd, saveView);
        view->m_nDisplayMode = VXMODE_WIREFRAME;
        view->fnDiscardOutlineMap();
        view->fnInvalidate(nullptr, TRUE, FALSE);
        Drain(driver);
        moveEdits(wire);
        objs.fnDeselectAll();

        std::printf("%d objects (100 glyphs, 100 shapes; fill, border %.0f, drop shadow soft edge %d) in %d x %d, "
                    "zoom 1, %d edits each\n",
                    objs.fnGetObjNo(), kLineWidth, kShadowSoft, kWidth, kHeight, edits);
        std::printf("%-34s %19s  %19s  %13s\n", "", "ours ms (wall cpu)", "cairo ms (wall cpu)", "cairo/ours");
        Print("full first draw", first, 1);
        Print("(a) move (7, 3), preview", move, edits);
        Print("(b) fill changed + hint 1", fill, edits);
        Print("(c) move (7, 3), wireframe", wire, edits);
        std::printf("(d) %d rounds over 20 objects:\n", rounds);
        Print("(d) Duplicate", dup, rounds);
        Print("(d) Undo", undo, rounds);
        Print("(d) Redo", redo, rounds);
        Print("(e) panel style on 100 objects", restyle, edits);
        if (objs.fnGetObjNo() != 200)
            status = 1;
        doc->SetModifiedFlag(FALSE);
        run.Stop();
    }
    std::filesystem::remove_all(root);
    return status;
}
