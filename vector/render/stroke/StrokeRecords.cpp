/*
 * Supplies the line geometry for stroking: it turns node pairs into cubics, offsets centre points
 * to both sides, trims neighbouring edges and intersects lines. The functions keep no state and
 * work only through their pointers. Parallelism is judged by a cross product against one absolute
 * tolerance, so long edges must be closer to parallel than short ones to count.
 */
#include "vector/render/stroke/StrokeRecords.h"

#include <cmath>

namespace {

constexpr double kTiny = 1e-8;

// Moves v by 1e-6 towards c.
double Towards(double v, double c) {
    return v > c ? v - 1e-6 : v + 1e-6;
}

// Using floor keeps this right for negative values: -1.5 gives -1.5 + 2 - 0.5 = 0.
bool OnPixelCentre(double v) {
    return std::fabs(v - std::floor(v) - 0.5) < kTiny;
}

double Cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

// Side of point p against the line through a and b: the sign of the cross product.
double SideOf(const tagDPOINT& a, const tagDPOINT& b, const tagDPOINT& p) {
    return Cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y);
}

} // namespace

void GetNodeBezier(const tagZNODE* pStart, const tagZNODE* pEnd, tagDPOINT pBezier[4]) {
    pBezier[0] = pStart->dptNode;
    pBezier[1] = pStart->bCtlNext ? pStart->dptCtlNext : pStart->dptNode;
    pBezier[2] = pEnd->bCtlPrev ? pEnd->dptCtlPrev : pEnd->dptNode;
    pBezier[3] = pEnd->dptNode;
}

// The direction must have a length, since len is a divisor.
void GetOffsetPoints(const tagDPOINT* p, double dx, double dy, double d, tagDPOINT* pA, tagDPOINT* pB) {
    const double len = std::sqrt(dx * dx + dy * dy);
    const double nx = d * -dy / len;
    const double ny = d * dx / len;
    pA->x = p->x + nx;
    pA->y = p->y + ny;
    pB->x = p->x - nx;
    pB->y = p->y - ny;
    // With p.x = 10.5, direction (0, 1) and d = 2, A's x goes from 8.5 to 8.500001 while B's stays
    // 12.5.
    if (std::fabs(dx) < kTiny && OnPixelCentre(p->x))
        pA->x = Towards(pA->x, p->x);
    if (std::fabs(dy) < kTiny && OnPixelCentre(p->y))
        pA->y = Towards(pA->y, p->y);
}

int ClipOffsetEdges(tagDPOINT* pEStart, tagDPOINT* pEEnd, tagDPOINT* pFStart, tagDPOINT* pFEnd) {
    const double ex = pEEnd->x - pEStart->x, ey = pEEnd->y - pEStart->y;
    const double fx = pFEnd->x - pFStart->x, fy = pFEnd->y - pFStart->y;
    const double det = Cross(ex, ey, fx, fy);
    // An edge of zero length also ends here and gives 1, as both products are 0.
    if (std::fabs(det) < kTiny)
        return (ex * fx >= 0 && ey * fy >= 0) ? 1 : 0;
    // No crossing when one edge lies wholly on one side of the other's line.
    const double e0 = SideOf(*pFStart, *pFEnd, *pEStart), e1 = SideOf(*pFStart, *pFEnd, *pEEnd);
    const double f0 = SideOf(*pEStart, *pEEnd, *pFStart), f1 = SideOf(*pEStart, *pEEnd, *pFEnd);
    if ((e0 > 0 && e1 > 0) || (e0 < 0 && e1 < 0) || (f0 > 0 && f1 > 0) || (f0 < 0 && f1 < 0))
        return -1;
    // For E (0,0)-(10,0) and F (8,-2)-(8,6), det is 80 and s is 64 / 80 = 0.8, so both edges meet
    // at (8,0).
    const double s = Cross(pFStart->x - pEStart->x, pFStart->y - pEStart->y, fx, fy) / det;
    const tagDPOINT x{pEStart->x + s * ex, pEStart->y + s * ey};
    *pEEnd = x;
    *pFStart = x;
    return 1;
}

int IntersectLines(const tagDPOINT* p0, const tagDPOINT* p1, const tagDPOINT* q0, const tagDPOINT* q1,
                   double* pS, double* pT) {
    const double rx = p1->x - p0->x, ry = p1->y - p0->y;
    const double qx = q1->x - q0->x, qy = q1->y - q0->y;
    const double det = Cross(rx, ry, qx, qy);
    if (std::fabs(det) < kTiny)
        return 0;
    // Crossing the line equation with one direction cancels that direction's parameter. Neither
    // result is limited to 0..1, so the crossing may lie beyond the given points.
    const double wx = q0->x - p0->x, wy = q0->y - p0->y;
    *pS = Cross(wx, wy, qx, qy) / det;
    *pT = Cross(wx, wy, rx, ry) / det;
    return 1;
}
