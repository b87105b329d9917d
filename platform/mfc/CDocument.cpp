/*
 * Keeps a document's path, title, modified flag and list of views in step, and carries it through
 * opening, saving and closing. The menu commands pass through DoFileSave, DoSave and SaveModified
 * to OnSaveDocument, which hands the data to Serialize. Changes to the view list go through
 * OnChangedViewList, which renumbers the frames or, once the last view has gone, closes a document
 * that deletes itself. After a call that can take that path, the document may no longer exist.
 * Load and save errors are shown in one place, and callers get FALSE.
 */
#include "platform/mfc/CDocument.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDataExchange.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"
#include "platform/user/CommonDialogs.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CString kn::mfc::CanonicalPath(LPCSTR lpszPath) {
    // The path is mapped, made absolute, then resolved. A step that fails keeps the result of the
    // one before it, so a path that is not empty still gives a usable name.
    if (!lpszPath || !*lpszPath)
        return CString();
    std::string mapped = kn::MapStoredPath(lpszPath);
    char full[MAX_PATH] = {0};
    // When the buffer is too small the call returns the size it needs, so n has to be below the
    // buffer size for full to hold a path.
    DWORD n = ::GetFullPathName(mapped.c_str(), sizeof full, full, nullptr);
    std::string path = n > 0 && n < sizeof full ? std::string(full) : mapped;
    // Symbolic links and "." or ".." in folders that exist resolve to the
    // file's own name; the rest of a path for a new file is kept as written.
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    if (!ec && !canonical.empty())
        path = canonical.string();
    return CString(path.c_str());
}

CDocument::CDocument() = default;

CDocument::~CDocument() {
    // A document deleted by hand leaves its views without it.
    POSITION pos = GetFirstViewPosition();
    // The back pointers are cleared here and not through RemoveView, because that calls
    // OnChangedViewList, which could close and delete this document a second time.
    while (pos) {
        CView* pView = GetNextView(pos);
        pView->m_pDocument = nullptr;
    }
    m_viewList.RemoveAll();
    // The template must drop its pointer before the object is gone.
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCSTR lpszTitle) {
    m_strTitle = lpszTitle ? lpszTitle : "";
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU) {
    // The title is taken from the resolved path, so a document opened through a symbolic link
    // shows the name of the file it leads to.
    m_strPathName = kn::mfc::CanonicalPath(lpszPathName);
    std::string name = kn::PathFileName(static_cast<LPCSTR>(m_strPathName));
    SetTitle(name.c_str());
    if (bAddToMRU && !m_strPathName.IsEmpty())
        if (CWinApp* pApp = AfxGetApp())
            pApp->AddToRecentFileList(m_strPathName);
}

BOOL CDocument::IsModified() {
    return m_bModified;
}

void CDocument::SetModifiedFlag(BOOL bModified) {
    m_bModified = bModified;
}

// Views

void CDocument::AddView(CView* pView) {
    // A view already in the list is not added again; a second entry would outlive one RemoveView
    // and leave a stale pointer.
    if (!pView || m_viewList.Find(pView))
        return;
    m_viewList.AddTail(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* pView) {
    POSITION pos = m_viewList.Find(pView);
    if (!pos)
        return;
    m_viewList.RemoveAt(pos);
    pView->m_pDocument = nullptr;
    // Must stay last: removing the last view can delete this document.
    OnChangedViewList();
}

POSITION CDocument::GetFirstViewPosition() const {
    return m_viewList.GetHeadPosition();
}

CView* CDocument::GetNextView(POSITION& rPosition) const {
    return static_cast<CView*>(m_viewList.GetNext(rPosition));
}

// The sender is left out because it has already shown its own change; a null sender updates every
// view. The position has moved on before OnUpdate runs.
void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* pView = GetNextView(pos);
        if (pView != pSender)
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::OnChangedViewList() {
    // The last view gone, a document that deletes itself goes.
    if (m_viewList.IsEmpty() && m_bAutoDelete) {
        // The document may be deleted by this call, so nothing after it may touch a member.
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

void CDocument::UpdateFrameCounts() {
    // The frames of the views, each once.
    std::vector<CFrameWnd*> frames;
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* pView = GetNextView(pos);
        // Hidden views do not count, so a window that is not shown takes no number.
        if (!pView->m_hWnd || !::IsWindowVisible(pView->m_hWnd))
            continue;
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (pFrame && std::find(frames.begin(), frames.end(), pFrame) == frames.end())
            frames.push_back(pFrame);
    }
    // Three visible frames get 1, 2 and 3. When one remains it gets -1, the mark for a title
    // without a number.
    int n = 1;
    for (CFrameWnd* pFrame : frames)
        pFrame->m_nWindow = frames.size() > 1 ? n++ : -1;
    // Titles are updated in a second pass, when each frame already has its new number.
    for (CFrameWnd* pFrame : frames)
        pFrame->OnUpdateFrameTitle(TRUE);
    // Frames of hidden views keep their number for when they show.
}

// Opening, saving and closing

void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The caller owns the returned file and gives it back through ReleaseFile. On failure the reason
// is in pError and the result is null.
CFile* CDocument::GetFile(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    auto* pFile = new CFile;
    if (!pFile->Open(lpszFileName, nOpenFlags, pError)) {
        delete pFile;
        return nullptr;
    }
    return pFile;
}

void CDocument::ReleaseFile(CFile* pFile, BOOL bAbort) {
    if (!pFile)
        return;
    // Abort closes the file without raising an exception, which suits a caller already handling
    // one. Close can throw, for instance when the disk is full, and the caller gets that
    // exception.
    if (bAbort) {
        pFile->Abort();
    } else {
        try {
            pFile->Close();
        } catch (CException* e) {
            delete pFile;
            throw e;
        }
    }
    delete pFile;
}

BOOL CDocument::OnOpenDocument(LPCSTR lpszPathName) {
    CFileException fe;
    // The file is opened before DeleteContents, so a missing or locked file leaves the present
    // contents alone.
    CFile* pFile = GetFile(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe);
    if (!pFile) {
        ReportSaveLoadException(lpszPathName, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(); // dirty while it is read
    // Without bNoFlushOnDelete the archive's destructor would try to flush while an exception is
    // being handled.
    CArchive loadArchive(pFile, CArchive::load | CArchive::bNoFlushOnDelete);
    loadArchive.m_pDocument = this;
    try {
        CWaitCursor wait;
        // A file of zero length gives an empty document; Serialize would run into the end of the
        // file at its first read.
        if (pFile->GetLength() != 0)
            Serialize(loadArchive);
        loadArchive.Close();
        ReleaseFile(pFile, FALSE);
    } catch (CException* e) {
        // Nothing half read stays: the contents go, the reason is shown.
        loadArchive.Abort();
        ReleaseFile(pFile, TRUE);
        DeleteContents();
        ReportSaveLoadException(lpszPathName, e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        // MFC exceptions are caught by pointer and must be freed here, after the report has used
        // them.
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR lpszPathName) {
    // The archive goes to a temporary file beside the target, which takes
    // the target's place only when everything was written: a failure leaves
    // the last good file as it was.
    std::string target = kn::MapStoredPath(lpszPathName ? lpszPathName : "");
    // The temporary file has to be on the target's volume, because the final move is not allowed
    // to copy. A bare file name has no folder, so the current one is used.
    std::string folder = kn::PathFolder(target);
    if (folder.empty())
        folder.push_back('.');
    char temp[MAX_PATH] = {0};
    // With 0 as its third argument the call also creates the file, which is why the failure paths
    // below delete it.
    if (!::GetTempFileName(folder.c_str(), "kns", 0, temp)) {
        CFileException fe(CFileException::OsErrorToException(static_cast<LONG>(::GetLastError())),
                          static_cast<LONG>(::GetLastError()), lpszPathName);
        ReportSaveLoadException(lpszPathName, &fe, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    CFileException fe;
    CFile* pFile = GetFile(temp, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe);
    if (!pFile) {
        ::DeleteFile(temp);
        // The report gets the name the caller asked for, not the temporary one, which would mean
        // nothing to the user.
        ReportSaveLoadException(lpszPathName, &fe, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    CArchive saveArchive(pFile, CArchive::store | CArchive::bNoFlushOnDelete);
    saveArchive.m_pDocument = this;
    try {
        CWaitCursor wait;
        Serialize(saveArchive);
        // Closing the archive writes out its buffer, so it comes before the file is closed. The
        // file was opened for exclusive use and must be closed before the move.
        saveArchive.Close();
        ReleaseFile(pFile, FALSE);
    } catch (CException* e) {
        saveArchive.Abort();
        ReleaseFile(pFile, TRUE);
        ::DeleteFile(temp);
        ReportSaveLoadException(lpszPathName, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        e->Delete();
        return FALSE;
    }
    // The new file keeps the old one's permissions.
    std::error_code ec;
    // A target with mode 0600 stays 0600. A new one gets 0644: read and write for the owner, read
    // for the rest. Errors here land in ec and do not stop the save.
    auto perms = std::filesystem::status(target, ec).permissions();
    if (!ec && std::filesystem::exists(target, ec))
        std::filesystem::permissions(temp, perms, ec);
    else
        std::filesystem::permissions(temp,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                                     ec);
    if (!::MoveFileEx(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // Read before DeleteFile, which can overwrite the error code.
        LONG error = static_cast<LONG>(::GetLastError());
        ::DeleteFile(temp);
        CFileException fe2(CFileException::OsErrorToException(error), error, lpszPathName);
        ReportSaveLoadException(lpszPathName, &fe2, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    // Cleared after the move has succeeded, so a failed save still makes SaveModified ask.
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::ReportSaveLoadException(LPCSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault) {
    // A user exception has been reported already.
    if (e && e->IsKindOf(RUNTIME_CLASS(CUserException)))
        return;
    CString prompt;
    CString name = lpszPathName ? lpszPathName : "";
    if (name.IsEmpty())
        name = m_strTitle;
    // Starts from the caller's general message and changes it where the cause says more. A
    // truncated file on loading becomes the invalid format message; a denied access keeps the
    // general one.
    UINT nIDP = nIDPDefault;
    if (e && e->IsKindOf(RUNTIME_CLASS(CFileException))) {
        auto* fe = static_cast<CFileException*>(e);
        switch (fe->m_cause) {
        case CFileException::fileNotFound:
        case CFileException::badPath:
            nIDP = bSaving ? AFX_IDP_INVALID_FILENAME : AFX_IDP_FILE_NOT_FOUND;
            break;
        default:
            break;
        }
    } else if (e && e->IsKindOf(RUNTIME_CLASS(CArchiveException))) {
        auto* ae = static_cast<CArchiveException*>(e);
        switch (ae->m_cause) {
        case CArchiveException::endOfFile:
        case CArchiveException::badIndex:
        case CArchiveException::badClass:
        case CArchiveException::badSchema:
            // These causes say something about the file's contents, which makes sense while
            // reading. While saving, the general message stays.
            if (!bSaving)
                nIDP = AFX_IDP_INVALID_FORMAT;
            break;
        default:
            break;
        }
    } else if (e && e->IsKindOf(RUNTIME_CLASS(CMemoryException))) {
        nIDP = AFX_IDP_FILE_TOO_LARGE;
    }
    // The general message is loaded as it is, with built-in text if the resource is missing. The
    // specific ones have the file name put into them.
    if (nIDP == nIDPDefault) {
        if (!prompt.LoadString(nIDP))
            prompt = bSaving ? "Failed to save document." : "Failed to open document.";
    } else {
        AfxFormatString1(prompt, nIDP, name);
    }
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, nIDP);
}

// TRUE means the caller may go on and discard the document. Answering Yes returns the result of
// the save, so a failed save or a cancelled file dialog also stops the closing.
BOOL CDocument::SaveModified() {
    if (!IsModified())
        return TRUE;
    CString name = m_strTitle;
    if (name.IsEmpty())
        name.LoadString(AFX_IDS_UNTITLED);
    CString prompt;
    AfxFormatString1(prompt, AFX_IDP_ASK_TO_SAVE, name);
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    case IDNO:
        return TRUE;
    // A message box that could not be shown counts as Cancel, so changes are not lost without a
    // question.
    default:
        return FALSE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* pFrameArg) {
    // Another frame still shows the document: this one may go.
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* pView = GetNextView(pos);
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (pFrame && pFrame != pFrameArg)
            return TRUE;
    }
    // No other frame shows the document, so closing this one would lose unsaved changes; the user
    // is asked first.
    return SaveModified();
}

void CDocument::PreCloseFrame(CFrameWnd*) {}

void CDocument::OnCloseDocument() {
    // The frames go first (their views with them); the document goes last.
    BOOL bAutoDelete = m_bAutoDelete;
    // Destroying the last view can lead to OnChangedViewList, which would start this method again
    // and delete the document in the middle of the loop. The flag is off until the list is empty.
    m_bAutoDelete = FALSE;
    // The head is fetched anew each time because destroying one frame can remove several views. A
    // view still at the head afterwards is removed below, so the loop comes to an end.
    while (!m_viewList.IsEmpty()) {
        CView* pView = static_cast<CView*>(m_viewList.GetHead());
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (pFrame) {
            PreCloseFrame(pFrame);
            pFrame->DestroyWindow();
        } else if (pView->m_hWnd) {
            pView->DestroyWindow();
        }
        // A view that did not leave (no window) is dropped from the list.
        if (!m_viewList.IsEmpty() && m_viewList.GetHead() == pView)
            RemoveView(pView);
    }
    m_bAutoDelete = bAutoDelete;
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

void CDocument::OnIdle() {}

// An empty name asks the user for one. bReplace makes the document take the new name; without it
// the file is a copy and the document keeps its own path.
BOOL CDocument::DoSave(LPCSTR lpszPathName, BOOL bReplace) {
    CString newName = lpszPathName ? lpszPathName : "";
    if (newName.IsEmpty()) {
        CDocTemplate* pTemplate = GetDocTemplate();
        newName = m_strPathName;
        if (bReplace && newName.IsEmpty()) {
            newName = m_strTitle;
            // A title that is no file name is cut where a name cannot go on.
            std::string text = static_cast<LPCSTR>(newName);
            // The title "Report #3" is cut at its first space to "Report", and with a template
            // extension of ".txt" the dialog offers "Report.txt".
            size_t bad = text.find_first_of(" #%;/\\");
            if (bad != std::string::npos)
                text.resize(bad);
            CString ext;
            if (pTemplate && pTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty())
                text += static_cast<LPCSTR>(ext);
            newName = text.c_str();
        }
        CWinApp* pApp = AfxGetApp();
        // The dialog puts the chosen name into newName. Cancelling returns before anything is
        // written.
        if (!pApp || !pApp->DoPromptFileName(newName, bReplace ? AFX_IDS_SAVEFILE : AFX_IDS_SAVEFILECOPY,
                                             OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, FALSE, pTemplate))
            return FALSE;
    }
    CWaitCursor wait;
    if (!OnSaveDocument(newName))
        return FALSE;
    // The path and title change after the save has succeeded, so a failure leaves the document
    // under its old name.
    if (bReplace)
        SetPathName(newName);
    return TRUE;
}

BOOL CDocument::DoFileSave() {
    // Without a name, or over a file that may not be written, Save is Save As.
    DWORD attributes = m_strPathName.IsEmpty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributes(m_strPathName);
    // INVALID_FILE_ATTRIBUTES has all bits set and would look read-only, so it is ruled out first.
    // A named file that has since been deleted is thus written again under its name.
    if (m_strPathName.IsEmpty() ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)))
        return DoSave(nullptr);
    return DoSave(m_strPathName);
}

void CDocument::OnFileClose() {
    if (!SaveModified())
        return;
    // The document may be gone when this returns.
    OnCloseDocument();
}

void CDocument::OnFileSave() {
    DoFileSave();
}

void CDocument::OnFileSaveAs() {
    DoSave(nullptr);
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The document's own handlers come first, so they win over the template's for the same
    // command. Without a template an unhandled command returns FALSE.
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Then the template the document came from.
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
