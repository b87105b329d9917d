#include "vectorapp/tools/ZoomTool.h"

#include <cstdio>

#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/mfc/CWinApp.h"
#include "platform/user/User.h"
#include "platform/user/controls/TrackBar.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/view/VxView.h"

IMPLEMENT_DYNAMIC(CZoomTool, CTool)

namespace {
constexpr int kSlider = 603;
constexpr int kLabel = 604;
} // namespace

CZoomTool* VxZoomTool() {
    return dynamic_cast<CZoomTool*>(VxTools().fnGetTool(VXTOOL_ZOOM));
}

BOOL CZoomTool::fnActivate(BOOL bOn) {
    if (bOn) {
        if (CVxView* view = VxCurrentView())
            fnSetRatio(view->fnGetZoom());
    } else {
        m_bDragging = FALSE;
        m_bMoved = FALSE;
    }
    return CTool::fnActivate(bOn);
}

void CZoomTool::fnOnViewActivate(CView* pView, BOOL bActive) {
    if (auto* view = dynamic_cast<CVxView*>(pView); view && bActive)
        fnSetRatio(view->fnGetZoom());
    CTool::fnOnViewActivate(pView, bActive);
}

void CZoomTool::fnSetRatio(int z) {
    if (z < -8 || z > 8) {
        ::MessageBeep(MB_ICONASTERISK);
        return;
    }
    m_nZoom = z;
    m_nSliderPos = z >= 1 ? z - 1 : z + 1;
    if (!m_hWnd)
        return;
    ::SendDlgItemMessageA(m_hWnd, kSlider, TBM_SETPOS, TRUE, m_nSliderPos);
    char text[16];
    if (z >= 2)
        std::snprintf(text, sizeof text, "%dX", z);
    else if (z <= -2)
        std::snprintf(text, sizeof text, "1/%dX", -z);
    else
        std::snprintf(text, sizeof text, "1X");
    ::SetDlgItemTextA(m_hWnd, kLabel, text);
}

BOOL CZoomTool::fnZoomTo(int z, BOOL bKeepCentre, const CPointd* pPoint) {
    if (m_bDragging)
        return FALSE;
    CVxView* view = VxCurrentView();
    if (!view || !view->fnIsZoomInRange(z) || !view->fnIsZoomValid(z)) {
        ::MessageBeep(MB_ICONASTERISK);
        return FALSE;
    }
    if (z == view->fnGetZoom())
        return TRUE;
    const CRect canvas = view->fnCanvasRect();
    CPointd anchor;
    CPoint clientPos;
    if (bKeepCentre)
        anchor = pPoint ? *pPoint : view->fnClientToDoc(canvas.CenterPoint());
    else if (pPoint) {
        anchor = *pPoint;
        clientPos = view->fnDocToClient(anchor);
    }
    EndToolAction(TRUE);
    view->fnSetZoom(z);
    if (bKeepCentre || pPoint) {
        const CPoint f = view->fnDocToFramePoint(anchor, view->fnGetZoom());
        const CRect now = view->fnCanvasRect();
        if (bKeepCentre)
            view->fnScrollToPos(f.x - now.Width() / 2, f.y - now.Height() / 2);
        else
            view->fnScrollToPos(f.x - clientPos.x, f.y - clientPos.y);
    }
    fnSetRatio(view->fnGetZoom());
    view->fnInvalidate(nullptr, TRUE, FALSE);
    return TRUE;
}

void CZoomTool::fnFitInWindow() {
    CVxView* view = VxCurrentView();
    if (!view)
        return;
    auto* main = AfxGetApp() ? dynamic_cast<CMDIFrameWnd*>(AfxGetApp()->m_pMainWnd) : nullptr;
    if (!main || !main->m_hWndMDIClient)
        return;
    CRect area;
    ::GetClientRect(main->m_hWndMDIClient, &area);
    if (area.IsRectEmpty())
        return;
    int lo = 0, hi = 0;
    view->fnGetFitZoomRange(&lo, &hi);
    if (hi < lo) {
        ::MessageBeep(1);
        return;
    }
    fnZoomTo(hi, FALSE, nullptr);
    view->fnZoomAndFitWindow(hi);
    CFrameWnd* frame = view->GetParentFrame();
    if (!frame)
        return;
    CRect r, screenArea = area;
    frame->GetWindowRect(&r);
    ::ClientToScreen(main->m_hWndMDIClient, reinterpret_cast<POINT*>(&screenArea.left));
    ::ClientToScreen(main->m_hWndMDIClient, reinterpret_cast<POINT*>(&screenArea.right));
    CRect inside;
    inside.IntersectRect(r, screenArea);
    if (inside != r)
        frame->SetWindowPos(nullptr, (area.Width() - r.Width()) / 2, (area.Height() - r.Height()) / 2, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
