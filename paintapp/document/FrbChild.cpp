/*
 * Builds the caption of a document window and filters its system commands. A title update with an
 * active document and a CFrbView goes through FrbChildTitle, otherwise through the MFC base.
 * OnSysCommand passes two gates in order, the macro question and then the stop of a running play,
 * before the base carries the command out.
 */
#include "paintapp/document/FrbChild.h"

#include "paintapp/document/FrameTime.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/tools/FrbView.h"

IMPLEMENT_DYNCREATE(CFrbMDIChild, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CFrbMDIChild, CMDIChildWnd)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

void CFrbMDIChild::OnSysCommand(UINT nID, LPARAM lParam) {
    auto* view = dynamic_cast<CFrbView*>(GetActiveView());
    // While a macro is recorded the window stays as it is: minimising,
    // closing and restoring first ask to stop the recording, everything
    // else is dropped.
    if (g_bFrbMacroRecording) {
        // Windows uses the low four bits of the command id itself, so they are masked off before
        // comparing.
        const UINT cmd = nID & 0xFFF0;
        if ((cmd != SC_MINIMIZE && cmd != SC_CLOSE && cmd != SC_RESTORE) || !ConfirmStopMacro())
            return;
    }
    if ((nID & 0xFFF0) == SC_CLOSE && view && (view->fnIsPlaying() || view->fnIsAreaPlaying())) {
        if (view->fnIsPlaying())
            view->fnStopPlaying(FALSE);
        else
            view->fnStopAreaPlay();
        // The close is posted again, so it runs from the message loop after this handler has
        // returned.
        PostMessage(WM_SYSCOMMAND, nID, lParam);
        return;
    }
    CMDIChildWnd::OnSysCommand(nID, lParam);
}

CString FrbChildTitle(const CString& title, int nWindow, const CFrbView& view) {
    CString text = title;
    if (nWindow > 0) {
        CString n;
        n.Format(":%d", nWindow);
        text += n;
    }
    const CFrbDoc* doc = view.GetDocument();
    if (doc && view.m_nCurFrame != FRB_NO_FRAME) {
        int h = 0, m = 0, s = 0, f = 0;
        // The time code counts from the document's first frame: with m_nFirst 10, frame 40 is
        // offset 30.
        SplitFrameTime(view.m_nCurFrame - doc->m_nFirst, doc->m_fRate, &h, &m, &s, &f);
        CString code;
        code.Format(" - %02d:%02d:%02d:%02d", h, m, s, f);
        text += code;
    }
    CString zoom;
    // Factor 3 reads "3:1" in mode 1 and "1:3" in mode 2.
    if (view.m_zoom.nMode == 1)
        zoom.Format(" - %d:1", view.m_zoom.nFactor);
    else if (view.m_zoom.nMode == 2)
        zoom.Format(" - 1:%d", view.m_zoom.nFactor);
    else
        zoom = " - 1:1";
    text += zoom;
    static const char* const kModes[] = {"", " - Onion Skin", " - Mask", " - Layer"};
    if (view.m_nBackMode > 0 && view.m_nBackMode < 4)
        text += kModes[view.m_nBackMode];
    return text;
}

void CFrbMDIChild::OnUpdateFrameTitle(BOOL bAddToTitle) {
    CDocument* doc = GetActiveDocument();
    auto* view = dynamic_cast<CFrbView*>(GetActiveView());
    if (!bAddToTitle || !doc || !view) {
        CMDIChildWnd::OnUpdateFrameTitle(bAddToTitle);
        return;
    }
    SetWindowText(FrbChildTitle(doc->GetTitle(), m_nWindow, *view));
}
