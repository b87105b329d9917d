#pragma once
// Grid & Guide Options: the grid's spacings (5..50), one snap distance
// (1..5) for grid and guides, and the two colours.

#include "platform/suite/zfccolor/OneColorBox.h"
#include "platform/suite/zfccomm/CzDialog.h"
#include "vectorapp/view/GuideList.h"

class CGridGuideDlg : public CzDialog {
public:
    explicit CGridGuideDlg(CWnd* pParent = nullptr);
    // Copies the block in and runs the dialog; its result.
    INT_PTR fnSetOptions(const tagGRIDGUIDEOPT& block);
    // The edited block; FALSE when none was given.
    BOOL fnGetOptions(tagGRIDGUIDEOPT* pBlock) const;

    tagGRIDGUIDEOPT m_opt;
    BOOL m_bGiven = FALSE;
    BOOL m_bInitialising = FALSE;
    COneColorBox m_gridColor;
    COneColorBox m_guideColor;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()
};
