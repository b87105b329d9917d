/*
 * Draws a new path node by node into m_path and turns it into a shape object when the drawing
 * ends. A press appends a node, a move drags it or its control point, and the release redraws the
 * segment as fixed. Switching the tool or view, the two buttons and a double click all end in
 * fnFinishPath, which makes an object from two or more nodes and otherwise just wipes the drawing.
 * The undo record is added at the second node and stays pending until the object is bound to it or
 * the record is dropped. Most live marks are XOR drawn, so each must be cleared with the setting
 * that drew it.
 */
#include "vectorapp/tools/PathTool.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObj.h"
#include "vector/objects/CvxObjs.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/tools/AdjustTool.h"
#include "vectorapp/tools/ShapeTool.h"
#include "vectorapp/tools/VxAdjustPath.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/VxView.h"

namespace {

// The mark size of 5 matches the squares from -2 to +3 that the mouse handlers test around a node.
CLogDraw Setting(UINT style, COLORREF colour, int rop) {
    CLogDraw d;
    d.lopnStyle = style;
    d.lopnWidth = POINT{1, 1};
    d.lopnColor = colour;
    d.nRop2 = rop;
    d.nNodeSize = d.nCtlSize = 5;
    return d;
}

// A drawer over the view with one of the tool's settings, clipped to the
// canvas.
class Drawer : public CVxPathView {
public:
    Drawer(CVxView* view, const CLogDraw& setting) : CVxPathView(view, setting) { fnSetViewClipRect(nullptr); }
};

// The node editor over the view with the tool's settings.
class Editor : public CVxAdjustPath {
public:
    // Takes over the settings that Drawer uses, since an XOR mark disappears only when it is drawn
    // again in the same style and colour.
    explicit Editor(CVxView* view) : CVxAdjustPath(view) {
        m_ldNode = CPathTool::s_ldNode;
        m_ldCtl = CPathTool::s_ldCtl;
        m_ldPath = CPathTool::s_ldLast;
        m_view.fnSetViewClipRect(nullptr);
    }
};

// Puts a changed copy of a node in its place.
template <class Change> void ChangeNode(CzPath* path, int i, Change&& change) {
    // Deletes the node and inserts the copy at the same index, so the count and order stay the
    // same. The index must exist, and a node pointer fetched earlier must not be used afterwards.
    CzNode node = *path->fnGetNode(i);
    change(node);
    path->fnDeleteNode(i);
    path->fnInsertNode(i, node);
}

} // namespace

CLogDraw CPathTool::s_ldCtl = Setting(PS_DOT, 0xC0C0C0, R2_XORPEN);
CLogDraw CPathTool::s_ldNode = Setting(PS_SOLID, 0xC0C0C0, R2_XORPEN);
CLogDraw CPathTool::s_ldLast = Setting(PS_SOLID, 0x7F7F7F, R2_XORPEN);
// The one setting that overwrites the canvas. Drawing it again does not erase it, which is why
// fnFinishPath repaints the path's area.
CLogDraw CPathTool::s_ldFixed = Setting(PS_SOLID, 0x3F3F3F, R2_COPYPEN);

BEGIN_MESSAGE_MAP(CPathTool, CTool)
ON_BN_CLICKED(733, OnOpenPath)
ON_BN_CLICKED(734, OnClosePath)
ON_COMMAND_RANGE(731, 732, OnModeCommand)
END_MESSAGE_MAP()

int CPathTool::s_nFailCreateNext = 0;

CPathTool::CPathTool() : CTool(VXTOOL_PATH) {}

CPathTool::~CPathTool() = default;

void CPathTool::fnEnableFinish(BOOL bOn) {
    if (!m_hWnd)
        return;
    for (int id : {733, 734})
        if (HWND h = ::GetDlgItem(m_hWnd, id))
            ::EnableWindow(h, bOn);
}

BOOL CPathTool::OnInitDialog() {
    CTool::OnInitDialog();
    m_separators.Add(1751);
    for (int id = 731; id <= 732; ++id)
        ::SendDlgItemMessageA(m_hWnd, id, BM_SETCHECK, id == m_nMode ? BST_CHECKED : BST_UNCHECKED, 0);
    fnUpdateControls(nullptr);
    // Cleared last, once the controls have their first values.
    m_bUpdatingControls = FALSE;
    return TRUE;
}

// A null view stands for the current one. The node count shown is that of the path being drawn, or
// of the object being edited when nothing is drawn; with neither it is 0.
void CPathTool::fnUpdateControls(CView* pView) {
    if (!m_hWnd)
        return;
    if (!pView)
        pView = VxCurrentView();
    // Open and Close are usable from two nodes on, the least that makes an object.
    fnEnableFinish(m_path.fnGetNodeNo() > 1);
    int count = m_path.fnGetNodeNo();
    if (count == 0) {
        const int edit = CAdjustTool::fnGetEditObj(pView);
        if (edit >= 0)
            count = static_cast<CVxDoc*>(pView->GetDocument())->m_objs.fnGetObj(edit)->fnGetGraphics()->fnGetNodeNo();
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    ::SetDlgItemTextA(m_hWnd, 735, text);
}

BOOL CPathTool::fnActivate(BOOL bOn) {
    // Runs when the tool is switched on as well as off, so a drawing cannot outlive the switch.
    fnFinishPath();
    if (bOn)
        fnUpdateControls(VxCurrentView());
    return CTool::fnActivate(bOn);
}

void CPathTool::fnOnViewActivate(CView* pView, BOOL bActive) {
    // Finishes in the current view, whatever view is passed, and does so both when a view gains
    // and when it loses activation.
    fnFinishPath();
    if (bActive)
        fnUpdateControls(pView);
    CTool::fnOnViewActivate(pView, TRUE);
}

BOOL CPathTool::fnHasSelection(CView* pView) {
    return CAdjustTool::fnGetEditObj(pView) >= 0;
}

void CPathTool::fnShowHandles(CView* pView, CDC* pDC, const RECT* pClip) {
    CAdjustTool::fnPaintNodeMarks(pView, pDC, pClip, TRUE, TRUE);
}

void CPathTool::fnHideHandles(CView* pView, CDC* pDC, const RECT* pClip) {
    // A repaint while the marks go must not draw them again.
    m_bShowMarks = FALSE;
    CAdjustTool::fnPaintNodeMarks(pView, pDC, pClip, FALSE, TRUE);
    m_bShowMarks = TRUE;
}

void CPathTool::fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) {
    CVxView* view = dynamic_cast<CVxView*>(pView);
    // While the button is down the mouse handlers keep the XOR marks themselves; painting them
    // here too would erase them.
    if (!view || view != VxCurrentView() || m_bButtonDown)
        return;
    if (m_bShowMarks)
        fnShowHandles(view, pDC, &rect);
    if (m_path.fnGetNodeNo() == 0)
        return;
    // The fixed line goes first, because it overwrites what lies beneath and would wipe out the
    // XOR marks.
    Drawer fixed(view, s_ldFixed);
    fixed.fnSetClipRect(&rect);
    fixed.fnDrawPath(pDC, &m_path, TRUE);
    Editor marks(view);
    marks.fnDrawSelectionUI(pDC, &m_path, &rect, FALSE);
}

// TRUE with undo off means that the drawing may go on without a record. m_pCreateUndo then stays
// null and the later steps skip it.
BOOL CPathTool::fnPushCreateUndo(CVxView* pView) {
    if (!IsUndoEnabled())
        return TRUE;
    CUndoBaseMgr* mgr = pView->GetDocument()->fnGetUndoMgr();
    // There is no object yet, so null is passed; fnCreatePathObj binds the real one once it
    // exists.
    if (!VxPushCreateUndo(pView, nullptr, 20207, VXERR_PATHTOOL, 1))
        return FALSE;
    m_pUndoMgr = mgr;
    m_pCreateUndo = dynamic_cast<CCreateObjUndo*>(mgr->fnGetLatestUndo(FALSE));
    return TRUE;
}

void CPathTool::fnDropCreateUndo() {
    // Only the record this drawing added, and only from its own history.
    if (m_pCreateUndo && m_pUndoMgr && m_pUndoMgr->fnGetLatestUndo(FALSE) == m_pCreateUndo) {
        // Taking the record out makes it the caller's, so it is told to discard and then deleted
        // here.
        CUndoBase* rec = m_pUndoMgr->fnGetLatestUndo(TRUE);
        rec->fnUndoProc(UNDO_ACTION_DISCARD, m_pUndoMgr->fnGetDocument(), nullptr);
        delete rec;
    }
    // Cleared even when nothing was removed, so a second call does nothing.
    m_pCreateUndo = nullptr;
    m_pUndoMgr = nullptr;
}

// Copies m_path into a new object and adds it to the document. The object belongs to this method
// until fnAddObj succeeds; a failure before that deletes it and drops the pending undo record.
BOOL CPathTool::fnCreatePathObj(CVxView* pView) {
    CWaitCursor wait;
    CvxObj* obj = nullptr;
    // A test can make the next creations fail by setting the counter; each failed attempt uses one
    // up.
    if (s_nFailCreateNext > 0) {
        --s_nFailCreateNext;
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_PATHTOOL, 2, 0);
    } else {
        obj = CvxObj::fnCreateObj(CvxObj::OBJ_SHAPE);
    }
    if (!obj) {
        fnDropCreateUndo();
        return FALSE;
    }
    CzGraphics* graphics = obj->fnGetGraphics();
    if (!graphics->fnSetPathNo(1, TRUE) || !graphics->fnGetPath(0) || !graphics->fnGetPath(0)->fnCopyPath(&m_path)) {
        delete obj;
        fnDropCreateUndo();
        return FALSE;
    }
    // The new object's nodes start unselected, with no handle on screen.
    CzPath* path = graphics->fnGetPath(0);
    path->fnDeselectAllNodes();
    const int shown = CzNode().nHitDetail;
    for (int i = 0; i < path->fnGetNodeNo(); ++i)
        ChangeNode(path, i, [&](CzNode& node) { node.nHitDetail = shown; });
    if (!pView->fnAddObj(obj, &VxDefaultStyle())) {
        delete obj;
        fnDropCreateUndo();
        return FALSE;
    }
    CVxDoc* doc = pView->GetDocument();
    // The new object was appended, so it has the last index.
    pView->fnSelectObj(doc->m_objs.fnGetObjNo() - 1, FALSE, FALSE);
    doc->SetModifiedFlag(TRUE);
    // Undo takes out exactly this object, wherever it stands by then.
    if (m_pCreateUndo)
        m_pCreateUndo->m_pBound = obj;
    // The record now belongs to a finished object. Forgetting it here keeps a later
    // fnDropCreateUndo from removing it.
    m_pCreateUndo = nullptr;
    m_pUndoMgr = nullptr;
    return TRUE;
}

void CPathTool::fnFinishPath() {
    CVxView* view = VxCurrentView();
    fnUpdateControls(view);
    // With no nodes there is nothing to draw or create, so calling this again after a finish is
    // harmless.
    if (m_path.fnGetNodeNo() == 0) {
        fnDropCreateUndo();
        return;
    }
    // Capture is released only when this view holds it.
    if (m_bButtonDown && view && ::GetCapture() == view->m_hWnd)
        ::ReleaseCapture();
    m_bButtonDown = FALSE;
    // 0 means that no object was due, 1 that it was created and -1 that creating it failed.
    int result = 0;
    CRectd area;
    if (view && view->m_hWnd) {
        // Every curve lies inside its control points.
        bool first = true;
        for (int i = 0; i < m_path.fnGetNodeNo(); ++i) {
            const CzNode* node = m_path.fnGetNode(i);
            for (const tagDPOINT& p : {node->dptNode, node->dptCtlPrev, node->dptCtlNext}) {
                area = first ? CRectd(p.x, p.y, p.x, p.y)
                             : CRectd(std::min(area.left, p.x), std::min(area.top, p.y), std::max(area.right, p.x),
                                      std::max(area.bottom, p.y));
                first = false;
            }
        }
        CClientDC dc(view);
        // The marks are erased while the nodes still exist, since their positions come from them.
        Drawer(view, s_ldCtl).fnClearPathCtls(&dc, &m_path);
        if (m_path.fnGetNodeNo() >= 2) {
            Drawer(view, s_ldNode).fnDeselectAllNodes(&dc, &m_path);
            result = fnCreatePathObj(view) ? 1 : -1;
        } else {
            Drawer(view, s_ldNode).fnClearPathNodes(&dc, &m_path, TRUE);
        }
    }
    // Emptied only now, because the marks, the area and the new object's copy were all taken from
    // these nodes.
    m_path.fnReclaimAllNodes();
    fnEnableFinish(FALSE);
    if (result != 1)
        fnDropCreateUndo();
    if (result == 1) {
        CWaitCursor wait;
        // The new object is selected, so its marks are shown before the views are told.
        view->fnShowToolMarks(nullptr, TRUE);
        view->GetDocument()->UpdateAllViews(nullptr, 4, nullptr);
    } else if (result == -1) {
        ShowLastError(view->m_hWnd);
        view->fnInvalidate(nullptr, FALSE, FALSE);
    }
    // What the drawing left on screen (its fixed segments) is painted over.
    if (view && view->m_hWnd && result != -1) {
        // Grown by the mark size, since the marks stick out beyond the points. After a failure the
        // whole view has already been invalidated.
        CRect r = view->fnDocToClientRect(area);
        r.InflateRect(s_ldNode.nNodeSize, s_ldNode.nNodeSize);
        view->fnInvalidate(&r, FALSE, FALSE);
    }
    fnUpdateControls(view);
}

void CPathTool::fnClosePathAndFinish() {
    // Closing comes first, because finishing copies the path and then empties it.
    m_path.fnClosePath();
    fnFinishPath();
}

// Gives up the drawing without making an object. The whole view is repainted, as single marks are
// not erased here.
void CPathTool::fnAbortPath() {
    fnDropCreateUndo();
    fnUpdateControls(nullptr);
    if (m_path.fnGetNodeNo() > 0) {
        if (CVxView* view = VxCurrentView())
            view->fnInvalidate(nullptr, FALSE, FALSE);
        m_path.fnReclaimAllNodes();
    }
    fnEnableFinish(FALSE);
}

void CPathTool::fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) {
    CVxView* view = dynamic_cast<CVxView*>(pView);
    // A press while some window of this thread holds the mouse is ignored, so one drag cannot
    // start inside another.
    if (!view || view != VxCurrentView() || ::GetCapture())
        return;
    CTool::fnOnLButtonDown(view, nFlags, x, y);
    CVxDoc* doc = view->GetDocument();
    if (m_path.fnGetNodeNo() == 0) {
        // The marks belong to the selected objects, so they are hidden before the selection is
        // cleared.
        view->fnHideToolMarks(nullptr, TRUE);
        doc->m_objs.fnDeselectAll();
    }
    // The record is added just before the second node, as a lone node makes no object and should
    // leave no undo step. If it cannot be added, finishing wipes the single node.
    if (m_path.fnGetNodeNo() == 1 && !fnPushCreateUndo(view)) {
        fnFinishPath();
        return;
    }
    m_ptLast = view->fnClientToDoc(CPoint(x, y));
    // In mode 731 both control points start on the node itself and a drag pulls them out; in 732
    // the node belongs to a straight line.
    const int ok =
        m_nMode == 731 ? m_path.fnAppendSymmetricNode(m_ptLast, m_ptLast) : m_path.fnAppendLineNode(m_ptLast);
    if (!ok) {
        fnAbortPath();
        return;
    }
    d32IsInQueue(view->m_hWnd, TRUE);
    const int n = m_path.fnGetNodeNo();
    CClientDC dc(view);
    // The node before gives up its backward handle and its selected mark. Its forward handle stays
    // until the button is released, as it shapes the segment now being drawn.
    if (n > 1) {
        if (m_nMode == 731)
            Drawer(view, s_ldCtl).fnClearCtl(&dc, m_path.fnGetNode(n - 2), HD_CTLPREV);
        Drawer(view, s_ldNode).fnDeselectNode(&dc, &m_path, n - 2);
        Drawer(view, s_ldLast).fnDrawSegment(&dc, &m_path, n - 2, n - 1, FALSE);
    }
    // Selected before it is drawn, so that the mark is the selected one.
    m_path.fnSelectNode(n - 1, FALSE);
    Drawer(view, s_ldNode).fnDrawNode(&dc, &m_path, n - 1);
    fnUpdateControls(view);
    m_bDragStarted = FALSE;
    view->SetCapture();
    m_bButtonDown = TRUE;
}

void CPathTool::fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) {
    CTool::fnOnMouseMove(pView, nFlags, x, y);
    CVxView* view = dynamic_cast<CVxView*>(pView);
    if (!view || !m_bButtonDown)
        return;
    const int n = m_path.fnGetNodeNo();
    if (n == 0)
        return;
    CClientDC dc(view);
    if (!m_bDragStarted) {
        const CPoint c = view->fnDocToClient(m_ptLast);
        // Movement within two pixels of the press is not a drag. After a press at (100,50) the
        // pointer must leave 98 to 102 across or 48 to 52 down.
        if (CRect(c.x - 2, c.y - 2, c.x + 3, c.y + 3).PtInRect(CPoint(x, y)))
            return;
        m_bDragStarted = TRUE;
        // A straight node travels as a whole, so its resting mark is exchanged for the moving one.
        // fnOnLButtonUp changes it back.
        if (m_nMode == 732) {
            Drawer(view, s_ldNode).fnClearNode(&dc, &m_path, n - 1, TRUE);
            // fnDrawOver does nothing while this flag is set, so it is lowered for the length of
            // this call.
            m_bButtonDown = FALSE;
            d32IsInQueue(view->m_hWnd, TRUE);
            m_bButtonDown = TRUE;
            Drawer(view, s_ldNode).fnDrawMovingNode(&dc, m_path.fnGetNode(n - 1));
        }
    }
    CPointd p = view->fnClientToDoc(CPoint(x, y));
    const BOOL shift = (nFlags & MK_SHIFT) != 0;
    Editor editor(view);
    const CzNode* last = m_path.fnGetNode(n - 1);
    if (m_nMode == 731) {
        // With Shift the angle is held about the node itself, because it is the control point that
        // moves here.
        if (shift && n > 1)
            p = ConstrainToAngleStep(CPointd(last->dptNode), p);
        // The delta runs from the control point's present place to the pointer, so nothing adds up
        // over many moves. From (10,10) to a pointer at (14,7) it is (4,-3).
        editor.fnAdjustCtl(&dc, &m_path, n - 1, CPointd(p.x - last->dptCtlNext.x, p.y - last->dptCtlNext.y), TRUE);
    } else {
        // Here the angle is held about the previous node, which needs at least two nodes.
        if (shift && n > 1)
            p = ConstrainToAngleStep(CPointd(m_path.fnGetNode(n - 2)->dptNode), p);
        editor.fnAdjustNode(&dc, &m_path, n - 1, CPointd(p.x - last->dptNode.x, p.y - last->dptNode.y));
    }
}

void CPathTool::fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) {
    CVxView* view = dynamic_cast<CVxView*>(pView);
    if (!view || !m_bButtonDown)
        return;
    m_bButtonDown = FALSE;
    if (::GetCapture() == view->m_hWnd)
        ::ReleaseCapture();
    CTool::fnOnLButtonUp(view, nFlags, x, y);
    const int n = m_path.fnGetNodeNo();
    CClientDC dc(view);
    if (n > 1) {
        if (m_nMode == 731)
            Drawer(view, s_ldCtl).fnClearCtl(&dc, m_path.fnGetNode(n - 2), HD_CTLNEXT);
        // The XOR line must be erased before the fixed one is drawn, or it would invert the fixed
        // pixels.
        Drawer(view, s_ldLast).fnClearSegment(&dc, &m_path, n - 2, n - 1, FALSE);
        Drawer(view, s_ldFixed).fnDrawSegment(&dc, &m_path, n - 2, n - 1, TRUE);
    }
    // The moving node is on screen only once the drag started.
    if (m_nMode == 732 && m_bDragStarted && n > 0) {
        Drawer(view, s_ldNode).fnClearMovingNode(&dc, m_path.fnGetNode(n - 1));
        Drawer(view, s_ldNode).fnDrawNode(&dc, &m_path, n - 1);
    }
}

void CPathTool::fnOnLButtonDblClk(CView* pView, UINT, int x, int y) {
    CVxView* view = dynamic_cast<CVxView*>(pView);
    if (!view || view != VxCurrentView() || m_path.fnGetNodeNo() == 0)
        return;
    const int z = view->fnGetZoom();
    const CPoint off = view->fnOffset();
    // Gives the 5 by 5 pixel square of node i in client coordinates, the same size as the drag
    // threshold.
    const auto square = [&](int i) {
        const CzNode* node = m_path.fnGetNode(i);
        const int cx = view->fnDocToFrameX(node->dptNode.x, z) - off.x;
        const int cy = view->fnDocToFrameY(node->dptNode.y, z) - off.y;
        return CRect(cx - 2, cy - 2, cx + 3, cy + 3);
    };
    // A double click away from the first node ends the path open; one on it closes the path.
    if (!square(0).PtInRect(CPoint(x, y))) {
        fnFinishPath();
        return;
    }
    // The double click's first click put a node on top of the first one:
    // it goes, so the closing segment joins the last real node.
    const int last = m_path.fnGetNodeNo() - 1;
    // For nodes A, B, C and a double click on A, the first click has added D on top of A. D is
    // removed, and the path closes as A, B, C.
    if (last > 0 && square(0).PtInRect(view->fnDocToClient(CPointd(m_path.fnGetNode(last)->dptNode)))) {
        CClientDC dc(view);
        // The mark is erased first, because its position is lost with the node.
        Drawer(view, s_ldNode).fnClearNode(&dc, &m_path, last, FALSE);
        m_path.fnDeleteNode(last);
    }
    fnClosePathAndFinish();
}

BOOL CPathTool::fnIsModified(CView* pView) {
    if (CTool::fnIsModified(pView))
        return TRUE;
    // Finishing such a path would add an object, so an unfinished drawing already counts as a
    // change.
    return pView && pView == VxCurrentView() && m_path.fnGetNodeNo() >= 2;
}

BOOL CPathTool::fnOnSetCursor(CView*, CWnd*, UINT, UINT) {
    if (HCURSOR c = ::LoadCursorA(VxRcGetModule(), MAKEINTRESOURCEA(210)))
        ::SetCursor(c);
    // TRUE keeps the default handling from setting its own cursor, even when this one could not be
    // loaded.
    return TRUE;
}

LRESULT CPathTool::fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == 30) {
        // A notice without a sender counts as meant for the current view; one from another view is
        // ignored.
        if (CView* view = VxCurrentView(); view && (!pSender || pSender == view))
            fnUpdateControls(view);
        return 0;
    }
    return CTool::fnOnNotify(pSender, nCode, wParam, lParam);
}

BOOL CPathTool::fnFinish(BOOL) {
    fnFinishPath();
    return TRUE;
}

void CPathTool::OnOpenPath() {
    fnFinishPath();
}

void CPathTool::OnClosePath() {
    fnClosePathAndFinish();
}

void CPathTool::OnModeCommand(UINT nId) {
    const int id = static_cast<int>(nId);
    // Choosing the mode already in use leaves the path alone.
    if (id == m_nMode)
        return;
    m_nMode = id;
    const int n = m_path.fnGetNodeNo();
    CVxView* view = VxCurrentView();
    if (n == 0 || !view || !view->m_hWnd)
        return;
    CClientDC dc(view);
    Drawer ctl(view, s_ldCtl);
    // Switching during a drawing changes the last node, from which the next segment starts. Mode
    // 731 shows its handles again.
    if (m_nMode == 731) {
        ctl.fnDrawCtl(&dc, m_path.fnGetNode(n - 1), HD_CTLPREV | HD_CTLNEXT);
        return;
    }
    // Erased before the node changes, as the XOR marks have to be drawn over their old positions.
    ctl.fnClearCtl(&dc, m_path.fnGetNode(n - 1), HD_CTLPREV | HD_CTLNEXT);
    // The next segment is to leave the node straight, so the forward control is switched off and
    // laid on the node, while the backward one keeps the shape of the segment already drawn.
    ChangeNode(&m_path, n - 1, [](CzNode& node) {
        node.nNodeType = NODE_CUSP;
        node.bCtlNext = 0;
        node.dptCtlNext = node.dptNode;
    });
}
