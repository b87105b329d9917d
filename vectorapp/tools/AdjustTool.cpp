/*
 * Turns mouse input and bar commands into edits on the path of the one selected shape. A press
 * runs fnHitTest, which fills m_nHitObj and m_hit; the moves and the release that follow under
 * capture branch on those two, with a negative m_nHitObj meaning a selection band. Edits and node
 * marks go through a CVxAdjustPath built for the call, so what must last between calls sits in the
 * tool's members. The edited object is looked up again from the selection through fnGetEditObj,
 * and no object pointer is kept. Commands that change the path first ask fnRecordUndo and stop
 * when it refuses.
 */
#include "vectorapp/tools/AdjustTool.h"

#include <cmath>
#include <cstdio>

#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/aemath/AeMath.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObj.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/objects/CzPath.h"
#include "vector/paths/objects/interactive/CzDragRect.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/tools/VxAdjustPath.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/VxView.h"

namespace {

constexpr DWORD kEditMemory = 524288;
constexpr UINT kDeleteCommand = 33120;

// The client DC of a view, clipped to its canvas.
class CanvasDC : public CClientDC {
public:
    explicit CanvasDC(CVxView* view) : CClientDC(view) { IntersectClipRect(view->fnCanvasRect()); }
};

// Pads the number to five places, so 12 is shown after three spaces. Sixteen bytes hold the
// longest int with its sign and terminator.
void SetCount(HWND dlg, int id, int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%5d", n);
    ::SetDlgItemTextA(dlg, id, text);
}

// An id the dialog lacks is skipped. The check state is written for a disabled button too, so an
// old check does not linger once the selection is empty.
void EnableCheck(HWND dlg, int id, bool enable, bool check) {
    if (HWND h = ::GetDlgItem(dlg, id)) {
        ::EnableWindow(h, enable);
        ::SendMessageA(h, BM_SETCHECK, check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void Enable(HWND dlg, int id, bool enable) {
    if (HWND h = ::GetDlgItem(dlg, id))
        ::EnableWindow(h, enable);
}

} // namespace

// Takes the angle from the arc cosine of dx over the length, which covers only 0 to pi, so the
// side of the anchor is put back from the sign of dy at the end. The angle is rounded to k steps
// of pi/12 and the vertical distance rebuilt as dx times the tangent. With the anchor at (0, 0)
// and p at (10, 4) the angle is about 21.8 degrees, k is 1 and the result is (10, 2.68).
CPointd ConstrainToAngleStep(const CPointd& anchor, const CPointd& p) {
    const double dx = p.x - anchor.x, dy = p.y - anchor.y;
    const double length = ZeroFilter(std::sqrt(dx * dx + dy * dy)) * ZeroFilter(std::sqrt(1.0));
    double a = 0.0;
    // A point on the anchor has no direction: the angle stays 0 and the division by the length is
    // avoided.
    if (!IsZero(length)) {
        const double cosine = ZeroFilter(dx) / length;
        // The two ends are taken apart from acos because rounding can push the quotient just past
        // 1 or -1, where acos returns NaN.
        if (IsEqual(cosine, 1.0))
            a = 0.0;
        else if (IsEqual(cosine, -1.0))
            a = 3.14159265359;
        else
            a = std::acos(cosine);
    }
    // The factor is 12 / pi, so a half turn gives 12 and a quarter turn 6; the next line rounds to
    // the nearest step, halves away from zero.
    const double scaled = a * 3.8197186342052367;
    const long k = static_cast<long>(scaled < 0 ? std::ceil(scaled - 0.5) : std::floor(scaled + 0.5));
    // Straight up or down: the twelfths of a half turn make step 6.
    if (k == 6)
        return CPointd(anchor.x, anchor.y + dy);
    const double s = static_cast<double>(k) * 0.26179938779916667;
    // With dx = -10 and dy = -4, k is 11 and the product is +2.68; the line below gives it the
    // sign of dy, so it becomes -2.68. A dx of 0 with a usable length has already left at step 6,
    // so the dy arm serves only points practically on the anchor.
    double h = dx != 0.0 ? dx * std::tan(s) : dy;
    h = dy > 0 ? std::fabs(h) : -std::fabs(h);
    return CPointd(anchor.x + dx, anchor.y + h);
}

BEGIN_MESSAGE_MAP(CAdjustTool, CTool)
ON_COMMAND_RANGE(711, 713, OnModeCommand)
ON_COMMAND_RANGE(714, 715, OnSegmentTypeCommand)
ON_COMMAND_RANGE(716, 718, OnNodeTypeCommand)
ON_COMMAND_RANGE(719, 720, OnClosePathCommand)
END_MESSAGE_MAP()

CAdjustTool::CAdjustTool() : CTool(VXTOOL_ADJUST), m_pBand(std::make_unique<CzDragRect>(nullptr)) {}

CAdjustTool::~CAdjustTool() = default;

int CAdjustTool::fnGetEditObj(CView* pView) {
    auto* doc = pView ? dynamic_cast<CVxDoc*>(pView->GetDocument()) : nullptr;
    if (!doc)
        return -1;
    // A negative index here covers every selection that is not exactly one object to edit, and it
    // is passed on as -1.
    const int i = doc->m_objs.fnGetExclusiveSelObj();
    if (i < 0)
        return -1;
    CvxObj* obj = doc->m_objs.fnGetObj(i);
    // Demanding exactly one path is what lets the bar commands use fnGetPath(0) without looking
    // further.
    if (obj->fnGetObjType() != CvxObj::OBJ_SHAPE || obj->fnGetGraphics()->fnGetPathNo() != 1)
        return -1;
    return i;
}

CvxObj* CAdjustTool::fnEditObj(CView* pView, int* pIndex) {
    const int i = fnGetEditObj(pView);
    if (pIndex)
        *pIndex = i;
    // The static_cast holds because a non-negative index means fnGetEditObj has already passed the
    // dynamic_cast on the same document.
    return i < 0 ? nullptr : static_cast<CVxDoc*>(pView->GetDocument())->m_objs.fnGetObj(i);
}

BOOL CAdjustTool::OnInitDialog() {
    CTool::OnInitDialog();
    m_separators.Add(1751);
    // The mode values are the ids of the three mode buttons, so m_nMode can be compared with the
    // id directly.
    for (int id = 711; id <= 713; ++id)
        ::SendDlgItemMessageA(m_hWnd, id, BM_SETCHECK, id == m_nMode ? BST_CHECKED : BST_UNCHECKED, 0);
    // Bar commands are ignored while this flag is set, so it has to be cleared before the user can
    // change anything.
    m_bUpdatingControls = FALSE;
    fnUpdateControls(nullptr);
    return TRUE;
}

BOOL CAdjustTool::fnActivate(BOOL bOn) {
    if (bOn) {
        CVxView* view = VxCurrentView();
        // Nodes are deselected before the controls are refreshed, so the count of selected nodes
        // is read after the clearing.
        if (CvxObj* obj = fnEditObj(view))
            obj->fnGetGraphics()->fnDeselectAllNodes();
        fnUpdateControls(view);
    }
    return CTool::fnActivate(bOn);
}

void CAdjustTool::fnOnViewActivate(CView* pView, BOOL bActive) {
    if (bActive) {
        if (CvxObj* obj = fnEditObj(pView))
            obj->fnGetGraphics()->fnDeselectAllNodes();
        fnUpdateControls(pView);
    }
    CTool::fnOnViewActivate(pView, bActive);
}

BOOL CAdjustTool::fnHasSelection(CView* pView) {
    return fnGetEditObj(pView) >= 0;
}

// Works on the object that is selected at the time of the call. To take the marks off an object,
// call it before the selection moves on; afterwards it would look up another object or none.
void CAdjustTool::fnPaintNodeMarks(CView* pView, CDC* pDC, const RECT* pClip, BOOL bShow, BOOL bFlag) {
    CVxView* view = dynamic_cast<CVxView*>(pView);
    const int edit = fnGetEditObj(view);
    // A failed cast needs no test of its own: fnGetEditObj answers -1 for a null view, so view is
    // valid past this point.
    if (edit < 0 || !view->m_hWnd)
        return;
    CRect clip = view->fnCanvasRect();
    if (pClip && !clip.IntersectRect(clip, pClip))
        return;
    // Without a DC from the caller a client DC is made for this call, and the smart pointer
    // releases it on return.
    std::unique_ptr<CClientDC> own;
    if (!pDC) {
        own = std::make_unique<CClientDC>(view);
        pDC = own.get();
    }
    CzGraphics* paths = view->GetDocument()->m_objs.fnGetObj(edit)->fnGetGraphics();
    CVxAdjustPath adjust(view);
    if (bShow)
        adjust.fnDrawSelectionUI(pDC, paths, &clip, bFlag);
    else
        adjust.fnClearSelectionUI(pDC, paths, &clip, bFlag);
}

void CAdjustTool::fnShowHandles(CView* pView, CDC* pDC, const RECT* pClip) {
    fnPaintNodeMarks(pView, pDC, pClip, TRUE, TRUE);
}

void CAdjustTool::fnHideHandles(CView* pView, CDC* pDC, const RECT* pClip) {
    fnPaintNodeMarks(pView, pDC, pClip, FALSE, TRUE);
}

void CAdjustTool::fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) {
    // Only the current view carries node marks, so repaints of other views of the document add
    // none.
    if (pView && pView == VxCurrentView())
        fnPaintNodeMarks(pView, pDC, &rect, TRUE, FALSE);
}

void CAdjustTool::fnSelectNodesInRect(CView* pView, CDC* pDC, const CRectd& rect, BOOL bToggle) {
    CVxView* view = dynamic_cast<CVxView*>(pView);
    CvxObj* obj = fnEditObj(view);
    if (!pDC || !obj)
        return;
    CVxAdjustPath adjust(view);
    adjust.m_view.fnSetViewClipRect(nullptr);
    adjust.fnSelectNodesByRect(pDC, obj->fnGetGraphics(), rect, bToggle);
}

// Reads the path afresh on each call, so it can follow any change of selection or nodes. Without
// an editable object the counts show 0 and the buttons are disabled and unchecked.
void CAdjustTool::fnUpdateControls(CView* pView) {
    if (!m_hWnd)
        return;
    if (!pView)
        pView = VxCurrentView();
    CvxObj* obj = fnEditObj(pView);
    CzPath* path = obj ? obj->fnGetGraphics()->fnGetPath(0) : nullptr;
    SetCount(m_hWnd, 721, path ? path->fnGetNodeNo() : 0);
    SetCount(m_hWnd, 722, path ? path->fnGetSelNodeNo() : 0);
    // Keeps the bar handlers from taking a command sent during the refresh for a user's choice and
    // editing the path.
    m_bUpdatingControls = TRUE;
    Enable(m_hWnd, 719, path && !path->fnIsClosed());
    Enable(m_hWnd, 720, path && path->fnIsClosed());
    // A mixed selection shows as neither: with s at 3 both segment buttons are enabled and no
    // check is set, while s at 1 checks only button 714.
    const int s = path ? path->fnQuerySelSegmentTypes() : 0;
    EnableCheck(m_hWnd, 714, s > 0, s == 1);
    EnableCheck(m_hWnd, 715, s > 0, s == 2);
    const int c = path ? path->fnQuerySelNodeTypes() : 0;
    // Enabling follows the types the nodes can be converted to, the check follows the type they
    // have. With v at 5, buttons 716 and 718 are enabled and 717 is not.
    const int v = path ? path->fnQuerySelConvertableNodeTypes() : 0;
    EnableCheck(m_hWnd, 716, (v & 1) != 0, c == 1);
    EnableCheck(m_hWnd, 717, (v & 2) != 0, c == 2);
    EnableCheck(m_hWnd, 718, (v & 4) != 0, c == 4);
    m_bUpdatingControls = FALSE;
}

void CAdjustTool::fnOnDocChange(CView* pView) {
    fnUpdateControls(pView);
}

LRESULT CAdjustTool::fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) {
    // The base class handles the notification first, and its result is returned whatever the code.
    const LRESULT result = CTool::fnOnNotify(pSender, nCode, wParam, lParam);
    if (nCode == 30)
        fnUpdateControls(VxCurrentView());
    return result;
}

// Tests in two passes. The edited object is tried first, so its nodes and control points can be
// grabbed even where another object lies on top; only when that misses are all objects of the view
// tested. Any earlier hit is discarded at the start, and both m_nHitObj and m_hit describe the
// result afterwards.
BOOL CAdjustTool::fnHitTest(CView* pView, CPoint point, BOOL bBeep) {
    m_nHitObj = -1;
    CVxView* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        return FALSE;
    m_hit = tagHITINFO{HIT_NONE, {0, 0}, 0.0, 0, 0, 0};
    const int edit = fnGetEditObj(VxCurrentView() == view ? view : nullptr);
    if (edit >= 0 && view->fnHitTestObjAt(edit, point, &m_hit) && m_hit.nHitType != HIT_NONE)
        m_nHitObj = edit;
    if (m_nHitObj < 0) {
        // The record is cleared again so that nothing the first pass wrote is mixed into the
        // second.
        m_hit = tagHITINFO{HIT_NONE, {0, 0}, 0.0, 0, 0, 0};
        const int top = view->fnHitTestObjs(point, &m_hit);
        CvxObjs& objs = view->GetDocument()->m_objs;
        // Groups and objects other than shapes have no nodes to offer here. The hit is dropped and
        // m_nHitObj stays -1; the beep is for presses only, as fnOnMouseMove passes FALSE.
        if (top >= 0 && (objs.fnIsGroupObj(top) || objs.fnGetObj(top)->fnGetObjType() != CvxObj::OBJ_SHAPE)) {
            if (bBeep)
                ::MessageBeep(static_cast<UINT>(-1));
            m_hit.nHitType = HIT_NONE;
        } else {
            m_nHitObj = top;
        }
    }
    int cursor = 0;
    if (m_nHitObj >= 0 && m_hit.nHitType != HIT_NONE) {
        // The cursor tells what a press would do: 212 over a segment in mode 712, 213 over a node
        // in mode 713, and 211 over any other hit.
        cursor = 211;
        if (m_nMode == 712 && m_hit.nHitType == HIT_SEGMENT)
            cursor = 212;
        else if (m_nMode == 713 && m_hit.nHitType == HIT_NODE)
            cursor = 213;
    }
    // The system arrow serves both when nothing is hit and when the resource cursor cannot be
    // loaded.
    HCURSOR c = cursor ? ::LoadCursorA(VxRcGetModule(), MAKEINTRESOURCEA(cursor)) : nullptr;
    ::SetCursor(c ? c : ::LoadCursorA(nullptr, IDC_ARROW));
    return m_nHitObj >= 0;
}

// Must run before the path is touched, since the record has to hold the state before the edit.
// With undo switched off it makes no record and still answers TRUE.
BOOL CAdjustTool::fnRecordUndo(CVxView* pView, UINT nNameId) {
    if (!zlCheckMinMemory(1, kEditMemory)) {
        if (::GetCapture() == pView->m_hWnd)
            ::ReleaseCapture();
        return FALSE;
    }
    if (!IsUndoEnabled() || SetPathEditUndo(pView, nNameId))
        return TRUE;
    // The mouse is let go before the error is shown. With the capture gone, later moves in
    // fnOnMouseMove only hit-test and do not go on with the drag.
    if (::GetCapture() == pView->m_hWnd)
        ::ReleaseCapture();
    ShowLastError(pView->m_hWnd);
    return FALSE;
}

void CAdjustTool::fnStartBand(CVxView* pView, CPoint point) {
    CanvasDC dc(pView);
    // The band lives in client pixels, unlike m_ptLast, which is in document units; fnOnLButtonUp
    // converts its rectangle at the end.
    m_pBand->fnOnLButtonDown(&dc, CPointd(point.x, point.y), FALSE, nullptr);
    pView->SetCapture();
}

// Decides which gesture the press starts. It may change the selected object first, then either
// starts a band, adds or removes a node, or captures the mouse for a drag. The drag itself changes
// nothing until fnOnMouseMove sees the pointer leave the press square.
void CAdjustTool::fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) {
    CVxView* view = dynamic_cast<CVxView*>(pView);
    if (!view || view != VxCurrentView() || ::GetCapture())
        return;
    CTool::fnOnLButtonDown(view, nFlags, x, y);
    const CPoint point(x, y);
    // Remembers the object edited before the hit test, so that a hit on another one can be
    // recognised below.
    m_nShownObj = fnGetEditObj(view);
    if (m_nShownObj < 0)
        view->fnDeselectAll();
    m_ptLast = view->fnClientToDoc(point);
    m_ptPress = point;
    fnHitTest(view, point, TRUE);
    if (m_nHitObj < 0 && m_nShownObj < 0)
        return;
    if (m_nHitObj >= 0 && m_nHitObj != m_nShownObj) {
        // The old marks go while the old object is still selected, because the marks are looked up
        // through the selection. Selecting first would leave them on the screen.
        fnHideHandles(view, nullptr, nullptr);
        view->fnSelectObj(m_nHitObj, FALSE, TRUE);
        fnShowHandles(view, nullptr, nullptr);
        fnUpdateControls(view);
        m_nShownObj = m_nHitObj;
    }
    m_bMoved = FALSE;
    m_bBandDragged = FALSE;
    CvxObj* obj = fnEditObj(view);
    // Objects of several paths are selected but have no nodes to edit.
    if (!obj)
        return;
    // An object is being edited but the press met nothing of it, so a band starts. The index is
    // made -1 because the move and release handlers use it to tell a band from a drag.
    if (m_nHitObj < 0 || m_hit.nHitType == HIT_NONE) {
        m_nHitObj = -1;
        fnStartBand(view, point);
        return;
    }
    CzGraphics* graphics = obj->fnGetGraphics();
    CzPath* path = graphics->fnGetPath(m_hit.nPath);
    const BOOL shift = (nFlags & MK_SHIFT) != 0;
    CanvasDC dc(view);
    CVxAdjustPath adjust(view);
    adjust.m_view.fnSetViewClipRect(nullptr);
    if (m_hit.nHitType == HIT_NODE && m_nMode != 713) {
        if (shift) {
            const int n = path->fnGetSelNodeNo() + (path->fnIsNodeSelected(m_hit.nNode) ? -1 : 1);
            if (n != 1) {
                m_nHitObj = -1;
                m_bMoved = TRUE;
                fnStartBand(view, point);
                return;
            }
        } else {
            adjust.fnDeselectAllNodes(&dc, graphics);
        }
        adjust.fnSelectNode(&dc, graphics, m_hit.nPath, m_hit.nNode, shift);
        fnUpdateControls(view);
    }
    CVxDoc* doc = view->GetDocument();
    if (m_nMode == 712) {
        if (m_hit.nHitType == HIT_SEGMENT) {
            if (!fnRecordUndo(view, 20233))
                return;
            doc->SetModifiedFlag(TRUE);
            if (!adjust.fnObjAddNode(&dc, obj, m_hit))
                return;
            // The hit record is pointed at the new node, which follows the start of the clicked
            // segment: a press between nodes 2 and 3 gives node 3. A drag that goes on from the
            // press then moves the new node and not the old segment.
            m_hit.dT = 0.0;
            m_hit.nNode += 1;
            m_hit.nNextNode = m_hit.nNode;
            const CzNode* added = path->fnGetNode(m_hit.nNode);
            // Where the new node has a control point towards the next node, the drag pulls that
            // point and so shapes the curve; otherwise it moves the node itself.
            m_hit.nHitType = added->bCtlNext ? HIT_CTLNEXT : HIT_NODE;
            m_hit.dptHit = added->bCtlNext ? added->dptCtlNext : added->dptNode;
            fnUpdateControls(view);
        }
        view->SetCapture();
        return;
    }
    if (m_nMode == 713 && m_hit.nHitType == HIT_NODE) {
        // Three nodes can lose one, leaving two. A path of two is not cut further; the main window
        // gets the delete command for the object.
        if (path->fnGetNodeNo() > 2) {
            if (!fnRecordUndo(view, 20234))
                return;
            doc->SetModifiedFlag(TRUE);
            CWaitCursor wait;
            adjust.fnObjRemoveNode(&dc, obj, m_hit.nPath, m_hit.nNode);
            fnUpdateControls(view);
        } else if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) {
            // Cleared before the command is sent, because the index may not fit the object list
            // once the object is gone.
            m_nHitObj = -1;
            ::SendMessageA(main->m_hWnd, WM_COMMAND, kDeleteCommand, 0);
        }
        return;
    }
    // Only curved segments can be bent by dragging. A straight one gives a beep and the mouse is
    // not captured, so the moves that follow do nothing to it.
    if (m_hit.nHitType == HIT_SEGMENT && path->fnQuerySegmentType(m_hit.nNode, m_hit.nNextNode) != SEGMENT_CURVE) {
        ::MessageBeep(static_cast<UINT>(-1));
        return;
    }
    view->SetCapture();
}

void CAdjustTool::fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) {
    CTool::fnOnMouseMove(pView, nFlags, x, y);
    CVxView* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        return;
    const CPoint point(x, y);
    // Without this view's capture no gesture is running, and the move only refreshes the hit
    // record and cursor.
    if (::GetCapture() != view->m_hWnd) {
        if (view == VxCurrentView())
            fnHitTest(view, point, FALSE);
        return;
    }
    CPointd p = view->fnClientToDoc(point);
    if (std::fabs(p.x - m_ptLast.x) <= 1e-6 && std::fabs(p.y - m_ptLast.y) <= 1e-6)
        return;
    // The press square reaches two pixels each way. PtInRect leaves out the right and bottom
    // edges, hence + 3: a press at x = 100 accepts 98 to 102.
    const CRect square(m_ptPress.x - 2, m_ptPress.y - 2, m_ptPress.x + 3, m_ptPress.y + 3);
    const BOOL shift = (nFlags & MK_SHIFT) != 0;
    CanvasDC dc(view);
    CvxObj* obj = fnEditObj(view);
    if (m_nHitObj < 0 || m_hit.nHitType == HIT_NONE) {
        if (!square.PtInRect(point))
            m_bBandDragged = TRUE;
        // Done once, as the band first leaves the press square. Without Shift the band starts a
        // new selection, so the old one is cleared; with Shift it is kept for fnOnLButtonUp to
        // toggle against.
        if (!m_bMoved && !square.PtInRect(point)) {
            m_bMoved = TRUE;
            if (!shift && obj) {
                // The band steps aside while the node marks go.
                m_pBand->fnRedrawShape(&dc, nullptr);
                CVxAdjustPath adjust(view);
                adjust.m_view.fnSetViewClipRect(nullptr);
                adjust.fnDeselectAllNodes(&dc, obj->fnGetGraphics());
                m_pBand->fnRedrawShape(&dc, nullptr);
                fnUpdateControls(view);
            }
        }
        m_pBand->fnOnMouseMove(&dc, CPointd(x, y), 0);
        return;
    }
    if (!obj)
        return;
    CzGraphics* graphics = obj->fnGetGraphics();
    CzPath* path = graphics->fnGetPath(m_hit.nPath);
    CVxAdjustPath adjust(view);
    adjust.m_view.fnSetViewClipRect(nullptr);
    // The first real move opens the edit: undo record, modified flag, drag outline, begin call.
    // Until then a click with a slight tremble leaves the path and the undo list alone. m_ptLast
    // still holds the press point, so the distance covered inside the square is not lost.
    if (!m_bMoved) {
        if (square.PtInRect(point))
            return;
        if (!fnRecordUndo(view, 20232))
            return;
        m_bMoved = TRUE;
        view->GetDocument()->SetModifiedFlag(TRUE);
        adjust.fnDrawAdjustUI(&dc, graphics, m_hit);
        adjust.fnObjBeginAdjust(&dc, obj, m_hit);
    }
    // A segment has no single point to line up with an anchor, so Shift leaves segment drags free.
    if (shift && m_hit.nHitType != HIT_SEGMENT) {
        const int n = m_hit.nNode;
        int anchor = n;
        if (m_hit.nHitType == HIT_NODE) {
            // A node is aligned with its predecessor. Node 0 takes the last node in a closed path
            // and node 1 in an open one: with five nodes, 4 or 1. A control point keeps its own
            // node as anchor.
            if (n > 0)
                anchor = n - 1;
            else
                anchor = path->fnIsClosed() ? path->fnGetNodeNo() - 1 : 1;
        }
        if (anchor >= 0 && anchor < path->fnGetNodeNo())
            p = ConstrainToAngleStep(CPointd(path->fnGetNode(anchor)->dptNode), p);
    }
    adjust.fnAdjust(&dc, graphics, m_hit, CPointd(p.x - m_ptLast.x, p.y - m_ptLast.y));
    // Stores the constrained point, not the raw pointer, so the next difference starts from where
    // this step really ended.
    m_ptLast = p;
}

void CAdjustTool::fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) {
    CVxView* view = dynamic_cast<CVxView*>(pView);
    if (!view || ::GetCapture() != view->m_hWnd)
        return;
    ::ReleaseCapture();
    CTool::fnOnLButtonUp(view, nFlags, x, y);
    // Both states are saved or cleared before the branches, so an early return leaves no drag open
    // for the next press.
    const BOOL moved = m_bMoved;
    m_bMoved = FALSE;
    CvxObj* obj = fnEditObj(view);
    CanvasDC dc(view);
    if (m_nHitObj < 0 || m_hit.nHitType == HIT_NONE) {
        m_pBand->fnOnLButtonUp(&dc, CPointd(x, y), 0);
        // A band that never left the press square selects nothing.
        if (!moved || !m_bBandDragged || !obj)
            return;
        CRect band;
        m_pBand->fnGetClientBoundingRect(&band);
        // The band goes from client pixels to frame pixels by adding the view's offset, then to
        // document units at the current zoom.
        const CPoint off = view->fnOffset();
        band.OffsetRect(off.x, off.y);
        const int z = view->fnGetZoom();
        const CRectd rect(view->fnFrameToDocX(band.left, z), view->fnFrameToDocY(band.top, z),
                          view->fnFrameToDocX(band.right, z), view->fnFrameToDocY(band.bottom, z));
        fnSelectNodesInRect(view, &dc, rect, (nFlags & MK_SHIFT) != 0);
        fnUpdateControls(view);
        return;
    }
    if (!moved || !obj)
        return;
    CVxAdjustPath adjust(view);
    adjust.m_view.fnSetViewClipRect(nullptr);
    // The drag feedback is taken off before the edit is finished on the object.
    adjust.fnClearAdjustUI(&dc, obj->fnGetGraphics(), m_hit);
    CWaitCursor wait;
    adjust.fnObjEndAdjust(&dc, obj, m_hit);
    view->GetDocument()->SetModifiedFlag(TRUE);
}

// ---------------------------------------------------------------- the bar

void CAdjustTool::OnModeCommand(UINT nId) {
    m_nMode = static_cast<int>(nId);
}

void CAdjustTool::fnChangeSelTypes(BOOL bSegments, int nType, UINT nNameId) {
    CVxView* view = VxCurrentView();
    CvxObj* obj = m_bUpdatingControls ? nullptr : fnEditObj(view);
    if (!obj)
        return;
    CzPath* path = obj->fnGetGraphics()->fnGetPath(0);
    // Choosing the type the selection already has leaves no undo entry and does not mark the
    // document as modified.
    if (nType == (bSegments ? path->fnQuerySelSegmentTypes() : path->fnQuerySelNodeTypes()))
        return;
    if (!fnRecordUndo(view, nNameId))
        return;
    view->GetDocument()->SetModifiedFlag(TRUE);
    CWaitCursor wait;
    CanvasDC dc(view);
    CVxAdjustPath adjust(view);
    adjust.m_view.fnSetViewClipRect(nullptr);
    if (bSegments)
        adjust.fnObjChangeSelSegmentType(&dc, obj, nType);
    else
        adjust.fnObjChangeSelNodeType(&dc, obj, nType);
    fnUpdateControls(view);
}

void CAdjustTool::OnSegmentTypeCommand(UINT nId) {
    fnChangeSelTypes(TRUE, nId == 714 ? SEGMENT_CURVE : SEGMENT_LINE, 20235);
}

void CAdjustTool::OnNodeTypeCommand(UINT nId) {
    // Indexed by command id less 716, so the order must follow the buttons; the message map lets
    // only 716 to 718 in.
    static const int kTypes[] = {NODE_SYMMETRIC, NODE_SMOOTH, NODE_CUSP};
    fnChangeSelTypes(FALSE, kTypes[nId - 716], 20236);
}

void CAdjustTool::OnClosePathCommand(UINT nId) {
    CVxView* view = VxCurrentView();
    CvxObj* obj = m_bUpdatingControls ? nullptr : fnEditObj(view);
    if (!obj)
        return;
    CzGraphics* graphics = obj->fnGetGraphics();
    CzPath* path = graphics->fnGetPath(0);
    const BOOL close = nId == 719;
    // Both sides are reduced to true or false first, since a BOOL may hold any nonzero value.
    if ((path->fnIsClosed() != 0) == (close != 0))
        return;
    if (!fnRecordUndo(view, close ? 20246 : 20247))
        return;
    CVxDoc* doc = view->GetDocument();
    doc->SetModifiedFlag(TRUE);
    CWaitCursor wait;
    CvxObjs& objs = doc->m_objs;
    const BOOL wire = view->m_nDisplayMode == VXMODE_WIREFRAME;
    // The painted extent is taken before and after the change and joined. Opening or closing can
    // alter it either way, and repainting only the new extent could leave parts of the old
    // picture.
    CRect client = view->fnDocToClientRect(objs.fnGetSelPaintRect(wire));
    // The other views may show either display mode, so their area joins the extents for both.
    CRectd area = objs.fnGetSelPaintRect(TRUE) | objs.fnGetSelPaintRect(FALSE);
    doc->UpdateAllViews(nullptr, 14, nullptr);
    if (close)
        path->fnClosePath();
    else
        path->fnOpenPath();
    graphics->fnClearRaster();
    graphics->fnUpdateRaster(1);
    fnUpdateControls(view);
    doc->UpdateAllViews(nullptr, 13, nullptr);
    client.UnionRect(client, view->fnDocToClientRect(objs.fnGetSelPaintRect(wire)));
    area = area | objs.fnGetSelPaintRect(TRUE) | objs.fnGetSelPaintRect(FALSE);
    view->fnInvalidate(&client, TRUE, FALSE);
    // The area is a local passed by address, which works because UpdateAllViews calls the views
    // before it returns.
    doc->UpdateAllViews(view, 1, reinterpret_cast<CObject*>(&area));
}
