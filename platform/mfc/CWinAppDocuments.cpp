// The application's documents: templates, File New and Open, recent
// files, saving and closing all, shell file types and help commands.

#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CDocManager.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CRecentFileList.h"
#include "platform/mfc/CWinApp.h"

// The manager is made when first needed. Until then m_pDocManager is null, and the methods here
// treat that as an application without documents.
void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    if (!m_pDocManager)
        m_pDocManager = new CDocManager;
    m_pDocManager->AddDocTemplate(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const {
    return m_pDocManager ? m_pDocManager->GetFirstDocTemplatePosition() : nullptr;
}

// Without a manager pos is left as it is, so a loop should start from GetFirstDocTemplatePosition,
// which gives null in that case.
CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const {
    return m_pDocManager ? m_pDocManager->GetNextDocTemplate(pos) : nullptr;
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR lpszFileName) {
    return m_pDocManager ? m_pDocManager->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::AddToRecentFileList(LPCSTR lpszPathName) {
    if (m_pRecentFileList)
        m_pRecentFileList->Add(lpszPathName);
}

// TRUE means that closing may go on, so an application without documents does not hold it up.
BOOL CWinApp::SaveAllModified() {
    return m_pDocManager ? m_pDocManager->SaveAllModified() : TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
    if (m_pDocManager)
        m_pDocManager->CloseAllDocuments(bEndSession);
}

int CWinApp::GetOpenDocumentCount() {
    return m_pDocManager ? m_pDocManager->GetDocumentCount() : 0;
}

// Makes the manager if needed, so the file dialog also works in a program that has added no
// templates.
BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate) {
    if (!m_pDocManager)
        m_pDocManager = new CDocManager;
    return m_pDocManager->DoPromptFileName(fileName, nIDSTitle, lFlags, bOpenFileDialog, pTemplate);
}

// Can be called again: the old list is dropped without being written, so unsaved entries are lost
// unless SaveStdProfileSettings ran before. With 0 there is no list, and the recent-file methods
// then do nothing or report the command as not handled.
void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    m_nMaxMRU = nMaxMRU;
    if (nMaxMRU != 0) {
        // The entry names come from the "File%d" pattern. ReadList uses the settings, so
        // SetRegistryKey has to come before this call if they are kept in the registry.
        m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", static_cast<int>(nMaxMRU));
        m_pRecentFileList->ReadList();
    }
}

void CWinApp::SaveStdProfileSettings() {
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
}

void CWinApp::RegisterShellFileTypes(BOOL bCompat) {
    if (m_pDocManager)
        m_pDocManager->RegisterShellFileTypes(bCompat);
}

void CWinApp::UnregisterShellFileTypes() {
    if (m_pDocManager)
        m_pDocManager->UnregisterShellFileTypes();
}

// Only sets a flag on the manager, making one if needed; the shell registration itself is left to
// RegisterShellFileTypes.
void CWinApp::EnableShellOpen() {
    if (!m_pDocManager)
        m_pDocManager = new CDocManager;
    m_pDocManager->m_bShellOpen = TRUE;
}

BOOL CWinApp::Enable3dControls() {
    return TRUE;
}

void CWinApp::OnFileNew() {
    if (m_pDocManager)
        m_pDocManager->OnFileNew();
}

void CWinApp::OnFileOpen() {
    if (m_pDocManager)
        m_pDocManager->OnFileOpen();
}

// Sends WM_CLOSE instead of quitting, so the main window's own close handling decides whether the
// program ends.
void CWinApp::OnAppExit() {
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->SendMessage(WM_CLOSE);
}

// FALSE tells the command routing that the command was not handled here, so it looks further; TRUE
// ends the search, even when the chosen entry is empty.
BOOL CWinApp::OnOpenRecentFile(UINT nID) {
    if (!m_pRecentFileList)
        return FALSE;
    // The IDs run in list order: ID_FILE_MRU_FILE1 + 2 gives index 2, the third entry.
    int nIndex = static_cast<int>(nID) - ID_FILE_MRU_FILE1;
    if (nIndex < 0 || nIndex >= m_pRecentFileList->GetSize())
        return FALSE;
    // The name is copied out first, since opening a document may change the list.
    CString name = (*m_pRecentFileList)[nIndex];
    if (name.IsEmpty())
        return TRUE;
    // A file that no longer opens leaves the list.
    if (!OpenDocumentFile(name))
        m_pRecentFileList->Remove(nIndex);
    return TRUE;
}

// Without a list the menu item is greyed; otherwise the list fills in the menu itself.
void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI) {
    if (!m_pRecentFileList) {
        pCmdUI->Enable(FALSE);
        return;
    }
    m_pRecentFileList->UpdateMenu(pCmdUI);
}

// A frame window handles help itself; the IsFrameWnd test is what makes the cast valid. With
// another main window, or none, the help contents are shown.
void CWinApp::OnHelp() {
    CWnd* pMain = AfxGetMainWnd();
    if (pMain && pMain->IsFrameWnd())
        static_cast<CFrameWnd*>(pMain)->OnHelp();
    else
        WinHelp(0, HELP_CONTENTS);
}

void CWinApp::OnHelpIndex() {
    WinHelp(0, HELP_CONTENTS);
}

void CWinApp::OnHelpFinder() {
    WinHelp(0, HELP_FINDER);
}

void CWinApp::OnHelpUsing() {
    WinHelp(0, HELP_CONTENTS);
}

// Unlike OnHelp this has no fallback: without a frame as main window the command does nothing.
void CWinApp::OnContextHelp() {
    CWnd* pMain = AfxGetMainWnd();
    if (pMain && pMain->IsFrameWnd())
        static_cast<CFrameWnd*>(pMain)->DoContextHelpMode();
}

namespace kn::mfc {
// The application's documents at idle time, and what goes with it at its end.
void ApplicationDocumentsIdle(CWinApp* pApp) {
    if (pApp->m_pDocManager)
        pApp->m_pDocManager->OnIdle();
}
// Called from CWinApp::ExitInstance, so an override that leaves out the base call also leaves the
// recent files unwritten.
void ApplicationDocumentsExit(CWinApp* pApp) {
    pApp->SaveStdProfileSettings();
}
// Called from the destructor. The list is deleted without being written, as saving belongs to
// ExitInstance, and the pointers are set to null so that a second call does no harm.
void ApplicationDocumentsDelete(CWinApp* pApp) {
    delete pApp->m_pDocManager;
    pApp->m_pDocManager = nullptr;
    delete pApp->m_pRecentFileList;
    pApp->m_pRecentFileList = nullptr;
}
} // namespace kn::mfc
