// The frame of every floating bar of the program.

#include "platform/mfc/AfxMsg.h"
#include "platform/user/User.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxBars.h"

// Handles the mouse, the size limits and the layout of floating bars. A caption press runs the
// drag and then gives the focus back to the main window. RecalcLayout passes a visible frame to
// CMainFrame::fnKeepOnScreen, except while m_bDragging or m_bSizing is set.
IMPLEMENT_DYNCREATE(CVxMiniDockFrameWnd, CMiniDockFrameWnd)

BEGIN_MESSAGE_MAP(CVxMiniDockFrameWnd, CMiniDockFrameWnd)
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_NCRBUTTONDOWN()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

void CVxMiniDockFrameWnd::OnNcLButtonDown(UINT nHitTest, CPoint point) {
    if (nHitTest != HTCAPTION) {
        CMiniDockFrameWnd::OnNcLButtonDown(nHitTest, point);
        return;
    }
    BringWindowToTop();
    // The base call runs the drag to its end, so the flag covers the layouts made meanwhile.
    m_bDragging = TRUE;
    CMiniDockFrameWnd::OnNcLButtonDown(nHitTest, point);
    m_bDragging = FALSE;
    // The keys go on to the main window.
    if (CWnd* main = AfxGetMainWnd())
        main->SetFocus();
}

void CVxMiniDockFrameWnd::OnNcLButtonDblClk(UINT nHitTest, CPoint point) {
    CControlBar* bar = GetBar();
    if (nHitTest == HTCAPTION && bar && !(bar->m_dwDockStyle & CBRS_ALIGN_ANY)) {
        // A bar that cannot dock hides.
        if (CFrameWnd* frame = bar->GetDockingFrame())
            frame->ShowControlBar(bar, FALSE, FALSE);
        return;
    }
    CMiniDockFrameWnd::OnNcLButtonDblClk(nHitTest, point);
}

void CVxMiniDockFrameWnd::OnNcRButtonDown(UINT nHitTest, CPoint point) {
    // Default passes on the message as it came, so the parameters are not needed.
    Default();
    (void)nHitTest;
    (void)point;
}

void CVxMiniDockFrameWnd::RecalcLayout(BOOL bNotify) {
    CMiniDockFrameWnd::RecalcLayout(bNotify);
    if (!m_bDragging && !m_bSizing && m_hWnd && IsWindowVisible())
        CMainFrame::fnKeepOnScreen(this);
}

void CVxMiniDockFrameWnd::OnGetMinMaxInfo(MINMAXINFO* pMMI) {
    CMiniDockFrameWnd::OnGetMinMaxInfo(pMMI);
    pMMI->ptMaxSize = CPoint(2048, 2048);
    pMMI->ptMaxTrackSize = CPoint(2048, 2048);
    pMMI->ptMaxPosition.x -= 1024;
    pMMI->ptMaxPosition.y -= 1024;
}
