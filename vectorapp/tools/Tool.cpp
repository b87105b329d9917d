#include "vectorapp/tools/Tool.h"

#include "platform/mfc/CView.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/tools/ZoomTool.h"

IMPLEMENT_DYNAMIC(CTool, CDialog)

BOOL CTool::fnCreateBar(CWnd*) {
    return TRUE;
}
BOOL CTool::fnActivate(BOOL) {
    return TRUE;
}
void CTool::fnOnViewActivate(CView*, BOOL) {}
BOOL CTool::fnHasSelection(CView* pView) {
    auto* doc = pView ? dynamic_cast<CVxDoc*>(pView->GetDocument()) : nullptr;
    return doc && doc->m_objs.fnGetSelObjNo() > 0;
}
void CTool::fnShowHandles(CView*, CDC*, const RECT*) {}
void CTool::fnHideHandles(CView*, CDC*, const RECT*) {}
BOOL CTool::fnCanDraw(CView*, CDC*, const RECT&) {
    return TRUE;
}
void CTool::fnDrawUnder(CView*, BYTE*, const RECT&) {}
void CTool::fnDrawOver(CView*, CDC*, const RECT&) {}
void CTool::fnOnLButtonDown(CView* pView, UINT, int, int) {
    if (pView)
        pView->SetFocus();
}
void CTool::fnOnMouseMove(CView*, UINT, int, int) {}
void CTool::fnOnLButtonUp(CView*, UINT, int, int) {}
void CTool::fnOnLButtonDblClk(CView*, UINT, int, int) {}
BOOL CTool::fnOnKeyDown(CView*, UINT, UINT, UINT) {
    return FALSE;
}
BOOL CTool::fnIsModified(CView* pView) {
    CDocument* doc = pView ? pView->GetDocument() : nullptr;
    return doc && doc->IsModified();
}
BOOL CTool::fnOnChar(CView*, UINT, UINT, UINT) {
    return FALSE;
}
BOOL CTool::fnOnKeyUp(CView*, UINT, UINT, UINT) {
    m_nKeyRepeat = 0;
    return FALSE;
}
void CTool::fnOnCancelMode(CView*) {}
BOOL CTool::fnOnSetCursor(CView*, CWnd*, UINT, UINT) {
    return TRUE;
}
void CTool::fnOnScroll(CView*, int, int) {}
void CTool::fnOnDocChange(CView*) {}
void CTool::fnOnMoveSel(CView*, const CPointd&) {}
LRESULT CTool::fnOnNotify(CWnd*, int, WPARAM, LPARAM) {
    return 0;
}
BOOL CTool::fnFinish(BOOL) {
    return TRUE;
}
BOOL CTool::fnOnDelete() {
    return FALSE;
}
int CTool::fnToolHitTest(CPoint, void*) {
    return -1;
}
void CTool::fnOnAutoScroll(int, int) {}
void CTool::fnBeginScroll(CView*) {}
void CTool::fnEndScroll(CView*) {}
void CTool::fnOffsetTracking(CPoint) {}
void CTool::fnDrawBar(CDC*) {}
int CTool::fnRecalcLayout(BOOL, int) {
    return 0;
}

CToolSet::CToolSet() {
    for (int i = 0; i < 10; ++i) {
        m_tools[i].m_nToolId = VXTOOL_OBJECT + i;
        m_pTools[i] = &m_tools[i];
    }
    m_pZoom = std::make_unique<CZoomTool>();
    m_pTools[VXTOOL_ZOOM - VXTOOL_OBJECT] = m_pZoom.get();
}

CTool* CToolSet::fnGetTool(int nId) const {
    return nId >= VXTOOL_OBJECT && nId <= VXTOOL_ZOOM ? m_pTools[nId - VXTOOL_OBJECT] : nullptr;
}

BOOL CToolSet::fnSelectTool(int nId) {
    if (!fnGetTool(nId))
        return FALSE;
    if (nId == m_nCurTool)
        return TRUE;
    fnGetCurTool()->fnActivate(FALSE);
    m_nCurTool = nId;
    ++m_nSwitches;
    fnGetCurTool()->fnActivate(TRUE);
    return TRUE;
}

CTool* CToolSet::fnSetTool(int nId, CTool* pTool) {
    if (!fnGetTool(nId))
        return nullptr;
    CTool*& slot = m_pTools[nId - VXTOOL_OBJECT];
    CTool* old = slot;
    if (pTool)
        slot = pTool;
    else
        slot = nId == VXTOOL_ZOOM ? m_pZoom.get() : &m_tools[nId - VXTOOL_OBJECT];
    return old;
}

CToolSet& VxTools() {
    static CToolSet tools;
    return tools;
}

