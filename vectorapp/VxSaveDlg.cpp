/*
 * Asks where and how to save a document and hands back the path, texts, preview and optional
 * library item. VxRunSaveDialog drives it: fnDoModal first renders the document into m_copy and
 * m_preview, then the dialog runs, and after OK the answers are copied out. m_copy has to live as
 * long as the dialog runs, because another preview frame is picked from it. OnFileNameOK is the
 * gate where the name is completed and overwriting is confirmed. Memory failures are recorded in
 * the suite's error state and shown through ShowLastError.
 */
#include "vectorapp/VxSaveDlg.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/windows/GalleryDialogs.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32brows/Z32Brows.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxFileDlgs.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSelectPreview.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/document/VxThumbnail.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"

namespace {

constexpr int kModuleSave = 16079;
constexpr int kFileNameField = 1152;
// The preview window's id: it lies over the preview box.
constexpr UINT kPreviewWindow = 1625;
constexpr UINT kSaveHelpTopic = 322;

CString Trimmed(CString s) {
    s.TrimLeft();
    s.TrimRight();
    return s;
}

// Keeps an error that a deeper call has already recorded, since that one is nearer to the cause.
// nPlace tells the calling places apart. A stale error would block the record, so fnDoModal and
// fnOnLibrary reset the state.
void RecordNoMemory(int nPlace) {
    if (!c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, kModuleSave, nPlace, 0);
}

} // namespace

// Splits the filter at its bars into texts and patterns and takes the pattern of the n-th pair,
// counted from 1. With Drawings|*.ZVX|All|*.*| and n 2 the index is 2 * 2 - 1 = 3, so the result
// is *.*. A number below 1 counts as 1, and a part without a closing bar is not stored.
std::string VxFilterPattern(const char* pszFilter, int n) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = pszFilter ? pszFilter : ""; *p; ++p) {
        if (*p == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += *p;
        }
    }
    const size_t at = static_cast<size_t>(std::max(n, 1)) * 2 - 1;
    return at < parts.size() ? parts[at] : std::string("*.*");
}

// The window gets a duplicate, so the caller's image stays its own. FALSE means an empty image or
// a failed duplicate, with the window hidden; an image of zero size also hides it but counts as
// success.
BOOL VxShowPreviewOn(CBufWndEx& wnd, HWND hParent, int nBoxId, const CBuf& image) {
    CBuf copy;
    if (!static_cast<HBUF32>(image) || !image.bufDupBuf(copy)) {
        wnd.ShowWindow(SW_HIDE);
        return FALSE;
    }
    int w = 0, h = 0, bytes = 0;
    buf32GetWHU(copy, &w, &h, &bytes);
    CRect box;
    ::GetWindowRect(::GetDlgItem(hParent, nBoxId), &box);
    ::ScreenToClient(hParent, reinterpret_cast<POINT*>(&box.left));
    ::ScreenToClient(hParent, reinterpret_cast<POINT*>(&box.right));
    // Centres the image: in a box 100 wide an image of 80 starts 10 to the right of the box's left
    // edge, and a larger image overhangs both sides equally.
    const int x = box.left + (box.Width() - w) / 2, y = box.top + (box.Height() - h) / 2;
    wnd.SetWindowPos(&CWnd::wndTop, x, y, w, h, SWP_NOACTIVATE);
    wnd.fnSetBuf(copy);
    wnd.ShowWindow(w > 0 && h > 0 ? SW_SHOW : SW_HIDE);
    return TRUE;
}

// When set, it takes the place of CSelectPreviewDlg in fnOnSelect and has to return IDOK and fill
// the buffer for the choice to count.
CVxSaveDlg::SelectPreviewFn CVxSaveDlg::s_fnSelectPreview;

CVxSaveDlg::CVxSaveDlg(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                       LPCSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                  lpszFilter, pParentWnd) {
    m_ofn.Flags &= ~static_cast<DWORD>(OFN_OVERWRITEPROMPT); // OnFileNameOK asks
    m_ofn.hInstance = VxRcGetModule();
    SetTemplate(0, IDD_VX_SAVE);
    m_wndPreview.fnSetHandCursor(FALSE);
}

CVxSaveDlg::~CVxSaveDlg() {
    // Null after fnDetachLibraryItem, so an item that was handed over is not deleted here.
    delete m_pLibItem;
    m_preview.bufFree();
    m_copy.fnDeleteAll();
}

// Works before the window exists too: the text is kept and OnInitDialog puts it into the control.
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

CZItem* CVxSaveDlg::fnDetachLibraryItem() {
    CZItem* item = m_pLibItem;
    m_pLibItem = nullptr;
    return item;
}

int CVxSaveDlg::fnGetPreviewBuf(CBuf& buf) const {
    // Emptied first, so that the caller is left with no old image when there is no preview or the
    // duplicate fails.
    buf.bufFree();
    return static_cast<HBUF32>(m_preview) && m_preview.bufDupBuf(buf) ? 1 : 0;
}

// Returns 1 with a picture in m_preview, or 0 with an error recorded. A rendering stopped at the
// progress bar still succeeds, with a white picture and m_bPreviewRendered off.
int CVxSaveDlg::fnPreparePreview() {
    const double scale = ThumbnailScale(m_pDoc->m_nFrameWidth, m_pDoc->m_nFrameHeight);
    const int count = m_pDoc->m_objs.fnGetObjNo();
    bool aborted = false;
    int ok = 0;
    {
        CWaitCursor wait;
        CVxStatusBar* bar = VxStatusBar();
        const bool progress = bar && bar->fnBeginProgress(VxString(IDS_CREATE_PREVIEW), std::max(count, 1), TRUE);
        ok = m_copy.fnRenderingPrepare(&m_pDoc->m_objs, CSized(scale, scale));
        if (ok && progress && !bar->fnStepProgress(count))
            aborted = true;
        if (progress)
            bar->fnEndProgress();
    }
    if (!ok) {
        RecordNoMemory(1);
        return 0;
    }
    m_preview.bufFree();
    if (aborted) {
        // No frame: the file stores a white preview.
        const BYTE white[3] = {255, 255, 255};
        HBUF32 image = nullptr;
        if (!buf32Alloc(&image, 24, 80, 60, 1, white)) {
            RecordNoMemory(2);
            return 0;
        }
        m_preview = image;
        // OnInitDone tests this flag, hides the Select button and creates no preview window.
        m_bPreviewRendered = FALSE;
        return 1;
    }
    if (!GetFrameBufThumb(m_copy, m_pDoc, static_cast<int>(m_pDoc->fnGetCurFrame()), m_pDoc->m_nFrameCount,
                          m_preview, 0)) {
        RecordNoMemory(3);
        return 0;
    }
    m_bPreviewRendered = TRUE;
    return 1;
}

// Returns -1 when the preview could not be made, 0 when the filter text is missing, else the
// dialog's answer. Without a document the preview is skipped.
INT_PTR CVxSaveDlg::fnDoModal(CVxDoc* pDoc) {
    m_pDoc = pDoc;
    CUIConfig& ui = VxUIConfig();
    m_bSaveToLib = ui.m_bEnableSaveToLib;
    m_strLibPath = ui.m_strHWLibPath;
    c32ResetDLLErrInfo();
    if (pDoc && !fnPreparePreview()) {
        ShowLastError();
        m_copy.fnDeleteAll();
        return -1;
    }
    const char* filter = VxString(IDS_DOC_FILTER);
    if (!filter || !*filter)
        return 0;
    m_ofn.lpstrFilter = VxFilterPairs(m_strFilter, filter);
    if (m_ofn.nFilterIndex == 0)
        m_ofn.nFilterIndex = 1;
    const INT_PTR answer = DoModal();
    ui.m_bEnableSaveToLib = m_bSaveToLib;
    CWaitCursor wait;
    m_copy.fnDeleteAll();
    return answer;
}

BOOL CVxSaveDlg::OnInitDialog() {
    CFileDialog::OnInitDialog();
    ::SetDlgItemTextA(m_hWnd, IDC_SAVE_SUBJECT, m_strSubject);
    ::SendDlgItemMessageA(m_hWnd, IDC_SAVE_DESCRIPTION, EM_LIMITTEXT, 256, 0);
    ::SetDlgItemTextA(m_hWnd, IDC_SAVE_DESCRIPTION, m_strDescription);
    ::CheckDlgButton(m_hWnd, IDC_SAVE_TO_LIBRARY, m_bSaveToLib ? BST_CHECKED : BST_UNCHECKED);
    // A folder that is no longer in the library is forgotten.
    m_strLibPath = GetValidFolderName(0, m_strLibPath);
    ::SetDlgItemTextA(m_hWnd, IDC_SAVE_LIBFOLDER, GetLibraryFolderName() + m_strLibPath);
    return TRUE;
}

void CVxSaveDlg::fnCancel() {
    // Posted, because fnCancel is called from OnInitDone, which must finish before the dialog
    // closes.
    if (m_hExplorer)
        ::PostMessageA(m_hExplorer, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(m_hExplorer, IDCANCEL)));
}

void CVxSaveDlg::OnInitDone() {
    m_hExplorer = ::GetParent(m_hWnd);
    VxCenterOnScreen(m_hExplorer);
    if (!m_bPreviewRendered) {
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_SAVE_SELECT), SW_HIDE);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SAVE_SELECT), FALSE);
        return;
    }
    VxBufWndCreate rec{FALSE, this, kPreviewWindow, VXCELL_PICTURE, 0, 0, 1, 1, 0};
    if (!m_wndPreview.fnCreate(rec)) {
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, kModuleSave, 4, 0);
        ShowLastError(m_hExplorer);
        fnCancel();
        return;
    }
    if (!fnShowPreview()) {
        ShowLastError(m_hExplorer);
        fnCancel();
    }
}

BOOL CVxSaveDlg::fnShowPreview() {
    // No window was created when no picture was rendered; that counts as success.
    if (!m_wndPreview.m_hWnd)
        return TRUE;
    if (VxShowPreviewOn(m_wndPreview, m_hWnd, IDC_SAVE_PREVIEW, m_preview))
        return TRUE;
    RecordNoMemory(5);
    return FALSE;
}

void CVxSaveDlg::fnOnLibrary() {
    CVxDoc* doc = m_pDoc ? m_pDoc : VxCurrentDoc();
    // The item is made once and kept, so a second visit to the library works on the same item.
    if (!m_pLibItem) {
        m_pLibItem = doc ? VxMakeDocLibraryItem(*doc, m_preview) : nullptr;
        if (!m_pLibItem) {
            RecordNoMemory(6);
            ShowLastError(m_hExplorer);
            return;
        }
    }
    char text[1024] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_SAVE_DESCRIPTION, text, sizeof text);
    m_pLibItem->GetDescription() = text;
    std::string remembered = static_cast<LPCSTR>(m_strLibPath);
    remembered.resize(std::max<size_t>(remembered.size(), MAX_PATH), '\0');
    CString chosen;
    // With the state reset, an answer of zero or less without a recorded error is a plain cancel
    // and stays silent.
    c32ResetDLLErrInfo();
    if (GetTargetPath(0, m_pLibItem, remembered.data(), chosen) <= 0) {
        if (c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            ShowLastError(m_hExplorer);
        return;
    }
    m_strLibPath = chosen;
    VxUIConfig().m_strHWLibPath = chosen;
    ::SetDlgItemTextA(m_hWnd, IDC_SAVE_LIBFOLDER, GetLibraryFolderName() + m_strLibPath);
    ::CheckDlgButton(m_hWnd, IDC_SAVE_TO_LIBRARY, BST_CHECKED);
    m_bSaveToLib = TRUE;
    ::SetDlgItemTextA(m_hWnd, IDC_SAVE_DESCRIPTION, m_pLibItem->GetDescription());
}

void CVxSaveDlg::fnOnSelect() {
    if (!m_bPreviewRendered || !m_pDoc)
        return;
    CBuf thumb;
    INT_PTR picked = IDCANCEL;
    if (s_fnSelectPreview) {
        picked = s_fnSelectPreview(this, m_pDoc, &m_copy, thumb);
    } else {
        CSelectPreviewDlg select(m_pDoc, &m_copy, TRUE, this);
        picked = select.DoModal();
        if (picked == IDOK)
            thumb = select.fnDetachImage();
    }
    if (picked != IDOK || !static_cast<HBUF32>(thumb)) {
        thumb.bufFree();
        return;
    }
    m_preview.bufFree();
    m_preview = thumb;
    if (m_pLibItem) {
        // The item is made again from the new picture; what the user gave it
        // stays.
        CZItem* item = VxMakeDocLibraryItem(*m_pDoc, m_preview);
        // The new item is complete before the old one is deleted; when it cannot be made, the old
        // one stays in use.
        if (!item) {
            ShowLastError(m_hExplorer);
        } else {
            item->GetItemName() = m_pLibItem->GetItemName();
            item->GetFileName() = m_pLibItem->GetFileName();
            item->GetDescription() = m_pLibItem->GetDescription();
            delete m_pLibItem;
            m_pLibItem = item;
        }
    }
    if (!fnShowPreview())
        ShowLastError(m_hExplorer);
}

void CVxSaveDlg::fnOnBrowse() {
    std::vector<char> path(ZB_SAVEPATH_SIZE, '\0');
    const std::string pattern = VxFilterPattern(VxString(IDS_DOC_FILTER), static_cast<int>(m_ofn.nFilterIndex));
    // The buffer carries the pattern in and the chosen path out; copy writes no terminator, which
    // the zero fill supplies.
    pattern.copy(path.data(), path.size() - 1);
    if (zbSaveFileName(AfxGetInstanceHandle(), m_hExplorer, path.data(), IDD_VX_SAVE) > 0)
        ::SetDlgItemTextA(m_hExplorer, kFileNameField, path.data());
}

BOOL CVxSaveDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_SAVE_TO_LIBRARY:
            m_bSaveToLib = ::IsDlgButtonChecked(m_hWnd, IDC_SAVE_TO_LIBRARY) == BST_CHECKED;
            return TRUE;
        case IDC_SAVE_LIBRARY:
            fnOnLibrary();
            return TRUE;
        case IDC_SAVE_SELECT:
            fnOnSelect();
            return TRUE;
        case IDC_SAVE_BROWSE:
            fnOnBrowse();
            return TRUE;
        case IDC_SAVE_HELP:
            ShowHelpTopic(kSaveHelpTopic);
            return TRUE;
        default:
            break;
        }
    }
    return CFileDialog::OnCommand(wParam, lParam);
}

// TRUE keeps the dialog open and FALSE accepts the name. The texts are read first, while the
// controls still exist.
BOOL CVxSaveDlg::OnFileNameOK() {
    char text[1024] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_SAVE_SUBJECT, text, sizeof text);
    m_strSubject = text;
    ::GetDlgItemTextA(m_hWnd, IDC_SAVE_DESCRIPTION, text, sizeof text);
    m_strDescription = text;
    HWND dlg = ::GetParent(m_hWnd);
    CString path = Trimmed(GetPathName());
    const int slash = path.ReverseFind('/');
    // From /docs/ nothing is left after the slash, so the name counts as missing; /docs/plan
    // leaves plan.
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
        // With the first filter, plan becomes plan.ZVX and plan.zvx stays, as case is ignored. The
        // length test comes first, since a shorter name would put the comparison before the start
        // of the string.
        const int len = path.GetLength();
        if (len < 4 || ::strcasecmp(static_cast<LPCSTR>(path) + len - 4, ".ZVX") != 0)
            path += ".ZVX";
    }
    if (CFileDialog::OnFileNameOK())
        return TRUE;
    // Written before the overwrite question, so it holds a path even when the answer is No; it
    // counts only after IDOK.
    m_strSavePath = path;
    if (!IsExistingFile(path))
        return FALSE;
    if (IsOpenInOtherDoc(path, static_cast<CDocument*>(m_pDoc), TRUE, dlg) || IsReadOnlyFile(path, TRUE, dlg))
        return TRUE;
    CString question;
    question.Format(VxString(IDS_FILE_EXISTS), static_cast<LPCSTR>(path));
    char title[256] = "";
    ::GetWindowTextA(dlg, title, sizeof title);
    return ::MessageBoxA(dlg, question, title, MB_YESNO | MB_ICONEXCLAMATION) == IDYES ? FALSE : TRUE;
}

INT_PTR VxRunSaveDialog(CVxDoc* pDoc, VxSaveAnswer& answer) {
    const CString start = pDoc && !pDoc->GetPathName().IsEmpty() ? pDoc->GetPathName()
                          : pDoc                                 ? pDoc->GetTitle()
                                                                 : CString();
    CVxSaveDlg dialog(FALSE, nullptr, start, OFN_HIDEREADONLY, nullptr, AfxGetMainWnd());
    dialog.fnSetSubject(answer.subject);
    dialog.fnSetDescription(answer.description);
    const INT_PTR result = dialog.fnDoModal(pDoc);
    // Without IDOK the caller's answer stays untouched.
    if (result != IDOK)
        return result;
    answer.path = dialog.fnGetSavePath();
    answer.subject = dialog.fnGetSubject();
    answer.description = dialog.fnGetDescription();
    answer.bToLibrary = dialog.fnIsSaveToLibrary();
    answer.libraryFolder = dialog.fnGetLibraryFolder();
    // The preview is a duplicate and outlives the dialog; the library item changes owner and is
    // null when none was made.
    dialog.fnGetPreviewBuf(answer.preview);
    answer.pLibraryItem = dialog.fnDetachLibraryItem();
    return result;
}
