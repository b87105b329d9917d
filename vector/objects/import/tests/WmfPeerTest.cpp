// Windows metafiles of the test writer, drawn by wmf2svg and imported by
// zfnOpenWMF: the same shapes in the same order, with the same fill and
// line colours, and the same vertices once one scale and offset per axis
// is fitted (both scales positive: the same way up).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "tests/TestSupport.h"
#include "vector/objects/import/MetafileImport.h"
#include "vector/objects/import/tests/MetafileWriters.h"

using namespace importtest;

namespace {

// ---- wmf2svg's drawing ---------------------------------------------------------------

struct SvgShape {
    std::string name; // rect, ellipse, polygon, polyline, path
    std::map<std::string, double> num;
    std::vector<std::vector<std::pair<double, double>>> points; // polygon, polyline, path figures
    // Filled from the style attribute as the words wmf2svg wrote, to be compared as text with
    // ColourName's result.
    std::string fill, stroke; // "none" when not drawn
    std::string d;            // a path's data
};

// The separator before the name keeps "x" from matching inside "rx" or "cx". Gives an empty string
// when the attribute is absent, which ReadSvg takes as not present.
std::string Attribute(const std::string& element, const std::string& name) {
    size_t at = element.find(" " + name + "=\"");
    if (at == std::string::npos)
        at = element.find("\t" + name + "=\"");
    if (at == std::string::npos)
        return "";
    // Steps over the separator, the equals sign and the opening quote: for cx="12" that is 2 + 3
    // characters, to the 1.
    at += name.size() + 3;
    return element.substr(at, element.find('"', at) - at);
}

// Gives the text between the colon and the next semicolon, or the end, untrimmed. The colon in the
// search keeps "stroke" from matching "stroke-width", and the character before must be a space, a
// semicolon or the start.
std::string StyleValue(const std::string& style, const std::string& key) {
    size_t at = style.find(key + ":");
    if (at == std::string::npos || (at > 0 && style[at - 1] != ' ' && style[at - 1] != ';'))
        return "none";
    at += key.size() + 1;
    size_t end = style.find(';', at);
    return style.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Splits points or path data into figures of absolute vertices. "M10,10 L100,10 L50,80 Z M200,10
// L300,10" gives a figure of three points and one of two; the points of a polygon, with no
// letters, give a single figure.
std::vector<std::vector<std::pair<double, double>>> Figures(std::string text) {
    std::vector<std::vector<std::pair<double, double>>> out(1);
    for (char& c : text)
        if (c == ',' || c == '\n' || c == '\t')
            c = ' ';
    std::string spaced;
    // Command letters may touch the numbers, so they are spaced out to become words of their own.
    for (char c : text)
        spaced += (c == 'M' || c == 'L' || c == 'Z') ? std::string(" ") + c + " " : std::string(1, c);
    std::istringstream in(spaced);
    std::string word;
    std::vector<double> pending;
    while (in >> word) {
        if (word == "M") {
            // After a Z the last figure is already a fresh one; only an M that follows points
            // opens another.
            if (!out.back().empty())
                out.emplace_back();
        } else if (word == "L") {
        } else if (word == "Z") {
            out.emplace_back();
        } else {
            // Any other word is taken as a number, and atof gives 0 for a letter such as A. Points
            // from a path with arcs are therefore meaningless, and the comparison reads d for
            // those.
            pending.push_back(std::atof(word.c_str()));
            if (pending.size() == 2) {
                out.back().push_back({pending[0], pending[1]});
                pending.clear();
            }
        }
    }
    // A closing Z leaves an empty figure behind, which would upset the count of figures.
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

// Scans for tags instead of parsing XML, and keeps the shapes in document order, which is the
// drawing order the fixtures list. Closing tags and other elements fall out by name.
std::vector<SvgShape> ReadSvg(const std::string& path) {
    std::ifstream in(path);
    std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<SvgShape> shapes;
    for (size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
        size_t end = svg.find('>', at);
        std::string element = svg.substr(at, end - at);
        std::string name = element.substr(1, element.find_first_of(" \t\n", 1) - 1);
        if (name != "rect" && name != "ellipse" && name != "polygon" && name != "polyline" && name != "path")
            continue;
        SvgShape s;
        s.name = name;
        for (const char* key : {"x", "y", "width", "height", "rx", "ry", "cx", "cy"}) {
            std::string v = Attribute(element, key);
            // Absent attributes get no entry, so a later at() throws instead of reading a made-up
            // 0.
            if (!v.empty())
                s.num[key] = std::atof(v.c_str());
        }
        if (name == "polygon" || name == "polyline")
            s.points = Figures(Attribute(element, "points"));
        if (name == "path") {
            s.d = Attribute(element, "d");
            s.points = Figures(s.d);
        }
        std::string style = Attribute(element, "style");
        s.fill = StyleValue(style, "fill");
        s.stroke = StyleValue(style, "stroke");
        shapes.push_back(s);
    }
    return shapes;
}

// The colour names the fixtures use, as wmf2svg writes them.
std::string ColourName(COLORREF c) {
    // A COLORREF holds red in its lowest byte, so 0x0000FF is red and 0xFF0000 blue. A colour
    // outside the table becomes "unnamed", which matches no SVG colour; a fixture with a new
    // colour needs an entry here.
    static const std::map<COLORREF, std::string> names = {
        {0x000000, "black"}, {0xFFFFFF, "white"}, {0x0000FF, "red"},
        {0x00FF00, "lime"},  {0xFF0000, "blue"},  {0x00FFFF, "yellow"},
    };
    auto it = names.find(c);
    return it == names.end() ? "unnamed" : it->second;
}

// ---- the fixtures ------------------------------------------------------------------------

// How an imported shape is compared with wmf2svg's element.
enum class Cmp {
    Vertices, // polygon, polyline, poly-polygon: every vertex in order
    Box,      // rectangle, ellipse: the bounds
    Rounded,  // round rectangle: the bounds and the corner radii
    OnEllipse // arc, chord, pie: the nodes on the ellipse wmf2svg draws
};

// What the shape at the same index in the fixture should look like: the SVG element name and the
// way to compare it.
struct Expected {
    const char* element;
    Cmp cmp;
    // For a chord or pie: the shape after it, an ellipse of the same box
    // (wmf2svg draws chords and pies as an elliptic arc whose radii it gets
    // right but whose ends lie far outside the picture).
    int companion = -1;
};

// The parameters follow the stored pen structure and so are not reversed: style, width, an unused
// second width, then the colour, low word first. 0xFF0000 goes out as 0 and 0xFF.
void Pen(Wmf& w, int style, int width, COLORREF c) {
    w.Rec(META_CREATEPENINDIRECT, {style, width, 0, static_cast<int>(c & 0xFFFF), static_cast<int>(c >> 16)});
}
// In structure order as well, with the hatch last; it is 0 because the fixtures use solid and null
// brushes.
void Brush(Wmf& w, int style, COLORREF c) {
    w.Rec(META_CREATEBRUSHINDIRECT, {style, static_cast<int>(c & 0xFFFF), static_cast<int>(c >> 16), 0});
}
// The slot is the index the object got when created: the lowest one free. The record writer does
// not hand it back, so the fixtures count slots themselves.
void Select(Wmf& w, int slot) {
    w.Rec(META_SELECTOBJECT, {slot});
}
// Parameters last to first, as the format stores them.
void Box(Wmf& w, uint16_t function, int l, int t, int r, int b) {
    w.Rec(function, {b, r, t, l});
}
// The box comes first in the arguments, then the points that give the directions of the start and
// the end from its centre. They need not lie on the ellipse.
void Arcish(Wmf& w, uint16_t function, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    w.Rec(function, {y2, x2, y1, x1, b, r, t, l});
}
// The mode comes first because window extents take effect only in the isotropic and anisotropic
// modes. A negative extY makes y run upward.
void Mapping(Wmf& w, int mode, int extX, int extY) {
    w.Rec(META_SETMAPMODE, {mode});
    w.Rec(META_SETWINDOWORG, {0, 0});
    w.Rec(META_SETWINDOWEXT, {extY, extX});
}

// The entries of shapes match the drawing records one to one, in order; a shape added to wmf needs
// its entry at the same place, and later companion indexes then shift.
struct Fixture {
    const char* what;
    Wmf wmf;
    std::vector<Expected> shapes;
};

std::vector<Fixture> Fixtures() {
    std::vector<Fixture> all;
    {
        Fixture f{"every shape under a red pen and a lime brush", {}, {}};
        Wmf& w = f.wmf;
        Mapping(w, MM_ANISOTROPIC, 1000, 1000);
        Pen(w, PS_SOLID, 1, 0x0000FF);
        Select(w, 0);
        Brush(w, BS_SOLID, 0x00FF00);
        Select(w, 1);
        w.Poly(META_POLYGON, {{100, 600}, {300, 900}, {50, 950}});
        w.Poly(META_POLYLINE, {{400, 100}, {700, 50}, {900, 300}, {950, 100}});
        Box(w, META_RECTANGLE, 50, 100, 300, 400);
        // Reversed too: corner height 60 and width 80, then bottom 700, right 800, top 400, left
        // 500. The corner radii are half of these, 40 across and 30 down.
        w.Rec(META_ROUNDRECT, {60, 80, 700, 800, 400, 500});
        Box(w, META_ELLIPSE, 500, 600, 900, 900);
        // One record with two triangles makes one shape with two figures, hence a single path
        // entry.
        w.PolyPolygon({{{10, 10}, {100, 10}, {50, 80}}, {{200, 10}, {300, 10}, {250, 80}}});
        f.shapes = {{"polygon", Cmp::Vertices}, {"polyline", Cmp::Vertices}, {"rect", Cmp::Box},
                    {"rect", Cmp::Rounded},     {"ellipse", Cmp::Box},       {"path", Cmp::Vertices}};
        all.push_back(std::move(f));
    }
    {
        Fixture f{"null, width-0 and width-10 pens; null, solid and stock brushes; arcs, chords, pies", {}, {}};
        Wmf& w = f.wmf;
        Mapping(w, MM_ANISOTROPIC, 1000, 1000);
        Box(w, META_RECTANGLE, 50, 50, 250, 250); // the stock pen and brush
        // Nothing is deleted in this fixture, so pens and brushes take slots 0 to 5 in order of
        // creation, within the default table of 8.
        Pen(w, PS_NULL, 0, 0);
        Select(w, 0);
        Brush(w, BS_SOLID, 0xFF0000);
        Select(w, 1);
        Box(w, META_RECTANGLE, 300, 50, 500, 250);
        // A pen of width 0 still draws a thin line, so a stroke is expected here, unlike with the
        // null pen.
        Pen(w, PS_SOLID, 0, 0x00FF00);
        Select(w, 2);
        Brush(w, BS_NULL, 0);
        Select(w, 3);
        Box(w, META_ELLIPSE, 550, 50, 950, 250);
        Pen(w, PS_SOLID, 10, 0x0000FF);
        Select(w, 4);
        w.Poly(META_POLYLINE, {{50, 300}, {500, 350}, {950, 300}});
        // wmf2svg draws arcs, chords and pies as whole ellipses only under a
        // null brush (under another it fills an arc and puts chords and
        // pies far outside the picture): they come under the null brush.
        Arcish(w, META_ARC, 50, 400, 450, 700, 450, 550, 50, 550);
        Arcish(w, META_CHORD, 500, 400, 950, 700, 950, 400, 500, 700);
        // Same box as the chord before it. This is shape 6, the companion the chord names; the
        // ellipse after the pie is shape 8.
        Box(w, META_ELLIPSE, 500, 400, 950, 700);
        Arcish(w, META_PIE, 50, 750, 450, 990, 450, 870, 250, 990);
        Box(w, META_ELLIPSE, 50, 750, 450, 990);
        Brush(w, BS_SOLID, 0x00FFFF);
        Select(w, 5);
        Box(w, META_RECTANGLE, 500, 750, 950, 990);
        f.shapes = {{"rect", Cmp::Box},          {"rect", Cmp::Box},          {"ellipse", Cmp::Box},
                    {"polyline", Cmp::Vertices}, {"ellipse", Cmp::OnEllipse}, {"path", Cmp::OnEllipse, 6},
                    {"ellipse", Cmp::Box},       {"path", Cmp::OnEllipse, 8}, {"ellipse", Cmp::Box},
                    {"rect", Cmp::Box}};
        all.push_back(std::move(f));
    }
    for (int mode : {MM_ANISOTROPIC, MM_ISOTROPIC}) {
        Fixture f{mode == MM_ANISOTROPIC ? "y running upward in MM_ANISOTROPIC" : "y running upward in MM_ISOTROPIC",
                  {},
                  {}};
        Wmf& w = f.wmf;
        // With the origin at 0, the picture lies at negative device y. The fitted offset takes
        // that up, while a flip on one side only would make the fitted y scale negative.
        Mapping(w, mode, 1000, -1000);
        Brush(w, BS_SOLID, 0x0000FF);
        Select(w, 0);
        Box(w, META_RECTANGLE, 50, 100, 300, 400);
        w.Poly(META_POLYGON, {{400, 100}, {900, 150}, {650, 450}});
        Box(w, META_ELLIPSE, 100, 500, 500, 900);
        Brush(w, BS_NULL, 0);
        Select(w, 1);
        Arcish(w, META_PIE, 550, 500, 950, 900, 950, 700, 750, 500);
        Box(w, META_ELLIPSE, 550, 500, 950, 900);
        f.shapes = {{"rect", Cmp::Box},
                    {"polygon", Cmp::Vertices},
                    {"ellipse", Cmp::Box},
                    {"path", Cmp::OnEllipse, 4},
                    {"ellipse", Cmp::Box}};
        all.push_back(std::move(f));
    }
    {
        Fixture f{"SAVEDC and RESTOREDC, and slots reused after DELETEOBJECT", {}, {}};
        Wmf& w = f.wmf;
        w.objects = 4;
        Mapping(w, MM_ANISOTROPIC, 1000, 1000);
        Pen(w, PS_SOLID, 1, 0x0000FF); // slot 0
        Select(w, 0);
        Brush(w, BS_SOLID, 0x00FF00); // slot 1
        Select(w, 1);
        w.Rec(META_SAVEDC, {});
        // Created after the save, but only the selection is restored later, not the object table:
        // slot 2 stays taken until it is deleted.
        Brush(w, BS_SOLID, 0xFF0000); // slot 2
        Select(w, 2);
        Box(w, META_RECTANGLE, 50, 50, 450, 450); // blue
        // -1 goes back to the most recent save, so the lime brush of slot 1 is selected again and
        // slot 2 is no longer in use.
        w.Rec(META_RESTOREDC, {-1});
        Box(w, META_RECTANGLE, 550, 50, 950, 450); // lime again, red line
        w.Rec(META_DELETEOBJECT, {2});
        // An importer that put this pen into slot 3 would find nothing right at slot 2, and the
        // ellipse would keep its red line instead of a blue one.
        Pen(w, PS_SOLID, 1, 0xFF0000); // slot 2 again: a blue pen
        Select(w, 2);
        Box(w, META_ELLIPSE, 50, 550, 950, 950);
        f.shapes = {{"rect", Cmp::Box}, {"rect", Cmp::Box}, {"ellipse", Cmp::Box}};
        all.push_back(std::move(f));
    }
    return all;
}

// ---- the comparison -------------------------------------------------------------------------

std::vector<std::vector<CPointd>> Figures(CvxObj* o) {
    std::vector<std::vector<CPointd>> out;
    CzPaths& paths = *o->fnGetGraphics();
    for (int p = 0; p < paths.fnGetPathNo(); ++p) {
        out.emplace_back();
        for (int i = 0; i < paths.fnGetPath(p)->fnGetNodeNo(); ++i)
            out.back().push_back(CPointd(paths.fnGetPath(p)->fnGetNode(i)->dptNode));
    }
    return out;
}

struct Bounds {
    // Starts inside out, so that the first point added sets all four sides.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void Add(double x, double y) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
};

Bounds Of(const std::vector<std::vector<CPointd>>& figures) {
    Bounds b;
    for (const auto& f : figures)
        for (const CPointd& p : f)
            b.Add(p.x, p.y);
    return b;
}

// The SVG bounds of a rect or ellipse (wmf2svg may write negative sizes).
Bounds Of(const SvgShape& s) {
    Bounds b;
    if (s.name == "rect") {
        b.Add(s.num.at("x"), s.num.at("y"));
        b.Add(s.num.at("x") + s.num.at("width"), s.num.at("y") + s.num.at("height"));
    } else {
        double rx = std::fabs(s.num.at("rx")), ry = std::fabs(s.num.at("ry"));
        b.Add(s.num.at("cx") - rx, s.num.at("cy") - ry);
        b.Add(s.num.at("cx") + rx, s.num.at("cy") + ry);
    }
    return b;
}

// Pairs of (ours, wmf2svg's) coordinates per axis; a least-squares line.
struct Axis {
    std::vector<std::pair<double, double>> pairs;
    double a = 0, b = 0;
    // Fits theirs = a * ours + b. The pairs (0, 10) and (100, 60) give a = (2 * 6000 - 100 * 70) /
    // (2 * 10000 - 100 * 100) = 0.5 and b = (70 - 50) / 2 = 10. It needs at least two different
    // values of ours, or the divisor is 0.
    void Fit() {
        double n = static_cast<double>(pairs.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (auto [x, y] : pairs)
            sx += x, sy += y, sxx += x * x, sxy += x * y;
        a = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        b = (sy - a * sx) / n;
    }
    double Map(double v) const { return a * v + b; }
    // Largest distance between a mapped value and its partner, in wmf2svg's units. Call it after
    // Fit.
    double Worst() const {
        double worst = 0;
        for (auto [x, y] : pairs)
            worst = std::max(worst, std::fabs(Map(x) - y));
        return worst;
    }
};


// Works in two passes over the shapes: the first checks style and structure and gathers coordinate
// pairs, the second needs the fitted axes to judge radii and arc nodes.
TEST(WmfPeer, Wmf2svgAndTheImportDrawTheSameShapes) {
    if (!kntest::HaveTool("wmf2svg"))
        GTEST_SKIP() << "wmf2svg is needed (scripts/setup installs libwmf-bin)";
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.what);
        std::string wmf = kntest::RootFolder() + "/peer.wmf", svg = kntest::RootFolder() + "/peer.svg";
        WriteFile(wmf, f.wmf.Build());
        ASSERT_EQ(kntest::RunTool({"wmf2svg", "-o", svg, wmf}), 0);
        std::vector<SvgShape> theirs = ReadSvg(svg);
        CvxObjs* objs = nullptr;
        ASSERT_EQ(zfnOpenWMF(wmf.c_str(), CSize(512, 512), &objs, nullptr), 1);
        // The test owns the returned list. Its shapes are deleted before the list itself, also
        // when an ASSERT leaves the test early.
        std::unique_ptr<CvxObjs, void (*)(CvxObjs*)> owned(objs, [](CvxObjs* o) {
            o->fnDeleteAll();
            delete o;
        });
        // Both counts must agree with the fixture before the loops use one index for all three
        // lists.
        ASSERT_EQ(theirs.size(), f.shapes.size());
        ASSERT_EQ(objs->fnGetObjNo(), static_cast<int>(f.shapes.size()));

        // One pair of axes serves the whole fixture, so a single shape that is shifted or scaled
        // differently from the others shows up as a large residual.
        Axis x, y;
        for (size_t i = 0; i < f.shapes.size(); ++i) {
            SCOPED_TRACE("shape " + std::to_string(i));
            const SvgShape& s = theirs[i];
            CvxObj* o = objs->fnGetObj(static_cast<int>(i));
            // A chord or pie may also come as the whole ellipse.
            if (!(f.shapes[i].companion >= 0 && s.name == "ellipse"))
                ASSERT_EQ(s.name, f.shapes[i].element);
            // Fill and line: present in both or neither, in the same colour.
            const CzStyle& st = *o->fnGetStyle();
            // Type 1 is compared by its pure colour; any other type has to match "none" on
            // wmf2svg's side.
            EXPECT_EQ(st.m_FillColor.m_nType == 1 ? ColourName(st.m_FillColor.m_PureColor) : "none", s.fill);
            EXPECT_EQ(st.m_LineColor.m_nType == 1 ? ColourName(st.m_LineColor.m_PureColor) : "none", s.stroke);
            auto ours = Figures(o);
            switch (f.shapes[i].cmp) {
            case Cmp::Vertices: {
                ASSERT_EQ(ours.size(), s.points.size());
                for (size_t k = 0; k < ours.size(); ++k) {
                    ASSERT_EQ(ours[k].size(), s.points[k].size()) << "figure " << k;
                    for (size_t n = 0; n < ours[k].size(); ++n) {
                        // Pairing by index makes the order and the starting vertex count, not just
                        // the outline.
                        x.pairs.push_back({ours[k][n].x, s.points[k][n].first});
                        y.pairs.push_back({ours[k][n].y, s.points[k][n].second});
                    }
                }
                break;
            }
            case Cmp::Box:
            case Cmp::Rounded: {
                // The two opposite sides give two pairs per axis, enough on their own for a fit.
                Bounds a = Of(ours), b = Of(s);
                x.pairs.push_back({a.x0, b.x0});
                x.pairs.push_back({a.x1, b.x1});
                y.pairs.push_back({a.y0, b.y0});
                y.pairs.push_back({a.y1, b.y1});
                break;
            }
            case Cmp::OnEllipse:
                // These add no pairs, since the ends wmf2svg writes for chords and pies cannot be
                // relied on. They are checked in the second pass.
                break;
            }
        }
        x.Fit();
        y.Fit();
        EXPECT_GT(x.a, 0) << "the same way round";
        EXPECT_GT(y.a, 0) << "the same way up";
        EXPECT_LE(x.Worst(), 0.5);
        EXPECT_LE(y.Worst(), 0.5);

        // Corner radii, and the nodes of arcs, chords and pies on the
        // ellipse wmf2svg draws whole.
        for (size_t i = 0; i < f.shapes.size(); ++i) {
            SCOPED_TRACE("shape " + std::to_string(i));
            const SvgShape& s = theirs[i];
            auto ours = Figures(objs->fnGetObj(static_cast<int>(i)));
            if (f.shapes[i].cmp == Cmp::Rounded) {
                Bounds a = Of(ours);
                // Found from the nodes: along the edge at y0, the one nearest the left side is
                // where the corner begins, and likewise down the edge at x0. With left 500 and a
                // node at 540, rx is 40. If no node lies on an edge the huge value stays and the
                // check fails.
                double rx = 1e300, ry = 1e300;
                for (const CPointd& p : ours[0]) {
                    if (std::fabs(p.y - a.y0) < 1e-6)
                        rx = std::min(rx, p.x - a.x0);
                    if (std::fabs(p.x - a.x0) < 1e-6)
                        ry = std::min(ry, p.y - a.y0);
                }
                // A radius is a length, so only the scale applies, not the offset.
                EXPECT_NEAR(x.a * rx, std::fabs(s.num.at("rx")), 0.5);
                EXPECT_NEAR(y.a * ry, std::fabs(s.num.at("ry")), 0.5);
            }
            if (f.shapes[i].cmp == Cmp::OnEllipse) {
                // An arc, or a chord or pie that came as a whole ellipse, is its own reference;
                // otherwise the companion drawn after it supplies the centre and radii.
                const SvgShape& e = f.shapes[i].companion < 0 || s.name == "ellipse" ? s : theirs[f.shapes[i].companion];
                ASSERT_EQ(e.name, "ellipse");
                double cx = e.num.at("cx"), cy = e.num.at("cy");
                double rx = std::fabs(e.num.at("rx")), ry = std::fabs(e.num.at("ry"));
                if (s.name == "path") {
                    // "M x,y A rx,ry ...": the arc's radii are the ellipse's.
                    size_t a = s.d.find('A');
                    ASSERT_NE(a, std::string::npos);
                    double arx = 0, ary = 0;
                    // Reads from just after the A. Both numbers must parse, or the radii would be
                    // compared as zeros.
                    ASSERT_EQ(std::sscanf(s.d.c_str() + a + 1, "%lf,%lf", &arx, &ary), 2);
                    EXPECT_NEAR(arx, rx, 0.5);
                    EXPECT_NEAR(ary, ry, 0.5);
                }
                int on = 0;
                for (const CPointd& p : ours[0]) {
                    double X = x.Map(p.x), Y = y.Map(p.y);
                    // The centre of a pie is a node too, but not one on the curve; its distance
                    // would come out near 0.
                    if (std::hypot(X - cx, Y - cy) < 0.5)
                        continue; // a pie's centre
                    // 1 for a node exactly on the ellipse. Multiplying by the smaller radius turns
                    // the deviation back into a length: with radii 200 and 150, a node 2 units too
                    // far out along x gives 1.01, or 151.5 against 150, and fails.
                    double r = std::hypot((X - cx) / rx, (Y - cy) / ry);
                    EXPECT_NEAR(r * std::min(rx, ry), std::min(rx, ry), 0.5) << "node at " << X << ", " << Y;
                    ++on;
                }
                // The start and the end at least must lie on the curve; without this, a figure
                // holding only centre nodes would pass.
                EXPECT_GE(on, 2);
            }
        }
    }
}

} // namespace
