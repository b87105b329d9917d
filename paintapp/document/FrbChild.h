#pragma once
// The document window of the paint program: its caption shows the
// document's title, the time code of the view's frame, the zoom and the
// background mode.

#include "platform/mfc/CMDIFrameWnd.h"

class CFrbView;

// "title[:n] - hh:mm:ss:ff - zoom - mode" for a view.
CString FrbChildTitle(const CString& title, int nWindow, const CFrbView& view);

class CFrbMDIChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(CFrbMDIChild)
public:
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

protected:
    // Closing while the view plays first stops the play, then closes.
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
