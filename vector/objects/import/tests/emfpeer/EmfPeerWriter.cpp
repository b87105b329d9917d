// Writes enhanced metafiles with libEMF, a metafile writer of its own, for
// the import's peer test: one file per case into the folder given. Uses
// nothing of this project, so the files are what another writer makes.

#include <libEMF/emf.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    // Each case draws into a metafile of its own, so no pen, brush or mapping mode carries over
    // from one case to the next.
    std::function<void(HDC)> draw;
};

const std::vector<Case> kCases = {
    {"rectangle", [](HDC dc) { Rectangle(dc, 10, 20, 50, 60); }},
    {"nullpen",
     [](HDC dc) {
         // The same triangle is drawn twice: here with a fill and no outline, then with an outline
         // and no fill.
         SelectObject(dc, GetStockObject(NULL_PEN));
         HBRUSH brush = CreateSolidBrush(RGB(0xFF, 0x66, 0x33));
         SelectObject(dc, brush);
         POINT tri[3] = {{0, 0}, {30, 0}, {15, 20}};
         Polygon(dc, tri, 3);
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         SelectObject(dc, GetStockObject(WHITE_PEN));
         Polygon(dc, tri, 3);
         // The NULL_BRUSH selected above has already taken this brush out of the context, so it
         // can be deleted.
         DeleteObject(brush);
     }},
    {"extpen",
     [](HDC dc) {
         LOGBRUSH lb = {BS_SOLID, RGB(0, 0xFF, 0), 0};
         HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_JOIN_MITER | PS_ENDCAP_FLAT, 150, &lb, 0, nullptr);
         SelectObject(dc, wide);
         POINT line[2] = {{0, 0}, {40, 40}};
         Polyline(dc, line, 2);
         lb.lbColor = RGB(0xFF, 0, 0);
         HPEN dashed = ExtCreatePen(PS_GEOMETRIC | PS_DASH, 7, &lb, 0, nullptr);
         SelectObject(dc, dashed);
         Polyline(dc, line, 2);
         // Selecting a stock pen releases the dashed one, so neither created pen is in use when
         // both are deleted.
         SelectObject(dc, GetStockObject(BLACK_PEN));
         DeleteObject(wide);
         DeleteObject(dashed);
     }},
    {"arc",
     [](HDC dc) {
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         // The arc runs from (100, 50) to (0, 50) in the default counterclockwise direction, which
         // is the upper half of the circle that Ellipse then draws whole.
         Arc(dc, 0, 0, 100, 100, 100, 50, 0, 50);
         Ellipse(dc, 0, 0, 100, 100);
     }},
    {"polypolygon",
     [](HDC dc) {
         POINT pts[6] = {{0, 0}, {10, 0}, {5, 8}, {20, 20}, {30, 20}, {25, 28}};
         // The counts must add up to the points given: 3 + 3 = 6.
         INT counts[2] = {3, 3};
         PolyPolygon(dc, pts, counts, 2);
     }},
    {"lometric",
     [](HDC dc) {
         SetMapMode(dc, MM_LOMETRIC);
         POINT tri[3] = {{0, 0}, {40, 0}, {20, 30}};
         Polygon(dc, tri, 3);
     }},
    {"yup",
     [](HDC dc) {
         SetMapMode(dc, MM_ANISOTROPIC);
         // The extents take effect only in a scalable mapping mode, so the mode is set first. A
         // window height of -100 against a viewport height of 100 turns the y axis: y = 30 becomes
         // 30 * 100 / -100 = -30.
         SetWindowExtEx(dc, 100, -100, nullptr);
         SetViewportExtEx(dc, 100, 100, nullptr);
         POINT tri[3] = {{0, 0}, {40, 0}, {20, 30}};
         Polygon(dc, tri, 3);
     }},
    {"fillpath",
     [](HDC dc) {
         HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0xFF));
         SelectObject(dc, brush);
         BeginPath(dc);
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 40, 0);
         LineTo(dc, 20, 30);
         // Adds the side from (20, 30) back to (0, 0).
         CloseFigure(dc);
         EndPath(dc);
         FillPath(dc);
         DeleteObject(brush);
     }},
    {"unclosedpath",
     [](HDC dc) {
         BeginPath(dc);
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 40, 0);
         LineTo(dc, 20, 30);
     }},
    {"savedc",
     [](HDC dc) {
         HPEN red = CreatePen(PS_SOLID, 3, RGB(0xFF, 0, 0));
         SelectObject(dc, red);
         SaveDC(dc);
         HPEN blue = CreatePen(PS_SOLID, 5, RGB(0, 0, 0xFF));
         SelectObject(dc, blue);
         Rectangle(dc, 0, 0, 10, 10);
         // -1 takes back the state saved last, so the second rectangle is drawn with the red pen
         // of width 3 again.
         RestoreDC(dc, -1);
         Rectangle(dc, 0, 0, 10, 10);
         DeleteObject(blue);
         DeleteObject(red);
     }},
    {"beziers",
     [](HDC dc) {
         // One start point and three points for a single curve.
         POINT pts[4] = {{0, 0}, {10, 30}, {30, 30}, {40, 0}};
         PolyBezier(dc, pts, 4);
     }},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: emf-peer-writer FOLDER\n");
        return 2;
    }
    for (const Case& c : kCases) {
        std::string path = std::string(argv[1]) + "/" + c.name + ".emf";
        RECT frame = {0, 0, 10000, 10000}; // 100 mm square
        // The description holds two strings and ends with an empty one; the literal's own
        // terminator supplies the last null.
        HDC dc = CreateEnhMetaFileA(0, path.c_str(), &frame, "peer\0test\0");
        if (!dc) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        c.draw(dc);
        HENHMETAFILE emf = CloseEnhMetaFile(dc);
        if (!emf)
            return 1;
        // Frees the handle only; the file stays on disk.
        DeleteEnhMetaFile(emf);
    }
    return 0;
}
