/*
 * Carries out node drags and node edits on a path and repaints what they touched. A drag is split
 * in two: fnObjBeginAdjust announces the affected run of nodes and draws the feedback, and
 * fnObjEndAdjust brings the run back and repaints. An edit does the same within one call,
 * measuring before and after the change so that both shapes are covered. The run and the dirty
 * area live in function statics, not in the editor, so an end must follow its own begin with no
 * other range hint between them.
 */
#include "vectorapp/tools/VxAdjustPath.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "vector/objects/CvxObj.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/objects/CzPath.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/tools/Tool.h"

COutlineRangeHint& VxOutlineRange() {
    static COutlineRangeHint range;
    return range;
}

CRectd& VxAdjustDirtyRect() {
    static CRectd dirty(0, 0, 0, 0);
    return dirty;
}

CRectd VxObjPaintRect(CvxObj* pObj) {
    return pObj->fnGetObjPaintRect(FALSE) | pObj->fnGetObjPaintRect(TRUE);
}

// The base gets null because m_view, a member of this class, doesn't exist yet while the base is
// constructed; it is attached in the body.
CVxAdjustPath::CVxAdjustPath(CVxView* pView) : CzAdjustPath(nullptr), m_view(pView) {
    fnSetPathView(&m_view);
}

CVxAdjustPath::~CVxAdjustPath() = default;

// Raises the memory exception when the object, path or view is missing. The methods call it before
// they send a hint, so the view needs no further test and a failure leaves the outline maps alone.
CzPath* CVxAdjustPath::fnPath(CvxObj* pObj, int nPath) {
    CzPath* path = pObj ? pObj->fnGetGraphics()->fnGetPath(nPath) : nullptr;
    if (!path || !fnGetVxView())
        AfxThrowMemoryException();
    return path;
}

void CVxAdjustPath::fnHint(int nHint, CObject* pHint) {
    fnGetVxView()->GetDocument()->UpdateAllViews(nullptr, nHint, pHint);
}

void CVxAdjustPath::fnHintOthers(int nHint, CObject* pHint) {
    fnGetVxView()->GetDocument()->UpdateAllViews(fnGetVxView(), nHint, pHint);
}

// The range stays in the shared object after the hint, and fnCommonRepaint reads it back at the
// end of a drag.
void CVxAdjustPath::fnRange(CzPath* pPath, int nFirst, int nLast, int nHint) {
    COutlineRangeHint& range = VxOutlineRange();
    range.m_pPath = pPath;
    range.m_nFirst = nFirst;
    range.m_nStop = nLast;
    fnHint(nHint, &range);
}

BOOL CVxAdjustPath::fnWireframe() const {
    return fnGetVxView()->m_nDisplayMode == VXMODE_WIREFRAME;
}

// The node size is in pixels; scaling by the negated zoom turns it into document units.
double CVxAdjustPath::fnHandleDoc() const {
    return ZoomScale(m_ldNode.nNodeSize, -fnGetVxView()->fnGetZoom());
}

// Node marks reach past the outline, so a handle's size is added on every side: with a size of 3
// units, 10,10,20,20 becomes 7,7,23,23.
CRectd CVxAdjustPath::fnGrow(const CRectd& rc) const {
    const double h = fnHandleDoc();
    return CRectd(rc.left - h, rc.top - h, rc.right + h, rc.bottom + h);
}

// The frame rectangle ignores scrolling, so the scroll offset is taken off to reach client pixels.
CRect CVxAdjustPath::fnClient(const CRectd& rc) const {
    CVxView* view = fnGetVxView();
    CRect r = view->fnDocToFrameRectAtZoom(rc, view->fnGetZoom());
    const CPoint off = view->fnOffset();
    r.OffsetRect(-off.x, -off.y);
    return r;
}

CRect CVxAdjustPath::fnRangeClient(CzPath* pPath, int nFirst, int nLast) const {
    return fnClient(pPath->fnGetSegBoundingRect(nFirst, nLast));
}

void CVxAdjustPath::fnPaintNow(const CRect& rc) {
    fnGetVxView()->fnInvalidate(&rc, TRUE, FALSE);
}

// ---------------------------------------------------------------- drags

void CVxAdjustPath::fnObjBeginAdjust(CDC* pDC, CvxObj* pObj, const tagHITINFO& hit) {
    // Cleared before any early return, so a drag that does nothing doesn't inherit an earlier
    // area.
    VxAdjustDirtyRect() = CRectd(0, 0, 0, 0);
    CzPath* path = fnPath(pObj, hit.nPath);
    CzPaths* paths = pObj->fnGetGraphics();
    const int count = path->fnGetNodeNo();
    const auto node = [&](int i) { return path->fnGetNode(i); };
    const auto second = [&](int fallback) {
        return hit.nNextNode >= 0 && hit.nNextNode < count ? hit.nNextNode : fallback;
    };
    const auto segment = [&](int a, int b, BOOL bExclude) {
        m_view.fnSetLogDraw(m_ldPath);
        m_view.fnDrawSegment(pDC, path, a, b, bExclude);
    };
    switch (hit.nHitType) {
    case HIT_SEGMENT: {
        const int a = hit.nNode, b = hit.nNextNode;
        // No segment was hit, so no hint is sent; fnObjEndAdjust makes the same test and skips its
        // repaint.
        if (a == b)
            return;
        // A neighbouring segment joins in only across an end that isn't a cusp. With segment 3 to
        // 4 of a longer path and both ends smooth, the run is 2 to 5.
        const int prev = node(a)->nNodeType != NODE_CUSP ? path->fnGetPrevNode(a) : -1;
        int next = node(b)->nNodeType != NODE_CUSP ? path->fnGetNextNode(b) : -1;
        // On a closed path of three nodes both neighbours are the same node. Dropping next keeps
        // the run from starting and ending there: for segment 0 to 1 it is 2 to 1.
        if (next >= 0 && next == prev)
            next = -1;
        const int first = prev >= 0 ? prev : a, last = next >= 0 ? next : b;
        fnRange(path, first, last, 16);
        if (fnWireframe())
            fnPaintNow(fnRangeClient(path, first, last));
        // Records the shape before the drag moves it; fnCommonRepaint adds the new shape to it.
        VxAdjustDirtyRect() = VxObjPaintRect(pObj);
        segment(a, b, FALSE);
        if (prev >= 0)
            segment(prev, a, FALSE);
        if (next >= 0)
            segment(b, next, FALSE);
        return;
    }
    case HIT_CTLNEXT:
    case HIT_CTLPREV: {
        const int n = hit.nNode;
        int prev = path->fnGetPrevNode(n), next = path->fnGetNextNode(n);
        if (prev < 0 && next < 0)
            return;
        // At a cusp each control point bends only its own side, so the other segment is left out.
        // Pulling the next control of cusp node 4 gives the run 4 to 5.
        if (node(n)->nNodeType == NODE_CUSP) {
            if (hit.nHitType == HIT_CTLNEXT)
                prev = -1;
            else
                next = -1;
        }
        if (next == n && prev >= 0)
            next = -1;
        const int first = prev >= 0 ? prev : n, last = next >= 0 ? next : second(n);
        fnRange(path, first, last, 16);
        if (fnWireframe())
            fnPaintNow(fnRangeClient(path, first, last));
        VxAdjustDirtyRect() = VxObjPaintRect(pObj);
        if (prev >= 0)
            segment(prev, n, FALSE);
        if (next >= 0)
            segment(n, next, FALSE);
        return;
    }
    case HIT_NODE:
        break;
    default:
        return;
    }

    const int n = hit.nNode;
    if (paths->fnGetSelNodeNo() > 1) {
        // Several selected nodes move together: every segment next to a
        // selected node and every selected node's handle is drag feedback,
        // the same set each drag step erases and draws again.
        VxAdjustDirtyRect() = fnGrow(VxObjPaintRect(pObj));
        // The selected nodes may lie on several paths, which one range can't describe, so the
        // whole object leaves the outline maps.
        if (fnWireframe()) {
            fnHint(10, pObj);
            fnPaintNow(fnClient(VxAdjustDirtyRect()));
        }
        m_view.fnSetLogDraw(m_ldNode);
        m_view.fnClearNode(pDC, path, n, FALSE);
        for (int p = 0; p < paths->fnGetPathNo(); ++p) {
            CzPath* each = paths->fnGetPath(p);
            const int last = each->fnGetNodeNo() - 1;
            if (last < 1)
                continue;
            const bool closed = each->fnIsClosed() != 0;
            const auto sel = [&](int i) { return each->fnGetNode(i)->bSelected != 0; };
            const auto seg = [&](int a, int b) {
                m_view.fnSetLogDraw(m_ldPath);
                m_view.fnDrawSegment(pDC, each, a, b, FALSE);
            };
            const auto handle = [&](int i) {
                m_view.fnSetLogDraw(m_ldNode);
                m_view.fnDrawMovingNode(pDC, each->fnGetNode(i));
            };
            // The feedback is XOR, so a segment drawn twice would vanish. A selected node draws
            // the segment after it, and the one before only if that neighbour isn't selected. On a
            // closed path of nodes 0 to 4 with 0 and 1 selected, node 0 draws 4-0 and 0-1, and
            // node 1 only 1-2.
            if (sel(0)) {
                if (closed)
                    seg(last, 0);
                seg(0, 1);
                handle(0);
            }
            for (int i = 1; i < last; ++i) {
                if (!sel(i))
                    continue;
                if (!sel(i - 1))
                    seg(i - 1, i);
                seg(i, i + 1);
                handle(i);
            }
            // The last node leaves the closing segment out when node 0 is selected, since node 0
            // has drawn it already.
            if (sel(last)) {
                if (!sel(last - 1))
                    seg(last - 1, last);
                if (closed && !sel(0))
                    seg(last, 0);
                handle(last);
            }
        }
        return;
    }

    // One node.
    const int prev = path->fnGetPrevNode(n);
    int next = path->fnGetNextNode(n);
    if (next == n && next == prev)
        next = -1;
    int first = prev >= 0 ? prev : n;
    int last = next >= 0 ? next : second(n);
    // Moving a node turns a straight segment beside it, which can bend the segment beyond a smooth
    // neighbour. If 4-5 is a line and node 4 isn't a cusp, moving node 5 pulls the start of the
    // run back from 4 to 3.
    if (first != last) {
        if (first != n && path->fnQuerySegmentType(first, n) == SEGMENT_LINE &&
            node(first)->nNodeType != NODE_CUSP && path->fnGetPrevNode(first) >= 0)
            first = path->fnGetPrevNode(first);
        if (last != n && last != first && path->fnQuerySegmentType(n, last) == SEGMENT_LINE &&
            node(last)->nNodeType != NODE_CUSP && path->fnGetNextNode(last) >= 0)
            last = path->fnGetNextNode(last);
    }
    fnRange(path, first, last, 16);
    VxAdjustDirtyRect() = fnGrow(VxObjPaintRect(pObj));
    // The resting marks are cleared while the node is still in its old place, before the moving
    // ones are drawn at the end.
    m_view.fnSetLogDraw(m_ldCtl);
    m_view.fnClearCtl(pDC, node(n), HD_CTLPREV | HD_CTLNEXT);
    m_view.fnSetLogDraw(m_ldNode);
    m_view.fnClearNode(pDC, path, n, FALSE);
    if (fnWireframe()) {
        // In wireframe the run's own bounds are enough, so the object's whole paint area is
        // replaced by them.
        VxAdjustDirtyRect() = fnGrow(path->fnGetSegBoundingRect(first, last));
        fnPaintNow(fnClient(VxAdjustDirtyRect()));
    }
    // The same segments, once each, that a step of the node erases and
    // draws again.
    std::vector<std::pair<int, int>> segs;
    // Pairs are compared with their direction, so on a closed path of two nodes 1-0 and 0-1 count
    // as two segments and both are drawn.
    const auto add = [&](int a, int b) {
        if (a < 0 || b < 0 || std::find(segs.begin(), segs.end(), std::make_pair(a, b)) != segs.end())
            return;
        segs.emplace_back(a, b);
    };
    if (prev >= 0) {
        add(prev, n);
        if (first != prev)
            add(first, prev);
    }
    if (next >= 0) {
        add(n, next);
        if (last != next)
            add(next, last);
    }
    for (const auto& s : segs)
        segment(s.first, s.second, TRUE);
    m_view.fnSetLogDraw(m_ldNode);
    m_view.fnDrawMovingNode(pDC, node(n));
    m_view.fnSetLogDraw(m_ldCtl);
    m_view.fnDrawCtl(pDC, node(n), HD_CTLPREV | HD_CTLNEXT);
}

// Takes the node numbers from the range stored at the start of the drag, so the path must not have
// gained or lost nodes since. The dirty area then covers the old and the new shape plus the
// handles.
void CVxAdjustPath::fnCommonRepaint(CvxObj* pObj, CzPath* pPath) {
    COutlineRangeHint& range = VxOutlineRange();
    const int first = range.m_nFirst, last = range.m_nStop;
    fnRange(pPath, first, last, 15);
    pObj->fnGetGraphics()->fnClearRaster();
    CRectd& dirty = VxAdjustDirtyRect();
    dirty = fnGrow(dirty | VxObjPaintRect(pObj));
    CRect r;
    // Wireframe repaints only the run here, while the other views get the full area, because each
    // view has its own display mode.
    if (fnWireframe()) {
        r = fnClient(fnGrow(pPath->fnGetSegBoundingRect(first, last)));
    } else {
        r = fnClient(dirty);
    }
    fnPaintNow(r);
    CRectd others = dirty;
    // The rectangle travels as a CObject pointer only by cast, so a receiver must go by the hint
    // number to read it. UpdateAllViews returns after the views have run, so a local is enough.
    fnHintOthers(1, reinterpret_cast<CObject*>(&others));
}

void CVxAdjustPath::fnObjEndAdjust(CDC* pDC, CvxObj* pObj, const tagHITINFO& hit) {
    CzPath* path = fnPath(pObj, hit.nPath);
    CzGraphics* graphics = pObj->fnGetGraphics();
    CRectd& dirty = VxAdjustDirtyRect();
    switch (hit.nHitType) {
    case HIT_SEGMENT:
        if (hit.nNode != hit.nNextNode)
            fnCommonRepaint(pObj, path);
        break;
    case HIT_CTLNEXT:
    case HIT_CTLPREV:
        fnCommonRepaint(pObj, path);
        break;
    case HIT_NODE:
        // This has to pick the same branch as the test in fnObjBeginAdjust, so the number of
        // selected nodes must not cross one during the drag.
        if (graphics->fnGetSelNodeNo() <= 1) {
            m_view.fnSetLogDraw(m_ldNode);
            m_view.fnDrawNode(pDC, path, hit.nNode);
            fnCommonRepaint(pObj, path);
            break;
        } else {
            CVxView* view = fnGetVxView();
            CvxObjs& objs = view->GetDocument()->m_objs;
            CRectd r = fnGrow(objs.fnGetSelPaintRect(TRUE) | objs.fnGetSelPaintRect(FALSE));
            graphics->fnClearRaster();
            fnHint(17, nullptr);
            fnHint(1, reinterpret_cast<CObject*>(&r));
            graphics->fnClearRaster();
            if (fnWireframe()) {
                // The start took the whole outline out with hint 10, so it is added again whole
                // instead of through hint 15.
                view->fnAddObjOutline(pObj, TRUE);
                dirty = graphics->fnGetBoundingRect();
                fnHintOthers(17, reinterpret_cast<CObject*>(&dirty));
            } else {
                dirty = dirty | VxObjPaintRect(pObj);
            }
            dirty = fnGrow(dirty);
            fnPaintNow(fnClient(dirty));
            CRectd others = dirty;
            fnHintOthers(1, reinterpret_cast<CObject*>(&others));
        }
        break;
    default:
        break;
    }
    // The area is emptied for every hit type, so nothing carries over to the next drag.
    dirty = CRectd(0, 0, 0, 0);
}

// ---------------------------------------------------------------- edits

BOOL CVxAdjustPath::fnObjAddNode(CDC* pDC, CvxObj* pObj, const tagHITINFO& hit) {
    CzPath* path = fnPath(pObj, hit.nPath);
    CzGraphics* graphics = pObj->fnGetGraphics();
    const int a = hit.nNode, b = hit.nNextNode;
    fnRange(path, a, b, 16);
    CRect r1;
    if (fnWireframe())
        r1 = fnRangeClient(path, a, b);
    m_view.fnSetLogDraw(m_ldCtl);
    m_view.fnClearPathCtls(pDC, graphics);
    // Deselecting first leaves the new node as the only selected one.
    fnDeselectAllNodes(pDC, graphics);
    if (!graphics->fnAddNode(hit)) {
        // The run goes back into the outline maps as it was.
        fnRange(path, a, b, 15);
        return FALSE;
    }
    path->fnSelectNode(a + 1, FALSE);
    m_view.fnSetLogDraw(m_ldNode);
    m_view.fnDrawNode(pDC, path, a + 1);
    fnDrawStdCtl(pDC, graphics);
    // The new node takes number a + 1 and pushes the segment's end up by one: splitting 2-3 gives
    // the run 2 to 4. On the closing segment the end is node 0 and keeps its number, so splitting
    // 4-0 gives 4 to 0.
    const int stop = b == 0 ? 0 : b + 1;
    fnRange(path, a, stop, 15);
    // Only wireframe repaints here; in other modes just the marks drawn above change.
    if (fnWireframe()) {
        CRect r = r1;
        r.UnionRect(r1, fnRangeClient(path, a, stop));
        fnPaintNow(r);
    }
    return TRUE;
}

BOOL CVxAdjustPath::fnObjRemoveNode(CDC* pDC, CvxObj* pObj, int nPath, int nNode) {
    CzPath* path = fnPath(pObj, nPath);
    CzGraphics* graphics = pObj->fnGetGraphics();
    const int n = nNode;
    path->fnGetNode(n);
    int prev = path->fnGetPrevNode(n);
    int next = path->fnGetNextNode(n);
    if (next == n && next == prev)
        next = -1;
    const int first = prev >= 0 ? prev : n, last = next >= 0 ? next : n;
    fnRange(path, first, last, 16);
    CRect r;
    if (fnWireframe())
        r = fnRangeClient(path, first, last);
    CRectd old = VxObjPaintRect(pObj);
    m_view.fnSetLogDraw(m_ldCtl);
    m_view.fnClearPathCtls(pDC, graphics);
    // When the path refuses, the numbering is unchanged and the run goes back under its old
    // numbers.
    if (!path->fnSubtractNode(n)) {
        fnRange(path, first, last, 15);
        return FALSE;
    }
    graphics->fnClearRaster();
    // Removal lowers the later numbers by one. Removing 2 between 1 and 3 gives the run 1 to 2;
    // removing 0 from a closed path of five turns neighbours 4 and 1 into 3 and 0, the first
    // through the min. If both neighbours were one node, only node 0 is left. An end node of an
    // open path leaves no joined run to put back.
    if (prev >= 0 && next >= 0 && n != prev) {
        if (prev == next)
            prev = next = 0;
        prev = std::min(prev, path->fnGetNodeNo() - 1);
        const int stop = next == 0 ? 0 : next - 1;
        fnRange(path, prev, stop, 15);
        if (fnWireframe())
            r.UnionRect(r, fnRangeClient(path, prev, stop));
        old = old | VxObjPaintRect(pObj);
    }
    fnDrawStdCtl(pDC, graphics);
    if (!fnWireframe())
        r = fnClient(old);
    r.InflateRect(m_ldNode.nNodeSize, m_ldNode.nNodeSize);
    fnPaintNow(r);
    fnHintOthers(1, reinterpret_cast<CObject*>(&old));
    return TRUE;
}

void CVxAdjustPath::fnChangeSel(CDC* pDC, CvxObj* pObj, int nType, BOOL bSegments) {
    CzGraphics* graphics = pObj ? pObj->fnGetGraphics() : nullptr;
    if (!graphics || !fnGetVxView())
        AfxThrowMemoryException();
    if (graphics->fnGetSelNodeNo() == 0)
        return;
    if (graphics->fnGetSelNodeNo() == 1) {
        // The point is a pair of indices, not a position: x is the path and y the node.
        const CPoint at = graphics->fnGetExclusiveSelNode();
        if (bSegments)
            fnObjChangeSegmentType(pDC, pObj, at.x, at.y, nType);
        else
            fnObjChangeNodeType(pDC, pObj, at.x, at.y, nType);
        return;
    }
    // The whole object's outline leaves the maps and comes back changed.
    fnHint(10, pObj);
    CRectd old = VxObjPaintRect(pObj);
    if (bSegments)
        graphics->fnChangeSelSegmentType(nType);
    else
        graphics->fnChangeSelNodeType(nType);
    graphics->fnClearRaster();
    old = old | VxObjPaintRect(pObj);
    fnHint(9, pObj);
    fnPaintNow(fnClient(old));
    fnHintOthers(1, reinterpret_cast<CObject*>(&old));
}

void CVxAdjustPath::fnObjChangeSelSegmentType(CDC* pDC, CvxObj* pObj, int nType) {
    fnChangeSel(pDC, pObj, nType, TRUE);
}

void CVxAdjustPath::fnObjChangeSelNodeType(CDC* pDC, CvxObj* pObj, int nType) {
    fnChangeSel(pDC, pObj, nType, FALSE);
}

// The same node numbers are used before and after, so the change must not add or remove nodes.
void CVxAdjustPath::fnChangeInRange(CDC* pDC, CvxObj* pObj, CzPath* path, int first, int last,
                                    const std::function<void()>& change) {
    fnRange(path, first, last, 16);
    CRectd old = VxObjPaintRect(pObj);
    CRect r;
    if (fnWireframe())
        r = fnRangeClient(path, first, last);
    CzGraphics* graphics = pObj->fnGetGraphics();
    m_view.fnSetLogDraw(m_ldCtl);
    // The controls are cleared before the change, while their old positions are still known, and
    // drawn again after it.
    m_view.fnClearPathCtls(pDC, graphics);
    change();
    graphics->fnClearRaster();
    fnDrawStdCtl(pDC, graphics);
    fnRange(path, first, last, 15);
    old = old | VxObjPaintRect(pObj);
    if (fnWireframe())
        r.UnionRect(r, fnRangeClient(path, first, last));
    else
        r = fnClient(old);
    fnPaintNow(r);
    fnHintOthers(1, reinterpret_cast<CObject*>(&old));
}

void CVxAdjustPath::fnObjChangeSegmentType(CDC* pDC, CvxObj* pObj, int nPath, int nNode, int nType) {
    CzPath* path = fnPath(pObj, nPath);
    const int n = nNode;
    const int q = path->fnGetPrevNode(n);
    // The first node of an open path ends no segment, and an unchanged type needs no repaint.
    if (q == -1 || q == n || path->fnQuerySegmentType(q, n) == nType)
        return;
    // The run takes in one more node on each side of the segment: for node 3 in a longer path it
    // is 1 to 4. It stops at the node itself if nothing follows or if the path is just these two
    // nodes, closed.
    const int pq = path->fnGetPrevNode(q);
    const int first = pq >= 0 ? pq : q;
    int last = path->fnGetNextNode(n);
    if (last < 0 || n == pq)
        last = n;
    fnChangeInRange(pDC, pObj, path, first, last, [&] { path->fnChangeSegmentType(q, n, nType); });
}

void CVxAdjustPath::fnObjChangeNodeType(CDC* pDC, CvxObj* pObj, int nPath, int nNode, int nType) {
    CzPath* path = fnPath(pObj, nPath);
    const int n = nNode;
    if (path->fnQueryNodeType(n) == nType)
        return;
    const int prev = path->fnGetPrevNode(n);
    int next = path->fnGetNextNode(n);
    if (next == n && next == prev)
        next = -1;
    // Both segments that meet at the node are in the run; at an open end it has only one.
    const int first = prev >= 0 ? prev : n, last = next >= 0 ? next : n;
    fnChangeInRange(pDC, pObj, path, first, last, [&] { path->fnChangeNodeType(n, nType); });
}
