/*
 * Builds the caption of an MDI child and, while the full-screen flag is set, enlarges the frame's
 * size limits. A title update runs the framework's version first, then replaces the text with
 * VxChildTitle, which reads the current frame and rate from the document and takes the window
 * number and zoom from the frame.
 */
#include "vectorapp/document/VxChild.h"

#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CView.h"
#include "platform/suite/zfccomm/TimeCode.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxRes.h"

BOOL CVxMDIChild::s_bFullScreen = FALSE;

IMPLEMENT_DYNCREATE(CVxMDIChild, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CVxMDIChild, CMDIChildWnd)
ON_WM_CREATE()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CString VxChildTitle(const CString& title, int nWindow, const CVxDoc& doc, int nZoom) {
    CString name = title;
    // Window number 2 turns "Art" into "Art:2 "; 0 adds nothing.
    if (nWindow > 0) {
        CString number;
        number.Format(":%d ", nWindow);
        name += number;
    }
    char code[32] = {0};
    zlTimeCodeGetString(doc.fnGetCurFrame(), doc.m_dFrameRate, 0, code);
    name += " [";
    name += code;
    name += "] ";
    CString result;
    // A zoom of -2 goes into the reduced format as 2; -1, 0 and positive values use the other
    // format unchanged.
    if (nZoom < -1)
        result.Format(VxString(IDS_ZOOM_FORMAT_REDUCED), static_cast<LPCSTR>(name), -nZoom);
    else
        result.Format(VxString(IDS_ZOOM_FORMAT), static_cast<LPCSTR>(name), nZoom);
    return result;
}

int CVxMDIChild::OnCreate(LPCREATESTRUCT lpcs) {
    if (CMDIChildWnd::OnCreate(lpcs) == -1)
        return -1;
    EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_TOP);
    return 0;
}

void CVxMDIChild::OnUpdateFrameTitle(BOOL bAddToTitle) {
    CMDIChildWnd::OnUpdateFrameTitle(bAddToTitle);
    if (!bAddToTitle)
        return;
    CView* view = GetActiveView();
    auto* doc = view ? dynamic_cast<CVxDoc*>(view->GetDocument()) : nullptr;
    // Without an active view on such a document the framework's title stands.
    if (!doc)
        return;
    SetWindowText(VxChildTitle(doc->GetTitle(), m_nWindow, *doc, m_nViewZoom));
}

void CVxMDIChild::OnGetMinMaxInfo(MINMAXINFO* lpMMI) {
    CMDIChildWnd::OnGetMinMaxInfo(lpMMI);
    if (!s_bFullScreen)
        return;
    const int frameW = ::GetSystemMetrics(SM_CXFRAME), frameH = ::GetSystemMetrics(SM_CYFRAME);
    const int caption = ::GetSystemMetrics(SM_CYSMCAPTION);
    const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
    // With 4-pixel borders and a 1024-pixel screen the frame is 1040 wide and starts at -8, so its
    // borders fall outside.
    lpMMI->ptMaxSize.x = lpMMI->ptMaxTrackSize.x = screenW + 4 * frameW;
    lpMMI->ptMaxSize.y = lpMMI->ptMaxTrackSize.y = screenH + caption + 4 * frameH;
    lpMMI->ptMaxPosition.x = -2 * frameW;
    lpMMI->ptMaxPosition.y = -caption - 2 * frameH;
}
