// The node editor's gestures and edits.

#include "vector/paths/objects/interactive/CzAdjustPath.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "vector/paths/objects/interactive/PathViewInternal.h"

using namespace pathtools;

// Applies node edits to paths and keeps the drawn outline, node handles and control handles in
// step with them. An edit erases what it will change while the old shape is still known, or from
// copies of the old nodes, changes the path, then draws the new shape. Many single-path forms only
// wrap the path in a list and call the list form with path index 0. The three static masks are
// shared by all instances: fnDrawAdjustUI stores in them which control handles it drew, and
// fnClearAdjustUI erases exactly those, so the two must be called in pairs with the same hit.
int CzAdjustPath::m_nCtl = 0;
int CzAdjustPath::m_nCtlS = 0;
int CzAdjustPath::m_nCtlE = 0;

namespace {

// Both axes must be within 1e-6. The drag steps return at once on such an offset, before anything
// is erased.
bool IsStill(const CPointd& offset) {
    return std::fabs(offset.x) <= 1e-6 && std::fabs(offset.y) <= 1e-6;
}

// One axis beyond 1e-6 is enough, the same tolerance as IsStill.
bool Moved(const tagDPOINT& now, const tagDPOINT& before) {
    return std::fabs(now.x - before.x) > 1e-6 || std::fabs(now.y - before.y) > 1e-6;
}

// The segments an edit erases and draws again, each once (on a small
// closed path two neighbours can name the same segment).
class SegmentList {
public:
    // A negative index means there is no neighbour, so callers can pass the result of
    // fnGetPrevNode or fnGetNextNode without testing it at the ends of an open path.
    void Add(int nFrom, int nTo) {
        if (nFrom < 0 || nTo < 0)
            return;
        const std::pair<int, int> s(nFrom, nTo);
        // The pair is ordered: on a closed path of two nodes (0, 1) and (1, 0) are two different
        // segments and both are kept. A repeated pair must go, because under a self-inverse raster
        // operation a second drawing undoes the first.
        if (std::find(m_segments.begin(), m_segments.end(), s) == m_segments.end())
            m_segments.push_back(s);
    }
    // The stored indices are looked up in the path at the time of the call. The same list can
    // serve Clear before an edit and Draw after it only if the edit keeps the node numbering.
    void Clear(CDC* pDC, CzPathView* pView, CzPaths* pPaths, int nPath, BOOL bExclude) const {
        for (const auto& s : m_segments)
            pView->fnClearSegment(pDC, pPaths, nPath, s.first, s.second, bExclude);
    }
    void Draw(CDC* pDC, CzPathView* pView, CzPaths* pPaths, int nPath, BOOL bExclude) const {
        for (const auto& s : m_segments)
            pView->fnDrawSegment(pDC, pPaths, nPath, s.first, s.second, bExclude);
    }

private:
    std::vector<std::pair<int, int>> m_segments;
};

// Raises the memory exception for a null list, so callers can chain a call on the result.
CzPaths* CheckedList(CzPaths* pPaths) {
    if (!pPaths)
        BadAccess();
    return pPaths;
}

// Makes the check of CheckedPath but returns the caller's own non-const pointer, which the edits
// need.
CzPath* CheckedMutablePath(CzPath* pPath) {
    CheckedPath(pPath);
    return pPath;
}

} // namespace

// A null view is accepted here; fnGetPathView raises the memory exception when the view is first
// needed.
CzAdjustPath::CzAdjustPath(CzPathView* pPathView) : m_pPathView(pPathView) {
    m_ldCtl.lopnStyle = PS_DOT;
    m_ldPath.lopnColor = 0x7F7F7F;
}

CzAdjustPath::~CzAdjustPath() = default;

// A style is copied into the view before the view is returned, so it stays in force for later
// drawing until another style is set. With a null style the view keeps its present settings.
CzPathView* CzAdjustPath::fnGetPathView(CLogDraw* pStyle) {
    if (!m_pPathView)
        BadAccess();
    if (pStyle)
        m_pPathView->fnSetLogDraw(*pStyle);
    return m_pPathView;
}

// A null argument is ignored and the present view stays.
void CzAdjustPath::fnSetPathView(CzPathView* pPathView) {
    if (!pPathView)
        return;
    pPathView->fnGetView();
    m_pPathView = pPathView;
}

void CzAdjustPath::fnSetClipRect(const RECT* pRect) {
    fnGetPathView(nullptr)->fnSetClipRect(pRect);
}

CWnd* CzAdjustPath::fnGetView() {
    return fnGetPathView(nullptr)->fnGetView();
}

// Selection feedback

void CzAdjustPath::fnDrawSelectionUI(CDC* pDC, CzPaths* pPaths, const RECT* pClip, BOOL bEnableHit) {
    // Without a clip rectangle the one set earlier on the view stays in force.
    if (pClip)
        fnGetPathView(nullptr)->fnSetClipRect(pClip);
    // Nodes are drawn first and controls second; fnClearSelectionUI takes them off in the opposite
    // order.
    Node()->fnDrawPathNodes(pDC, pPaths, bEnableHit);
    Ctl()->fnDrawPathCtls(pDC, pPaths);
}

void CzAdjustPath::fnDrawSelectionUI(CDC* pDC, CzPath* pPath, const RECT* pClip, BOOL bEnableHit) {
    // The list form does the work on a list that holds just this path, at index 0.
    BorrowedPathList list(pPath);
    fnDrawSelectionUI(pDC, list.Get(), pClip, bEnableHit);
}

void CzAdjustPath::fnClearSelectionUI(CDC* pDC, CzPaths* pPaths, const RECT* pClip, BOOL bDisableHit) {
    if (pClip)
        fnGetPathView(nullptr)->fnSetClipRect(pClip);
    Ctl()->fnClearPathCtls(pDC, pPaths);
    Node()->fnClearPathNodes(pDC, pPaths, bDisableHit);
}

void CzAdjustPath::fnClearSelectionUI(CDC* pDC, CzPath* pPath, const RECT* pClip, BOOL bDisableHit) {
    BorrowedPathList list(pPath);
    fnClearSelectionUI(pDC, list.Get(), pClip, bDisableHit);
}

void CzAdjustPath::fnDrawStdCtl(CDC* pDC, CzPaths* pPaths) {
    Ctl()->fnDrawStdCtl(pDC, pPaths);
}

void CzAdjustPath::fnDrawStdCtl(CDC* pDC, CzPath* pPath) {
    BorrowedPathList list(pPath);
    fnDrawStdCtl(pDC, list.Get());
}

void CzAdjustPath::fnSelectNode(CDC* pDC, CzPaths* pPaths, int nPath, int nNode, BOOL bToggle) {
    // The controls are erased while the old selection still stands, and the standard ones are
    // drawn only once the new selection is in place.
    Ctl()->fnClearPathCtls(pDC, pPaths);
    Node()->fnSelectNode(pDC, pPaths, nPath, nNode, bToggle);
    Ctl()->fnDrawStdCtl(pDC, pPaths);
}

void CzAdjustPath::fnSelectNode(CDC* pDC, CzPath* pPath, int nNode, BOOL bToggle) {
    BorrowedPathList list(pPath);
    fnSelectNode(pDC, list.Get(), 0, nNode, bToggle);
}

void CzAdjustPath::fnSelectNodesByRect(CDC* pDC, CzPaths* pPaths, const CRectd& rc, BOOL bToggle) {
    Ctl()->fnClearPathCtls(pDC, pPaths);
    Node()->fnSelectNodesByRect(pDC, pPaths, rc, bToggle);
    Ctl()->fnDrawStdCtl(pDC, pPaths);
}

void CzAdjustPath::fnSelectNodesByRect(CDC* pDC, CzPath* pPath, const CRectd& rc, BOOL bToggle) {
    BorrowedPathList list(pPath);
    fnSelectNodesByRect(pDC, list.Get(), rc, bToggle);
}

void CzAdjustPath::fnDeselectNode(CDC* pDC, CzPaths* pPaths, int nPath, int nNode) {
    // The selection is tested first because fnSelectNode is called with the toggle flag: on a node
    // that is not selected it would select it.
    if (CheckedPath(CheckedList(pPaths)->fnGetPath(nPath))->fnGetNode(nNode)->bSelected)
        fnSelectNode(pDC, pPaths, nPath, nNode, TRUE);
}

void CzAdjustPath::fnDeselectNode(CDC* pDC, CzPath* pPath, int nNode) {
    BorrowedPathList list(pPath);
    fnDeselectNode(pDC, list.Get(), 0, nNode);
}

void CzAdjustPath::fnDeselectAllNodes(CDC* pDC, CzPaths* pPaths) {
    // Unlike in fnSelectNode, no controls are drawn again afterwards, since no selected node
    // remains.
    Ctl()->fnClearPathCtls(pDC, pPaths);
    Node()->fnDeselectAllNodes(pDC, pPaths);
}

void CzAdjustPath::fnDeselectAllNodes(CDC* pDC, CzPath* pPath) {
    BorrowedPathList list(pPath);
    fnDeselectAllNodes(pDC, list.Get());
}

// Adjustment handles

void CzAdjustPath::fnDrawAdjustUI(CDC* pDC, CzPaths* pPaths, const tagHITINFO& hit) {
    // Reset before anything can return or raise, so that a hit type that draws nothing leaves
    // nothing for fnClearAdjustUI to erase.
    m_nCtl = m_nCtlS = m_nCtlE = 0;
    CzPath* pPath = CheckedMutablePath(CheckedList(pPaths)->fnGetPath(hit.nPath));
    // Leaves out the handles already recorded in the node's hit detail, which a second drawing
    // could wipe out. If the previous control is recorded and both are asked for, only HD_CTLNEXT
    // remains.
    const auto missing = [&](int i, int nBits) { return nBits & ~pPath->fnGetNode(i)->nHitDetail; };
    switch (hit.nHitType) {
    case HIT_SEGMENT:
        // For a segment, S and E stand for its two end nodes, and both controls of each end are
        // asked for.
        m_nCtlS =
            Ctl()->fnDrawCtl(pDC, pPath->fnGetNode(hit.nNode), missing(hit.nNode, HD_CTLPREV | HD_CTLNEXT));
        m_nCtlE = Ctl()->fnDrawCtl(pDC, pPath->fnGetNode(hit.nNextNode),
                                   missing(hit.nNextNode, HD_CTLPREV | HD_CTLNEXT));
        break;
    case HIT_NODE:
    case HIT_CTLNEXT:
    case HIT_CTLPREV: {
        const int h = hit.nNode;
        // For a node or control hit, the node shows both of its controls, while each neighbour
        // shows only the one facing the node: the next control of the previous node and the
        // previous control of the next node.
        m_nCtl = Ctl()->fnDrawCtl(pDC, pPath->fnGetNode(h), missing(h, HD_CTLPREV | HD_CTLNEXT));
        const int p = pPath->fnGetPrevNode(h);
        const int n = pPath->fnGetNextNode(h);
        // On a closed path of two nodes a straight side into a smooth node
        // leaves that node's facing control to the other side.
        const auto straightInto = [&](int from, int to, int node) {
            // Holds only where both neighbours are the same node.
            return p == n && pPath->fnQuerySegmentType(from, to) == SEGMENT_LINE &&
                   pPath->fnGetNode(node)->nNodeType != NODE_CUSP;
        };
        // Example with h = 0 and p = n = 1, node 1 smooth: if side 0 to 1 is a line, node 1's next
        // control is skipped here; if side 1 to 0 is a line, its previous control is skipped
        // below. At an open end the index is -1 and nothing is drawn.
        if (p >= 0 && !straightInto(h, n, n))
            m_nCtlS = Ctl()->fnDrawCtl(pDC, pPath->fnGetNode(p), missing(p, HD_CTLNEXT));
        if (n >= 0 && !straightInto(p, h, p))
            m_nCtlE = Ctl()->fnDrawCtl(pDC, pPath->fnGetNode(n), missing(n, HD_CTLPREV));
        break;
    }
    default:
        break;
    }
}

void CzAdjustPath::fnDrawAdjustUI(CDC* pDC, CzPath* pPath, const tagHITINFO& hit) {
    BorrowedPathList list(pPath);
    // The hit is copied so that the caller's path index stays as it was; in the borrowed list the
    // path has index 0.
    tagHITINFO h = hit;
    h.nPath = 0;
    fnDrawAdjustUI(pDC, list.Get(), h);
}

void CzAdjustPath::fnClearAdjustUI(CDC* pDC, CzPaths* pPaths, const tagHITINFO& hit) {
    // The masks are taken and reset first, so a second call has no handles left to erase, even
    // when the hit type makes this one return early.
    const int nCtl = m_nCtl, nCtlS = m_nCtlS, nCtlE = m_nCtlE;
    m_nCtl = m_nCtlS = m_nCtlE = 0;
    // Relies on the segment, node and control hit types all lying between these two values.
    if (hit.nHitType < HIT_SEGMENT || hit.nHitType > HIT_CTLPREV)
        return;
    CzPath* pPath = CheckedMutablePath(CheckedList(pPaths)->fnGetPath(hit.nPath));
    if (hit.nHitType == HIT_SEGMENT) {
        Ctl()->fnClearCtl(pDC, pPath->fnGetNode(hit.nNode), nCtlS);
        Ctl()->fnClearCtl(pDC, pPath->fnGetNode(hit.nNextNode), nCtlE);
        return;
    }
    const int h = hit.nNode;
    Ctl()->fnClearCtl(pDC, pPath->fnGetNode(h), nCtl);
    // A nonzero mask proves that the neighbour existed when the handles were drawn, so the lookup
    // cannot yield -1 as long as the path has kept its nodes since.
    if (nCtlS)
        Ctl()->fnClearCtl(pDC, pPath->fnGetNode(pPath->fnGetPrevNode(h)), nCtlS);
    if (nCtlE)
        Ctl()->fnClearCtl(pDC, pPath->fnGetNode(pPath->fnGetNextNode(h)), nCtlE);
}

void CzAdjustPath::fnClearAdjustUI(CDC* pDC, CzPath* pPath, const tagHITINFO& hit) {
    BorrowedPathList list(pPath);
    tagHITINFO h = hit;
    h.nPath = 0;
    fnClearAdjustUI(pDC, list.Get(), h);
}

// Drag steps

void CzAdjustPath::fnAdjust(CDC* pDC, CzPaths* pPaths, const tagHITINFO& hit, CPointd offset) {
    // Other hit types are ignored.
    switch (hit.nHitType) {
    case HIT_SEGMENT:
        fnAdjustSegment(pDC, CheckedList(pPaths)->fnGetPath(hit.nPath), hit, offset);
        break;
    case HIT_NODE:
        // A drag on a node moves all selected nodes of all paths; the hit's own path and node
        // index are not used.
        fnAdjustSelNodes(pDC, pPaths, offset);
        break;
    case HIT_CTLNEXT:
    case HIT_CTLPREV:
        fnAdjustCtl(pDC, CheckedList(pPaths)->fnGetPath(hit.nPath), hit, offset);
        break;
    default:
        break;
    }
}

void CzAdjustPath::fnAdjust(CDC* pDC, CzPath* pPath, const tagHITINFO& hit, CPointd offset) {
    BorrowedPathList list(pPath);
    tagHITINFO h = hit;
    h.nPath = 0;
    fnAdjust(pDC, list.Get(), h, offset);
}

void CzAdjustPath::fnAdjustCtl(CDC* pDC, CzPath* pPath, const tagHITINFO& hit, CPointd offset) {
    // Any hit type other than HIT_CTLNEXT is taken as the previous control.
    fnAdjustCtl(pDC, pPath, hit.nNode, offset, hit.nHitType == HIT_CTLNEXT);
}

void CzAdjustPath::fnAdjustCtlPrev(CDC* pDC, CzPath* pPath, int nNode, CPointd offset) {
    fnAdjustCtl(pDC, pPath, nNode, offset, FALSE);
}

void CzAdjustPath::fnAdjustCtlNext(CDC* pDC, CzPath* pPath, int nNode, CPointd offset) {
    fnAdjustCtl(pDC, pPath, nNode, offset, TRUE);
}

void CzAdjustPath::fnAdjustCtl(CDC* pDC, CzPath* pPath, int nNode, CPointd offset, BOOL bNext) {
    if (IsStill(offset))
        return;
    // The edit overwrites the node, so this copy is the only record of the old shape to erase
    // from. Here the path is changed first and the screen afterwards, because only the result
    // shows which parts have to be redrawn.
    const CzNode before = *CheckedMutablePath(pPath)->fnGetNode(nNode);
    if (bNext)
        pPath->fnAdjustCtlNext(nNode, offset);
    else
        pPath->fnAdjustCtlPrev(nNode, offset);
    const CzNode* pNode = pPath->fnGetNode(nNode);
    // Both controls are compared whichever one was dragged, since moving one can turn the other.
    // If only the previous control moved, nBits is HD_CTLPREV, n stays -1 and only the segment
    // from p is redrawn.
    int nBits = 0, p = -1, n = -1;
    if (pNode->bCtlPrev && Moved(pNode->dptCtlPrev, before.dptCtlPrev)) {
        nBits = HD_CTLPREV;
        p = pPath->fnGetPrevNode(nNode);
    }
    if (pNode->bCtlNext && Moved(pNode->dptCtlNext, before.dptCtlNext)) {
        nBits |= HD_CTLNEXT;
        n = pPath->fnGetNextNode(nNode);
    }
    // Nothing has been erased yet, so the screen still matches the path.
    if (!nBits)
        return;
    // A separate copy for the erase call, so that before stays intact for the segments below.
    CzNode erased = before;
    Ctl()->fnClearCtl(pDC, &erased, nBits);
    CzPathView* pOutline = Outline();
    if (p == nNode || n == nNode) {
        // A closed path of one node: its one segment runs from the node to
        // itself.
        pOutline->fnClearSegment(pDC, &before, &before);
        pOutline->fnDrawSegment(pDC, pNode, pNode);
    } else {
        if (p >= 0) {
            // The neighbour itself did not change, so its present node serves for both the old and
            // the new segment.
            pOutline->fnClearSegment(pDC, pPath->fnGetNode(p), &before);
            pOutline->fnDrawSegment(pDC, pPath->fnGetNode(p), pNode);
        }
        if (n >= 0) {
            pOutline->fnClearSegment(pDC, &before, pPath->fnGetNode(n));
            pOutline->fnDrawSegment(pDC, pNode, pPath->fnGetNode(n));
        }
    }
    Ctl()->fnDrawCtl(pDC, pNode, nBits);
}

void CzAdjustPath::fnAdjustSegment(CDC* pDC, CzPath* pPath, const tagHITINFO& hit, CPointd offset) {
    if (IsStill(offset))
        return;
    const int i = hit.nNode, j = hit.nNextNode;
    CheckedMutablePath(pPath);
    // Only a curve between two different nodes can be bent by dragging; a straight segment is left
    // alone.
    if (i == j || pPath->fnQuerySegmentType(i, j) != SEGMENT_CURVE)
        return;
    // Copies of both ends, taken before the edit, from which the old curve and handles are erased.
    const CzNode ci = *pPath->fnGetNode(i);
    const CzNode cj = *pPath->fnGetNode(j);
    pPath->fnAdjustSegment(hit, offset);
    const CzNode* pi = pPath->fnGetNode(i);
    const CzNode* pj = pPath->fnGetNode(j);
    if (*pi == ci && *pj == cj)
        return;
    // The masks start with the handles shown on each end, and the tests below drop those whose
    // control did not move. If both are shown on i and only its next control moved, bi ends as
    // HD_CTLNEXT.
    int bi = pi->nHitDetail & (HD_CTLPREV | HD_CTLNEXT);
    int bj = pj->nHitDetail & (HD_CTLPREV | HD_CTLNEXT);
    int p = -1, n = -1;
    // A moved previous control also reshapes the segment that arrives at i, so its start node is
    // looked up for redrawing.
    if (pi->bCtlPrev && Moved(pi->dptCtlPrev, ci.dptCtlPrev))
        p = pPath->fnGetPrevNode(i);
    else
        bi &= HD_CTLNEXT;
    if (!pi->bCtlNext || !Moved(pi->dptCtlNext, ci.dptCtlNext))
        bi &= ~HD_CTLNEXT;
    if (!pj->bCtlPrev || !Moved(pj->dptCtlPrev, cj.dptCtlPrev))
        bj &= HD_CTLNEXT;
    if (pj->bCtlNext && Moved(pj->dptCtlNext, cj.dptCtlNext)) {
        if (j != p)
            n = pPath->fnGetNextNode(j);
    } else {
        bj &= ~HD_CTLNEXT;
    }
    CzNode ei = ci, ej = cj;
    Ctl()->fnClearCtl(pDC, &ei, bi);
    Ctl()->fnClearCtl(pDC, &ej, bj);
    CzPathView* pOutline = Outline();
    pOutline->fnClearSegment(pDC, &ci, &cj);
    pOutline->fnDrawSegment(pDC, pi, pj);
    if (p >= 0) {
        // On a closed path of two nodes p is j, which the edit may have changed too, so its old
        // shape must come from the copy. Any other p is unchanged.
        pOutline->fnClearSegment(pDC, p == j ? &cj : pPath->fnGetNode(p), &ci);
        pOutline->fnDrawSegment(pDC, pPath->fnGetNode(p), pi);
    }
    if (n >= 0 && n != i && p != j) {
        pOutline->fnClearSegment(pDC, &cj, pPath->fnGetNode(n));
        pOutline->fnDrawSegment(pDC, pj, pPath->fnGetNode(n));
    }
    Ctl()->fnDrawCtl(pDC, pi, bi);
    Ctl()->fnDrawCtl(pDC, pj, bj);
}

void CzAdjustPath::fnAdjustNode(CDC* pDC, CzPath* pPath, int c, CPointd offset) {
    if (IsStill(offset))
        return;
    CheckedMutablePath(pPath)->fnGetNode(c);
    const int d = pPath->fnGetPrevNode(c);
    int e = pPath->fnGetNextNode(c);
    // On a closed path of one node both neighbours are the node itself; dropping e leaves its
    // single segment to be added once, through d.
    if (c == e && d == e)
        e = -1;
    // Moving c turns the control points of a smooth neighbour joined to it
    // by a straight segment, so that neighbour's far segment changes too.
    int f = d >= 0 ? d : c;
    int g = e >= 0 ? e : c;
    // Equal ends mean a closed path of one or two nodes, where there is no segment beyond the
    // neighbours.
    if (f != g) {
        // Example on an open path of nodes 0 to 4 with c = 2: if 1 to 2 is a line and node 1 is
        // smooth, f moves from 1 to 0 and segment (0, 1) is redrawn along with (1, 2).
        if (c != f && pPath->fnQuerySegmentType(f, c) == SEGMENT_LINE &&
            pPath->fnGetNode(f)->nNodeType != NODE_CUSP && pPath->fnGetPrevNode(f) >= 0)
            f = pPath->fnGetPrevNode(f);
        // On a closed path of three nodes f may already have reached g. The far segment is then in
        // the list from the other side, and going further would add nothing.
        if (g != f && c != g && pPath->fnQuerySegmentType(c, g) == SEGMENT_LINE &&
            pPath->fnGetNode(g)->nNodeType != NODE_CUSP && pPath->fnGetNextNode(g) >= 0)
            g = pPath->fnGetNextNode(g);
    }
    SegmentList segments;
    if (d >= 0) {
        segments.Add(d, c);
        if (d != f)
            segments.Add(f, d);
    }
    if (e >= 0) {
        segments.Add(c, e);
        if (g != e)
            segments.Add(e, g);
    }
    BorrowedPathList list(pPath);
    // Everything is erased from the node's old position; after the move the same parts are drawn
    // in the opposite order.
    Ctl()->fnClearCtl(pDC, pPath->fnGetNode(c), HD_CTLPREV | HD_CTLNEXT);
    Node()->fnClearMovingNode(pDC, pPath->fnGetNode(c));
    segments.Clear(pDC, Outline(), list.Get(), 0, TRUE);
    pPath->fnAdjustNode(c, offset);
    segments.Draw(pDC, Outline(), list.Get(), 0, TRUE);
    Node()->fnDrawMovingNode(pDC, pPath->fnGetNode(c));
    Ctl()->fnDrawCtl(pDC, pPath->fnGetNode(c), HD_CTLPREV | HD_CTLNEXT);
}

void CzAdjustPath::fnAdjustSelNodes(CDC* pDC, CzPath* pPath, CPointd offset) {
    if (IsStill(offset))
        return;
    // A single selected node goes through fnAdjustNode, which also follows the effect on smooth
    // neighbours.
    if (CheckedMutablePath(pPath)->fnGetSelNodeNo() == 1) {
        fnAdjustNode(pDC, pPath, pPath->fnGetTopSelNode(), offset);
        return;
    }
    // The walk addresses nodes 1 and last - 1, so it needs at least two nodes.
    if (!pPath->pNode || pPath->fnGetNodeNo() < 2)
        BadAccess();
    const int last = pPath->fnGetNodeNo() - 1;
    const bool bClosed = pPath->fnIsClosed() != 0;
    const auto sel = [&](int i) { return pPath->fnGetNode(i)->bSelected != 0; };
    // Each segment next to a selected node, once, in node order, with the
    // handle of each selected node before (erasing) or after (drawing) its
    // segments.
    const auto walk = [&](bool bDraw) {
        const auto segment = [&](int a, int b) {
            if (bDraw)
                Outline()->fnDrawSegment(pDC, pPath, a, b, FALSE);
            else
                Outline()->fnClearSegment(pDC, pPath, a, b, FALSE);
        };
        const auto handle = [&](int i) {
            if (bDraw)
                Node()->fnDrawMovingNode(pDC, pPath->fnGetNode(i));
            else
                Node()->fnClearMovingNode(pDC, pPath->fnGetNode(i));
        };
        if (sel(0)) {
            if (!bDraw)
                handle(0);
            // Node 0 takes the closing segment as well as the one that leaves it.
            if (bClosed)
                segment(last, 0);
            segment(0, 1);
            if (bDraw)
                handle(0);
        }
        for (int i = 1; i < last; ++i) {
            if (!sel(i))
                continue;
            if (!bDraw)
                handle(i);
            // If the node before is selected, it has already handled this segment as its outgoing
            // one. With nodes 1 and 2 selected out of 0 to 3, node 1 handles (0, 1) and (1, 2),
            // and node 2 only (2, 3).
            if (!sel(i - 1))
                segment(i - 1, i);
            segment(i, i + 1);
            if (bDraw)
                handle(i);
        }
        if (sel(last)) {
            if (!bDraw)
                handle(last);
            if (!sel(last - 1))
                segment(last - 1, last);
            // A selected node 0 has already handled the closing segment.
            if (bClosed && !sel(0))
                segment(last, 0);
            if (bDraw)
                handle(last);
        }
    };
    // Both passes visit the same segments only because the move changes neither the selection nor
    // the number of nodes.
    walk(false);
    pPath->fnAdjustSelNodes(offset);
    walk(true);
}

void CzAdjustPath::fnAdjustSelNodes(CDC* pDC, CzPaths* pPaths, CPointd offset) {
    CheckedList(pPaths);
    // Each path is erased, moved and drawn before the next one; in a path of two or more nodes
    // with none selected, nothing is redrawn.
    for (int i = 0; i < pPaths->fnGetPathNo(); ++i)
        fnAdjustSelNodes(pDC, pPaths->fnGetPath(i), offset);
}

// Edits

void CzAdjustPath::fnAddNode(CDC* pDC, CzPaths* pPaths, const tagHITINFO& hit) {
    // Equal ends name no segment that could be split.
    if (hit.nNode == hit.nNextNode)
        return;
    const int i = hit.nNode, j = hit.nNextNode;
    CzPath* pPath = CheckedMutablePath(CheckedList(pPaths)->fnGetPath(hit.nPath));
    // Both nodes are fetched before anything is erased; the results are not needed here.
    pPath->fnGetNode(i);
    pPath->fnGetNode(j);
    Ctl()->fnClearPathCtls(pDC, pPaths);
    fnDeselectAllNodes(pDC, pPaths);
    Outline()->fnClearSegment(pDC, pPath->fnGetNode(i), pPath->fnGetNode(j));
    if (!pPath->fnAddNode(hit))
        return;
    // The new node gets index i + 1 and later nodes move up by one. Splitting 1 to 2 gives
    // segments 1 to 2 and 2 to 3. Splitting the closing segment 3 to 0 of four nodes puts the new
    // node at 4, and the end stays 0.
    const int jNew = j != 0 ? j + 1 : 0;
    Outline()->fnDrawSegment(pDC, pPath->fnGetNode(i), pPath->fnGetNode(i + 1));
    Outline()->fnDrawSegment(pDC, pPath->fnGetNode(i + 1), pPath->fnGetNode(jNew));
    // All nodes were deselected above, so the new node becomes the only selected one.
    pPath->fnSelectNode(i + 1, FALSE);
    Node()->fnDrawNode(pDC, pPaths, hit.nPath, i + 1);
    fnDrawStdCtl(pDC, pPaths);
}

void CzAdjustPath::fnAddNode(CDC* pDC, CzPath* pPath, const tagHITINFO& hit) {
    BorrowedPathList list(pPath);
    tagHITINFO h = hit;
    h.nPath = 0;
    fnAddNode(pDC, list.Get(), h);
}

void CzAdjustPath::fnSubtractNode(CDC* pDC, CzPaths* pPaths, int nPath, int a) {
    CzPath* pPath = CheckedMutablePath(CheckedList(pPaths)->fnGetPath(nPath));
    pPath->fnGetNode(a);
    int b = pPath->fnGetPrevNode(a);
    int c = pPath->fnGetNextNode(a);
    // On a closed path of one node this also keeps the code below from drawing a joining segment.
    if (a == c && b == c)
        c = -1;
    Ctl()->fnClearPathCtls(pDC, pPaths);
    SegmentList erased;
    erased.Add(b, a);
    erased.Add(a, c);
    // Must come before the removal, which shifts the indices held in the list.
    erased.Clear(pDC, Outline(), pPaths, nPath, TRUE);
    Node()->fnClearNode(pDC, pPaths, nPath, a, TRUE);
    if (!pPath->fnSubtractNode(a))
        return;
    // Only a node with a neighbour on each side leaves a gap to bridge; removing the end of an
    // open path does not.
    if (b >= 0 && c >= 0 && a != b) {
        // A closed path of two nodes shrinks to one node, whose only segment runs from 0 to 0.
        if (b == c)
            b = c = 0;
        // Converts the old neighbour indices to the new numbering. Removing 2 from an open path of
        // five: b = 1, c = 3, so 1 to 2 is drawn. Removing 0 from a closed path of four: b = 3 is
        // cut to 2 and c = 1 becomes 0, which is the new closing segment.
        const int nFrom = std::min(b, pPath->fnGetNodeNo() - 1);
        const int nTo = c != 0 ? c - 1 : 0;
        Outline()->fnDrawSegment(pDC, pPaths, nPath, nFrom, nTo, TRUE);
    }
    fnDrawStdCtl(pDC, pPaths);
}

void CzAdjustPath::fnSubtractNode(CDC* pDC, CzPath* pPath, int nNode) {
    BorrowedPathList list(pPath);
    fnSubtractNode(pDC, list.Get(), 0, nNode);
}

// Used for edits with several selected nodes, where the affected segments are not tracked one by
// one. The erase calls read the shapes from the paths, so all of them must finish before change
// runs.
template <class Change> void CzAdjustPath::RedrawAll(CDC* pDC, CzPaths* pPaths, Change&& change) {
    Ctl()->fnClearPathCtls(pDC, pPaths);
    Node()->fnClearPathNodes(pDC, pPaths, FALSE);
    Outline()->fnClearPaths(pDC, pPaths, FALSE);
    change();
    Outline()->fnDrawPaths(pDC, pPaths, FALSE);
    Node()->fnDrawPathNodes(pDC, pPaths, FALSE);
    fnDrawStdCtl(pDC, pPaths);
}

void CzAdjustPath::fnSubtractSelNodes(CDC* pDC, CzPaths* pPaths) {
    const int nSel = CheckedList(pPaths)->fnGetSelNodeNo();
    if (nSel <= 0)
        return;
    if (nSel == 1) {
        // x is the path index and y the node index. A single node gets the narrower redraw of
        // fnSubtractNode.
        const CPoint sel = pPaths->fnGetExclusiveSelNode();
        fnSubtractNode(pDC, pPaths, sel.x, sel.y);
        return;
    }
    // The change may delete paths that lose all their nodes; the drawing afterwards works on the
    // list that is left.
    RedrawAll(pDC, pPaths, [&] { pPaths->fnSubtractSelNodes(); });
}

void CzAdjustPath::fnSubtractSelNodes(CDC* pDC, CzPath* pPath) {
    BorrowedPathList list(pPath);
    fnSubtractSelNodes(pDC, list.Get());
}

void CzAdjustPath::fnChangeSegmentType(CDC* pDC, CzPaths* pPaths, int nPath, int a, int nType) {
    CzPath* pPath = CheckedMutablePath(CheckedList(pPaths)->fnGetPath(nPath));
    pPath->fnGetNode(a);
    // The segment meant is the one that ends at a, so the first node of an open path has none to
    // change.
    const int c = pPath->fnGetPrevNode(a);
    if (c < 0 || c == a || pPath->fnQuerySegmentType(c, a) == nType)
        return;
    const int d = pPath->fnGetPrevNode(c);
    // On a closed path of two nodes, (d, c) already is the segment leaving a, so there is no
    // further one to add.
    const int e = a == d ? -1 : pPath->fnGetNextNode(a);
    SegmentList segments;
    // The segments on both sides are redrawn too, as the change can alter controls at c and a.
    segments.Add(d, c);
    segments.Add(c, a);
    segments.Add(a, e);
    Ctl()->fnClearPathCtls(pDC, pPaths);
    segments.Clear(pDC, Outline(), pPaths, nPath, TRUE);
    pPath->fnChangeSegmentType(c, a, nType);
    segments.Draw(pDC, Outline(), pPaths, nPath, TRUE);
    fnDrawStdCtl(pDC, pPaths);
}

void CzAdjustPath::fnChangeSegmentType(CDC* pDC, CzPath* pPath, int nNode, int nType) {
    BorrowedPathList list(pPath);
    fnChangeSegmentType(pDC, list.Get(), 0, nNode, nType);
}

void CzAdjustPath::fnChangeNodeType(CDC* pDC, CzPaths* pPaths, int nPath, int a, int nType) {
    CzPath* pPath = CheckedMutablePath(CheckedList(pPaths)->fnGetPath(nPath));
    // A node already of this type causes no redraw.
    if (pPath->fnGetNode(a)->nNodeType == nType)
        return;
    const int c = pPath->fnGetPrevNode(a);
    int d = pPath->fnGetNextNode(a);
    // On a closed path of one node, its segment to itself is already covered by (c, a).
    if (a == d && c == d)
        d = -1;
    SegmentList segments;
    segments.Add(c, a);
    segments.Add(a, d);
    Ctl()->fnClearPathCtls(pDC, pPaths);
    segments.Clear(pDC, Outline(), pPaths, nPath, TRUE);
    pPath->fnChangeNodeType(a, nType);
    segments.Draw(pDC, Outline(), pPaths, nPath, TRUE);
    fnDrawStdCtl(pDC, pPaths);
}

void CzAdjustPath::fnChangeNodeType(CDC* pDC, CzPath* pPath, int nNode, int nType) {
    BorrowedPathList list(pPath);
    fnChangeNodeType(pDC, list.Get(), 0, nNode, nType);
}

void CzAdjustPath::fnChangeSelSegmentType(CDC* pDC, CzPaths* pPaths, int nType) {
    const int nSel = CheckedList(pPaths)->fnGetSelNodeNo();
    if (nSel <= 0)
        return;
    if (nSel == 1) {
        const CPoint sel = pPaths->fnGetExclusiveSelNode();
        // With one node selected, this changes the segment that arrives at it.
        fnChangeSegmentType(pDC, pPaths, sel.x, sel.y, nType);
        return;
    }
    RedrawAll(pDC, pPaths, [&] { pPaths->fnChangeSelSegmentType(nType); });
}

void CzAdjustPath::fnChangeSelSegmentType(CDC* pDC, CzPath* pPath, int nType) {
    BorrowedPathList list(pPath);
    fnChangeSelSegmentType(pDC, list.Get(), nType);
}

void CzAdjustPath::fnChangeSelNodeType(CDC* pDC, CzPaths* pPaths, int nType) {
    const int nSel = CheckedList(pPaths)->fnGetSelNodeNo();
    if (nSel <= 0)
        return;
    // As in the other selection edits, a single node redraws only its own surroundings, while
    // several redraw the whole list.
    if (nSel == 1) {
        const CPoint sel = pPaths->fnGetExclusiveSelNode();
        fnChangeNodeType(pDC, pPaths, sel.x, sel.y, nType);
        return;
    }
    RedrawAll(pDC, pPaths, [&] { pPaths->fnChangeSelNodeType(nType); });
}

void CzAdjustPath::fnChangeSelNodeType(CDC* pDC, CzPath* pPath, int nType) {
    BorrowedPathList list(pPath);
    fnChangeSelNodeType(pDC, list.Get(), nType);
}
