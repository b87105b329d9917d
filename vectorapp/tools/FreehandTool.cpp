/*
 * Collects mouse samples into a rubber-band line, fits a path to them and turns that path into a
 * document object. m_nState drives it: 0 is idle, 1 is collecting samples over one or more
 * strokes, 2 is a fitted path waiting to be committed. fnEndLine moves 1 to 2 through
 * fnFinishPath, and fnCommit goes back to 0 through fnCreateObject. m_pLine holds the samples and
 * m_fitted the result; the samples are kept in state 2 so that a changed accuracy can be fitted
 * again. Changes to the accuracy field arrive through the shared delay timer.
 */
#include "vectorapp/tools/FreehandTool.h"

#include <cmath>

#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "platform/user/controls/Edit.h"
#include "vector/objects/CvxObj.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/objects/interactive/CzDragFreePath.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/tools/ShapeTool.h"
#include "vectorapp/tools/VxDragShapes.h"
#include "vectorapp/tools/VxPathView.h"
#include "vectorapp/view/VxView.h"

namespace {
// Amount asked of zlCheckMinMemory before a line is started and again before a path is refitted.
constexpr DWORD kFreehandMemory = 1024000;
} // namespace

// The rubber band with the tool's own pen, bound to a view.
class CFreehandLine : public CzDragFreePath {
public:
    explicit CFreehandLine(LOGPEN* pPen) : CzDragFreePath(pPen) {}
    // Set at each button press. While it is null, both conversions below fall back to the base
    // class.
    CVxView* m_pView = nullptr;
    CPoint fnToClient(const CPointd& pt) override {
        if (!m_pView)
            return CzDragFreePath::fnToClient(pt);
        return m_pView->fnDocToClient(pt);
    }
    CRect fnToClient(const CRectd& rc) override {
        if (!m_pView)
            return CzDragFreePath::fnToClient(rc);
        return m_pView->fnDocToClientRect(rc);
    }
};

BEGIN_MESSAGE_MAP(CFreehandTool, CTool)
ON_BN_CLICKED(771, OnOpenPath)
ON_BN_CLICKED(772, OnClosePath)
ON_EN_CHANGE(773, OnAccuracyChange)
ON_MESSAGE(WM_VX_DELAYEDUPDATE, OnApplyAccuracy)
END_MESSAGE_MAP()

CFreehandTool::CFreehandTool() : CTool(VXTOOL_FREEHAND) {
    // The pen is only needed for the constructor call. m_pLine is declared with the base type but
    // holds a CFreehandLine, which the cast in fnOnLButtonDown relies on.
    LOGPEN pen{PS_SOLID, {1, 0}, RGB(63, 63, 63)};
    m_pLine = std::make_unique<CFreehandLine>(&pen);
}

// Defined here because the header only forward-declares CzDragFreePath, and unique_ptr needs the
// complete type to delete it.
CFreehandTool::~CFreehandTool() = default;

int CFreehandTool::fnSamples() const {
    return m_pLine->fnGetTotalSamplePtCount();
}

// Does nothing before the option bar window exists, and skips a button that the dialog does not
// contain.
void CFreehandTool::fnEnableButtons(BOOL bOn) {
    if (!m_hWnd)
        return;
    for (int id : {771, 772})
        if (HWND h = ::GetDlgItem(m_hWnd, id))
            ::EnableWindow(h, bOn);
}

// Drops samples and fitted path together. Callers that still need the area for repainting must
// take it from fnArea first, since both bounds are gone afterwards.
void CFreehandTool::fnResetLine() {
    m_pLine->fnResetData();
    m_fitted.fnReclaimAllNodes();
}

// Bounds in document coordinates. The fitted path is added separately because its curve need not
// stay inside the bounds of the samples; an empty path is left out of the union.
CRectd CFreehandTool::fnArea(BOOL bWithFitted) {
    CRectd r;
    m_pLine->fnGetBoundingRect(&r);
    if (bWithFitted && m_fitted.fnGetNodeNo() > 0)
        r.UnionRect(m_fitted.fnGetBoundingRect());
    return r;
}

BOOL CFreehandTool::OnInitDialog() {
    CTool::OnInitDialog();
    m_nAccuracy = 50;
    zlSetDlgItemInt(m_hWnd, 773, 774, 0, 99, m_nAccuracy, 0);
    ::SendDlgItemMessageA(m_hWnd, 773, EM_LIMITTEXT, 2, 0);
    m_nState = 0;
    fnEnableButtons(FALSE);
    m_bUpdatingControls = FALSE;
    return TRUE;
}

// Takes over the typed accuracy and returns TRUE. Refused input puts the last good value back,
// returns the focus to the field and answers FALSE, so that the caller gives up its action.
// Without a dialog the current m_nAccuracy simply stands.
BOOL CFreehandTool::fnReadAccuracy() {
    if (!m_hWnd)
        return TRUE;
    int v = 0;
    if (zlGetDlgItemInt(m_hWnd, 773, &v, 0, 99, TRUE, TRUE)) {
        m_nAccuracy = v;
        return TRUE;
    }
    // Setting the text raises EN_CHANGE; the flag makes OnAccuracyChange ignore it, so restoring
    // the value does not start the delay timer.
    m_bUpdatingControls = TRUE;
    zlSetDlgItemInt(m_hWnd, 773, 774, 0, 99, m_nAccuracy, 0);
    m_bUpdatingControls = FALSE;
    zlSetEditFocus(m_hWnd, 773);
    return FALSE;
}

void CFreehandTool::OnOK() {
    if (VxDelayTimer().fnIsOwner(this) && VxDelayTimer().fnIsRunning())
        VxDelayTimer().fnStopNotify();
    else
        fnReadAccuracy();
}

BOOL CFreehandTool::fnActivate(BOOL bOn) {
    if (bOn) {
        if (m_hWnd) {
            m_bUpdatingControls = TRUE;
            zlSetDlgItemInt(m_hWnd, 773, 774, 0, 99, m_nAccuracy, 0);
            m_bUpdatingControls = FALSE;
        }
    } else {
        // The state is cleared only after EndToolAction. Clearing it first would make the tool
        // look idle, and fnFinish returns at once in state 0.
        if (VxCurrentView())
            EndToolAction(FALSE);
        fnEnableButtons(FALSE);
        m_nState = 0;
    }
    return CTool::fnActivate(bOn);
}

void CFreehandTool::fnOnViewActivate(CView* pView, BOOL bActive) {
    if (bActive) {
        if (VxCurrentView())
            EndToolAction(FALSE);
        fnEnableButtons(FALSE);
        m_nState = 0;
    }
    CTool::fnOnViewActivate(pView, bActive);
}

BOOL CFreehandTool::fnOnSetCursor(CView*, CWnd*, UINT, UINT) {
    if (HCURSOR c = ::LoadCursorA(VxRcGetModule(), MAKEINTRESOURCEA(210)))
        ::SetCursor(c);
    return TRUE;
}

void CFreehandTool::fnOnScroll(CView*, int, int) {}
void CFreehandTool::fnOnAutoScroll(int, int) {}

// Draws the whole line again without a clip rectangle, because fnDrawOver leaves it out in state 1
// while m_nScrollDirs is set.
void CFreehandTool::fnEndScroll(CView* pView) {
    if (auto* view = dynamic_cast<CVxView*>(pView)) {
        CClientDC dc(view);
        m_pLine->fnRedrawShape(&dc, nullptr);
    }
}

void CFreehandTool::fnOffsetTracking(CPoint point) {
    if (m_pView)
        m_pLine->fnOnMouseMove(nullptr, m_pView->fnClientToDoc(point));
}

// Expects a fitted path in m_fitted and always ends in state 0 with the line dropped, whether or
// not the object could be made.
void CFreehandTool::fnCommit(CVxView* view) {
    CVxDoc* doc = view->GetDocument();
    const CRectd area = fnArea(TRUE);
    m_nState = 0;
    view->fnHideToolMarks(nullptr, TRUE);
    // Compared with 1 on purpose: the exception result is -1, which would pass as true in a plain
    // test.
    if (fnCreateObject(view, m_fitted) == 1) {
        CWaitCursor wait;
        view->fnShowToolMarks(nullptr, TRUE);
        CRectd all = area;
        all.UnionRect(view->fnGetSelPaintRect());
        view->fnInvalidate(view->fnDocToClientRect(all), FALSE, FALSE);
        doc->UpdateAllViews(view, 17, nullptr);
        // UpdateAllViews skips the view given as sender, so that view is invalidated directly
        // above. The hint points to a local rectangle, which is valid only during this call; a
        // view must not keep the pointer.
        doc->UpdateAllViews(view, 1, reinterpret_cast<CObject*>(&all));
    } else {
        ShowLastError(view->m_hWnd);
        view->fnInvalidate(view->fnDocToClientRect(area), FALSE, FALSE);
    }
    fnResetLine();
}

void CFreehandTool::fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        return;
    // Accuracy matters only when a path is fitted, so a further stroke in state 1 does not check
    // the field. In states 0 and 2 a bad value stops the press.
    if (m_nState != 1 && !fnReadAccuracy())
        return;
    CTool::fnOnLButtonDown(view, nFlags, x, y);
    // A press on a fitted path only commits it. It adds no sample, and the next line needs another
    // press.
    if (m_nState == 2) {
        if (VxDelayTimer().fnIsOwner(this) && VxDelayTimer().fnIsRunning())
            VxDelayTimer().fnStopNotify();
        fnCommit(view);
        return;
    }
    if (m_nState == 0) {
        if (!zlCheckMinMemory(1, kFreehandMemory))
            return;
        fnHideHandles(view, nullptr, nullptr);
        view->fnDeselectAll();
        fnResetLine();
        m_nState = 1;
    } else if (fnSamples() == 1) {
        fnEnableButtons(TRUE);
    }
    m_pView = view;
    static_cast<CFreehandLine*>(m_pLine.get())->m_pView = view;
    CClientDC dc(view);
    dc.IntersectClipRect(view->fnCanvasRect());
    m_pLine->fnOnLButtonDown(&dc, view->fnClientToDoc(CPoint(x, y)));
    // fnOnMouseMove and fnOnLButtonUp ignore events unless this view has the capture, so without
    // it the stroke would never grow.
    view->SetCapture();
}

void CFreehandTool::fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    CTool::fnOnMouseMove(pView, nFlags, x, y);
    if (!view || SetToolTimer(nullptr, FALSE) || ::GetCapture() != view->m_hWnd || m_nState != 1)
        return;
    // With one sample, small jitter is not yet a drag. From a start at (100, 100) the point (104,
    // 97) is ignored, as both distances are below 5 pixels, while (105, 100) goes on and enables
    // the buttons.
    if (fnSamples() == 1) {
        CPointd start;
        m_pLine->fnGetStartPoint(&start);
        const CPoint s = view->fnDocToClient(start);
        if (std::abs(x - s.x) < 5 && std::abs(y - s.y) < 5)
            return;
        fnEnableButtons(TRUE);
    }
    {
        CClientDC dc(view);
        dc.IntersectClipRect(view->fnCanvasRect());
        m_pLine->fnOnMouseMove(&dc, view->fnClientToDoc(CPoint(x, y)));
    }
    fnCheckAutoScroll(view, CPoint(x, y));
}

// Ends the stroke but not the line: m_nState stays 1, so the next press continues with the same
// samples.
void CFreehandTool::fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || ::GetCapture() != view->m_hWnd)
        return;
    CTool::fnOnLButtonUp(view, nFlags, x, y);
    {
        CClientDC dc(view);
        dc.IntersectClipRect(view->fnCanvasRect());
        m_pLine->fnOnLButtonUp(&dc, view->fnClientToDoc(CPoint(x, y)));
    }
    ::ReleaseCapture();
}

// Closes or leaves open the sampled line, then fits it. The closeness has to be set before the
// conversion that uses it. The converted path is owned here and copied into m_fitted, which stays
// untouched when the conversion yields nothing.
BOOL CFreehandTool::fnFinishPath(CView*, BOOL bClosed) {
    m_pLine->fnOnFinishDrag(bClosed);
    m_pLine->fnSetCloseness(m_nAccuracy);
    std::unique_ptr<CzPath> fitted(m_pLine->fnDragShapeToCzPath());
    if (!fitted)
        return FALSE;
    return m_fitted.fnCopyPath(fitted.get()) ? TRUE : FALSE;
}

void CFreehandTool::fnEndLine(BOOL bClosed) {
    // A refused accuracy does not stop the button here, unlike in fnReadAccuracy: the last good
    // value is shown again and used for the fit.
    if (m_nState != 2 && m_hWnd) {
        int v = 0;
        if (zlGetDlgItemInt(m_hWnd, 773, &v, 0, 99, FALSE, FALSE)) {
            m_nAccuracy = v;
        } else {
            m_bUpdatingControls = TRUE;
            zlSetDlgItemInt(m_hWnd, 773, 774, 0, 99, m_nAccuracy, 0);
            m_bUpdatingControls = FALSE;
        }
    }
    if (m_nState != 1)
        return;
    fnEnableButtons(FALSE);
    CVxView* view = m_pView ? m_pView : VxCurrentView();
    // Fewer than two samples give no path; the line is then dropped without an error.
    if (fnSamples() >= 2 && view) {
        if (fnFinishPath(view, bClosed)) {
            m_nState = 2;
            view->fnInvalidate(view->fnDocToClientRect(fnArea(TRUE)), FALSE, FALSE);
        } else {
            ShowLastError(view->m_hWnd);
            m_nState = 0;
            // Invalidated before fnResetLine, while the samples can still tell which area has to
            // be repainted.
            view->fnInvalidate(view->fnDocToClientRect(fnArea(FALSE)), FALSE, FALSE);
            fnResetLine();
        }
        return;
    }
    m_nState = 0;
    fnResetLine();
}

void CFreehandTool::OnOpenPath() {
    fnEndLine(FALSE);
}

void CFreehandTool::OnClosePath() {
    fnEndLine(TRUE);
}

// Only a fitted path reacts to typing. The delay lets several keystrokes share one refit; if the
// timer cannot be started, the value is applied at once.
void CFreehandTool::OnAccuracyChange() {
    if (m_bUpdatingControls || m_nState != 2)
        return;
    if (!VxDelayTimer().fnStart(this, VxUpdateDelay()))
        OnApplyAccuracy(0, 0);
}

LRESULT CFreehandTool::OnApplyAccuracy(WPARAM, LPARAM) {
    if (fnReadAccuracy())
        fnApplyAccuracy();
    return 1;
}

// Refits the kept samples with the new accuracy. It needs state 2 and does nothing when the line
// already has that closeness.
void CFreehandTool::fnApplyAccuracy() {
    if (m_pLine->fnGetCloseness() == m_nAccuracy || m_nState != 2)
        return;
    if (!zlCheckMinMemory(1, kFreehandMemory)) {
        // Goes back to the accuracy of the path on screen, so that field and path still agree.
        m_nAccuracy = m_pLine->fnGetCloseness();
        m_bUpdatingControls = TRUE;
        if (m_hWnd)
            zlSetDlgItemInt(m_hWnd, 773, 774, 0, 99, m_nAccuracy, 0);
        m_bUpdatingControls = FALSE;
        return;
    }
    m_pLine->fnSetCloseness(m_nAccuracy);
    std::unique_ptr<CzPath> fitted(m_pLine->fnDragShapeToCzPath());
    CVxView* view = m_pView;
    if (!fitted) {
        ShowLastError(view ? view->m_hWnd : nullptr);
        return;
    }
    // The old bounds are taken before the copy replaces the path. Their union with the new bounds
    // repaints both the vanished curve and its successor.
    CRectd area = m_fitted.fnGetNodeNo() > 0 ? m_fitted.fnGetBoundingRect() : CRectd();
    m_fitted.fnCopyPath(fitted.get());
    area.UnionRect(m_fitted.fnGetBoundingRect());
    if (view && view->m_hWnd)
        view->fnInvalidate(view->fnDocToClientRect(area), FALSE, FALSE);
}

BOOL CFreehandTool::fnOnKeyDown(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) {
    if (CTool::fnOnKeyDown(pView, nKey, nRepeat, nFlags))
        return TRUE;
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || view != VxCurrentView() || nKey != VK_ESCAPE || (m_nState != 1 && m_nState != 2))
        return FALSE;
    fnEnableButtons(FALSE);
    // Must be read before the state and the line are reset; the fitted path counts only in state
    // 2.
    const CRectd area = fnArea(m_nState == 2);
    view->fnInvalidate(view->fnDocToClientRect(area), FALSE, FALSE);
    if (::GetCapture() == view->m_hWnd)
        ::ReleaseCapture();
    m_bUpdatingControls = TRUE;
    m_nState = 0;
    m_bUpdatingControls = FALSE;
    fnResetLine();
    return TRUE;
}

BOOL CFreehandTool::fnIsModified(CView* pView) {
    if (CTool::fnIsModified(pView))
        return TRUE;
    if (VxDelayTimer().fnIsOwner(this) && VxDelayTimer().fnIsRunning())
        VxDelayTimer().fnStopNotify();
    return (m_nState == 1 || m_nState == 2) && fnSamples() >= 2;
}

void CFreehandTool::fnOnCancelMode(CView*) {
    if (m_nState == 1 || m_nState == 2)
        EndToolAction(FALSE);
}

// The argument is ignored and the answer is always TRUE. An unfinished line of two or more samples
// is fitted as an open path and committed; a single sample is discarded.
BOOL CFreehandTool::fnFinish(BOOL) {
    CVxView* view = VxCurrentView();
    if (m_nState == 0 || !view)
        return TRUE;
    fnEnableButtons(FALSE);
    if (::GetCapture() == view->m_hWnd)
        ::ReleaseCapture();
    if (m_nState == 2) {
        if (VxDelayTimer().fnIsOwner(this) && VxDelayTimer().fnIsRunning())
            VxDelayTimer().fnStopNotify();
        fnCommit(view);
    } else if (fnSamples() >= 2) {
        if (fnFinishPath(view, FALSE)) {
            fnCommit(view);
        } else {
            ShowLastError(view->m_hWnd);
            view->fnInvalidate(view->fnDocToClientRect(fnArea(FALSE)), FALSE, FALSE);
        }
    }
    // fnCommit has done this already; it is needed here for a failed fit and for a line that was
    // too short.
    m_nState = 0;
    fnResetLine();
    return TRUE;
}

// Ownership passes in steps: the copy belongs to this method until fnInsertPath succeeds, then to
// the object, and the object belongs to this method until fnAddObj succeeds. Each failure branch
// deletes just what is still owned here.
int CFreehandTool::fnCreateObject(CView* pView, const CzPath& path) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || path.fnGetNodeNo() < 2)
        return 0;
    CvxObj* obj = nullptr;
    CzPath* copy = nullptr;
    try {
        obj = new CvxObj;
        copy = new CzPath;
    } catch (...) {
        delete obj;
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_FREEHANDTOOL, 0, 0);
        return -1;
    }
    if (!copy->fnCopyPath(&path) || obj->fnGetGraphics()->fnInsertPath(0, copy) < 0) {
        delete copy;
        delete obj;
        return 0;
    }
    if (!view->fnAddObj(obj, &VxDefaultStyle())) {
        delete obj;
        return 0;
    }
    view->GetDocument()->SetModifiedFlag(TRUE);
    view->fnSelectObjPtr(obj, FALSE, TRUE);
    // The record is made once the object is in the document and is bound
    // to it: undo takes out exactly this object.
    if (IsUndoEnabled())
        VxPushCreateUndo(view, obj, 20206, VXERR_FREEHANDTOOL, 1);
    return 1;
}

void CFreehandTool::fnDrawFittedPath(CView* pView, CDC* pDC, const RECT* pClip) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || !view->m_hWnd || m_fitted.fnGetNodeNo() == 0)
        return;
    CLogDraw red;
    red.lopnStyle = PS_SOLID;
    red.lopnWidth = POINT{1, 1};
    red.lopnColor = RGB(255, 0, 0);
    red.nRop2 = R2_COPYPEN;
    red.nNodeSize = red.nCtlSize = 5;
    CVxPathView drawer(view, red);
    drawer.fnSetClipRect(pClip);
    // Declared outside the block so that the temporary DC lives until fnDrawPath has finished.
    std::unique_ptr<CClientDC> own;
    if (!pDC) {
        own = std::make_unique<CClientDC>(view);
        pDC = own.get();
    }
    drawer.fnDrawPath(pDC, &m_fitted, FALSE);
}

void CFreehandTool::fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || view != VxCurrentView())
        return;
    if (m_nState == 0) {
        fnShowHandles(view, pDC, &rect);
        return;
    }
    if (m_nState == 1) {
        if (!m_nScrollDirs)
            m_pLine->fnRedrawShape(pDC, &rect);
        return;
    }
    // The sampled line goes first so that the red fitted path lies on top of it.
    m_pLine->fnRedrawShape(pDC, &rect);
    fnDrawFittedPath(view, pDC, &rect);
}
