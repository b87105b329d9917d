/*
 * Turns paths into a table of mapped segments and finds where a scan line cuts them.
 * BuildScanSegments fills each segment's Bezier ordinates and power form and has ScanRange add its
 * extremes and range; ScanSweep then picks the segments a line can touch, CollectCrossings
 * intersects one of them, and CollectAll gathers a line's crossings and merges them. Range, sweep
 * and crossings must use the same axis: the table starts out ranged along kScanY, so a pass along
 * kScanX needs ScanRange on the segments first and ScanSweep::Start after that.
 */
#include "vector/paths/ScanCrossings.h"

#include <cmath>

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/SegmentMath.h"

namespace pathcore {

namespace {

// The tolerant comparisons of the math services, inline: they run several
// times for every segment on every scan line.
inline bool Less(double a, double b) {
    // A difference of exactly the tolerance counts as less or greater, and Equal is strict, so for
    // finite values exactly one of Less, Equal and Great holds. With a NaN none of them does.
    return b - a >= AEMATH_TOLERANCE;
}
inline bool Great(double a, double b) {
    return a - b >= AEMATH_TOLERANCE;
}
inline bool Equal(double a, double b) {
    return std::fabs(a - b) < AEMATH_TOLERANCE;
}
inline bool Zero(double x) {
    return std::fabs(x) < AEMATH_TOLERANCE;
}
inline double Horner(const double c[4], double t) {
    return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
}

// The real roots of c[0] + c[1] t + c[2] t^2 + c[3] t^3, ascending, exactly
// as FindCubicRoot gives them: leading coefficients below 1e-12 of the
// largest one are dropped, and the degrees below three, which are most
// segments on most lines (lines, and the quadratics of glyph outlines), are
// solved here with its arithmetic; a true cubic goes to FindCubicRoot.
int CubicRoots(const double c[4], double roots[3]) {
    double scale = 0.0;
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(c[i]))
            return 0;
        scale = std::max(scale, std::fabs(c[i]));
    }
    if (scale == 0.0)
        return 0;
    int n = 3;
    // Relative to the largest coefficient, so the degree found does not depend on the size of the
    // coordinates. For {-1, 2, 0, 0} n drops to 1 and the root is 0.5.
    while (n > 0 && std::fabs(c[n]) <= 1e-12 * scale)
        --n;
    if (n == 3) {
        tagROOTS r{0, roots};
        FindCubicRoot(3, c, &r);
        return r.nRootNo;
    }
    // A nonzero constant has no root. A zero one has already left through the scale test, so a
    // segment lying along the scan line yields no roots either.
    if (n == 0)
        return 0;
    if (n == 1) {
        roots[0] = -c[0] / c[1];
        return std::isfinite(roots[0]) ? 1 : 0;
    }
    const double a = c[2], b = c[1], cc = c[0];
    const double disc = b * b - 4.0 * a * cc;
    const double mag = std::max(b * b, std::fabs(4.0 * a * cc));
    // A discriminant that is only rounding noise beside its two terms counts as a double root,
    // returned once: t^2 - t + 0.25 gives 0.5.
    if (std::fabs(disc) <= 1e-12 * mag) {
        roots[0] = -b / (2.0 * a);
        return std::isfinite(roots[0]) ? 1 : 0;
    }
    if (disc < 0.0)
        return 0;
    // The root takes the sign of b, so the two terms add up and never cancel; the other root
    // follows from the product of the roots, cc / a. For t^2 - 3t + 2, q is 2, giving 2 and 1,
    // which are then swapped into ascending order.
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    double r0 = q / a, r1 = cc / q;
    if (!std::isfinite(r0) || !std::isfinite(r1))
        return 0;
    if (r1 < r0)
        std::swap(r0, r1);
    roots[0] = r0;
    if (r0 == r1)
        return 1;
    roots[1] = r1;
    return 2;
}

tagDPOINT Map(const tagDPOINT& p, double ox, double oy, double scale) {
    return tagDPOINT{scale * (ox + p.x), scale * (oy + p.y)};
}

// Direction in which the segment crosses a scan line at t: the sign of the
// scan coordinate's derivative, with the rules for a flat start or end.
int Direction(const ScanSegment& s, int axis, double t) {
    const double va = s.End(axis, false), vb = s.End(axis, true);
    if (!s.curve) {
        if (Zero(vb - va))
            return 0;
        return Great(vb, va) ? 1 : -1;
    }
    const double* p = s.bz[axis];
    const double u = 1.0 - t;
    // A third of the Bezier's derivative; only its sign matters, so the factor 3 is left out.
    const double d = u * u * (p[1] - p[0]) + 2.0 * t * u * (p[2] - p[1]) + t * t * (p[3] - p[2]);
    if (!Zero(d))
        return Great(d, 0.0) ? 1 : -1;
    // At a flat start the first control sits level with the node, so the next ordinate that
    // differs decides. Ordinates 0, 0, 3, 3 give d = 0 and v = 3, hence 1.
    if (t == 0.0) {
        const double v = Equal(p[2], p[0]) ? p[3] : p[2];
        return Great(v, p[0]) ? 1 : 0;
    }
    if (t == 1.0) {
        if (Equal(p[1], p[3]))
            return Great(p[3], p[0]) ? 1 : 0;
        return Great(p[1], p[3]) ? -1 : 0;
    }
    return 0;
}

} // namespace

// Replaces the extremes and range of whichever axis was set before. Ordinates 0, 3, 3, 0 have the
// power form 9t - 9t^2, an extreme at t = 0.5 and the range 0 to 2.25, although both ends are at
// 0.
void ScanRange(ScanSegment* s, int axis) {
    const double* c = s->Poly(axis);
    double dc[3];
    tagPOLYNOMIAL d{2, dc};
    GetPolyDeriative(3, c, &d);
    double roots[2];
    tagROOTS r{0, roots};
    FindQuadraticRoot(2, dc, &r);
    s->extremeNo = 0;
    s->extreme[0] = s->extreme[1] = -1.0;
    for (int i = 0; i < r.nRootNo; ++i)
        if (IsGreat(roots[i], 0.0) && IsLess(roots[i], 1.0))
            s->extreme[s->extremeNo++] = roots[i];
    // CollectCrossings takes extreme[0] as the end of the first monotone piece and extreme[1] as
    // the start of the last one.
    if (s->extremeNo == 2 && IsGreat(s->extreme[0], s->extreme[1]))
        std::swap(s->extreme[0], s->extreme[1]);
    const double va = s->End(axis, false), vb = s->End(axis, true);
    s->minimum = std::min(va, vb);
    s->maximum = std::max(va, vb);
    for (int i = 0; i < s->extremeNo; ++i) {
        const double v = PolyValue(3, c, s->extreme[i]);
        s->minimum = std::min(s->minimum, v);
        s->maximum = std::max(s->maximum, v);
    }
}

bool CollectCrossings(const ScanSegment& s, int axis, double v, bool bRefined, CrossingList* list) {
    if (Less(v, s.minimum) || Great(v, s.maximum))
        return true;
    const int other = axis == kScanY ? kScanX : kScanY;
    const double* scan = s.Poly(axis);
    const double* along = s.Poly(other);
    const double e0 = s.extreme[0];
    // Stays at -1 without extremes, but is then not used: the marks that refer to it are set only
    // when an extreme exists.
    const double last = s.extremeNo == 2 ? s.extreme[1] : s.extreme[0];
    const double va = s.End(axis, false), vb = s.End(axis, true);
    bool startMark = false, endMark = false;

    if (Equal(va, v)) {
        if (s.extremeNo == 0) {
            // For a monotone segment, being below the maximum means that it rises from this end.
            // Of two lines running from 0 to 10 and from 10 to 20, only the second counts the
            // shared vertex at 10.
            if (Less(va, s.maximum)) {
                if (!list->Add(s.End(other, false), Direction(s, axis, 0.0)))
                    return false;
                if (bRefined)
                    return true;
            }
        } else if (Less(va, Horner(scan, e0))) {
            // With an extreme, the first piece runs from the start to e0, so it rises if the value
            // at e0 lies above the start.
            if (!list->Add(s.End(other, false), Direction(s, axis, 0.0)))
                return false;
            startMark = bRefined;
        }
    }
    if (Equal(vb, v)) {
        if (s.extremeNo == 0) {
            if (Less(vb, s.maximum))
                return list->Add(s.End(other, true), Direction(s, axis, 1.0));
        } else if (Less(vb, Horner(scan, last))) {
            if (!list->Add(s.End(other, true), Direction(s, axis, 1.0)))
                return false;
            endMark = bRefined;
        }
    }

    // Moves the scan line to zero, so that the roots are the parameters where the segment meets
    // it.
    const double c[4] = {scan[0] - v, scan[1], scan[2], scan[3]};
    double roots[3];
    const int n = CubicRoots(c, roots);
    for (int i = 0; i < n; ++i) {
        const double t = roots[i];
        // The end points were decided above; a root found there again would count the vertex
        // twice.
        if (Equal(t, 1.0) || Great(t, 1.0) || Equal(t, 0.0) || Less(t, 0.0))
            continue;
        // At an extreme the segment touches the line and turns back, which is no crossing.
        if ((s.extremeNo >= 1 && Equal(t, s.extreme[0])) || (s.extremeNo == 2 && Equal(t, s.extreme[1])))
            continue;
        // A marked end already supplied the one crossing its monotone piece can have, so another
        // root on that piece is the same crossing displaced by rounding.
        if ((startMark && Less(t, e0)) || (endMark && Great(t, last)))
            continue;
        if (!list->Add(Horner(along, t), Direction(s, axis, t)))
            return false;
    }
    return true;
}

bool ScanSweep::Start(const std::vector<ScanSegment>& segs) {
    // Only the address is kept: the table must outlive the sweep, and its ranges must not change
    // until the next Start.
    segs_ = &segs;
    next_ = 0;
    active_.clear();
    try {
        order_.resize(segs.size());
        active_.reserve(segs.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < segs.size(); ++i)
        order_[i] = static_cast<int>(i);
    // A minimum that is not a number lets the segment take part on every
    // line (no comparison with it holds), as if it were -infinity.
    auto key = [&](int i) {
        const double m = segs[static_cast<size_t>(i)].minimum;
        return std::isnan(m) ? -INFINITY : m;
    };
    std::sort(order_.begin(), order_.end(), [&](int a, int b) { return key(a) < key(b); });
    return true;
}

const std::vector<int>& ScanSweep::At(double v) {
    const std::vector<ScanSegment>& segs = *segs_;
    // Both comparisons change once as v grows: a segment that has entered
    // stays in until it has passed, and one that has passed never returns.
    size_t kept = 0;
    // Compacts in place and keeps the order, so sorting is needed only after a segment has
    // entered.
    for (int i : active_)
        if (!Great(v, segs[static_cast<size_t>(i)].maximum))
            active_[kept++] = i;
    active_.resize(kept);
    bool entered = false;
    while (next_ < order_.size() && !Less(v, segs[static_cast<size_t>(order_[next_])].minimum)) {
        const int i = order_[next_++];
        // A segment lying wholly between two lines is used up without becoming active, such as one
        // ranging from 1.2 to 1.6 when the lines are at 1 and 2.
        if (!Great(v, segs[static_cast<size_t>(i)].maximum)) {
            active_.push_back(i);
            entered = true;
        }
    }
    if (entered)
        std::sort(active_.begin(), active_.end());
    // The caller gets the sweep's own list, which the next call changes.
    return active_;
}

bool CollectAll(const std::vector<ScanSegment>& segs, ScanSweep* sweep, int axis, double v, bool bRefined,
                bool evenOdd, CrossingList* list) {
    list->Clear();
    for (int i : sweep->At(v))
        if (!CollectCrossings(segs[static_cast<size_t>(i)], axis, v, bRefined, list))
            return false;
    // Directions +1, +1, -1, -1 at 0, 2, 5, 9 merge into the one span 0 to 9; the even-odd rule
    // leaves the list alone, as the spans 0 to 2 and 5 to 9.
    if (!evenOdd)
        list->MergeNonzero();
    return true;
}

bool BuildScanSegments(tagZPATH* const* ppPaths, int nCount, double dOffsetX, double dOffsetY, double dScale,
                       bool bClosedOnly, std::vector<ScanSegment>* pSegs) {
    pSegs->clear();
    try {
        size_t nodes = 0;
        for (int p = 0; p < nCount; ++p)
            if (!bClosedOnly || ppPaths[p]->bClosed)
                nodes += static_cast<size_t>(ppPaths[p]->nNodeNo);
        // Each node starts one segment, so this is the exact table size and push_back below never
        // has to allocate.
        pSegs->reserve(nodes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int p = 0; p < nCount; ++p) {
        const tagZPATH* path = ppPaths[p];
        if (bClosedOnly && !path->bClosed)
            continue;
        const int n = path->nNodeNo;
        for (int i = 0; i < n; ++i) {
            ScanSegment s{};
            s.path = p;
            s.startNode = i;
            // The last node wraps round to the first, which closes the path; a path of one node
            // gives a segment from that node to itself.
            s.endNode = (i + 1) % n;
            // Copies, so that the mapping leaves the caller's path untouched.
            s.a = path->pNode[s.startNode];
            s.b = path->pNode[s.endNode];
            for (tagZNODE* node : {&s.a, &s.b}) {
                node->dptNode = Map(node->dptNode, dOffsetX, dOffsetY, dScale);
                node->dptCtlPrev = Map(node->dptCtlPrev, dOffsetX, dOffsetY, dScale);
                node->dptCtlNext = Map(node->dptCtlNext, dOffsetX, dOffsetY, dScale);
            }
            s.curve = IsCurve(s.a, s.b);
            // SegmentBezier may move inactive controls onto their nodes; working on second copies
            // keeps the mapped controls in s.a and s.b as they were.
            tagZNODE a = s.a, b = s.b;
            const tagDBEZIER bz = SegmentBezier(&a, &b);
            for (int k = 0; k < 4; ++k) {
                s.bz[kScanX][k] = bz.dpt[k].x;
                s.bz[kScanY][k] = bz.dpt[k].y;
            }
            PowerForm(bz, s.curve, s.px, s.py);
            ScanRange(&s, kScanY);
            pSegs->push_back(s);
        }
    }
    return true;
}

} // namespace pathcore
