/*
 * Runs the multiple-selection open dialog and keeps the preview, subject and description in step
 * with the file name. DoModal sets the filter, then OnInitDone subclasses the Explorer window
 * around the child template and creates the preview window. A change of selection or of the typed
 * name reaches OnFileNameChange, which reads the document header into m_header and m_strShown; the
 * information button later passes those two on. Browse writes its result into the name field, and
 * so takes the same path.
 */
#include "vectorapp/VxOpenDlg.h"

#include <algorithm>
#include <cstring>

#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32brows/Z32Brows.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vector/objects/CZVXInfoDlg.h"
#include "vectorapp/VxSaveDlg.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxFileDlgs.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"

namespace {

constexpr int kFileNameField = 1152;
constexpr size_t kNamesSize = 4000;
constexpr const char* kOwnerProp = "VxOpenDlg";
constexpr int kModuleOpen = 16054;
constexpr UINT kOpenHelpTopic = 321;

// The text between the first and the last double quote, when there are two.
std::string Unquoted(const std::string& text) {
    // A lone quote is both first and last, so such text comes back unchanged, as does text without
    // quotes.
    const size_t first = text.find('"'), last = text.rfind('"');
    return first != std::string::npos && last > first ? text.substr(first + 1, last - first - 1) : text;
}

} // namespace

CVxOpenDlg::CVxOpenDlg(LPCSTR lpszDefExt, LPCSTR lpszFileName, CWnd* pParentWnd, DWORD dwFlags)
    : CFileDialog(TRUE, lpszDefExt, lpszFileName,
                  dwFlags | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY,
                  nullptr, pParentWnd),
      m_names(kNamesSize, '\0') {
    m_wndPreview.fnSetHandCursor(FALSE);
    m_ofn.hInstance = VxRcGetModule();
    SetTemplate(0, IDD_VX_OPEN);
    // The replaced and the inserted lengths are equal, so the buffer keeps its 4000 characters,
    // and the cap of 3999 leaves a closing zero.
    if (lpszFileName)
        m_names.replace(0, std::min(std::strlen(lpszFileName), kNamesSize - 1), lpszFileName,
                        std::min(std::strlen(lpszFileName), kNamesSize - 1));
    // The dialog writes through this pointer, so m_names must not be resized while the dialog is
    // in use.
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
    // fnExplorerProc finds its object through the property, which is why the property is set
    // before the procedure is replaced.
    m_pfnOldProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(m_hExplorer, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&fnExplorerProc)));
    VxBufWndCreate rec{FALSE, this, IDC_OPEN_PREVIEW, VXCELL_PICTURE, 0, 0, 0, 0, 0};
    if (!m_wndPreview.fnCreate(rec)) {
        // The cancel that follows is posted, not sent, so the initialisation returns before the
        // dialog closes.
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, kModuleOpen, 1, 0);
        ShowLastError(m_hExplorer);
        ::PostMessageA(m_hExplorer, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(m_hExplorer, IDCANCEL)));
    }
}

LRESULT CALLBACK CVxOpenDlg::fnExplorerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CVxOpenDlg*>(::GetPropA(hwnd, kOwnerProp));
    if (!self)
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    const WNDPROC old = self->m_pfnOldProc;
    // The last message the window gets: the subclassing is undone and the handle forgotten before
    // the old procedure sees it.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        ::RemovePropA(hwnd, kOwnerProp);
        self->m_hExplorer = nullptr;
        return ::CallWindowProcA(old, hwnd, message, wParam, lParam);
    }
    // The old procedure runs first, so its own handling of the change is over before
    // OnFileNameChange asks for the path.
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
    // A typed plan that names no existing file is tried as plan.ZVX.
    if (!path.IsEmpty() && !IsExistingFile(path))
        path += ".ZVX";
    CzvxHeader header;
    const bool read = !path.IsEmpty() && IsExistingFile(path) && ReadDocumentHeader(path, header, FALSE, m_hWnd);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OPEN_INFO), read ? TRUE : FALSE);
    ::SetDlgItemTextA(m_hWnd, IDC_OPEN_SUBJECT, read ? static_cast<LPCSTR>(header.m_strFirst) : "");
    ::SetDlgItemTextA(m_hWnd, IDC_OPEN_DESCRIPTION, read ? static_cast<LPCSTR>(header.m_strSecond) : "");
    m_strShown = read ? path : CString();
    m_header = read ? header : CzvxHeader();
    if (!m_wndPreview.m_hWnd)
        return;
    // The buffer belongs to the member m_header, not to the local copy. A document without a
    // preview hides the window quietly; one that claims a preview which cannot be shown also
    // brings a message.
    CBuf* image = read && header.m_bPreview ? m_header.m_Preview.fnGetPreviewBuf() : nullptr;
    if (!read || !header.m_bPreview) {
        m_wndPreview.ShowWindow(SW_HIDE);
    } else if (!image || !VxShowPreviewOn(m_wndPreview, m_hWnd, IDC_OPEN_PREVIEW_AREA, *image)) {
        m_wndPreview.ShowWindow(SW_HIDE);
        VxMessageBoxId(IDS_NO_THUMBNAIL, MB_OK | MB_ICONEXCLAMATION, m_hExplorer);
    }
}

void CVxOpenDlg::fnOnBrowse() {
    char path[MAX_PATH] = "";
    const std::string pattern = VxFilterPattern(VxString(IDS_DOC_FILTER), static_cast<int>(m_ofn.nFilterIndex));
    // copy adds no terminator; the zero-filled array and the limit of one less than its size
    // provide it.
    pattern.copy(path, sizeof path - 1);
    if (zbBrowseFile(AfxGetInstanceHandle(), VxRcGetModule(), m_hExplorer, path, 0) > 0)
        ::SetDlgItemTextA(m_hExplorer, kFileNameField, Unquoted(path).c_str());
}

BOOL CVxOpenDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_OPEN_INFO:
            if (!m_strShown.IsEmpty()) {
                CZVXInfoDlg info(this);
                info.fnDoModal(&m_header, m_strShown);
            }
            return TRUE;
        case IDC_OPEN_BROWSE:
            fnOnBrowse();
            return TRUE;
        case IDC_OPEN_HELP:
            ShowHelpTopic(kOpenHelpTopic);
            return TRUE;
        default:
            break;
        }
    }
    return CFileDialog::OnCommand(wParam, lParam);
}
