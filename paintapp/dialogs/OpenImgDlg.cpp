// The open-image dialog.

#include "paintapp/dialogs/OpenImgDlg.h"

#include <algorithm>
#include <cstring>

#include "paintapp/dialogs/FrbDialog.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "platform/kernel/Memory.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/zcimg/ZcImg.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/User.h"
#include "platform/user/controls/ComboBox.h"

namespace {
// Lets the user pick an image file, see it before opening, and set the length and rate of the
// resulting clip. A name that is chosen or typed gets the extension of the current format and goes
// to fnPreview, which loads the file data into m_hFileData and fills the facts line. fnShowImage
// then reads a picture from that same handle, at once when a thumbnail is offered, otherwise on
// the button. m_nFormat links the filter list, the extension and the options button. OnFileNameOK
// checks everything again before m_dRate and m_nFrames are set for the caller.
enum : int {
    kOptions = 1863,
    kReadAnyway = 1870,
    kPlaceholder = 1888,
    kFacts = 1889,
    kFactsLabel = 1921,
    kRate = 1841
};

// Plain copies of the format information, so that callers hold no global memory block.
struct FormatFacts {
    std::string ext, desc;
    BOOL bOpenOptions = FALSE;
};

// A number of 0 or less, or a format without information, gives empty texts and no options. The
// block belongs to this function and is freed once the texts are copied.
FormatFacts FormatOf(int nFormat) {
    FormatFacts facts;
    if (HGLOBAL block = nFormat > 0 ? zfFileGetFormatInfo(nFormat) : nullptr) {
        const auto* info = static_cast<const ZFFORMATINFO*>(::GlobalLock(block));
        // The length is bounded by the array size because a text that fills its array may have no
        // terminator.
        facts.ext.assign(info->szExt, strnlen(info->szExt, sizeof info->szExt));
        facts.desc.assign(info->szDesc, strnlen(info->szDesc, sizeof info->szDesc));
        facts.bOpenOptions = info->bOpenOptions != 0;
        ::GlobalUnlock(block);
        ::GlobalFree(block);
    }
    return facts;
}

// Turns a colour type into the string number for the facts line. Only the exact single values
// match; a combination such as 2 + 4 gets the default text.
UINT ColourTypeString(DWORD type) {
    switch (type) {
    case 2:
        return 24018;
    case 4:
        return 24014;
    case 8:
        return 24015;
    case 16:
        return 24017;
    case 32:
        return 24016;
    case 64:
        return 24027;
    default:
        return 24019;
    }
}
} // namespace

IMPLEMENT_DYNAMIC(CFileOpenImgDlg, CFrbFileDlg)

std::string CFileOpenImgDlg::fnImageFilter() {
    // Format numbers start at 1, since 0 stands for all formats in m_nFormat.
    const int count = zfFileGetFileFmtNum();
    std::string all, entries;
    for (int n = 1; n <= count; ++n) {
        const FormatFacts f = FormatOf(n);
        if (f.ext.empty())
            continue;
        all += "*." + f.ext + ";";
        entries += f.ext + " (" + f.desc + ")|*." + f.ext + "|";
    }
    // One format "bmp" described as "Bitmap" gives: title|*.bmp;|bmp (Bitmap)|*.bmp|| where the
    // doubled bar ends the list.
    return FrbString(24013) + "|" + all + "|" + entries + "|";
}

// The handle must be valid, as the locked data is read without a check. The text holds the
// description, the colour type and the width and height, separated by commas.
std::string CFileOpenImgDlg::fnFacts(HGLOBAL hFileData) {
    const auto* data = static_cast<const ZFFILEDATA*>(::GlobalLock(hFileData));
    const FormatFacts f = FormatOf(static_cast<int>(data->dwFormat));
    std::string text =
        f.desc + ",  " + FrbString(ColourTypeString(data->image.dwDataType)) + ",  " +
        FrbFormat(24020, static_cast<int>(data->image.lWidth), static_cast<int>(data->image.lHeight));
    ::GlobalUnlock(hFileData);
    return text;
}

CFileOpenImgDlg::CFileOpenImgDlg(CWnd* pParent)
    : CFrbFileDlg(TRUE, nullptr, nullptr, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER,
                  fnImageFilter().c_str(), pParent) {
    SetTemplate(325, 325);
    m_nHelpId = 325;
    m_ofn.hInstance = Get_FBRC_InstanceHandle();
    // The format saved by the last successful OK. The clamp keeps a stored number usable when
    // fewer formats are present now.
    m_nFormat =
        std::clamp(FrbConfig().fnGetInt(FRB_SEC_TOOLS, "OpenImgFile_CurFormat", 0), 0, zfFileGetFileFmtNum());
    // Filter entries count from 1 and the first one is all formats, so format 0 selects entry 1.
    // OnTypeChange does the reverse.
    m_ofn.nFilterIndex = static_cast<DWORD>(m_nFormat + 1);
    // The structure keeps only a pointer, so the title text lives in a member as long as the
    // dialog does.
    m_strTitle = FrbString(26016);
    m_ofn.lpstrTitle = m_strTitle.c_str();
}

// The preview window and the file data of the last preview are owned here.
CFileOpenImgDlg::~CFileOpenImgDlg() {
    delete m_pPreview;
    if (m_hFileData)
        z32FileFreeFileData(m_hFileData);
}

// The options button needs one particular format that has open options; with all formats selected
// it stays off.
void CFileOpenImgDlg::fnEnableOptions() {
    ::EnableWindow(::GetDlgItem(m_hWnd, kOptions), m_nFormat > 0 && FormatOf(m_nFormat).bOpenOptions);
}

BOOL CFileOpenImgDlg::OnInitDialog() {
    CFrbFileDlg::OnInitDialog();
    m_strLastPreviewed.clear();
    // Nothing is chosen yet, so everything that depends on a file starts disabled. fnEnableOptions
    // comes afterwards because the loop also turns the options button off.
    for (int id : {int(kFactsLabel), int(kFacts), int(kReadAnyway), int(kPlaceholder), int(kOptions)})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
    fnEnableOptions();
    RECT rc{};
    // The placeholder control only marks the place in the template: its rectangle is handed to the
    // preview window and the control itself is hidden.
    const BOOL place = FrbItemClientRect(m_hWnd, kPlaceholder, &rc);
    if (place)
        ::ShowWindow(::GetDlgItem(m_hWnd, kPlaceholder), SW_HIDE);
    m_pPreview = new CFrameDisplay;
    if (!place || !m_pPreview->fnCreate(this, 1901, rc.left, rc.top, rc.right, rc.bottom)) {
        // Without a preview window the dialog cannot work, so the outer file dialog is ended;
        // m_hWnd is only the template page inside it.
        FrbShowMessage(m_hWnd, 1001, MB_OK | MB_ICONSTOP);
        ::EndDialog(fnExplorer(), IDCANCEL);
        return FALSE;
    }
    m_pPreview->ShowWindow(SW_HIDE);
    FrbFillRateCombo(m_hWnd, kRate, m_dRate);
    m_tcFrames.fnOnInitDialog(this, 1831, 3, 1981, 1881, 5, m_nFrames, m_dRate, 1, FrbMaxFrames());
    // Set last: filling the rate and length controls can send notifications, and OnCommand must
    // not act on them before both are ready.
    m_bInitialized = 1;
    return TRUE;
}

void CFileOpenImgDlg::OnInitDone() {
    HWND explorer = fnExplorer();
    z32MoveWindow(explorer, ::GetParent(explorer), 1);
    fnWatchNameBox();
}

// The extension is added, not exchanged: with format "bmp", "photo" becomes "photo.bmp" and
// "photo.gif" becomes "photo.gif.bmp". With all formats selected the path stays as typed.
std::string CFileOpenImgDlg::fnWithExtension(const std::string& path) const {
    if (m_nFormat == 0)
        return path;
    const std::string ext = FormatOf(m_nFormat).ext;
    return IsFileExtension(path.c_str(), ext.c_str()) ? path : path + "." + ext;
}

void CFileOpenImgDlg::fnNameTyped(const std::string& typed) {
    if (typed.empty())
        return;
    const std::string full = fnFullPath(typed);
    // The same path again does not reload the file.
    if (full == m_strLastPreviewed)
        return;
    m_strLastPreviewed = full;
    fnPreview(fnWithExtension(full));
}

// A selection in the list can be reported repeatedly; comparing with the last path avoids reading
// the file each time.
void CFileOpenImgDlg::OnFileNameChange() {
    const std::string path = fnWithExtension(static_cast<const char*>(GetPathName()));
    if (path != m_strLastPreviewed) {
        m_strLastPreviewed = path;
        fnPreview(path);
    }
}

void CFileOpenImgDlg::OnFolderChange() {
    ::SetDlgItemTextA(fnExplorer(), edt1, "");
}

void CFileOpenImgDlg::OnTypeChange() {
    // The lower limit covers a filter index of 0, which would otherwise give format -1.
    m_nFormat = std::max(0, fnCurrentFilter() - 1);
    fnEnableOptions();
}

// Puts the read button in the place of the picture. The caller passes TRUE when a full read can
// still be tried and FALSE when there is nothing to read.
void CFileOpenImgDlg::fnHidePreview(BOOL bEnableButton) {
    m_pPreview->fnSetDIB(nullptr);
    m_pPreview->ShowWindow(SW_HIDE);
    HWND button = ::GetDlgItem(m_hWnd, kReadAnyway);
    ::ShowWindow(button, SW_SHOW);
    ::EnableWindow(button, bEnableButton);
}

// Reads the picture from the current m_hFileData, as a thumbnail or in full, always as 24-bit.
void CFileOpenImgDlg::fnShowImage(BOOL bThumbnail) {
    if (!m_hFileData)
        return;
    IMGREADREQ request{};
    request.hData = m_hFileData;
    request.bThumbnail = bThumbnail;
    request.dwMode = IMG_READ_24BIT;
    HGLOBAL dib = nullptr;
    const int result = imgReadImage(&request, &dib);
    if (result == 1 && dib) {
        ::ShowWindow(::GetDlgItem(m_hWnd, kReadAnyway), SW_HIDE);
        // The preview takes the picture over, so it is freed here only on the failure path.
        m_pPreview->fnSetDIB(dib);
        m_pPreview->ShowWindow(SW_SHOW);
        m_pPreview->Invalidate();
    } else {
        if (dib)
            ::GlobalFree(dib);
        // A result of 0 just disables the button. Other failures, including 1 without a picture,
        // hide the preview and leave the button usable for another try.
        if (result == 0)
            ::EnableWindow(::GetDlgItem(m_hWnd, kReadAnyway), FALSE);
        else
            fnHidePreview(TRUE);
    }
    // A failed preview is no error for the user, so the recorded error is cleared before a later
    // message could show it.
    c32ResetDLLErrInfo();
}

void CFileOpenImgDlg::fnPreview(const std::string& path) {
    // A pattern such as "*.bmp" is a filter and not a file; the current preview stays.
    if (path.empty() || path.find_first_of("*?") != std::string::npos)
        return;
    // The old data must go before the handle is overwritten. On failure the handle becomes null,
    // which the destructor and fnShowImage both check.
    if (m_hFileData)
        z32FileFreeFileData(m_hFileData);
    m_hFileData = zfFileGetFileData(path.c_str(), nullptr);
    auto nothing = [&]() {
        fnHidePreview(FALSE);
        ::SetDlgItemTextA(m_hWnd, kFacts, "");
        ::EnableWindow(::GetDlgItem(m_hWnd, kFactsLabel), FALSE);
        ::EnableWindow(::GetDlgItem(m_hWnd, kFacts), FALSE);
        c32ResetDLLErrInfo();
    };
    if (!m_hFileData) {
        nothing();
        return;
    }
    auto* data = static_cast<ZFFILEDATA*>(::GlobalLock(m_hFileData));
    const BOOL thumbnail = data->bThumbnail != 0;
    LONG w = data->image.lWidth, h = data->image.lHeight;
    // When the image's own size is not known, the thumbnail's size stands in for it.
    if (!(w && h)) {
        w = data->thumb.lWidth;
        h = data->thumb.lHeight;
    }
    bool sized = w > 0 && h > 0;
    if (thumbnail && sized) {
        // The thumbnail is read at the size that fits the preview.
        RECT box;
        ::GetClientRect(m_pPreview->m_hWnd, &box);
        const int bw = std::max<int>(1, box.right - 4), bh = std::max<int>(1, box.bottom - 4);
        // The smaller ratio keeps the proportions, and 1.0 prevents enlarging. A 640 x 320 image
        // in a box of 160 x 120 gets the scale 0.25 and is read at 160 x 80.
        const double scale = std::min({double(bw) / w, double(bh) / h, 1.0});
        const LONG fw = std::max<LONG>(1, static_cast<LONG>(w * scale));
        const LONG fh = std::max<LONG>(1, static_cast<LONG>(h * scale));
        // -1 marks a thumbnail size left open. The fitted size is written into the locked block
        // itself, where the read in fnShowImage finds it through the same handle.
        if (data->thumb.lWidth == -1 || data->thumb.lHeight == -1) {
            data->thumb.lWidth = fw;
            data->thumb.lHeight = fh;
        }
    }
    ::GlobalUnlock(m_hFileData);
    if (!sized) {
        nothing();
        return;
    }
    // Without a thumbnail the full image is not read unasked; the user gets the enabled button
    // instead.
    if (thumbnail)
        fnShowImage(TRUE);
    else
        fnHidePreview(TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, kFactsLabel), TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, kFacts), TRUE);
    ::SetDlgItemTextA(m_hWnd, kFacts, fnFacts(m_hFileData).c_str());
}

std::string CFileOpenImgDlg::fnBrowsePattern() const {
    const int filter = fnCurrentFilter();
    // The first filter joins all image patterns; browsing uses "*.*" in its place.
    return filter == 1 ? std::string("*.*") : fnFilterPattern(filter);
}

void CFileOpenImgDlg::fnRateChanged() {
    double rate = 0;
    // A text that is not a valid rate yet, as during typing, leaves the old rate and length in
    // force.
    if (!FrbReadRate(m_hWnd, kRate, &rate, FALSE))
        return;
    if (rate != m_dRate) {
        const long maxFrames = FrbMaxFrames();
        // The length is converted from the old rate to the new one, so m_dRate may change only
        // after this.
        const long frames =
            FrbFramesAfterRateChange(std::max(1L, m_tcFrames.fnGetIndex()), m_dRate, rate, maxFrames);
        m_tcFrames.fnSetIndex(frames, rate, 1);
        m_tcFrames.m_lUpper = maxFrames;
    }
    m_dRate = rate;
}

BOOL CFileOpenImgDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kReadAnyway && code == BN_CLICKED) {
        fnShowImage(FALSE);
        return TRUE;
    }
    if (id == kOptions && code == BN_CLICKED) {
        zfFileShowDlgOpenOption(Get_FBRC_InstanceHandle(), fnExplorer(), m_nFormat, 2);
        return TRUE;
    }
    // When CBN_SELCHANGE arrives, the combo box has not yet put the choice into its edit field, so
    // the choice is taken first and the rate read after it.
    if (m_bInitialized && id == kRate && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) {
        if (code == CBN_SELCHANGE)
            FrbTakeRateChoice(m_hWnd, kRate);
        fnRateChanged();
    }
    if (m_bInitialized)
        m_tcFrames.fnOnCommand(wParam, lParam);
    return CFrbFileDlg::OnCommand(wParam, lParam);
}

LRESULT CFileOpenImgDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL && m_bInitialized &&
        m_tcFrames.fnOnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
        return 0;
    return CFrbFileDlg::WindowProc(message, wParam, lParam);
}

// TRUE keeps the dialog open.
BOOL CFileOpenImgDlg::OnFileNameOK() {
    if (!m_tcFrames.fnOnClose(1))
        return TRUE;
    std::string path = static_cast<const char*>(GetPathName());
    std::string name = static_cast<const char*>(GetFileName());
    if (path.empty())
        return TRUE;
    // The extension is added only after the empty test, or an empty name would turn into a bare
    // extension.
    path = fnWithExtension(path);
    name = fnWithExtension(name);
    if (!fnTakeResultPath(path, name))
        return TRUE;
    // The file is opened once as a trial and released again, so that an unreadable image is
    // reported while the dialog is still open.
    HGLOBAL data = zfFileGetFileData(path.c_str(), nullptr);
    if (!data) {
        zlShowErrMessage(fnExplorer());
        return TRUE;
    }
    z32FileFreeFileData(data);
    double rate = 0;
    if (!FrbReadRate(m_hWnd, kRate, &rate, TRUE))
        return TRUE;
    // Results and the remembered format are stored only after the last check, so a refused OK
    // changes none of them.
    m_dRate = rate;
    m_nFrames = static_cast<int>(m_tcFrames.fnGetIndex());
    FrbConfig().fnWriteInt(FRB_SEC_TOOLS, "OpenImgFile_CurFormat", m_nFormat);
    return FALSE;
}
