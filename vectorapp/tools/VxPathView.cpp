#include "vectorapp/tools/VxPathView.h"

#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxView.h"

CVxPathView::CVxPathView(CVxView* pView) : CzPathView(pView), m_pVxView(pView) {}

CVxPathView::CVxPathView(CVxView* pView, const CLogDraw& logDraw) : CzPathView(pView, logDraw), m_pVxView(pView) {}

BOOL CVxPathView::fnDisplay(CDC*, const RECT* pRect, BOOL bQueue) {
    if (!m_pVxView || !m_pVxView->m_hWnd)
        return FALSE;
    CRect r;
    if (pRect)
        r = *pRect;
    else
        m_pVxView->GetClientRect(&r);
    m_pVxView->fnInvalidate(&r, !bQueue, FALSE);
    return TRUE;
}

CPoint CVxPathView::fnToClient(const CPointd& pt) {
    if (!m_pVxView)
        return CzPathView::fnToClient(pt);
    const CPointd o = m_pVxView->fnGetDocOrigin();
    const CPoint off = m_pVxView->fnOffset();
    const int z = m_pVxView->fnGetZoom();
    return CPoint(ZoomScaleRound(pt.x + o.x, z) - off.x, ZoomScaleRound(pt.y + o.y, z) - off.y);
}

CRect CVxPathView::fnToClient(const CRectd& rc) {
    if (!m_pVxView)
        return CzPathView::fnToClient(rc);
    const CPoint lt = fnToClient(CPointd(rc.left, rc.top));
    if (rc.IsRectEmpty())
        return CRect(lt, CSize(0, 0));
    const int z = m_pVxView->fnGetZoom();
    return CRect(lt.x, lt.y, lt.x + ZoomScaleRound(rc.right - rc.left, z) + 1,
                 lt.y + ZoomScaleRound(rc.bottom - rc.top, z) + 1);
}

CPointd CVxPathView::fnToDoc(CPoint pt) {
    if (!m_pVxView)
        return CzPathView::fnToDoc(pt);
    return m_pVxView->fnClientToDoc(pt);
}

CRectd CVxPathView::fnToDoc(CRect rc) {
    if (!m_pVxView)
        return CzPathView::fnToDoc(rc);
    const CPointd a = fnToDoc(rc.TopLeft());
    const int z = m_pVxView->fnGetZoom();
    return CRectd(a.x, a.y, a.x + ZoomScale(rc.Width() - 1, -z), a.y + ZoomScale(rc.Height() - 1, -z));
}
