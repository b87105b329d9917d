/*
 * Keeps the application's list of document templates and turns application-wide document requests
 * into walks over that list. Opening a path asks the templates in list order how well they fit,
 * then either activates the document that already holds the path or hands the path to the best
 * template. File Open runs the file dialog first and passes the choice to the application object.
 * Templates are loaded as they are added, and the dialog filters and shell entries are later built
 * from their string fields.
 */
#include "platform/mfc/CDocManager.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/Modules.h"
#include "platform/kernel/Registry.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"
#include "platform/user/CommonDialogs.h"

IMPLEMENT_DYNAMIC(CDocManager, CObject)

namespace {

// Creates the key if it is missing and writes one string value; a null lpszValueName means the
// key's default value. TRUE only when both steps worked.
BOOL SetRegKey(LPCSTR lpszKey, LPCSTR lpszValue, LPCSTR lpszValueName = nullptr) {
    HKEY hKey = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, lpszKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    // REG_SZ data is counted in bytes including the terminating null, hence the + 1: "abc" is
    // written as 4 bytes.
    LSTATUS r = RegSetValueEx(hKey, lpszValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                              static_cast<DWORD>(std::strlen(lpszValue) + 1));
    RegCloseKey(hKey);
    return r == ERROR_SUCCESS;
}

// A null module handle asks for the path of the running executable. The buffer starts zeroed, so a
// failed call gives an empty string.
std::string ProgramPath() {
    char path[MAX_PATH] = {0};
    ::GetModuleFileName(nullptr, path, sizeof path);
    return path;
}

} // namespace

CDocManager::CDocManager() = default;

// Only templates with m_bAutoDelete set are deleted; one with the flag cleared remains its owner's
// to destroy.
CDocManager::~CDocManager() {
    POSITION pos = m_templateList.GetHeadPosition();
    while (pos) {
        // GetNext moves pos on before the delete, so the walk never goes through a freed template.
        auto* pTemplate = static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
        if (pTemplate->m_bAutoDelete)
            delete pTemplate;
    }
    m_templateList.RemoveAll();
}

void CDocManager::AddDocTemplate(CDocTemplate* pTemplate) {
    // A null or already listed template is ignored. A second entry for the same pointer would make
    // the destructor delete it twice.
    if (!pTemplate || m_templateList.Find(pTemplate))
        return;
    pTemplate->LoadTemplate();
    m_templateList.AddTail(pTemplate);
}

POSITION CDocManager::GetFirstDocTemplatePosition() const {
    return m_templateList.GetHeadPosition();
}

// pos must not be null on entry. It moves to the next entry and becomes null after the last, which
// ends the callers' loops.
CDocTemplate* CDocManager::GetNextDocTemplate(POSITION& pos) const {
    return static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
}

// No running count is kept; both levels are walked anew. A single-document template contributes 0
// or 1, a multiple-document one the length of its list.
int CDocManager::GetDocumentCount() {
    int n = 0;
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos) {
        CDocTemplate* pTemplate = GetNextDocTemplate(pos);
        POSITION p = pTemplate->GetFirstDocPosition();
        while (p) {
            pTemplate->GetNextDoc(p);
            ++n;
        }
    }
    return n;
}

// The first FALSE ends the walk, so later templates are not asked, and saves already made are not
// undone. An empty list gives TRUE.
BOOL CDocManager::SaveAllModified() {
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos)
        if (!GetNextDocTemplate(pos)->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL bEndSession) {
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos)
        GetNextDocTemplate(pos)->CloseAllDocuments(bEndSession);
}

CDocument* CDocManager::OpenDocumentFile(LPCSTR lpszFileName) {
    if (!lpszFileName || !*lpszFileName)
        return nullptr;
    CDocTemplate* pBest = nullptr;
    CDocument* pOpen = nullptr;
    // The strict > below keeps the earlier template on a tie. If the templates answer
    // yesAttemptForeign (3), yesAttemptNative (4) and yesAttemptNative (4), the second is chosen.
    CDocTemplate::Confidence best = CDocTemplate::noAttempt;
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos) {
        CDocTemplate* pTemplate = GetNextDocTemplate(pos);
        CDocument* pMatch = nullptr;
        CDocTemplate::Confidence match = pTemplate->MatchDocType(lpszFileName, pMatch);
        if (match > best) {
            best = match;
            pBest = pTemplate;
            if (match == CDocTemplate::yesAlreadyOpen)
                pOpen = pMatch;
        }
        // No answer ranks above yesAlreadyOpen, so asking further templates could change nothing.
        if (match == CDocTemplate::yesAlreadyOpen)
            break;
    }
    if (pOpen) {
        // Already open: its first frame comes to the front.
        POSITION vpos = pOpen->GetFirstViewPosition();
        // A document without views is still returned; there is just no frame to activate.
        if (vpos) {
            CView* pView = pOpen->GetNextView(vpos);
            CFrameWnd* pFrame = pView->GetParentFrame();
            if (pFrame)
                pFrame->ActivateFrame();
            CWnd* pMain = AfxGetMainWnd();
            if (pMain && pFrame != pMain && pMain->IsFrameWnd())
                static_cast<CFrameWnd*>(pMain)->ActivateFrame();
        }
        return pOpen;
    }
    // CDocTemplate::MatchDocType answers at least yesAttemptForeign, so with templates that keep
    // it this branch means the list is empty.
    if (!pBest) {
        AfxMessageBox(AFX_IDP_FAILED_TO_OPEN_DOC);
        return nullptr;
    }
    return pBest->OpenDocumentFile(lpszFileName);
}

void CDocManager::OnFileNew() {
    if (m_templateList.IsEmpty()) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return;
    }
    // Without a chooser among templates the first one makes the document.
    auto* pTemplate = static_cast<CDocTemplate*>(m_templateList.GetHead());
    // A null path asks the template for a new document instead of a file. The template shows its
    // own failure message, so the result is not needed here.
    pTemplate->OpenDocumentFile(nullptr);
}

void CDocManager::OnFileOpen() {
    CString newName;
    if (!DoPromptFileName(newName, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr))
        return;
    AfxGetApp()->OpenDocumentFile(newName);
}

// fileName goes in as the dialog's starting name and comes out as the chosen path; it is left
// unchanged when the dialog returns FALSE.
BOOL CDocManager::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                   CDocTemplate* pTemplate) {
    // The filters: the given template's (or every template's), then all files.
    std::string filter;
    std::string defExt;
    auto append = [&](CDocTemplate* t) {
        CString name, ext;
        // Both fields are needed, because the dialog reads the filter as pairs and a lone entry
        // would shift the pairs after it.
        if (!t->GetDocString(name, CDocTemplate::filterName) || name.IsEmpty() ||
            !t->GetDocString(ext, CDocTemplate::filterExt) || ext.IsEmpty())
            return;
        filter += static_cast<LPCSTR>(name);
        // Name "Text (*.txt)" with extension ".txt" adds "Text (*.txt)", a null, "*.txt" and a
        // null.
        filter += '\0';
        filter += '*';
        filter += static_cast<LPCSTR>(ext);
        filter += '\0';
        // The first usable template sets the default extension, which the dialog wants without its
        // dot: ".txt" becomes "txt".
        if (defExt.empty()) {
            defExt = static_cast<LPCSTR>(ext);
            if (!defExt.empty() && defExt[0] == '.')
                defExt.erase(0, 1);
        }
    };
    if (pTemplate) {
        append(pTemplate);
    } else {
        POSITION pos = GetFirstDocTemplatePosition();
        while (pos)
            append(GetNextDocTemplate(pos));
    }
    CString all;
    if (!all.LoadString(AFX_IDS_ALLFILTER))
        all = "All Files (*.*)";
    filter += static_cast<LPCSTR>(all);
    filter += '\0';
    filter += "*.*";
    filter += '\0';
    // The extra null ends the whole list. The string tracks its own length, so the nulls inside it
    // are kept.
    filter += '\0';
    CString title;
    title.LoadString(nIDSTitle);
    char file[MAX_PATH] = {0};
    lstrcpyn(file, fileName, sizeof file);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    CWnd* pMain = AfxGetMainWnd();
    ofn.hwndOwner = pMain ? pMain->m_hWnd : nullptr;
    ofn.lpstrFilter = filter.c_str();
    // The index counts from 1, so the first pair is preselected.
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrTitle = title.IsEmpty() ? nullptr : static_cast<LPCSTR>(title);
    ofn.lpstrDefExt = defExt.empty() ? nullptr : defExt.c_str();
    ofn.Flags = lFlags | OFN_EXPLORER | (bOpenFileDialog ? 0 : OFN_OVERWRITEPROMPT);
    BOOL ok = bOpenFileDialog ? ::GetOpenFileNameA(&ofn) : ::GetSaveFileNameA(&ofn);
    if (ok)
        fileName = file;
    return ok;
}

void CDocManager::RegisterShellFileTypes(BOOL) {
    std::string program = ProgramPath();
    // The quotes keep a path with spaces in one argument; the shell replaces %1 with the file
    // being opened.
    std::string open = "\"" + program + "\" \"%1\"";
    int iconIndex = 0;
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos) {
        CDocTemplate* pTemplate = GetNextDocTemplate(pos);
        CString typeId, typeName, ext;
        ++iconIndex; // the program's icon is 0, each template's icon follows
        if (!pTemplate->GetDocString(typeId, CDocTemplate::regFileTypeId) || typeId.IsEmpty())
            continue;
        std::string id = static_cast<LPCSTR>(typeId);
        // The type's name falls back to its id.
        if (!pTemplate->GetDocString(typeName, CDocTemplate::regFileTypeName) || typeName.IsEmpty())
            typeName = typeId;
        // Without the type's own key, its icon, command and extension are not written either.
        if (!SetRegKey(id.c_str(), typeName))
            continue;
        SetRegKey((id + "\\DefaultIcon").c_str(), (program + "," + std::to_string(iconIndex)).c_str());
        // Only opening: the programs here do not print.
        SetRegKey((id + "\\shell\\open\\command").c_str(), open.c_str());
        // The extension is linked last, after the type it points to has been written, and only if
        // it starts with a dot.
        if (pTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty() &&
            static_cast<LPCSTR>(ext)[0] == '.')
            SetRegKey(ext, id.c_str());
    }
}

void CDocManager::UnregisterShellFileTypes() {
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos) {
        CDocTemplate* pTemplate = GetNextDocTemplate(pos);
        CString typeId, ext;
        if (!pTemplate->GetDocString(typeId, CDocTemplate::regFileTypeId) || typeId.IsEmpty())
            continue;
        RegDeleteTree(HKEY_CLASSES_ROOT, typeId);
        RegDeleteKey(HKEY_CLASSES_ROOT, typeId);
        if (pTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty()) {
            char value[256] = {0};
            // On entry size is the room in the buffer. A longer value makes the query fail, and
            // the extension key then stays.
            LONG size = sizeof value;
            // The extension key goes only while its default value still names this type; one since
            // claimed by another type is left alone.
            if (RegQueryValue(HKEY_CLASSES_ROOT, ext, value, &size) == ERROR_SUCCESS && typeId == value)
                RegDeleteKey(HKEY_CLASSES_ROOT, ext);
        }
    }
}

void CDocManager::OnIdle() {
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos)
        GetNextDocTemplate(pos)->OnIdle();
}
