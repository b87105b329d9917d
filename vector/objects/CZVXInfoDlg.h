#pragma once
// The document information dialog: what a document file's header says.

#include "platform/mfc/AfxWin.h"
#include "platform/mfc/CDialog.h"
#include "vector/objects/CzvxFile.h"

class KN_EXPORT CZVXInfoDlg : public CDialog {
public:
    explicit CZVXInfoDlg(CWnd* pParent = nullptr);
    // Shows the header (not owned) of the named file; the modal result.
    INT_PTR fnDoModal(CzvxHeader* pHeader, CString fileName);
    BOOL OnInitDialog() override;

    CString m_strFileName;
    CzvxHeader* m_pHeader = nullptr;
};
