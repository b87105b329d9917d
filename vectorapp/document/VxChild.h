#pragma once
// The MDI child frame of a drawing view: its title shows the document's
// title, the window number, the time code of the current frame and the
// zoom.

#include "platform/mfc/CMDIFrameWnd.h"

class CVxDoc;

// "title[:n] [time code]  (zoom)" as the child shows it.
CString VxChildTitle(const CString& title, int nWindow, const CVxDoc& doc, int nZoom);

class CVxMDIChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(CVxMDIChild)
public:
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    // Full-screen mode of the program's views (the frame command sets it).
    static BOOL s_bFullScreen;
    // The zoom of the frame's view, shown in the title (the view sets it).
    int m_nViewZoom = 1;


protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    DECLARE_MESSAGE_MAP()
};
