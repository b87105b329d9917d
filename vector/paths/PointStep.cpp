#include "vector/paths/PointStep.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "vector/paths/PathCheck.h"
#include "vector/paths/SegmentMath.h"

using namespace pathcore;

namespace {

enum Function {
    kGetNextPt = 60,
};

// Rounds half away from zero into the range of a POINT coordinate.
int64_t RoundCoord(double v) {
    if (std::isnan(v))
        return 0;
    const double r = std::round(v);
    if (r >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (r <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int64_t>(r);
}

void Put(POINT* out, int64_t x, int64_t y) {
    out->x = static_cast<LONG>(x);
    out->y = static_cast<LONG>(y);
}

// Integer line stepper: walks the axis on which the line is longer from the
// end with the smaller coordinate to the larger one, moving the other
// coordinate by the decision value. A line running in the positive direction
// hands out each point before stepping past it, one running the other way
// steps first; either way the walk's end point is never handed out.
class LineStepper {
public:
    void Start(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        const int64_t dx = x1 - x0, dy = y1 - y0;
        const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
        sameSign_ = (dx > 0 && dy > 0) || (dx < 0 && dy < 0);
        alongX_ = ay < ax;
        const int64_t d = alongX_ ? dx : dy;
        const int64_t along = alongX_ ? ax : ay, across = alongX_ ? ay : ax;
        increasing_ = d > 0;
        const bool fromEnd = d <= 0;
        x_ = fromEnd ? x1 : x0;
        y_ = fromEnd ? y1 : y0;
        end_ = alongX_ ? std::max(x0, x1) : std::max(y0, y1);
        inc1_ = 2 * across;
        inc2_ = 2 * (across - along);
        decision_ = 2 * across - along;
        running_ = true;
    }

    bool Running() const { return running_; }
    void Stop() { running_ = false; }

    // The next point into *out; false (nothing written) at the end.
    bool Next(POINT* out) {
        if (!running_)
            return false;
        if ((alongX_ ? x_ : y_) == end_) {
            running_ = false;
            return false;
        }
        if (increasing_) {
            Put(out, x_, y_);
            Advance();
        } else {
            Advance();
            Put(out, x_, y_);
        }
        return true;
    }

private:
    void Advance() {
        int64_t& walk = alongX_ ? x_ : y_;
        int64_t& cross = alongX_ ? y_ : x_;
        ++walk;
        if (sameSign_ ? decision_ >= 0 : decision_ > 0) {
            cross += sameSign_ ? 1 : -1;
            decision_ += inc2_;
        } else {
            decision_ += inc1_;
        }
    }

    bool running_ = false;
    bool alongX_ = true, increasing_ = true, sameSign_ = false;
    int64_t x_ = 0, y_ = 0, end_ = 0;
    int64_t inc1_ = 0, inc2_ = 0, decision_ = 0;
};

// Curve stepper: forward differences over twice the control polygon's length
// in steps, each new integer point joined to the last by single steps (the
// line stepper fills longer jumps), with the corner point of a diagonal pair
// of steps dropped. A point is handed out one step late, once the step after
// it is known.
class CurveStepper {
public:
    void Start(const tagDBEZIER& bz, LineStepper* line) {
        line_ = line;
        line_->Stop();
        const tagDPOINT* p = bz.dpt;
        cx_ = RoundCoord(p[0].x);
        cy_ = RoundCoord(p[0].y);
        pendX_ = cx_;
        pendY_ = cy_;
        marked_ = false;
        prevDx_ = prevDy_ = 0;
        x_ = p[0].x;
        y_ = p[0].y;
        const double polygon = Distance(p[1], p[0]) + Distance(p[2], p[1]) + Distance(p[3], p[2]);
        const double steps = std::round(2.0 * polygon);
        count_ =
            steps >= 1.0 ? (steps < static_cast<double>(INT_MAX) ? static_cast<int>(steps) : INT_MAX) : 0;
        d1x_ = d2x_ = d3x_ = d1y_ = d2y_ = d3y_ = 0.0;
        if (count_ > 0) {
            double cx[4], cy[4];
            PowerForm(bz, true, cx, cy);
            const double h = 1.0 / count_, h2 = h * h, h3 = h2 * h;
            d1x_ = cx[3] * h3 + cx[2] * h2 + cx[1] * h;
            d2x_ = 6.0 * cx[3] * h3 + 2.0 * cx[2] * h2;
            d3x_ = 6.0 * cx[3] * h3;
            d1y_ = cy[3] * h3 + cy[2] * h2 + cy[1] * h;
            d2y_ = 6.0 * cy[3] * h3 + 2.0 * cy[2] * h2;
            d3y_ = 6.0 * cy[3] * h3;
        }
        step_ = 1;
        active_ = true;
    }

    void Stop() { active_ = false; }

    // 1 while the walk runs, 0 at its end (with the last point written).
    int Next(POINT* out) {
        if (!active_)
            return 0;
        if (line_->Running()) {
            line_->Next(out);
            return 1;
        }
        if (step_ > count_) {
            if (marked_)
                Put(out, pendX_, pendY_);
            active_ = false;
            return 0;
        }
        x_ += d1x_;
        d1x_ += d2x_;
        d2x_ += d3x_;
        y_ += d1y_;
        d1y_ += d2y_;
        d2y_ += d3y_;
        const int64_t nx = RoundCoord(x_), ny = RoundCoord(y_);
        const int64_t ddx = nx - cx_, ddy = ny - cy_;
        const int64_t r = std::llabs(ddx) + std::llabs(ddy);
        if (r == 0) {
            ++step_;
            return 1;
        }
        if (r > 1) {
            line_->Start(cx_, cy_, nx, ny);
            if (marked_)
                Put(out, pendX_, pendY_);
            else
                line_->Next(out);
            pendX_ = nx;
            pendY_ = ny;
            marked_ = false;
        } else if (marked_ && std::llabs(ddx + prevDx_) == 1 && std::llabs(ddy + prevDy_) == 1) {
            Put(out, pendX_, pendY_); // the corner point between is dropped
            pendX_ = nx;
            pendY_ = ny;
            marked_ = false;
        } else if (marked_) {
            Put(out, pendX_, pendY_);
            pendX_ = cx_;
            pendY_ = cy_;
        } else {
            marked_ = true;
        }
        cx_ += ddx;
        cy_ += ddy;
        prevDx_ = ddx;
        prevDy_ = ddy;
        ++step_;
        return 1;
    }

private:
    LineStepper* line_ = nullptr;
    bool active_ = false;
    double x_ = 0.0, y_ = 0.0;
    double d1x_ = 0.0, d2x_ = 0.0, d3x_ = 0.0, d1y_ = 0.0, d2y_ = 0.0, d3y_ = 0.0;
    int step_ = 0, count_ = 0;
    int64_t cx_ = 0, cy_ = 0, pendX_ = 0, pendY_ = 0, prevDx_ = 0, prevDy_ = 0;
    bool marked_ = false;
};

// The walk over a path's segments.
struct PathWalk {
    enum Mode { kIdle, kLine, kCurve };
    tagZPATH* path = nullptr;
    int next = 0;
    Mode mode = kIdle;
};

// The one walk of the process: the interface passes no handle between calls.
struct Steppers {
    LineStepper line;
    CurveStepper curve;
    PathWalk walk;
};
Steppers g_steppers;

// Starts the next segment of the path walk and takes its first point; 0
// when no segment is left.
int NextSegment(Steppers& st, double scale, POINT* out) {
    PathWalk& w = st.walk;
    while (w.path) {
        tagZPATH* path = w.path;
        const int n = path->nNodeNo;
        const int segments = n == 0 ? 0 : (path->bClosed ? n : n - 1);
        if (w.next >= segments) {
            w.path = nullptr;
            break;
        }
        const int s = w.next++;
        tagZNODE* a = &path->pNode[s];
        tagZNODE* b = &path->pNode[(s + 1) % n];
        if (IsCurve(*a, *b)) {
            tagDBEZIER bz = SegmentBezier(a, b);
            for (tagDPOINT& p : bz.dpt)
                p = tagDPOINT{p.x * scale, p.y * scale};
            st.curve.Start(bz, &st.line);
            w.mode = PathWalk::kCurve;
            if (st.curve.Next(out))
                return 1;
        } else {
            st.curve.Stop();
            st.line.Start(RoundCoord(a->dptNode.x * scale), RoundCoord(a->dptNode.y * scale),
                          RoundCoord(b->dptNode.x * scale), RoundCoord(b->dptNode.y * scale));
            w.mode = PathWalk::kLine;
            if (st.line.Next(out))
                return 1;
        }
        w.mode = PathWalk::kIdle;
    }
    w.mode = PathWalk::kIdle;
    return 0;
}

} // namespace

int DrawBezier2(const tagDPOINT* pPoints, POINT* pOut) {
    Steppers& st = g_steppers;
    if (pPoints) {
        st.walk = PathWalk{}; // a new walk discards a path walk as well
        st.curve.Start(tagDBEZIER{{pPoints[0], pPoints[1], pPoints[2], pPoints[3]}}, &st.line);
        return 1;
    }
    if (!pOut)
        return 0;
    return st.curve.Next(pOut);
}

int zpathGetNextPt(tagZPATH* pPath, double dScale, POINT* pOut) {
    if (!pOut)
        return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_EDIT, kGetNextPt, 0);
    Steppers& st = g_steppers;
    if (pPath) {
        if (!ValidPath(pPath))
            return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_EDIT, kGetNextPt, 1);
        st.curve.Stop();
        st.line.Stop();
        st.walk = PathWalk{pPath, 0, PathWalk::kIdle};
        return 1;
    }
    switch (st.walk.mode) {
    case PathWalk::kLine:
        if (!st.line.Next(pOut))
            st.walk.mode = PathWalk::kIdle;
        return 1;
    case PathWalk::kCurve:
        if (!st.curve.Next(pOut))
            st.walk.mode = PathWalk::kIdle;
        return 1;
    case PathWalk::kIdle:
        break;
    }
    return NextSegment(st, dScale, pOut);
}
