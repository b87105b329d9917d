#include "vector/paths/CurveFit.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/suite/aemath/AeMath.h"
#include "platform/suite/aematrix/Matrix2.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/SegmentMath.h"

using namespace pathcore;

namespace {

// Function numbers of this module's records.
enum Function {
    kFromPoints = 1,
    kFitStep = 2,
    kAppend = 3,
    kInterpolate = 4,
};

// Split points where the two sides' tangents differ by this much (120
// degrees) are corners.
constexpr double kCornerAngle = 2.0943951023933334;
// The work list grows by this many items at a time.
constexpr size_t kWorkChunk = 30;
// Improvement passes for a fit that is nearly within the tolerance.
constexpr int kNewtonPasses = 4;

int FitFail(int function, int place) {
    return Fail(ZPATH_ERR_COMPUTE, 1, ZPATH_MODULE_FIT, function, place);
}

struct Vec {
    double x, y;
};
Vec Sub(const tagDPOINT& a, const tagDPOINT& b) {
    return Vec{a.x - b.x, a.y - b.y};
}
double Dot(const Vec& a, const Vec& b) {
    return ZeroFilter(ZeroFilter(a.x * b.x) + ZeroFilter(a.y * b.y));
}
double Angle(const Vec& v) {
    return std::atan2(v.y, v.x);
}
Vec Unit(double angle) {
    return Vec{std::cos(angle), std::sin(angle)};
}

// The points without consecutive duplicates. Throws std::bad_alloc.
std::vector<tagDPOINT> Distinct(const tagDPOINT* pts, int n) {
    std::vector<tagDPOINT> d;
    d.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (d.empty() || !(IsEqual(pts[i].x, d.back().x) && IsEqual(pts[i].y, d.back().y)))
            d.push_back(pts[i]);
    return d;
}

// Direction at an end of the range: the mean angle from the end point to its
// next few points (at most 10, and none farther than 10 units in x or y).
// `step` is +1 from the start of the range and -1 from its end.
Vec EndTangent(const std::vector<tagDPOINT>& d, int end, int m, int step) {
    if (m <= 0)
        return Vec{0.0, 0.0};
    const tagDPOINT& o = d[end];
    double sum = Angle(Sub(d[end + step], o));
    int count = 1;
    for (int j = 2; j <= m - 1; ++j) {
        const tagDPOINT& p = d[end + j * step];
        if (IsGreat(std::fabs(p.x - o.x), 10.0) || IsGreat(std::fabs(p.y - o.y), 10.0))
            break;
        sum += Angle(Sub(p, o));
        ++count;
    }
    return Unit(sum / count);
}
Vec LeftTangent(const std::vector<tagDPOINT>& d, int f, int l) {
    return EndTangent(d, f, std::min(l - f, 10), +1);
}
Vec RightTangent(const std::vector<tagDPOINT>& d, int f, int l) {
    return EndTangent(d, l, std::min(l - f, 10), -1);
}

struct Item {
    int first, last;
    Vec t1, t2; // start tangent (forwards) and end tangent (backwards)
};

// Where the fit goes: the path's spare slots, or only a count.
struct Output {
    tagZPATH* path;
    int room;
    int segments;
};

bool Append(Output* out, const tagDBEZIER& bz) {
    if (out->path) {
        if (out->segments + 1 >= out->room) {
            FitFail(kAppend, 0);
            return false;
        }
        tagZNODE* n = &out->path->pNode[out->segments];
        if (out->segments == 0) {
            n->bCtlPrev = FALSE;
            n->dptCtlPrev = bz.dpt[0];
        }
        n->dptNode = bz.dpt[0];
        n->dptCtlNext = bz.dpt[1];
        n->bCtlNext = TRUE;
        n->nNodeType = NODE_SMOOTH;
        tagZNODE* e = n + 1;
        e->dptCtlPrev = bz.dpt[2];
        e->dptNode = bz.dpt[3];
        e->bCtlPrev = TRUE;
        // Until a following segment takes it, the end node has no next control.
        e->bCtlNext = FALSE;
        e->dptCtlNext = bz.dpt[3];
    }
    ++out->segments;
    return true;
}

class Fitter {
public:
    Fitter(const std::vector<tagDPOINT>& d, double tolerance) : d_(d), tolerance_(tolerance) {}

    // Fits one item: appends its Bezier, or gives the split point in *pSplit
    // (0 when it was appended). False when appending failed. Throws
    // std::bad_alloc.
    bool Step(const Item& item, Output* out, int* pSplit) {
        *pSplit = 0;
        const int f = item.first, l = item.last;
        std::vector<double> u(static_cast<size_t>(l - f + 1));
        u[0] = 0.0;
        for (int i = f + 1; i <= l; ++i) {
            const Vec v = Sub(d_[i], d_[i - 1]);
            u[i - f] = u[i - f - 1] + std::sqrt(ZeroFilter(v.x * v.x + v.y * v.y));
        }
        const double total = u.back();
        if (IsZero(total))
            FitFail(kFitStep, 0);
        else
            for (double& v : u)
                v /= total;

        tagDBEZIER bz = Generate(item, u);
        int split;
        double error = Error(item, bz, u, &split);
        if (!IsGreat(error, tolerance_))
            return Append(out, bz);
        if (IsLess(error, 4.0 * tolerance_)) {
            for (int pass = 0; pass < kNewtonPasses; ++pass) {
                if (!Reparameterize(item, bz, &u)) {
                    FitFail(kFitStep, 1);
                    break;
                }
                bz = Generate(item, u);
                error = Error(item, bz, u, &split);
                if (IsGreat(tolerance_, error))
                    return Append(out, bz);
            }
        }
        if (split <= f) // two points: nothing lies between them to split at
            return Append(out, bz);
        *pSplit = split;
        return true;
    }

private:
    // The Bezier from the item's first to its last point along the two
    // tangents, its inner controls by least squares over the parameters.
    tagDBEZIER Generate(const Item& item, const std::vector<double>& u) const {
        const tagDPOINT& p0 = d_[item.first];
        const tagDPOINT& p3 = d_[item.last];
        tagDBEZIER bz{{p0, p0, p3, p3}};
        const int count = item.last - item.first + 1;
        if (count <= 4) {
            bz.dpt[1] = tagDPOINT{p0.x + (p3.x - p0.x) / 3.0, p0.y + (p3.y - p0.y) / 3.0};
            bz.dpt[2] = tagDPOINT{p0.x + 2.0 * (p3.x - p0.x) / 3.0, p0.y + 2.0 * (p3.y - p0.y) / 3.0};
            return bz;
        }
        double c[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
        double x0 = 0.0, x1 = 0.0;
        for (int i = 0; i < count; ++i) {
            const double t = u[i], s = 1.0 - t;
            const double b1 = ZeroFilter(3.0 * t * s * s), b2 = ZeroFilter(3.0 * t * t * s);
            const Vec a1{ZeroFilter(item.t1.x * b1), ZeroFilter(item.t1.y * b1)};
            const Vec a2{ZeroFilter(item.t2.x * b2), ZeroFilter(item.t2.y * b2)};
            c[0][0] = ZeroFilter(c[0][0] + Dot(a1, a1));
            c[0][1] = ZeroFilter(c[0][1] + Dot(a1, a2));
            c[1][1] = ZeroFilter(c[1][1] + Dot(a2, a2));
            const double k0 = ZeroFilter(s * s * s + b1), k3 = ZeroFilter(b2 + t * t * t);
            const tagDPOINT& q = d_[item.first + i];
            const Vec r{ZeroFilter(q.x - ZeroFilter(ZeroFilter(p0.x * k0) + ZeroFilter(p3.x * k3))),
                        ZeroFilter(q.y - ZeroFilter(ZeroFilter(p0.y * k0) + ZeroFilter(p3.y * k3)))};
            x0 = ZeroFilter(x0 + Dot(a1, r));
            x1 = ZeroFilter(x1 + Dot(a2, r));
        }
        c[1][0] = c[0][1];
        CMatrix2 m(c);
        m.inverse();
        const CVector2 alpha = m * CVector2(x0, x1);
        bz.dpt[1] = tagDPOINT{p0.x + alpha.x * item.t1.x, p0.y + alpha.x * item.t1.y};
        bz.dpt[2] = tagDPOINT{p3.x + alpha.y * item.t2.x, p3.y + alpha.y * item.t2.y};
        return bz;
    }

    // The largest distance from a point to the curve at its parameter. The
    // split point is the farthest of the points strictly inside the item, so
    // that both parts are smaller than the item (first index when none is).
    double Error(const Item& item, const tagDBEZIER& bz, const std::vector<double>& u, int* pSplit) const {
        double worst = 0.0, worstInside = 0.0;
        *pSplit = item.first;
        for (int i = item.first; i <= item.last; ++i) {
            const tagDPOINT p = BezierPoint(bz, u[i - item.first]);
            const Vec v = Sub(p, d_[i]);
            const double e2 = v.x * v.x + v.y * v.y;
            if (IsGreat(e2, worst))
                worst = e2;
            if (i > item.first && i < item.last && (*pSplit == item.first || IsGreat(e2, worstInside))) {
                worstInside = e2;
                *pSplit = i;
            }
        }
        return std::sqrt(worst);
    }

    // One Newton step towards the nearest curve point for every parameter.
    // False on a zero denominator.
    bool Reparameterize(const Item& item, const tagDBEZIER& bz, std::vector<double>* u) const {
        double cx[4], cy[4], dx[3], dy[3], ddx[2], ddy[2];
        PowerForm(bz, true, cx, cy);
        tagPOLYNOMIAL px{2, dx}, py{2, dy}, ppx{1, ddx}, ppy{1, ddy};
        GetPolyDeriative(3, cx, &px);
        GetPolyDeriative(3, cy, &py);
        GetPolyDeriative(2, dx, &ppx);
        GetPolyDeriative(2, dy, &ppy);
        for (size_t i = 0; i < u->size(); ++i) {
            const double t = (*u)[i];
            const tagDPOINT& d = d_[item.first + static_cast<int>(i)];
            const Vec q{ZeroFilter(PolyValue(3, cx, t) - d.x), ZeroFilter(PolyValue(3, cy, t) - d.y)};
            const Vec q1{PolyValue(2, dx, t), PolyValue(2, dy, t)};
            const Vec q2{PolyValue(1, ddx, t), PolyValue(1, ddy, t)};
            const double num = Dot(q, q1);
            const double den = ZeroFilter(Dot(q1, q1) + Dot(q, q2));
            if (IsZero(den))
                return false;
            (*u)[i] = t - num / den;
        }
        return true;
    }

    const std::vector<tagDPOINT>& d_;
    const double tolerance_;
};

// Tangents on both sides of the split point s of [f, l]: one line through the
// point unless the two sides meet at a corner.
void CentreTangents(const std::vector<tagDPOINT>& d, int f, int s, int l, Vec* endLeft, Vec* startRight) {
    const Vec back = RightTangent(d, f, s);
    const Vec ahead = LeftTangent(d, s, l);
    const double a1 = Angle(back);
    const double a2 = Angle(Vec{-ahead.x, -ahead.y});
    if (std::fabs(a1 - a2) >= kCornerAngle) {
        *endLeft = back;
        *startRight = ahead;
        return;
    }
    *endLeft = Unit((a1 + a2) / 2.0);
    *startRight = Vec{-endLeft->x, -endLeft->y};
}

int Fit(tagZPATH* path, const tagDPOINT* pts, int n, double accuracy, double zoom) {
    if (!pts)
        return FitFail(kFromPoints, 0);
    if (n <= 0)
        return 0;
    // An accuracy outside [0, 1] would give a negative tolerance that no fit
    // satisfies, or no tolerance at all.
    if (!(accuracy >= 0.0))
        accuracy = 0.0;
    if (accuracy > 1.0)
        accuracy = 1.0;
    const double z = zoom > 0.0 ? zoom : -1.0 / zoom;
    double tolerance = (1.0 - std::sqrt(accuracy)) * 100.0 / z;
    if (!(tolerance >= 0.0))
        tolerance = 0.0;

    std::vector<tagDPOINT> d;
    try {
        d = Distinct(pts, n);
    } catch (const std::bad_alloc&) {
        return FitFail(kFromPoints, 1);
    }
    if (path && (!ValidPath(path) || path->nNodeNo != 0))
        return FitFail(kFromPoints, 2);
    Output out{path, 0, 0};
    if (path)
        out.room = path->pNode ? std::max(path->nFreeNodeNo, 0) : 0;

    try {
        std::vector<Item> work;
        work.reserve(kWorkChunk);
        const int last = static_cast<int>(d.size()) - 1;
        work.push_back(Item{0, last, LeftTangent(d, 0, last), RightTangent(d, 0, last)});
        Fitter fitter(d, tolerance);
        while (!work.empty()) {
            const Item item = work.back();
            work.pop_back();
            int s;
            if (!fitter.Step(item, &out, &s))
                return 0;
            if (s == 0)
                continue;
            Vec endLeft, startRight;
            CentreTangents(d, item.first, s, item.last, &endLeft, &startRight);
            if (work.size() + 2 > work.capacity())
                work.reserve(work.capacity() + kWorkChunk);
            // The left part comes off first, so segments follow the points.
            work.push_back(Item{s, item.last, startRight, item.t2});
            work.push_back(Item{item.first, s, item.t1, endLeft});
        }
    } catch (const std::bad_alloc&) {
        return FitFail(kFromPoints, 3);
    }

    const int nodes = out.segments + 1;
    if (!path)
        return nodes;
    path->nNodeNo = nodes;
    path->nFreeNodeNo -= nodes;
    path->bLayer = FALSE;
    AssignNodeTypes(path);
    return 1;
}

Vec Scaled(const Vec& v, double k) {
    return Vec{ZeroFilter(v.x * k), ZeroFilter(v.y * k)};
}

} // namespace

namespace pathcore {

void AssignNodeTypes(tagZPATH* pPath) {
    const int n = pPath->nNodeNo;
    for (int i = 0; i < n; ++i) {
        tagZNODE& node = pPath->pNode[i];
        if (!pPath->bClosed && (i == 0 || i == n - 1)) {
            node.nNodeType = NODE_CUSP;
            continue;
        }
        if (!node.bCtlPrev && !node.bCtlNext) {
            node.nNodeType = NODE_CUSP;
            continue;
        }
        const tagZNODE* prev = PrevNode(pPath, i);
        const tagZNODE* next = NextNode(pPath, i);
        const tagDPOINT from = node.bCtlPrev ? node.dptCtlPrev : (prev ? prev->dptNode : node.dptNode);
        const tagDPOINT to = node.bCtlNext ? node.dptCtlNext : (next ? next->dptNode : node.dptNode);
        const Vec in = Sub(node.dptNode, from);
        const Vec out = Sub(to, node.dptNode);
        // The incoming and outgoing directions are parallel when their slopes
        // agree, measured against the axis on which the incoming one leans.
        double div1, div2, r1, r2;
        if (in.x >= in.y) {
            div1 = in.x;
            div2 = out.x;
            r1 = IsZero(div1) ? 0.0 : in.y / in.x;
            r2 = IsZero(div2) ? 0.0 : out.y / out.x;
        } else {
            div1 = in.y;
            div2 = out.y;
            r1 = IsZero(div1) ? 0.0 : in.x / in.y;
            r2 = IsZero(div2) ? 0.0 : out.x / out.y;
        }
        bool smooth;
        if (IsZero(div1) && IsZero(div2))
            smooth = true;
        else
            smooth = !IsZero(div1) && !IsZero(div2) && IsEqual(r1, r2);
        node.nNodeType = smooth ? NODE_SMOOTH : NODE_CUSP;
    }
}

} // namespace pathcore

int zpathFromPoints(tagZPATH* pPath, const tagDPOINT* pPoints, int n, double dAccuracy, double dZoom) {
    return Fit(pPath, pPoints, n, dAccuracy, dZoom);
}

int zpathInterpolatePoints(tagZPATH* pPath, const tagDPOINT* pPoints, int n, double dTension,
                           double /*dUnused*/) {
    if (!pPoints)
        return FitFail(kInterpolate, 0);
    if (n <= 0)
        return 0;
    std::vector<tagDPOINT> p;
    try {
        p = Distinct(pPoints, n);
    } catch (const std::bad_alloc&) {
        return FitFail(kInterpolate, 1);
    }
    const int m = static_cast<int>(p.size());
    if (!pPath)
        return m;
    if (!ValidPath(pPath) || pPath->nNodeNo != 0 || !pPath->pNode || pPath->nFreeNodeNo < m)
        return FitFail(kInterpolate, 2);
    if (m < 2)
        return FitFail(kInterpolate, 3);

    const double k = dTension + 0.5;
    tagZNODE* node = pPath->pNode;
    node[0].dptNode = p[0];
    node[0].bCtlPrev = FALSE;
    // A curve follows only after a straight segment; segments shorter than
    // 1.5 units stay straight and hold the next two straight as well.
    int counter = 1;
    for (int i = 0; i + 2 < m; ++i) {
        const double len = Distance(p[i + 2], p[i + 1]);
        if (len < 1.5 || counter != 0) {
            node[i].bCtlNext = FALSE;
            node[i].nNodeType = NODE_CUSP;
            node[i + 1].dptNode = p[i + 1];
            node[i + 1].bCtlPrev = FALSE;
            counter = len < 1.5 ? 2 : counter - 1;
            continue;
        }
        const Vec d1 = Sub(p[i], p[i - 1]), d2 = Sub(p[i + 1], p[i]), d3 = Sub(p[i + 2], p[i + 1]);
        const double l1 = Distance(p[i], p[i - 1]), l2 = Distance(p[i + 1], p[i]), l3 = len;
        const Vec s0 = Scaled(d2, l1 / l2), s1 = Scaled(d1, l2 / l1);
        const Vec tk = Scaled(Vec{ZeroFilter(s0.x + s1.x), ZeroFilter(s0.y + s1.y)}, k / (l1 + l2));
        const Vec u0 = Scaled(d3, l2 / l3), u1 = Scaled(d2, l3 / l2);
        const Vec tk1 = Scaled(Vec{ZeroFilter(u0.x + u1.x), ZeroFilter(u0.y + u1.y)}, k / (l2 + l3));
        const Vec c0 = Scaled(tk, l2 / 3.0), c1 = Scaled(tk1, l2 / 3.0);
        node[i].dptCtlNext = tagDPOINT{p[i].x + c0.x, p[i].y + c0.y};
        node[i].bCtlNext = TRUE;
        node[i].nNodeType = NODE_CUSP;
        node[i + 1].dptNode = p[i + 1];
        node[i + 1].dptCtlPrev = tagDPOINT{p[i + 1].x - c1.x, p[i + 1].y - c1.y};
        node[i + 1].bCtlPrev = TRUE;
    }
    node[m - 2].nNodeType = NODE_CUSP;
    node[m - 2].bCtlNext = FALSE;
    node[m - 1].dptNode = p[m - 1];
    node[m - 1].nNodeType = NODE_CUSP;
    node[m - 1].bCtlPrev = FALSE;
    node[m - 1].bCtlNext = FALSE;
    pPath->bClosed = FALSE;
    pPath->nNodeNo = m;
    pPath->nFreeNodeNo -= m;
    return 1;
}
