/*
 * Measures paths by arc length, reads them as graphs of a function, reverses them and intersects
 * two cubics. The length-based calls check their fractions and then share one walk, which turns
 * each segment into a Bezier, sums the lengths and searches the segment that holds each target
 * length. That walk runs on a copy of the nodes; the calls that may change the path copy the nodes
 * back afterwards. The mapping calls intersect each segment with a horizontal or vertical line and
 * keep the largest coordinate. Curve intersection stands apart: it halves both curves until the
 * pieces are nearly straight and then crosses their chords.
 */
#include "vector/paths/PathSample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/SegmentMath.h"

using namespace pathcore;

namespace {

// Function numbers of this module's records.
enum Function {
    kArcSearch = 1,
    kGetPoints = 2,
    kGetdTs = 3,
    kGetPTVT = 4,
    kMapToXPoints = 5,
    kMapToYPoints = 6,
};

// The value of a mapping that found no crossing.
constexpr double kNoCrossing = -65536.0;

// Most intersections two distinct cubics can have; more can only come from
// curves that overlap along a stretch.
constexpr int kMaxIntersections = 9;

// The place number tells apart the failure points within one function, so each pair of function
// and place should stay unique.
int SampleFail(int function, int place) {
    return Fail(ZPATH_ERR_COMPUTE, 1, ZPATH_MODULE_SAMPLE, function, place);
}

tagDPOINT Bernstein(const tagDBEZIER& bz, double t) {
    const double s = 1.0 - t;
    const double b0 = s * s * s, b1 = 3.0 * s * s * t, b2 = 3.0 * s * t * t, b3 = t * t * t;
    const tagDPOINT* p = bz.dpt;
    return tagDPOINT{b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x,
                     b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y};
}

// One third of the derivative at t.
tagDPOINT Tangent(const tagDBEZIER& bz, double t) {
    // At t = 0 this reduces to p[1] - p[0], so the result is the zero vector when the first
    // control point lies on the start node; the same holds for the last two points at t = 1.
    const double s = 1.0 - t;
    const tagDPOINT* p = bz.dpt;
    const double a = s * s, b = 2.0 * t * s, c = t * t;
    return tagDPOINT{a * (p[1].x - p[0].x) + b * (p[2].x - p[1].x) + c * (p[3].x - p[2].x),
                     a * (p[1].y - p[0].y) + b * (p[2].y - p[1].y) + c * (p[3].y - p[2].y)};
}

// Finds the parameter at arc length s on the curve, halving pieces until they
// are flat as the length measurement does. True with *pT set; false when the
// curve is shorter than s, with *pLength its whole length.
bool ParameterAtLength(const tagDBEZIER& bz, double s, double* pT, double* pLength) {
    if (s < 0.0) {
        SampleFail(kArcSearch, 0);
        *pLength = 0.0;
        return false;
    }
    struct Piece {
        tagDBEZIER bz;
        // Share of the curve's parameter range that the piece covers. Its start need not be
        // stored, because pieces are taken strictly from left to right.
        double width;
    };
    Piece stack[20];
    int waiting = 0;
    Piece cur{bz, 1.0};
    // Both describe the left end of cur: start is its parameter and done the length measured
    // before it. They must advance together.
    double start = 0.0, done = 0.0;
    for (int measured = 0;; ++measured) {
        // Descends to the leftmost flat piece, leaving the right halves on the stack. The first
        // limit keeps the stack in bounds and the second bounds the work; once either is reached,
        // the piece is measured by its chord as it is.
        while (waiting < 20 && measured < kMaxLengthPieces && NeedsSplit(cur.bz)) {
            tagDBEZIER left, right;
            SplitBezier(cur.bz, 0.5, &left, &right);
            cur.width /= 2.0;
            stack[waiting++] = Piece{right, cur.width};
            cur.bz = left;
        }
        const double c = Distance(cur.bz.dpt[0], cur.bz.dpt[3]);
        // The target lies in this piece, so the parameter is interpolated along its chord. With
        // done = 2, s = 3, c = 4, start = 0.25 and width = 0.25 the result is 0.25 + (1 / 4) *
        // 0.25 = 0.3125. A chord of zero length would divide by zero and gives the piece's start.
        if (!IsLess(done + c, s)) {
            *pT = IsZero(c) ? start : start + ((s - done) / c) * cur.width;
            return true;
        }
        done += c;
        start += cur.width;
        if (waiting == 0) {
            *pLength = done;
            return false;
        }
        // The last half pushed is the one that begins where the measured piece ended, which keeps
        // start and done valid.
        cur = stack[--waiting];
    }
}

// Checks that every fraction lies in [0, 1] and none is less than the one
// before it.
bool FractionsInOrder(const double* f, int n) {
    for (int k = 0; k < n; ++k) {
        if (IsLess(f[k], 0.0) || IsGreat(f[k], 1.0))
            return false;
        if (k > 0 && IsLess(f[k], f[k - 1]))
            return false;
    }
    return true;
}

// Walks the segments of the path (a copy of whose nodes it is given, so that
// evaluation cannot touch the caller's), finding each fraction of the length
// in turn and handing the segment's Bezier, its ends and the parameter to emit.
template <class Emit>
int Walk(std::vector<tagZNODE>& nodes, bool closed, const double* f, int n, int function, Emit emit) {
    const int count = static_cast<int>(nodes.size());
    const int segments = count == 0 ? 0 : (closed ? count : count - 1);
    // All segments are converted and measured first, because the first target already needs the
    // total length.
    std::vector<tagDBEZIER> beziers(segments);
    double total = 0.0;
    for (int s = 0; s < segments; ++s) {
        beziers[s] = SegmentBezier(&nodes[s], &nodes[(s + 1) % count]);
        total += BezierLength(beziers[s]);
    }
    int k = 0;
    double before = 0.0;
    for (int s = 0; s < segments && k < n; ++s) {
        // Several fractions can fall on one segment, so the segment is left only when it is too
        // short for the current target. For lengths 30 and 10 and fractions 0.5 and 0.9 the
        // targets are 20 and 36: the first is found on segment 0, the second passes it and becomes
        // 36 - 30 = 6 on segment 1. Nothing steps back to an earlier segment, which is why the
        // fractions must not decrease.
        while (k < n) {
            double t, length;
            if (!ParameterAtLength(beziers[s], total * f[k] - before, &t, &length)) {
                before += length;
                break;
            }
            emit(k, s, (s + 1) % count, beziers[s], t);
            ++k;
        }
    }
    // Targets are left over when the path has no segments, as with a single open node, or when the
    // last segment ends before the target. With n = 0 nothing is left over and the walk succeeds.
    if (k < n)
        return SampleFail(function, 1);
    return 1;
}

std::vector<tagZNODE> Nodes(const tagZPATH* path) {
    return std::vector<tagZNODE>(path->pNode, path->pNode + path->nNodeNo);
}

// Copies back what evaluation changed (inactive controls set onto their nodes).
void Restore(tagZPATH* path, const std::vector<tagZNODE>& nodes) {
    // Relies on the path still having as many nodes as when the copy was taken.
    std::copy(nodes.begin(), nodes.end(), path->pNode);
}

// The largest coordinate (x when `alongX`) of the crossings of the path with
// the line through a and b.
int MapToLine(tagZPATH* path, const tagDPOINT& a, const tagDPOINT& b, bool alongX, double* out) {
    *out = kNoCrossing;
    const int count = path->nNodeNo;
    const int segments = count == 0 ? 0 : (path->bClosed ? count : count - 1);
    // Kept apart from the value in *out, since a real crossing may lie at or below the no-crossing
    // value.
    bool found = false;
    for (int s = 0; s < segments; ++s) {
        tagZNODE* p = &path->pNode[s];
        tagZNODE* q = &path->pNode[(s + 1) % count];
        const bool curve = IsCurve(*p, *q);
        double cx[4], cy[4];
        PowerForm(SegmentBezier(p, q), curve, cx, cy);
        double roots[3];
        const int n = LineCrossings(cx, cy, a, b, roots);
        for (int i = 0; i < n; ++i) {
            // The roots are curve parameters, so the wanted coordinate is read from the polynomial
            // of the axis being reported.
            const double v = PolyValue(3, alongX ? cx : cy, roots[i]);
            if (!found || IsGreat(v, *out))
                *out = v;
            found = true;
        }
    }
    return found ? 1 : 0;
}

int MapSeries(tagZPATH* path, int n, double* out, bool alongX, int function) {
    if (!ValidPath(path) || path->bClosed || !out || n <= 0 || path->nNodeNo == 0)
        return 0;
    const tagDPOINT& first = path->pNode[0].dptNode;
    const tagDPOINT& last = path->pNode[path->nNodeNo - 1].dptNode;
    // The input axis is the other one: reporting x means stepping through y.
    const double v0 = alongX ? first.y : first.x;
    const double v1 = alongX ? last.y : last.x;
    if (IsLess(v1, v0))
        return SampleFail(function, 0);
    // A single value would divide by zero, so it uses the first node's coordinate. From 0 to 10
    // with n = 5 the step is 2.5, giving 0, 2.5, 5, 7.5 and 10.
    const double step = n == 1 ? 0.0 : (v1 - v0) / (n - 1);
    for (int i = 0; i < n; ++i) {
        const double v = v0 + i * step;
        const int ok = alongX ? zpathMapToXPoint(path, v, &out[i]) : zpathMapToYPoint(path, v, &out[i]);
        if (!ok)
            return 0;
    }
    return 1;
}

// The flags move with their points, so an active control stays active on its new side.
void SwapControls(tagZNODE* n) {
    std::swap(n->dptCtlPrev, n->dptCtlNext);
    std::swap(n->bCtlPrev, n->bCtlNext);
}

// Subdivision depth at which a piece of the curve is flat to within 1e-8.
int IntersectDepth(const tagDBEZIER& bz) {
    const tagDPOINT* p = bz.dpt;
    double l0 = 0.0;
    for (int k = 0; k < 2; ++k) {
        // The second differences of the control points measure how far the curve bends away from
        // evenly spaced points on a straight line.
        l0 = std::max(l0, std::fabs(p[k + 2].x - 2.0 * p[k + 1].x + p[k].x));
        l0 = std::max(l0, std::fabs(p[k + 2].y - 2.0 * p[k + 1].y + p[k].y));
    }
    // The bend vanishes beside 1, so no halving is needed; this also keeps zero out of the
    // logarithm below.
    if (IsEqual(l0 * std::sqrt(2.0) * 0.75 + 1.0, 1.0))
        return 0;
    // The factor is 0.75 * sqrt(2) / 1e-8. The logarithm has base 4 because each halving divides
    // the second differences by four. For l0 = 1 it gives about 13.33, hence a depth of 14.
    const double d = std::ceil(std::log(l0 * 106066017.17798213369) / std::log(4.0));
    if (!(d > 0.0))
        return 0;
    return d < 1e6 ? static_cast<int>(d) : 1000000;
}

struct Box {
    double minX, minY, maxX, maxY;
};

// A cubic stays within the hull of its control points, so this box encloses the curve, though not
// always tightly.
Box ControlBox(const tagDBEZIER& bz) {
    Box b{bz.dpt[0].x, bz.dpt[0].y, bz.dpt[0].x, bz.dpt[0].y};
    for (int i = 1; i < 4; ++i) {
        b.minX = std::min(b.minX, bz.dpt[i].x);
        b.maxX = std::max(b.maxX, bz.dpt[i].x);
        b.minY = std::min(b.minY, bz.dpt[i].y);
        b.maxY = std::max(b.maxY, bz.dpt[i].y);
    }
    return b;
}

// Parameter of the point x on the chord of a piece.
double ChordParameter(const tagDBEZIER& bz, const tagDPOINT& x) {
    const tagDPOINT& p0 = bz.dpt[0];
    const tagDPOINT& p3 = bz.dpt[3];
    // Measures along x unless the chord is vertical, then along y; a chord that is a single point
    // has no direction and gives the middle.
    if (!IsZero(p3.x - p0.x))
        return (x.x - p0.x) / (p3.x - p0.x);
    if (!IsZero(p3.y - p0.y))
        return (x.y - p0.y) / (p3.y - p0.y);
    return 0.5;
}

} // namespace

int zpathGetPoints(tagZPATH* pPath, const double* pFractions, int n, tagDPOINT* pPoints) {
    if (!ValidPath(pPath) || !pFractions || !pPoints)
        return 0;
    // The path's ends are answered from the nodes themselves, which avoids the walk and also
    // serves a path of one open node, which has no segment to walk.
    if (n == 1 && pPath->nNodeNo > 0) {
        if (IsZero(pFractions[0])) {
            pPoints[0] = pPath->pNode[0].dptNode;
            return 1;
        }
        if (IsEqual(pFractions[0], 1.0)) {
            pPoints[0] = pPath->pNode[pPath->bClosed ? 0 : pPath->nNodeNo - 1].dptNode;
            return 1;
        }
    }
    if (!FractionsInOrder(pFractions, n))
        return SampleFail(kGetPoints, 0);
    std::vector<tagZNODE> nodes = Nodes(pPath);
    const int result =
        Walk(nodes, pPath->bClosed != 0, pFractions, n, kGetPoints,
             [&](int k, int, int, const tagDBEZIER& bz, double t) { pPoints[k] = Bernstein(bz, t); });
    // Runs after a failed walk too, since the segments were evaluated by then.
    Restore(pPath, nodes);
    return result;
}

int zpathGetdTs(const tagZPATH* pPath, const double* pFractions, int n, tagPathdT* pOut) {
    if (!ValidPath(pPath) || !pFractions || !pOut)
        return 0;
    if (!FractionsInOrder(pFractions, n))
        return SampleFail(kGetdTs, 0);
    // The path is const here, so changes made during evaluation stay in the copy and are dropped.
    std::vector<tagZNODE> nodes = Nodes(pPath);
    return Walk(nodes, pPath->bClosed != 0, pFractions, n, kGetdTs,
                [&](int k, int s, int e, const tagDBEZIER&, double t) {
                    pOut[k] = tagPathdT{s, e, t};
                });
}

int zpathGetPTVT(tagZPATH* pPath, const double* pFractions, int n, tagDPOINT* pPoints, tagDPOINT* pTangents) {
    if (!ValidPath(pPath) || !pFractions || !pPoints || !pTangents)
        return 0;
    if (!FractionsInOrder(pFractions, n))
        return SampleFail(kGetPTVT, 0);
    std::vector<tagZNODE> nodes = Nodes(pPath);
    const int result = Walk(nodes, pPath->bClosed != 0, pFractions, n, kGetPTVT,
                            [&](int k, int, int, const tagDBEZIER& bz, double t) {
                                pPoints[k] = Bernstein(bz, t);
                                pTangents[k] = Tangent(bz, t);
                            });
    Restore(pPath, nodes);
    return result;
}

int zpathMapToXPoint(tagZPATH* pPath, double y, double* pX) {
    if (!ValidPath(pPath) || !pX)
        return 0;
    return MapToLine(pPath, tagDPOINT{0.0, y}, tagDPOINT{1.0, y}, true, pX);
}

int zpathMapToYPoint(tagZPATH* pPath, double x, double* pY) {
    if (!ValidPath(pPath) || !pY)
        return 0;
    return MapToLine(pPath, tagDPOINT{x, 0.0}, tagDPOINT{x, 1.0}, false, pY);
}

int zpathMapToXPoints(tagZPATH* pPath, int n, double* pX) {
    return MapSeries(pPath, n, pX, true, kMapToXPoints);
}

int zpathMapToYPoints(tagZPATH* pPath, int n, double* pY) {
    return MapSeries(pPath, n, pY, false, kMapToYPoints);
}

int zpathReverse(tagZPATH* pPath) {
    if (!ValidPath(pPath))
        return 0;
    tagZNODE* nodes = pPath->pNode;
    const int n = pPath->nNodeNo;
    if (n > 0) {
        // Node 0 stays in place on a closed path, so nodes 0, 1, 2, 3 become 0, 3, 2, 1.
        if (pPath->bClosed)
            std::reverse(nodes + 1, nodes + n);
        else
            std::reverse(nodes, nodes + n);
    }
    // Every node needs this, including the unmoved node 0: the control that led to its old
    // successor now belongs to the segment arriving from it.
    for (int i = 0; i < n; ++i)
        SwapControls(&nodes[i]);
    return 1;
}

int BezierIntersect(tagDBEZIER a, tagDBEZIER b, double* pTa, double* pTb) {
    if (!pTa || !pTb)
        return 0;
    // Parameter width at which a piece counts as flat; a depth of 14 gives 1 / 16384.
    const double thresholdA = 1.0 / static_cast<double>(1u << (IntersectDepth(a) % 32));
    const double thresholdB = 1.0 / static_cast<double>(1u << (IntersectDepth(b) % 32));

    struct Piece {
        tagDBEZIER bz;
        double start, width;
    };
    struct Pair {
        Piece a, b;
    };
    // Taking one pair and pushing four adds three. A split starts with at most 56 waiting, so at
    // most 60 are stored, within the array's 61.
    constexpr int kMaxWaiting = 57;
    Pair stack[kMaxWaiting + 4];
    int waiting = 0;
    stack[waiting++] = Pair{{a, 0.0, 1.0}, {b, 0.0, 1.0}};
    int found = 0;
    while (waiting > 0) {
        // Must be a copy, because the pushes below overwrite this slot.
        const Pair pair = stack[--waiting];
        const Box ba = ControlBox(pair.a.bz), bb = ControlBox(pair.b.bz);
        // Disjoint boxes prove that the pieces cannot meet, which prunes most of the search.
        if (IsLess(ba.maxX, bb.minX) || IsLess(bb.maxX, ba.minX) || IsLess(ba.maxY, bb.minY) ||
            IsLess(bb.maxY, ba.minY))
            continue;
        // Both pieces are halved while either is too wide. When the stack is nearly full, the pair
        // goes on to the chord test at its present width.
        if ((IsGreat(pair.a.width, thresholdA) || IsGreat(pair.b.width, thresholdB)) &&
            waiting < kMaxWaiting) {
            Piece ha[2], hb[2];
            const double wa = pair.a.width / 2.0, wb = pair.b.width / 2.0;
            SplitBezier(pair.a.bz, 0.5, &ha[0].bz, &ha[1].bz);
            SplitBezier(pair.b.bz, 0.5, &hb[0].bz, &hb[1].bz);
            ha[0].start = pair.a.start;
            ha[1].start = pair.a.start + wa;
            ha[0].width = ha[1].width = wa;
            hb[0].start = pair.b.start;
            hb[1].start = pair.b.start + wb;
            hb[0].width = hb[1].width = wb;
            // Pushed so that the pieces nearest the curves' starts come off first.
            for (int i = 1; i >= 0; --i)
                for (int j = 1; j >= 0; --j)
                    stack[waiting++] = Pair{ha[i], hb[j]};
            continue;
        }
        // Flat enough: intersect the chords.
        const tagDPOINT& a0 = pair.a.bz.dpt[0];
        const tagDPOINT& a3 = pair.a.bz.dpt[3];
        const tagDPOINT& b0 = pair.b.bz.dpt[0];
        const tagDPOINT& b3 = pair.b.bz.dpt[3];
        double xy[2];
        // Each chord is passed as the line Ax + By + C = 0; from (0, 0) to (2, 2) the coefficients
        // are 2, -2 and 0.
        if (!SolveXYEqu(a3.y - a0.y, a0.x - a3.x, a3.x * a0.y - a0.x * a3.y, b3.y - b0.y, b0.x - b3.x,
                        b3.x * b0.y - b0.x * b3.y, xy))
            continue;
        const tagDPOINT x{xy[0], xy[1]};
        const double ua = ChordParameter(pair.a.bz, x);
        const double ub = ChordParameter(pair.b.bz, x);
        // A crossing on the boundary between two pieces is at a chord's end,
        // so the ends count; the piece on the boundary's other side then finds
        // the same crossing, which is reported once.
        if (IsLess(ua, 0.0) || IsGreat(ua, 1.0) || IsLess(ub, 0.0) || IsGreat(ub, 1.0))
            continue;
        // Converts from the chord to the whole curve: start 0.5, width 0.25 and ua 0.5 give 0.625.
        const double ta = pair.a.start + ua * pair.a.width;
        const double tb = pair.b.start + ub * pair.b.width;
        if (!(IsGreat(ta, 0.0) && IsLess(ta, 1.0) && IsGreat(tb, 0.0) && IsLess(tb, 1.0)))
            continue;
        // Both parameters must be close to an earlier result. One alone is not enough, since a
        // curve with a loop can pass the same point of the other curve twice.
        bool repeated = false;
        for (int i = 0; i < found && !repeated; ++i)
            repeated = std::fabs(pTa[i] - ta) <= pair.a.width && std::fabs(pTb[i] - tb) <= pair.b.width;
        if (repeated)
            continue;
        // The caller's arrays are full, so the search ends here.
        if (found == kMaxIntersections)
            break;
        pTa[found] = ta;
        pTb[found] = tb;
        ++found;
    }
    return found;
}
