// The drawer's settings, mappings, outlines, segments and clip regions.

#include "vector/paths/objects/interactive/CzPathView.h"

#include <algorithm>

#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/paths/PathQuery.h"
#include "vector/paths/objects/interactive/ClientMapping.h"
#include "vector/paths/objects/interactive/DrawScope.h"
#include "vector/paths/objects/interactive/PathViewInternal.h"

using namespace pathtools;

namespace {

// A segment whose client box is larger than this either way is cut to the
// clip rectangle before it reaches the platform.
constexpr int kLongSegment = 20000;
// At most 12 crossings of the clip's edges and the two ends.
constexpr int kCutNodes = 14;

// What SelectOutlineClip did.
enum { kOutlineHidden, kOutlineWhole, kOutlineClipped };

// Leaves a valid region that holds nothing, not a missing one: SetRectRgn and CombineRgn need an
// existing region to write into. The old object goes first because a CRgn must not hold one when a
// new region is created in it.
CRgn* EmptyRgn(CRgn* pRgn) {
    pRgn->DeleteObject();
    pRgn->CreateRectRgn(0, 0, 0, 0);
    return pRgn;
}

} // namespace

// A null window is accepted here and leaves m_pView null; it raises only when fnGetView is called,
// so a drawer with its own clip rectangle can work without a window.
CzPathView::CzPathView(CWnd* pView) {
    if (pView)
        m_pView = pView;
}

CzPathView::CzPathView(CWnd* pView, const CLogDraw& logDraw) : m_logDraw(logDraw) {
    if (pView)
        m_pView = pView;
}

CzPathView::~CzPathView() = default;

CRect CzPathView::fnToClient(const CRectd& rc) {
    return BaseToClient(rc);
}

CPoint CzPathView::fnToClient(const CPointd& pt) {
    return BaseToClient(pt);
}

CRectd CzPathView::fnToDoc(CRect rc) {
    return BaseToDoc(rc);
}

CPointd CzPathView::fnToDoc(CPoint pt) {
    return BaseToDoc(pt);
}

CWnd* CzPathView::fnGetView() const {
    if (!m_pView)
        BadAccess();
    return m_pView;
}

// Null is ignored and the former window stays, so a window can be replaced but not removed.
void CzPathView::fnSetView(CWnd* pView) {
    if (pView)
        m_pView = pView;
}

void CzPathView::fnSetClipRect(const RECT* p) {
    CRect rc;
    fnGetView()->GetClientRect(&rc);
    if (p)
        rc.IntersectRect(&rc, p);
    // This is a snapshot: a later resize of the window does not change it. If p misses the client
    // area the rectangle is empty but still counts as set, which hides everything rather than
    // lifting the clip.
    m_rcClip = rc;
    m_bClip = TRUE;
}

CRect CzPathView::fnGetClipRect() {
    if (m_bClip)
        return CRect(m_rcClip);
    CRect rc;
    fnGetView()->GetClientRect(&rc);
    return rc;
}

// The offset is added in document units, before the mapping, so a host's zoom scales it too. Going
// through the virtual fnToClient keeps outlines, handles and clip regions on the same mapping.
CPoint CzPathView::ClientOf(const tagDPOINT& pt) {
    return fnToClient(CPointd(pt) + m_ptOffset);
}

CRect CzPathView::ClientBounds(const CRectd& rcBounds) {
    return fnToClient(CRectd(rcBounds.left + m_ptOffset.x, rcBounds.top + m_ptOffset.y,
                             rcBounds.right + m_ptOffset.x, rcBounds.bottom + m_ptOffset.y));
}

CPoint CzPathView::fnGetNodePos(const CzNode* pNode) {
    return ClientOf(pNode->dptNode);
}

CPoint CzPathView::fnGetCtlPrevPos(const CzNode* pNode) {
    return ClientOf(pNode->bCtlPrev ? pNode->dptCtlPrev : pNode->dptNode);
}

CPoint CzPathView::fnGetCtlNextPos(const CzNode* pNode) {
    return ClientOf(pNode->bCtlNext ? pNode->dptCtlNext : pNode->dptNode);
}

// The size is applied after the mapping, in client pixels, so handles stay equally large at every
// zoom.
CRect CzPathView::fnGetNodeRect(const CzNode* pNode) {
    return SquareAround(fnGetNodePos(pNode), m_logDraw.nNodeSize);
}

void CzPathView::fnExcludeNodeBorder(CRect* pRect) {
    // Only the x member of the pen width is used, for both directions, since a LOGPEN keeps its
    // width there.
    pRect->DeflateRect(m_logDraw.lopnWidth.x, m_logDraw.lopnWidth.x);
}

void CzPathView::fnDoDisplay(CDC* pDC, CRect rc, BOOL bQueue) {
    // Declared outside the block so that the clip lasts through the fnDisplay call below.
    ClipScope clip;
    if (m_bClip) {
        const CRect rcClip(m_rcClip);
        if (!rc.IntersectRect(&rc, &rcClip))
            return;
        clip.Select(pDC, rc);
    }
    fnDisplay(pDC, &rc, bQueue);
}

// Segments

bool CzPathView::SegmentBox(const CzNode* pFrom, const CzNode* pTo, CRect* pBox) {
    // A Bezier curve stays inside the hull of its four points, so their box is sure to contain it
    // without computing the curve. An inactive control point falls back to its node.
    const tagDPOINT doc[4] = {pFrom->dptNode, pFrom->bCtlNext ? pFrom->dptCtlNext : pFrom->dptNode,
                              pTo->bCtlPrev ? pTo->dptCtlPrev : pTo->dptNode, pTo->dptNode};
    long long l = 0, t = 0, r = 0, b = 0;
    for (int i = 0; i < 4; ++i) {
        if (!IsFinite(CPointd(doc[i]) + m_ptOffset))
            return false;
        const CPoint p = ClientOf(doc[i]);
        if (i == 0 || p.x < l)
            l = p.x;
        if (i == 0 || p.y < t)
            t = p.y;
        if (i == 0 || p.x > r)
            r = p.x;
        if (i == 0 || p.y > b)
            b = p.y;
    }
    // The added 1 keeps a flat segment from having an empty box: with every y at 10, top is 10 and
    // bottom 11. The sums are made in long long because r + 1 could overflow an int at the far end
    // of the range; SaturatedPixel brings them back to int.
    pBox->SetRect(SaturatedPixel(l), SaturatedPixel(t), SaturatedPixel(r + 1), SaturatedPixel(b + 1));
    return true;
}

// Draws one segment in up to two ways: a box of at most kLongSegment pixels each way goes to
// PolyBezier whole, a longer one is first cut at the clip rectangle. Segments that miss the clip
// or are not finite draw nothing. The caller must have selected pen, raster operation and clip.
void CzPathView::fnDrawSegment2(CDC* pDC, const CzNode* pFrom, const CzNode* pTo) {
    CRect box;
    if (!SegmentBox(pFrom, pTo, &box) || !Meets(box, fnGetClipRect()))
        return;
    // Widened before subtracting, as the distance between two saturated pixels can exceed an int.
    if (static_cast<long long>(box.right) - box.left <= kLongSegment &&
        static_cast<long long>(box.bottom) - box.top <= kLongSegment) {
        const POINT pts[4] = {fnGetNodePos(pFrom), fnGetCtlNextPos(pFrom), fnGetCtlPrevPos(pTo),
                              fnGetNodePos(pTo)};
        pDC->PolyBezier(pts, 4);
        return;
    }
    // Cut at the clip rectangle's edges, in the document units of the
    // nodes themselves (the offset taken back off the clip).
    CRectd rcDoc = fnToDoc(fnGetClipRect());
    rcDoc.left -= m_ptOffset.x;
    rcDoc.right -= m_ptOffset.x;
    rcDoc.top -= m_ptOffset.y;
    rcDoc.bottom -= m_ptOffset.y;
    tagZNODE cut[kCutNodes];
    // The cutting call takes its end nodes by non-const pointer, so it gets copies and the path's
    // own nodes stay as they are.
    tagZNODE a = *pFrom, b = *pTo;
    int bInside = 0;
    const int n = zpathGetDrawingNodes(&a, &b, &rcDoc, cut, &bInside);
    if (n < 0) {
        // The drawer records no error, so whatever the failed call left in the error record is
        // cleared.
        c32ResetDLLErrInfo();
        return;
    }
    if (n < 2)
        return;
    // The cut nodes bound pieces that are alternately inside and outside, and bInside tells which
    // kind comes first. With six nodes, bInside set draws 0-1, 2-3 and 4-5; without it, 1-2 and
    // 3-4.
    const int nStart = bInside ? 0 : 1;
    for (int k = nStart; k + 1 < n; k += 2) {
        const CzNode* p = static_cast<const CzNode*>(&cut[k]);
        const CzNode* q = static_cast<const CzNode*>(&cut[k + 1]);
        // A piece still as long lies outside (the engine could not place
        // its crossings that far out): it is not drawn.
        if (!SegmentBox(p, q, &box) || static_cast<long long>(box.right) - box.left > kLongSegment ||
            static_cast<long long>(box.bottom) - box.top > kLongSegment)
            continue;
        const POINT pts[4] = {fnGetNodePos(p), fnGetCtlNextPos(p), fnGetCtlPrevPos(q), fnGetNodePos(q)};
        pDC->PolyBezier(pts, 4);
    }
}

void CzPathView::DrawOutline(CDC* pDC, const CzPath* pPath) {
    const int n = CheckedPath(pPath)->fnGetNodeNo();
    for (int i = 0; i + 1 < n; ++i)
        fnDrawSegment2(pDC, pPath->fnGetNode(i), pPath->fnGetNode(i + 1));
    // The closing segment is not stored as a node pair of its own: it runs from the last node back
    // to the first. For a single closed node both ends are the same node.
    if (pPath->fnIsClosed() && n >= 1)
        fnDrawSegment2(pDC, pPath->fnGetNode(n - 1), pPath->fnGetNode(0));
}

int CzPathView::SelectOutlineClip(CDC* pDC, BOOL bExclude, BOOL bHandlesLeaveRoom, CRgn* pRgn,
                                  const CRectd& rcBounds) {
    if (bExclude) {
        // With bExclude the region already lies within the clip rectangle, and building it has
        // tested the bounds, so neither test is repeated on this path.
        if (!bHandlesLeaveRoom)
            return kOutlineHidden;
        pDC->SelectClipRgn(pRgn);
        return kOutlineClipped;
    }
    if (!m_bClip)
        return kOutlineWhole;
    if (!Meets(ClientBounds(rcBounds), CRect(m_rcClip)))
        return kOutlineHidden;
    CRgn rgn;
    rgn.CreateRectRgnIndirect(&m_rcClip);
    // The device context takes a copy of the region, so the local one may end with this function.
    pDC->SelectClipRgn(&rgn);
    return kOutlineClipped;
}

void CzPathView::fnDrawPath(CDC* pDC, const CzPath* pPath, BOOL bExclude) {
    CRgn rgn;
    const BOOL bRoom = bExclude && fnGetPathClipRgn(CheckedPath(pPath), &rgn);
    const int nClip = SelectOutlineClip(pDC, bExclude, bRoom, &rgn, pPath->fnGetBoundingRect());
    if (nClip == kOutlineHidden)
        return;
    ClipScope clip;
    // SelectOutlineClip has already put the clip on the device context; the scope only takes
    // charge of it here.
    if (nClip == kOutlineClipped)
        clip.Keep(pDC);
    PenScope pen(pDC, *m_logDraw.fnGetLogPen(), m_logDraw.nRop2);
    if (pen.Ok())
        DrawOutline(pDC, pPath);
}

void CzPathView::fnClearPath(CDC* pDC, const CzPath* pPath, BOOL bExclude) {
    // Erasing by drawing again works only if the same pixels are inverted, so bExclude must be the
    // value used for the drawing, with the handles and clip unchanged. A different value would
    // leave traces at the handles.
    if (m_logDraw.fnIsSelfInverse()) {
        fnDrawPath(pDC, pPath, bExclude);
        return;
    }
    fnDoDisplay(pDC, ClientBounds(CheckedPath(pPath)->fnGetBoundingRect()), TRUE);
}

void CzPathView::fnDrawPaths(CDC* pDC, const CzPaths* pPaths, BOOL bExclude) {
    if (!pPaths)
        BadAccess();
    CRgn rgn;
    // One region serves the whole list, so each outline also keeps off the handles of the other
    // paths, not just its own.
    const BOOL bRoom = bExclude && fnGetPathClipRgn(pPaths, &rgn);
    const int nClip = SelectOutlineClip(pDC, bExclude, bRoom, &rgn, pPaths->fnGetBoundingRect());
    if (nClip == kOutlineHidden)
        return;
    ClipScope clip;
    if (nClip == kOutlineClipped)
        clip.Keep(pDC);
    PenScope pen(pDC, *m_logDraw.fnGetLogPen(), m_logDraw.nRop2);
    if (!pen.Ok())
        return;
    for (int i = 0; i < pPaths->fnGetPathNo(); ++i)
        DrawOutline(pDC, pPaths->fnGetPath(i));
}

void CzPathView::fnClearPaths(CDC* pDC, const CzPaths* pPaths, BOOL bExclude) {
    if (m_logDraw.fnIsSelfInverse()) {
        fnDrawPaths(pDC, pPaths, bExclude);
        return;
    }
    if (!pPaths)
        BadAccess();
    // One queued repaint covers the bounds of the whole list; bExclude has no part in it.
    fnDoDisplay(pDC, ClientBounds(pPaths->fnGetBoundingRect()), TRUE);
}

void CzPathView::fnDrawSegment(CDC* pDC, const CzPaths* pPaths, int nPath, int nFrom, int nTo,
                               BOOL bExclude) {
    if (!pPaths)
        BadAccess();
    const CzPath* pPath = CheckedPath(pPaths->fnGetPath(nPath));
    const CzNode* pFrom = pPath->fnGetNode(nFrom);
    const CzNode* pTo = pPath->fnGetNode(nTo);
    CRgn rgn;
    ClipScope clip;
    // The region is built from the whole list, so handles of other paths are spared as well. It
    // already lies within the clip rectangle, which is why m_rcClip matters only in the other
    // branch.
    if (bExclude) {
        if (!fnGetPathClipRgn(pPaths, &rgn))
            return;
        clip.Select(pDC, &rgn);
    } else if (m_bClip) {
        clip.Select(pDC, m_rcClip);
    }
    PenScope pen(pDC, *m_logDraw.fnGetLogPen(), m_logDraw.nRop2);
    if (pen.Ok())
        fnDrawSegment2(pDC, pFrom, pTo);
}

void CzPathView::fnClearSegment(CDC* pDC, const CzPaths* pPaths, int nPath, int nFrom, int nTo,
                                BOOL bExclude) {
    if (m_logDraw.fnIsSelfInverse()) {
        fnDrawSegment(pDC, pPaths, nPath, nFrom, nTo, bExclude);
        return;
    }
    if (!pPaths)
        BadAccess();
    const CzPath* pPath = CheckedPath(pPaths->fnGetPath(nPath));
    // From here only the two nodes count: the overload for nodes works out their box and has it
    // repainted.
    fnClearSegment(pDC, pPath->fnGetNode(nFrom), pPath->fnGetNode(nTo));
}

void CzPathView::fnDrawSegment(CDC* pDC, const CzPath* pPath, int nFrom, int nTo, BOOL bExclude) {
    // The path is wrapped as a list of one, hence path index 0, so that single paths and lists
    // share one implementation.
    BorrowedPathList list(pPath);
    fnDrawSegment(pDC, list.Get(), 0, nFrom, nTo, bExclude);
}

void CzPathView::fnClearSegment(CDC* pDC, const CzPath* pPath, int nFrom, int nTo, BOOL bExclude) {
    BorrowedPathList list(pPath);
    fnClearSegment(pDC, list.Get(), 0, nFrom, nTo, bExclude);
}

void CzPathView::fnDrawSegment(CDC* pDC, const CzNode* pFrom, const CzNode* pTo) {
    if (!pFrom || !pTo)
        BadAccess();
    ClipScope clip;
    if (m_bClip)
        clip.Select(pDC, m_rcClip);
    PenScope pen(pDC, *m_logDraw.fnGetLogPen(), m_logDraw.nRop2);
    if (pen.Ok())
        fnDrawSegment2(pDC, pFrom, pTo);
}

void CzPathView::fnClearSegment(CDC* pDC, const CzNode* pFrom, const CzNode* pTo) {
    if (m_logDraw.fnIsSelfInverse()) {
        fnDrawSegment(pDC, pFrom, pTo);
        return;
    }
    if (!pFrom || !pTo)
        BadAccess();
    CRect box;
    // A segment with a point that is not finite was never drawn, so there is nothing to erase.
    if (SegmentBox(pFrom, pTo, &box))
        fnDoDisplay(pDC, box, TRUE);
}

// Clip regions

bool CzPathView::SubtractHandles(const CzPath* pPath, int nFirst, const CRect& rcWithin, CRgn* pRgn) {
    // Starting at nFirst lets callers choose which handles count: 0 removes those of the whole
    // path, nNode + 1 only those stacked above a node.
    for (int i = nFirst; i < pPath->fnGetNodeNo(); ++i) {
        const CzNode* pNode = pPath->fnGetNode(i);
        if (!IsFinite(CPointd(pNode->dptNode) + m_ptOffset))
            continue;
        const CRect sq = fnGetNodeRect(pNode);
        if (!Meets(sq, rcWithin))
            continue;
        CRgn hole;
        hole.CreateRectRgnIndirect(&sq);
        // CombineRgn returns the kind of region it produced, so an emptied region is noticed at
        // once and the remaining nodes are skipped.
        if (pRgn->CombineRgn(pRgn, &hole, RGN_DIFF) == NULLREGION)
            return false;
    }
    return true;
}

BOOL CzPathView::PathRgn(const CzPath* pPath, CRgn* pRgn) {
    const CRect rcClip = fnGetClipRect();
    // On this return pRgn is left untouched, while a failure in SubtractHandles leaves it empty.
    // Callers that hand the region on must therefore normalise it, as fnGetPathClipRgn does with
    // EmptyRgn.
    if (!Meets(ClientBounds(CheckedPath(pPath)->fnGetBoundingRect()), rcClip))
        return FALSE;
    pRgn->DeleteObject();
    pRgn->CreateRectRgnIndirect(&rcClip);
    return SubtractHandles(pPath, 0, rcClip, pRgn) ? TRUE : FALSE;
}

BOOL CzPathView::fnGetPathClipRgn(const CzPath* pPath, CRgn* pRgn) {
    if (!PathRgn(pPath, pRgn)) {
        EmptyRgn(pRgn);
        return FALSE;
    }
    return TRUE;
}

BOOL CzPathView::fnGetPathClipRgn(const CzPaths* pPaths, CRgn* pRgn) {
    if (!pPaths || pPaths->fnGetPathNo() == 0)
        BadAccess();
    bool bAny = false;
    // Each path's region is the clip rectangle less its own handles, so intersecting them gives
    // the clip rectangle less the handles of all of them. If one region lacks square A and the
    // next lacks square B, the result lacks both.
    for (int i = 0; i < pPaths->fnGetPathNo(); ++i) {
        CRgn one;
        if (!PathRgn(pPaths->fnGetPath(i), &one))
            continue;
        if (!bAny) {
            pRgn->DeleteObject();
            // CopyRgn needs an existing region as its target, so an empty one is created first.
            pRgn->CreateRectRgn(0, 0, 0, 0);
            pRgn->CopyRgn(&one);
            bAny = true;
        } else if (pRgn->CombineRgn(pRgn, &one, RGN_AND) == NULLREGION) {
            return FALSE;
        }
    }
    if (!bAny) {
        EmptyRgn(pRgn);
        return FALSE;
    }
    return TRUE;
}

BOOL CzPathView::fnGetNodeClipRgn(const CzPath* pPath, int nNode, BOOL bInner, CRgn* pRgn) {
    const CzNode* pNode = CheckedPath(pPath)->fnGetNode(nNode);
    // Emptied before any test, so an early FALSE still leaves a valid region without the caller's
    // old content; SetRectRgn below also relies on it.
    EmptyRgn(pRgn);
    if (!IsFinite(CPointd(pNode->dptNode) + m_ptOffset))
        return FALSE;
    CRect rc = fnGetNodeRect(pNode);
    if (bInner)
        fnExcludeNodeBorder(&rc);
    const CRect rcClip = fnGetClipRect();
    if (!rc.IntersectRect(&rc, &rcClip))
        return FALSE;
    pRgn->SetRectRgn(&rc);
    // Later nodes lie above this one, so only their squares are cut out. For node 2 of five, the
    // handles of nodes 3 and 4 are removed where they overlap it; nodes 0 and 1 lie beneath and do
    // not matter.
    return SubtractHandles(pPath, nNode + 1, rc, pRgn) ? TRUE : FALSE;
}

BOOL CzPathView::fnGetNodeClipRgn(const CzPaths* pPaths, int nPath, int nNode, BOOL bInner, CRgn* pRgn) {
    if (!pPaths)
        BadAccess();
    if (!fnGetNodeClipRgn(pPaths->fnGetPath(nPath), nNode, bInner, pRgn))
        return FALSE;
    // The handles above within the node's own path are gone by now; this removes those of later
    // paths, which are stacked higher. Earlier paths lie beneath and are not looked at.
    for (int i = nPath + 1; i < pPaths->fnGetPathNo(); ++i) {
        CRgn later;
        if (!PathRgn(pPaths->fnGetPath(i), &later))
            continue;
        if (pRgn->CombineRgn(pRgn, &later, RGN_AND) == NULLREGION)
            return FALSE;
    }
    return TRUE;
}

BOOL CzPathView::fnGetCtlLineClipRgn(const CzNode* pNode, int nBits, CRgn* pRgn) {
    if (!pNode)
        BadAccess();
    EmptyRgn(pRgn);
    // A requested bit counts only if that control point is active; when neither remains, there is
    // no line and the region stays empty.
    const bool bPrev = (nBits & HD_CTLPREV) && pNode->bCtlPrev;
    const bool bNext = (nBits & HD_CTLNEXT) && pNode->bCtlNext;
    if (!bPrev && !bNext)
        return FALSE;
    const CRect rcClip = fnGetClipRect();
    if (rcClip.IsRectEmpty())
        return FALSE;
    pRgn->SetRectRgn(&rcClip);
    // Three is the most there can be: two control handles and the node's own. The node's square is
    // cut out in every case, so that a control line stops at the handle's edge instead of crossing
    // it.
    CRect holes[3];
    int nHoles = 0;
    if (bNext)
        holes[nHoles++] = SquareAround(fnGetCtlNextPos(pNode), m_logDraw.nCtlSize);
    if (bPrev)
        holes[nHoles++] = SquareAround(fnGetCtlPrevPos(pNode), m_logDraw.nCtlSize);
    holes[nHoles++] = fnGetNodeRect(pNode);
    for (int i = 0; i < nHoles; ++i) {
        CRgn hole;
        hole.CreateRectRgnIndirect(&holes[i]);
        if (pRgn->CombineRgn(pRgn, &hole, RGN_DIFF) == NULLREGION)
            return FALSE;
    }
    return TRUE;
}
