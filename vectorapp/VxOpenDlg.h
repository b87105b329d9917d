#pragma once
// File Open of the program: several documents at once (a 4000-character
// name buffer), with the subject and description of the document under
// the cursor shown below the file list (child template 329).

#include <string>

#include "platform/mfc/AfxDlgs.h"
#include "platform/mfc/CString.h"

class CVxOpenDlg : public CFileDialog {
public:
    CVxOpenDlg(LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr, CWnd* pParentWnd = nullptr,
               DWORD dwFlags = 0);
    ~CVxOpenDlg() override;
    // Sets the document filter and runs the dialog; -1 when the filter
    // string cannot be loaded.
    INT_PTR DoModal() override;
    // The document whose header is shown (empty when none).
    const CString& fnGetShownPath() const { return m_strShown; }

protected:
    BOOL OnInitDialog() override;
    void OnInitDone() override;
    void OnFileNameChange() override;

    // The Explorer dialog's window, subclassed so that typing in its
    // file-name field updates the fields too.
    static LRESULT CALLBACK fnExplorerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_hExplorer = nullptr;
    WNDPROC m_pfnOldProc = nullptr;
    CString m_strShown;
    std::string m_names;
};
