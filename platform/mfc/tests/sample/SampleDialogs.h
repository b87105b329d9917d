// The sample program's dialogs: modal settings with data exchange, and a
// modeless child panel.
#pragma once

#include "platform/mfc/tests/sample/SampleApp.h"

class CSettingsDlg : public CDialog {
public:
    explicit CSettingsDlg(CWnd* pParent = nullptr, UINT nIDTemplate = IDD_SETTINGS);

    int m_nCount = 10;
    CString m_strName = "clip";
    double m_dScale = 1.5;
    UINT m_nFrames = 25;
    int m_nLoop = 1;
    int m_nMode = 1;
    int m_nKind = 2;
    CEdit m_editName;
    bool m_bHasControls = true;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    afx_msg void OnDialogCommand();
    DECLARE_MESSAGE_MAP()
};

class CPanelDlg : public CDialog {
public:
    CPanelDlg() = default;
    BOOL Create(CWnd* pParent) { return CDialog::Create(IDD_PANEL, pParent); }

    CString m_strText = "panel text";
    void DoDataExchange(CDataExchange* pDX) override;
    // The panel never closes on Enter and Esc; Enter applies the text.
    void OnOK() override;
    void OnCancel() override;
};
