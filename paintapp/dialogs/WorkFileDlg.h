#pragma once
// The program's file dialogs: the common file dialog with a part of the
// program's own (Help and Browse in every one). The work-file dialog
// previews a work file before it is opened (its picture, description and
// base-video range) and, when saving, takes the description, a preview
// picture and the library entry.

#include <string>

#include "paintapp/viewers/FrameDisplay.h"
#include "platform/mfc/AfxDlgs.h"

class CFrbDoc;
struct LibrarySaveRecord;
struct tagZCFHEADER;
class CZCFile;

class CFrbFileDlg : public CFileDialog {
    DECLARE_DYNAMIC(CFrbFileDlg)
public:
    CFrbFileDlg(BOOL bOpen, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags, LPCSTR lpszFilter,
                CWnd* pParent);
    // The pattern of filter n (1-based): the (2n)-th string of the list.
    std::string fnFilterPattern(int nIndex) const;
    // The explorer dialog the program's part sits in.
    HWND fnExplorer() const { return ::GetParent(m_hWnd); }
    // The filter chosen now (1-based).
    int fnCurrentFilter() const;

    UINT m_nHelpId = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The pattern Browse offers.
    virtual std::string fnBrowsePattern() const;
    // Watches the name box of the explorer dialog: each change of its text
    // reaches fnNameTyped.
    void fnWatchNameBox();
    virtual void fnNameTyped(const std::string& typed) { (void)typed; }
    // The typed text as a full path.
    std::string fnFullPath(const std::string& typed) const;
    // Takes the chosen path as the dialog's result unless its name or the
    // path is too long to be opened, which is told; TRUE when taken.
    BOOL fnTakeResultPath(const std::string& path, const std::string& name);

    std::string m_strLastPreviewed;

private:
    static LRESULT CALLBACK NameBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    WNDPROC m_pfnOldProc = nullptr;
};

// Whether the path ends in "." and the extension: the path has at least 5
// characters and a dot; the text after the last dot is compared in upper
// case when the extension starts with an upper-case letter, else in lower.
BOOL IsFileExtension(const char* pszPath, const char* pszExt);

// What the save command writes into the work file with its next save
// (then emptied): the description and the preview picture.
struct FrbWorkFileNotes {
    std::string strTitle;
    std::string strText;
    HGLOBAL hThumbnail = nullptr; // packed DIB, owned here
    void fnClear();
};
FrbWorkFileNotes& FrbNotesForSave();
// Writes the notes into the opened work file (the preview fields of the
// header too) and empties them; 1 on success or when there are none.
int FrbWriteWorkFileNotes(CZCFile& file, tagZCFHEADER& header);

// The preview picture of a work file as a packed DIB (movable), made only
// from a header that describes one sanely: sides 1..2048, 1, 4, 8 or 24
// bits, a stored size that matches; null otherwise.
HGLOBAL FrbLoadWorkFilePreview(CZCFile& file, const tagZCFHEADER& header);

class CWorkFileDlg : public CFrbFileDlg {
    DECLARE_DYNAMIC(CWorkFileDlg)
public:
    CWorkFileDlg(BOOL bOpenMode, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags, LPCSTR lpszFilter,
                 CWnd* pParent, CFrbDoc* pDoc = nullptr);
    ~CWorkFileDlg() override;

    int m_nRangeFirst = 0; // base-video range of button 1862, 1-based
    int m_nRangeLast = 0;
    LibrarySaveRecord* m_pLibrary = nullptr;
    BOOL m_bOpenMode = TRUE;
    CFrameDisplay* m_pPreview = nullptr;
    HGLOBAL m_hThumbnail = nullptr; // the chosen preview picture (save mode)
    CFrbDoc* m_pDoc = nullptr;
    // Whether the file's stored range is used.
    BOOL m_bUseFileRange = TRUE;
    int m_nFilter = 1;

    // The path of the name box as a full path, the extension added where
    // the work-file filter wants it.
    std::string fnTypedPath() const;
    // Previews a work file (open mode).
    void fnPreview(const std::string& path);

protected:
    BOOL OnInitDialog() override;
    void OnInitDone() override;
    void OnFileNameChange() override;
    void OnFolderChange() override;
    void OnTypeChange() override;
    BOOL OnFileNameOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnNameTyped(const std::string& typed) override;

private:
    void fnNoPreview(BOOL bEnableButton);
    void fnShowPreview(HGLOBAL hDib);
    BOOL fnLocateBase(const std::string& path);
    void fnChooseRange();
    void fnShowInfo();
    void fnShowFirstFrame();
    void fnPickPicture();
    void fnPickLibrary();
    BOOL fnSaveNameOK();
    BOOL fnOpenNameOK();
};

// The work-file dialog currently open (owner of its relink dialogs).
CWorkFileDlg* FrbCurrentWorkFileDlg();
