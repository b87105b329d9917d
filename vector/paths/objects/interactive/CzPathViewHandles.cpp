// The drawer's node handles, selection and control handles.

#include <algorithm>

#include "vector/paths/objects/interactive/ClientMapping.h"
#include "vector/paths/objects/interactive/CzPathView.h"
#include "vector/paths/objects/interactive/DrawScope.h"
#include "vector/paths/objects/interactive/PathViewInternal.h"

using namespace pathtools;

namespace {

// The clip rectangle as a further limit of whatever region the caller
// selected, removed with every region when the scope ends.
class ClipRectScope {
public:
    // A null pClip leaves m_pDC null, so neither end of the scope touches the context and the
    // caller's region stays selected.
    ClipRectScope(CDC* pDC, const RECT* pClip) : m_pDC(pClip ? pDC : nullptr) {
        if (m_pDC)
            m_pDC->IntersectClipRect(pClip);
    }
    ClipRectScope(const ClipRectScope&) = delete;
    ClipRectScope& operator=(const ClipRectScope&) = delete;
    ~ClipRectScope() {
        if (m_pDC)
            m_pDC->SelectClipRgn(nullptr);
    }

private:
    CDC* m_pDC;
};

} // namespace

// Squares

void CzPathView::fnFillNode(CDC* pDC, const CRect& rc) {
    // An empty square would give a pen of width zero, which GDI draws one pixel wide, so it is
    // dropped here.
    if (rc.IsRectEmpty())
        return;
    // The pen is as wide as the square and PS_INSIDEFRAME keeps the stroke within it, so the
    // outline alone fills the square; the brush is hollow. A 7 pixel square gets a 7 pixel pen.
    const LOGPEN frame = {PS_INSIDEFRAME, {rc.Width(), 0}, m_logDraw.lopnColor};
    PenScope pen(pDC, frame, m_logDraw.nRop2, true);
    if (pen.Ok())
        pDC->Rectangle(&rc);
}

void CzPathView::fnFrameNode(CDC* pDC, const CRect& rc) {
    if (rc.IsRectEmpty())
        return;
    const LOGPEN frame = {PS_INSIDEFRAME, {rc.Width(), 0}, m_logDraw.lopnColor};
    PenScope pen(pDC, frame, m_logDraw.nRop2, true);
    if (!pen.Ok())
        return;
    // Fills the whole square, then fills the inside again. Under a self-inverse raster operation
    // the second fill gives the inside back and leaves a ring: a 7 pixel square with lopnWidth (1,
    // 1) fills 7x7, then undoes the middle 5x5. The y width, which GDI ignores for pens, sets the
    // thickness of the top and bottom here. A square too small to have an inside stays solid.
    pDC->Rectangle(&rc);
    CRect inner = rc;
    inner.DeflateRect(m_logDraw.lopnWidth.x, m_logDraw.lopnWidth.y);
    if (!inner.IsRectEmpty())
        pDC->Rectangle(&inner);
}

// Node handles

void CzPathView::DrawHandle(CDC* pDC, const CzNode* pNode) {
    // Selected handles are solid and others hollow. fnChangeSel relies on the two differing only
    // inside the border, so a change to either shape must be matched there.
    if (pNode->bSelected)
        fnFillNode(pDC, fnGetNodeRect(pNode));
    else
        fnFrameNode(pDC, fnGetNodeRect(pNode));
}

void CzPathView::fnDrawNode(CDC* pDC, const CzNode* pNode) {
    // Tested before the handle bit is set, so a pen that cannot be made leaves the node unmarked
    // as well as undrawn.
    if (!CanMakePen(*m_logDraw.fnGetLogPen()))
        return;
    // The bit is set before the position and clip tests, so a node outside the clip rectangle
    // still counts as shown. fnDrawPathNodes and fnClearPathNodes pick their nodes by this bit.
    Writable(pNode)->fnSetHitDetail(HD_NODE);
    if (!IsFinite(CPointd(pNode->dptNode) + m_ptOffset))
        return;
    CRect rc = fnGetNodeRect(pNode);
    // IntersectRect also trims rc, so only the part within the clip rectangle is passed to
    // fnDisplay below.
    if (m_bClip && !rc.IntersectRect(&rc, &m_rcClip))
        return;
    ClipRectScope clip(pDC, m_bClip ? &m_rcClip : nullptr);
    fnDisplay(pDC, &rc, FALSE);
    PenScope pen(pDC, *m_logDraw.fnGetLogPen(), m_logDraw.nRop2);
    DrawHandle(pDC, pNode);
}

void CzPathView::fnClearNode(CDC* pDC, const CzNode* pNode, BOOL bQueue) {
    // The bit goes first, even when nothing of the handle can be seen. The handle is then removed
    // through fnDisplay rather than by drawing it a second time, so this does not depend on the
    // raster operation.
    Writable(pNode)->nHitDetail &= ~HD_NODE;
    if (!IsFinite(CPointd(pNode->dptNode) + m_ptOffset))
        return;
    CRect rc = fnGetNodeRect(pNode);
    if (m_bClip && !rc.IntersectRect(&rc, &m_rcClip))
        return;
    fnDisplay(pDC, &rc, bQueue);
}

// Draws the handle without calling fnDisplay first, unlike fnDrawNode. It serves both the drawing
// and the erasing of a dragged node, so it must not change any state of the node.
void CzPathView::MovingHandle(CDC* pDC, const CzNode* pNode) {
    if (!IsFinite(CPointd(pNode->dptNode) + m_ptOffset))
        return;
    if (m_bClip && !Meets(fnGetNodeRect(pNode), CRect(m_rcClip)))
        return;
    ClipRectScope clip(pDC, m_bClip ? &m_rcClip : nullptr);
    PenScope pen(pDC, *m_logDraw.fnGetLogPen(), m_logDraw.nRop2);
    DrawHandle(pDC, pNode);
}

void CzPathView::fnDrawMovingNode(CDC* pDC, const CzNode* pNode) {
    // Checked first because the handle bit is written through this pointer before anything is
    // drawn.
    if (!pNode)
        BadAccess();
    if (!CanMakePen(*m_logDraw.fnGetLogPen()))
        return;
    Writable(pNode)->fnSetHitDetail(HD_NODE);
    MovingHandle(pDC, pNode);
}

void CzPathView::fnClearMovingNode(CDC* pDC, const CzNode* pNode) {
    if (!pNode)
        BadAccess();
    if (!CanMakePen(*m_logDraw.fnGetLogPen()))
        return;
    // Erases by drawing the same handle again, which works only with a self-inverse raster
    // operation and while the node still has the position and selection it was drawn with. Call
    // this before moving the node, then fnDrawMovingNode after.
    MovingHandle(pDC, pNode);
    Writable(pNode)->nHitDetail &= ~HD_NODE;
}

void CzPathView::fnChangeSel(CDC* pDC, const CzNode* pNode) {
    if (!IsFinite(CPointd(pNode->dptNode) + m_ptOffset) || !CanMakePen(*m_logDraw.fnGetLogPen()))
        return;
    // Expects bSelected to hold the new state already. Only the inside of the handle is touched,
    // since the border looks the same in both states.
    CRect inner = fnGetNodeRect(pNode);
    fnExcludeNodeBorder(&inner);
    if (m_bClip && !Meets(inner, CRect(m_rcClip)))
        return;
    // With a self-inverse operation one more fill turns hollow into solid or solid into hollow, so
    // the direction does not matter. Otherwise selecting paints the inside and deselecting has
    // fnDisplay bring back what lies under it.
    if (m_logDraw.fnIsSelfInverse() || pNode->bSelected)
        fnFillNode(pDC, inner);
    else
        fnDisplay(pDC, &inner, FALSE);
}

void CzPathView::fnDrawNode(CDC* pDC, const CzPath* pPath, int nNode) {
    CRgn rgn;
    // Without a region the handle bit is not set either, because that happens in the node overload
    // called below.
    if (!fnGetNodeClipRgn(pPath, nNode, FALSE, &rgn))
        return;
    // The node overload narrows this region by m_rcClip and its scope then removes both. The
    // second removal when this scope ends changes nothing.
    ClipScope clip(pDC, &rgn);
    fnDrawNode(pDC, pPath->fnGetNode(nNode));
}

void CzPathView::fnDrawNode(CDC* pDC, const CzPaths* pPaths, int nPath, int nNode) {
    CRgn rgn;
    if (!fnGetNodeClipRgn(pPaths, nPath, nNode, FALSE, &rgn))
        return;
    ClipScope clip(pDC, &rgn);
    fnDrawNode(pDC, pPaths->fnGetPath(nPath)->fnGetNode(nNode));
}

void CzPathView::fnClearNode(CDC* pDC, const CzPath* pPath, int nNode, BOOL bQueue) {
    CRgn rgn;
    // On failure the node keeps its HD_NODE bit, so it still counts as shown.
    if (!fnGetNodeClipRgn(pPath, nNode, FALSE, &rgn))
        return;
    ClipScope clip(pDC, &rgn);
    fnClearNode(pDC, pPath->fnGetNode(nNode), bQueue);
}

void CzPathView::fnClearNode(CDC* pDC, const CzPaths* pPaths, int nPath, int nNode, BOOL bQueue) {
    CRgn rgn;
    if (!fnGetNodeClipRgn(pPaths, nPath, nNode, FALSE, &rgn))
        return;
    ClipScope clip(pDC, &rgn);
    fnClearNode(pDC, pPaths->fnGetPath(nPath)->fnGetNode(nNode), bQueue);
}

void CzPathView::fnDrawPathNodes(CDC* pDC, CzPath* pPath, BOOL bEnableHit) {
    CheckedPath(pPath);
    // Must come before the loop, which draws only nodes that carry HD_NODE. With bEnableHit FALSE
    // this redraws the handles already marked and adds none.
    if (bEnableHit)
        pPath->fnEnableHitDetail(m_logDraw.nNodeSize, m_logDraw.nCtlSize);
    for (int i = 0; i < pPath->fnGetNodeNo(); ++i) {
        const CzNode* pNode = pPath->fnGetNode(i);
        if (pNode->nHitDetail & HD_NODE)
            fnDrawNode(pDC, pNode);
    }
}

void CzPathView::fnDrawPathNodes(CDC* pDC, CzPaths* pPaths, BOOL bEnableHit) {
    if (!pPaths)
        BadAccess();
    for (int i = 0; i < pPaths->fnGetPathNo(); ++i)
        fnDrawPathNodes(pDC, pPaths->fnGetPath(i), bEnableHit);
}

void CzPathView::fnClearPathNodes(CDC* pDC, CzPath* pPath, BOOL bDisableHit) {
    CheckedPath(pPath);
    for (int i = 0; i < pPath->fnGetNodeNo(); ++i) {
        const CzNode* pNode = pPath->fnGetNode(i);
        if (pNode->nHitDetail & HD_NODE)
            fnClearNode(pDC, pNode, TRUE);
    }
    // Done after the loop, which needs the bits to know which handles to clear.
    if (bDisableHit)
        pPath->fnDisableHitDetail();
}

void CzPathView::fnClearPathNodes(CDC* pDC, CzPaths* pPaths, BOOL bDisableHit) {
    if (!pPaths)
        BadAccess();
    for (int i = 0; i < pPaths->fnGetPathNo(); ++i)
        fnClearPathNodes(pDC, pPaths->fnGetPath(i), bDisableHit);
}

// Selection

void CzPathView::fnSelectNode(CDC* pDC, CzPaths* pPaths, int nPath, int nNode, BOOL bToggle) {
    if (!pPaths)
        BadAccess();
    CzPath* pPath = pPaths->fnGetPath(nPath);
    // The state is read before the change and compared after it. Selecting a node that is already
    // selected must not reach fnChangeSel, where a self-inverse fill would turn its solid handle
    // hollow again.
    const BOOL bWas = CheckedPath(pPath)->fnGetNode(nNode)->bSelected;
    pPath->fnSelectNode(nNode, bToggle);
    const CzNode* pNode = pPath->fnGetNode(nNode);
    if (pNode->bSelected == bWas)
        return;
    CRgn rgn;
    // The selection has already changed by now; without a region only the drawing is skipped.
    if (!fnGetNodeClipRgn(pPaths, nPath, nNode, TRUE, &rgn))
        return;
    ClipScope clip(pDC, &rgn);
    fnChangeSel(pDC, pNode);
}

void CzPathView::fnSelectNode(CDC* pDC, CzPath* pPath, int nNode, BOOL bToggle) {
    // The single path is the list's only entry, hence path index 0 here and in the other
    // single-path overloads.
    BorrowedPathList list(pPath);
    fnSelectNode(pDC, list.Get(), 0, nNode, bToggle);
}

void CzPathView::fnDeselectNode(CDC* pDC, CzPaths* pPaths, int nPath, int nNode) {
    if (!pPaths)
        BadAccess();
    // Deselecting is a toggle, so it must be limited to selected nodes; an unselected one would
    // become selected.
    if (CheckedPath(pPaths->fnGetPath(nPath))->fnGetNode(nNode)->bSelected)
        fnSelectNode(pDC, pPaths, nPath, nNode, TRUE);
}

void CzPathView::fnDeselectNode(CDC* pDC, CzPath* pPath, int nNode) {
    BorrowedPathList list(pPath);
    fnDeselectNode(pDC, list.Get(), 0, nNode);
}

void CzPathView::fnSelectAllNodes(CDC* pDC, CzPaths* pPaths) {
    if (!pPaths)
        BadAccess();
    for (int p = pPaths->fnGetPathNo() - 1; p >= 0; --p) {
        const CzPath* pPath = CheckedPath(pPaths->fnGetPath(p));
        // Skips paths with nothing left to select, which includes paths without nodes.
        if (pPath->fnGetSelNodeNo() == pPath->fnGetNodeNo())
            continue;
        for (int n = pPath->fnGetNodeNo() - 1; n >= 0; --n)
            fnSelectNode(pDC, pPaths, p, n, FALSE);
    }
}

void CzPathView::fnSelectAllNodes(CDC* pDC, CzPath* pPath) {
    BorrowedPathList list(pPath);
    fnSelectAllNodes(pDC, list.Get());
}

void CzPathView::fnDeselectAllNodes(CDC* pDC, CzPaths* pPaths) {
    if (!pPaths)
        BadAccess();
    for (int p = pPaths->fnGetPathNo() - 1; p >= 0; --p) {
        const CzPath* pPath = CheckedPath(pPaths->fnGetPath(p));
        if (pPath->fnGetSelNodeNo() <= 0)
            continue;
        for (int n = pPath->fnGetNodeNo() - 1; n >= 0; --n)
            fnDeselectNode(pDC, pPaths, p, n);
    }
}

void CzPathView::fnDeselectAllNodes(CDC* pDC, CzPath* pPath) {
    BorrowedPathList list(pPath);
    fnDeselectAllNodes(pDC, list.Get());
}

void CzPathView::fnSelectNodesByRect(CDC* pDC, CzPaths* pPaths, const CRectd& rc, BOOL bToggle) {
    if (!pPaths)
        BadAccess();
    // The handle's side in document units, through the host's own mapping.
    const int nSize = m_logDraw.nNodeSize;
    // Taking the difference of two mapped points cancels any scroll offset. If the host maps pixel
    // p to p / 2 + 20, a 6 pixel handle runs from 20 to 23 and is 3 units wide.
    const CPointd origin = fnToDoc(CPoint(0, 0));
    const CPointd corner = fnToDoc(CPoint(nSize, nSize));
    const double sx = corner.x - origin.x;
    const double sy = corner.y - origin.y;
    for (int p = pPaths->fnGetPathNo() - 1; p >= 0; --p) {
        const CzPath* pPath = CheckedPath(pPaths->fnGetPath(p));
        for (int n = pPath->fnGetNodeNo() - 1; n >= 0; --n) {
            const tagDPOINT& pt = pPath->fnGetNode(n)->dptNode;
            const double x0 = pt.x + m_ptOffset.x - sx * 0.5;
            const double y0 = pt.y + m_ptOffset.y - sy * 0.5;
            const double l = std::max(x0, rc.left), r = std::min(x0 + sx, rc.right);
            const double t = std::max(y0, rc.top), b = std::min(y0 + sy, rc.bottom);
            // Overlap and contact along an edge count, but contact in a single point does not. A 4
            // unit handle around (10, 10) spans 8 to 12: a rectangle from (12, 0) to (20, 20)
            // gives l = r = 12, t = 8, b = 12 and hits, while one starting at (12, 12) meets only
            // the corner and misses. A rectangle of no size therefore selects nothing. The left
            // and top of rc must not exceed its right and bottom.
            if (l <= r && t <= b && !(l == r && t == b))
                fnSelectNode(pDC, pPaths, p, n, bToggle);
        }
    }
}

void CzPathView::fnSelectNodesByRect(CDC* pDC, CzPath* pPath, const CRectd& rc, BOOL bToggle) {
    BorrowedPathList list(pPath);
    fnSelectNodesByRect(pDC, list.Get(), rc, bToggle);
}

// Control handles

int CzPathView::fnDrawCtl(CDC* pDC, const CzNode* pNode, int nBits, BOOL bClear) {
    if (!pNode)
        BadAccess();
    // A control takes part only when it is asked for and the node has it. Other bits in nBits are
    // ignored, so callers may pass a whole nHitDetail.
    const bool bPrev = (nBits & HD_CTLPREV) && pNode->bCtlPrev;
    const bool bNext = (nBits & HD_CTLNEXT) && pNode->bCtlNext;
    if (!bPrev && !bNext)
        return 0;
    // This is the result: the control bits acted on, or 0 when there was nothing to do or no pen
    // could be made.
    const int nActed = (bPrev ? HD_CTLPREV : 0) | (bNext ? HD_CTLNEXT : 0);
    // One position that is not finite suppresses all drawing for this node, but the handle bits
    // are still updated.
    const bool bVisible = IsFinite(CPointd(pNode->dptNode) + m_ptOffset) &&
                          (!bPrev || IsFinite(CPointd(pNode->dptCtlPrev) + m_ptOffset)) &&
                          (!bNext || IsFinite(CPointd(pNode->dptCtlNext) + m_ptOffset));
    const CPoint P = fnGetNodePos(pNode);
    // A control left out falls back to the node's own position, so it does not widen the bounds
    // computed below.
    const CPoint Cp = bPrev ? fnGetCtlPrevPos(pNode) : P;
    const CPoint Cn = bNext ? fnGetCtlNextPos(pNode) : P;
    CzNode* pWritable = Writable(pNode);

    // An operation that cannot undo itself has to be erased by repainting the box around the node,
    // its controls and their squares.
    if (bClear && !m_logDraw.fnIsSelfInverse()) {
        if (bVisible) {
            const int nSize = m_logDraw.nCtlSize;
            const long long l = std::min({P.x, Cp.x, Cn.x}), t = std::min({P.y, Cp.y, Cn.y});
            // The 1 is added because a rectangle excludes its right and bottom edges, and in long
            // long so that extreme positions cannot overflow before SaturatedPixel. With P (100,
            // 50), one control at (80, 60) and nCtlSize 5, the box is 75, 45, 106, 66.
            const long long r = std::max({P.x, Cp.x, Cn.x}) + 1LL, b = std::max({P.y, Cp.y, Cn.y}) + 1LL;
            fnDoDisplay(pDC,
                        CRect(SaturatedPixel(l - nSize), SaturatedPixel(t - nSize), SaturatedPixel(r + nSize),
                              SaturatedPixel(b + nSize)),
                        TRUE);
        }
        pWritable->nHitDetail &= ~nActed;
        return nActed;
    }

    // Declared before the pen so that it is destroyed after it: the pen is restored first, then
    // the clip region removed.
    ClipScope clip;
    PenScope pen(pDC, *m_logDraw.fnGetLogPen(), m_logDraw.nRop2);
    if (!pen.Ok())
        return 0;
    if (m_bClip)
        clip.Select(pDC, m_rcClip);
    // From here on, drawing and clearing run the same strokes, and the second pass undoes the
    // first. Only the bit update differs, so any stroke added below must be identical in both.
    if (bClear) {
        pWritable->nHitDetail &= ~nActed;
    } else {
        pWritable->fnSetHitDetail(nActed);
    }
    if (!bVisible)
        return nActed;
    if (bNext)
        fnFillNode(pDC, SquareAround(Cn, m_logDraw.nCtlSize));
    if (bPrev)
        fnFillNode(pDC, SquareAround(Cp, m_logDraw.nCtlSize));
    CRgn rgn;
    if (fnGetCtlLineClipRgn(pNode, nActed, &rgn)) {
        // Replaces the clip rectangle selected above rather than narrowing it, so the squares have
        // to be drawn before this point.
        clip.Select(pDC, &rgn);
        if (bNext) {
            pDC->MoveTo(P);
            pDC->LineTo(Cn);
        }
        if (bPrev) {
            // LineTo moves the current position, so the second line needs its own start at the
            // node.
            pDC->MoveTo(P);
            pDC->LineTo(Cp);
        }
    }
    return nActed;
}

int CzPathView::fnDrawCtl(CDC* pDC, const CzNode* pNode, int nBits) {
    return fnDrawCtl(pDC, pNode, nBits, FALSE);
}

int CzPathView::fnClearCtl(CDC* pDC, const CzNode* pNode, int nBits) {
    return fnDrawCtl(pDC, pNode, nBits, TRUE);
}

void CzPathView::fnDrawPathCtls(CDC* pDC, CzPath* pPath) {
    CheckedPath(pPath);
    for (int i = 0; i < pPath->fnGetNodeNo(); ++i) {
        const CzNode* pNode = pPath->fnGetNode(i);
        // Redraws only controls already marked as shown. With a self-inverse operation this erases
        // them if they are still on the screen.
        fnDrawCtl(pDC, pNode, pNode->nHitDetail, FALSE);
    }
}

void CzPathView::fnDrawPathCtls(CDC* pDC, CzPaths* pPaths) {
    if (!pPaths)
        BadAccess();
    for (int i = 0; i < pPaths->fnGetPathNo(); ++i)
        fnDrawPathCtls(pDC, pPaths->fnGetPath(i));
}

void CzPathView::fnClearPathCtls(CDC* pDC, CzPath* pPath) {
    CheckedPath(pPath);
    for (int i = 0; i < pPath->fnGetNodeNo(); ++i) {
        const CzNode* pNode = pPath->fnGetNode(i);
        // nHitDetail is passed by value, so fnDrawCtl can clear the node's bits while still
        // working from the original set.
        fnDrawCtl(pDC, pNode, pNode->nHitDetail, TRUE);
    }
}

void CzPathView::fnClearPathCtls(CDC* pDC, CzPaths* pPaths) {
    if (!pPaths)
        BadAccess();
    for (int i = 0; i < pPaths->fnGetPathNo(); ++i)
        fnClearPathCtls(pDC, pPaths->fnGetPath(i));
}

void CzPathView::fnDrawStdCtl(CDC* pDC, CzPaths* pPaths) {
    // Clearing first matters twice: controls of nodes no longer selected alone disappear, and
    // under a self-inverse operation drawing over controls still shown would erase them. It also
    // raises on a null list before the list is used below.
    fnClearPathCtls(pDC, pPaths);
    // x is the path index and y the node index; a negative value in either leaves all controls
    // hidden.
    const CPoint sel = pPaths->fnGetExclusiveSelNode();
    if (sel.x >= 0 && sel.y >= 0)
        fnDrawCtl(pDC, pPaths->fnGetPath(sel.x)->fnGetNode(sel.y), HD_CTLPREV | HD_CTLNEXT, FALSE);
}

void CzPathView::fnDrawStdCtl(CDC* pDC, CzPath* pPath) {
    BorrowedPathList list(pPath);
    fnDrawStdCtl(pDC, list.Get());
}
