#pragma once
// The program's file tests (used by saving and the file dialogs) and the
// Save As dialog with the document's subject and description.

#include "platform/mfc/AfxDlgs.h"
#include "platform/mfc/CString.h"

class CDocument;
class CVxDoc;
class CzvxHeader;

// 1 when the path exists and is not a folder.
int IsExistingFile(LPCSTR pszPath);
// 1 when the file may not be written (no write permission, or not by this
// user). With bReport "Unable to save file." and the suite's text 4022 are
// shown first, in a warning box titled with the owner's text.
int IsReadOnlyFile(LPCSTR pszPath, BOOL bReport, HWND hwndOwner);
// 1 when another open document of the program has the path: canonical full
// paths compared exactly, so "a.zvx" and "A.zvx" are two files. With
// bReport the suite's text 4013 with the path is shown.
int IsOpenInOtherDoc(LPCSTR pszPath, CDocument* pDoc, BOOL bReport, HWND hwndOwner);
// The version block and header of a document file through the bounded
// reader; versions above 89 are refused. 1 or 0 (with bReport a read
// failure shows out of memory, module 16054).
int ReadDocumentHeader(LPCSTR pszPath, CzvxHeader& header, BOOL bReport, HWND hwndOwner);

// The filter text ("Name|pattern|...||") as a dialog's pairs of null-ended
// strings, kept in the storage given.
LPCSTR VxFilterPairs(CString& storage, LPCSTR pszFilter);
// A window centred on the screen (the file dialogs' Explorer window).
void VxCenterOnScreen(HWND hwnd);

// Save As: the platform's file dialog with child template 330 (subject,
// description, the production-library choice and its folder).
class CVxSaveDlg : public CFileDialog {
public:
    CVxSaveDlg(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags, LPCSTR lpszFilter,
               CWnd* pParentWnd);
    // Runs the dialog for the document; the dialog's answer, 0 when the
    // filter string cannot be loaded. The library choice is kept for the
    // next time.
    INT_PTR fnDoModal(CVxDoc* pDoc);

    CString fnGetSubject() const { return m_strSubject; }
    void fnSetSubject(LPCSTR psz);
    CString fnGetDescription() const { return m_strDescription; }
    void fnSetDescription(LPCSTR psz);
    BOOL fnIsSaveToLibrary() const { return m_bSaveToLib; }
    // The path accepted by OK (".ZVX" appended with the document filter).
    CString fnGetSavePath() const { return m_strSavePath; }

protected:
    BOOL OnInitDialog() override;
    void OnInitDone() override;
    BOOL OnFileNameOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CVxDoc* m_pDoc = nullptr;
    BOOL m_bSaveToLib = FALSE;
    CString m_strLibPath;
    CString m_strSubject;
    CString m_strDescription;
    CString m_strSavePath;
};
