/*
 * Turns geometric shapes into regions one pixel row at a time. For a row, the polygon, ellipse and
 * round-rectangle code works out the x positions where the shape begins and ends, and passes them
 * to a RegionData::Builder as pairs with an exclusive right end. Rows are independent of one
 * another, so the row limits cut the work without changing the rows that remain. The pixel list is
 * the exception: it goes to RegionData directly as one-pixel spans.
 */
#include "platform/gdi/Scan.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/GdiTypes.h"

namespace kn {

// A negative count, or one that runs past the end of the points, stops the reading; the contours
// before it are still filled.
RegionData PolygonRegion(const std::vector<PointD>& points, const std::vector<int>& counts, int fillMode,
                         int rowMin, int rowMax) {
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    double minY = 1e300, maxY = -1e300;
    size_t start = 0;
    for (int count : counts) {
        if (count < 0 || start + count > points.size())
            break;
        for (int i = 0; i < count; ++i) {
            const PointD& a = points[start + i];
            // The modulo joins the last point back to the first, so open contours are filled as if
            // closed.
            const PointD& b = points[start + (i + 1) % count];
            minY = std::min(minY, a.y);
            maxY = std::max(maxY, a.y);
            // A horizontal edge crosses no row centre, and would divide by zero in the x
            // interpolation below.
            if (a.y == b.y)
                continue;
            // Edges are stored top to bottom so the row test needs one form; dir keeps the
            // original direction for the winding count.
            if (a.y < b.y)
                edges.push_back(Edge{a.x, a.y, b.x, b.y, 1});
            else
                edges.push_back(Edge{b.x, b.y, a.x, a.y, -1});
        }
        start += count;
    }
    RegionData::Builder builder;
    if (edges.empty())
        return builder.Finish();
    // First row whose centre is at or below minY: 2.5 gives row 2, centre 2.5. The end is
    // exclusive: maxY 4 gives 4, so row 3 is the last.
    int yStart = static_cast<int>(std::ceil(minY - 0.5));
    int yEnd = static_cast<int>(std::ceil(maxY - 0.5));
    // Rows far outside any surface are not worth scanning.
    yStart = std::max(yStart, rowMin);
    yEnd = std::min(yEnd, rowMax);
    std::vector<std::pair<double, int>> hits;
    std::vector<int> xs;
    for (int y = yStart; y < yEnd; ++y) {
        double yc = y + 0.5;
        hits.clear();
        for (const Edge& e : edges) {
            // Half open, so a vertex exactly on a row centre counts for the edge starting there
            // and not for the one ending there. Counting both would break the pairing of hits.
            if (yc < e.y0 || yc >= e.y1)
                continue;
            double x = e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
            hits.emplace_back(x, e.dir);
        }
        if (hits.size() < 2)
            continue;
        std::sort(hits.begin(), hits.end());
        xs.clear();
        auto addSpan = [&](double a, double b) {
            // Keeps pixels whose centre lies in [a, b): 1.2 to 3.5 gives x0 = 1 and x1 = 3, so
            // pixels 1 and 2.
            int x0 = static_cast<int>(std::ceil(a - 0.5));
            int x1 = static_cast<int>(std::ceil(b - 0.5));
            if (x1 <= x0)
                return;
            // Hits are sorted, so spans arrive left to right; touching or overlapping ones are
            // merged to keep the boundaries in xs strictly increasing.
            if (!xs.empty() && x0 <= xs.back())
                xs.back() = std::max(xs.back(), x1);
            else {
                xs.push_back(x0);
                xs.push_back(x1);
            }
        };
        if (fillMode == WINDING) {
            int winding = 0;
            double from = 0;
            for (auto& h : hits) {
                int before = winding;
                winding += h.second;
                // A span runs from where the winding leaves zero to where it returns, so
                // overlapping contours of the same direction stay filled.
                if (before == 0 && winding != 0)
                    from = h.first;
                else if (before != 0 && winding == 0)
                    addSpan(from, h.first);
            }
        } else {
            for (size_t i = 0; i + 1 < hits.size(); i += 2)
                addSpan(hits[i].first, hits[i + 1].first);
        }
        builder.AddRow(y, xs);
    }
    return builder.Finish();
}

RegionData PolygonRegion(const std::vector<POINT>& points, int fillMode, int rowMin, int rowMax) {
    std::vector<PointD> p;
    p.reserve(points.size());
    for (const POINT& q : points)
        p.push_back(PointD{static_cast<double>(q.x), static_cast<double>(q.y)});
    return PolygonRegion(p, {static_cast<int>(p.size())}, fillMode, rowMin, rowMax);
}

bool EllipseRowSpan(double left, double top, double right, double bottom, int y, int& x0, int& x1) {
    double ax = (right - left) / 2, ay = (bottom - top) / 2;
    if (ax <= 0 || ay <= 0)
        return false;
    // Centre in pixel-centre coordinates: pixel x has its centre at x.
    double cx = (left + right - 1) / 2, cy = (top + bottom - 1) / 2;
    double dy = (y - cy) / ay;
    double q = 1 - dy * dy;
    if (q < 0)
        return false;
    double half = ax * std::sqrt(q);
    // Box 0 to 4 both ways, row 0: half is about 1.32 around centre 1.5, giving the span [1, 3).
    // The 1e-9 keeps pixels exactly on the curve despite rounding.
    x0 = static_cast<int>(std::ceil(cx - half - 1e-9));
    x1 = static_cast<int>(std::floor(cx + half + 1e-9)) + 1;
    return x1 > x0;
}

RegionData EllipseRegion(double left, double top, double right, double bottom, int rowMin, int rowMax) {
    RegionData::Builder builder;
    int y0 = static_cast<int>(std::floor(top)), y1 = static_cast<int>(std::ceil(bottom));
    y0 = std::max(y0, rowMin);
    y1 = std::min(y1, rowMax);
    std::vector<int> xs(2);
    for (int y = y0; y < y1; ++y) {
        if (EllipseRowSpan(left, top, right, bottom, y, xs[0], xs[1]))
            builder.AddRow(y, xs);
    }
    return builder.Finish();
}

RegionData RoundRectRegion(int left, int top, int right, int bottom, int width, int height, int rowMin,
                           int rowMax) {
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    width = std::min(std::abs(width), right - left);
    height = std::min(std::abs(height), bottom - top);
    // Corners this small stay square. The rectangle is returned whole, not cut to the row limits.
    if (width < 2 || height < 2)
        return RegionData(RECT{left, top, right, bottom});
    RegionData::Builder builder;
    std::vector<int> xs(2);
    int half = height / 2;
    for (int y = std::max(top, rowMin), end = std::min(bottom, rowMax); y < end; ++y) {
        int a0, a1, b0, b1;
        bool ok = true;
        if (y < top + half) {
            // The left ellipse supplies the row's start and the right one its end; a1 and b0 are
            // not used.
            ok = EllipseRowSpan(left, top, left + width, top + height, y, a0, a1) &&
                 EllipseRowSpan(right - width, top, right, top + height, y, b0, b1);
        } else if (y >= bottom - half) {
            ok = EllipseRowSpan(left, bottom - height, left + width, bottom, y, a0, a1) &&
                 EllipseRowSpan(right - width, bottom - height, right, bottom, y, b0, b1);
        } else {
            a0 = left;
            b1 = right;
        }
        if (!ok)
            continue;
        xs[0] = a0;
        xs[1] = b1;
        builder.AddRow(y, xs);
    }
    return builder.Finish();
}

RegionData PixelRegion(std::vector<POINT> pixels) {
    std::vector<RegionData::Span> spans;
    spans.reserve(pixels.size());
    for (const POINT& p : pixels)
        spans.push_back(RegionData::Span{p.y, p.x, p.x + 1});
    return RegionData::FromSpans(std::move(spans));
}

} // namespace kn
