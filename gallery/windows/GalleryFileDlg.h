#pragma once
// The gallery file dialog: opens or saves a ".gal" file, with a panel for
// the gallery's subject and description. Opening accepts only a file whose
// header can be read and whose accepted types the target folder takes;
// saving asks before replacing a file and refuses a write-protected one.

#include "platform/mfc/AfxWin.h"

class CZFolder;

class KN_EXPORT CGalleryFileDlg : public CFileDialog {
    DECLARE_DYNAMIC(CGalleryFileDlg)
public:
    CGalleryFileDlg(CZFolder* target, BOOL bOpen, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                    CWnd* owner);
    ~CGalleryFileDlg() override;

    // Reads the header of the file into the header folder and shows its
    // subject and description; whether the file is acceptable.
    int ReadHeader(const CString& path);

    CString m_strPath;
    CString m_strSubject;
    CString m_strDescription;
    CZFolder* m_pTarget = nullptr;
    CZFolder* m_pHeader = nullptr;

protected:
    BOOL OnFileNameOK() override;
    void OnInitDone() override;
    void OnFileNameChange() override;
    void OnFolderChange() override;
    void OnTypeChange() override;
    void EnablePanel(BOOL enable);
    void ShowTexts(const CString& subject, const CString& description);
    void DropHeader();
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};
