/*
 * Changes the structure of a path: the types of nodes and segments, and which nodes it has, within
 * the node array it already owns. The path-level functions check arguments, find neighbours and
 * keep the slot counts, while the node-level functions do the geometry on plain node pointers.
 * Insertion takes a spare slot behind the nodes, splits the segment and retypes its ends. Removal
 * reshapes the neighbours first and closes the gap afterwards, since the reshaping still reads the
 * removed node. The sum of nNodeNo and nFreeNodeNo stays constant, but insertion and removal shift
 * the indices of later nodes.
 */
#include "vector/paths/NodeEdit.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/SegmentMath.h"

using namespace pathcore;

namespace {

// Function numbers of this module's records.
enum Function {
    kQueryConvertable = 20,
    kQuerySegmentType = 21,
    kChangeNodeType = 22,
    kChangeSelNodeType = 23,
    kChangeSegmentType = 24,
    kChangeSelSegmentType = 25,
    kAddNode = 26,
    kSubtractNode = 27,
    kSubtractSelNodes = 28,
};

// The angles of the node conversions, as the editor has always used them.
constexpr double kPi = 3.14159265359;
constexpr double kTwoPi = 6.28318530718;

int ArgFail(int function, int place) {
    return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_EDIT, function, place);
}

bool KnownType(int type) {
    return type == NODE_SYMMETRIC || type == NODE_SMOOTH || type == NODE_CUSP;
}

// Places a control of the node at b opposite the neighbour point a, keeping
// its length; onto b when a and b coincide.
void AlignOpposite(tagDPOINT* ctl, const tagDPOINT& b, const tagDPOINT& a) {
    const double ax = a.x - b.x, ay = a.y - b.y;
    const double len2 = ax * ax + ay * ay;
    if (IsZero(len2)) {
        *ctl = b;
        return;
    }
    const double cx = ctl->x - b.x, cy = ctl->y - b.y;
    // Unused.
    const double k = std::sqrt((cx * cx + cy * cy) / len2);
    *ctl = tagDPOINT{b.x - k * ax, b.y - k * ay};
}

// A cubic whose controls lie at the thirds of a straight line traces exactly that line, so a
// control placed here turns a line into a curve without a visible change. Between 0 and 9 the
// result is 3 from one end and 6 from the other.
tagDPOINT Third(const tagDPOINT& near, const tagDPOINT& far) {
    return tagDPOINT{(2.0 * near.x + far.x) / 3.0, (2.0 * near.y + far.y) / 3.0};
}

// The split shared by both node-level insertions; the types are left to them.
void SplitSegment(tagZNODE* s, tagZNODE* e, tagZNODE* q, double t) {
    tagZNODE made = *q; // q may hold fields the caller keeps
    if (IsCurve(*s, *e)) {
        const tagDBEZIER bz = SegmentBezier(s, e); // sets inactive controls onto their nodes
        // Repeated interpolation cuts the cubic into two that together trace the old curve. For
        // points at 0, 4, 8 and 12 and t = 0.5, q is 2, 6, 10, r is 4, 8 and the new node is at 6.
        // The node lies between r0 and r1 on one line, which is why callers can make it smooth.
        const tagDPOINT q0 = Lerp(bz.dpt[0], bz.dpt[1], t);
        const tagDPOINT q1 = Lerp(bz.dpt[1], bz.dpt[2], t);
        const tagDPOINT q2 = Lerp(bz.dpt[2], bz.dpt[3], t);
        const tagDPOINT r0 = Lerp(q0, q1, t);
        const tagDPOINT r1 = Lerp(q1, q2, t);
        s->dptCtlNext = q0;
        e->dptCtlPrev = q2;
        made.dptNode = Lerp(r0, r1, t);
        made.dptCtlPrev = r0;
        made.dptCtlNext = r1;
        made.bCtlPrev = made.bCtlNext = TRUE;
    } else {
        made.dptNode = Lerp(s->dptNode, e->dptNode, t);
        made.dptCtlPrev = made.dptCtlNext = made.dptNode;
        made.bCtlPrev = made.bCtlNext = FALSE;
    }
    *q = made;
}

// Removes the node slots whose keep flag is false, moving the others down.
void Compact(tagZPATH* path, const std::vector<bool>& keep) {
    // The write index never passes the read index, so nodes are copied down in order without
    // overwriting one still to be read. The freed slots become spare ones at the end.
    int to = 0;
    for (int i = 0; i < path->nNodeNo; ++i)
        if (keep[i])
            path->pNode[to++] = path->pNode[i];
    const int removed = path->nNodeNo - to;
    path->nNodeNo = to;
    path->nFreeNodeNo += removed;
}

} // namespace

int zpathQueryConvertableNodeTypes(tagZPATH* pPath, int nNode) {
    if (!ValidPath(pPath))
        return ArgFail(kQueryConvertable, 0);
    if (!ValidNode(pPath, nNode))
        return ArgFail(kQueryConvertable, 1);
    const tagZNODE& n = pPath->pNode[nNode];
    const bool both = n.bCtlPrev && n.bCtlNext;
    // The result is a set of bits. Bit 1 drops out when a control is missing, matching the refusal
    // of NODE_SYMMETRIC in znodeChangeNodeType, and a cusp without controls is left with 4 alone.
    switch (n.nNodeType) {
    case NODE_SYMMETRIC:
        return 7;
    case NODE_SMOOTH:
        return both ? 7 : 6;
    case NODE_CUSP:
        if (both)
            return 7;
        return (n.bCtlPrev || n.bCtlNext) ? 6 : 4;
    default:
        return 0;
    }
}

int zpathQuerySegmentType(tagZPATH* pPath, int nStart, int nEnd) {
    if (!ValidPath(pPath))
        return ArgFail(kQuerySegmentType, 0);
    if (!ValidSegment(pPath, nStart, nEnd))
        return ArgFail(kQuerySegmentType, 1);
    return IsCurve(pPath->pNode[nStart], pPath->pNode[nEnd]) ? SEGMENT_CURVE : SEGMENT_LINE;
}

int znodeChangeNodeType(tagZNODE* pPrev, tagZNODE* pNext, tagZNODE* pNode, int nType) {
    if (!pNode || !KnownType(nType))
        return 0;
    tagZNODE& n = *pNode;
    const tagDPOINT N = n.dptNode;
    switch (n.nNodeType) {
    case NODE_SMOOTH:
        if (nType == NODE_SYMMETRIC) {
            // Mirroring needs two controls, so a node with fewer is refused unchanged. With
            // control offsets of 6 and -2 along one axis, h is 4 and the controls end at 4 and -4,
            // keeping the average length.
            if (!(n.bCtlPrev && n.bCtlNext))
                return 0;
            // Half the difference of the two control vectors, on both sides.
            const double hx = ((n.dptCtlNext.x - N.x) - (n.dptCtlPrev.x - N.x)) / 2.0;
            const double hy = ((n.dptCtlNext.y - N.y) - (n.dptCtlPrev.y - N.y)) / 2.0;
            n.dptCtlNext = tagDPOINT{N.x + hx, N.y + hy};
            n.dptCtlPrev = tagDPOINT{N.x - hx, N.y - hy};
        }
        n.nNodeType = nType;
        return 1;
    case NODE_CUSP:
        // With one control there is nothing to mirror, so the symmetric type is refused. The
        // remaining control is turned opposite the neighbour on the bare side and keeps its
        // length; at the end of an open path there is no such neighbour and it stays put.
        if (!n.bCtlPrev) {
            if (!n.bCtlNext || nType == NODE_SYMMETRIC)
                return 0;
            if (pPrev)
                AlignOpposite(&n.dptCtlNext, N, pPrev->dptNode);
            n.nNodeType = nType;
            return 1;
        }
        if (!n.bCtlNext) {
            if (nType == NODE_SYMMETRIC)
                return 0;
            if (pNext)
                AlignOpposite(&n.dptCtlPrev, N, pNext->dptNode);
            n.nNodeType = nType;
            return 1;
        }
        if (nType != NODE_CUSP) {
            // Both controls turn onto the mean of their directions.
            double f = std::atan2(n.dptCtlPrev.y - N.y, n.dptCtlPrev.x - N.x);
            double h = std::atan2(n.dptCtlNext.y - N.y, n.dptCtlNext.x - N.x);
            // Both angles are brought into the range from 0 to two pi before averaging. The result
            // a lies a quarter turn from their mean, on the side of the previous control, so both
            // controls turn equally. With f at 180 and h at 90 degrees, a is 225 and the next
            // control goes to 45, a turn of 45 for each.
            if (f < 0.0)
                f += kTwoPi;
            if (h < 0.0)
                h += kTwoPi;
            const double g = Distance(n.dptCtlPrev, N);
            const double l = Distance(n.dptCtlNext, N);
            const double a = f >= h ? (f + h + kPi) / 2.0 : (f + h - kPi) / 2.0;
            // A symmetric node gives both controls the mean length, while a smooth one lets each
            // keep its own.
            if (nType == NODE_SYMMETRIC) {
                const double m = (g + l) / 2.0;
                n.dptCtlPrev = tagDPOINT{N.x + m * std::cos(a), N.y + m * std::sin(a)};
                n.dptCtlNext = tagDPOINT{2.0 * N.x - n.dptCtlPrev.x, 2.0 * N.y - n.dptCtlPrev.y};
            } else {
                n.dptCtlPrev = tagDPOINT{N.x + g * std::cos(a), N.y + g * std::sin(a)};
                n.dptCtlNext = tagDPOINT{N.x + l * std::cos(a + kPi), N.y + l * std::sin(a + kPi)};
            }
        }
        n.nNodeType = nType;
        return 1;
    // A symmetric node arrives here: its mirrored controls already satisfy the other types, so
    // changing the type is enough.
    default:
        n.nNodeType = nType;
        return 1;
    }
}

int zpathChangeNodeType(tagZPATH* pPath, int nNode, int nType) {
    if (!ValidPath(pPath))
        return ArgFail(kChangeNodeType, 0);
    if (!ValidNode(pPath, nNode))
        return ArgFail(kChangeNodeType, 1);
    return znodeChangeNodeType(PrevNode(pPath, nNode), NextNode(pPath, nNode), &pPath->pNode[nNode], nType);
}

int zpathChangeSelNodeType(tagZPATH* pPath, int nType) {
    if (!ValidPath(pPath))
        return ArgFail(kChangeSelNodeType, 0);
    for (int i = 0; i < pPath->nNodeNo; ++i) {
        if (pPath->pNode[i].bSelected != 1)
            continue;
        // The walk stops at the first refusal, and nodes changed before it keep their new type.
        if (!znodeChangeNodeType(PrevNode(pPath, i), NextNode(pPath, i), &pPath->pNode[i], nType))
            return ArgFail(kChangeSelNodeType, 1);
    }
    return 1;
}

int znodeChangeSegmentType(tagZNODE* pStart, tagZNODE* pEnd, int nType) {
    if (!pStart || !pEnd)
        return 1;
    tagZNODE& s = *pStart;
    tagZNODE& e = *pEnd;
    const bool curve = IsCurve(s, e);
    if (curve && nType == SEGMENT_LINE) {
        // Each end keeps its other control in line with the new straight segment.
        const tagDPOINT S = s.dptNode, E = e.dptNode;
        // A straight segment leaves this node at most its other control, so it cannot stay
        // symmetric: it becomes smooth if that control is active and a cusp if not. An existing
        // cusp keeps its control's direction.
        if (s.nNodeType != NODE_CUSP) {
            s.nNodeType = s.bCtlPrev ? NODE_SMOOTH : NODE_CUSP;
            PointAway(&s.dptCtlPrev, S, E);
        }
        s.bCtlNext = FALSE;
        s.dptCtlNext = S;
        if (e.nNodeType != NODE_CUSP) {
            e.nNodeType = e.bCtlNext ? NODE_SMOOTH : NODE_CUSP;
            PointAway(&e.dptCtlNext, E, S);
        }
        e.bCtlPrev = FALSE;
        e.dptCtlPrev = E;
    } else if (!curve && nType == SEGMENT_CURVE) {
        const tagDPOINT S = s.dptNode, E = e.dptNode;
        // The thirds keep the drawn shape, and the node types are not touched.
        s.dptCtlNext = Third(S, E);
        s.bCtlNext = TRUE;
        e.dptCtlPrev = Third(E, S);
        e.bCtlPrev = TRUE;
    }
    return 1;
}

int zpathChangeSegmentType(tagZPATH* pPath, int nStart, int nEnd, int nType) {
    if (!ValidPath(pPath))
        return ArgFail(kChangeSegmentType, 0);
    if (!ValidSegment(pPath, nStart, nEnd))
        return ArgFail(kChangeSegmentType, 1);
    return znodeChangeSegmentType(&pPath->pNode[nStart], &pPath->pNode[nEnd], nType);
}

int zpathChangeSelSegmentType(tagZPATH* pPath, int nType) {
    if (!ValidPath(pPath))
        return ArgFail(kChangeSelSegmentType, 0);
    const int n = pPath->nNodeNo;
    for (int i = 0; i < n; ++i) {
        if (i == n - 1 && !pPath->bClosed)
            break; // the last node of an open path starts no segment
        tagZNODE* end = &pPath->pNode[(i + 1) % n];
        // A segment is chosen by its end node. Selecting node 0 therefore picks the closing
        // segment of a closed path and nothing on an open one.
        if (end->bSelected == 1)
            znodeChangeSegmentType(&pPath->pNode[i], end, nType);
    }
    return 1;
}

int znodeAddNode(tagZNODE* pStart, tagZNODE* pEnd, tagZNODE* pNew, double t) {
    if (!pStart || !pEnd || !pNew || IsLess(t, 0.0) || IsGreat(t, 1.0))
        return 0;
    SplitSegment(pStart, pEnd, pNew, t);
    // The split shortens the control on this side but not its partner, so the two no longer mirror
    // each other; their directions still agree, which is what smooth requires.
    if (pStart->bCtlNext && pStart->nNodeType == NODE_SYMMETRIC)
        pStart->nNodeType = NODE_SMOOTH;
    if (pEnd->bCtlPrev && pEnd->nNodeType == NODE_SYMMETRIC)
        pEnd->nNodeType = NODE_SMOOTH;
    pNew->nNodeType = (pStart->bCtlNext || pEnd->bCtlPrev) ? NODE_SMOOTH : NODE_CUSP;
    pNew->bSelected = FALSE;
    return 1;
}

int znodeAddNodeEx(tagZNODE* pStart, tagZNODE* pEnd, tagZNODE* pNew, double t) {
    if (!pStart || !pEnd || !pNew || IsLess(t, 0.0) || IsGreat(t, 1.0))
        return 0;
    const bool curve = IsCurve(*pStart, *pEnd);
    SplitSegment(pStart, pEnd, pNew, t);
    // On a line the caller's node type is kept, and bSelected is left to the caller in both cases,
    // unlike in znodeAddNode.
    if (!curve)
        return 1;
    if (pStart->bCtlNext && pStart->nNodeType == NODE_SYMMETRIC)
        pStart->nNodeType = NODE_SMOOTH;
    if (pEnd->bCtlPrev && pEnd->nNodeType == NODE_SYMMETRIC)
        pEnd->nNodeType = NODE_SMOOTH;
    pNew->nNodeType = NODE_SMOOTH;
    return 1;
}

int zpathAddNode(tagZPATH* pPath, tagHITINFO* pHit) {
    if (!ValidPath(pPath))
        return ArgFail(kAddNode, 0);
    if (!pHit)
        return ArgFail(kAddNode, 1);
    // The node array is not grown here, so the caller must have provided a spare slot.
    if (pPath->nFreeNodeNo <= 0)
        return ArgFail(kAddNode, 2);
    int start = pHit->nNode, end = pHit->nNextNode;
    if (!ValidNode(pPath, start) || !ValidNode(pPath, end))
        return ArgFail(kAddNode, 3);
    if (!ValidSegment(pPath, start, end))
        return ArgFail(kAddNode, 4);
    // A parameter off the segment would leave a spare slot's contents in the path.
    if (IsLess(pHit->dT, 0.0) || IsGreat(pHit->dT, 1.0))
        return ArgFail(kAddNode, 5);
    const int n = pPath->nNodeNo;
    int slot;
    // With four nodes and the segment 1-2, nodes 2 and 3 move to slots 3 and 4, the new node takes
    // slot 2 and the segment's end is now found at 3.
    if (end == start + 1) {
        std::memmove(&pPath->pNode[end + 1], &pPath->pNode[end], sizeof(tagZNODE) * (n - end));
        slot = end;
        ++end;
    } else {
        slot = n; // the closing segment: the new node follows the last one
    }
    ++pPath->nNodeNo;
    --pPath->nFreeNodeNo;
    return znodeAddNode(&pPath->pNode[start], &pPath->pNode[end], &pPath->pNode[slot], pHit->dT);
}

// Prepares the neighbours for the loss of pNode, which itself stays in place; the caller removes
// it afterwards. The neighbours' existing controls are kept where they are active, so the joined
// segment need not follow the old outline.
int znodeSubtractNode(tagZNODE* pPrev, tagZNODE* pNext, tagZNODE* pNode) {
    if (!pNode)
        return 1;
    const tagZNODE& x = *pNode;
    if (pPrev && pNext) {
        tagZNODE& p = *pPrev;
        tagZNODE& n = *pNext;
        if (x.bCtlPrev) {
            // A curve came in and a line went out, so the next node gets a control on that line to
            // give the joined curve a handle at this end.
            if (!x.bCtlNext && !n.bCtlPrev) {
                n.bCtlPrev = TRUE;
                n.dptCtlPrev = Third(n.dptNode, x.dptNode);
            }
        } else if (x.bCtlNext) {
            if (!p.bCtlNext) {
                p.bCtlNext = TRUE;
                p.dptCtlNext = Third(p.dptNode, x.dptNode);
            }
        } else if (!p.bCtlNext && !n.bCtlPrev) {
            // Two lines merge into one with a new direction, which a smooth node's remaining
            // control would no longer match, so both ends become cusps.
            p.nNodeType = NODE_CUSP;
            n.nNodeType = NODE_CUSP;
        } else if (!p.bCtlNext && n.bCtlPrev) {
            // The line beside p is gone, so its remaining control is realigned to the node that
            // now follows it.
            if (p.nNodeType == NODE_SMOOTH)
                RealignAway(&p, n);
        } else if (p.bCtlNext && !n.bCtlPrev) {
            if (n.nNodeType == NODE_SMOOTH)
                RealignAway(&n, p);
        }
    } else if (pPrev) {
        // The removed node ended an open path, so the control towards it has no segment left and
        // is folded onto its node.
        pPrev->bCtlNext = FALSE;
        pPrev->dptCtlNext = pPrev->dptNode;
    } else if (pNext) {
        pNext->bCtlPrev = FALSE;
        pNext->dptCtlPrev = pNext->dptNode;
    }
    return 1;
}

int zpathSubtractNode(tagZPATH* pPath, int nNode) {
    if (!ValidPath(pPath))
        return ArgFail(kSubtractNode, 0);
    if (!ValidNode(pPath, nNode))
        return ArgFail(kSubtractNode, 1);
    znodeSubtractNode(PrevNode(pPath, nNode), NextNode(pPath, nNode), &pPath->pNode[nNode]);
    const int n = pPath->nNodeNo;
    // This must follow the reshaping, because the neighbour pointers refer to the old slots.
    // Removing the last node moves zero bytes.
    std::memmove(&pPath->pNode[nNode], &pPath->pNode[nNode + 1], sizeof(tagZNODE) * (n - nNode - 1));
    --pPath->nNodeNo;
    ++pPath->nFreeNodeNo;
    return 1;
}

int zpathSubtractSelNodes(tagZPATH* pPath) {
    if (!ValidPath(pPath))
        return ArgFail(kSubtractSelNodes, 0);
    const int n = pPath->nNodeNo;
    tagZNODE* nodes = pPath->pNode;
    std::vector<bool> keep(n);
    int first = -1; // an unselected node to start the walk from
    for (int i = 0; i < n; ++i) {
        keep[i] = !nodes[i].bSelected;
        if (keep[i] && first < 0)
            first = i;
    }
    if (first < 0) { // everything selected: nothing is left to reshape
        Compact(pPath, keep);
        return 1;
    }
    // Walk the nodes once, from an unselected node on a closed path (so that
    // a run through the last node and node 0 is one run) and from node 0 on
    // an open one, removing each run of selected nodes in order.
    const bool closed = pPath->bClosed != 0;
    const int origin = closed ? first : 0;
    int k = 0;
    while (k < n) {
        const int i = (origin + k) % n;
        if (keep[i]) {
            ++k;
            continue;
        }
        int len = 0;
        while (k + len < n && !keep[(origin + k + len) % n])
            ++len;
        tagZNODE* prev = nullptr;
        if (closed || k > 0)
            prev = &nodes[(origin + k - 1 + n) % n];
        tagZNODE* after = nullptr;
        if (closed || k + len < n)
            after = &nodes[(origin + k + len) % n];
        // prev stays fixed while next advances, so the run is removed as if node by node: with 1
        // and 2 selected on an open path, the calls join 0 to 2 and then 0 to 3. A control given
        // to a selected next node is read again when its own turn comes.
        for (int r = 0; r < len; ++r) {
            tagZNODE* x = &nodes[(origin + k + r) % n];
            tagZNODE* next = r + 1 < len ? &nodes[(origin + k + r + 1) % n] : after;
            znodeSubtractNode(prev, next, x);
        }
        k += len;
    }
    // Slots are moved only now, so the indices and pointers used in the walk stayed valid.
    Compact(pPath, keep);
    return 1;
}
