// Lines, curves and filled shapes. Every shape is turned into two disjoint
// pixel sets in surface pixels, the pen's and the brush's, which are then
// painted once each with the DC's binary raster operation.

#include <algorithm>
#include <cmath>

#include "platform/gdi/Drawing.h"
#include "platform/gdi/PenStroke.h"
#include "platform/gdi/Raster.h"

using namespace kn;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The region minus its pixels that touch the outside on any side: the
// interior left by a one-pixel outline.
RegionData Erode(const RegionData& r) {
    // A pixel survives if its four direct neighbours are in r too, found by intersecting with r
    // shifted one pixel each way. A 5 x 4 rectangle leaves 3 x 2, and one two pixels wide leaves
    // nothing, so it becomes outline throughout. The shifted copies come from r and not from out,
    // otherwise later steps would eat deeper.
    RegionData out = r;
    const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (auto& o : d) {
        RegionData moved = r;
        moved.Offset(o[0], o[1]);
        out = out.Intersect(moved);
    }
    return out;
}

// Paints the area with the DC's current brush. The early returns come before BeginDraw, so a
// missing surface, a null brush or an area outside the clip starts no drawing that would need an
// EndDraw.
void PaintFill(DeviceContextObject& dc, const RegionData& area) {
    Surface* s = dc.Target();
    if (!s || area.Empty())
        return;
    BrushSource brush(dc, dc.attr.brushObj.get());
    if (brush.Null())
        return;
    // Clipping first also makes the box given to EndDraw cover just the pixels that can have
    // changed.
    RegionData clipped = area.Intersect(dc.Clip());
    if (clipped.Empty())
        return;
    dc.BeginDraw();
    PaintBrush(*s, clipped, brush, dc.attr.rop2);
    dc.EndDraw(clipped.Box());
}

// A shape given by the region it covers as a function of its box (in
// surface pixels): with a one-pixel pen the outline is the region's
// boundary; a wide pen is centred on it (or kept inside with
// PS_INSIDEFRAME); without a pen the shape loses a pixel at the right and
// bottom.
void PathLine(DeviceContextObject& dc, const std::vector<POINT>& points);
void PathFigure(DeviceContextObject& dc, std::vector<POINT> points, bool closed);
std::vector<POINT> BoxPoints(RECT b, bool ellipse);

// shapeOf is called with a box in surface pixels and a row range, and may be called twice: once
// for the outer shape and once for the inside. The fill and outline are kept disjoint, since a
// raster operation such as XOR would show pixels painted twice. The result is false just when the
// DC lookup fails; an empty shape still succeeds.
template <class ShapeOf>
bool DrawBoxShape(HDC handle, int left, int top, int right, int bottom, ShapeOf shapeOf, bool round = false) {
    auto dc = LookupDC(handle);
    if (!dc)
        return false;
    // Rows outside the clip (with a margin for the outline) are not scanned.
    RECT clipBox = dc->Clip().Box();
    // Erode takes a missing row as outside the shape, so cutting the scan at the clip itself would
    // draw a false outline along the clip's edge. With two spare rows that false edge falls
    // outside the clip and is not seen.
    auto shape = [&](const RECT& r) { return shapeOf(r, clipBox.top - 2, clipBox.bottom + 2); };
    RECT box = dc->RectToSurface(left, top, right, bottom);
    // While a path is being recorded the outline is stored as a closed figure and nothing is
    // painted.
    if (dc->pathOpen) {
        PathFigure(*dc, BoxPoints(box, round), true);
        return true;
    }
    PenStroke pen(*dc, dc->attr.penObj.get());
    RegionData fill, outline;
    if (pen.Null()) {
        fill = shape(RECT{box.left, box.top, box.right - 1, box.bottom - 1});
    } else if (!pen.Wide()) {
        RegionData all = shape(box);
        fill = Erode(all);
        outline = all.Subtract(fill);
    } else {
        int w = pen.Width();
        // The band is w pixels thick on each side. For w = 5, out is 2 and in is 3, so the left
        // side covers left - 2 to left + 2. For an even w the extra pixel goes inwards: w = 4
        // gives out 1 and in 3.
        int out = pen.InsideFrame() ? 0 : (w - 1) / 2;
        int in = pen.InsideFrame() ? w : w - (w - 1) / 2;
        RegionData all = shape(RECT{box.left - out, box.top - out, box.right + out, box.bottom + out});
        // A pen thicker than the box turns this inner box inside out. The shape functions must
        // return an empty region for that, which leaves the whole shape as outline.
        fill = shape(RECT{box.left + in, box.top + in, box.right - in, box.bottom - in});
        // Keeps the fill within the outer shape, so that fill and outline together make up exactly
        // that shape.
        fill = fill.Intersect(all);
        outline = all.Subtract(fill);
    }
    PaintFill(*dc, fill);
    if (!pen.Null()) {
        pen.AddRegion(outline);
        pen.Paint();
    }
    return true;
}

// The empty result for an inverted box is needed by the wide-pen case of DrawBoxShape. The row
// limits are ignored here, as PaintFill cuts the fill to the clip later.
RegionData RectShape(const RECT& r, int, int) {
    if (r.right <= r.left || r.bottom <= r.top)
        return RegionData();
    return RegionData(r);
}

RegionData EllipseShape(const RECT& r, int rowMin, int rowMax) {
    if (r.right <= r.left || r.bottom <= r.top)
        return RegionData();
    return EllipseRegion(r.left, r.top, r.right, r.bottom, rowMin, rowMax);
}

// Flattens a cubic Bezier into points, subdividing until each piece is
// within a quarter pixel of its chord.
void FlattenBezier(PointD p0, PointD p1, PointD p2, PointD p3, std::vector<PointD>& out, int depth = 0) {
    // d1 and d2 are the control points' distances from the chord multiplied by the chord's length.
    double d1 = std::abs((p1.x - p3.x) * (p0.y - p3.y) - (p1.y - p3.y) * (p0.x - p3.x));
    double d2 = std::abs((p2.x - p3.x) * (p0.y - p3.y) - (p2.y - p3.y) * (p0.x - p3.x));
    double chord2 = (p3.x - p0.x) * (p3.x - p0.x) + (p3.y - p0.y) * (p3.y - p0.y);
    // Both sides of the test carry the squared chord length, so it compares the summed distances
    // with 0.25 (0.0625 is its square) without a root or a division.
    double flat = (d1 + d2) * (d1 + d2);
    // When the curve ends where it began the chord has no length and d1 and d2 are zero, so a loop
    // would pass as flat. The control points' distances from the start are tested instead.
    bool straight = chord2 > 0 ? flat <= 0.0625 * chord2
                               : (std::hypot(p1.x - p0.x, p1.y - p0.y) < 0.25 &&
                                  std::hypot(p2.x - p0.x, p2.y - p0.y) < 0.25);
    // The depth limit bounds the work to 2^16 = 65536 pieces per curve, even for huge coordinates.
    if (depth >= 16 || straight) {
        // Just the end point is added, so two halves do not repeat the point they share; the
        // caller supplies the very first point.
        out.push_back(p3);
        return;
    }
    // Halving the control polygon by repeated midpoints: mid lies on the curve at its half-way
    // parameter, and the two halves together are the same curve.
    PointD p01{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, p12{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2},
        p23{(p2.x + p3.x) / 2, (p2.y + p3.y) / 2};
    PointD p012{(p01.x + p12.x) / 2, (p01.y + p12.y) / 2}, p123{(p12.x + p23.x) / 2, (p12.y + p23.y) / 2};
    PointD mid{(p012.x + p123.x) / 2, (p012.y + p123.y) / 2};
    FlattenBezier(p0, p01, p012, mid, out, depth + 1);
    FlattenBezier(mid, p123, p23, p3, out, depth + 1);
}

// Halves round upwards on both sides of zero: 2.5 gives 3 and -1.5 gives -1. Rounding away from
// zero would shift shapes that cross the surface's origin.
POINT Rounded(PointD p) {
    return POINT{static_cast<LONG>(std::floor(p.x + 0.5)), static_cast<LONG>(std::floor(p.y + 0.5))};
}

// The surface points of a Bezier chain starting at `start` (surface pixels).
std::vector<POINT> BezierPoints(DeviceContextObject& dc, POINT start, const POINT* points, DWORD count) {
    // The result begins with the start point itself, so a caller appending it to an existing line
    // has to skip the first element, as PolyDraw does.
    std::vector<POINT> out{start};
    PointD p0{static_cast<double>(start.x), static_cast<double>(start.y)};
    // Takes two control points and an end point per step; one or two points left over are ignored.
    for (DWORD i = 0; i + 2 < count; i += 3) {
        POINT a = dc.ToSurface(points[i]), b = dc.ToSurface(points[i + 1]), c = dc.ToSurface(points[i + 2]);
        std::vector<PointD> flat;
        PointD p3{static_cast<double>(c.x), static_cast<double>(c.y)};
        FlattenBezier(p0, PointD{double(a.x), double(a.y)}, PointD{double(b.x), double(b.y)}, p3, flat);
        for (const PointD& p : flat) {
            POINT q = Rounded(p);
            // Many flattened points round to the same pixel; repeats in a row are dropped so the
            // pen gets no zero-length segments.
            if (q.x != out.back().x || q.y != out.back().y)
                out.push_back(q);
        }
        if (out.back().x != c.x || out.back().y != c.y)
            out.push_back(c);
        p0 = p3;
    }
    return out;
}

// Strokes at once with the current pen, outside any path. It returns true whatever happens, so a
// FALSE from the callers comes from their own argument checks.
bool StrokePoints(DeviceContextObject& dc, const std::vector<POINT>& surfacePoints, bool closed) {
    PenStroke pen(dc, dc.attr.penObj.get());
    pen.Polyline(surfacePoints, closed);
    pen.Paint();
    return true;
}

// Points along an elliptical arc of the box (surface pixels, pixel-centre
// coordinates) from the radial through `start` to the radial through `end`,
// in the DC's arc direction; a full turn when the two radials coincide.
std::vector<PointD> ArcPoints(const DeviceContextObject& dc, RECT box, POINT start, POINT end) {
    // The curve runs through pixel centres, so the last pixel is right - 1: a box from 0 to 10 has
    // centre 4.5 and radius 4.5, reaching pixels 0 and 9.
    double cx = (box.left + box.right - 1) / 2.0, cy = (box.top + box.bottom - 1) / 2.0;
    double rx = (box.right - box.left - 1) / 2.0, ry = (box.bottom - box.top - 1) / 2.0;
    std::vector<PointD> out;
    // A box without width or height gives a radius of -0.5 and no points. One pixel wide gives
    // radius 0, which is still drawn, as a straight line.
    if (rx < 0 || ry < 0)
        return out;
    // Dividing by the radii turns the ellipse into a circle, so the angle can be used directly as
    // the parameter of the cosine and sine below and still hits the radial through p. The given
    // point need not lie on the ellipse. A zero radius skips the division.
    auto angle = [&](POINT p) {
        double x = p.x - cx, y = cy - p.y; // y up: counterclockwise is increasing
        return std::atan2(ry > 0 ? y / ry : y, rx > 0 ? x / rx : x);
    };
    double a0 = angle(start), a1 = angle(end);
    // The DC's mapping may flip y; the direction is as seen on the device.
    bool ccw = dc.attr.arcDirection == AD_COUNTERCLOCKWISE;
    if (dc.ScaleY() < 0)
        ccw = !ccw;
    double sweep = ccw ? a1 - a0 : a0 - a1;
    // Makes the sweep positive in the chosen direction: from 0 to -90 degrees counterclockwise is
    // -90 and becomes 270. Coinciding radials give 0 and so a full turn; the small threshold also
    // catches differences that are mere rounding.
    while (sweep <= 1e-12)
        sweep += 2 * kPi;
    // A point a pixel of the way, at most 4096 (an ellipse of a damaged
    // metafile may be billions of pixels wide).
    double perimeter = kPi * (rx + ry);
    int n = static_cast<int>(std::clamp(perimeter * sweep / (2 * kPi), 4.0, 4096.0));
    // Both ends are included, so n steps give n + 1 points.
    for (int i = 0; i <= n; ++i) {
        double t = a0 + (ccw ? 1 : -1) * sweep * i / n;
        out.push_back(PointD{cx + rx * std::cos(t), cy - ry * std::sin(t)});
    }
    return out;
}

// Arc is an open curve. ArcTo is joined to the current position and moves it to the arc's end. Pie
// closes the arc through the centre and Chord closes it straight; both are filled.
enum class ArcKind { Arc, ArcTo, Pie, Chord };

bool DrawArc(HDC handle, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye,
             ArcKind kind) {
    auto dc = LookupDC(handle);
    if (!dc)
        return false;
    RECT box = dc->RectToSurface(left, top, right, bottom);
    std::vector<PointD> arc = ArcPoints(*dc, box, dc->ToSurface(POINT{xs, ys}), dc->ToSurface(POINT{xe, ye}));
    // An empty box counts as success: nothing is drawn and ArcTo leaves the current position
    // alone.
    if (arc.empty())
        return true;
    std::vector<POINT> line;
    // Starting with the current position makes the connecting line part of the same stroke.
    if (kind == ArcKind::ArcTo)
        line.push_back(dc->ToSurface(dc->attr.position));
    for (const PointD& p : arc) {
        POINT q = Rounded(p);
        if (line.empty() || q.x != line.back().x || q.y != line.back().y)
            line.push_back(q);
    }
    if (dc->pathOpen) {
        // The centre follows the arc's end, and closing the figure adds the way back to its start,
        // which gives both straight sides of the pie.
        if (kind == ArcKind::Pie)
            line.push_back(Rounded(PointD{(box.left + box.right - 1) / 2.0, (box.top + box.bottom - 1) / 2.0}));
        // ArcTo continues the figure being recorded, while the other kinds add a figure of their
        // own; a plain arc is left open.
        if (kind == ArcKind::ArcTo)
            PathLine(*dc, line);
        else
            PathFigure(*dc, line, kind != ArcKind::Arc);
        if (kind == ArcKind::ArcTo) {
            POINT last = line.back();
            // The line is in surface pixels, which are device coordinates plus the DC's origin.
            // The origin has to come off again before mapping back to logical units.
            last.x -= dc->origin.x;
            last.y -= dc->origin.y;
            dc->attr.position = dc->ToLogical(last);
        }
        return true;
    }
    if (kind == ArcKind::Arc || kind == ArcKind::ArcTo) {
        PenStroke pen(*dc, dc->attr.penObj.get());
        pen.Polyline(line, false);
        pen.Paint();
        if (kind == ArcKind::ArcTo) {
            POINT last = line.back();
            last.x -= dc->origin.x;
            last.y -= dc->origin.y;
            dc->attr.position = dc->ToLogical(last);
        }
        return true;
    }
    std::vector<POINT> figure = line;
    if (kind == ArcKind::Pie)
        figure.push_back(Rounded(PointD{(box.left + box.right - 1) / 2.0, (box.top + box.bottom - 1) / 2.0}));
    PenStroke pen(*dc, dc->attr.penObj.get());
    pen.Polyline(figure, true);
    // The outline must be added to the pen before its region is asked for. Taking that region out
    // of the fill keeps the two disjoint.
    RegionData outline = pen.OnRegion();
    RECT box2 = dc->Clip().Box();
    RegionData fill = PolygonRegion(figure, ALTERNATE, box2.top, box2.bottom).Subtract(outline);
    PaintFill(*dc, fill);
    pen.Paint();
    return true;
}


// ---- path brackets -------------------------------------------------------------

// A line from the current figure's end (or a new figure) through the points.
void PathLine(DeviceContextObject& dc, const std::vector<POINT>& points) {
    if (points.empty())
        return;
    // With no figure open, the points start a new one, and it stays open for later lines.
    if (!dc.figureOpen || dc.path.empty()) {
        dc.path.push_back(DeviceContextObject::PathFigure{points, false});
        dc.figureOpen = true;
        return;
    }
    auto& f = dc.path.back().points;
    // The first point usually repeats the figure's end and is then dropped. After a line to (10,
    // 0), a call with (10, 0) and (10, 5) adds just (10, 5). If it differs it is kept, which joins
    // the two by a straight line.
    for (size_t i = 0; i < points.size(); ++i)
        if (i > 0 || f.empty() || f.back().x != points[0].x || f.back().y != points[0].y)
            f.push_back(points[i]);
}

// A figure of its own, closed or left open for the next line.
void PathFigure(DeviceContextObject& dc, std::vector<POINT> points, bool closed) {
    if (points.empty())
        return;
    dc.path.push_back(DeviceContextObject::PathFigure{std::move(points), closed});
    // An open figure can be continued by the next PathLine; after a closed one that call starts a
    // new figure.
    dc.figureOpen = !closed;
}

// Unlike ArcPoints, this uses the box's exclusive right and bottom edges as they are, without
// taking a pixel off. The path is filled later by sampling pixel centres, which drops that last
// column and row.
std::vector<POINT> BoxPoints(RECT b, bool ellipse) {
    if (!ellipse)
        return {POINT{b.left, b.top}, POINT{b.right, b.top}, POINT{b.right, b.bottom}, POINT{b.left, b.bottom}};
    // Converted to double before adding, as the sum of two large int coordinates could overflow.
    double cx = (double(b.left) + b.right) / 2.0, cy = (double(b.top) + b.bottom) / 2.0;
    double rx = (double(b.right) - b.left) / 2.0, ry = (double(b.bottom) - b.top) / 2.0;
    // A point every two pixels of the way round, at most 4096 as for arcs
    // (an ellipse of a damaged metafile may be billions of pixels wide).
    int n = static_cast<int>(std::clamp(kPi * (std::abs(rx) + std::abs(ry)) / 2, 16.0, 4096.0));
    std::vector<POINT> out;
    // Stops before the full turn, as the figure is closed by its flag and must not repeat the
    // first point.
    for (int i = 0; i < n; ++i) {
        double t = 2 * kPi * i / n;
        out.push_back(Rounded(PointD{cx + rx * std::cos(t), cy - ry * std::sin(t)}));
    }
    return out;
}

// Paints a finished path, so it fails while the path is still being recorded or when there is
// none.
bool PaintPath(HDC handle, bool fill, bool stroke) {
    auto dc = LookupDC(handle);
    if (!dc || dc->pathOpen || !dc->pathReady)
        return false;
    // The path is used up here, before painting: a second FillPath or StrokePath on it returns
    // FALSE. The clear is needed because a moved-from vector has no guaranteed content.
    std::vector<DeviceContextObject::PathFigure> figures = std::move(dc->path);
    dc->path.clear();
    dc->pathReady = false;
    dc->figureOpen = false;
    PenStroke pen(*dc, dc->attr.penObj.get());
    if (stroke)
        for (const auto& f : figures)
            if (f.points.size() >= 2)
                pen.Polyline(f.points, f.closed);
    if (fill) {
        std::vector<PointD> all;
        std::vector<int> counts;
        // Figures with fewer than three points enclose nothing. They are left out of both the
        // points and the counts, which must stay in step. Open figures are filled as if closed.
        for (const auto& f : figures) {
            if (f.points.size() < 3)
                continue;
            for (POINT q : f.points)
                all.push_back(PointD{double(q.x), double(q.y)});
            counts.push_back(static_cast<int>(f.points.size()));
        }
        if (!counts.empty()) {
            RECT clipBox = dc->Clip().Box();
            // The figures are filled in one call so that the fill mode works across them: with
            // ALTERNATE, a figure inside another leaves a hole. Separate calls would fill it.
            RegionData area = PolygonRegion(all, counts, dc->attr.polyFillMode, clipBox.top, clipBox.bottom);
            // Leaves the pixels of the stroke to the pen, so none is painted twice. This needs the
            // figures to have been added to the pen above.
            if (stroke && !pen.Null())
                area = area.Subtract(pen.OnRegion());
            PaintFill(*dc, area);
        }
    }
    if (stroke)
        pen.Paint();
    return true;
}

} // namespace

BOOL MoveToEx(HDC handle, int x, int y, POINT* previous) {
    auto dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    // Written before the position is replaced; a null pointer means the caller does not want it.
    if (previous)
        *previous = dc->attr.position;
    dc->attr.position = POINT{x, y};
    // A move ends the figure being recorded, so the next line starts a new one and is not joined
    // to the old end.
    if (dc->pathOpen)
        dc->figureOpen = false;
    return TRUE;
}

// The position is kept in logical units and mapped to the surface at each use, so a mapping
// changed between two calls also applies to the line's start.
BOOL LineTo(HDC handle, int x, int y) {
    auto dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    if (dc->pathOpen)
        PathLine(*dc, {dc->ToSurface(dc->attr.position), dc->ToSurface(POINT{x, y})});
    else
        StrokePoints(*dc, {dc->ToSurface(dc->attr.position), dc->ToSurface(POINT{x, y})}, false);
    dc->attr.position = POINT{x, y};
    return TRUE;
}

// Neither uses nor moves the current position, unlike PolylineTo.
BOOL Polyline(HDC handle, const POINT* points, int count) {
    auto dc = LookupDC(handle);
    if (!dc || !points || count < 2)
        return FALSE;
    std::vector<POINT> p;
    for (int i = 0; i < count; ++i)
        p.push_back(dc->ToSurface(points[i]));
    if (dc->pathOpen) {
        PathFigure(*dc, std::move(p), false);
        return TRUE;
    }
    return StrokePoints(*dc, p, false) ? TRUE : FALSE;
}

BOOL PolylineTo(HDC handle, const POINT* points, DWORD count) {
    auto dc = LookupDC(handle);
    if (!dc || !points)
        return FALSE;
    // No points is a success, and returning here also keeps points[count - 1] below from wrapping
    // to a huge index.
    if (count == 0)
        return TRUE;
    std::vector<POINT> p{dc->ToSurface(dc->attr.position)};
    for (DWORD i = 0; i < count; ++i)
        p.push_back(dc->ToSurface(points[i]));
    if (dc->pathOpen)
        PathLine(*dc, p);
    else
        StrokePoints(*dc, p, false);
    dc->attr.position = points[count - 1];
    return TRUE;
}

// The lines are drawn as they are reached, so a count below 2 further on returns FALSE with the
// earlier ones already drawn.
BOOL PolyPolyline(HDC handle, const POINT* points, const DWORD* counts, DWORD polylines) {
    if (!points || !counts)
        return FALSE;
    size_t start = 0;
    for (DWORD i = 0; i < polylines; ++i) {
        if (counts[i] < 2)
            return FALSE;
        if (!Polyline(handle, points + start, static_cast<int>(counts[i])))
            return FALSE;
        start += counts[i];
    }
    return TRUE;
}

BOOL PolyBezier(HDC handle, const POINT* points, DWORD count) {
    auto dc = LookupDC(handle);
    // One start point and three more for each curve: 4, 7, 10 and so on.
    if (!dc || !points || count < 4 || (count - 1) % 3 != 0)
        return FALSE;
    auto p = BezierPoints(*dc, dc->ToSurface(points[0]), points + 1, count - 1);
    if (dc->pathOpen) {
        PathFigure(*dc, std::move(p), false);
        return TRUE;
    }
    return StrokePoints(*dc, p, false) ? TRUE : FALSE;
}

BOOL PolyBezierTo(HDC handle, const POINT* points, DWORD count) {
    auto dc = LookupDC(handle);
    // The start is the current position, so the count is a plain multiple of three.
    if (!dc || !points || count % 3 != 0)
        return FALSE;
    if (count == 0)
        return TRUE;
    auto p = BezierPoints(*dc, dc->ToSurface(dc->attr.position), points, count);
    if (dc->pathOpen)
        PathLine(*dc, p);
    else
        StrokePoints(*dc, p, false);
    dc->attr.position = points[count - 1];
    return TRUE;
}

BOOL PolyPolygon(HDC handle, const POINT* points, const INT* counts, int polygons) {
    auto dc = LookupDC(handle);
    if (!dc || !points || !counts || polygons <= 0)
        return FALSE;
    std::vector<PointD> all;
    std::vector<int> c;
    std::vector<std::vector<POINT>> figures;
    size_t start = 0;
    for (int i = 0; i < polygons; ++i) {
        // Points are gathered before anything is drawn or recorded, so a bad count leaves both the
        // surface and the path untouched.
        if (counts[i] < 2)
            return FALSE;
        std::vector<POINT> figure;
        for (int k = 0; k < counts[i]; ++k) {
            POINT q = dc->ToSurface(points[start + k]);
            figure.push_back(q);
            all.push_back(PointD{double(q.x), double(q.y)});
        }
        c.push_back(counts[i]);
        figures.push_back(std::move(figure));
        start += counts[i];
    }
    if (dc->pathOpen) {
        for (auto& f : figures)
            PathFigure(*dc, std::move(f), true);
        return TRUE;
    }
    PenStroke pen(*dc, dc->attr.penObj.get());
    // The outlines of the whole set go into one pen first. A fill that lies under another
    // polygon's border is then left out too, and borders that cross are painted together.
    for (const auto& f : figures)
        pen.Polyline(f, true);
    RECT clipBox = dc->Clip().Box();
    RegionData fill = PolygonRegion(all, c, dc->attr.polyFillMode, clipBox.top, clipBox.bottom);
    if (!pen.Null())
        fill = fill.Subtract(pen.OnRegion());
    PaintFill(*dc, fill);
    pen.Paint();
    return TRUE;
}

BOOL Polygon(HDC handle, const POINT* points, int count) {
    INT n = count;
    // A single polygon is a set of one; the count is copied into an INT because PolyPolygon takes
    // a pointer to its counts.
    return PolyPolygon(handle, points, &n, 1);
}

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom) {
    return DrawBoxShape(handle, left, top, right, bottom, RectShape) ? TRUE : FALSE;
}

BOOL Ellipse(HDC handle, int left, int top, int right, int bottom) {
    return DrawBoxShape(handle, left, top, right, bottom, EllipseShape, true) ? TRUE : FALSE;
}

BOOL RoundRect(HDC handle, int left, int top, int right, int bottom, int width, int height) {
    auto dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    // The corner size is given in logical units and is scaled to surface pixels like the box. A
    // mapping that flips an axis has a negative scale, hence the absolute value.
    int w = static_cast<int>(std::lround(std::abs(width * dc->ScaleX())));
    int h = static_cast<int>(std::lround(std::abs(height * dc->ScaleY())));
    return DrawBoxShape(handle, left, top, right, bottom,
                        [&](const RECT& r, int rowMin, int rowMax) {
                            // RoundRectRegion swaps inverted edges. Without this check, the
                            // inside-out inner box of a thick pen would come back as a filled
                            // shape.
                            if (r.right <= r.left || r.bottom <= r.top)
                                return RegionData();
                            return RoundRectRegion(r.left, r.top, r.right, r.bottom, w, h, rowMin, rowMax);
                        })
               ? TRUE
               : FALSE;
}

// The points (xs, ys) and (xe, ye) just give directions from the box's centre, for this and the
// three calls below.
BOOL Arc(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return DrawArc(dc, l, t, r, b, xs, ys, xe, ye, ArcKind::Arc) ? TRUE : FALSE;
}

BOOL ArcTo(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return DrawArc(dc, l, t, r, b, xs, ys, xe, ye, ArcKind::ArcTo) ? TRUE : FALSE;
}

BOOL Pie(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return DrawArc(dc, l, t, r, b, xs, ys, xe, ye, ArcKind::Pie) ? TRUE : FALSE;
}

BOOL Chord(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return DrawArc(dc, l, t, r, b, xs, ys, xe, ye, ArcKind::Chord) ? TRUE : FALSE;
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF colour) {
    auto dc = LookupDC(handle);
    if (!dc || !dc->Target())
        return CLR_INVALID;
    POINT p = dc->ToSurface(POINT{x, y});
    // A point outside the clip is reported with CLR_INVALID, just like a bad DC.
    if (!dc->Clip().Contains(p.x, p.y))
        return CLR_INVALID;
    dc->BeginDraw();
    uint32_t pixel = TargetPixel(*dc, colour);
    dc->Target()->SetPixel(p.x, p.y, pixel);
    dc->EndDraw(RECT{p.x, p.y, p.x + 1, p.y + 1});
    // The colour returned is made from the pixel value that was written, not from the argument.
    return ColorrefFromPixel(pixel);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) {
    return SetPixel(dc, x, y, colour) != CLR_INVALID ? TRUE : FALSE;
}

COLORREF GetPixel(HDC handle, int x, int y) {
    auto dc = LookupDC(handle);
    if (!dc || !dc->Target())
        return CLR_INVALID;
    POINT p = dc->ToSurface(POINT{x, y});
    if (!dc->Clip().Contains(p.x, p.y))
        return CLR_INVALID;
    dc->BeginDraw();
    // The mask drops the top byte, so it cannot reach the returned colour.
    return ColorrefFromPixel(dc->Target()->Pixel(p.x, p.y) & 0x00FFFFFF);
}

BOOL AngleArc(HDC handle, int x, int y, DWORD radius, FLOAT startAngle, FLOAT sweepAngle) {
    auto dc = LookupDC(handle);
    if (!dc || radius > 0x7FFFFFFF)
        return FALSE;
    // A line from the current position to the arc's start, then the arc;
    // angles in degrees counterclockwise in logical space.
    double r = static_cast<double>(radius);
    // A negative sweep runs clockwise. The sweep is not reduced to one turn, so 720 degrees goes
    // round twice.
    double a0 = startAngle * kPi / 180.0, sweep = sweepAngle * kPi / 180.0;
    // About one point for two logical units of arc, plus four: radius 100 over 90 degrees is about
    // 157 long and gives 78 + 4 = 82 steps.
    int n = std::max(4, std::min(4096, static_cast<int>(std::abs(sweep) * r / 2) + 4));
    std::vector<POINT> line{dc->ToSurface(dc->attr.position)};
    POINT lastLogical = dc->attr.position;
    for (int i = 0; i <= n; ++i) {
        double t = a0 + sweep * i / n;
        double lx = x + r * std::cos(t), ly = y - r * std::sin(t);
        POINT q = dc->ToDevice(lx, ly);
        // ToDevice leaves out the DC's origin, which has to be added to match the surface points
        // already in the line.
        q.x += dc->origin.x;
        q.y += dc->origin.y;
        if (q.x != line.back().x || q.y != line.back().y)
            line.push_back(q);
        // The new position is rounded from the exact logical end. Mapping the pixel back would
        // lose precision when a pixel spans several logical units.
        if (i == n)
            lastLogical = POINT{static_cast<LONG>(std::lround(lx)), static_cast<LONG>(std::lround(ly))};
    }
    if (dc->pathOpen)
        PathLine(*dc, line);
    else
        StrokePoints(*dc, line, false);
    dc->attr.position = lastLogical;
    return TRUE;
}

BOOL PolyDraw(HDC handle, const POINT* points, const BYTE* types, int count) {
    auto dc = LookupDC(handle);
    if (!dc || (count > 0 && (!points || !types)) || count < 0)
        return FALSE;
    // The types are checked before anything is drawn.
    for (int i = 0; i < count; ++i) {
        BYTE t = types[i] & ~PT_CLOSEFIGURE;
        // A curve takes three entries in a row of the Bezier type; a group that is cut short or
        // mixed fails the whole call.
        if (t == PT_BEZIERTO) {
            if (i + 2 >= count || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
                (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO)
                return FALSE;
            i += 2;
        } else if (t != PT_MOVETO && t != PT_LINETO) {
            return FALSE;
        }
    }
    // figure collects the surface points since the last move. start is the same figure's first
    // point in logical units, needed to return there on a close.
    std::vector<POINT> figure{dc->ToSurface(dc->attr.position)};
    POINT start = dc->attr.position;
    auto flush = [&](bool closed) {
        // A lone point draws nothing, so moves in a row, or a move at the end, leave no trace.
        if (figure.size() >= 2) {
            if (dc->pathOpen) {
                if (closed)
                    PathFigure(*dc, figure, true);
                else
                    PathLine(*dc, figure);
            } else {
                StrokePoints(*dc, figure, closed);
            }
        }
    };
    for (int i = 0; i < count; ++i) {
        BYTE t = types[i] & ~PT_CLOSEFIGURE;
        bool close = (types[i] & PT_CLOSEFIGURE) != 0;
        if (t == PT_MOVETO) {
            flush(false);
            if (dc->pathOpen)
                dc->figureOpen = false;
            figure.assign(1, dc->ToSurface(points[i]));
            start = points[i];
            dc->attr.position = points[i];
            continue;
        }
        if (t == PT_LINETO) {
            figure.push_back(dc->ToSurface(points[i]));
            dc->attr.position = points[i];
        } else {
            // The curve starts at the last point collected. BezierPoints repeats that point first,
            // so it is skipped when appending.
            auto bez = BezierPoints(*dc, figure.back(), points + i, 3);
            figure.insert(figure.end(), bez.begin() + 1, bez.end());
            close = close || (types[i + 2] & PT_CLOSEFIGURE) != 0;
            dc->attr.position = points[i + 2];
            // Together with the loop's own step this passes the three entries of the curve.
            i += 2;
        }
        if (close) {
            flush(true);
            if (dc->pathOpen)
                dc->figureOpen = false;
            // Closing returns the current position to the figure's start, and whatever follows
            // without a move begins from there.
            dc->attr.position = start;
            figure.assign(1, dc->ToSurface(start));
        }
    }
    // The last figure has no move or close after it, so it is drawn here.
    flush(false);
    return TRUE;
}

BOOL BeginPath(HDC handle) {
    auto dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    // A path recorded earlier is dropped, painted or not. pathOpen sends the drawing calls into
    // the path; pathReady marks it finished and is what PaintPath requires.
    dc->path.clear();
    dc->pathOpen = true;
    dc->pathReady = false;
    dc->figureOpen = false;
    return TRUE;
}

BOOL EndPath(HDC handle) {
    auto dc = LookupDC(handle);
    if (!dc || !dc->pathOpen)
        return FALSE;
    // Leaves the recorded figures in place and changes the state from recording to ready, so
    // drawing calls paint directly again.
    dc->pathOpen = false;
    dc->pathReady = true;
    dc->figureOpen = false;
    return TRUE;
}

BOOL AbortPath(HDC handle) {
    auto dc = LookupDC(handle);
    if (!dc)
        return FALSE;
    // Works in any state: a path being recorded and one ready to paint are both discarded.
    dc->path.clear();
    dc->pathOpen = false;
    dc->pathReady = false;
    dc->figureOpen = false;
    return TRUE;
}

BOOL CloseFigure(HDC handle) {
    auto dc = LookupDC(handle);
    if (!dc || !dc->pathOpen)
        return FALSE;
    // With no open figure, as after a move, there is nothing to close and the call still succeeds.
    // The check keeps an earlier, already ended figure from being closed by mistake.
    if (dc->figureOpen && !dc->path.empty())
        dc->path.back().closed = true;
    dc->figureOpen = false;
    return TRUE;
}

BOOL FillPath(HDC dc) {
    return PaintPath(dc, true, false) ? TRUE : FALSE;
}

BOOL StrokePath(HDC dc) {
    return PaintPath(dc, false, true) ? TRUE : FALSE;
}

// Not the same as FillPath followed by StrokePath: the first call uses up the path and the second
// would fail. Done together, the fill also leaves out the stroke's pixels.
BOOL StrokeAndFillPath(HDC dc) {
    return PaintPath(dc, true, true) ? TRUE : FALSE;
}
