#pragma once
// The Edit menu's small dialogs: Align (316) collects a horizontal and a
// vertical choice; Paste Object Style (326) the parts of a style; Paste
// Moving Path (335) the parts of a moving path.

#include "platform/suite/zfccomm/CzDialog.h"

class CAlignDlg : public CzDialog {
public:
    explicit CAlignDlg(CWnd* pParent = nullptr);
    // -1 none, 0 left, 1 centre, 2 right; -1 none, 0 top, 1 centre, 2 bottom.
    int m_nHorz = -1;
    int m_nVert = -1;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CPasteStyleDlg : public CzDialog {
public:
    explicit CPasteStyleDlg(CWnd* pParent = nullptr);
    BOOL m_bFill = TRUE;
    BOOL m_bLine = TRUE;
    BOOL m_bShadow = TRUE;
    BOOL m_bGeneral = TRUE;
    // 1 fill colour, 2 line colour, 4 shadow, 8 general; all four: 255.
    int m_nMask = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBox(UINT nId);
    DECLARE_MESSAGE_MAP()
};

class CPasteMotionDlg : public CzDialog {
public:
    explicit CPasteMotionDlg(CWnd* pParent = nullptr);
    BOOL m_bPath = TRUE;
    BOOL m_bKeys = FALSE;
    // 1 the path, 2 the key frames.
    int m_nFlags = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBox(UINT nId);
    DECLARE_MESSAGE_MAP()
};
