#pragma once
// Save As of the program: the platform's file dialog with child template
// 330, where the user types subject and description, sees the preview the
// file will store (the document's current frame), picks another frame for
// it (Select...) and chooses to file the document in the production
// library (Library... picks the folder).

#include <functional>
#include <string>

#include "platform/mfc/AfxDlgs.h"
#include "platform/mfc/CString.h"
#include "platform/suite/zfcbuf/CBuf.h"
#include "vector/objects/CvxObjs.h"
#include "vectorapp/view/VxCells.h"

class CVxDoc;
class CZItem;
struct VxSaveAnswer;

class CVxSaveDlg : public CFileDialog {
public:
    CVxSaveDlg(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags, LPCSTR lpszFilter,
               CWnd* pParentWnd);
    ~CVxSaveDlg() override;
    // Prepares the preview of the document (none without one), then runs
    // the dialog: its answer, -1 after showing the error when the preview
    // cannot be made, 0 when the filter string cannot be loaded. The
    // library choice is kept for the next time.
    INT_PTR fnDoModal(CVxDoc* pDoc);

    CString fnGetSubject() const { return m_strSubject; }
    void fnSetSubject(LPCSTR psz);
    CString fnGetDescription() const { return m_strDescription; }
    void fnSetDescription(LPCSTR psz);
    BOOL fnIsSaveToLibrary() const { return m_bSaveToLib; }
    // The library folder chosen (below the library's root).
    CString fnGetLibraryFolder() const { return m_strLibPath; }
    // The item Library... or Select... prepared; the caller takes it.
    CZItem* fnDetachLibraryItem();
    // A copy of the preview image into buf (its old image freed); 0 when
    // there is none.
    int fnGetPreviewBuf(CBuf& buf) const;
    // 1 when the preview is the document's frame (Select... is offered).
    BOOL fnIsPreviewRendered() const { return m_bPreviewRendered; }
    // The path accepted by OK (".ZVX" appended with the document filter).
    CString fnGetSavePath() const { return m_strSavePath; }

    // For tests: in the place of Select Preview Image over the document and
    // the objects prepared for thumbnails, IDOK with the chosen frame's
    // thumbnail in the buffer. Empty: the dialog itself.
    using SelectPreviewFn = std::function<INT_PTR(CWnd* pParent, CVxDoc* pDoc, CvxObjs* pObjs, CBuf& thumb)>;
    static SelectPreviewFn s_fnSelectPreview;

protected:
    BOOL OnInitDialog() override;
    void OnInitDone() override;
    BOOL OnFileNameOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The preview and the objects it is drawn from: 1, or 0 with the error
    // recorded. An aborted preparation leaves a white preview.
    int fnPreparePreview();
    // The preview window shows a copy of the preview image at its own size,
    // centred on its box. FALSE (shown) when no copy can be made.
    BOOL fnShowPreview();
    void fnOnLibrary();
    void fnOnSelect();
    void fnOnBrowse();
    // Ends the Explorer dialog as cancelled.
    void fnCancel();

    CVxDoc* m_pDoc = nullptr;
    BOOL m_bSaveToLib = FALSE;
    BOOL m_bPreviewRendered = FALSE;
    CZItem* m_pLibItem = nullptr;
    CString m_strLibPath;
    CString m_strSubject;
    CString m_strDescription;
    CString m_strSavePath;
    CBuf m_preview;
    CvxObjs m_copy;
    CBufWndEx m_wndPreview;
    HWND m_hExplorer = nullptr;
};

// The program's Save As dialog for a document (the document's seam).
INT_PTR VxRunSaveDialog(CVxDoc* pDoc, VxSaveAnswer& answer);

// Shared by the file dialogs: the pattern of filter n (1-based) of a
// "name|pattern|...||" list ("*.*" past its end), and a copy of an image
// shown in a preview window at its own size, centred on a box of the
// parent (FALSE, the window hidden, when no copy can be made).
std::string VxFilterPattern(const char* pszFilter, int n);
BOOL VxShowPreviewOn(CBufWndEx& wnd, HWND hParent, int nBoxId, const CBuf& image);
