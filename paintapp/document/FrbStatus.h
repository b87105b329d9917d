#pragma once
// The paint program's status bar: the message pane and the edit-target
// pane, the pixel information of a tool over a frame, the preferences on a
// double click, and the progress with abort of long operations.

#include "paintapp/document/FrbCore.h"
#include "platform/suite/zfcstatu/Status.h"

class CFrbView;

class CFrbStatus : public CStatus, public IFrbProgress {
public:
    CFrbStatus();
    ~CFrbStatus() override;

    int fnSetPanes() override;
    int fnLoadStrings() override;
    // The pixel under a client point of the view: position, and with
    // bColor its composed colour and mask value (string 20022 without a mask).
    void fnShowPixelInfo(CFrbView* pView, POINT pt, BOOL bColor, BOOL bHsb);
    // Drops queued key presses, then tests for an abort: TRUE to go on.
    BOOL fnContinue(int nStep);

    // IFrbProgress
    void fnBegin(const char* pszText, int nSteps) override;
    void fnEnd() override;
    BOOL fnIsAbort(int nStep) override;
    void fnShowMessage(const char* pszText) override { CStatus::fnShowMessage(pszText); }
    void fnClearMessage() override { CStatus::fnShowMessage(nullptr); }

    CString m_strMaskFormat;
    CString m_strTargets[3];
    int m_nPaneWidths[2] = {0, 0};

protected:
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg LRESULT OnEditTarget(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
