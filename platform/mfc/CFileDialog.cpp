/*
 * Runs the platform's open and save dialogs and reads back what was picked. The constructor fills
 * m_ofn, which points at buffers held by the object; DoModal hands that record to the platform
 * call, and the getters then read the results out of it. While the dialog is up, m_hWnd is set and
 * the Explorer-style getters ask the parent of m_hWnd by message instead, through AskParent.
 * Notifications from the dialog arrive in OnNotify, which turns them into calls of the overridable
 * handlers.
 */
#include <cstring>

#include "platform/mfc/AfxDlgs.h"
#include "platform/mfc/AfxRes.h"
#include "platform/mfc/AfxState.h"

IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_ofn{}, m_bOpenFileDialog(bOpenFileDialog) {
    // The help id differs so that open and save can have separate help topics.
    m_nIDHelp = bOpenFileDialog ? AFX_IDD_FILEOPEN : AFX_IDD_FILESAVE;
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof(m_szFileName);
    m_ofn.lpstrDefExt = lpszDefExt;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof(m_szFileTitle);
    // The hook flag makes the dialog use lpfnHook below, and the Explorer flag selects the live
    // branch of the getters. Both are added to whatever the caller passes.
    m_ofn.Flags = dwFlags | OFN_ENABLEHOOK | OFN_EXPLORER;
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpfnHook = AfxCommDlgProc;
    if (lpszFileName)
        lstrcpyn(m_szFileName, lpszFileName, sizeof(m_szFileName));
    // "Text|*.txt|All|*.*||" becomes the pairs of null-ended strings.
    if (lpszFilter) {
        m_strFilter = lpszFilter;
        int n = m_strFilter.GetLength();
        LPSTR pch = m_strFilter.GetBuffer(n + 1);
        for (int i = 0; i < n; ++i)
            if (pch[i] == '|')
                pch[i] = '\0';
        pch[n] = '\0';
        // The filter pointer leads into m_strFilter's own buffer, so that string must not be
        // changed while m_ofn is in use.
        m_ofn.lpstrFilter = pch;
    }
}

INT_PTR CFileDialog::DoModal() {
    // A multiple selection comes back after the name given: clear the rest.
    size_t used = strnlen(m_ofn.lpstrFile, m_ofn.nMaxFile);
    // GetNextPathName takes a non-null byte after the first string as a sign of further names, so
    // leftovers from an earlier run must not stay there. A name that fills the buffer leaves
    // nothing to clear.
    if (used + 1 < m_ofn.nMaxFile)
        std::memset(m_ofn.lpstrFile + used + 1, 0, m_ofn.nMaxFile - used - 1);
    HWND hWndFocus = ::GetFocus();
    m_ofn.hwndOwner = PreModal();
    AttachNextDialog();
    BOOL bResult = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    DetachNextDialog();
    // The window that had the focus may have been destroyed meanwhile, hence the check before
    // giving it back.
    if (::IsWindow(hWndFocus))
        ::SetFocus(hWndFocus);
    PostModal();
    // The platform call returns FALSE for a failure as well as for a cancel, so both come out as
    // IDCANCEL.
    return bResult ? IDOK : IDCANCEL;
}

CString CFileDialog::AskParent(UINT message) const {
    CString result;
    HWND hParent = ::GetParent(m_hWnd);
    // The first call passes no buffer and gets back the size needed; the second fetches the text
    // into a buffer of that size. Zero or a negative answer gives an empty string.
    LRESULT need = ::SendMessageA(hParent, message, 0, 0);
    if (need <= 0)
        return result;
    LPSTR buffer = result.GetBuffer(static_cast<int>(need));
    if (::SendMessageA(hParent, message, static_cast<WPARAM>(need), reinterpret_cast<LPARAM>(buffer)) <= 0)
        buffer[0] = '\0';
    result.ReleaseBuffer();
    return result;
}

CString CFileDialog::GetPathName() const {
    // With no file name typed or selected in the open dialog, the path comes from the buffer in
    // m_ofn.
    if ((m_ofn.Flags & OFN_EXPLORER) && m_hWnd && !AskParent(CDM_GETSPEC).IsEmpty())
        return AskParent(CDM_GETFILEPATH);
    return CString(m_ofn.lpstrFile, static_cast<int>(strnlen(m_ofn.lpstrFile, m_ofn.nMaxFile)));
}

CString CFileDialog::GetFileName() const {
    if ((m_ofn.Flags & OFN_EXPLORER) && m_hWnd)
        return AskParent(CDM_GETSPEC);
    if (m_ofn.lpstrFileTitle)
        return CString(m_ofn.lpstrFileTitle,
                       static_cast<int>(strnlen(m_ofn.lpstrFileTitle, m_ofn.nMaxFileTitle)));
    return CString();
}

CString CFileDialog::GetFileExt() const {
    if ((m_ofn.Flags & OFN_EXPLORER) && m_hWnd) {
        CString name = AskParent(CDM_GETSPEC);
        int dot = name.ReverseFind('.');
        return dot < 0 ? CString() : name.Mid(dot + 1);
    }
    // The offset counts from the start of the path to the character after the dot: for
    // "/tmp/a.txt" it is 7, which gives "txt". Zero means no extension.
    if (m_ofn.nFileExtension == 0 || m_ofn.nFileExtension >= m_ofn.nMaxFile)
        return CString();
    LPCSTR ext = m_ofn.lpstrFile + m_ofn.nFileExtension;
    return CString(ext, static_cast<int>(strnlen(ext, m_ofn.nMaxFile - m_ofn.nFileExtension)));
}

CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    // The last dot decides: "a.tar.gz" gives "a.tar".
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

POSITION CFileDialog::GetStartPosition() const {
    // A position is simply a pointer into the file buffer, so it goes stale when DoModal runs
    // again.
    return reinterpret_cast<POSITION>(m_ofn.lpstrFile);
}

CString CFileDialog::GetNextPathName(POSITION& pos) const {
    // One name is the path; several are the folder, then each name, each
    // ending with a null and a second null after the last. Nothing is read
    // past the buffer.
    LPCSTR start = m_ofn.lpstrFile;
    LPCSTR end = start + m_ofn.nMaxFile;
    auto length = [&](LPCSTR p) { return static_cast<int>(strnlen(p, static_cast<size_t>(end - p))); };
    LPCSTR lpsz = reinterpret_cast<LPCSTR>(pos);
    if (!lpsz || lpsz < start || lpsz >= end) {
        pos = nullptr;
        return CString();
    }
    int folderLength = length(start);
    // For a buffer of "/tmp", "a.txt", "b.txt", each null-ended, the folder length is 4 and the
    // first name starts at 5. That call returns "/tmp/a.txt" and leaves pos at 11; the next
    // returns "/tmp/b.txt", finds the second null at 17 and sets pos to null.
    if (lpsz == start) {
        LPCSTR next = start + folderLength + 1;
        if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) || next >= end || *next == '\0') {
            pos = nullptr;
            return CString(start, folderLength);
        }
        lpsz = next;
    }
    int nameLength = length(lpsz);
    CString name(lpsz, nameLength);
    LPCSTR next = lpsz + nameLength + 1;
    pos = next < end && *next ? reinterpret_cast<POSITION>(const_cast<LPSTR>(next)) : nullptr;
    CString path(start, folderLength);
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '/')
        path += '/';
    return path + name;
}

void CFileDialog::SetTemplate(UINT nWin3ID, UINT nWin4ID) {
    SetTemplate(MAKEINTRESOURCE(nWin3ID), MAKEINTRESOURCE(nWin4ID));
}

void CFileDialog::SetTemplate(LPCSTR lpWin3ID, LPCSTR lpWin4ID) {
    // The choice is made from the flags as they are now, so a change to OFN_EXPLORER has to come
    // before this call.
    m_ofn.lpTemplateName = (m_ofn.Flags & OFN_EXPLORER) ? lpWin4ID : lpWin3ID;
    m_ofn.Flags |= OFN_ENABLETEMPLATE;
}

CString CFileDialog::GetFolderPath() const {
    return m_hWnd ? AskParent(CDM_GETFOLDERPATH) : CString();
}

void CFileDialog::SetControlText(int nID, LPCSTR lpsz) {
    ::SendMessageA(::GetParent(m_hWnd), CDM_SETCONTROLTEXT, static_cast<WPARAM>(nID),
                   reinterpret_cast<LPARAM>(lpsz));
}

void CFileDialog::HideControl(int nID) {
    ::SendMessageA(::GetParent(m_hWnd), CDM_HIDECONTROL, static_cast<WPARAM>(nID), 0);
}

void CFileDialog::SetDefExt(LPCSTR lpsz) {
    ::SendMessageA(::GetParent(m_hWnd), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(lpsz));
}

BOOL CFileDialog::OnFileNameOK() {
    // FALSE lets the dialog close with the name; an override returns nonzero to keep it open.
    return FALSE;
}

void CFileDialog::OnLBSelChangedNotify(UINT, UINT, UINT) {}

void CFileDialog::OnInitDone() {}

void CFileDialog::OnFileNameChange() {}

void CFileDialog::OnFolderChange() {}

void CFileDialog::OnTypeChange() {}

UINT CFileDialog::OnShareViolation(LPCSTR) {
    // Zero is OFN_SHAREWARN: the dialog shows its own warning about the sharing conflict.
    return 0;
}

BOOL CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // The message map comes first.
    if (CCommonDialog::OnNotify(wParam, lParam, pResult))
        return TRUE;
    auto* pNotify = reinterpret_cast<OFNOTIFY*>(lParam);
    switch (pNotify->hdr.code) {
    case CDN_INITDONE:
        OnInitDone();
        return TRUE;
    case CDN_SELCHANGE:
        OnFileNameChange();
        return TRUE;
    case CDN_FOLDERCHANGE:
        OnFolderChange();
        return TRUE;
    case CDN_SHAREVIOLATION:
        *pResult = OnShareViolation(pNotify->pszFile);
        return TRUE;
    case CDN_HELP:
        SendMessage(WM_COMMAND, ID_HELP);
        return TRUE;
    case CDN_FILEOK:
        *pResult = OnFileNameOK();
        return TRUE;
    case CDN_TYPECHANGE:
        OnTypeChange();
        return TRUE;
    default:
        return FALSE;
    }
}

void CFileDialog::OnOK() {
    // The dialog checks the name and ends itself.
    Default();
}

void CFileDialog::OnCancel() {
    Default();
}
