// Drags over the drawing view: the view keeps the drag's state and hands
// the decisions to the drop handlers the production library installs.
// Without them nothing is accepted.

#include "platform/mfc/AfxOle.h"
#include "vectorapp/view/VxView.h"

VxDropHandlers& VxDropHooks() {
    static VxDropHandlers hooks;
    return hooks;
}

BOOL CVxView::fnRegisterDrop() {
    return m_dropTarget.Register(this);
}

void CVxView::fnEndDrag() {
    delete m_pDropFolder; // a CZFolder
    m_pDropFolder = nullptr;
    m_bDropOK = FALSE;
    m_nDropFiles = 0;
}

DROPEFFECT CVxView::OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
    m_bDropOK = FALSE;
    return VxDropHooks().enter ? VxDropHooks().enter(this, pDataObject, dwKeyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT CVxView::OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
    m_bDropOK = FALSE;
    return VxDropHooks().over ? VxDropHooks().over(this, pDataObject, dwKeyState, point) : DROPEFFECT_NONE;
}

void CVxView::OnDragLeave() {
    if (m_pDropFolder)
        fnEndDrag();
    CScrollView::OnDragLeave();
}

BOOL CVxView::OnDrop(COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) {
    if (VxDropHooks().drop && m_bDropOK == TRUE && !VxIsPlaying())
        return VxDropHooks().drop(this, pDataObject, dropEffect, point);
    const BOOL result = CScrollView::OnDrop(pDataObject, dropEffect, point);
    fnEndDrag();
    return result;
}

void CVxView::OnAddToLibrary(UINT nId) {
    if (VxDropHooks().addToLibrary)
        VxDropHooks().addToLibrary(this, nId);
}

DROPEFFECT CVxView::OnDragScroll(DWORD, CPoint) {
    // Dragging over the view never scrolls it.
    return DROPEFFECT_COPY;
}
