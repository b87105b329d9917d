#pragma once
// File Open of the program: several documents at once (a 4000-character
// name buffer), with the preview, subject and description of the document
// under the cursor shown below the file list (child template 329), its
// header in the information dialog (Info...), the suite's file browser
// (Browse...) and help.

#include <string>

#include "platform/mfc/AfxDlgs.h"
#include "platform/mfc/CString.h"
#include "vector/objects/CzvxFile.h"
#include "vectorapp/view/VxCells.h"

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
    // The preview window (no window until the dialog shows).
    const CBufWndEx& fnGetPreviewWnd() const { return m_wndPreview; }

protected:
    BOOL OnInitDialog() override;
    void OnInitDone() override;
    void OnFileNameChange() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void fnOnBrowse();

    // The Explorer dialog's window, subclassed so that typing in its
    // file-name field updates the fields too.
    static LRESULT CALLBACK fnExplorerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_hExplorer = nullptr;
    WNDPROC m_pfnOldProc = nullptr;
    CString m_strShown;
    CzvxHeader m_header;
    CBufWndEx m_wndPreview;
    std::string m_names;
};
