/*
 * Bends paths into an envelope of four edge curves, or distorts them onto a quadrilateral with a
 * single perspective matrix. The envelope call checks its input, turns lines into curves, adds
 * nodes and scales the paths to unit coordinates; an EnvelopeMap then finds the place of each node
 * and control point between the edges by the chosen method, and smooth nodes are lined up last.
 * The distortion builds its matrix before it touches a path, adds nodes in the same way and
 * applies the matrix.
 */
#include "vector/paths/Envelope.h"

#include <cmath>
#include <vector>

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/NodeEdit.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/PathQuery.h"
#include "vector/paths/PathSample.h"
#include "vector/paths/SegmentMath.h"
#include "vector/paths/Transform.h"

using namespace pathcore;

namespace {

enum Function {
    kEnvelopeTransform = 32,
    kDistortTransform = 33,
};

int XformFail(int function, int place) {
    return Fail(ZPATH_ERR_COMPUTE, 1, ZPATH_MODULE_TRANSFORM, function, place);
}

int ArgFail(int function, int place) {
    return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_TRANSFORM, function, place);
}

tagDPOINT Add(const tagDPOINT& a, const tagDPOINT& b) {
    return tagDPOINT{a.x + b.x, a.y + b.y};
}
tagDPOINT Sub(const tagDPOINT& a, const tagDPOINT& b) {
    return tagDPOINT{a.x - b.x, a.y - b.y};
}
tagDPOINT Scale(const tagDPOINT& a, double k) {
    return tagDPOINT{a.x * k, a.y * k};
}
double Dot(const tagDPOINT& a, const tagDPOINT& b) {
    return a.x * b.x + a.y * b.y;
}

int SegmentCount(const tagZPATH* pPath) {
    const int n = pPath->nNodeNo;
    if (n < 2)
        return 0;
    // A closed path has one segment more, from its last node back to node 0. A single node has
    // none, closed or not.
    return pPath->bClosed ? n : n - 1;
}

// One segment of an edge curve, ready for evaluation and line crossings.
struct EdgeSegment {
    tagDBEZIER bz;
    double cx[4], cy[4];
    double chord;
};

struct Edge {
    tagZPATH* path;
    std::vector<EdgeSegment> segs;
    double chordSum = 0.0;
};

// Where a line meets an edge: the crossings with the largest and smallest
// projection of X - origin onto dir.
struct Crossings {
    bool found = false;
    tagDPOINT lo{0.0, 0.0}, hi{0.0, 0.0};
    double loProj = 0.0, hiProj = 0.0;

    // dir need not have unit length, since the projections are only compared with one another. A
    // single crossing becomes both lo and hi.
    void Add(const tagDPOINT& x, const tagDPOINT& origin, const tagDPOINT& dir) {
        const double p = Dot(Sub(x, origin), dir);
        if (!found || p < loProj) {
            lo = x;
            loProj = p;
        }
        if (!found || p > hiProj) {
            hi = x;
            hiProj = p;
        }
        found = true;
    }
};

void CrossEdge(const Edge& e, const tagDPOINT& origin, const tagDPOINT& dir, Crossings* pOut) {
    const tagDPOINT far = Add(origin, dir);
    for (const EdgeSegment& s : e.segs) {
        double roots[3];
        const int n = LineCrossings(s.cx, s.cy, origin, far, roots);
        if (n < 0) {
            // The segment lies on the line: its ends are where it meets it.
            pOut->Add(s.bz.dpt[0], origin, dir);
            pOut->Add(s.bz.dpt[3], origin, dir);
            continue;
        }
        for (int i = 0; i < n; ++i)
            pOut->Add(BezierPoint(s.bz, roots[i]), origin, dir);
    }
}

// Maps unit coordinates (u, v) of the refined rectangle onto the envelope.
class EnvelopeMap {
public:
    EnvelopeMap(const tagEXFORM& x) : m_nType(x.nType) {
        for (int i = 0; i < 4; ++i) {
            Edge& e = m_edge[i];
            e.path = x.ppEdge[i];
            const int m = e.path->nNodeNo;
            for (int j = 0; j < SegmentCount(e.path); ++j) {
                tagZNODE* a = &e.path->pNode[j];
                tagZNODE* b = &e.path->pNode[(j + 1) % m];
                EdgeSegment s;
                s.bz = SegmentBezier(a, b);
                PowerForm(s.bz, IsCurve(*a, *b), s.cx, s.cy);
                const tagDPOINT d = Sub(b->dptNode, a->dptNode);
                s.chord = std::sqrt(ZeroFilter(Dot(d, d)));
                e.chordSum += s.chord;
                e.segs.push_back(s);
            }
        }
        // The edges run round the envelope: 0 from p00 to p10, 1 on to p11, 2 back to p01 and 3
        // back to p00. Edges 2 and 3 therefore run against u and v, and Map asks them for 1 - u
        // and 1 - v. The corners are read from edges 0 and 2 alone.
        m_p00 = First(0);
        m_p10 = Last(0);
        m_p11 = First(2);
        m_p01 = Last(2);
        if (m_nType == ENVELOPE_FIRST_AXIS || m_nType == ENVELOPE_SECOND_AXIS)
            PrepareAxes(*x.pMatrix);
    }

    tagDPOINT Map(double u, double v) {
        switch (m_nType) {
        case ENVELOPE_CHORD:
            return Coons(u, v, ChordPoint(0, u), ChordPoint(2, 1.0 - u), ChordPoint(3, 1.0 - v),
                         ChordPoint(1, v));
        case ENVELOPE_ARC:
            return Coons(u, v, ArcPoint(0, u), ArcPoint(2, 1.0 - u), ArcPoint(3, 1.0 - v), ArcPoint(1, v));
        case ENVELOPE_FIRST_AXIS:
            // The lines of this method run along the first axis, so v picks the line and u the
            // place on it; the second-axis method swaps the two.
            return Directional(v, u);
        case ENVELOPE_SECOND_AXIS:
            return Directional(u, v);
        default:
            return Rays(u, v);
        }
    }

    // Methods 2 and 3 need both axes of the orientation.
    static bool UsableAxes(const tagAEMATRIX3* pMatrix) {
        // PrepareAxes dereferences the matrix and divides by the length of an axis, so both cases
        // must be refused before an EnvelopeMap is built.
        if (!pMatrix)
            return false;
        const double* m = pMatrix->m;
        return !(IsZero(m[0]) && IsZero(m[1])) && !(IsZero(m[3]) && IsZero(m[4]));
    }

private:
    tagDPOINT First(int i) const { return m_edge[i].path->pNode[0].dptNode; }
    tagDPOINT Last(int i) const {
        const tagZPATH* p = m_edge[i].path;
        return p->pNode[p->bClosed ? 0 : p->nNodeNo - 1].dptNode;
    }

    tagDPOINT Coons(double u, double v, const tagDPOINT& t, const tagDPOINT& b, const tagDPOINT& l,
                    const tagDPOINT& r) const {
        auto patch = [&](double t_, double b_, double l_, double r_, double p00, double p10, double p01,
                         double p11) {
            // A Coons patch: top and bottom are blended by v, left and right by u, and the
            // corners, which would count twice, are subtracted. At v = 0 only the top remains. In
            // a unit square whose top bulges to y = -0.2 at u = 0.5, the centre gets 0.5 * -0.2 +
            // 0 + 0.5 = 0.4, half the bulge.
            const double row0 = -p00 * (1.0 - u) - p10 * u + t_;
            const double row1 = -p01 * (1.0 - u) - p11 * u + b_;
            const double row2 = l_ * (1.0 - u) + r_ * u;
            return ZeroFilter(row0 * (1.0 - v) + row1 * v + row2);
        };
        return tagDPOINT{patch(t.x, b.x, l.x, r.x, m_p00.x, m_p10.x, m_p01.x, m_p11.x),
                         patch(t.y, b.y, l.y, r.y, m_p00.y, m_p10.y, m_p01.y, m_p11.y)};
    }

    // The point at fraction s of the edge's chord length; beyond the ends
    // the end segments are extended along their own parameter.
    tagDPOINT ChordPoint(int i, double s) const {
        const Edge& e = m_edge[i];
        if (e.segs.empty())
            return First(i);
        const double d = s * e.chordSum;
        double running = 0.0;
        for (size_t j = 0; j < e.segs.size(); ++j) {
            const EdgeSegment& seg = e.segs[j];
            running += seg.chord;
            if (running >= d || j + 1 == e.segs.size()) {
                // With chords 3 and 1, s = 0.5 asks for d = 2 and gives t = 1 - (3 - 2) / 3 = 2/3
                // on the first segment. s = 1.25 asks for d = 5, past the total of 4, and gives t
                // = 2 on the last. A segment without a chord answers with its start.
                const double t = IsZero(seg.chord) ? 0.0 : 1.0 - (running - d) / seg.chord;
                return BezierPoint(seg.bz, t);
            }
        }
        return Last(i);
    }

    // The point at fraction s of the edge's arc length; control points that
    // lie beyond the rectangle are taken to the edge's ends.
    tagDPOINT ArcPoint(int i, double s) const {
        // Unlike ChordPoint, this does not extend the edge: s = 1.2 gives the same point as s = 1.
        const double f = std::fmin(1.0, std::fmax(0.0, s));
        tagDPOINT pt = First(i);
        zpathGetPoints(m_edge[i].path, &f, 1, &pt);
        return pt;
    }

    void PrepareAxes(const tagAEMATRIX3& m) {
        const tagDPOINT a1{m.m[0], m.m[1]}, a2{m.m[3], m.m[4]};
        // Method 2 slides lines along the first axis across the range of the
        // second; method 3 the other way round.
        const bool first = m_nType == ENVELOPE_FIRST_AXIS;
        m_dir = first ? a1 : a2;
        const tagDPOINT across = first ? a2 : a1;
        // m_axis has unit length, so m_lo and m_hi are distances along it and Directional can
        // scale it straight back to a point. m_dir keeps its own length, which affects no result.
        m_axis = Scale(across, 1.0 / std::sqrt(Dot(across, across)));
        bool any = false;
        auto widen = [&](const tagDPOINT& p) {
            const double d = ZeroFilter(Dot(p, m_axis));
            if (!any || d < m_lo)
                m_lo = d;
            if (!any || d > m_hi)
                m_hi = d;
            any = true;
        };
        for (const Edge& e : m_edge)
            for (int j = 0; j < e.path->nNodeNo; ++j)
                widen(e.path->pNode[j].dptNode);
        for (const Edge& e : m_edge) {
            for (const EdgeSegment& s : e.segs) {
                const double p1 = ZeroFilter(Dot(s.bz.dpt[1], m_axis));
                const double p2 = ZeroFilter(Dot(s.bz.dpt[2], m_axis));
                // A cubic stays within the hull of its four points. The end nodes are already in
                // the range, so a segment whose two control points also lie in it cannot widen it,
                // and the root finding is skipped.
                if (!IsGreat(p1, m_hi) && !IsLess(p1, m_lo) && !IsGreat(p2, m_hi) && !IsLess(p2, m_lo))
                    continue;
                // Where the tangent runs along the lines the curve reaches
                // furthest across them.
                double g[4];
                for (int k = 0; k < 4; ++k)
                    g[k] = m_dir.y * s.cx[k] - m_dir.x * s.cy[k];
                double roots[2];
                const int n = StationaryParams(g, roots);
                for (int k = 0; k < n; ++k)
                    widen(BezierPoint(s.bz, roots[k]));
            }
        }
    }

    // s picks the line across the range, f the place between where the line
    // enters and leaves the envelope.
    tagDPOINT Directional(double s, double f) {
        // With a range of 10 to 30, s = 0.25 puts the line at 15 along the axis. The crossings of
        // all four edges are pooled, so lo and hi are the outermost of them.
        const tagDPOINT origin = Scale(m_axis, m_lo + (m_hi - m_lo) * s);
        Crossings c;
        for (const Edge& e : m_edge)
            CrossEdge(e, origin, m_dir, &c);
        // A line that misses every edge reuses the ends of the last line that hit, which is why
        // Map is not const and why its result can depend on the order of the calls.
        if (c.found) {
            m_prevLo = c.lo;
            m_prevHi = c.hi;
        }
        return Add(m_prevLo, Scale(Sub(m_prevHi, m_prevLo), f));
    }

    // The point of edge i farthest along the line from a towards b; the
    // straight point b when the line misses the edge.
    tagDPOINT Farthest(int i, const tagDPOINT& a, const tagDPOINT& b) const {
        const tagDPOINT dir = Sub(b, a);
        // Coinciding points give no direction for a line, so the straight point stands.
        if (IsZero(Dot(dir, dir)))
            return b;
        Crossings c;
        CrossEdge(m_edge[i], a, dir, &c);
        return c.found ? c.hi : b;
    }

    tagDPOINT Rays(double u, double v) const {
        // These are points on the straight sides of the quadrilateral between the corners. Each
        // line runs from one side through the opposite one and is carried on to that side's edge
        // curve, so the bulge is measured along the line; Coons then blends the four results.
        const tagDPOINT pt = Add(Scale(m_p00, 1.0 - u), Scale(m_p10, u));
        const tagDPOINT pb = Add(Scale(m_p01, 1.0 - u), Scale(m_p11, u));
        const tagDPOINT pl = Add(Scale(m_p00, 1.0 - v), Scale(m_p01, v));
        const tagDPOINT pr = Add(Scale(m_p10, 1.0 - v), Scale(m_p11, v));
        return Coons(u, v, Farthest(0, pb, pt), Farthest(2, pt, pb), Farthest(3, pr, pl),
                     Farthest(1, pl, pr));
    }

    int m_nType;
    Edge m_edge[4];
    tagDPOINT m_p00, m_p10, m_p11, m_p01;
    // The directional methods.
    tagDPOINT m_dir{0.0, 0.0}, m_axis{0.0, 0.0};
    double m_lo = 0.0, m_hi = 0.0;
    tagDPOINT m_prevLo{0.0, 0.0}, m_prevHi{0.0, 0.0};
};

bool CheckPaths(tagZPATH** ppPaths, int nCount, int function) {
    if (ValidPaths(ppPaths, nCount))
        return true;
    ArgFail(function, 0);
    return false;
}

CMatrix3 T(const tagDPOINT& d) {
    CMatrix3 m;
    return TranslationMatrix(m, d.x, d.y);
}

// The line through p and q as a x + b y + c = 0.
void LineThrough(const tagDPOINT& p, const tagDPOINT& q, double* abc) {
    abc[0] = q.y - p.y;
    abc[1] = p.x - q.x;
    abc[2] = -(abc[0] * p.x + abc[1] * p.y);
}

bool Meet(const tagDPOINT& p0, const tagDPOINT& p1, const tagDPOINT& q0, const tagDPOINT& q1,
          tagDPOINT* pOut) {
    double a[3], b[3], xy[2];
    LineThrough(p0, p1, a);
    LineThrough(q0, q1, b);
    // Failure here is how DistortMatrix learns that a pair of sides has no vanishing point; it
    // then leaves that perspective term at 0.
    if (!SolveXYEqu(a[0], a[1], a[2], b[0], b[1], b[2], xy))
        return false;
    *pOut = tagDPOINT{xy[0], xy[1]};
    return true;
}

// The matrix that takes rcBound onto the quadrilateral: a perspective about
// the vanishing points of the quadrilateral's sides, seen in the frame of the
// orientation. 0 (place in *pPlace) when it cannot be built.
bool DistortMatrix(const tagDSXFORM& x, CMatrix3* pOut, int* pPlace) {
    const CMatrix3 o = x.pMatrix ? CMatrix3(*x.pMatrix) : CMatrix3();
    CMatrix3 oInv = o;
    if (!oInv.inverse()) {
        *pPlace = 1;
        return false;
    }
    // The corners come row by row, top left, top right, bottom left, bottom right, and not round
    // the outline. Multiplying by the inverse orientation brings them into its frame.
    tagDPOINT q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = CVector3(x.dptCorner[i]) * oInv;
    tagDPOINT v1, v2;
    const bool h1 = Meet(q[0], q[1], q[2], q[3], &v1); // top and bottom
    const bool h2 = Meet(q[0], q[2], q[1], q[3], &v2); // left and right
    tagDPOINT c{0.0, 0.0};
    double px = 0.0, py = 0.0;
    if (h1 && h2) {
        if (IsZero(v1.x - v2.x) || IsZero(v2.y - v1.y)) {
            *pPlace = 2;
            return false;
        }
        // The centre lies level with v1 and in line with v2, so each term is one over a distance
        // along a single axis. v1 = (300, 50) and v2 = (100, -150) give c = (100, 50), px = 1/200
        // and py = -1/200.
        c = tagDPOINT{v2.x, v1.y};
        px = 1.0 / (v1.x - v2.x);
        py = 1.0 / (v2.y - v1.y);
    } else if (h1) {
        if (IsZero(v1.x - q[0].x)) {
            *pPlace = 3;
            return false;
        }
        c = tagDPOINT{q[0].x, v1.y};
        px = 1.0 / (v1.x - q[0].x);
    } else if (h2) {
        if (IsZero(v2.y - q[0].y)) {
            *pPlace = 4;
            return false;
        }
        c = tagDPOINT{v2.x, q[0].y};
        py = 1.0 / (v2.y - q[0].y);
    }
    CMatrix3 p;
    PerspectiveMatrix(p, px, py);
    CMatrix3 pInv = p;
    pInv.inverse(); // a perspective of this form always has one
    const tagDPOINT minusC{-c.x, -c.y};
    // Vectors multiply from the left, so products apply in reading order: c moves to the origin,
    // the perspective acts, and c moves back.
    const CMatrix3 f = T(minusC) * p * T(c);
    const CMatrix3 back = T(minusC) * pInv * T(c);
    // Undoing the perspective turns the quadrilateral into an upright rectangle, which two
    // opposite corners fix. The final matrix resizes rcBound to that rectangle, then applies the
    // perspective, then the orientation.
    const tagDPOINT a = CVector3(q[0]) * back;
    const tagDPOINT b = CVector3(q[3]) * back;
    const tagRSXFORM rs{x.rcBound, tagDRECT{a.x, a.y, b.x, b.y}};
    tagAEMATRIX3 u;
    zpathGetResizeMat(&rs, &u);
    *pOut = CMatrix3(u) * f * o;
    return true;
}

} // namespace

int zpathEnvelopeTransform(tagZPATH** ppPaths, int nCount, const tagEXFORM* pEnvelope) {
    if (!CheckPaths(ppPaths, nCount, kEnvelopeTransform))
        return 0;
    if (!pEnvelope)
        return XformFail(kEnvelopeTransform, 1);
    const tagEXFORM& x = *pEnvelope;
    // Everything that can be refused is refused before a path changes.
    if (x.nType < ENVELOPE_CHORD || x.nType > ENVELOPE_RAYS)
        return XformFail(kEnvelopeTransform, 2);
    if (!x.ppEdge || !ValidPaths(x.ppEdge, 4))
        return ArgFail(kEnvelopeTransform, 3);
    // The map reads node 0 of each edge without a check. One node is enough: such an edge has no
    // segments and acts as a point.
    for (int i = 0; i < 4; ++i)
        if (x.ppEdge[i]->nNodeNo < 1)
            return ArgFail(kEnvelopeTransform, 4);
    if ((x.nType == ENVELOPE_FIRST_AXIS || x.nType == ENVELOPE_SECOND_AXIS) &&
        !EnvelopeMap::UsableAxes(x.pMatrix))
        return XformFail(kEnvelopeTransform, 5);

    // Lines become curves so that they can bend.
    for (int p = 0; p < nCount; ++p) {
        tagZPATH* path = ppPaths[p];
        for (int k = 0; k < SegmentCount(path); ++k) {
            const int e = k + 1 < path->nNodeNo ? k + 1 : 0;
            if (!path->pNode[k].bCtlNext && !path->pNode[e].bCtlPrev)
                zpathChangeSegmentType(path, k, e, SEGMENT_CURVE);
        }
    }
    // From here on a return of 0 can leave the paths changed, with lines already turned into
    // curves. Added nodes raise nNodeNo, so the loops below read it afresh.
    if (!zpathAddNodeAtOutBound(ppPaths, nCount, x.rcBound, x.pfnSetFreeNodeNo) ||
        !zpathAddNodeAtT(ppPaths, nCount, 1, x.rcBound, x.pfnSetFreeNodeNo))
        return 0;

    // With rcBound from 100 to 300 in x, a node at 150 gets u = 0.25. This has to come before the
    // mapping, which takes node coordinates as u and v.
    const tagRSXFORM toUnit{x.rcBound, tagDRECT{0.0, 0.0, 1.0, 1.0}};
    if (!zpathResizeTransform(ppPaths, nCount, &toUnit, nullptr))
        return 0;
    EnvelopeMap map(x);
    for (int p = 0; p < nCount; ++p) {
        tagZPATH* path = ppPaths[p];
        for (int i = 0; i < path->nNodeNo; ++i) {
            tagZNODE& n = path->pNode[i];
            n.dptNode = map.Map(n.dptNode.x, n.dptNode.y);
            n.dptCtlPrev = map.Map(n.dptCtlPrev.x, n.dptCtlPrev.y);
            n.dptCtlNext = map.Map(n.dptCtlNext.x, n.dptCtlNext.y);
        }
    }
    // The mapping bends control points off their lines: smooth nodes are
    // lined up again.
    for (int p = 0; p < nCount; ++p) {
        tagZPATH* path = ppPaths[p];
        for (int i = 0; i < path->nNodeNo; ++i) {
            tagZNODE& n = path->pNode[i];
            if (n.nNodeType != NODE_SYMMETRIC && n.nNodeType != NODE_SMOOTH)
                continue;
            // Setting the cusp first makes the next call a real change of type. Symmetric nodes
            // come back as smooth, since the mapping need not stretch both control arms alike.
            n.nNodeType = NODE_CUSP;
            zpathChangeNodeType(path, i, NODE_SMOOTH);
        }
    }
    return 1;
}

int zpathDistortTransform(tagZPATH** ppPaths, int nCount, const tagDSXFORM* pDistort) {
    if (!CheckPaths(ppPaths, nCount, kDistortTransform))
        return 0;
    if (!pDistort)
        return XformFail(kDistortTransform, 0);
    CMatrix3 m;
    int place = 0;
    // The matrix depends only on the distortion record, so a quadrilateral that cannot be built is
    // refused while the paths are still untouched.
    if (!DistortMatrix(*pDistort, &m, &place))
        return XformFail(kDistortTransform, place);
    // A perspective turns a cubic into a rational curve, which moved control points only
    // approximate; shorter segments come closer. Straight lines stay straight, so they need no
    // change to curves here.
    if (!zpathAddNodeAtOutBound(ppPaths, nCount, pDistort->rcBound, pDistort->pfnSetFreeNodeNo) ||
        !zpathAddNodeAtT(ppPaths, nCount, 1, pDistort->rcBound, pDistort->pfnSetFreeNodeNo))
        return 0;
    return ApplyMatrixToPaths(ppPaths, nCount, m);
}
