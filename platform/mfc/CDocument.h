#pragma once
// Documents: the data a program edits, shown by one or more views and
// kept in a file through an archive (Serialize).
//
// Life: a template makes the document and its first frame and view; a
// document with m_bAutoDelete goes when its last view goes. Opening reads
// the file through Serialize after DeleteContents; a read that fails
// midway empties the document again (DeleteContents), reports the error
// and leaves the caller to throw the frame away. Saving writes the archive
// to a temporary file in the target's folder and replaces the target only
// once the archive closed cleanly, so that a failed save leaves the last
// good file as it was. A read-only target is saved under a new name.
//
// Commands reach the document after its active view and before its
// template (OnCmdMsg). UpdateAllViews tells every view but the sender.

#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/Lists.h"

class CArchive;
class CDocTemplate;
class CException;
class CFile;
class CFileException;
class CFrameWnd;
class CView;

class KN_EXPORT CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // Takes the path as its canonical full form; the title becomes its file
    // name; with bAddToMRU the path joins the recent-file list.
    virtual void SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);

    // Views.
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& rPosition) const;
    // Every view but pSender gets OnUpdate(pSender, lHint, pHint).
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0L, CObject* pHint = nullptr);
    // The windows numbers ":1", ":2" of the frames when there is more than one.
    void UpdateFrameCounts();

    // Operations the framework calls.
    virtual void DeleteContents();
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCSTR lpszPathName);
    virtual BOOL OnSaveDocument(LPCSTR lpszPathName);
    virtual void OnCloseDocument();
    virtual void ReportSaveLoadException(LPCSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault);
    virtual CFile* GetFile(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError);
    virtual void ReleaseFile(CFile* pFile, BOOL bAbort);
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    // Asks "Save changes to <title>?" when modified: Yes saves (FALSE when
    // that fails), No goes on, Cancel keeps the document.
    virtual BOOL SaveModified();
    virtual void PreCloseFrame(CFrameWnd* pFrame);
    virtual void OnChangedViewList();
    virtual void OnIdle();
    // Saves under lpszPathName, or asks for a name when it is null; with
    // bReplace the document takes the new name.
    virtual BOOL DoSave(LPCSTR lpszPathName, BOOL bReplace = TRUE);
    virtual BOOL DoFileSave();

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    CPtrList m_viewList;
    BOOL m_bModified = FALSE;
    BOOL m_bAutoDelete = TRUE;
    BOOL m_bEmbedded = FALSE;

    afx_msg void OnFileClose();
    afx_msg void OnFileSave();
    afx_msg void OnFileSaveAs();

protected:
    DECLARE_MESSAGE_MAP()
    friend class CDocTemplate;
};

namespace kn::mfc {
// The canonical full form of a path (a stored Windows path mapped first):
// the form documents are compared by, exactly.
KN_EXPORT CString CanonicalPath(LPCSTR lpszPath);
} // namespace kn::mfc
