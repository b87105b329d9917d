// The "Create Image File" dialog and the production-library item of the
// written file.

#include "files/imagefiles/CreateImageDlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <sys/stat.h>

#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryTypes.h"
#include "gallery/windows/GalleryDialogs.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Paths.h"
#include "platform/mfc/AfxModuleState.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32brows/Z32Brows.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Window.h"

namespace {

using imgfiles::BackupPath;
using imgfiles::FileExists;
using imgfiles::KindOf;

constexpr int kModule = 19462;
constexpr int kFunctionDialog = 2;
constexpr const char* kProfileSection = "UI";
constexpr const char* kProfileEntry = "Img_SaveLib";
constexpr int kOptionsHelp = 1008;

// What carries over from one dialog to the next: the filter (and with it
// the format) and the position in the data-type list.
int g_filterIndex = 1;
int g_typePosition = 0;

CString Text(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// The host program's application object: the profile value is the
// program's, not this library's.
CWinApp* HostApp() {
    AFX_MODULE_STATE* state = AfxGetAppModuleState();
    return state ? state->m_pCurrentWinApp : nullptr;
}

bool ReadFormat(int number, ZFFORMATINFO& out) {
    HGLOBAL h = zfFileGetFormatInfo(number);
    if (!h)
        return false;
    auto* info = static_cast<ZFFORMATINFO*>(GlobalLock(h));
    if (info)
        out = *info;
    GlobalUnlock(h);
    GlobalFree(h);
    return info != nullptr;
}

std::string ShortName(const ZFFORMATINFO& f) {
    return std::string(f.szExt, strnlen(f.szExt, sizeof f.szExt));
}

std::string FileNamePart(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void DeletePreparedItem(LPIMGHOST host) {
    delete static_cast<CZItem*>(host->pItem);
    host->pItem = nullptr;
}

} // namespace

LRESULT CCreateImgParentWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = CWnd::WindowProc(message, wParam, lParam);
    // A command about one of the panel's controls that the dialog itself
    // left unanswered is the panel's.
    if (message == WM_COMMAND && result == 0 && m_hPanel && ::IsWindow(m_hPanel) &&
        ::GetDlgItem(m_hPanel, LOWORD(wParam)))
        return ::SendMessage(m_hPanel, WM_COMMAND, wParam, lParam);
    return result;
}

IMPLEMENT_DYNAMIC(CFileCreateImgDlg, CFileDialog)

CFileCreateImgDlg::CFileCreateImgDlg(HGLOBAL hData, LPIMGHOST pHost, CWnd* pParentWnd)
    : CFileDialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, nullptr, pParentWnd),
      m_hData(hData), m_pHost(pHost), m_pfnCallback(pHost ? pHost->pfnCallback : nullptr) {
    SetTemplate(0, IDD_CREATE_IMAGE);
    m_ofn.Flags &= ~static_cast<DWORD>(OFN_ENABLESIZING);
    if (auto* d = static_cast<IMGDATA*>(GlobalLock(hData))) {
        m_nWidth = d->image.lWidth;
        m_nHeight = d->image.lHeight;
        m_nResolution = static_cast<int>(d->image.dwYRes);
        m_nBits = static_cast<int>(d->image.dwBits);
        GlobalUnlock(hData);
    }
    // One filter entry for each format that writes 8, 16 or 24 bits. The
    // first format that cannot be read leaves the dialog without filter.
    std::string filter;
    const int count = zfFileGetFileFmtNum();
    for (int n = 1; n <= count; ++n) {
        ZFFORMATINFO f{};
        if (!ReadFormat(n, f)) {
            m_formats.clear();
            filter.clear();
            break;
        }
        if (!(f.wSaveMask & (ZF_MASK_INDEX8 | ZF_MASK_RGB16 | ZF_MASK_RGB24)))
            continue;
        m_formats.push_back(n);
        const std::string name = ShortName(f);
        filter += name + " (" + std::string(f.szDesc, strnlen(f.szDesc, sizeof f.szDesc)) + ")|*." + name + "|";
    }
    if (!m_formats.empty()) {
        filter += "|";
        m_strFilter = filter.c_str();
        const int n = m_strFilter.GetLength();
        LPSTR p = m_strFilter.GetBuffer(n + 1);
        for (int i = 0; i < n; ++i)
            if (p[i] == '|')
                p[i] = '\0';
        m_ofn.lpstrFilter = p;
        if (g_filterIndex < 1 || g_filterIndex > static_cast<int>(m_formats.size()))
            g_filterIndex = 1;
        m_ofn.nFilterIndex = static_cast<DWORD>(g_filterIndex);
        m_nFormat = m_formats[static_cast<size_t>(g_filterIndex - 1)];
        m_strTitle = Text(IDS_IMG_TITLE);
        m_ofn.lpstrTitle = m_strTitle;
    }
}

CFileCreateImgDlg::~CFileCreateImgDlg() = default;

HWND CFileCreateImgDlg::Explorer() const {
    HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    return parent ? parent : m_hWnd;
}

void CFileCreateImgDlg::OnInitDone() {
    HWND explorer = Explorer();
    if (!explorer || explorer == m_hWnd)
        return;
    CWnd::FromHandle(explorer)->CenterWindow();
    m_parent.m_hPanel = m_hWnd;
    m_parent.SubclassWindow(explorer);
}

BOOL CFileCreateImgDlg::OnInitDialog() {
    CFileDialog::OnInitDialog();
    SetDlgItemInt(IDC_IMG_WIDTH, static_cast<UINT>(m_nWidth), FALSE);
    SetDlgItemInt(IDC_IMG_HEIGHT, static_cast<UINT>(m_nHeight), FALSE);
    SetDlgItemInt(IDC_IMG_RESOLUTION, static_cast<UINT>(m_nResolution / 10000 ? m_nResolution / 10000 : m_nResolution),
                  FALSE);
    // Sizes up to 2048 take four digits.
    SendDlgItemMessage(IDC_IMG_WIDTH, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessage(IDC_IMG_HEIGHT, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessage(IDC_IMG_RESOLUTION, EM_LIMITTEXT, 4, 0);
    CheckDlgButton(IDC_IMG_SAVELIB, m_bSaveToLibrary ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_IMG_ALPHA, m_pHost && m_pHost->bSaveAlpha ? BST_CHECKED : BST_UNCHECKED);
    GetDlgItem(IDC_IMG_ALPHA)->EnableWindow(FALSE);
    if (m_pHost && m_pHost->szFolder[0] != '\\')
        m_pHost->szFolder[0] = '\0';
    ShowFolder();
    FillDataTypes();
    HWND types = ::GetDlgItem(m_hWnd, IDC_IMG_DATATYPE);
    const int count = static_cast<int>(::SendMessage(types, CB_GETCOUNT, 0, 0));
    ::SendMessage(types, CB_SETCURSEL, g_typePosition < count ? g_typePosition : 0, 0);
    UpdateButtons();
    return TRUE;
}

void CFileCreateImgDlg::ShowFolder() {
    CString text = GetLibraryFolderName();
    if (m_pHost)
        text += m_pHost->szFolder;
    SetDlgItemText(IDC_IMG_FOLDER, text);
}

// The depths the current format writes; the item data is the depth, plus
// one when the format keeps an alpha channel at that depth.
void CFileCreateImgDlg::FillDataTypes() {
    HWND types = ::GetDlgItem(m_hWnd, IDC_IMG_DATATYPE);
    ::SendMessage(types, CB_RESETCONTENT, 0, 0);
    ZFFORMATINFO f{};
    if (!m_nFormat || !ReadFormat(m_nFormat, f))
        return;
    const struct {
        WORD mask;
        int bits;
        UINT text;
    } depths[] = {{ZF_MASK_INDEX8, 8, IDS_IMG_TYPE8}, {ZF_MASK_RGB16, 16, IDS_IMG_TYPE16},
                  {ZF_MASK_RGB24, 24, IDS_IMG_TYPE24}};
    for (const auto& d : depths) {
        if (!(f.wSaveMask & d.mask))
            continue;
        const int at = static_cast<int>(
            ::SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(Text(d.text)))));
        const bool alpha = f.bAlpha && (f.wAlphaMask & d.mask);
        ::SendMessage(types, CB_SETITEMDATA, at, d.bits + (alpha ? 1 : 0));
    }
}

void CFileCreateImgDlg::UpdateButtons() {
    ZFFORMATINFO f{};
    const bool known = m_nFormat && ReadFormat(m_nFormat, f);
    GetDlgItem(IDC_IMG_OPTIONS)->EnableWindow(known && f.bSaveOptions);
    HWND types = ::GetDlgItem(m_hWnd, IDC_IMG_DATATYPE);
    const int sel = static_cast<int>(::SendMessage(types, CB_GETCURSEL, 0, 0));
    const LRESULT data = sel >= 0 ? ::SendMessage(types, CB_GETITEMDATA, sel, 0) : 0;
    GetDlgItem(IDC_IMG_ALPHA)->EnableWindow(data > 0 && (data & 1));
}

void CFileCreateImgDlg::OnTypeChange() {
    const int index = static_cast<int>(m_ofn.nFilterIndex);
    HWND combo = ::GetDlgItem(Explorer(), cmb1);
    const int sel = combo ? static_cast<int>(::SendMessage(combo, CB_GETCURSEL, 0, 0)) + 1 : index;
    if (sel >= 1 && sel <= static_cast<int>(m_formats.size())) {
        m_ofn.nFilterIndex = static_cast<DWORD>(sel);
        m_nFormat = m_formats[static_cast<size_t>(sel - 1)];
    }
    FillDataTypes();
    ::SendDlgItemMessage(m_hWnd, IDC_IMG_DATATYPE, CB_SETCURSEL, 0, 0);
    UpdateButtons();
}

void CFileCreateImgDlg::OnFileNameChange() {}

LRESULT CFileCreateImgDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY)
        m_bSaveToLibrary = ::IsDlgButtonChecked(m_hWnd, IDC_IMG_SAVELIB) == BST_CHECKED;
    return CFileDialog::WindowProc(message, wParam, lParam);
}

BOOL CFileCreateImgDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case IDC_IMG_DATATYPE:
        if (code == CBN_SELCHANGE)
            UpdateButtons();
        return TRUE;
    case IDC_IMG_OPTIONS:
        if (code == BN_CLICKED)
            OnOptions();
        return TRUE;
    case IDC_IMG_BROWSE:
        if (code == BN_CLICKED)
            OnBrowse();
        return TRUE;
    case IDC_IMG_LIBRARY:
        if (code == BN_CLICKED)
            OnLibrary();
        return TRUE;
    case IDC_IMG_HELP:
        if (code == BN_CLICKED && m_pfnCallback)
            m_pfnCallback(IMG_CB_HELP, m_pHost);
        return TRUE;
    default:
        return CFileDialog::OnCommand(wParam, lParam);
    }
}

void CFileCreateImgDlg::OnOptions() {
    ZFFORMATINFO f{};
    if (!m_nFormat || !ReadFormat(m_nFormat, f))
        return;
    auto* d = static_cast<IMGDATA*>(GlobalLock(m_hData));
    if (!d)
        return;
    HWND types = ::GetDlgItem(m_hWnd, IDC_IMG_DATATYPE);
    const int sel = static_cast<int>(::SendMessage(types, CB_GETCURSEL, 0, 0));
    if (sel >= 0)
        m_nBits = static_cast<int>(::SendMessage(types, CB_GETITEMDATA, sel, 0) & ~1);
    d->dwFormat = static_cast<DWORD>(m_nFormat);
    d->image.dwBits = static_cast<DWORD>(m_nBits);
    d->image.dwDataType = static_cast<DWORD>(KindOf(m_nBits));
    d->thumb.dwBits = d->image.dwBits;
    d->thumb.dwDataType = d->image.dwDataType;
    // A GIF file's options need the picture's palette.
    const bool gif = strcasecmp(ShortName(f).c_str(), "GIF") == 0;
    if (!d->image.hPalette && gif && m_pfnCallback) {
        m_pHost->hSlot = nullptr;
        m_pfnCallback(IMG_CB_PALETTE, m_pHost);
        d->image.hPalette = static_cast<HPALETTE>(m_pHost->hSlot);
        m_pHost->hSlot = nullptr;
    }
    GlobalUnlock(m_hData);
    zfFileShowDlgSaveOption(AfxGetResourceHandle(), Explorer(), m_hData, kOptionsHelp);
}

void CFileCreateImgDlg::OnBrowse() {
    HGLOBAL chosen = zbBrowseFolder(Explorer(), nullptr);
    if (!chosen)
        return;
    const char* folder = static_cast<const char*>(GlobalLock(chosen));
    // The browser answers in drive-letter form.
    std::string path = folder ? kn::MapStoredPath(folder) : "";
    GlobalUnlock(chosen);
    GlobalFree(chosen);
    if (path.empty())
        return;
    // The folder with the current filter's pattern: OK then moves there and
    // lists what the format has written.
    ZFFORMATINFO f{};
    if (m_nFormat && ReadFormat(m_nFormat, f)) {
        if (path.back() != '/')
            path += '/';
        path += "*." + ShortName(f);
    }
    ::SetDlgItemText(Explorer(), edt1, path.c_str());
}

void CFileCreateImgDlg::OnLibrary() {
    if (PrepareLibraryItem(TRUE) && m_pHost->nThumbSize == 1 && !IsDlgButtonChecked(IDC_IMG_SAVELIB))
        CheckDlgButton(IDC_IMG_SAVELIB, BST_CHECKED);
    ShowFolder();
}

int CFileCreateImgDlg::PrepareLibraryItem(BOOL bAsk) {
    LPIMGHOST host = m_pHost;
    if (!host)
        return 0;
    if (!bAsk && host->pItem)
        return 1;
    DeletePreparedItem(host);
    host->hSlot = nullptr;
    host->nThumbSize = 0;
    const int made = m_pfnCallback ? m_pfnCallback(IMG_CB_THUMBNAIL, host) : 0;
    HGLOBAL thumb = static_cast<HGLOBAL>(host->hSlot);
    host->hSlot = nullptr;
    const int size = host->nThumbSize;
    BYTE* cache = nullptr;
    if (made && thumb && size > 0 && static_cast<SIZE_T>(size) <= GlobalSize(thumb)) {
        if (const void* bits = GlobalLock(thumb)) {
            cache = static_cast<BYTE*>(std::malloc(static_cast<size_t>(size)));
            if (cache)
                std::memcpy(cache, bits, static_cast<size_t>(size));
            GlobalUnlock(thumb);
        }
    }
    // The item takes the thumbnail: the host's block is not used again.
    if (thumb)
        GlobalFree(thumb);
    if (!cache) {
        host->bAddToLibrary = 0;
        return 0;
    }
    auto* item = new CZItem(m_strItemName.IsEmpty() ? CString("&f") : m_strItemName);
    item->SetItemType(HW_ITEMTYPE_FILEPATH);
    item->ChangeCache(cache, static_cast<UINT>(size));
    host->pItem = item;
    if (!bAsk) {
        host->bAddToLibrary = 1;
        host->nThumbSize = 0;
        return 1;
    }
    CString folder;
    const CString oldName = m_strItemName;
    if (GetTargetPath(0, item, host->szFolder, folder)) {
        std::snprintf(host->szFolder, sizeof host->szFolder, "%s", static_cast<LPCSTR>(folder));
        if (item->GetItemName().GetLength() >= 260) {
            zlShowMessageText(Explorer(), MB_OK | MB_ICONEXCLAMATION, Text(IDS_IMG_NAMELONG));
            item->GetItemName() = oldName.IsEmpty() ? CString("&f") : oldName;
            host->bAddToLibrary = 0;
            return 0;
        }
        m_strItemName = item->GetItemName() == "&f" ? CString() : item->GetItemName();
        host->nThumbSize = 1;
    } else {
        host->bAddToLibrary = 1;
        host->nThumbSize = 0;
    }
    return 1;
}

BOOL CFileCreateImgDlg::OnFileNameOK() {
    CWaitCursor wait;
    HWND owner = Explorer();
    ZFFORMATINFO f{};
    if (!m_nFormat || !ReadFormat(m_nFormat, f))
        return TRUE;
    std::string path = static_cast<LPCSTR>(GetPathName());
    std::string name = FileNamePart(path);
    // 1. The format's extension.
    const std::string shortName = ShortName(f);
    const size_t dot = path.find_last_of('.');
    std::string ext = dot == std::string::npos || path.size() < 5 ? std::string() : path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (ext != shortName) {
        path += "." + shortName;
        name += "." + shortName;
    }
    // 2. Lengths.
    if (name.size() >= 256) {
        c32SetDLLErrInfo(nullptr, 4015, 2, kModule, kFunctionDialog, 1);
        zlShowErrMessage(owner);
        return TRUE;
    }
    if (path.size() >= 260) {
        zlShowMessageText(owner, MB_OK | MB_ICONEXCLAMATION, Text(IDS_IMG_PATHLONG));
        return TRUE;
    }
    // 3. A file there must be free for writing, and may be replaced.
    if (FileExists(path)) {
        HANDLE probe = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            zlSetDLLErrInfo(path.c_str(), 4022, 2, kModule, kFunctionDialog, 2);
            zlShowErrMessage(owner);
            return TRUE;
        }
        CloseHandle(probe);
        char question[600];
        std::snprintf(question, sizeof question, static_cast<LPCSTR>(Text(IDS_IMG_REPLACE)), path.c_str());
        if (zlShowMessageText(owner, MB_YESNO | MB_ICONQUESTION, question) != IDYES)
            return TRUE;
    }
    // 4. Size and resolution.
    int width = 0, height = 0, resolution = 0;
    if (!zlGetDlgItemInt(m_hWnd, IDC_IMG_WIDTH, &width, 30, 2048, TRUE, TRUE) ||
        !zlGetDlgItemInt(m_hWnd, IDC_IMG_HEIGHT, &height, 30, 2048, TRUE, TRUE) ||
        !zlGetDlgItemInt(m_hWnd, IDC_IMG_RESOLUTION, &resolution, 1, 480, TRUE, TRUE))
        return TRUE;
    if (width != m_nWidth || height != m_nHeight)
        m_bSizeChanged = TRUE;
    m_nWidth = width;
    m_nHeight = height;
    m_nResolution = resolution;
    // 5. Depth.
    HWND types = ::GetDlgItem(m_hWnd, IDC_IMG_DATATYPE);
    const int sel = static_cast<int>(::SendMessage(types, CB_GETCURSEL, 0, 0));
    if (sel < 0)
        return TRUE;
    const LRESULT data = ::SendMessage(types, CB_GETITEMDATA, sel, 0);
    m_nBits = static_cast<int>(data & ~1);
    if (m_pHost)
        m_pHost->bConvert = 1;
    // 6. The library.
    m_bSaveToLibrary = IsDlgButtonChecked(IDC_IMG_SAVELIB) == BST_CHECKED;
    if (m_pHost) {
        m_pHost->bAddToLibrary = m_bSaveToLibrary;
        if (m_bSaveToLibrary) {
            if (m_strItemName.IsEmpty())
                m_strItemName = FileNamePart(path).c_str();
            PrepareLibraryItem(FALSE);
        }
        // 7.
        m_pHost->bResize = m_bSizeChanged;
        m_pHost->bSaveAlpha = f.bAlpha && IsDlgButtonChecked(IDC_IMG_ALPHA) == BST_CHECKED;
    }
    // 8.
    g_filterIndex = static_cast<int>(m_ofn.nFilterIndex);
    g_typePosition = sel;
    m_strPath = path.c_str();
    return FALSE;
}

int imgShowCreatDlg(HGLOBAL hData, LPIMGHOST pHost) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!hData || !pHost)
        return 0;
    CWinApp* app = HostApp();
    CFileCreateImgDlg dlg(hData, pHost, CWnd::FromHandle(::GetActiveWindow()));
    dlg.m_bSaveToLibrary = app ? app->GetProfileInt(kProfileSection, kProfileEntry, 0) != 0 : FALSE;
    const INT_PTR result = dlg.DoModal();
    if (app)
        app->WriteProfileInt(kProfileSection, kProfileEntry, dlg.m_bSaveToLibrary ? 1 : 0);
    if (result != IDOK || dlg.m_strPath.IsEmpty()) {
        pHost->bAddToLibrary = 0;
        return 0;
    }
    const std::string path = static_cast<LPCSTR>(dlg.m_strPath);
    // A file there becomes the backup until the new one is written.
    if (FileExists(path)) {
        const std::string backup = BackupPath(path);
        if (FileExists(backup))
            DeleteFile(backup.c_str());
        MoveFile(path.c_str(), backup.c_str());
    }
    auto* d = static_cast<IMGDATA*>(GlobalLock(hData));
    if (!d)
        return 0;
    std::snprintf(d->szPath, sizeof d->szPath, "%s", path.c_str());
    d->dwFormat = static_cast<DWORD>(dlg.m_nFormat);
    d->image.lWidth = dlg.m_nWidth;
    d->image.lHeight = dlg.m_nHeight;
    d->image.dwXRes = d->image.dwYRes = static_cast<DWORD>(dlg.m_nResolution) * 10000u;
    d->image.dwBits = static_cast<DWORD>(dlg.m_nBits);
    d->image.dwDataType = static_cast<DWORD>(KindOf(dlg.m_nBits));
    d->thumb.dwBits = d->image.dwBits;
    d->thumb.dwDataType = d->image.dwDataType;
    GlobalUnlock(hData);
    return 1;
}

namespace imgfiles {

int AddFileToLibrary(LPIMGHOST pHost, const std::string& path) {
    auto* item = static_cast<CZItem*>(pHost->pItem);
    pHost->pItem = nullptr;
    if (!item)
        return 0;
    item->GetFileName() = path.c_str();
    if (item->GetItemName().IsEmpty() || item->GetItemName() == "&f")
        item->GetItemName() = FileNamePart(path).c_str();
    CZItem* items[1] = {item};
    // The library destroys the items it cannot place.
    return AddItemsToLibrary2(items, 1, pHost->szFolder);
}

void DeleteItem(LPIMGHOST pHost) {
    DeletePreparedItem(pHost);
}

void ResetChoices() {
    g_filterIndex = 1;
    g_typePosition = 0;
}

} // namespace imgfiles
