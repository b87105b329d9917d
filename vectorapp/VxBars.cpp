#include "vectorapp/VxBars.h"

VxBarObserver& VxBarObserverHook() {
    static VxBarObserver observer;
    return observer;
}

LRESULT CVxStandInBar::fnOnNotify(CWnd*, int nCode, WPARAM wParam, LPARAM lParam) {
    if (VxBarObserverHook())
        VxBarObserverHook()(m_pszName, static_cast<unsigned>(nCode), wParam, lParam);
    return 0;
}

BEGIN_MESSAGE_MAP(COptTool, CVxStandInBar)
ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL COptTool::fnCreate(CFrameWnd* pParent, UINT nID, DWORD dwStyle) {
    if (!Create(pParent, nID, dwStyle, nID))
        return FALSE;
    EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    return VxTools().fnCreateDialogs(this);
}

LRESULT COptTool::fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) {
    CVxStandInBar::fnOnNotify(pSender, nCode, wParam, lParam);
    return VxTools().fnOnNotify(this, pSender, nCode, wParam, lParam);
}

INT_PTR COptTool::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    // The tool set is asked first; -1 means it has nothing at this point, and the bar's own hit
    // test decides.
    const int id = VxTools().fnToolHitTest(const_cast<COptTool*>(this), point, pTI);
    return id != -1 ? id : CVxStandInBar::OnToolHitTest(point, pTI);
}

void COptTool::OnSize(UINT nType, int cx, int cy) {
    CVxStandInBar::OnSize(nType, cx, cy);
    VxTools().fnPlaceDialogs(cx, cy);
}

BOOL CVxColorPalette::fnCreate(CFrameWnd* pFrame) {
    if (!CzColorPalette::fnCreate(pFrame, 0))
        return FALSE;
    EnableDocking(0);
    return TRUE;
}
