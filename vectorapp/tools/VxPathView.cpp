/*
 * Lets the path drawer work on a drawing view: it maps points between document and client pixels
 * and redraws clean background under marks being erased. The constructors look for a CVxView
 * behind the window; without one the mappings fall back to the base class and fnDisplay returns
 * FALSE.
 */
#include "vectorapp/tools/VxPathView.h"

#include <memory>

#include "platform/mfc/CDC.h"

#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxView.h"

CVxPathView::CVxPathView(CWnd* pView) : CzPathView(pView), m_pVxView(dynamic_cast<CVxView*>(pView)) {}

CVxPathView::CVxPathView(CWnd* pView, const CLogDraw& logDraw)
    : CzPathView(pView, logDraw), m_pVxView(dynamic_cast<CVxView*>(pView)) {}

BOOL CVxPathView::fnDisplay(CDC* pDC, const RECT* pRect, BOOL bQueue) {
    CVxView* view = m_pVxView;
    if (!view || !view->m_hWnd)
        return FALSE;
    CRect r;
    if (pRect)
        r = *pRect;
    else
        view->GetClientRect(&r);
    // Queued redraws only record the rectangle; the rest of the method paints at once.
    if (bQueue) {
        view->fnQueueRedraw(r, FALSE);
        return TRUE;
    }
    // A rectangle wholly off the canvas has nothing to draw and counts as done.
    if (!r.IntersectRect(&r, view->fnCanvasRect()))
        return TRUE;
    r = view->fnSnapRectToZoom(r);
    std::unique_ptr<CClientDC> own;
    if (!pDC) {
        own = std::make_unique<CClientDC>(view);
        pDC = own.get();
    }
    // The document under the rectangle without the tool's marks: redrawing
    // with them would put back what the caller is erasing.
    BYTE* buffer = view->fnGetRenderBuffer(r);
    // Without a render buffer the view draws the rectangle directly.
    if (!buffer)
        return view->fnDrawRect(pDC, r, FALSE);
    const BOOL shown = view->fnShowBuffer(pDC, buffer, r, !view->fnIsCurrentView());
    // The buffer goes back whether or not it could be shown, and the overlays follow only on a
    // shown picture.
    view->fnReleaseRenderBuffer(buffer);
    if (shown) {
        view->fnDrawFrameBorder(pDC, &r);
        if (view->m_bShowTitleSafe)
            view->fnDrawTitleSafe(pDC, &r);
        view->fnDrawGuidesAndGrid(pDC, r);
    }
    return TRUE;
}

// Null means the whole canvas, whose rectangle is brought up to date before it is read.
void CVxPathView::fnSetViewClipRect(const RECT* pRect) {
    if (!m_pVxView || pRect) {
        fnSetClipRect(pRect);
        return;
    }
    m_pVxView->fnUpdateCanvasRect();
    const CRect canvas = m_pVxView->fnGetCanvasRect();
    fnSetClipRect(&canvas);
}

CPoint CVxPathView::fnToClient(const CPointd& pt) {
    if (!m_pVxView)
        return CzPathView::fnToClient(pt);
    const int z = m_pVxView->fnGetZoom();
    const CPoint off = m_pVxView->fnOffset();
    return CPoint(m_pVxView->fnDocToFrameX(pt.x, z) - off.x, m_pVxView->fnDocToFrameY(pt.y, z) - off.y);
}

CRect CVxPathView::fnToClient(const CRectd& rc) {
    if (!m_pVxView)
        return CzPathView::fnToClient(rc);
    const CPoint lt = fnToClient(CPointd(rc.left, rc.top));
    const int z = m_pVxView->fnGetZoom();
    // An empty rectangle still covers one pixel here, since 1 is added to a zero size.
    const bool empty = rc.IsRectEmpty();
    return CRect(lt.x, lt.y, lt.x + (empty ? 0 : ZoomScaleRound(rc.right - rc.left, z)) + 1,
                 lt.y + (empty ? 0 : ZoomScaleRound(rc.bottom - rc.top, z)) + 1);
}

CPointd CVxPathView::fnToDoc(CPoint pt) {
    if (!m_pVxView)
        return CzPathView::fnToDoc(pt);
    const CPoint off = m_pVxView->fnOffset();
    return m_pVxView->fnFrameToDocPoint(CPoint(pt.x + off.x, pt.y + off.y), m_pVxView->fnGetZoom());
}

// Both corners go through the point form, so the extra pixel that fnToClient adds is not taken off
// again.
CRectd CVxPathView::fnToDoc(CRect rc) {
    if (!m_pVxView)
        return CzPathView::fnToDoc(rc);
    const CPointd a = fnToDoc(rc.TopLeft());
    const CPointd b = fnToDoc(rc.BottomRight());
    return CRectd(a.x, a.y, b.x, b.y);
}
