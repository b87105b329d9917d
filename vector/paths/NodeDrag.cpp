/*
 * Moves path nodes and their Bezier controls by an offset, then repairs the alignments that the
 * move disturbed. The path-level functions check the path and indices, look up the neighbours and
 * hand plain node pointers to the node-level functions, which do the geometry. A segment drag
 * becomes two control moves that go through the same AdjustControl as a direct control drag, so
 * the rules of the node types sit in one place. Nodes change in place and no slot is added or
 * reordered, so indices stay valid across a drag.
 */
#include "vector/paths/NodeDrag.h"

#include <algorithm>
#include <cmath>

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/SegmentMath.h"

using namespace pathcore;

namespace {

// Function numbers of this module's records.
enum Function {
    kAdjustNode = 40,
    kAdjustCtlPrev = 41,
    kAdjustCtlNext = 42,
    kAdjustSegment = 43,
    kAdjustSelNodes = 44,
};

// Farthest a segment drag may put a control from its node, per coordinate.
constexpr double kMaxControlOffset = 32000.0;

int ArgFail(int function, int place) {
    return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_EDIT, function, place);
}

void Move(tagDPOINT* p, double dx, double dy) {
    p->x += dx;
    p->y += dy;
}

// Shifting both controls with the node keeps their offsets from it, so lengths and mirroring
// survive; inactive controls are shifted as well.
void MoveWhole(tagZNODE* n, double dx, double dy) {
    Move(&n->dptNode, dx, dy);
    Move(&n->dptCtlPrev, dx, dy);
    Move(&n->dptCtlNext, dx, dy);
}

// Moves control `ctl` of node n by (dx, dy) and keeps the node's other
// control `other` (active when `otherOn`) to the node type's promise. When
// the node is smooth, has only this control and the segment on the other
// side is a line towards `lineTo`, the control slides along that line instead.
int AdjustControl(tagZNODE* n, tagDPOINT* ctl, tagDPOINT* other, bool otherOn, const tagZNODE* lineTo,
                  double dx, double dy) {
    const tagDPOINT N = n->dptNode;
    // The control's offset from the node is projected onto the line's direction. With the node at
    // (10, 0), lineTo at (0, 0) and the control dragged to (20, 7), s is (10 * 10 + 7 * 0) / 100 =
    // 1 and the control lands at (20, 0).
    if (n->nNodeType == NODE_SMOOTH && !otherOn && lineTo) {
        const double ux = N.x - lineTo->dptNode.x, uy = N.y - lineTo->dptNode.y;
        const double len2 = ux * ux + uy * uy;
        // Coinciding nodes give no line to follow and a zero divisor, so the move falls through to
        // the ordinary smooth case.
        if (!IsZero(len2)) {
            const double s = ((ctl->x + dx - N.x) * ux + (ctl->y + dy - N.y) * uy) / len2;
            // A negative s would put the control on the neighbour's side of the node, so the
            // control stays where it was for that step.
            if (s >= 0.0)
                *ctl = tagDPOINT{N.x + s * ux, N.y + s * uy};
            return 1;
        }
    }
    switch (n->nNodeType) {
    case NODE_SYMMETRIC:
        Move(ctl, dx, dy);
        if (otherOn)
            Move(other, -dx, -dy);
        break;
    case NODE_SMOOTH:
        Move(ctl, dx, dy);
        if (otherOn) {
            // Measured after the move, so k gives the other control its old length in the new
            // direction. With the node at the origin, this control now at (3, 4) and the other 10
            // long, k is 2 and the other goes to (-6, -8).
            const double lc = Distance(*ctl, N);
            if (!IsZero(lc)) {
                const double k = Distance(*other, N) / lc;
                *other = tagDPOINT{N.x - (ctl->x - N.x) * k, N.y - (ctl->y - N.y) * k};
            }
        }
        break;
    case NODE_CUSP:
        Move(ctl, dx, dy);
        break;
    default:
        break;
    }
    return 1;
}

bool Exceeds(const tagDPOINT& ctl, const tagDPOINT& node, double dx, double dy) {
    return std::fabs(ctl.x + dx - node.x) > kMaxControlOffset ||
           std::fabs(ctl.y + dy - node.y) > kMaxControlOffset;
}

} // namespace

int znodeAdjustNode(tagZNODE* pPrev, tagZNODE* pNext, tagZNODE* pNode, double dx, double dy) {
    if (!pNode)
        return 1;
    tagZNODE& n = *pNode;
    MoveWhole(&n, dx, dy);
    // A segment is straight when neither end has a control on it. Moving the node swings that
    // line, so both of its ends, where smooth, must turn to match the node's new position.
    if (pNext && !n.bCtlNext && !pNext->bCtlPrev) {
        if (n.nNodeType == NODE_SMOOTH && n.bCtlPrev)
            PointAway(&n.dptCtlPrev, n.dptNode, pNext->dptNode);
        if (pNext->nNodeType == NODE_SMOOTH)
            RealignAway(pNext, n);
    }
    if (pPrev && !pPrev->bCtlNext && !n.bCtlPrev) {
        if (n.nNodeType == NODE_SMOOTH && n.bCtlNext)
            PointAway(&n.dptCtlNext, n.dptNode, pPrev->dptNode);
        if (pPrev->nNodeType == NODE_SMOOTH)
            RealignAway(pPrev, n);
    }
    return 1;
}

int znodeAdjustCtlPrev(tagZNODE* /*pPrev*/, tagZNODE* pNext, tagZNODE* pNode, double dx, double dy) {
    if (!pNode || !pNode->bCtlPrev)
        return 0;
    // This is half of the straightness test; AdjustControl adds the other half, that this node has
    // no control on that side either.
    const tagZNODE* line = (pNext && !pNext->bCtlPrev) ? pNext : nullptr;
    return AdjustControl(pNode, &pNode->dptCtlPrev, &pNode->dptCtlNext, pNode->bCtlNext != 0, line, dx, dy);
}

int znodeAdjustCtlNext(tagZNODE* pPrev, tagZNODE* /*pNext*/, tagZNODE* pNode, double dx, double dy) {
    if (!pNode || !pNode->bCtlNext)
        return 0;
    const tagZNODE* line = (pPrev && !pPrev->bCtlNext) ? pPrev : nullptr;
    return AdjustControl(pNode, &pNode->dptCtlNext, &pNode->dptCtlPrev, pNode->bCtlPrev != 0, line, dx, dy);
}

int znodeAdjustSegment(tagZNODE* pBefore, tagZNODE* pStart, tagZNODE* pEnd, tagZNODE* pAfter, double t,
                       double dx, double dy) {
    if (!pStart || !pEnd)
        return 0;
    // Only a point strictly inside the segment can be dragged; this also keeps
    // a parameter off the segment from turning the damping below into NaN.
    if (!(t > 0.0 && t < 1.0))
        return 0;
    // The point at t moves by (1 - t) (1 - 2t + 2t^2) * 3 times the end
    // control's move when the controls move in the ratio (1 - t) : t.
    double e = 3.0 * (1.0 - 3.0 * t + 4.0 * t * t - 2.0 * t * t * t);
    // At t = 0.5, e is 0.75: a drag of 3 moves each control by 4, and the point follows by 3 *
    // 0.125 * 4 from each, which is 3. Towards t = 1 e shrinks to 0, and d1 below also divides by
    // t.
    if (IsZero(e) || IsZero(t))
        return 0;
    // Close to an end the controls would have to jump far. At t = 0.05 k is 2 and e grows
    // fourfold, so the point follows a quarter of the drag; at t = 0.005 k is 3 and it follows a
    // ninth.
    if (t < 0.1 || 1.0 - t < 0.1) {
        const double k = std::ceil(std::fabs(std::log10(std::min(t, 1.0 - t))));
        e *= k * k;
        if (IsZero(e))
            return 0;
    }
    const double d2x = dx / e, d2y = dy / e;
    const double d1x = (1.0 - t) * dx / (e * t), d1y = (1.0 - t) * dy / (e * t);

    const tagZNODE& s = *pStart;
    const tagZNODE& en = *pEnd;
    // The limits are tested before the first move, so a refusal leaves both nodes as they were.
    if (Exceeds(s.dptCtlNext, s.dptNode, d1x, d1y) || Exceeds(en.dptCtlPrev, en.dptNode, d2x, d2y))
        return 0;
    if (s.nNodeType == NODE_SYMMETRIC && Exceeds(s.dptCtlPrev, s.dptNode, -d1x, -d1y))
        return 0;
    if (en.nNodeType == NODE_SYMMETRIC && Exceeds(en.dptCtlNext, en.dptNode, -d2x, -d2y))
        return 0;

    // The node type rules apply here too, so a control beside a straight neighbour may slide
    // instead of following exactly. An inactive control is refused by its call, and the result
    // stays 1.
    znodeAdjustCtlPrev(pStart, pAfter, pEnd, d2x, d2y);
    znodeAdjustCtlNext(pBefore, pEnd, pStart, d1x, d1y);
    return 1;
}

int zpathAdjustNode(tagZPATH* pPath, int nNode, double dx, double dy) {
    if (!ValidPath(pPath))
        return ArgFail(kAdjustNode, 0);
    if (!ValidNode(pPath, nNode))
        return ArgFail(kAdjustNode, 1);
    znodeAdjustNode(PrevNode(pPath, nNode), NextNode(pPath, nNode), &pPath->pNode[nNode], dx, dy);
    return 1;
}

int zpathAdjustCtlPrev(tagZPATH* pPath, int nNode, double dx, double dy) {
    if (!ValidPath(pPath))
        return ArgFail(kAdjustCtlPrev, 0);
    if (!ValidNode(pPath, nNode))
        return ArgFail(kAdjustCtlPrev, 1);
    znodeAdjustCtlPrev(PrevNode(pPath, nNode), NextNode(pPath, nNode), &pPath->pNode[nNode], dx, dy);
    return 1;
}

int zpathAdjustCtlNext(tagZPATH* pPath, int nNode, double dx, double dy) {
    if (!ValidPath(pPath))
        return ArgFail(kAdjustCtlNext, 0);
    if (!ValidNode(pPath, nNode))
        return ArgFail(kAdjustCtlNext, 1);
    znodeAdjustCtlNext(PrevNode(pPath, nNode), NextNode(pPath, nNode), &pPath->pNode[nNode], dx, dy);
    return 1;
}

int zpathAdjustSegment(tagZPATH* pPath, tagHITINFO* pHit, double dx, double dy) {
    if (!ValidPath(pPath))
        return ArgFail(kAdjustSegment, 0);
    if (!pHit)
        return ArgFail(kAdjustSegment, 1);
    const int start = pHit->nNode, end = pHit->nNextNode;
    if (!ValidNode(pPath, start) || !ValidNode(pPath, end))
        return ArgFail(kAdjustSegment, 2);
    if (!ValidSegment(pPath, start, end))
        return ArgFail(kAdjustSegment, 3);
    znodeAdjustSegment(PrevNode(pPath, start), &pPath->pNode[start], &pPath->pNode[end], NextNode(pPath, end),
                       pHit->dT, dx, dy);
    return 1;
}

int zpathAdjustSelNodes(tagZPATH* pPath, double dx, double dy) {
    if (!ValidPath(pPath))
        return ArgFail(kAdjustSelNodes, 0);
    const int n = pPath->nNodeNo;
    tagZNODE* nodes = pPath->pNode;
    const bool closed = pPath->bClosed != 0;
    int origin = 0; // on a closed path the walk starts at an unselected node
    // Starting at an unselected node keeps a run across the last node and node 0 in one piece.
    // With five nodes and 4 and 0 selected, origin is 1, the run starts at k = 3 and its
    // neighbours are nodes 3 and 1.
    if (closed) {
        origin = -1;
        for (int i = 0; i < n && origin < 0; ++i)
            if (!nodes[i].bSelected)
                origin = i;
        if (origin < 0) { // every node selected: one run without neighbours
            if (n == 1)
                znodeAdjustNode(nullptr, nullptr, &nodes[0], dx, dy);
            else
                for (int i = 0; i < n; ++i)
                    MoveWhole(&nodes[i], dx, dy);
            return 1;
        }
    }
    int k = 0;
    while (k < n) {
        const int i = (origin + k) % n;
        if (!nodes[i].bSelected) {
            ++k;
            continue;
        }
        int len = 0;
        while (k + len < n && nodes[(origin + k + len) % n].bSelected)
            ++len;
        // A run touching the end of an open path gets null on that side. On a closed path k is at
        // least 1 here, because the origin is unselected.
        tagZNODE* prev = (closed || k > 0) ? &nodes[(origin + k - 1 + n) % n] : nullptr;
        tagZNODE* after = (closed || k + len < n) ? &nodes[(origin + k + len) % n] : nullptr;
        // A lone node also realigns its smooth neighbours; a longer run leaves the unselected
        // nodes beside it untouched.
        if (len == 1) {
            znodeAdjustNode(prev, after, &nodes[i], dx, dy);
        } else {
            for (int r = 0; r < len; ++r)
                MoveWhole(&nodes[(origin + k + r) % n], dx, dy);
            tagZNODE& f = nodes[i];
            if (f.nNodeType == NODE_SMOOTH && f.bCtlNext && !f.bCtlPrev && prev && !prev->bCtlNext)
                PointAway(&f.dptCtlNext, f.dptNode, prev->dptNode);
            tagZNODE& l = nodes[(origin + k + len - 1) % n];
            if (l.nNodeType == NODE_SMOOTH && l.bCtlPrev && !l.bCtlNext && after && !after->bCtlPrev)
                PointAway(&l.dptCtlPrev, l.dptNode, after->dptNode);
        }
        k += len;
    }
    return 1;
}
