#include "platform/gdi/PenStroke.h"

#include <cmath>

#include "platform/gdi/Raster.h"

namespace kn {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The most points of a round join or cap (see PenStroke::AddCircle).
constexpr double kMaxCirclePoints = 4096;

// Adds a polygon, turned so that all pieces wind the same way (their union
// under the winding rule is then what is covered by any of them).
void AddPolygon(std::vector<PointD>& polys, std::vector<int>& counts, std::vector<PointD> p) {
    double area = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const PointD& a = p[i];
        const PointD& b = p[(i + 1) % p.size()];
        area += a.x * b.y - b.x * a.y;
    }
    if (area < 0)
        std::reverse(p.begin(), p.end());
    polys.insert(polys.end(), p.begin(), p.end());
    counts.push_back(static_cast<int>(p.size()));
}

// The part of a convex polygon on the inner side of one edge of a box: x >=
// v (axis 0, side 1), x <= v (axis 0, side -1), and likewise for y (axis 1).
void ClipConvex(std::vector<PointD>& p, std::vector<PointD>& out, int axis, double v, int side) {
    out.clear();
    auto inside = [&](const PointD& q) { return side * ((axis ? q.y : q.x) - v) >= 0; };
    for (size_t i = 0; i < p.size(); ++i) {
        const PointD& a = p[i];
        const PointD& b = p[(i + 1) % p.size()];
        const bool ia = inside(a), ib = inside(b);
        if (ia)
            out.push_back(a);
        if (ia != ib) {
            const double t = ((axis ? a.y : a.x) - v) / ((axis ? a.y : a.x) - (axis ? b.y : b.x));
            out.push_back(PointD{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    p.swap(out);
}

} // namespace

// A round join or cap: four points a pixel of radius, at most 4096 (a radius
// of 1024 pixels), so that a pen of any width (a damaged metafile may ask for
// millions of pixels) costs a bounded number of points; wider circles become
// polygons of 4096 sides. Only its part inside the clip (with a margin of two
// pixels) can light a pixel, so a circle that misses that box adds nothing,
// one that holds the whole box adds the box, and one that crosses its edges
// adds what lies inside: a wide pen round a long curve costs what it shows.
void PenStroke::AddCircle(PointD c, double r) {
    const int n = static_cast<int>(std::max(8.0, std::min(r * 4, kMaxCirclePoints)));
    const RECT& b = bounds_;
    if (c.x + r < b.left || c.x - r > b.right || c.y + r < b.top || c.y - r > b.bottom)
        return;
    // The polygon holds every point nearer its centre than its sides' midpoints.
    const double inner = r * std::cos(kPi / n);
    auto holds = [&](double x, double y) { return std::hypot(x - c.x, y - c.y) < inner; };
    if (holds(b.left, b.top) && holds(b.right, b.top) && holds(b.left, b.bottom) && holds(b.right, b.bottom)) {
        AddPolygon(polys_, polyCounts_,
                   {{double(b.left), double(b.top)},
                    {double(b.right), double(b.top)},
                    {double(b.right), double(b.bottom)},
                    {double(b.left), double(b.bottom)}});
        return;
    }
    if (static_cast<int>(circleTurns_.size()) != n) {
        circleTurns_.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            double t = 2 * kPi * i / n;
            circleTurns_[static_cast<size_t>(i)] = PointD{std::cos(t), std::sin(t)};
        }
    }
    if (c.x - r >= b.left && c.x + r <= b.right && c.y - r >= b.top && c.y + r <= b.bottom) {
        for (const PointD& u : circleTurns_)
            polys_.push_back(PointD{c.x + r * u.x, c.y + r * u.y});
        polyCounts_.push_back(n);
        return;
    }
    // A centre outside the box sees the box in a wedge narrower than a half
    // turn: the polygon's part in the box lies in the fan from the centre to
    // the corners inside the wedge and one beyond each side of it, so only
    // those need clipping.
    int first = 0, count = n;
    if (c.x < b.left || c.x > b.right || c.y < b.top || c.y > b.bottom) {
        const double mid = std::atan2((b.top + b.bottom) / 2.0 - c.y, (b.left + b.right) / 2.0 - c.x);
        double lo = 0, hi = 0;
        for (double x : {double(b.left), double(b.right)})
            for (double y : {double(b.top), double(b.bottom)}) {
                const double d = std::remainder(std::atan2(y - c.y, x - c.x) - mid, 2 * kPi);
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
        const double step = 2 * kPi / n;
        const int i0 = static_cast<int>(std::floor((mid + lo) / step)) - 1;
        const int i1 = static_cast<int>(std::ceil((mid + hi) / step)) + 1;
        if (i1 - i0 + 1 <= n / 2) {
            first = i0;
            count = i1 - i0 + 1;
        }
    }
    std::vector<PointD> p, scratch;
    p.reserve(static_cast<size_t>(count) + 1);
    if (count < n)
        p.push_back(c);
    for (int k = 0; k < count; ++k) {
        const PointD& u = circleTurns_[static_cast<size_t>(((first + k) % n + n) % n)];
        p.push_back(PointD{c.x + r * u.x, c.y + r * u.y});
    }
    ClipConvex(p, scratch, 0, b.left, 1);
    ClipConvex(p, scratch, 0, b.right, -1);
    ClipConvex(p, scratch, 1, b.top, 1);
    ClipConvex(p, scratch, 1, b.bottom, -1);
    if (p.size() >= 3)
        AddPolygon(polys_, polyCounts_, std::move(p));
}

PenStroke::PenStroke(DeviceContextObject& dc, const PenObject* pen) : dc_(dc) {
    // Pixels outside the clip are never painted: rows beyond it need no scan.
    rows_ = dc.Clip().Box();
    rows_.top -= 2;
    rows_.bottom += 2;
    bounds_ = rows_;
    bounds_.left -= 2;
    bounds_.right += 2;
    if (!pen || pen->Style() == PS_NULL) {
        null_ = true;
        return;
    }
    colour_ = TargetPixel(dc, pen->dcPen ? dc.attr.dcPenColour : pen->colour);
    bool geometric = (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC;
    width_ = pen->width;
    if (geometric || !pen->extended) {
        // A geometric width is in logical units.
        double scaled = std::abs(pen->width * dc.ScaleX());
        width_ = std::max(1, static_cast<int>(std::lround(scaled)));
    }
    if (!pen->extended && pen->width <= 1)
        width_ = 1;
    insideFrame_ = pen->Style() == PS_INSIDEFRAME;
    if (pen->extended) {
        endCap_ = pen->style & PS_ENDCAP_MASK;
        join_ = pen->style & PS_JOIN_MASK;
    }
    if (width_ == 1) {
        switch (pen->Style()) {
        case PS_DASH:
            pattern_ = {18, 6};
            break;
        case PS_DOT:
            pattern_ = {3, 3};
            break;
        case PS_DASHDOT:
            pattern_ = {9, 6, 3, 6};
            break;
        case PS_DASHDOTDOT:
            pattern_ = {9, 3, 3, 3, 3, 3};
            break;
        case PS_ALTERNATE:
            pattern_ = {1, 1};
            break;
        case PS_USERSTYLE:
            for (DWORD v : pen->userStyle)
                pattern_.push_back(static_cast<int>(std::clamp<DWORD>(v, 1, 10000)));
            if (pattern_.size() % 2)
                pattern_.push_back(pattern_.back());
            break;
        default:
            break;
        }
    }
}

void PenStroke::Line(POINT a, POINT b) {
    if (null_)
        return;
    if (Wide()) {
        Polyline({a, b}, false);
        return;
    }
    Surface* s = dc_.Target();
    if (!s)
        return;
    RECT box = dc_.Clip().Box();
    int total = 0;
    for (int v : pattern_)
        total += v;
    int64_t steps = std::max(std::llabs(int64_t(b.x) - a.x), std::llabs(int64_t(b.y) - a.y));
    ForEachLinePixel(a, b, box, [&](int x, int y, int64_t i) {
        if (pattern_.empty()) {
            on_.push_back(POINT{x, y});
            return;
        }
        int pos = static_cast<int>((phase_ + i) % total);
        bool on = true;
        for (size_t k = 0; k < pattern_.size(); ++k) {
            if (pos < pattern_[k]) {
                on = (k % 2) == 0;
                break;
            }
            pos -= pattern_[k];
        }
        (on ? on_ : gap_).push_back(POINT{x, y});
    });
    if (total)
        phase_ = static_cast<int>((phase_ + steps) % total);
}

void PenStroke::Polyline(const std::vector<POINT>& points, bool closed) {
    if (null_ || points.empty())
        return;
    if (!Wide()) {
        for (size_t i = 0; i + 1 < points.size(); ++i)
            Line(points[i], points[i + 1]);
        if (closed && points.size() > 1)
            Line(points.back(), points.front());
        return;
    }
    // Pixel x covers [x, x + 1): a wide stroke is centred on x + 0.5.
    std::vector<PointD> p;
    for (const POINT& q : points)
        if (p.empty() || p.back().x != q.x + 0.5 || p.back().y != q.y + 0.5)
            p.push_back(PointD{q.x + 0.5, q.y + 0.5});
    if (closed && p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y)
        p.pop_back();
    WideSegments(p, closed);
}

void PenStroke::WideSegments(const std::vector<PointD>& p, bool closed) {
    double h = width_ / 2.0;
    if (p.size() == 1) {
        if (endCap_ == PS_ENDCAP_ROUND)
            AddCircle(p[0], h);
        else if (endCap_ == PS_ENDCAP_SQUARE)
            AddPolygon(polys_, polyCounts_,
                       {{p[0].x - h, p[0].y - h},
                        {p[0].x + h, p[0].y - h},
                        {p[0].x + h, p[0].y + h},
                        {p[0].x - h, p[0].y + h}});
        return;
    }
    size_t n = p.size();
    size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        PointD a = p[i], b = p[(i + 1) % n];
        double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        if (len == 0)
            continue;
        double ux = dx / len, uy = dy / len, nx = -uy * h, ny = ux * h;
        bool first = !closed && i == 0, last = !closed && i + 1 == segments;
        if (endCap_ == PS_ENDCAP_SQUARE) {
            if (first) {
                a.x -= ux * h;
                a.y -= uy * h;
            }
            if (last) {
                b.x += ux * h;
                b.y += uy * h;
            }
        }
        AddPolygon(polys_, polyCounts_,
                   {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
    }
    // Joins at inner vertices (every vertex of a closed figure) and caps.
    for (size_t i = 0; i < n; ++i) {
        bool end = !closed && (i == 0 || i + 1 == n);
        if (end) {
            if (endCap_ == PS_ENDCAP_ROUND)
                AddCircle(p[i], h);
            continue;
        }
        PointD prev = p[(i + n - 1) % n], v = p[i], next = p[(i + 1) % n];
        if (join_ == PS_JOIN_ROUND) {
            AddCircle(v, h);
            continue;
        }
        double ax = v.x - prev.x, ay = v.y - prev.y, bx = next.x - v.x, by = next.y - v.y;
        double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        if (la == 0 || lb == 0)
            continue;
        PointD n1{-ay / la * h, ax / la * h}, n2{-by / lb * h, bx / lb * h};
        std::vector<PointD> bevel{{v.x + n1.x, v.y + n1.y},
                                  {v.x + n2.x, v.y + n2.y},
                                  {v.x - n1.x, v.y - n1.y},
                                  {v.x - n2.x, v.y - n2.y}};
        if (join_ == PS_JOIN_MITER) {
            // The mitre point where the two outer edges meet, within the usual limit of 10.
            double cross = ax * by - ay * bx;
            double side = cross > 0 ? -1 : 1;
            PointD m1{v.x + side * n1.x, v.y + side * n1.y}, m2{v.x + side * n2.x, v.y + side * n2.y};
            double cosTheta = (ax * bx + ay * by) / (la * lb);
            double halfAngle = std::acos(std::clamp(-cosTheta, -1.0, 1.0)) / 2;
            double sinHalf = std::sin(halfAngle);
            if (sinHalf > 0.1) {
                PointD mid{(m1.x + m2.x) / 2 - v.x, (m1.y + m2.y) / 2 - v.y};
                double ml = std::hypot(mid.x, mid.y);
                if (ml > 0) {
                    double reach = h / sinHalf;
                    PointD tip{v.x + mid.x / ml * reach, v.y + mid.y / ml * reach};
                    AddPolygon(polys_, polyCounts_, {v, m1, tip, m2});
                }
            }
        }
        AddPolygon(polys_, polyCounts_, bevel);
    }
}

RegionData PenStroke::OnRegion() const {
    RegionData r = PixelRegion(on_);
    if (!polys_.empty())
        r = r.Unite(PolygonRegion(polys_, polyCounts_, WINDING, rows_.top, rows_.bottom));
    return r.Unite(extra_);
}

RegionData PenStroke::GapRegion() const {
    return PixelRegion(gap_).Subtract(OnRegion());
}

void PenStroke::Paint() {
    Surface* s = dc_.Target();
    if (null_ || !s)
        return;
    const RegionData& clip = dc_.Clip();
    RegionData on = OnRegion().Intersect(clip);
    RegionData gap;
    if (!gap_.empty() && dc_.attr.bkMode == OPAQUE)
        gap = GapRegion().Intersect(clip);
    if (on.Empty() && gap.Empty())
        return;
    dc_.BeginDraw();
    PaintSolid(*s, on, colour_, dc_.attr.rop2);
    if (!gap.Empty())
        PaintSolid(*s, gap, TargetPixel(dc_, dc_.attr.bkColour), dc_.attr.rop2);
    RECT a = on.Box(), b = gap.Box(), u;
    UnionRect(&u, &a, &b);
    dc_.EndDraw(u);
}

} // namespace kn
