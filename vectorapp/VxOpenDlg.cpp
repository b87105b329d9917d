#include "vectorapp/VxOpenDlg.h"

#include <algorithm>
#include <cstring>

#include "platform/user/User.h"
#include "vector/objects/CzvxFile.h"
#include "vectorapp/document/VxFileDlgs.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"

namespace {

constexpr int kFileNameField = 1152;
constexpr size_t kNamesSize = 4000;
constexpr const char* kOwnerProp = "VxOpenDlg";

} // namespace

CVxOpenDlg::CVxOpenDlg(LPCSTR lpszDefExt, LPCSTR lpszFileName, CWnd* pParentWnd, DWORD dwFlags)
    : CFileDialog(TRUE, lpszDefExt, lpszFileName,
                  dwFlags | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY,
                  nullptr, pParentWnd),
      m_names(kNamesSize, '\0') {
    m_ofn.hInstance = VxRcGetModule();
    SetTemplate(0, IDD_VX_OPEN);
    if (lpszFileName)
        m_names.replace(0, std::min(std::strlen(lpszFileName), kNamesSize - 1), lpszFileName,
                        std::min(std::strlen(lpszFileName), kNamesSize - 1));
    m_ofn.lpstrFile = m_names.data();
    m_ofn.nMaxFile = static_cast<DWORD>(kNamesSize);
}

CVxOpenDlg::~CVxOpenDlg() = default;

INT_PTR CVxOpenDlg::DoModal() {
    const char* filter = VxString(IDS_DOC_FILTER);
    if (!filter || !*filter)
        return -1;
    m_ofn.lpstrFilter = VxFilterPairs(m_strFilter, filter);
    return CFileDialog::DoModal();
}

BOOL CVxOpenDlg::OnInitDialog() {
    CFileDialog::OnInitDialog();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OPEN_INFO), FALSE);
    return TRUE;
}

void CVxOpenDlg::OnInitDone() {
    m_hExplorer = ::GetParent(m_hWnd);
    VxCenterOnScreen(m_hExplorer);
    ::SetPropA(m_hExplorer, kOwnerProp, static_cast<HANDLE>(this));
    m_pfnOldProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(m_hExplorer, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&fnExplorerProc)));
}

LRESULT CALLBACK CVxOpenDlg::fnExplorerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CVxOpenDlg*>(::GetPropA(hwnd, kOwnerProp));
    if (!self)
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    const WNDPROC old = self->m_pfnOldProc;
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        ::RemovePropA(hwnd, kOwnerProp);
        self->m_hExplorer = nullptr;
        return ::CallWindowProcA(old, hwnd, message, wParam, lParam);
    }
    const LRESULT result = ::CallWindowProcA(old, hwnd, message, wParam, lParam);
    if (message == WM_COMMAND && LOWORD(wParam) == kFileNameField && HIWORD(wParam) == EN_CHANGE)
        self->OnFileNameChange();
    return result;
}

void CVxOpenDlg::OnFileNameChange() {
    if (!m_hWnd)
        return;
    CString path = GetPathName();
    if (path.GetLength() > MAX_PATH)
        path.Empty();
    if (!path.IsEmpty() && !IsExistingFile(path))
        path += ".ZVX";
    CzvxHeader header;
    const bool read = !path.IsEmpty() && IsExistingFile(path) && ReadDocumentHeader(path, header, FALSE, m_hWnd);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OPEN_INFO), read ? TRUE : FALSE);
    ::SetDlgItemTextA(m_hWnd, IDC_OPEN_SUBJECT, read ? static_cast<LPCSTR>(header.m_strFirst) : "");
    ::SetDlgItemTextA(m_hWnd, IDC_OPEN_DESCRIPTION, read ? static_cast<LPCSTR>(header.m_strSecond) : "");
    m_strShown = read ? path : CString();
}
