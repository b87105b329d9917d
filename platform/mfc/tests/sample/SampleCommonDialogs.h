// The sample program's file dialogs: an Explorer-style one with a child
// template that refuses the first name, and an old-style one whose
// template is the whole dialog.
#pragma once

#include "platform/mfc/AfxDlgs.h"
#include "platform/mfc/tests/sample/SampleApp.h"

// The Explorer dialog itself, subclassed by the sample: notes the commands
// of its buttons.
class CExplorerParentWnd : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CSampleFileDlg : public CFileDialog {
public:
    CSampleFileDlg(BOOL bOpen, LPCSTR lpszFilter, CWnd* pParent);

    int m_nRefusals = 1; // names refused before one is taken
    CString m_strNote = "note";
    CExplorerParentWnd m_parent;

    void DoDataExchange(CDataExchange* pDX) override;

protected:
    BOOL OnInitDialog() override;
    void OnInitDone() override;
    BOOL OnFileNameOK() override;
    void OnFileNameChange() override;
    void OnFolderChange() override;
    void OnTypeChange() override;
};

class CSampleOldFileDlg : public CFileDialog {
public:
    explicit CSampleOldFileDlg(CWnd* pParent);

    int m_nRefusals = 0;

protected:
    BOOL OnInitDialog() override;
    void OnLBSelChangedNotify(UINT nIDBox, UINT iCurSel, UINT nCode) override;
    BOOL OnFileNameOK() override;
    void OnOK() override;
};
