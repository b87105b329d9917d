/*
 * Answers geometric questions about paths: the point at a parameter, the nearest point, hits,
 * bounds, lengths, and the parts of a segment or line that a clip rectangle cuts off. Segments are
 * turned into a cubic Bezier by SegmentBezier, and IsCurve picks the cheaper straight-line route
 * where one exists. Bounds are gathered in a Range that is seeded with a point and then widened by
 * curve extremes. No state is kept between calls, but SegmentBezier takes its nodes non-const, so
 * the node pointers here cannot simply be made const. Functions that record errors do so through
 * ArgFail; the two clipping functions return -1 instead.
 */
#include "vector/paths/PathQuery.h"

#include <algorithm>
#include <cmath>

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/SegmentMath.h"

using namespace pathcore;

namespace {

// Function numbers of this module's records.
enum Function {
    kHitTest = 1,
    kSegBoundingRect2 = 2,
    kSegBoundingRect = 3,
    kSegBoundingRectEx = 4,
    kBoundingRect = 5,
    kLength = 6,
    kNodeLength = 7,
};

// Each caller numbers its checks from 0, so function and place together name the check that
// failed. Keep the numbers stable when adding a check.
int ArgFail(int function, int place) {
    return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_EDIT, function, place);
}

// A growing bounding box. The members have no initial values, so Start must run before Add, Rect
// or any widening helper.
struct Range {
    double minX, minY, maxX, maxY;

    void Start(const tagDPOINT& p) {
        minX = maxX = p.x;
        minY = maxY = p.y;
    }
    void Add(const tagDPOINT& p) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    tagDRECT Rect() const { return tagDRECT{minX, minY, maxX, maxY}; }
};

// Widens the range by the extremes of the curved segment a-b, finding them only
// on an axis where a control point lies outside the range already found: a
// curve lies inside the hull of its control points.
void WidenBySegment(tagZNODE* a, tagZNODE* b, Range* r) {
    // The caller must already have added both end nodes to the range. A straight segment then has
    // nothing to add, since it lies between its ends.
    if (!IsCurve(*a, *b))
        return;
    const tagDBEZIER bz = SegmentBezier(a, b);
    double cx[4], cy[4];
    PowerForm(bz, true, cx, cy);
    const tagDPOINT& c1 = bz.dpt[1];
    const tagDPOINT& c2 = bz.dpt[2];
    // Both differences have the same sign only when the control point is outside the range. With a
    // range of 0 to 10, a control at 12 gives 12 and 2, so the extremes are needed; one at 5 gives
    // 5 and -5, so they are not.
    if (IsSameSign(c1.x - r->minX, c1.x - r->maxX) || IsSameSign(c2.x - r->minX, c2.x - r->maxX))
        WidenByExtremes(cx, &r->minX, &r->maxX);
    if (IsSameSign(c1.y - r->minY, c1.y - r->maxY) || IsSameSign(c2.y - r->minY, c2.y - r->maxY))
        WidenByExtremes(cy, &r->minY, &r->maxY);
}

// Widens the range by a Bezier piece: its ends and its extremes.
void WidenByPiece(const tagDBEZIER& bz, bool curve, Range* r) {
    r->Add(bz.dpt[0]);
    r->Add(bz.dpt[3]);
    // The coefficients of x and y are handled separately, because the curve reaches its extremes
    // on the two axes at different parameters.
    double cx[4], cy[4];
    PowerForm(bz, curve, cx, cy);
    WidenByExtremes(cx, &r->minX, &r->maxX);
    WidenByExtremes(cy, &r->minY, &r->maxY);
}

// Straight segments take the same route as curves, so callers need not tell them apart.
double SegmentLength(tagZNODE* a, tagZNODE* b) {
    return BezierLength(SegmentBezier(a, b));
}

// The part of a segment's Bezier between parameters u0 <= u1.
tagDBEZIER SubPiece(const tagDBEZIER& bz, double u0, double u1) {
    // Cuts twice: first at u1, keeping the head, then the head at u0 rescaled to the head's own
    // parameter. For u0 = 0.25 and u1 = 0.5 the second cut is at 0.25 / 0.5 = 0.5 of the head.
    tagDBEZIER head, piece;
    SplitBezier(bz, u1, &head, nullptr);
    // With u1 at 0 the head has shrunk to the start point, and the division below would be by
    // zero.
    if (u1 <= 0.0)
        return head;
    SplitBezier(head, u0 / u1, nullptr, &piece);
    return piece;
}

// Points on an edge count as inside. zpathGetDrawingNodes relies on this, because the crossings it
// tests lie on the edge lines themselves.
bool InClip(const tagDPOINT& p, const tagDRECT& c) {
    return !IsLess(p.x, c.left) && !IsGreat(p.x, c.right) && !IsLess(p.y, c.top) && !IsGreat(p.y, c.bottom);
}

} // namespace

void GetBezierPoint(tagZNODE* pStart, tagZNODE* pEnd, double t, tagDPOINT* pOut) {
    if (!pStart || !pEnd || !pOut)
        return;
    if (IsCurve(*pStart, *pEnd))
        *pOut = BezierPoint(SegmentBezier(pStart, pEnd), t);
    else
        *pOut = Lerp(pStart->dptNode, pEnd->dptNode, t);
}

double FindNearestPoint(const tagDBEZIER* pCurve, int x, int y, tagDPOINT* pOut) {
    if (!pCurve)
        return -1.0;
    // The query point has integer coordinates here, unlike in zpathHitTest, which takes doubles.
    const tagDPOINT q{static_cast<double>(x), static_cast<double>(y)};
    tagDPOINT p;
    const double d = NearestOnBezier(*pCurve, q, &p, nullptr);
    if (pOut)
        *pOut = p;
    return d;
}

int zpathHitTest(tagZPATH** ppPaths, int nCount, double x, double y, double dTolerance, tagHITINFO* pHit) {
    if (!ValidPaths(ppPaths, nCount)) {
        if (pHit)
            pHit->nHitType = HIT_NONE;
        return ArgFail(kHitTest, 0);
    }
    // Nodes first: a node wins over any segment through it.
    for (int p = 0; p < nCount; ++p) {
        const tagZPATH* path = ppPaths[p];
        for (int i = 0; i < path->nNodeNo; ++i) {
            const tagDPOINT& n = path->pNode[i].dptNode;
            // The first node that matches in path and node order is taken, not the closest one.
            // With a tolerance of 3, a node at (10, 10) is hit from (13, 13), although that is
            // about 4.24 away.
            if (std::fabs(n.x - x) <= dTolerance && std::fabs(n.y - y) <= dTolerance) {
                if (pHit) {
                    pHit->nHitType = HIT_NODE;
                    pHit->dptHit = n;
                    pHit->dT = 0.0;
                    pHit->nPath = p;
                    pHit->nNode = i;
                    // The last node is followed by node 0, on open paths too.
                    pHit->nNextNode = (i + 1) % path->nNodeNo;
                }
                return 1;
            }
        }
    }

    const tagDPOINT q{x, y};
    // This starting value also limits the search: a segment farther away is not found, however
    // large dTolerance is.
    double best = 65536.0;
    bool found = false;
    for (int p = 0; p < nCount; ++p) {
        tagZPATH* path = ppPaths[p];
        const int n = path->nNodeNo;
        // An open path with no nodes gives -1 here, so the loop does not run. On open paths s
        // stops before n - 1, so closing can be true only for a closed path.
        const int segments = path->bClosed ? n : n - 1;
        for (int s = 0; s < segments; ++s) {
            const bool closing = s == n - 1;
            tagZNODE* a = &path->pNode[s];
            tagZNODE* b = &path->pNode[closing ? 0 : s + 1];
            tagDPOINT pt;
            double t, d;
            if (IsCurve(*a, *b))
                d = NearestOnBezier(SegmentBezier(a, b), q, &pt, &t);
            else
                d = NearestOnLine(a->dptNode, b->dptNode, q, &pt, &t);
            // On a tie the closing segment wins over the segments before it.
            if (d < best || (closing && d <= best)) {
                best = d;
                found = true;
                if (pHit) {
                    pHit->dptHit = pt;
                    pHit->dT = t;
                    pHit->nPath = p;
                    pHit->nNode = s;
                    pHit->nNextNode = closing ? 0 : s + 1;
                }
            }
        }
    }
    // By now pHit may hold the data of the nearest segment even though it is out of reach, so
    // after a miss only nHitType has meaning.
    if (!found || best > dTolerance) {
        if (pHit)
            pHit->nHitType = HIT_NONE;
        return 0;
    }
    if (pHit)
        pHit->nHitType = HIT_SEGMENT;
    return 1;
}

int zpathGetSegBoundingRect2(tagZNODE* pStart, tagZNODE* pEnd, tagDRECT* pOut) {
    if (!pOut)
        return ArgFail(kSegBoundingRect2, 0);
    if (!pStart || !pEnd)
        return ArgFail(kSegBoundingRect2, 1);
    const bool curve = IsCurve(*pStart, *pEnd);
    const tagDBEZIER bz = SegmentBezier(pStart, pEnd);
    Range r;
    r.Start(bz.dpt[0]);
    WidenByPiece(bz, curve, &r);
    *pOut = r.Rect();
    return 1;
}

int zpathGetSegBoundingRect(tagZPATH* pPath, int nStart, int nEnd, tagDRECT* pOut) {
    if (!ValidPath(pPath))
        return ArgFail(kSegBoundingRect, 0);
    if (!pOut)
        return ArgFail(kSegBoundingRect, 1);
    const int n = pPath->nNodeNo;
    if (nStart < 0 || nStart >= n)
        return ArgFail(kSegBoundingRect, 2);
    if (nEnd < 0 || nEnd >= n)
        return ArgFail(kSegBoundingRect, 3);
    if (nEnd < nStart && !pPath->bClosed)
        return ArgFail(kSegBoundingRect, 4);
    // A stretch that wraps is counted past n and brought back with % n. With 4 nodes, from node 3
    // to node 1, end becomes 5: nodes 3, 0, 1 are added and segments 3 and 0 are widened.
    int end = nEnd;
    if (nStart >= end)
        end += n;
    Range r;
    r.Start(pPath->pNode[nStart].dptNode);
    // All nodes of the stretch go in before any curve is examined. WidenBySegment needs its end
    // nodes in the range, and a wider range lets it skip more extremes.
    for (int i = nStart + 1; i <= end; ++i)
        r.Add(pPath->pNode[i % n].dptNode);
    for (int s = nStart; s < end; ++s)
        WidenBySegment(&pPath->pNode[s % n], &pPath->pNode[(s + 1) % n], &r);
    *pOut = r.Rect();
    return 1;
}

int zpathGetSegBoundingRectEx(tagZPATH* pPath, int nA, double t0, int nC, double t1, tagDRECT* pOut) {
    if (!ValidPath(pPath))
        return ArgFail(kSegBoundingRectEx, 0);
    if (!pOut)
        return ArgFail(kSegBoundingRectEx, 1);
    const int n = pPath->nNodeNo;
    if (nA < 0 || nA >= n)
        return ArgFail(kSegBoundingRectEx, 2);
    if (nC < 0 || nC >= n)
        return ArgFail(kSegBoundingRectEx, 3);
    if (nC < nA && !pPath->bClosed)
        return ArgFail(kSegBoundingRectEx, 4);
    // Compared before the parameters are clamped, so t0 = 1.5 and t1 = 2.0 on one node pass this
    // test and later yield the single point at 1.0.
    if (nA == nC && t0 == t1)
        return 0;
    t0 = std::clamp(t0, 0.0, 1.0);
    t1 = std::clamp(t1, 0.0, 1.0);
    int end = nC;
    // On the same node, t1 before t0 means going once round the path. That segment is then visited
    // twice, first from t0 to 1 and at the end from 0 to t1.
    if (nC < nA || (nC == nA && t1 < t0)) {
        if (!pPath->bClosed)
            return ArgFail(kSegBoundingRectEx, 5);
        end += n;
    }
    Range r;
    bool started = false;
    for (int s = nA; s <= end; ++s) {
        const int i = s % n;
        // Only the first and last segments are cut; those between count in full. When a stretch
        // stays within one segment, both limits apply to it.
        const double from = s == nA ? t0 : 0.0;
        const double to = s == end ? t1 : 1.0;
        // The last node of an open path starts no segment: only its point counts.
        const bool hasSegment = pPath->bClosed || i < n - 1;
        tagZNODE* a = &pPath->pNode[i];
        tagZNODE* b = &pPath->pNode[(i + 1) % n];
        // An empty piece still adds its point. For a stretch that ends at t1 = 0, this is the
        // start node of the last segment.
        if (!hasSegment || to <= from) {
            const tagDPOINT p = hasSegment ? BezierPoint(SegmentBezier(a, b), from) : a->dptNode;
            if (!started)
                r.Start(p);
            else
                r.Add(p);
            started = true;
            continue;
        }
        const bool curve = IsCurve(*a, *b);
        const tagDBEZIER piece = SubPiece(SegmentBezier(a, b), from, to);
        // WidenByPiece only widens, so the first piece must seed the range with its own start
        // point.
        if (!started)
            r.Start(piece.dpt[0]);
        started = true;
        WidenByPiece(piece, curve, &r);
    }
    *pOut = r.Rect();
    return 1;
}

int zpathGetBoundingRect(tagZPATH** ppPaths, int nCount, tagDRECT* pOut) {
    if (!ValidPaths(ppPaths, nCount))
        return ArgFail(kBoundingRect, 0);
    if (!pOut)
        return ArgFail(kBoundingRect, 1);
    if (nCount <= 0)
        return ArgFail(kBoundingRect, 2);
    Range r;
    bool started = false;
    // The nodes of all paths are collected before any curve is looked at, so curves whose control
    // points lie within the overall box need no extremes.
    for (int p = 0; p < nCount; ++p)
        for (int i = 0; i < ppPaths[p]->nNodeNo; ++i) {
            if (!started)
                r.Start(ppPaths[p]->pNode[i].dptNode);
            else
                r.Add(ppPaths[p]->pNode[i].dptNode);
            started = true;
        }
    // Without a node the range was never started and must not be read.
    if (!started) {
        *pOut = tagDRECT{0.0, 0.0, 0.0, 0.0};
        return 1;
    }
    for (int p = 0; p < nCount; ++p) {
        tagZPATH* path = ppPaths[p];
        const int n = path->nNodeNo;
        const int segments = path->bClosed ? n : n - 1;
        for (int s = 0; s < segments; ++s)
            WidenBySegment(&path->pNode[s], &path->pNode[(s + 1) % n], &r);
    }
    *pOut = r.Rect();
    return 1;
}

int zpathGetLength(tagZPATH* pPath, double* pLength) {
    if (!ValidPath(pPath))
        return ArgFail(kLength, 0);
    if (!pLength)
        return ArgFail(kLength, 1);
    *pLength = 0.0;
    const int n = pPath->nNodeNo;
    double sum = 0.0;
    for (int s = 0; s + 1 < n; ++s)
        sum += SegmentLength(&pPath->pNode[s], &pPath->pNode[s + 1]);
    // The check on n keeps an empty closed path, whose pNode may be null, from reaching node n -
    // 1.
    if (pPath->bClosed && n > 0)
        sum += SegmentLength(&pPath->pNode[n - 1], &pPath->pNode[0]);
    *pLength = sum;
    return 1;
}

int zpathGetNodeLength(tagZPATH* pPath, int nNode, double* pLength) {
    if (!ValidPath(pPath))
        return ArgFail(kNodeLength, 0);
    if (!pLength)
        return ArgFail(kNodeLength, 1);
    // This bound keeps pNode[s + 1] within the array in the loop below. A negative nNode passes
    // and gives a length of 0.
    if (nNode >= pPath->nNodeNo)
        return ArgFail(kNodeLength, 2);
    *pLength = 0.0;
    double sum = 0.0;
    for (int s = 0; s < nNode; ++s)
        sum += SegmentLength(&pPath->pNode[s], &pPath->pNode[s + 1]);
    *pLength = sum;
    return 1;
}

int zpathGetDrawingNodes(tagZNODE* pStart, tagZNODE* pEnd, const tagDRECT* pClip, tagZNODE* pOut,
                         int* pStartInside) {
    if (!pStart || !pEnd || !pClip || !pOut)
        return -1;
    const tagDRECT& c = *pClip;
    const bool curve = IsCurve(*pStart, *pEnd);
    double cx[4], cy[4];
    PowerForm(SegmentBezier(pStart, pEnd), curve, cx, cy);

    // Crossings with the four edge lines, each edge from (xa, ya) to (xb, yb).
    const double edges[4][4] = {{c.left, c.top, c.right, c.top},
                                {c.right, c.top, c.right, c.bottom},
                                {c.right, c.bottom, c.left, c.bottom},
                                {c.left, c.bottom, c.left, c.top}};
    // A cubic meets a line at most three times, so four edges give at most 12 crossings. With the
    // remaining start and the end node, that makes the 14 nodes pOut must have room for.
    double crossings[12];
    int count = 0;
    for (int k = 0; k < 4; ++k) {
        const auto& e = edges[k];
        double roots[3];
        const int found = LineCrossings(cx, cy, tagDPOINT{e[0], e[1]}, tagDPOINT{e[2], e[3]}, roots);
        if (found < 0) {
            crossings[count++] = 0.0; // the segment lies on the edge line
            continue;
        }
        for (int i = 0; i < found; ++i) {
            // A root taken within the tolerance just outside 0..1 is a
            // crossing at an end only when that end lies on the edge: far
            // from the clip a tiny step in t is a long way.
            const double t = roots[i];
            if (t < 0.0 || t > 1.0) {
                const tagDPOINT& end = t < 0.0 ? pStart->dptNode : pEnd->dptNode;
                // Even k are the horizontal edges, measured in y; odd k are the vertical ones,
                // measured in x.
                const double dist = (k % 2 == 0) ? std::fabs(end.y - e[1]) : std::fabs(end.x - e[0]);
                if (!(dist <= 1e-6))
                    continue;
            }
            crossings[count++] = std::clamp(t, 0.0, 1.0);
        }
    }
    // The splitting below walks forward along the segment and needs the crossings in ascending
    // order.
    for (int i = 1; i < count; ++i) // at most 12: insertion sort
        for (int j = i; j > 0 && crossings[j] < crossings[j - 1]; --j)
            std::swap(crossings[j], crossings[j - 1]);

    // S to E is the part not yet written, and tPrev is the parameter on the whole segment where it
    // begins. Working on copies leaves the caller's nodes unsplit, and new nodes inherit type and
    // selection from pStart.
    tagZNODE S = *pStart, E = *pEnd;
    double tPrev = 0.0;
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const double t = crossings[i];
        // The crossings were found on the endless edge lines, so those beyond the rectangle's
        // sides are dropped here. The point is taken on the whole segment, since t refers to that
        // and not to S and E.
        tagDPOINT at;
        GetBezierPoint(pStart, pEnd, t, &at);
        if (!InClip(at, c))
            continue;
        pOut[written] = S;
        // When the last split was at the very end nothing is left to divide; S is written again
        // unchanged, and the division below is avoided.
        if (!IsZero(1.0 - tPrev)) {
            // Rescales t to the remaining part. After a split at 0.25, a crossing at 0.5 lies at
            // 0.25 / 0.75, a third of the way along the rest.
            const double u = (t - tPrev) / (1.0 - tPrev);
            if (IsCurve(S, E)) {
                const tagDBEZIER bz = SegmentBezier(&S, &E);
                // De Casteljau's construction: q0 and r0 become the controls of the piece before
                // the split, r1 and q2 those of the piece after it. The written node gets q0 now,
                // while r0 travels in S as the previous control of the next node.
                const tagDPOINT q0 = Lerp(bz.dpt[0], bz.dpt[1], u);
                const tagDPOINT q1 = Lerp(bz.dpt[1], bz.dpt[2], u);
                const tagDPOINT q2 = Lerp(bz.dpt[2], bz.dpt[3], u);
                const tagDPOINT r0 = Lerp(q0, q1, u);
                const tagDPOINT r1 = Lerp(q1, q2, u);
                pOut[written].dptCtlNext = q0;
                pOut[written].bCtlNext = TRUE;
                E.dptCtlPrev = q2;
                E.bCtlPrev = TRUE;
                S.dptNode = Lerp(r0, r1, u);
                S.dptCtlPrev = r0;
                S.dptCtlNext = r1;
                S.bCtlPrev = S.bCtlNext = TRUE;
            } else {
                S.dptNode = Lerp(S.dptNode, E.dptNode, u);
                // Both controls are put on the node and marked inactive, which keeps the record's
                // rule for straight segments.
                S.dptCtlPrev = S.dptCtlNext = S.dptNode;
                S.bCtlPrev = S.bCtlNext = FALSE;
            }
        }
        ++written;
        tPrev = t;
    }
    // What remains after the last crossing closes the list, so a segment without crossings yields
    // just its two nodes.
    pOut[written++] = S;
    pOut[written++] = E;
    if (pStartInside)
        *pStartInside = InClip(pStart->dptNode, c) ? 1 : 0;
    return written;
}

int zpathGetDrawingLine(const tagDPOINT* p0, const tagDPOINT* p1, const tagDRECT* pClip, tagDPOINT* pOut0,
                        tagDPOINT* pOut1) {
    if (!p0 || !p1 || !pClip || !pOut0 || !pOut1)
        return -1;
    // The ends are copied, so the outputs may be the same variables as the inputs.
    tagDPOINT a = *p0, b = *p1;
    const tagDRECT& c = *pClip;
    // A vertical edge at ex: the crossing replaces b when the edge lies on or
    // before a (replaceB), else a.
    auto vertical = [&](double ex, bool replaceB) {
        // A line parallel to the edge has no crossing to compute, and the division below would be
        // by zero.
        if (IsEqual(a.x, b.x))
            return;
        const double k = (ex - a.x) / (b.x - a.x);
        if (k > 0.0 && k < 1.0) {
            const tagDPOINT cross{ex, a.y + k * (b.y - a.y)};
            (replaceB ? b : a) = cross;
        }
    };
    auto horizontal = [&](double ey, bool replaceB) {
        if (IsEqual(a.y, b.y))
            return;
        const double k = (ey - a.y) / (b.y - a.y);
        if (k > 0.0 && k < 1.0) {
            const tagDPOINT cross{a.x + k * (b.x - a.x), ey};
            (replaceB ? b : a) = cross;
        }
    };
    // Each edge trims what the earlier ones left, and its flag is worked out from the current a.
    // For x from -5 to 15 and a clip from 0 to 10, the left edge moves a to 0 (k = 0.25), then the
    // right edge moves b to 10 (k = 10 / 15).
    vertical(c.left, c.left <= a.x);
    vertical(c.right, !(c.right < a.x));
    horizontal(c.top, c.top <= a.y);
    horizontal(c.bottom, !(c.bottom < a.y));
    *pOut0 = a;
    *pOut1 = b;
    // Visibility is judged by the trimmed start point. Both outputs have been written even when
    // the answer is 0.
    return InClip(a, c) ? 2 : 0;
}
