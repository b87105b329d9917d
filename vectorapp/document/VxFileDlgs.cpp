#include "vectorapp/document/VxFileDlgs.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/user/User.h"
#include "vector/objects/CzvxFile.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"

namespace {

constexpr int kModuleOpen = 16054;
constexpr DWORD kCurrentVersion = 89;
constexpr int kFileNameField = 1152;

std::string SuiteText(int code) {
    char text[256] = {0};
    c32GetString(code, text, sizeof text);
    return text;
}

// A warning box titled with the owner's text (a plain box without owner).
int Warn(HWND owner, const std::string& text, UINT style = MB_OK) {
    if (!owner)
        return VxMessageBox(text.c_str(), style | MB_ICONEXCLAMATION);
    char title[256] = "";
    ::GetWindowTextA(owner, title, sizeof title);
    return ::MessageBoxA(owner, text.c_str(), title, style | MB_ICONEXCLAMATION);
}

CString Trimmed(CString s) {
    s.TrimLeft();
    s.TrimRight();
    return s;
}

} // namespace

int IsExistingFile(LPCSTR pszPath) {
    struct stat st;
    return pszPath && ::stat(pszPath, &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

int IsReadOnlyFile(LPCSTR pszPath, BOOL bReport, HWND hwndOwner) {
    struct stat st;
    if (!pszPath || ::stat(pszPath, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(pszPath, W_OK) == 0)
        return 0;
    if (bReport)
        Warn(hwndOwner, std::string(VxString(IDS_UNABLE_TO_SAVE)) + "\n" + SuiteText(4022));
    return 1;
}

int IsOpenInOtherDoc(LPCSTR pszPath, CDocument* pDoc, BOOL bReport, HWND hwndOwner) {
    CWinApp* app = AfxGetApp();
    if (!pszPath || !*pszPath || !app)
        return 0;
    const CString wanted = kn::mfc::CanonicalPath(pszPath);
    for (POSITION t = app->GetFirstDocTemplatePosition(); t;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(t);
        for (POSITION d = tmpl->GetFirstDocPosition(); d;) {
            CDocument* doc = tmpl->GetNextDoc(d);
            if (doc == pDoc || doc->GetPathName().IsEmpty())
                continue;
            if (kn::mfc::CanonicalPath(doc->GetPathName()) != wanted)
                continue;
            if (bReport) {
                CString text;
                text.Format(SuiteText(4013).c_str(), pszPath);
                Warn(hwndOwner, static_cast<LPCSTR>(text));
            }
            return 1;
        }
    }
    return 0;
}

int ReadDocumentHeader(LPCSTR pszPath, CzvxHeader& header, BOOL bReport, HWND hwndOwner) {
    if (!IsExistingFile(pszPath))
        return 0;
    try {
        CFile file(pszPath, CFile::modeRead | CFile::shareDenyWrite);
        CArchive ar(&file, CArchive::load, 4096);
        ar.m_strFileName = pszPath;
        CzvxVersion version;
        ar >> version;
        // Our signature, the block's 72 and no version above ours (89).
        if (!version.fnCheckVersion() || version.m_dwVersion > kCurrentVersion)
            return 0;
        CzvxHeader read;
        ar >> read; // the bounded reader: a preview above 80 x 60 is refused
        header = read;
        return 1;
    } catch (CException* e) {
        e->Delete();
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, kModuleOpen, 6, 0);
        if (bReport)
            ShowLastError(hwndOwner);
        return 0;
    }
}

LPCSTR VxFilterPairs(CString& storage, LPCSTR pszFilter) {
    storage = pszFilter;
    const int n = storage.GetLength();
    LPSTR pch = storage.GetBuffer(n + 1);
    for (int i = 0; i < n; ++i)
        if (pch[i] == '|')
            pch[i] = '\0';
    pch[n] = '\0';
    return pch;
}

void VxCenterOnScreen(HWND hwnd) {
    CRect rc;
    ::GetWindowRect(hwnd, &rc);
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    ::SetWindowPos(hwnd, nullptr, (cx - rc.Width()) / 2, (cy - rc.Height()) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------- save

CVxSaveDlg::CVxSaveDlg(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                       LPCSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName,
                  dwFlags | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, lpszFilter, pParentWnd) {
    m_ofn.Flags &= ~static_cast<DWORD>(OFN_OVERWRITEPROMPT); // OnFileNameOK asks
    m_ofn.hInstance = VxRcGetModule();
    SetTemplate(0, IDD_VX_SAVE);
}

void CVxSaveDlg::fnSetSubject(LPCSTR psz) {
    m_strSubject = psz ? psz : "";
    if (m_hWnd)
        ::SetDlgItemTextA(m_hWnd, IDC_SAVE_SUBJECT, m_strSubject);
}

void CVxSaveDlg::fnSetDescription(LPCSTR psz) {
    m_strDescription = psz ? psz : "";
    if (m_hWnd)
        ::SetDlgItemTextA(m_hWnd, IDC_SAVE_DESCRIPTION, m_strDescription);
}

INT_PTR CVxSaveDlg::fnDoModal(CVxDoc* pDoc) {
    m_pDoc = pDoc;
    CUIConfig& ui = VxUIConfig();
    m_bSaveToLib = ui.m_bEnableSaveToLib;
    m_strLibPath = ui.m_strHWLibPath;
    const char* filter = VxString(IDS_DOC_FILTER);
    if (!filter || !*filter)
        return 0;
    m_ofn.lpstrFilter = VxFilterPairs(m_strFilter, filter);
    if (m_ofn.nFilterIndex == 0)
        m_ofn.nFilterIndex = 1;
    const INT_PTR answer = DoModal();
    ui.m_bEnableSaveToLib = m_bSaveToLib;
    ui.m_strHWLibPath = m_strLibPath;
    return answer;
}

BOOL CVxSaveDlg::OnInitDialog() {
    CFileDialog::OnInitDialog();
    ::SetDlgItemTextA(m_hWnd, IDC_SAVE_SUBJECT, m_strSubject);
    ::SendDlgItemMessageA(m_hWnd, IDC_SAVE_DESCRIPTION, EM_LIMITTEXT, 256, 0);
    ::SetDlgItemTextA(m_hWnd, IDC_SAVE_DESCRIPTION, m_strDescription);
    ::CheckDlgButton(m_hWnd, IDC_SAVE_TO_LIBRARY, m_bSaveToLib ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemTextA(m_hWnd, IDC_SAVE_LIBFOLDER, m_strLibPath);
    // The preview frame is picked once previews are built here.
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_SAVE_SELECT), SW_HIDE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SAVE_SELECT), FALSE);
    return TRUE;
}

void CVxSaveDlg::OnInitDone() {
    VxCenterOnScreen(::GetParent(m_hWnd));
}

BOOL CVxSaveDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_SAVE_TO_LIBRARY && HIWORD(wParam) == BN_CLICKED) {
        m_bSaveToLib = ::IsDlgButtonChecked(m_hWnd, IDC_SAVE_TO_LIBRARY) == BST_CHECKED;
        return TRUE;
    }
    return CFileDialog::OnCommand(wParam, lParam);
}

BOOL CVxSaveDlg::OnFileNameOK() {
    char text[1024] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_SAVE_SUBJECT, text, sizeof text);
    m_strSubject = text;
    ::GetDlgItemTextA(m_hWnd, IDC_SAVE_DESCRIPTION, text, sizeof text);
    m_strDescription = text;
    HWND dlg = ::GetParent(m_hWnd);
    CString path = Trimmed(GetPathName());
    const int slash = path.ReverseFind('/');
    const CString name = Trimmed(slash >= 0 ? path.Mid(slash + 1) : path);
    if (name.IsEmpty()) {
        CString message;
        message.Format(VxString(IDS_PATH_MISSING), static_cast<LPCSTR>(path));
        VxMessageBox(message, MB_OK | MB_ICONEXCLAMATION, dlg);
        HWND field = ::GetDlgItem(dlg, kFileNameField);
        ::SetFocus(field);
        ::SendMessageA(field, EM_SETSEL, 0, -1);
        return TRUE;
    }
    if (m_ofn.nFilterIndex == 1) {
        const int len = path.GetLength();
        if (len < 4 || ::strcasecmp(static_cast<LPCSTR>(path) + len - 4, ".ZVX") != 0)
            path += ".ZVX";
    }
    if (CFileDialog::OnFileNameOK())
        return TRUE;
    m_strSavePath = path;
    if (!IsExistingFile(path))
        return FALSE;
    if (IsOpenInOtherDoc(path, static_cast<CDocument*>(m_pDoc), TRUE, dlg) ||
        IsReadOnlyFile(path, TRUE, dlg))
        return TRUE;
    CString question;
    question.Format(VxString(IDS_FILE_EXISTS), static_cast<LPCSTR>(path));
    char title[256] = "";
    ::GetWindowTextA(dlg, title, sizeof title);
    return ::MessageBoxA(dlg, question, title, MB_YESNO | MB_ICONEXCLAMATION) == IDYES ? FALSE : TRUE;
}
