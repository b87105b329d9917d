/*
 * Lets the user pick a document background: a plain colour, a video or an image. fnRun copies the
 * current settings into m_bg, and the handlers edit that copy as the user works. The colour lives
 * in three places, m_bg, the number fields and the colour box, and a change in the fields or the
 * box is carried to the other two, with m_initialising keeping the fields from answering the
 * dialog's own writes. OnOK checks just the chosen kind before it closes the dialog. The file
 * choosers are replaceable functions, so the handlers can run without a real file dialog.
 */
#include "vectorapp/view/BackgroundDlg.h"

#include <string>

#include "platform/mfc/AfxDlgs.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/Help.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/OpenDialog.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxVideoPreview.h"
#include "vectorapp/resources/VxPreviewRes.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/view/VxUndo.h"

#include <sys/stat.h>

namespace {
// The three kind buttons and the three colour fields must keep consecutive ids: the message map
// handles them as ranges, and a kind is its button's id less IDC_BG_COLOUR, so 1502 gives 1.
enum {
    IDC_BG_COLOUR = 1501,
    IDC_BG_VIDEO = 1502,
    IDC_BG_IMAGE = 1503,
    IDC_BG_FIT = 1521,
    IDC_BG_CENTRE = 1522,
    IDC_BG_RED = 1541,
    IDC_BG_GREEN = 1542,
    IDC_BG_BLUE = 1543,
    IDC_BG_VIDEO_PATH = 1544,
    IDC_BG_IMAGE_PATH = 1545,
    IDC_BG_SELECT_VIDEO = 1601,
    IDC_BG_SELECT_IMAGE = 1602,
    IDC_BG_BOX = 1621,
};

// A directory or other non-regular file counts as missing, as does an empty path.
bool FileExists(const CString& path) {
    struct stat st;
    return !path.IsEmpty() && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

BEGIN_MESSAGE_MAP(CBackgroundDlg, CzDialog)
ON_COMMAND_RANGE(IDC_BG_COLOUR, IDC_BG_IMAGE, OnKind)
ON_COMMAND(IDC_BG_FIT, OnFit)
ON_CONTROL_RANGE(EN_CHANGE, IDC_BG_RED, IDC_BG_BLUE, OnColourEdit)
ON_COMMAND(IDC_BG_SELECT_VIDEO, OnSelectVideo)
ON_COMMAND(IDC_BG_SELECT_IMAGE, OnSelectImage)
ON_MESSAGE(ZFC_COMMNOTIFY, OnBoxNotify)
END_MESSAGE_MAP()

CBackgroundDlg::CBackgroundDlg(CWnd* pParent) : CzDialog(IDD_VX_BACKGROUND, pParent) {}

// Handlers write to m_bg before OK is pressed, so a cancelled run can leave it changed; use it
// only when IDOK comes back.
INT_PTR CBackgroundDlg::fnRun(const CVxBackground& bg) {
    m_bg = bg;
    return DoModal();
}

int CBackgroundDlg::HelpProc(HWND hwnd, int nRequest) {
    std::string file = AfxGetApp() && AfxGetApp()->m_pszHelpFilePath ? AfxGetApp()->m_pszHelpFilePath : "";
    file += ">d";
    if (nRequest == 51)
        return z32MyWinHelp(hwnd, file.c_str(), 1, 352);
    if (nRequest == 54)
        return z32MyWinHelp(hwnd, file.c_str(), 2, 0);
    return 0;
}

// Returns a reference to a static, so a chooser assigned through it stays in place for later
// dialogs. A chooser returns 1 when a file was picked, and path and startFrame also carry the
// current choice in.
std::function<int(HWND, CString&, int&)>& CBackgroundDlg::VideoChooser() {
    static std::function<int(HWND, CString&, int&)> chooser = [](HWND owner, CString& path, int& startFrame) {
        // The video library's open dialog with the frame preview below it.
        VIOFILEINFO info{};
        info.dwSize = sizeof info;
        const CString title = VxString(IDS_OPEN);
        ZVFILEDLG request{};
        request.dwKind = 5;
        request.pszTitle = title;
        request.hInstance = VxRcGetModule();
        request.lpTemplate = MAKEINTRESOURCEA(IDD_VX_VIDEO_OPEN);
        request.pRecord = &info;
        request.pfnHook = CVideoFilePreview::VideoOpenHookProc;
        request.pfnCallback = [](HWND dialog, void*, int nRequest, INT_PTR*) {
            return HelpProc(dialog, nRequest);
        };
        request.nFormat = -1;
        CVideoFilePreview preview;
        // The dialog works on a local frame, so cancelling leaves the caller's startFrame as it
        // was.
        int frame = startFrame;
        const int result = preview.fnGetOpenFileName(owner, &request, &frame);
        if (result == 1) {
            // The name is copied out before the file info is freed.
            path = info.szFileName;
            startFrame = frame;
            zVideoFreeFileInfo(&info);
        }
        return result == 1 ? 1 : 0;
    };
    return chooser;
}

std::function<int(HWND, CString&)>& CBackgroundDlg::ImageChooser() {
    static std::function<int(HWND, CString&)> chooser = [](HWND owner, CString& path) {
        char name[260] = {0};
        ZFOPENRESULT result{};
        ZFHELPINFO help{nullptr, 353, nullptr, 0};
        if (z32FileShowOpenDlg(owner, nullptr, &result, name, sizeof name, &help) != 1 || !name[0])
            return 0;
        path = name;
        return 1;
    };
    return chooser;
}

BOOL CBackgroundDlg::OnInitDialog() {
    CzDialog::OnInitDialog();
    // Setting a field's text sends EN_CHANGE. Without this flag OnColourEdit would read the colour
    // back while some fields are still unfilled and store the mixture in m_bg.
    m_initialising = TRUE;
    const int kind = m_bg.m_nKind >= 0 && m_bg.m_nKind <= 2 ? m_bg.m_nKind : 0;
    ::CheckRadioButton(m_hWnd, IDC_BG_COLOUR, IDC_BG_IMAGE, IDC_BG_COLOUR + kind);
    ::CheckDlgButton(m_hWnd, IDC_BG_FIT, m_bg.m_bFit ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_BG_CENTRE, m_bg.m_bCenter ? BST_CHECKED : BST_UNCHECKED);
    fnShowColour();
    // The template's control just marks the place: it is hidden and the colour box is created over
    // its rectangle, with the same id. Without it there is no box, hence the m_hWnd tests
    // elsewhere.
    if (HWND place = ::GetDlgItem(m_hWnd, IDC_BG_BOX)) {
        CRect r;
        ::GetWindowRect(place, &r);
        ScreenToClient(&r);
        ::ShowWindow(place, SW_HIDE);
        m_colourBox.fnCreate(this, r, IDC_BG_BOX, WS_CHILD | WS_VISIBLE, 0);
        m_colourBox.fnSetColor(m_bg.m_crColor & 0xFFFFFF);
    }
    ::SetDlgItemTextA(m_hWnd, IDC_BG_VIDEO_PATH, m_bg.m_strVideoPath);
    ::SetDlgItemTextA(m_hWnd, IDC_BG_IMAGE_PATH, m_bg.m_strImagePath);
    // Comes after the box is created, since a box without a window is skipped.
    fnEnableForKind();
    m_initialising = FALSE;
    return TRUE;
}

void CBackgroundDlg::fnShowColour() {
    // Red is in the lowest byte: 0xC08040 shows as red 64, green 128, blue 192.
    const DWORD c = m_bg.m_crColor;
    zlSetDlgItemInt(m_hWnd, IDC_BG_RED, 1741, 0, 255, static_cast<int>(c & 0xFF), 0);
    zlSetDlgItemInt(m_hWnd, IDC_BG_GREEN, 1742, 0, 255, static_cast<int>((c >> 8) & 0xFF), 0);
    zlSetDlgItemInt(m_hWnd, IDC_BG_BLUE, 1743, 0, 255, static_cast<int>((c >> 16) & 0xFF), 0);
}

void CBackgroundDlg::fnEnableForKind() {
    const int kind = m_bg.m_nKind;
    const BOOL colour = kind == CVxBackground::KIND_COLOR;
    if (m_colourBox.m_hWnd)
        m_colourBox.EnableWindow(colour);
    // The int{} casts give the list one element type; enum values and plain ints together would
    // not deduce.
    for (int id : {int{IDC_BG_RED}, int{IDC_BG_GREEN}, int{IDC_BG_BLUE}, 1741, 1742, 1743})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), colour);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BG_FIT), !colour);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BG_CENTRE), !colour && !m_bg.m_bFit);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BG_SELECT_VIDEO), kind == CVxBackground::KIND_VIDEO);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BG_SELECT_IMAGE), kind == CVxBackground::KIND_IMAGE);
}

void CBackgroundDlg::OnKind(UINT nId) {
    const int kind = static_cast<int>(nId) - IDC_BG_COLOUR;
    if (kind == m_bg.m_nKind)
        return;
    m_bg.m_nKind = kind;
    fnEnableForKind();
}

void CBackgroundDlg::OnFit() {
    m_bg.m_bFit = ::IsDlgButtonChecked(m_hWnd, IDC_BG_FIT) == BST_CHECKED;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BG_CENTRE), !m_bg.m_bFit);
}

// The first field that fails ends the read, and m_bg is written after all three succeed, so a bad
// entry leaves the last good colour. Typing passes bTell as FALSE, OK passes TRUE.
BOOL CBackgroundDlg::fnReadColour(BOOL bTell) {
    int r = 0, g = 0, b = 0;
    if (!zlGetDlgItemInt(m_hWnd, IDC_BG_RED, &r, 0, 255, TRUE, bTell) ||
        !zlGetDlgItemInt(m_hWnd, IDC_BG_GREEN, &g, 0, 255, TRUE, bTell) ||
        !zlGetDlgItemInt(m_hWnd, IDC_BG_BLUE, &b, 0, 255, TRUE, bTell))
        return FALSE;
    m_bg.m_crColor = static_cast<DWORD>(r | g << 8 | b << 16);
    if (m_colourBox.m_hWnd)
        m_colourBox.fnSetColor(m_bg.m_crColor);
    return TRUE;
}

void CBackgroundDlg::OnColourEdit(UINT) {
    if (!m_initialising)
        fnReadColour(FALSE);
}

LRESULT CBackgroundDlg::OnBoxNotify(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != ZFC_BOX_CHANGED)
        return 0;
    const COLORREF c =
        zlColorFilter(static_cast<COLORREF>(lParam), VxPreferences().m_nColorFilter, m_hWnd, TRUE);
    // The filter may return another colour than the one picked, so the result is written back to
    // the box as well as to the fields.
    m_bg.m_crColor = c;
    m_initialising = TRUE;
    if (m_colourBox.m_hWnd)
        m_colourBox.fnSetColor(c);
    fnShowColour();
    m_initialising = FALSE;
    return 1;
}

void CBackgroundDlg::OnSelectVideo() {
    CString path = m_bg.m_strVideoPath;
    int start = m_bg.m_nStartFrame;
    if (VideoChooser()(m_hWnd, path, start) != 1)
        return;
    m_bg.m_strVideoPath = path;
    m_bg.m_nStartFrame = start;
    ::SetDlgItemTextA(m_hWnd, IDC_BG_VIDEO_PATH, path);
    ::SetFocus(::GetDlgItem(m_hWnd, IDOK));
}

void CBackgroundDlg::OnSelectImage() {
    CString path;
    if (ImageChooser()(m_hWnd, path) != 1 || path.IsEmpty())
        return;
    // The file is loaded just to prove that it can be read, and its data is freed at once. If
    // loading fails the stored path is cleared too, so OK then reports that no file is selected.
    if (HGLOBAL data = zfFileGetFileData(path, nullptr)) {
        z32FileFreeFileData(data);
        m_bg.m_strImagePath = path;
        ::SetDlgItemTextA(m_hWnd, IDC_BG_IMAGE_PATH, path);
        ::SetFocus(::GetDlgItem(m_hWnd, IDOK));
        return;
    }
    c32SetDLLErrInfo(nullptr, 4005, 2, VXERR_BACKGROUND_DLG, 0, 0);
    ShowLastError(m_hWnd);
    m_bg.m_strImagePath.Empty();
    ::SetDlgItemTextA(m_hWnd, IDC_BG_IMAGE_PATH, "");
}

void CBackgroundDlg::OnOK() {
    const int kind = m_bg.m_nKind;
    if (kind == CVxBackground::KIND_COLOR) {
        // Reads the fields once more, because an entry that failed while typing was passed over
        // silently; on failure the dialog stays open.
        if (!fnReadColour(TRUE))
            return;
    } else {
        const CString& path = kind == CVxBackground::KIND_VIDEO ? m_bg.m_strVideoPath : m_bg.m_strImagePath;
        if (path.IsEmpty()) {
            char caption[128] = {0};
            ::GetWindowTextA(m_hWnd, caption, sizeof caption);
            ::MessageBoxA(m_hWnd, VxString(IDS_NO_FILE_SELECTED), caption, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        if (!FileExists(path)) {
            CString text;
            text.Format(VxString(IDS_BG_FILE_MISSING), static_cast<LPCSTR>(path));
            ::MessageBoxA(m_hWnd, text, VxString(IDS_APPNAME), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    m_bg.m_bFit = ::IsDlgButtonChecked(m_hWnd, IDC_BG_FIT) == BST_CHECKED;
    // Centre has no handler of its own, so its tick is stored here. Fit disables the box without
    // clearing it, so both flags can be set together.
    m_bg.m_bCenter = ::IsDlgButtonChecked(m_hWnd, IDC_BG_CENTRE) == BST_CHECKED;
    EndDialog(IDOK);
}
