#include "vector/paths/Shapes.h"

#include <cmath>
#include <utility>
#include <vector>

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/NodeEdit.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/SegmentMath.h"

using namespace pathcore;

namespace {

// Function numbers of this module's records.
enum Function {
    kEllipse = 1,
    kPolygon = 2,
    kPolygonByCenter = 3,
    kArc = 4,
    kPie = 5,
};

// The turns the shape tools have always used.
constexpr double kTwoPi = 6.28318530718;
constexpr double kHalfPi = 1.570796326795;

// Control weights of a quarter ellipse: the controls sit 4 (sqrt 2 - 1) / 3
// of the half axis from their node.
const double kW1 = (4.0 * std::sqrt(2.0) - 1.0) / 6.0;
const double kW0 = 1.0 - kW1;

// The smallest concavity that makes a star.
constexpr double kStarConcavity = 1e-6;

int ArgFail(int function, int place) {
    return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_SHAPE, function, place);
}

// A path the constructors can write into: present, with a node array.
bool Writable(const tagZPATH* pPath) {
    return pPath && pPath->pNode && pPath->nNodeNo >= 0;
}

tagZNODE Corner(const tagDPOINT& p) {
    tagZNODE n{};
    n.dptNode = n.dptCtlPrev = n.dptCtlNext = p;
    n.nNodeType = NODE_CUSP;
    return n;
}

// Replaces the path's nodes by the shape's (the room has been checked).
void Store(tagZPATH* pPath, const std::vector<tagZNODE>& nodes, BOOL bClosed) {
    StoreNodes(pPath, nodes.data(), static_cast<int>(nodes.size()), bClosed);
    pPath->bLayer = 0;
}

// The four nodes of the rectangle's ellipse.
void EllipseNodes(const tagDRECT& r, tagZNODE e[4]) {
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double x01 = kW0 * r.left + kW1 * r.right, x10 = kW1 * r.left + kW0 * r.right;
    const double y01 = kW0 * r.top + kW1 * r.bottom, y10 = kW1 * r.top + kW0 * r.bottom;
    const tagDPOINT pts[4][3] = {
        {{cx, r.top}, {x10, r.top}, {x01, r.top}},
        {{r.right, cy}, {r.right, y10}, {r.right, y01}},
        {{cx, r.bottom}, {x01, r.bottom}, {x10, r.bottom}},
        {{r.left, cy}, {r.left, y01}, {r.left, y10}},
    };
    for (int i = 0; i < 4; ++i) {
        e[i] = tagZNODE{};
        e[i].dptNode = pts[i][0];
        e[i].dptCtlPrev = pts[i][1];
        e[i].dptCtlNext = pts[i][2];
        e[i].nNodeType = NODE_SYMMETRIC;
        e[i].bCtlPrev = e[i].bCtlNext = TRUE;
    }
}

// Shape of a polygon or star: N nodes, node k at the angle offset k s from
// corner 0, inner corners (odd k of a star) at q times the radius.
struct Regular {
    int nodes;
    double step;
    double inner;
    bool star;

    double Factor(int k) const { return star && (k % 2) ? inner : 1.0; }
    // The offset of node k counted the short way from node 0, so that node k
    // and node N - k share it and mirror each other.
    int Mirror(int k) const { return k > nodes / 2 ? nodes - k : k; }
    // Node N / 2 of an even count is an outer corner opposite corner 0.
    bool Opposite(int k) const { return nodes % 2 == 0 && k == nodes / 2 && Factor(k) == 1.0; }
};

// Checks the corner count and concavity; the node count when they are good.
bool MakeRegular(int nCorners, double dConcavity, Regular* out) {
    if (!(std::fabs(dConcavity) <= 1.0) || nCorners < 3)
        return false;
    const double a = kTwoPi / nCorners;
    out->star = std::fabs(dConcavity) >= kStarConcavity;
    const long long n = out->star ? 2LL * nCorners : nCorners;
    if (n > 0x7FFFFFFF)
        return false;
    out->nodes = static_cast<int>(n);
    out->step = out->star ? a / 2.0 : a;
    out->inner = (1.0 - dConcavity) * std::cos(a / 2.0);
    return true;
}

// The quarter of the ellipse in whose direction the point lies.
int Quarter(const tagDPOINT& p, const tagDPOINT& c, bool x, bool y) {
    static const int kQuarter[4] = {0, 3, 1, 2};
    const int b = 2 * ((y != (p.y > c.y)) ? 1 : 0) + ((x != (p.x > c.x)) ? 1 : 0);
    return kQuarter[b];
}

// The parameter at which the radial line from the centre through p meets the
// quarter from e0 to e1; false unless it meets it exactly once.
bool RadialParameter(const tagZNODE& e0, const tagZNODE& e1, const tagDPOINT& c, const tagDPOINT& p,
                     double* pT) {
    const tagDBEZIER bz{{e0.dptNode, e0.dptCtlNext, e1.dptCtlPrev, e1.dptNode}};
    double px[4], py[4];
    PowerForm(bz, true, px, py);
    double roots[3];
    if (LineCrossings(px, py, c, p, roots) != 1 || !std::isfinite(roots[0]))
        return false;
    *pT = std::fmin(std::fmax(roots[0], 0.0), 1.0);
    return true;
}

// Builds the arc's nodes; false (with nothing recorded) when a radial line
// does not meet its quarter once.
bool ArcNodes(const tagDRECT& r, const tagDPOINT& start, const tagDPOINT& end, bool ccw,
              std::vector<tagZNODE>* out) {
    const bool x = r.left < r.right, y = r.bottom < r.top;
    const tagDPOINT c{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0};
    tagZNODE e[4];
    EllipseNodes(r, e);
    const int qs = Quarter(start, c, x, y), qe = Quarter(end, c, x, y);
    double ts = 0.0, te = 0.0;
    if (!RadialParameter(e[qs], e[(qs + 1) % 4], c, start, &ts) ||
        !RadialParameter(e[qe], e[(qe + 1) % 4], c, end, &te))
        return false;

    tagZNODE s = e[qs], t = e[qs];
    znodeAddNode(&e[qs], &e[(qs + 1) % 4], &s, ts);
    int n;
    if (qs == qe) {
        if (ts <= te) {
            // The end lies between the start node and the quarter's end.
            const double rest = 1.0 - ts;
            znodeAddNode(&s, &e[(qs + 1) % 4], &t, IsZero(rest) ? 0.0 : (te - ts) / rest);
            n = ccw ? 6 : 2;
        } else {
            znodeAddNode(&e[qs], &s, &t, te / ts);
            n = ccw ? 2 : 6;
        }
    } else {
        znodeAddNode(&e[qe], &e[(qe + 1) % 4], &t, te);
        n = ccw ? ((qs - qe + 4) % 4) + 2 : ((qe - qs + 4) % 4) + 2;
    }

    out->clear();
    out->push_back(s);
    for (int k = 0; k < n - 2; ++k)
        out->push_back(ccw ? e[((qs - k) % 4 + 4) % 4] : e[(qs + 1 + k) % 4]);
    out->push_back(t);
    if (ccw)
        for (tagZNODE& node : *out) {
            std::swap(node.dptCtlPrev, node.dptCtlNext);
            std::swap(node.bCtlPrev, node.bCtlNext);
        }
    return true;
}

} // namespace

int zpathEllipse(tagZPATH* pPath, const tagDRECT* pRect, int nNodeNo) {
    if (!Writable(pPath))
        return ArgFail(kEllipse, 0);
    if (!pRect)
        return ArgFail(kEllipse, 1);
    // The geometry is that of four nodes; any other count would leave slots
    // unwritten or write past the room that was checked.
    if (nNodeNo != 4)
        return ArgFail(kEllipse, 2);
    if (pPath->nFreeNodeNo < 4)
        return ArgFail(kEllipse, 3);
    tagZNODE e[4];
    EllipseNodes(*pRect, e);
    Store(pPath, std::vector<tagZNODE>(e, e + 4), TRUE);
    return 1;
}

int zpathPolygon(tagZPATH* pPath, const tagDRECT* pRect, int nCorners, double dConcavity) {
    if (!Writable(pPath))
        return ArgFail(kPolygon, 0);
    if (!pRect)
        return ArgFail(kPolygon, 1);
    Regular g;
    if (!MakeRegular(nCorners, dConcavity, &g))
        return ArgFail(kPolygon, 2);
    if (pPath->nFreeNodeNo < g.nodes)
        return ArgFail(kPolygon, 3);

    // Fitting: the top corner on the top edge, the lowest corners on the
    // bottom edge, the corner nearest a quarter turn on the side edges.
    const double a = kTwoPi / nCorners;
    const int k = static_cast<int>(std::lround(nCorners * 0.25));
    double c1 = std::cos(k * a + kHalfPi);
    if (c1 + 1.0 < 1e-8)
        c1 = -1.0;
    double s1 = std::sin((nCorners / 2) * a + kHalfPi);
    if (s1 + 1.0 < 1e-8)
        s1 = -1.0;
    const tagDRECT& r = *pRect;
    const double cx = (r.left + r.right) / 2.0;
    const double rx = (r.left - cx) / c1;
    const double ry = (r.bottom - r.top) / (1.0 - s1);
    const double cy = r.top + ry;

    std::vector<tagZNODE> nodes(static_cast<size_t>(g.nodes));
    for (int i = 0; i < g.nodes; ++i) {
        tagDPOINT p;
        if (i == 0) {
            p = {cx, r.top};
        } else if (g.Opposite(i)) {
            p = {2.0 * cx - cx, 2.0 * cy - r.top};
        } else {
            const int j = g.Mirror(i);
            const double theta = kHalfPi - j * g.step;
            const double f = g.Factor(i);
            const double dx = f * rx * std::cos(theta);
            p = {j == i ? cx + dx : cx - dx, cy - f * ry * std::sin(theta)};
        }
        nodes[i] = Corner(p);
    }
    Store(pPath, nodes, TRUE);
    return 1;
}

int zpathPolygonByCenter(tagZPATH* pPath, tagDPOINT dptCenter, tagDPOINT dptCorner, int nCorners,
                         double dConcavity) {
    if (!Writable(pPath))
        return ArgFail(kPolygonByCenter, 0);
    Regular g;
    if (!MakeRegular(nCorners, dConcavity, &g))
        return ArgFail(kPolygonByCenter, 1);
    if (pPath->nFreeNodeNo < g.nodes)
        return ArgFail(kPolygonByCenter, 2);

    const double radius = Distance(dptCorner, dptCenter);
    double phi = std::atan2(dptCenter.y - dptCorner.y, dptCorner.x - dptCenter.x);
    if (phi < 0.0)
        phi += kTwoPi;

    std::vector<tagZNODE> nodes(static_cast<size_t>(g.nodes));
    for (int i = 0; i < g.nodes; ++i) {
        tagDPOINT p;
        if (i == 0) {
            p = dptCorner;
        } else if (g.Opposite(i)) {
            p = {2.0 * dptCenter.x - dptCorner.x, 2.0 * dptCenter.y - dptCorner.y};
        } else {
            const int j = g.Mirror(i);
            const double theta = j == i ? phi - j * g.step : phi + j * g.step;
            const double rr = g.Factor(i) * radius;
            p = {dptCenter.x + rr * std::cos(theta), dptCenter.y - rr * std::sin(theta)};
        }
        nodes[i] = Corner(p);
    }
    Store(pPath, nodes, TRUE);
    return 1;
}

int zpathArc(tagZPATH* pPath, const tagDRECT* pRect, const tagDPOINT* pStart, const tagDPOINT* pEnd,
             int nCounterClockwise) {
    if (!Writable(pPath))
        return ArgFail(kArc, 0);
    if (!pRect)
        return ArgFail(kArc, 1);
    if (!pStart || !pEnd)
        return ArgFail(kArc, 2);
    if (pPath->nFreeNodeNo < 6)
        return ArgFail(kArc, 3);
    std::vector<tagZNODE> nodes;
    if (!ArcNodes(*pRect, *pStart, *pEnd, nCounterClockwise != 0, &nodes))
        return ArgFail(kArc, 4);
    Store(pPath, nodes, FALSE);
    return 1;
}

int zpathPie(tagZPATH* pPath, const tagDRECT* pRect, const tagDPOINT* pStart, const tagDPOINT* pEnd,
             int nCounterClockwise) {
    if (!zpathArc(pPath, pRect, pStart, pEnd, nCounterClockwise))
        return 0;
    if (pPath->nFreeNodeNo < 1)
        return ArgFail(kPie, 0);
    const int n = pPath->nNodeNo;
    tagZNODE& centre = pPath->pNode[n];
    const tagZNODE c = Corner({(pRect->left + pRect->right) / 2.0, (pRect->top + pRect->bottom) / 2.0});
    centre.dptNode = c.dptNode;
    centre.dptCtlPrev = c.dptCtlPrev;
    centre.dptCtlNext = c.dptCtlNext;
    centre.nNodeType = c.nNodeType;
    centre.bCtlPrev = centre.bCtlNext = FALSE;
    pPath->pNode[n - 1].bCtlNext = FALSE;
    pPath->pNode[0].bCtlPrev = FALSE;
    ++pPath->nNodeNo;
    --pPath->nFreeNodeNo;
    pPath->bClosed = TRUE;
    return 1;
}

int zpathChord(tagZPATH* pPath, const tagDRECT* pRect, const tagDPOINT* pStart, const tagDPOINT* pEnd,
               int nCounterClockwise) {
    if (!zpathArc(pPath, pRect, pStart, pEnd, nCounterClockwise))
        return 0;
    pPath->pNode[pPath->nNodeNo - 1].bCtlNext = FALSE;
    pPath->pNode[0].bCtlPrev = FALSE;
    pPath->bClosed = TRUE;
    return 1;
}
