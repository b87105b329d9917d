// The Object tool's selection, moves, guide and shadow drags, arrow keys,
// marks and notifications.

#include "vectorapp/tools/ObjectTool.h"

#include <cmath>

#include "platform/gdi/Gdi.h"
#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Icons.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObjs.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/tools/VxDragShapes.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/VxView.h"

// While this is above zero, fnReleaseGuide counts it down by one and treats placing the dropped
// guide as failed, so the branch that puts the guide back runs without a real failure.
int CObjectTool::s_nFailGuideAddNext = 0;

namespace {
// Used as an XOR colour: over white each channel becomes 255 ^ 192 = 63, and drawing again gives
// 63 ^ 192 = 255, which restores the pixel.
constexpr COLORREF kGrey = RGB(192, 192, 192);

// Both axes must be within the tolerance, so a move along one axis alone still counts as a move.
// Callers use this to skip steps that snapping or rounding has reduced to nothing.
bool Tiny(const CPointd& d) {
    return std::fabs(d.x) <= 1e-6 && std::fabs(d.y) <= 1e-6;
}

void SetResourceCursor(int id) {
    // If the resource can't be loaded the current cursor stays, because SetCursor with a null
    // handle would remove the cursor from the screen.
    if (HCURSOR c = ::LoadCursorA(VxRcGetModule(), MAKEINTRESOURCEA(id)))
        ::SetCursor(c);
}

void SetSystemCursor(LPCSTR id) {
    ::SetCursor(::LoadCursorA(nullptr, id));
}

// The width and height of a rectangle; 0 each when it is inverted or a
// single point.
CPointd Extent(const CRectd& r) {
    // For example, left 10, top 20, right 110, bottom 60 gives (100, 40).
    return r.IsRectEmpty() ? CPointd(0, 0) : CPointd(r.right - r.left, r.bottom - r.top);
}

} // namespace

// The command range includes both ends, so an id lying between the two mode constants also arrives
// in OnModeButton. The two position fields share one handler, while width, height and angle each
// have their own.
BEGIN_MESSAGE_MAP(CObjectTool, CTool)
ON_COMMAND_RANGE(OBJMODE_RESIZE, OBJMODE_DISTORT, OnModeButton)
ON_BN_CLICKED(628, OnKeepAspect)
ON_EN_CHANGE(616, OnPositionChange)
ON_EN_CHANGE(619, OnPositionChange)
ON_EN_CHANGE(622, OnWidthChange)
ON_EN_CHANGE(625, OnHeightChange)
ON_EN_CHANGE(629, OnAngleChange)
ON_BN_CLICKED(633, OnResetCenter)
ON_MESSAGE(WM_VX_DELAYEDUPDATE, OnApplyValues)
END_MESSAGE_MAP()

CObjectTool::CObjectTool() : CTool(VXTOOL_OBJECT) {
    fnResetState();
}

CObjectTool::~CObjectTool() {
    m_working.fnRemoveAll();
    m_source.fnDeleteAll();
}

// Gives the view only when it is a CVxView, is the current one and still has a window; otherwise
// null. Handlers that start or continue work go through this, so events from a background view are
// ignored.
CVxView* CObjectTool::fnActive(CView* pView) const {
    auto* view = dynamic_cast<CVxView*>(pView);
    return view && view == VxCurrentView() && view->m_hWnd ? view : nullptr;
}

// ---------------------------------------------------------------- handles

void CObjectTool::fnResetState() {
    m_nHandles = 0;
    m_nSlantAxis = 0;
    m_center = CPointd(0, 0);
    m_bTextCmd = FALSE;
    m_bSourceCaptured = FALSE;
    m_working.fnRemoveAll();
    m_source.fnDeleteAll();
}

// Reads the handle points for the current selection and mode. The count has to be stored before
// the centre is asked for, since fnGetDefaultCenter takes its short path through the handles only
// when m_nHandles is above zero. A centre that was dragged elsewhere is replaced here in rotate
// mode.
void CObjectTool::fnComputeHandles(CView* pView) {
    m_nSlantAxis = 0;
    m_nHandles = fnGetSelHandleDocPoints(pView, m_handles, m_nMode != OBJMODE_RESIZE);
    if (m_nHandles > 0 && m_nMode == OBJMODE_ROTATE)
        m_center = fnGetDefaultCenter(pView);
}

// Computes only when nothing is cached, so a transformed outline or a moved centre survives
// repeated calls. A FALSE result means there is nothing to draw or hit.
BOOL CObjectTool::fnEnsureHandles(CView* pView) {
    if (m_nHandles <= 0)
        fnComputeHandles(pView);
    return m_nHandles > 0;
}

CPointd CObjectTool::fnGetDefaultCenter(CView* pView) {
    if (m_nHandles > 0) {
        // Corners 0 and 2 are opposite each other, so their midpoint is the centre even when the
        // outline is turned. Corners (10, 20) and (110, 60) give (10 + 100 / 2, 20 + 40 / 2) =
        // (60, 40).
        const CPointd& a = m_handles[0];
        const CPointd& b = m_handles[2];
        return CPointd(a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2);
    }
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        return CPointd(0, 0);
    // Without handles, the centre comes from the union of the selected objects' rectangles.
    CvxObjs& objs = view->GetDocument()->m_objs;
    CRectd u;
    bool any = false;
    for (int i = 0; i < objs.fnGetObjNo(); ++i) {
        if (!objs.fnIsObjSelected(i))
            continue;
        CRectd r = objs.fnGetObj(i)->fnGetObjRect();
        // An empty or inverted rectangle is reduced to its top left point, so it still counts
        // towards the union without its reversed edges distorting it.
        if (r.IsRectEmpty())
            r = CRectd(r.left, r.top, r.left, r.top);
        // The first selected object sets the union outright; merging it with the initial rectangle
        // would mix in coordinates that belong to no object.
        if (!any)
            u = r;
        else
            u = CRectd(std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                       std::max(u.bottom, r.bottom));
        any = true;
    }
    const CPointd e = Extent(u);
    return CPointd(u.left + e.x / 2, u.top + e.y / 2);
}

// Draws by XOR, so a second call with the same handles and clip erases what the first one drew.
// Calls must therefore stay paired, and m_handles, m_center and m_nMode must not change between
// the drawing and the erasing.
void CObjectTool::fnShowHandles(CView* pView, CDC* pDC, const RECT* pClip) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || !view->m_hWnd || !fnEnsureHandles(view))
        return;
    // Declared outside the block so that a DC made here lives until the last mark is drawn. A DC
    // passed in by the caller is left for the caller to release.
    std::unique_ptr<CClientDC> own;
    if (!pDC) {
        own = std::make_unique<CClientDC>(view);
        pDC = own.get();
    }
    fnXorDocHandles(view, pDC, m_handles, m_nHandles, pClip, kGrey);
    fnXorOutline(view, pDC, pClip);
    if (m_nMode == OBJMODE_ROTATE)
        fnXorCenterMark(view, pDC, pClip);
}

// Erases the marks and then drops the cached handles. Code that changes the selection calls this
// first, changes it, and then calls fnShowHandles, which computes handles for the new selection.
void CObjectTool::fnHideHandles(CView* pView, CDC* pDC, const RECT* pClip) {
    fnToggleMarks(pView, pDC, TRUE, pClip);
}

// With bReset FALSE the handles stay cached while they are off the screen. Object and arrow key
// moves rely on that: at the end they shift the cached points by the total offset and XOR them
// back on.
void CObjectTool::fnToggleMarks(CView* pView, CDC* pDC, BOOL bReset, const RECT* pClip) {
    fnShowHandles(pView, pDC, pClip);
    if (bReset)
        fnResetState();
}

void CObjectTool::fnXorOutline(CView* pView, CDC* pDC, const RECT* pClip) {
    auto* view = dynamic_cast<CVxView*>(pView);
    // The outline joins the four corners, the first four entries of m_handles, so fewer than four
    // points give no outline.
    if (!view || m_nHandles < 4)
        return;
    // A repaint clip can only narrow the canvas area, never widen it, which keeps the outline off
    // the parts of the window outside the canvas.
    CRect clip = view->fnCanvasRect();
    if (pClip)
        clip.IntersectRect(clip, pClip);
    fnXorDocOutline(view, pDC, &clip, m_handles, 4);
}

void CObjectTool::fnXorCenterMark(CView* pView, CDC* pDC, const RECT* pClip) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || !pDC)
        return;
    const CPoint c = view->fnDocToClient(m_center);
    // The saved state brings back the clip region, drawing mode and background mode in one step at
    // the end.
    const int saved = pDC->SaveDC();
    pDC->IntersectClipRect(pClip ? CRect(*pClip) : view->fnCanvasRect());
    pDC->SetROP2(R2_XORPEN);
    pDC->SetBkMode(TRANSPARENT);
    CPen pen(PS_SOLID, 1, kGrey);
    CPen* old = pDC->SelectObject(&pen);
    HGDIOBJ oldBrush = pDC->SelectObject(::GetStockObject(NULL_BRUSH));
    // GDI leaves out the right and bottom edges, hence the + 6: with the centre at (100, 80) the
    // circle covers x from 95 to 105. fnHitTest uses the same box, so the area that reacts to the
    // mouse matches the mark.
    pDC->Ellipse(c.x - 5, c.y - 5, c.x + 6, c.y + 6);
    pDC->MoveTo(c.x - 5, c.y);
    pDC->LineTo(c.x + 5, c.y);
    pDC->MoveTo(c.x, c.y - 5);
    pDC->LineTo(c.x, c.y + 5);
    // The local pen must be out of the DC before it is destroyed at the end of the function.
    pDC->SelectObject(oldBrush);
    pDC->SelectObject(old);
    pDC->RestoreDC(saved);
}

// Redraws whatever XOR marks should be on the screen at this moment, limited to the given
// rectangle. Drawing a mark that had been taken off would leave a stray image, because the next
// erasing call would put it on instead. Hence the early exit while an arrow key is repeating and
// the choice by drag kind below.
void CObjectTool::fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) {
    CVxView* view = fnActive(pView);
    if (!view || m_nKeyRepeat != 0)
        return;
    if (!m_bDragStarted) {
        fnShowHandles(view, pDC, &rect);
        return;
    }
    switch (m_nHitKind) {
    case OBJHIT_NONE:
        if (m_pRubber)
            m_pRubber->fnRedrawShape(pDC, &rect);
        break;
    case OBJHIT_CENTER:
        fnXorCenterMark(view, pDC, &rect);
        break;
    case OBJHIT_HANDLE:
        fnShowHandles(view, pDC, &rect);
        break;
    case OBJHIT_GUIDE:
        // The selection's marks stay on while a guide is dragged.
        fnShowHandles(view, pDC, &rect);
        view->fnDrawGuideLine(m_guidePos.x, m_guidePos.y, m_nGuideKind, pDC, kGrey, TRUE, &rect);
        break;
    // An object drag ends up here: its marks were toggled off when the drag started and return
    // only on release, so there is nothing to redraw.
    default:
        break;
    }
}

// ---------------------------------------------------------------- hit test

BOOL CObjectTool::fnHitTest(CView* pView, CPoint point) {
    auto* view = dynamic_cast<CVxView*>(pView);
    m_nHitKind = OBJHIT_NONE;
    if (!view)
        return FALSE;
    if (fnEnsureHandles(view)) {
        if (m_nMode == OBJMODE_ROTATE && fnHasSelection(view)) {
            const CPoint c = view->fnDocToClient(m_center);
            if (CRect(c.x - 5, c.y - 5, c.x + 6, c.y + 6).PtInRect(point)) {
                m_nHitKind = OBJHIT_CENTER;
                SetResourceCursor(201);
                return TRUE;
            }
        }
        m_nHitHandle = -1;
        for (int i = 0; i < m_nHandles; ++i) {
            const CPoint h = view->fnDocToClient(m_handles[i]);
            // PtInRect excludes the right and bottom edges, so each handle reacts over 7 by 7
            // pixels: a handle at x = 50 takes 47 to 53. Where handles overlap, the lowest index
            // wins.
            if (!CRect(h.x - 3, h.y - 3, h.x + 4, h.y + 4).PtInRect(point))
                continue;
            m_nHitKind = OBJHIT_HANDLE;
            m_nHitHandle = i;
            if (m_nMode == OBJMODE_ROTATE) {
                SetResourceCursor(214);
            } else if (i >= 4) {
                SetSystemCursor(i == 4 || i == 6 ? IDC_SIZENS : IDC_SIZEWE);
            } else if (m_nSlantAxis == 1) {
                SetSystemCursor(IDC_SIZEWE);
            } else if (m_nSlantAxis == 2) {
                SetSystemCursor(IDC_SIZENS);
            } else {
                SetSystemCursor(i == 0 || i == 2 ? IDC_SIZENWSE : IDC_SIZENESW);
            }
            return TRUE;
        }
    }
    if (view->m_bShowGuides) {
        const auto found = view->GetDocument()->fnSnapToGuides(view->fnClientToDoc(point));
        if (found.first >= 0 || found.second >= 0) {
            // Only one guide is dragged at a time, so the first index wins where two guides cross:
            // a result of (3, 1) is stored as 3 and -1. Later code tells the guide's direction by
            // which entry is not negative.
            m_nHitGuide[0] = found.first;
            m_nHitGuide[1] = found.first >= 0 ? -1 : found.second;
            m_nHitKind = OBJHIT_GUIDE;
            SetResourceCursor(211);
            return TRUE;
        }
    }
    m_nHitObj = view->fnHitTestObjs(point, nullptr);
    if (m_nHitObj >= 0) {
        m_nHitKind = OBJHIT_OBJECT;
        SetResourceCursor(215);
        return TRUE;
    }
    SetSystemCursor(IDC_ARROW);
    return FALSE;
}

// Sets no cursor itself; the shape is chosen in fnHitTest as the mouse moves, and in fnOnKeyDown
// for arrow keys.
BOOL CObjectTool::fnOnSetCursor(CView*, CWnd*, UINT, UINT) {
    return TRUE;
}

// ---------------------------------------------------------------- mouse

void CObjectTool::fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) {
    CVxView* view = fnActive(pView);
    if (!view || ::GetCapture())
        return;
    if (VxDelayTimer().fnIsOwner(this) && VxDelayTimer().fnIsRunning())
        VxDelayTimer().fnStopNotify();
    m_pView = view;
    CClientDC dc(view);
    m_bShadowDrag = FALSE;
    const CPoint pt(x, y);
    fnHitTest(view, pt);
    const bool shift = (nFlags & MK_SHIFT) != 0, ctrl = (nFlags & MK_CONTROL) != 0;
    const bool alt = (::GetKeyState(VK_MENU) & 0x8000) != 0;
    switch (m_nHitKind) {
    case OBJHIT_OBJECT: {
        CvxObjs& objs = view->GetDocument()->m_objs;
        // Shift alone only changes the selection. With Ctrl held as well, the press falls through
        // to the Ctrl cases below.
        if (shift && !ctrl) {
            fnHideHandles(view, &dc, nullptr);
            view->fnSelectObj(m_nHitObj, TRUE, FALSE);
            fnShowHandles(view, &dc, nullptr);
            return;
        }
        if (ctrl && !alt) {
            // Ctrl without Alt asks for another object at the same point, which makes covered
            // objects reachable. When there is none, the press is dropped.
            const int next = fnHitNextObj(view, pt, -1);
            if (next < 0)
                return;
            m_nHitObj = next;
            if (!objs.fnIsObjSelected(next)) {
                fnHideHandles(view, &dc, nullptr);
                view->fnSelectObj(next, FALSE, TRUE);
                fnShowHandles(view, &dc, nullptr);
            }
        } else if (!objs.fnIsObjSelected(m_nHitObj)) {
            fnHideHandles(view, &dc, nullptr);
            view->fnSelectObj(m_nHitObj, FALSE, TRUE);
            m_dShownAngle = 0;
            fnUpdateBar(view);
            fnShowHandles(view, &dc, nullptr);
        }
        m_bShadowDrag = view->m_nDisplayMode != VXMODE_WIREFRAME && ctrl && alt;
        break;
    }
    case OBJHIT_GUIDE:
        m_nGuideKind = m_nHitGuide[0] >= 0 ? 2 : 1;
        m_guidePos = pt;
        // Drawn at the press, before any movement. m_guidePos must keep naming the place of this
        // line, since fnOnMouseMove and fnReleaseGuide erase it there, the latter even after a
        // plain click.
        view->fnDrawGuideLine(x, y, m_nGuideKind, &dc, kGrey, TRUE);
        break;
    case OBJHIT_NONE: {
        if (!shift) {
            fnHideHandles(view, &dc, nullptr);
            view->fnDeselectAll();
            m_dShownAngle = 0;
            fnUpdateBar(view);
        }
        m_pRubber = std::make_unique<CVxDragRect>(view);
        m_pRubber->fnOnLButtonDown(&dc, view->fnClientToDoc(pt), FALSE, nullptr);
        break;
    }
    default:
        break;
    }
    // The drag is measured in document units from this point. During the drag m_last follows the
    // movement actually applied, not the raw mouse position.
    m_last = view->fnClientToDoc(pt);
    view->SetCapture();
    m_bButtonDown = TRUE;
    m_bChanged = FALSE;
    m_bDragStarted = FALSE;
    CTool::fnOnLButtonDown(view, nFlags, x, y);
}

// Without a captured press this only updates the hit test and cursor. During a drag it turns the
// distance from m_last into one step for the grabbed item, then advances m_last by the amount that
// was used.
void CObjectTool::fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) {
    CVxView* view = fnActive(pView);
    if (!view)
        return;
    CTool::fnOnMouseMove(view, nFlags, x, y);
    const CPoint pt(x, y);
    if (::GetCapture() != view->m_hWnd || !m_bButtonDown) {
        fnHitTest(view, pt);
        return;
    }
    if (SetToolTimer(nullptr, FALSE))
        return;
    const CPointd now = view->fnClientToDoc(pt);
    CPointd delta(now.x - m_last.x, now.y - m_last.y);
    if (Tiny(delta))
        return;
    CClientDC dc(view);
    if (!m_bDragStarted) {
        // A drag starts only beyond 2 pixels on either axis, so a shaky click moves nothing.
        // m_last is not advanced meanwhile: after a press at x = 100, 102 is ignored and 103
        // starts the drag with the full 3 pixels.
        const CPoint from = view->fnDocToClient(m_last);
        if (std::abs(x - from.x) <= 2 && std::abs(y - from.y) <= 2)
            return;
        m_bDragStarted = TRUE;
        if (m_nHitKind == OBJHIT_OBJECT) {
            fnToggleMarks(view, &dc, FALSE, nullptr);
            // The selection's exact state before the move, for its record.
            if (!m_bShadowDrag && zlCheckMinMemory(1, 524288)) {
                // Must be captured before the first fnMoveSel below. A failed capture or low
                // memory leaves the pointer null; the move still goes ahead and fnEndMoveRecord
                // deals with the absence.
                m_pMoveRec.reset(VxNewUndo<CSelObjsUndo>(20224u));
                if (m_pMoveRec && !m_pMoveRec->fnCaptureBefore(view))
                    m_pMoveRec.reset();
            }
        }
        // The larger part of the first movement fixes the axis, and a tie counts as horizontal:
        // (4, -3) gives 1. It stays fixed until the handles are computed again or reset, so a
        // wavering hand can't switch it mid-drag.
        if (m_nHitKind == OBJHIT_HANDLE && (m_nMode == OBJMODE_SLANT || m_nMode == OBJMODE_PERSPECTIVE) &&
            m_nSlantAxis == 0)
            m_nSlantAxis = std::fabs(delta.x) >= std::fabs(delta.y) ? 1 : 2;
        for (int i = 0; i < 4; ++i)
            m_start[i] = m_handles[i];
        m_moveTotal = CPointd(0, 0);
        m_dGlowTotal = 0;
        m_dDragAngle = 0;
    }
    switch (m_nHitKind) {
    case OBJHIT_NONE:
        if (m_pRubber)
            m_pRubber->fnOnMouseMove(&dc, now, 0);
        break;
    case OBJHIT_CENTER:
        fnXorCenterMark(view, &dc, nullptr);
        m_center = m_center + delta;
        fnXorCenterMark(view, &dc, nullptr);
        break;
    case OBJHIT_HANDLE:
        // m_last is set to where the handle really ended up, not to the mouse, and the return
        // skips the common advance at the bottom. If the step is refused, m_last stays put and the
        // next delta includes the refused distance.
        if (m_nHitHandle >= 0 && fnTrackHandle(view, &dc, delta.x, delta.y, nFlags)) {
            m_last = m_handles[m_nHitHandle];
            m_bChanged = TRUE;
        }
        return;
    case OBJHIT_GUIDE:
        view->fnDrawGuideLines(m_guidePos.x, m_guidePos.y, m_nGuideKind, &dc, kGrey, TRUE);
        view->fnDrawGuideLine(x, y, m_nGuideKind, &dc, kGrey, TRUE);
        m_guidePos = pt;
        break;
    case OBJHIT_OBJECT:
        if (m_bShadowDrag) {
            CvxObjs& objs = view->GetDocument()->m_objs;
            CRectd r = m_nHitObj >= 0 && m_nHitObj < objs.fnGetObjNo() ? objs.fnGetObj(m_nHitObj)->fnGetObjRect()
                                                                       : CRectd();
            const CPointd e = Extent(r);
            const CPointd c(r.left + e.x / 2, r.top + e.y / 2);
            auto dist = [&](const CPointd& p) {
                const double sq = (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y);
                return sq > 0 ? std::sqrt(sq) : 0.0;
            };
            // The glow changes by how much farther the pointer is from the object's centre. With
            // the centre at (0, 0), m_last at (3, 4) and delta (3, 4), the distance grows from 5
            // to 10, so glow is 5; moving inwards makes it negative.
            const double glow = dist(m_last + delta) - dist(m_last);
            if (view->fnMoveSelShadow(delta.x, delta.y, glow, FALSE)) {
                m_moveTotal = m_moveTotal + delta;
                m_dGlowTotal += glow;
                m_bChanged = TRUE;
            } else {
                // Returning without advancing m_last carries the refused movement over into the
                // next step.
                return;
            }
        } else {
            // The snapped offset replaces delta for the move, the total and m_last alike. If the
            // mouse went 7 units and snapping allows 5, the remaining 2 stay in the distance to
            // m_last and count in the next move, so small steps can add up to a snap.
            delta = view->fnSnapMoveOffset(view->GetDocument()->m_objs.fnGetSelRect(), delta);
            view->fnMoveSel(delta, FALSE, FALSE);
            m_moveTotal = m_moveTotal + delta;
            fnUpdateBar(view);
            fnCheckAutoScroll(view, pt);
        }
        break;
    default:
        break;
    }
    m_last = m_last + delta;
}

// Moves the selection along with an automatic scroll during an object drag. The step also goes
// into m_moveTotal and m_last, so that undoing or recording the drag covers it and the next mouse
// move doesn't apply it twice.
void CObjectTool::fnOnAutoScroll(int dx, int dy) {
    CVxView* view = m_pView && m_pView == VxCurrentView() ? m_pView : nullptr;
    if (!view || m_nHitKind != OBJHIT_OBJECT || m_bShadowDrag || !m_bDragStarted)
        return;
    const int z = view->fnGetZoom();
    // The negated zoom turns the scroll step into document units, the reverse of the
    // ZoomScaleRound calls in fnOnKeyDown.
    CPointd d(ZoomScale(dx, -z), ZoomScale(dy, -z));
    d = view->fnSnapMoveOffset(view->GetDocument()->m_objs.fnGetSelRect(), d);
    view->fnMoveSel(d, FALSE, FALSE);
    m_moveTotal = m_moveTotal + d;
    m_last = m_last + d;
    fnUpdateBar(view);
}

// Finishes a mouse or arrow key move by handing its undo record over. bShow decides whether a
// missing record is reported on the screen or only noted as the last error.
void CObjectTool::fnEndMoveRecord(CVxView* view, const CPointd& offset, BOOL bShow, int nPoint) {
    CVxDoc* doc = view->GetDocument();
    // Taken out of the member first, so m_pMoveRec is empty whichever way this ends, and a record
    // that is not handed over is deleted on return.
    std::unique_ptr<CSelObjsUndo> rec = std::move(m_pMoveRec);
    if (IsUndoEnabled()) {
        if (!rec) {
            c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_OBJECTTOOL, 0, nPoint);
            if (bShow)
                ShowLastError(view->m_hWnd);
        } else {
            rec->m_offset = offset;
            // The undo manager owns the record only when fnAddUndo succeeds; releasing it in the
            // other case would leak it.
            if (doc->fnGetUndoMgr()->fnAddUndo(rec.get(), view))
                rec.release();
        }
    }
    // The move is kept with or without its record: the document changed.
    doc->SetModifiedFlag(TRUE);
}

// Ends a guide drag: a drop inside the canvas moves the guide, a drop outside deletes it, and a
// press without a drag changes nothing. The old entry is removed first in both cases, so
// everything needed to restore it is read beforehand.
void CObjectTool::fnReleaseGuide(CVxView* view, CPoint pt) {
    CClientDC dc(view);
    view->fnDrawGuideLines(m_guidePos.x, m_guidePos.y, m_nGuideKind, &dc, kGrey, TRUE);
    // The line is off: a repaint from here on (the guide put back draws
    // at once) must not draw it again.
    const BOOL dragged = m_bDragStarted;
    m_bDragStarted = FALSE;
    if (!dragged)
        return;
    CVxDoc* doc = view->GetDocument();
    CGuideList& guides = doc->m_guides;
    const bool horz = m_nGuideKind == 2;
    const int index = horz ? m_nHitGuide[0] : m_nHitGuide[1];
    CPtrArray& list = horz ? guides.m_horz : guides.m_vert;
    if (index < 0 || index >= list.GetSize())
        return;
    auto* guide = static_cast<tagGUIDE*>(list[index]);
    const double oldPos = guide->dPos;
    // An entry with a count above 1 stands for several guides at one position and outlives the
    // removal of one. The two cases need different repairs if the new guide can't be placed, and
    // the entry may be gone by then.
    const bool lastOfIt = guide->nCount <= 1;
    const CPointd at = view->fnClientToDoc(pt);
    const double newPos = horz ? at.y : at.x;
    guides.fnRemoveGuide(horz ? 1 : 0, horz ? 0 : 1, horz ? index : -1, horz ? -1 : index);
    if (view->fnCanvasRect().PtInRect(pt)) {
        BOOL added = FALSE;
        if (s_nFailGuideAddNext > 0)
            --s_nFailGuideAddNext;
        else
            added = view->fnAddGuideAt(pt, m_nGuideKind);
        if (!added) {
            // The guide goes back where it was, at its old index.
            if (lastOfIt) {
                auto* back = new tagGUIDE{oldPos, 1};
                list.InsertAt(index, back);
            } else {
                ++static_cast<tagGUIDE*>(list[index])->nCount;
            }
            doc->UpdateAllViews(nullptr, 7, nullptr);
            c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_OBJECTTOOL, 0, 1);
            ShowLastError(view->m_hWnd);
            // Leaves before the modified flag is set, because the guides are back as they were.
            return;
        }
        if (IsUndoEnabled()) {
            auto* rec = VxNewUndo<CMoveGuideUndo>(oldPos, newPos, m_nGuideKind);
            if (!rec) {
                // Losing the undo record does not cancel the move: the guide stays at its new
                // place and the document is still marked as modified.
                c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_OBJECTTOOL, 0, 0);
                ShowLastError(view->m_hWnd);
            } else if (!doc->fnGetUndoMgr()->fnAddUndo(rec, view)) {
                delete rec;
            }
        }
    } else {
        doc->UpdateAllViews(nullptr, 7, nullptr);
        if (IsUndoEnabled()) {
            auto* rec = VxNewUndo<CDeleteGuideUndo>(index, oldPos, m_nGuideKind);
            if (!rec) {
                c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_OBJECTTOOL, 0, 2);
                ShowLastError(view->m_hWnd);
            } else if (!doc->fnGetUndoMgr()->fnAddUndo(rec, view)) {
                delete rec;
            }
        }
    }
    doc->SetModifiedFlag(TRUE);
}

void CObjectTool::fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) {
    // Unlike the press and move handlers, this does not require the view to be the current one, so
    // a drag can still be finished after another view has become current.
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || !m_bButtonDown)
        return;
    if (::GetCapture() == view->m_hWnd)
        ::ReleaseCapture();
    m_bButtonDown = FALSE;
    CClientDC dc(view);
    view->fnUpdateCanvasRect();
    const CPoint pt(x, y);
    CVxDoc* doc = view->GetDocument();
    switch (m_nHitKind) {
    case OBJHIT_NONE:
        if (m_pRubber) {
            m_pRubber->fnOnLButtonUp(&dc, view->fnClientToDoc(pt), 0);
            CRect band;
            // A plain click on empty space stops here; the deselection was already done at the
            // press.
            if (m_bDragStarted && m_pRubber->fnGetClientBoundingRect(&band)) {
                fnHideHandles(view, &dc, nullptr);
                const CRectd r = view->fnClientToDocRect(band);
                view->fnSelectByRect(&r, VxPreferences().m_nSelectMode == 0, (nFlags & MK_SHIFT) != 0);
                fnShowHandles(view, &dc, nullptr);
                fnUpdateBar(view);
            }
            m_pRubber.reset();
        }
        break;
    case OBJHIT_HANDLE:
        if (m_bDragStarted && m_bChanged) {
            fnApplyTransform(view);
            fnUpdateBar(view);
        }
        break;
    case OBJHIT_GUIDE:
        fnReleaseGuide(view, pt);
        break;
    case OBJHIT_OBJECT:
        if (!m_bDragStarted)
            break;
        if (m_bShadowDrag) {
            fnShowHandles(view, &dc, nullptr);
            // The shadow has already been moved step by step, so the record only needs the totals.
            // A drag that ends where it began leaves no record.
            if (!Tiny(m_moveTotal) && IsUndoEnabled()) {
                auto* rec = VxNewUndo<CMoveShadowUndo>(20225u);
                if (!rec) {
                    c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_OBJECTTOOL, 0, 3);
                } else {
                    rec->m_dShadow[0] = m_moveTotal.x;
                    rec->m_dShadow[1] = m_moveTotal.y;
                    rec->m_dShadow[2] = m_dGlowTotal;
                    if (!doc->fnGetUndoMgr()->fnAddUndo(rec, view))
                        delete rec;
                }
            }
            doc->UpdateAllViews(view, 1, nullptr);
            doc->SetModifiedFlag(TRUE);
            break;
        }
        if (doc->fnIsSelOutside() && AskObjectsOutside() == IDNO) {
            // Every applied step, snapped or from automatic scrolling, was added to m_moveTotal,
            // so its negative takes the selection back: a total of (12, -3) is undone by (-12, 3).
            // The cached handles were not shifted during the drag and are still right for the old
            // place.
            view->fnMoveSel(CPointd(-m_moveTotal.x, -m_moveTotal.y), FALSE, FALSE);
            m_pMoveRec.reset();
            fnShowHandles(view, &dc, nullptr);
            fnUpdateBar(view);
            doc->UpdateAllViews(view, 1, nullptr);
            break;
        }
        // The handles and the centre catch up with the objects in one step while the marks are
        // off. Shifting the centre, rather than computing it again, keeps one that the user has
        // placed elsewhere.
        for (auto& h : m_handles)
            h = h + m_moveTotal;
        m_center = m_center + m_moveTotal;
        fnShowHandles(view, &dc, nullptr);
        doc->UpdateAllViews(view, 17, nullptr);
        doc->UpdateAllViews(view, 1, nullptr);
        fnEndMoveRecord(view, m_moveTotal, FALSE, 3);
        break;
    default:
        break;
    }
    m_pMoveRec.reset();
    m_bShadowDrag = FALSE;
    m_bDragStarted = FALSE;
    CTool::fnOnLButtonUp(view, nFlags, x, y);
}

// ---------------------------------------------------------------- keys

BOOL CObjectTool::fnOnKeyDown(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) {
    CVxView* view = fnActive(pView);
    if (!view || ::GetCapture())
        return FALSE;
    if (nKey != VK_LEFT && nKey != VK_UP && nKey != VK_RIGHT && nKey != VK_DOWN)
        return FALSE;
    if (!fnHasSelection(view))
        return CTool::fnOnKeyDown(view, nKey, nRepeat, nFlags);
    if (VxDelayTimer().fnIsOwner(this) && VxDelayTimer().fnIsRunning())
        VxDelayTimer().fnStopNotify();
    SetSystemCursor(IDC_ARROW);
    // Holding the key speeds the move up: with nRepeat 1 the steps run 1, 2, 3 and so on up to 20.
    // With a movement unit of 0.5 that is 0.5, 1.0, 1.5, and at most 10 per message.
    int steps = static_cast<int>(nRepeat) + m_nKeyRepeat;
    ++m_nKeyRepeat;
    if (steps > 20)
        steps = 20;
    const double unit = VxPreferences().m_dMovement;
    const double d = steps * unit;
    CPointd offset(nKey == VK_LEFT ? -d : nKey == VK_RIGHT ? d : 0, nKey == VK_UP ? -d : nKey == VK_DOWN ? d : 0);
    CVxDoc* doc = view->GetDocument();
    offset = view->fnSnapMoveOffset(doc->m_objs.fnGetSelRect(), offset);
    if (m_nKeyRepeat == 1) {
        if (!zlCheckMinMemory(1, 524288))
            return TRUE;
        m_last = CPointd(0, 0);
        m_bDragStarted = FALSE;
    }
    if (Tiny(offset))
        return TRUE;
    // A selection that lies inside may not be pushed out by the keys, while one already outside
    // can move freely, or it could not be brought back in small steps.
    const BOOL inside = !doc->fnIsSelOutside();
    if (inside && !doc->fnIsSelMoveInside(offset))
        return TRUE;
    // Only the first step that really moves takes the marks off and captures the state before the
    // move; doing it again would put the marks back on and lose the starting state.
    if (!m_bDragStarted) {
        fnToggleMarks(view, nullptr, FALSE, nullptr);
        m_bDragStarted = TRUE;
        m_pMoveRec.reset(VxNewUndo<CSelObjsUndo>(20224u));
        if (m_pMoveRec && !m_pMoveRec->fnCaptureBefore(view))
            m_pMoveRec.reset();
    }
    view->fnMoveSel(offset, FALSE, FALSE);
    m_last = m_last + offset;
    fnUpdateBar(view);
    if (inside) {
        const CRect sel = view->fnDocToClientRect(doc->m_objs.fnGetSelRect());
        const CRect canvas = view->fnCanvasRect();
        const int z = view->fnGetZoom();
        // Scrolls only along the key's own axis, and only once the selection has passed that edge,
        // by the same distance the selection moved.
        if (nKey == VK_LEFT && sel.left < 0)
            view->fnScrollBy(ZoomScaleRound(offset.x, z), 0);
        else if (nKey == VK_UP && sel.top < 0)
            view->fnScrollBy(0, ZoomScaleRound(offset.y, z));
        else if (nKey == VK_RIGHT && sel.right >= canvas.right)
            view->fnScrollBy(ZoomScaleRound(offset.x, z), 0);
        else if (nKey == VK_DOWN && sel.bottom >= canvas.bottom)
            view->fnScrollBy(0, ZoomScaleRound(offset.y, z));
    }
    return TRUE;
}

// Releasing any arrow key ends the run, even if another one is still down. The capture check keeps
// a key release from ending a mouse drag, which uses the same m_bDragStarted flag.
BOOL CObjectTool::fnOnKeyUp(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) {
    CVxView* view = fnActive(pView);
    if (view && !::GetCapture() &&
        (nKey == VK_LEFT || nKey == VK_UP || nKey == VK_RIGHT || nKey == VK_DOWN) && m_bDragStarted) {
        m_bDragStarted = FALSE;
        for (auto& h : m_handles)
            h = h + m_last;
        m_center = m_center + m_last;
        fnShowHandles(view, nullptr, nullptr);
        CVxDoc* doc = view->GetDocument();
        doc->UpdateAllViews(view, 17, nullptr);
        doc->UpdateAllViews(view, 1, nullptr);
        fnUpdateBar(view);
        fnEndMoveRecord(view, m_last, TRUE, 3);
        m_last = CPointd(0, 0);
    }
    return CTool::fnOnKeyUp(pView, nKey, nRepeat, nFlags);
}

// ---------------------------------------------------------------- activation and notifications

BOOL CObjectTool::fnActivate(BOOL bOn) {
    if (bOn) {
        m_dShownAngle = 0;
        fnUpdateBar(VxCurrentView());
    } else if (VxDelayTimer().fnIsOwner(this) && VxDelayTimer().fnIsRunning()) {
        VxDelayTimer().fnStopNotify();
    }
    return CTool::fnActivate(bOn);
}

void CObjectTool::fnOnViewActivate(CView* pView, BOOL bActive) {
    CTool::fnOnViewActivate(pView, bActive);
    if (!pView) {
        fnResetState();
        fnUpdateBar(nullptr);
        return;
    }
    if (!bActive) {
        if (VxDelayTimer().fnIsOwner(this) && VxDelayTimer().fnIsRunning())
            VxDelayTimer().fnStopNotify();
        fnResetState();
        return;
    }
    // The shown angle is kept when the view being activated is already the current one, and starts
    // from 0 for a different view.
    if (pView != VxCurrentView())
        m_dShownAngle = 0;
    fnUpdateBar(pView);
}

void CObjectTool::fnOnDocChange(CView* pView) {
    // While the tool is updating its own controls, the handles and angles are kept and only the
    // bar is refreshed; otherwise the cached geometry may no longer fit the document and is
    // dropped.
    if (!m_bUpdatingControls) {
        fnResetState();
        m_dShownAngle = 0;
        m_dDragAngle = 0;
    }
    fnUpdateBar(pView);
}

// The offset is not used: the cached handles are dropped and computed again from the selection
// when next needed.
void CObjectTool::fnOnMoveSel(CView* pView, const CPointd&) {
    if (fnActive(pView))
        fnOnDocChange(pView);
}

LRESULT CObjectTool::fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) {
    CTool::fnOnNotify(pSender, nCode, wParam, lParam);
    auto* view = dynamic_cast<CVxView*>(pSender);
    if (!view || view != VxCurrentView())
        return 0;
    // Code 30 drops the handles and both angles before refreshing the bar; codes 92 and 130 leave
    // the cached geometry in place.
    if (nCode == 30) {
        fnResetState();
        m_dShownAngle = 0;
        m_dDragAngle = 0;
        fnUpdateBar(view);
    } else if (nCode == 92 || nCode == 130) {
        fnUpdateBar(view);
    }
    return 0;
}
