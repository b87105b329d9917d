/*
 * Bends the selected object through an envelope, an outline whose nodes, control points and
 * segments the user drags. m_env holds the envelope, m_pTarget the object it belongs to and
 * m_source a copy of the object's paths from before the first bend, so later changes are mapped
 * from the original shape. A press chooses by fnHitTest between editing the envelope (mode 1) and
 * moving the object (mode 2). Envelope drags move only the outline, and fnApply reshapes the
 * object on release. When document or selection changes, fnReset drops the state and fnGetEnvelope
 * builds a fresh envelope on the next need.
 */
#include "vectorapp/tools/EnvelopeTool.h"

#include <cmath>

#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/CvxObj.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/Transform.h"
#include "vector/paths/objects/interactive/CzAdjustPath.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/tools/AdjustTool.h"
#include "vectorapp/tools/VxPathView.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/VxView.h"

IMPLEMENT_DYNAMIC(CEnvelopeTool, CTool)

BEGIN_MESSAGE_MAP(CEnvelopeTool, CTool)
ON_CBN_SELCHANGE(751, OnMethodChange)
ON_CBN_CLOSEUP(751, OnMethodCloseUp)
END_MESSAGE_MAP()

namespace {
constexpr int kMethodList = 751;

// The envelope's outline, handles and drag feedback: XOR in teal.
CLogDraw EnvelopeDraw() {
    CLogDraw d;
    d.lopnStyle = PS_SOLID;
    d.lopnWidth = {1, 1};
    d.lopnColor = 0xC0C000;
    // XOR makes drawing the same thing twice erase it, so marks need no saved background. In
    // return each drawing must be matched by one erasing with the same path and settings.
    d.nRop2 = R2_XORPEN;
    d.nNodeSize = 5;
    d.nCtlSize = 5;
    return d;
}

// Positive zooms magnify and negative ones reduce: 3 gives 3.0 and -4 gives 0.25.
double ZoomFactor(int z) {
    return z >= 1 ? z : 1.0 / -z;
}

// Four nodes are the least an envelope in use has; fnHasEnvelope applies the same limit.
bool Exists(const CzEnvelope& env) {
    return env.m_path.fnGetNodeNo() >= 4;
}

// The marks are all drawn in XOR, so what lies under them never needs to
// be shown again first; a repaint from inside the drawing would also draw
// the marks a second time through the tool's overlay.
class CEnvelopeMarks : public CVxPathView {
public:
    CEnvelopeMarks(CVxView* pView, const CLogDraw& logDraw) : CVxPathView(pView, logDraw) {}
    BOOL fnDisplay(CDC*, const RECT*, BOOL) override { return TRUE; }
};

void SetResourceCursor(int id) {
    // If the resource cannot be loaded, the cursor on screen stays as it is.
    if (HCURSOR c = ::LoadCursorA(VxRcGetModule(), MAKEINTRESOURCEA(id)))
        ::SetCursor(c);
}

CPointd DocPoint(CVxView* view, CPoint p) {
    // The frame offset is brought up to date first, because the conversion from client to frame
    // pixels depends on the scroll position.
    view->fnUpdateFrameOffset();
    return view->fnFrameToDocPoint(view->fnClientToFrame(p), view->fnGetZoom());
}
} // namespace

void FitEnvelopeRect(tagRSXFORM* pXform, const CRectd& object) {
    tagDRECT& src = pXform->rcSrc;
    // A flat or inverted source gets a side of 0.1, since the areas are divided below and a zero
    // side would break the scale.
    if (src.right <= src.left)
        src.right = src.left + 0.1;
    if (src.bottom <= src.top)
        src.bottom = src.top + 0.1;
    const double sw = src.right - src.left, sh = src.bottom - src.top;
    const double ow = object.right > object.left ? object.right - object.left : 0;
    const double oh = object.bottom > object.top ? object.bottom - object.top : 0;
    // An object without width or height makes b zero, and the target rectangle shrinks to a point.
    const double b = 1.5 * std::sqrt(ow * oh / (sw * sh));
    pXform->rcDst.left = object.left;
    pXform->rcDst.top = object.top;
    pXform->rcDst.right = object.left + b * sw;
    pXform->rcDst.bottom = object.top + b * sh;
}

CEnvelopeTool* VxEnvelopeTool() {
    // Gives null when the tool list has no such tool or holds another type under that id, so
    // callers have to check.
    return dynamic_cast<CEnvelopeTool*>(VxTools().fnGetTool(VXTOOL_ENVELOPE));
}

CEnvelopeTool::CEnvelopeTool() : CTool(VXTOOL_ENVELOPE) {}

CEnvelopeTool::~CEnvelopeTool() {
    m_source.fnDeleteAll();
}

BOOL CEnvelopeTool::OnInitDialog() {
    CTool::OnInitDialog();
    HWND list = ::GetDlgItem(m_hWnd, kMethodList);
    // The four names go in by rising id because the list index is used directly as the envelope's
    // m_nType. A sorted list box would break that match. The buffer starts zeroed, so a name that
    // fails to load still takes its row and the later indexes stay right.
    for (UINT id = 26034; id <= 26037; ++id) {
        char text[64] = {0};
        ::LoadStringA(VxRcGetModule(), id, text, sizeof text);
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(m_env.m_nType), 0);
    m_bUpdatingControls = FALSE;
    return TRUE;
}

// Forgets envelope, target and original paths without touching the object or the screen. Marks
// still showing have to be hidden before the call, because afterwards the path needed to erase
// them is gone. The method chosen in the list survives.
void CEnvelopeTool::fnReset() {
    m_env = CzEnvelope();
    m_startEnv = CzEnvelope();
    m_env.m_nType = m_hWnd ? fnGetMethod() : 0;
    m_pTarget = nullptr;
    m_source.fnDeleteAll();
    m_bApplied = FALSE;
}

int CEnvelopeTool::fnGetMethod() {
    HWND list = m_hWnd ? ::GetDlgItem(m_hWnd, kMethodList) : nullptr;
    if (!list)
        return m_env.m_nType;
    const int sel = static_cast<int>(::SendMessageA(list, CB_GETCURSEL, 0, 0));
    // With no row selected the message returns a negative value, and the envelope's own type is
    // used.
    return sel >= 0 ? sel : m_env.m_nType;
}

void CEnvelopeTool::fnSelectMethod(int nMethod) {
    // CB_SETCURSEL sends no selection change notice, so setting the list from code does not run
    // OnMethodChange.
    if (m_hWnd)
        ::SendDlgItemMessageA(m_hWnd, kMethodList, CB_SETCURSEL, static_cast<WPARAM>(nMethod), 0);
}

CRectd CEnvelopeTool::fnSelUnion(CVxView* pView) {
    CvxObjs& objs = pView->GetDocument()->m_objs;
    CRectd r;
    for (int i = 0; i < objs.fnGetObjNo(); ++i)
        if (objs.fnIsObjSelected(i))
            r.UnionRect(objs.fnGetObj(i)->fnGetObjRect());
    return r;
}

// Makes the envelope on first need, so even drawing the marks or moving the pointer over the view
// can create one around the selected object. Pointers handed out refer to m_env itself: changes
// through them are changes to the tool's state.
CzEnvelope* CEnvelopeTool::fnGetEnvelope(CVxView* pView) {
    if (!pView)
        return nullptr;
    CvxObjs& objs = pView->GetDocument()->m_objs;
    const int index = objs.fnGetExclusiveSelObj();
    if (index < 0)
        return nullptr;
    // An envelope that exists is returned without comparing its target. It is the resets in
    // fnOnNotify, fnOnDocChange and the activation methods that stop it outliving its object.
    if (Exists(m_env) || objs.fnGetObj(index) == m_pTarget)
        return &m_env;
    fnReset();
    if (!m_env.fnNewEnvelope(fnSelUnion(pView), fnGetMethod()))
        return nullptr;
    // Set only after the envelope was built, so a failure leaves no target behind.
    m_pTarget = objs.fnGetObj(index);
    return &m_env;
}

const CzEnvelope* CEnvelopeTool::fnGetEnvelope() const {
    return Exists(m_env) ? &m_env : nullptr;
}

const CzPaths* CEnvelopeTool::fnGetBasePaths() const {
    // Null until the first fnApply has copied the object's paths or fnSetTarget has supplied them.
    return m_source.fnGetPathNo() > 0 ? &m_source : nullptr;
}

// Unlike fnGetEnvelope it never creates one. A negative nTarget accepts any index, as long as the
// exclusively selected object is the target.
BOOL CEnvelopeTool::fnHasEnvelope(CView* pView, int nTarget) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || !m_pTarget || m_env.m_path.fnGetNodeNo() <= 3)
        return FALSE;
    CvxObjs& objs = view->GetDocument()->m_objs;
    const int index = objs.fnGetExclusiveSelObj();
    if (index < 0 || (nTarget >= 0 && index != nTarget))
        return FALSE;
    return objs.fnGetObj(index) == m_pTarget;
}

BOOL CEnvelopeTool::fnHasSelection(CView* pView) {
    auto* view = dynamic_cast<CVxView*>(pView);
    return view && view->GetDocument()->m_objs.fnGetExclusiveSelObj() >= 0;
}

// ---------------------------------------------------------------- marks

CzAdjustPath* CEnvelopeTool::fnAdjuster(CVxView* pView) {
    // The adjuster is built on a raw pointer to the path view and both serve one view. On a change
    // of view the adjuster therefore goes first, before the path view it refers to is replaced.
    if (!m_pPathView || m_pPathView->m_pVxView != pView) {
        m_pAdjust.reset();
        m_pPathView = std::make_unique<CEnvelopeMarks>(pView, EnvelopeDraw());
        m_pAdjust = std::make_unique<CzAdjustPath>(m_pPathView.get());
        m_pAdjust->m_ldNode = EnvelopeDraw();
        m_pAdjust->m_ldCtl = EnvelopeDraw();
        m_pAdjust->m_ldPath = EnvelopeDraw();
    }
    return m_pAdjust.get();
}

CRect CEnvelopeTool::fnCanvasClip(CVxView* pView, const RECT* pClip) {
    CRect clip = pView->fnCanvasRect();
    if (pClip)
        clip.IntersectRect(clip, pClip);
    return clip;
}

// Draws or erases the outline and its handles. Because of XOR, showing twice without hiding in
// between would wipe the marks out again.
void CEnvelopeTool::fnMarks(CVxView* pView, CDC* pDC, const RECT* pClip, BOOL bShow) {
    if (!pView || !pView->m_hWnd || !fnGetEnvelope(pView))
        return;
    CzAdjustPath* adjust = fnAdjuster(pView);
    const CRect clip = fnCanvasClip(pView, pClip);
    std::unique_ptr<CClientDC> own;
    if (!pDC) {
        own = std::make_unique<CClientDC>(pView);
        pDC = own.get();
    }
    m_pPathView->fnSetClipRect(&clip);
    if (bShow) {
        m_pPathView->fnDrawPath(pDC, &m_env.m_path, FALSE);
        adjust->fnDrawSelectionUI(pDC, &m_env.m_path, &clip, TRUE);
    } else {
        // While erasing, the flag keeps fnDrawOver from putting marks back if a repaint comes in
        // between. The previous value is restored and not simply TRUE, so nested use keeps an
        // outer setting.
        const BOOL was = m_bMarksEnabled;
        m_bMarksEnabled = FALSE;
        m_pPathView->fnClearPath(pDC, &m_env.m_path, FALSE);
        adjust->fnClearSelectionUI(pDC, &m_env.m_path, &clip, TRUE);
        m_bMarksEnabled = was;
    }
}

void CEnvelopeTool::fnShowHandles(CView* pView, CDC* pDC, const RECT* pClip) {
    fnMarks(dynamic_cast<CVxView*>(pView), pDC, pClip, TRUE);
}

void CEnvelopeTool::fnHideHandles(CView* pView, CDC* pDC, const RECT* pClip) {
    fnMarks(dynamic_cast<CVxView*>(pView), pDC, pClip, FALSE);
}

void CEnvelopeTool::fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) {
    auto* view = dynamic_cast<CVxView*>(pView);
    // During a captured drag the adjuster's feedback is on the screen, and adding the marks here
    // would cancel parts of it through XOR.
    if (view && view == VxCurrentView() && !m_bCaptured && m_bMarksEnabled)
        fnShowHandles(view, pDC, &rect);
}

// ---------------------------------------------------------------- activation

BOOL CEnvelopeTool::fnActivate(BOOL bOn) {
    // Each activation starts without an envelope, so work on an object begins from its present
    // shape.
    if (bOn)
        fnReset();
    return CTool::fnActivate(bOn);
}

void CEnvelopeTool::fnOnViewActivate(CView* pView, BOOL bActive) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || !bActive)
        return;
    // The marks are erased before fnReset, which throws away the path they were drawn from.
    if (CVxView* old = VxCurrentView())
        fnHideHandles(old, nullptr, nullptr);
    fnReset();
    view->fnUpdateNow();
    fnShowHandles(view, nullptr, nullptr);
}

void CEnvelopeTool::fnOnDocChange(CView* pView) {
    // Changes reported for other views leave the envelope alone.
    if (pView && pView == VxCurrentView())
        fnReset();
}

void CEnvelopeTool::fnOnMoveSel(CView* pView, const CPointd& offset) {
    if (!pView || pView != VxCurrentView() || !fnHasEnvelope(pView, -1))
        return;
    // Outline and original paths move together with the object. If only the outline moved, the
    // next fnApply would map paths lying at the old place.
    m_env.m_path.fnMove(offset);
    m_source.fnMove(offset);
}

LRESULT CEnvelopeTool::fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) {
    const LRESULT r = CTool::fnOnNotify(pSender, nCode, wParam, lParam);
    if (nCode == 30) {
        CVxView* view = VxCurrentView();
        // Selecting another object ends the envelope; a notice that leaves the target selected
        // keeps it.
        if (view && !fnHasEnvelope(view, -1))
            fnReset();
    }
    return r;
}

// ---------------------------------------------------------------- hit testing

BOOL CEnvelopeTool::fnHitTest(CVxView* pView, CPoint point) {
    // Leaves the result in m_nHitMode: 1 for a part of the envelope, described by m_hit, 2 for the
    // object m_nHitObj, and 0 for neither. The envelope is tried first, as it lies over the object
    // it bends.
    m_nHitMode = 0;
    if (fnGetEnvelope(pView)) {
        const CPointd pt = DocPoint(pView, point);
        const double zoom = ZoomFactor(pView->fnGetZoom());
        CzPath& path = m_env.m_path;
        // Control points come before nodes and nodes before the outline. The outline runs through
        // the nodes, so testing it first would make them hard to grab.
        if (path.fnHitTestCtl(&m_hit, pt, zoom) || path.fnHitTestNode(&m_hit, pt, zoom) ||
            path.fnHitTestOutline(&m_hit, pt, zoom, 2.5)) {
            m_nHitMode = 1;
            // Remembered so that fnOnSetCursor can show the same cursor again without another hit
            // test.
            m_nCursor = 211;
            SetResourceCursor(211);
            return TRUE;
        }
    }
    tagHITINFO hit{};
    m_nHitObj = pView->fnHitTestObjs(point, &hit);
    CvxObjs& objs = pView->GetDocument()->m_objs;
    // Groups cannot be picked here; they count as a miss and get the arrow.
    if (m_nHitObj < 0 || objs.fnIsGroupObj(m_nHitObj)) {
        m_nCursor = 0;
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
        return FALSE;
    }
    m_nHitMode = 2;
    m_nCursor = 215;
    SetResourceCursor(215);
    return TRUE;
}

BOOL CEnvelopeTool::fnOnSetCursor(CView*, CWnd*, UINT, UINT) {
    if (m_nCursor)
        SetResourceCursor(m_nCursor);
    else
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    // TRUE tells the window that the cursor is set, so the default one does not replace it.
    return TRUE;
}

// ---------------------------------------------------------------- mouse

void CEnvelopeTool::fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || view != VxCurrentView() || ::GetCapture() || !fnHitTest(view, CPoint(x, y)))
        return;
    CvxObjs& objs = view->GetDocument()->m_objs;
    if (m_nHitMode == 2) {
        // Several selected objects cannot share an envelope, so the selection is reduced to the
        // one hit. The marks are hidden first, while the selection they depend on still stands.
        if (objs.fnGetSelObjNo() > 1) {
            fnHideHandles(view, nullptr, nullptr);
            view->fnDeselectAll();
        }
        if (!objs.fnIsObjSelected(m_nHitObj)) {
            fnHideHandles(view, nullptr, nullptr);
            view->fnSelectObj(m_nHitObj, FALSE, TRUE);
            fnShowHandles(view, nullptr, nullptr);
        }
    } else if (m_hit.nHitType == HIT_NODE) {
        CzAdjustPath* adjust = fnAdjuster(view);
        const CRect clip = fnCanvasClip(view, nullptr);
        adjust->fnSetClipRect(&clip);
        CClientDC dc(view);
        // A press on a node makes it the only selected one.
        adjust->fnDeselectAllNodes(&dc, &m_env.m_path);
        adjust->fnSelectNode(&dc, &m_env.m_path, m_hit.nNode, FALSE);
    }
    // Kept in document units, so the drag's reference point stays right when the view scrolls.
    m_last = DocPoint(view, CPoint(x, y));
    m_pressClient = CPoint(x, y);
    m_bDragStarted = FALSE;
    view->SetCapture();
    // The tool keeps its own flag beside the Windows capture, so that the release can be finished
    // even if the capture has gone elsewhere meanwhile.
    m_bCaptured = TRUE;
    CTool::fnOnLButtonDown(view, nFlags, x, y);
}

void CEnvelopeTool::fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    CTool::fnOnMouseMove(pView, nFlags, x, y);
    if (!view)
        return;
    // No drag of this tool is running, so the move only refreshes the hit and the cursor.
    if (::GetCapture() != view->m_hWnd || !m_bCaptured) {
        fnHitTest(view, CPoint(x, y));
        return;
    }
    if (SetToolTimer(nullptr, FALSE))
        return;
    CPointd pt = DocPoint(view, CPoint(x, y));
    if (std::fabs(pt.x - m_last.x) <= 1e-6 && std::fabs(pt.y - m_last.y) <= 1e-6)
        return;
    if (!m_bDragStarted) {
        // The pointer must leave a square of two pixels each way before the drag starts; a plain
        // click only selects.
        const CPoint c = view->fnDocToClient(m_last);
        const CRect square(c.x - 2, c.y - 2, c.x + 3, c.y + 3);
        if (square.PtInRect(CPoint(x, y)))
            return;
        if (m_nHitMode == 2) {
            fnHideHandles(view, nullptr, nullptr);
            if (IsUndoEnabled()) {
                // The state is captured before the first move. If that fails the record is
                // dropped, and fnEndObjectMove reports the missing record on release.
                m_pMoveRec.reset(VxNewUndo<CSelObjsUndo>(20224u));
                if (m_pMoveRec && !m_pMoveRec->fnCaptureBefore(view))
                    m_pMoveRec.reset();
            }
        }
        // The envelope as it was before the drag, which the undo record made on release will need.
        m_startEnv = m_env;
        m_total = CPointd(0, 0);
        m_bDragStarted = TRUE;
        if (m_nHitMode == 1) {
            CClientDC dc(view);
            fnAdjuster(view)->fnDrawAdjustUI(&dc, &m_env.m_path, m_hit);
        }
    }
    if (m_nHitMode == 2) {
        CvxObjs& objs = view->GetDocument()->m_objs;
        // Only the snapped offset is applied and m_last advances by the same amount, so what
        // snapping held back stays in the next difference. If the pointer went 7 units and
        // snapping allowed 5, the other 2 count again on the next move.
        const CPointd offset =
            view->fnSnapMoveOffset(objs.fnGetSelRect(), CPointd(pt.x - m_last.x, pt.y - m_last.y));
        view->fnMoveSel(offset, FALSE, FALSE);
        m_env.m_path.fnMove(offset);
        m_last = CPointd(m_last.x + offset.x, m_last.y + offset.y);
        // The sum of applied offsets serves three ends on release: taking the move back, shifting
        // the original paths and filling the undo record.
        m_total = CPointd(m_total.x + offset.x, m_total.y + offset.y);
        fnCheckAutoScroll(view, CPoint(x, y));
        return;
    }
    if (nFlags & MK_SHIFT) {
        const int n = m_env.m_path.fnGetNodeNo();
        const tagZNODE* nodes = m_env.m_path.pNode;
        if (nodes && n > 0) {
            CPointd anchor;
            if (m_hit.nHitType == HIT_NODE) {
                // The envelope is closed, so the node before node 0 is the last one: with eight
                // nodes, index 7.
                const int prev = m_hit.nNode == 0 ? n - 1 : m_hit.nNode - 1;
                anchor = CPointd(nodes[prev].dptNode.x, nodes[prev].dptNode.y);
                pt = ConstrainToAngleStep(anchor, pt);
            } else if (m_hit.nHitType == HIT_CTLPREV || m_hit.nHitType == HIT_CTLNEXT) {
                anchor = CPointd(nodes[m_hit.nNode].dptNode.x, nodes[m_hit.nNode].dptNode.y);
                pt = ConstrainToAngleStep(anchor, pt);
            }
        }
    }
    CzAdjustPath* adjust = fnAdjuster(view);
    const CRect clip = fnCanvasClip(view, nullptr);
    adjust->fnSetClipRect(&clip);
    CClientDC dc(view);
    adjust->fnAdjust(&dc, &m_env.m_path, m_hit, CPointd(pt.x - m_last.x, pt.y - m_last.y));
    // Holds the constrained point, so the next difference starts from where the dragged part
    // really is.
    m_last = pt;
}

void CEnvelopeTool::fnOnAutoScroll(int dx, int dy) {
    CVxView* view = VxCurrentView();
    if (!view)
        return;
    const int z = view->fnGetZoom();
    // The scroll step comes in screen units and the move is made in document units, hence the
    // negated zoom.
    const CPointd amount(ZoomScale(dx, -z), ZoomScale(dy, -z));
    const CPointd offset = view->fnSnapMoveOffset(fnSelUnion(view), amount);
    view->fnMoveSel(offset, FALSE, FALSE);
    m_env.m_path.fnMove(offset);
    // Same bookkeeping as for a move by mouse: both values must follow each applied offset, or the
    // object would jump on the next move and the total would be wrong on release.
    m_last = CPointd(m_last.x + offset.x, m_last.y + offset.y);
    m_total = CPointd(m_total.x + offset.x, m_total.y + offset.y);
}

// Closes an object move with either a rollback or an undo record. A rollback also answers TRUE,
// since it is a normal end and needs no error.
BOOL CEnvelopeTool::fnEndObjectMove(CVxView* view) {
    CVxDoc* doc = view->GetDocument();
    // Taken out of the member at once, so no way out of the method leaves a stale record for the
    // next drag.
    std::unique_ptr<CSelObjsUndo> rec = std::move(m_pMoveRec);
    if (doc->fnIsSelOutside() && AskObjectsOutside() == IDNO) {
        // The object and outline go back by the whole distance. The original paths need no
        // correction, since they have not followed the drag yet.
        m_env.m_path.fnMove(CPointd(-m_total.x, -m_total.y));
        view->fnMoveSel(CPointd(-m_total.x, -m_total.y), FALSE, FALSE);
        fnShowHandles(view, nullptr, nullptr);
        return TRUE;
    }
    // The original paths catch up in one step once the move is accepted.
    m_source.fnMove(m_total);
    if (IsUndoEnabled()) {
        if (!rec) {
            c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_ENVELOPETOOL, 0, 0);
            ShowLastError(view->m_hWnd);
            return FALSE;
        }
        rec->m_offset = m_total;
        if (!doc->fnGetUndoMgr()->fnAddUndo(rec.get(), view)) {
            ShowLastError(view->m_hWnd);
            return FALSE;
        }
        // The undo manager owns the record after a successful add; on the failure paths above the
        // smart pointer deletes it.
        rec.release();
    }
    doc->SetModifiedFlag(TRUE);
    fnShowHandles(view, nullptr, nullptr);
    doc->UpdateAllViews(view, 17, nullptr);
    return TRUE;
}

void CEnvelopeTool::fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || !m_bCaptured)
        return;
    if (::GetCapture() == view->m_hWnd)
        ::ReleaseCapture();
    m_bCaptured = FALSE;
    // A press without a drag has done its work on the way down and leaves no undo entry.
    if (!m_bDragStarted)
        return;
    m_bDragStarted = FALSE;
    if (m_nHitMode == 2) {
        if (!fnEndObjectMove(view))
            return;
        view->GetDocument()->UpdateAllViews(view, 1, nullptr);
        CTool::fnOnLButtonUp(view, nFlags, x, y);
        return;
    }
    {
        // The block releases the DC before fnApply starts to repaint the views.
        CClientDC dc(view);
        fnAdjuster(view)->fnClearAdjustUI(&dc, &m_env.m_path, m_hit);
    }
    CWaitCursor wait;
    // m_env already holds the dragged outline, so it is the new state and m_startEnv the old one.
    if (!fnApply(view, 20231, &m_env, &m_startEnv, FALSE))
        ShowLastError(view->m_hWnd);
}

// ---------------------------------------------------------------- applying

BOOL CEnvelopeTool::fnApply(CView* pView) {
    auto* view = dynamic_cast<CVxView*>(pView);
    // A name id of 0 reshapes the object without an undo record, without marking the document as
    // modified and without touching a text object's command list.
    return view ? fnApply(view, 0, &m_env, nullptr, FALSE) : FALSE;
}

// Records undo, takes over the envelope, reshapes the target and repaints its old and new extent.
// pEnvelope may be m_env itself, when the caller has edited it in place, or another envelope to
// adopt. bRedrawMarks is meant for the second case, as the marks on screen then still show the old
// outline.
BOOL CEnvelopeTool::fnApply(CVxView* pView, UINT nNameId, const CzEnvelope* pEnvelope, const CzEnvelope* pBefore,
                            BOOL bRedrawMarks) {
    if (!pView || !pEnvelope || !m_pTarget) {
        c32SetDLLErrInfo(nullptr, 5800, 2, VXERR_ENVELOPETOOL, 2, 1);
        return FALSE;
    }
    CVxDoc* doc = pView->GetDocument();
    CzGraphics* target = m_pTarget->fnGetGraphics();
    // The copy is made once, while the object is still unbent. Mapping each time from the bent
    // result would pile one distortion on another.
    if (m_source.fnGetPathNo() == 0) {
        if (!m_source.fnCopyPaths(target))
            return FALSE;
        m_bApplied = FALSE;
    }
    if (!zlCheckMinMemory(0, 524288))
        return FALSE;
    if (nNameId) {
        if (IsUndoEnabled()) {
            CEnvelopeUndo* rec = VxNewUndo<CEnvelopeUndo>(nNameId);
            if (!rec) {
                c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_ENVELOPETOOL, 2, 0);
                return FALSE;
            }
            // A caller that gives no earlier state gets a record with the same envelope on both
            // sides.
            rec->m_envBefore = pBefore ? *pBefore : *pEnvelope;
            rec->m_envAfter = *pEnvelope;
            if (!doc->fnGetUndoMgr()->fnAddUndo(rec, pView)) {
                // The add failed, so the record is still owned here and has to be deleted.
                delete rec;
                return FALSE;
            }
        }
        doc->SetModifiedFlag(TRUE);
    }
    // The old marks are erased before m_env changes and drawn after it, since erasing needs the
    // very path they were drawn with.
    if (bRedrawMarks)
        fnHideHandles(pView, nullptr, nullptr);
    if (pEnvelope != &m_env)
        m_env = *pEnvelope;
    if (bRedrawMarks)
        fnShowHandles(pView, nullptr, nullptr);
    CvxObjs& objs = doc->m_objs;
    CRectd area = objs.fnGetSelPaintRect(TRUE);
    area.UnionRect(objs.fnGetSelPaintRect(FALSE));
    doc->UpdateAllViews(nullptr, 14, nullptr);
    // Once an envelope has been applied, the kept original is passed as the source; before that
    // the target's own paths are still the unbent ones.
    const int ok = m_env.fnApplyEnvelope(target, m_bApplied ? &m_source : nullptr, nullptr);
    target->fnClearRaster();
    doc->UpdateAllViews(nullptr, 13, nullptr);
    CRectd now = objs.fnGetSelPaintRect(TRUE);
    now.UnionRect(objs.fnGetSelPaintRect(FALSE));
    // An empty first extent is replaced, not joined, so that it cannot stretch the repaint area.
    if (area.IsRectEmpty())
        area = now;
    else
        area.UnionRect(now);
    doc->UpdateAllViews(nullptr, 1, reinterpret_cast<CObject*>(&area));
    // Tested only after the repaint, so the views match the object even when the mapping failed.
    if (!ok)
        return FALSE;
    if (!nNameId)
        return TRUE;
    // A text object also keeps the envelope in its command list. After an earlier application the
    // old entry is deleted first, so entries do not pile up with each drag.
    if (m_pTarget->fnGetObjType() == 1) {
        auto* text = static_cast<CObjText*>(m_pTarget);
        if (m_bApplied)
            text->fnDeleteCmdList(1, 0);
        if (!text->fnAddToCmdList(1, &m_env))
            return FALSE;
    }
    // Set last, so a failure on the way does not make later calls believe the object is bent.
    m_bApplied = TRUE;
    return TRUE;
}

// Puts the tool into a given state without reshaping anything. Each part is optional: -1 keeps the
// present selection and target, and a null base or envelope leaves the stored one alone.
BOOL CEnvelopeTool::fnSetTarget(CView* pView, int nTarget, const CzPaths* pBase, const CzEnvelope* pEnvelope,
                                const CvxObj* pExpected) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        view = VxCurrentView();
    CvxObjs* objs = view ? &view->GetDocument()->m_objs : nullptr;
    // An index out of the list, or one that now holds another object than
    // the record's, would reshape the wrong object.
    if (!objs || nTarget < -1 || nTarget >= objs->fnGetObjNo() ||
        (pExpected && (nTarget < 0 || objs->fnGetObj(nTarget) != pExpected))) {
        c32SetDLLErrInfo(nullptr, 5800, 2, VXERR_ENVELOPETOOL, 1, 0);
        ShowLastError(view ? view->m_hWnd : nullptr);
        fnReset();
        return FALSE;
    }
    if (nTarget >= 0) {
        // The selection is changed before target, paths and envelope are stored, because a
        // selection notice reaching fnOnNotify may call fnReset and would wipe them.
        view->fnSelectObj(nTarget, FALSE, TRUE);
        m_pTarget = objs->fnGetObj(nTarget);
    }
    BOOL ok = TRUE;
    if (pBase) {
        m_source.fnDeleteAll();
        ok = m_source.fnCopyPaths(pBase);
    }
    if (ok && pEnvelope) {
        m_env = *pEnvelope;
        fnSelectMethod(m_env.m_nType);
    }
    if (!ok) {
        ShowLastError(view->m_hWnd);
        // A half-copied base is of no use for later mapping, so the whole state is dropped.
        fnReset();
    }
    return ok;
}

// Lays a given envelope over the current object: a copy is scaled to suit the object's size,
// centred on it and applied as one undo step. The envelope passed in is not changed.
BOOL CEnvelopeTool::fnFitEnvelope(CVxView* pView, const CzEnvelope* pEnvelope) {
    CzEnvelope* current = fnGetEnvelope(pView);
    if (!current || !pEnvelope)
        return FALSE;
    CzEnvelope fitted = *pEnvelope;
    tagRSXFORM xform{};
    const CRectd src = fitted.m_path.fnGetBoundingRect();
    xform.rcSrc = src;
    // The unbent paths are measured when they exist, so fitting several envelopes in turn does not
    // let the size drift with each distortion.
    const CRectd object = m_source.fnGetPathNo() > 0 ? m_source.fnGetBoundingRect() : m_pTarget->fnGetObjRect();
    const CPointd centre(VxRoundAway((object.left + object.right) / 2), VxRoundAway((object.top + object.bottom) / 2));
    FitEnvelopeRect(&xform, object);
    if (!fitted.m_path.fnResize(&xform, nullptr))
        return FALSE;
    // FitEnvelopeRect anchors its result at the top left corner, so only its size counts in the
    // end. An object of 200 by 50 at the origin gets its envelope centred on (100, 25).
    fitted.m_path.fnMoveTo(centre, ALIGN_CENTER, ALIGN_CENTER, nullptr);
    // Fitting what is already in place needs no new undo entry.
    if (fitted.m_path == current->m_path && fitted.m_nType == current->m_nType)
        return TRUE;
    CWaitCursor wait;
    fnSelectMethod(fitted.m_nType);
    // current points to m_env, which fnApply overwrites, so the old state is copied out first.
    const CzEnvelope before = *current;
    return fnApply(pView, 20323, &fitted, &before, TRUE);
}

// ---------------------------------------------------------------- method list

void CEnvelopeTool::OnMethodChange() {
    if (m_bUpdatingControls)
        return;
    CVxView* view = VxCurrentView();
    CzEnvelope* env = view ? fnGetEnvelope(view) : nullptr;
    const int sel = static_cast<int>(::SendDlgItemMessageA(m_hWnd, kMethodList, CB_GETCURSEL, 0, 0));
    if (!env || sel < 0 || sel == env->m_nType)
        return;
    const int old = env->m_nType;
    // The new method is stored at once. If the object has not been bent yet, that is enough: the
    // first fnApply will use it.
    env->m_nType = sel;
    if (m_source.fnGetPathNo() == 0)
        return;
    // An envelope that is still the fresh one on the selection has nothing
    // to re-map.
    if (!m_startEnv.fnNewEnvelope(fnSelUnion(view), old)) {
        ShowLastError(view->m_hWnd);
        return;
    }
    if (m_startEnv.m_path == env->m_path)
        return;
    // Now it becomes the undo state: the same outline with the former method, as only the type has
    // changed.
    m_startEnv = *env;
    m_startEnv.m_nType = old;
    CWaitCursor wait;
    if (!fnApply(view, 20231, env, &m_startEnv, FALSE))
        ShowLastError(view->m_hWnd);
}

void CEnvelopeTool::OnMethodCloseUp() {
    CVxView* view = VxCurrentView();
    // Focus goes back to the view when the list closes, so that keys reach the drawing and do not
    // step through the methods.
    if (view && ::GetFocus() != view->m_hWnd)
        view->SetFocus();
}
