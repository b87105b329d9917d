#include "vector/paths/OutlineDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vector/paths/PathCheck.h"
#include "vector/paths/SegmentMath.h"

using namespace pathcore;

namespace {

// Function numbers of this module's records.
enum Function {
    kGetOutlineCount = 10,
    kGetOutlineCount2 = 11,
    kGetOutlineImage = 12,
    kGetOutlineImage2 = 13,
};

int ArgFail(int function, int place) {
    return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_MASK, function, place);
}

// Pixel coordinates are kept within this magnitude, far beyond any raster,
// so that the line arithmetic below cannot overflow.
constexpr double kCoordLimit = 1099511627776.0; // 2^40

// A curve whose control polygon would take more steps than this is halved
// first, and only the halves that reach the clip are drawn.
constexpr double kMaxCurveSteps = 4194304.0; // 2^22

// Rounds half away from zero.
double RoundHalf(double v) {
    return v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
}

long long ToPixel(double v) {
    return static_cast<long long>(std::clamp(RoundHalf(v), -kCoordLimit, kCoordLimit));
}

struct Pixel {
    long long x, y;
    bool operator==(const Pixel& o) const { return x == o.x && y == o.y; }
};

Pixel ToPixel(const tagDPOINT& p) {
    return Pixel{ToPixel(p.x), ToPixel(p.y)};
}

enum class Op { kSet, kAdd8, kAdd16 };

// Writes pixels of the target inside the clip (which never reaches beyond
// rcArea, so no write leaves the target's memory).
class Plotter {
public:
    Plotter(const tagOUTLINEMEM* mem, long long left, long long top, long long right, long long bottom, Op op,
            int value)
        : bits_(mem->pBits), width_(static_cast<long long>(mem->rcArea.right) - mem->rcArea.left),
          areaLeft_(mem->rcArea.left), areaTop_(mem->rcArea.top), op_(op), value_(value) {
        left_ = std::max<long long>(left, mem->rcArea.left);
        top_ = std::max<long long>(top, mem->rcArea.top);
        right_ = std::min<long long>(right, mem->rcArea.right);
        bottom_ = std::min<long long>(bottom, mem->rcArea.bottom);
    }

    void Plot(long long x, long long y) const {
        if (x < left_ || x >= right_ || y < top_ || y >= bottom_)
            return;
        const long long i = (y - areaTop_) * width_ + (x - areaLeft_);
        switch (op_) {
        case Op::kSet:
            bits_[i] = static_cast<BYTE>(value_);
            break;
        case Op::kAdd8:
            bits_[i] = static_cast<BYTE>(bits_[i] + value_);
            break;
        case Op::kAdd16: {
            BYTE* p = bits_ + 2 * i;
            WORD w;
            std::memcpy(&w, p, sizeof w);
            w = static_cast<WORD>(w + value_);
            std::memcpy(p, &w, sizeof w);
            break;
        }
        }
    }
    void Plot(const Pixel& p) const { Plot(p.x, p.y); }

    long long Left() const { return left_; }
    long long Top() const { return top_; }
    long long Right() const { return right_; }
    long long Bottom() const { return bottom_; }
    bool Empty() const { return left_ >= right_ || top_ >= bottom_; }

private:
    BYTE* bits_;
    long long width_, areaLeft_, areaTop_;
    long long left_, top_, right_, bottom_;
    Op op_;
    int value_;
};

// Bresenham from a to b, start included and end left out. The walk runs
// along increasing major coordinate (from whichever end has the smaller
// one) and steps the minor coordinate when the error term reaches 0 if it
// increases along the walk and when it passes 0 if it decreases. Step k of
// the walk lands at the minor offset k dminor / dmajor rounded half up
// (half down for a decreasing minor coordinate), which lets the walk start
// and stop at the edges of the clip.
void Line(const Plotter& plot, Pixel a, Pixel b) {
    if (a == b || plot.Empty())
        return;
    const bool xMajor = std::llabs(b.x - a.x) > std::llabs(b.y - a.y);
    const long long a0 = xMajor ? a.x : a.y, b0 = xMajor ? a.y : a.x;
    const long long a1 = xMajor ? b.x : b.y, b1 = xMajor ? b.y : b.x;
    const bool fromStart = a0 < a1;
    const long long wa = fromStart ? a0 : a1, wb = fromStart ? b0 : b1;
    const long long eb = fromStart ? b1 : b0;
    const long long dMajor = std::llabs(a1 - a0), dMinor = std::llabs(eb - wb);
    const int sign = eb > wb ? 1 : -1;

    long long kFirst = fromStart ? 0 : 1, kLast = fromStart ? dMajor - 1 : dMajor;
    const long long clipMin = xMajor ? plot.Left() : plot.Top();
    const long long clipMax = xMajor ? plot.Right() : plot.Bottom();
    kFirst = std::max(kFirst, clipMin - wa);
    kLast = std::min(kLast, clipMax - 1 - wa);
    const __int128 den = 2 * static_cast<__int128>(dMajor);
    for (long long k = kFirst; k <= kLast; ++k) {
        const __int128 twice = 2 * static_cast<__int128>(k) * dMinor;
        __int128 off;
        if (sign > 0) {
            off = (twice + dMajor) / den;
        } else {
            const __int128 num = twice - dMajor; // ceiling of num / den
            off = num <= 0 ? num / den : (num + den - 1) / den;
        }
        const long long minor = wb + sign * static_cast<long long>(off);
        if (xMajor)
            plot.Plot(wa + k, minor);
        else
            plot.Plot(minor, wa + k);
    }
}

bool Finite(const tagDBEZIER& bz) {
    for (const tagDPOINT& p : bz.dpt)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    return true;
}

// The rounded box of the points against the target area, edges touching
// counting as inside.
bool BoxMisses(const tagDPOINT* pts, int n, const RECT& area) {
    double l = pts[0].x, r = pts[0].x, t = pts[0].y, b = pts[0].y;
    for (int i = 1; i < n; ++i) {
        l = std::min(l, pts[i].x);
        r = std::max(r, pts[i].x);
        t = std::min(t, pts[i].y);
        b = std::max(b, pts[i].y);
    }
    return ToPixel(t) > area.bottom || ToPixel(b) < area.top || ToPixel(l) > area.right ||
           ToPixel(r) < area.left;
}

double ControlLength(const tagDBEZIER& bz) {
    return Distance(bz.dpt[1], bz.dpt[0]) + Distance(bz.dpt[2], bz.dpt[1]) + Distance(bz.dpt[3], bz.dpt[2]);
}

// The curve stepped n = 2 round(L) times by forward differencing, L the
// length of the control polygon. Single-pixel moves are held back one step
// so that a move along x followed by one along y (an L turn) leaves out the
// corner pixel; longer moves are joined by lines.
void Curve(const Plotter& plot, const tagDBEZIER& bz) {
    if (!Finite(bz) || plot.Empty())
        return;
    const double length = ControlLength(bz);
    if (length > kMaxCurveSteps) {
        tagDBEZIER halves[2];
        SplitBezier(bz, 0.5, &halves[0], &halves[1]);
        const RECT clip{static_cast<LONG>(plot.Left()), static_cast<LONG>(plot.Top()),
                        static_cast<LONG>(plot.Right()), static_cast<LONG>(plot.Bottom())};
        for (const tagDBEZIER& h : halves)
            if (!BoxMisses(h.dpt, 4, clip))
                Curve(plot, h);
        return;
    }
    const long long n = 2 * static_cast<long long>(RoundHalf(length));
    const Pixel start = ToPixel(bz.dpt[0]);
    if (n < 2) {
        plot.Plot(start);
        return;
    }
    const tagDPOINT* p = bz.dpt;
    const double ax = p[3].x - 3 * p[2].x + 3 * p[1].x - p[0].x,
                 ay = p[3].y - 3 * p[2].y + 3 * p[1].y - p[0].y;
    const double bx = 3 * p[2].x - 6 * p[1].x + 3 * p[0].x, by = 3 * p[2].y - 6 * p[1].y + 3 * p[0].y;
    const double cx = 3 * p[1].x - 3 * p[0].x, cy = 3 * p[1].y - 3 * p[0].y;
    const double h = 1.0 / static_cast<double>(n), h2 = h * h, h3 = h2 * h;
    double d1x = ax * h3 + bx * h2 + cx * h, d1y = ay * h3 + by * h2 + cy * h;
    double d2x = 6 * ax * h3 + 2 * bx * h2, d2y = 6 * ay * h3 + 2 * by * h2;
    const double d3x = 6 * ax * h3, d3y = 6 * ay * h3;
    double x = p[0].x, y = p[0].y;

    Pixel c = start, held = start;
    bool pending = false;
    long long prevDx = 0, prevDy = 0;
    for (long long i = 0; i < n; ++i) {
        x += d1x;
        y += d1y;
        d1x += d2x;
        d1y += d2y;
        d2x += d3x;
        d2y += d3y;
        const Pixel q{ToPixel(x), ToPixel(y)};
        const long long dx = q.x - c.x, dy = q.y - c.y;
        const long long m = std::llabs(dx) + std::llabs(dy);
        if (m == 0)
            continue;
        if (m == 1) {
            if (!pending) {
                pending = true;
            } else {
                plot.Plot(held);
                if (std::llabs(prevDx + dx) == 1 && std::llabs(prevDy + dy) == 1) {
                    pending = false;
                    held = q;
                } else {
                    held = c;
                }
            }
        } else {
            if (pending)
                plot.Plot(held);
            Line(plot, c, q);
            held = q;
            pending = false;
        }
        c = q;
        prevDx = dx;
        prevDy = dy;
    }
    if (pending)
        plot.Plot(held);
    const Pixel end = ToPixel(bz.dpt[3]);
    if (!(c == end))
        Line(plot, c, end);
}

double ZoomFactor(double dZoom) {
    return dZoom > 0.0 ? dZoom : -1.0 / dZoom;
}

tagDPOINT MapPoint(const tagOUTLINEMEM* mem, double f, const tagDPOINT& p) {
    return tagDPOINT{f * (mem->dptOrg.x + p.x), f * (mem->dptOrg.y + p.y)};
}

// Draws the segment from node a to node b, skipping it when its rounded box
// misses the target.
void Segment(const Plotter& plot, const tagOUTLINEMEM* mem, double f, const tagZNODE& a, const tagZNODE& b) {
    if (IsCurve(a, b)) {
        tagDBEZIER bz{{MapPoint(mem, f, a.dptNode), MapPoint(mem, f, a.bCtlNext ? a.dptCtlNext : a.dptNode),
                       MapPoint(mem, f, b.bCtlPrev ? b.dptCtlPrev : b.dptNode), MapPoint(mem, f, b.dptNode)}};
        if (!Finite(bz) || BoxMisses(bz.dpt, 4, mem->rcArea))
            return;
        Curve(plot, bz);
        return;
    }
    const tagDPOINT ends[2] = {MapPoint(mem, f, a.dptNode), MapPoint(mem, f, b.dptNode)};
    for (const tagDPOINT& e : ends)
        if (!std::isfinite(e.x) || !std::isfinite(e.y))
            return;
    const tagDPOINT rounded[2] = {{RoundHalf(ends[0].x), RoundHalf(ends[0].y)},
                                  {RoundHalf(ends[1].x), RoundHalf(ends[1].y)}};
    if (BoxMisses(rounded, 2, mem->rcArea))
        return;
    Line(plot, ToPixel(ends[0]), ToPixel(ends[1]));
}

// The segments of every path in order: open segments, then the closing one.
void DrawPaths(const Plotter& plot, tagZPATH* const* ppPaths, int nCount, const tagOUTLINEMEM* mem) {
    const double f = ZoomFactor(mem->dZoom);
    for (int p = 0; p < nCount; ++p) {
        const tagZPATH* path = ppPaths[p];
        const int n = path->nNodeNo;
        for (int i = 0; i + 1 < n; ++i)
            Segment(plot, mem, f, path->pNode[i], path->pNode[i + 1]);
        if (n > 0 && path->bClosed)
            Segment(plot, mem, f, path->pNode[n - 1], path->pNode[0]);
    }
}

// The run of segments from nFirst until nStop (arguments checked).
void DrawRun(const Plotter& plot, const tagZPATH* path, int nFirst, int nStop, const tagOUTLINEMEM* mem) {
    const double f = ZoomFactor(mem->dZoom);
    const int n = path->nNodeNo;
    for (int k = nFirst; k != nStop; k = (k + 1) % n)
        Segment(plot, mem, f, path->pNode[k], path->pNode[(k + 1) % n]);
}

// A square mark of half side h on the node: ring in the value, interior in
// the value when selected and 255 when not.
void Mark(const tagOUTLINEMEM* mem, const tagZNODE& node, int h, BYTE value) {
    const tagDPOINT p = MapPoint(mem, ZoomFactor(mem->dZoom), node.dptNode);
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    const Pixel c = ToPixel(p);
    const RECT& a = mem->rcArea;
    const long long l = c.x - h, r = c.x + h, t = c.y - h, b = c.y + h;
    if (t > a.bottom || b < a.top || l > a.right || r < a.left)
        return;
    const Plotter ring(mem, a.left, a.top, a.right, a.bottom, Op::kSet, value);
    const Plotter inside(mem, a.left, a.top, a.right, a.bottom, Op::kSet, node.bSelected ? value : 255);
    for (long long y = std::max<long long>(t, a.top); y <= std::min<long long>(b, a.bottom - 1); ++y)
        for (long long x = std::max<long long>(l, a.left); x <= std::min<long long>(r, a.right - 1); ++x) {
            const bool edge = y == t || y == b || x == l || x == r;
            (edge ? ring : inside).Plot(x, y);
        }
}

bool ValidTarget(const tagOUTLINEMEM* mem) {
    return mem && mem->pBits && mem->rcArea.right > mem->rcArea.left && mem->rcArea.bottom > mem->rcArea.top;
}

Plotter AreaPlotter(const tagOUTLINEMEM* mem, Op op, int value) {
    return Plotter(mem, mem->rcArea.left, mem->rcArea.top, mem->rcArea.right, mem->rcArea.bottom, op, value);
}

// Checks of a run: 0 when good, else the place number of the failure; 1 in
// *pWhole when the run is the whole closed path and -1 when it is empty.
int CheckRun(tagZPATH* pPath, int nFirst, int nStop, const tagOUTLINEMEM* mem, int* pWhole) {
    if (!ValidPath(pPath))
        return 1;
    if (!ValidTarget(mem))
        return 2;
    if (!ValidNode(pPath, nFirst) || !ValidNode(pPath, nStop))
        return 3;
    if (!pPath->bClosed && nStop < nFirst)
        return 4;
    *pWhole = nFirst != nStop ? 0 : (pPath->bClosed ? 1 : -1);
    return 0;
}

} // namespace

int zpathGetOutlineCount(tagZPATH** ppPaths, int nCount, int bAdd, int bWide, tagOUTLINEMEM* pMem) {
    if (!ValidPaths(ppPaths, nCount))
        return ArgFail(kGetOutlineCount, 0);
    if (!ValidTarget(pMem))
        return ArgFail(kGetOutlineCount, 1);
    DrawPaths(AreaPlotter(pMem, bWide ? Op::kAdd16 : Op::kAdd8, bAdd ? 1 : -1), ppPaths, nCount, pMem);
    return 1;
}

int zpathGetOutlineCount2(tagZPATH* pPath, int nFirst, int nStop, int bAdd, int bWide, tagOUTLINEMEM* pMem) {
    int whole = 0;
    if (const int place = CheckRun(pPath, nFirst, nStop, pMem, &whole))
        return ArgFail(kGetOutlineCount2, place);
    if (whole > 0)
        return zpathGetOutlineCount(&pPath, 1, bAdd, bWide, pMem);
    if (whole == 0)
        DrawRun(AreaPlotter(pMem, bWide ? Op::kAdd16 : Op::kAdd8, bAdd ? 1 : -1), pPath, nFirst, nStop, pMem);
    return 1;
}

int zpathGetOutlineImage(tagZPATH** ppPaths, int nCount, BYTE byValue, int nMarkSize, tagOUTLINEMEM* pMem) {
    if (!ValidPaths(ppPaths, nCount))
        return ArgFail(kGetOutlineImage, 0);
    if (!ValidTarget(pMem))
        return ArgFail(kGetOutlineImage, 1);
    DrawPaths(AreaPlotter(pMem, Op::kSet, byValue), ppPaths, nCount, pMem);
    if (nMarkSize > 1)
        for (int p = 0; p < nCount; ++p)
            for (int i = 0; i < ppPaths[p]->nNodeNo; ++i)
                Mark(pMem, ppPaths[p]->pNode[i], nMarkSize / 2, byValue);
    return 1;
}

int zpathGetOutlineImage2(tagZPATH* pPath, int nFirst, int nStop, BYTE byValue, int nMarkSize,
                          tagOUTLINEMEM* pMem) {
    int whole = 0;
    if (const int place = CheckRun(pPath, nFirst, nStop, pMem, &whole))
        return ArgFail(kGetOutlineImage2, place);
    if (whole > 0)
        return zpathGetOutlineImage(&pPath, 1, byValue, nMarkSize, pMem);
    if (whole < 0)
        return 1;
    DrawRun(AreaPlotter(pMem, Op::kSet, byValue), pPath, nFirst, nStop, pMem);
    if (nMarkSize > 1)
        for (int k = nFirst; k != nStop; k = (k + 1) % pPath->nNodeNo)
            Mark(pMem, pPath->pNode[k], nMarkSize / 2, byValue);
    return 1;
}

void MyLineProc1(int x0, int y0, int x1, int y1, int nValue, tagOUTLINEMEM* pMem, int nClipLeft, int nClipTop,
                 int nClipRight, int nClipBottom) {
    if (!ValidTarget(pMem))
        return;
    Line(Plotter(pMem, nClipLeft, nClipTop, nClipRight, nClipBottom, Op::kSet, nValue), Pixel{x0, y0},
         Pixel{x1, y1});
}

void DrawBezier1(const tagDBEZIER* pCurve, int nValue, tagOUTLINEMEM* pMem, int nClipLeft, int nClipTop,
                 int nClipRight, int nClipBottom) {
    if (!pCurve || !ValidTarget(pMem))
        return;
    Curve(Plotter(pMem, nClipLeft, nClipTop, nClipRight, nClipBottom, Op::kSet, nValue), *pCurve);
}
