/*
 * Makes, opens, tracks and closes the documents of one kind, tying a document, a frame and a view
 * class to one resource id. The base class splits the resource string, ranks paths, creates
 * objects and walks the documents through GetFirstDocPosition and GetNextDoc, which the derived
 * classes answer from a single pointer or a list. A fresh open creates the document, then a frame
 * that learns of it through the create context, then fills the document and updates the views
 * last. AddDocument and RemoveDocument keep the document's back pointer and the template's own
 * record in step.
 */
#include "platform/mfc/CDocTemplate.h"

#include "platform/kernel/Paths.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"
#include "platform/user/User.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::LoadTemplate() {
    // Loading only while the string is empty makes repeated calls harmless and keeps a string that
    // was set beforehand.
    if (m_strDocStrings.IsEmpty())
        m_strDocStrings.LoadString(m_nIDResource); // a missing string leaves every field missing
    m_bLoaded = TRUE;
}

// Fields count from 0. In "\nSample\nSample" index 0 gives an empty field and TRUE, index 1 gives
// "Sample", and index 3 runs out of separators and gives FALSE. An empty field counts as present,
// so callers also test IsEmpty.
BOOL CDocTemplate::GetDocString(CString& rString, enum DocStringIndex index) const {
    rString.Empty();
    std::string all = static_cast<LPCSTR>(m_strDocStrings);
    if (all.empty())
        return FALSE;
    size_t start = 0;
    for (int i = 0; i < static_cast<int>(index); ++i) {
        size_t nl = all.find('\n', start);
        if (nl == std::string::npos)
            return FALSE;
        start = nl + 1;
    }
    // The last field needs no closing '\n'; it runs to the end of the string.
    size_t end = all.find('\n', start);
    rString = all.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str();
    return TRUE;
}

// The base class records only the back pointer. The derived classes call this and then store the
// document themselves.
void CDocTemplate::AddDocument(CDocument* pDoc) {
    pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc) {
    // A document that has since been given to another template keeps that template's pointer.
    if (pDoc->m_pDocTemplate == this)
        pDoc->m_pDocTemplate = nullptr;
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch) {
    rpDocMatch = nullptr;
    // The same file, by its canonical full path compared exactly: two
    // names that differ only in case are two files.
    CString wanted = kn::mfc::CanonicalPath(lpszPathName);
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* pDoc = GetNextDoc(pos);
        // A document with no path yet is passed over, so an untitled one is never reported as the
        // open file.
        if (!pDoc->GetPathName().IsEmpty() && kn::mfc::CanonicalPath(pDoc->GetPathName()) == wanted) {
            rpDocMatch = pDoc;
            return yesAlreadyOpen;
        }
    }
    CString ext;
    if (GetDocString(ext, filterExt) && !ext.IsEmpty()) {
        std::string have = kn::PathExtension(lpszPathName ? lpszPathName : "");
        // The file type is told by its extension without regard to case.
        if (lstrcmpi(have.c_str(), ext) == 0)
            return yesAttemptNative;
    }
    // A different or missing extension still gets a positive answer, so a file of unknown type can
    // be opened by some template; a native match elsewhere outranks it.
    return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument() {
    if (!m_pDocClass)
        return nullptr;
    auto* pDoc = static_cast<CDocument*>(m_pDocClass->CreateObject());
    if (!pDoc)
        return nullptr;
    // AddDocument is virtual, so the derived template already records the document before it has a
    // frame or contents.
    AddDocument(pDoc);
    return pDoc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) {
    if (!m_pFrameClass)
        return nullptr;
    // The context tells the windows created inside LoadFrame which document, view class and
    // template they belong to, so it is filled before that call. It is a local and must not be
    // kept afterwards.
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    auto* pFrame = static_cast<CFrameWnd*>(m_pFrameClass->CreateObject());
    if (!pFrame)
        return nullptr;
    // A frame that fails to come up deletes itself.
    if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr;
    return pFrame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

// Stops at the first document whose SaveModified refuses; the ones after it are not asked.
BOOL CDocTemplate::SaveAllModified() {
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* pDoc = GetNextDoc(pos);
        if (!pDoc->SaveModified())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
    POSITION pos = GetFirstDocPosition();
    while (pos) {
        CDocument* pDoc = GetNextDoc(pos);
        pDoc->OnCloseDocument();
        // The list changed under the walk: start again.
        pos = GetFirstDocPosition();
    }
}

void CDocTemplate::OnIdle() {
    POSITION pos = GetFirstDocPosition();
    while (pos)
        GetNextDoc(pos)->OnIdle();
}

BOOL CDocTemplate::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Single documents

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

// The document is closed here, not in the base destructor, because by then virtual calls no longer
// reach this class's RemoveDocument.
CSingleDocTemplate::~CSingleDocTemplate() {
    if (m_pOnlyDoc)
        m_pOnlyDoc->OnCloseDocument();
}

// Overwrites the pointer without closing an earlier document. OpenDocumentFile keeps to this by
// creating one only while m_pOnlyDoc is null.
void CSingleDocTemplate::AddDocument(CDocument* pDoc) {
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc) {
    CDocTemplate::RemoveDocument(pDoc);
    if (m_pOnlyDoc == pDoc)
        m_pOnlyDoc = nullptr;
}

// There is no list behind the walk, so BEFORE_START_POSITION merely says that one document is
// still to come.
POSITION CSingleDocTemplate::GetFirstDocPosition() const {
    return m_pOnlyDoc ? BEFORE_START_POSITION : nullptr;
}

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const {
    CDocument* pDoc = nullptr;
    if (rPos == BEFORE_START_POSITION)
        pDoc = m_pOnlyDoc;
    // The position ends after one step, so a walk visits at most one document.
    rPos = nullptr;
    return pDoc;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible) {
    CDocument* pDoc = nullptr;
    CFrameWnd* pFrame = nullptr;
    BOOL bCreated = FALSE;
    if (m_pOnlyDoc) {
        // The one document and its frame are reused, once their contents
        // may go.
        pDoc = m_pOnlyDoc;
        // Asked before anything is changed, so a refusal leaves the old document and its frame as
        // they were.
        if (!pDoc->SaveModified())
            return nullptr;
        POSITION pos = pDoc->GetFirstViewPosition();
        if (pos)
            pFrame = pDoc->GetNextView(pos)->GetParentFrame();
        // With no frame found through a view, the main window serves if it is a frame; otherwise
        // the cast gives null and a frame is created below.
        if (!pFrame)
            pFrame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    } else {
        pDoc = CreateNewDocument();
        // bCreated decides what a failure may undo: a frame made by this call is destroyed, while
        // a reused one must stay up.
        bCreated = TRUE;
    }
    if (!pDoc) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    if (!pFrame) {
        BOOL bAutoDelete = pDoc->m_bAutoDelete;
        // With the flag off, a failing frame that takes its views along does not delete the
        // document, so pDoc is still valid for the restore and the delete below.
        pDoc->m_bAutoDelete = FALSE;
        pFrame = CreateNewFrame(pDoc, nullptr);
        pDoc->m_bAutoDelete = bAutoDelete;
        if (!pFrame) {
            AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
            delete pDoc;
            return nullptr;
        }
        bCreated = TRUE;
    }
    if (!lpszPathName) {
        SetDefaultTitle(pDoc);
        if (!bMakeVisible)
            pDoc->m_bEmbedded = TRUE;
        if (!pDoc->OnNewDocument()) {
            if (bCreated)
                pFrame->DestroyWindow();
            return nullptr;
        }
    } else {
        CWaitCursor wait;
        if (!pDoc->OnOpenDocument(lpszPathName)) {
            if (bCreated) {
                pFrame->DestroyWindow();
            } else {
                // The old contents went; the document stands empty and new.
                SetDefaultTitle(pDoc);
                pDoc->OnNewDocument();
            }
            return nullptr;
        }
        // Recorded only after the read succeeded; from then on MatchDocType can find the document
        // by this path.
        pDoc->SetPathName(lpszPathName);
    }
    CWinThread* pThread = AfxGetThread();
    // The first frame becomes the thread's main window; one that is already set is not replaced.
    if (bCreated && pThread && !pThread->m_pMainWnd)
        pThread->m_pMainWnd = pFrame;
    // Comes last so that the views get their first update with the contents already in place.
    InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
    return pDoc;
}

// Unlike the multiple-document title this one has no number, since only one document exists at a
// time.
void CSingleDocTemplate::SetDefaultTitle(CDocument* pDocument) {
    CString title;
    if (!GetDocString(title, docName) || title.IsEmpty())
        title.LoadString(AFX_IDS_UNTITLED);
    pDocument->SetTitle(title);
}

// Multiple documents

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                     CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

CMultiDocTemplate::~CMultiDocTemplate() {
    while (!m_docList.IsEmpty()) {
        // The head is fetched anew each time because closing may change the list. If the document
        // is still at the head afterwards it is taken off here, so the loop cannot stall on it.
        auto* pDoc = static_cast<CDocument*>(m_docList.GetHead());
        pDoc->OnCloseDocument();
        if (!m_docList.IsEmpty() && m_docList.GetHead() == pDoc)
            m_docList.RemoveHead();
    }
    // The menu and accelerators are shared by the documents' frames, so they go only after the
    // documents are closed.
    if (m_hMenuShared)
        ::DestroyMenu(m_hMenuShared);
    if (m_hAccelTable)
        ::DestroyAcceleratorTable(m_hAccelTable);
}

void CMultiDocTemplate::LoadTemplate() {
    CDocTemplate::LoadTemplate();
    LPCSTR name = MAKEINTRESOURCE(m_nIDResource);
    // Each handle is loaded only while null, so a repeated call does not leak the first one. The
    // module is looked up separately for menu and accelerators, which may come from different
    // ones.
    if (!m_hMenuShared) {
        HINSTANCE hInst = AfxFindResourceHandle(name, RT_MENU);
        m_hMenuShared = ::LoadMenuA(hInst, name); // null: the children show the frame's menu
    }
    if (!m_hAccelTable) {
        HINSTANCE hInst = AfxFindResourceHandle(name, RT_ACCELERATOR);
        m_hAccelTable = ::LoadAcceleratorsA(hInst, name);
    }
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc) {
    CDocTemplate::AddDocument(pDoc);
    // A document is listed once at most, which RemoveDocument relies on: it takes out a single
    // entry.
    if (!m_docList.Find(pDoc))
        m_docList.AddTail(pDoc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* pDoc) {
    CDocTemplate::RemoveDocument(pDoc);
    if (POSITION pos = m_docList.Find(pDoc))
        m_docList.RemoveAt(pos);
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const {
    return m_docList.GetHeadPosition();
}

CDocument* CMultiDocTemplate::GetNextDoc(POSITION& rPos) const {
    return static_cast<CDocument*>(m_docList.GetNext(rPos));
}

// Makes a new document and frame on each call, even for a path that is already open;
// CDocManager::OpenDocumentFile looks for that case before it comes here.
CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible) {
    CDocument* pDoc = CreateNewDocument();
    if (!pDoc) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    // The document must outlive a frame that fails to come up.
    BOOL bAutoDelete = pDoc->m_bAutoDelete;
    pDoc->m_bAutoDelete = FALSE;
    CFrameWnd* pFrame = CreateNewFrame(pDoc, nullptr);
    pDoc->m_bAutoDelete = bAutoDelete;
    if (!pFrame) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        delete pDoc;
        return nullptr;
    }
    if (!lpszPathName) {
        SetDefaultTitle(pDoc);
        if (!bMakeVisible)
            pDoc->m_bEmbedded = TRUE;
        if (!pDoc->OnNewDocument()) {
            pFrame->DestroyWindow(); // the document goes with its last view
            return nullptr;
        }
        // Counted only after OnNewDocument succeeded, so a failed New uses up no number. From a
        // count of 0 the titles run "Sample1", "Sample2"; closing a document does not lower the
        // count here.
        m_nUntitledCount++;
    } else {
        CWaitCursor wait;
        if (!pDoc->OnOpenDocument(lpszPathName)) {
            pFrame->DestroyWindow();
            return nullptr;
        }
        pDoc->SetPathName(lpszPathName);
    }
    InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
    return pDoc;
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument) {
    CString title;
    if (GetDocString(title, docName) && !title.IsEmpty()) {
        CString number;
        number.Format("%d", m_nUntitledCount + 1);
        title += number;
    } else {
        title.LoadString(AFX_IDS_UNTITLED);
    }
    pDocument->SetTitle(title);
}
