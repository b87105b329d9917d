/*
 * Runs the video library's open dialog with a panel that shows one frame of the selected file. The
 * hook procedure has no object of its own, so it and its helpers work on one program-wide state,
 * which fnGetOpenFileName swaps in before the dialog runs and swaps out afterwards. Selecting a
 * file sets up the frame edit, spin and slider and shows frame 0; edits and scrolling then change
 * the selected frame, and ShowSelected reads it from the file. An updating flag keeps the panel's
 * own writes to the edit from being taken for the user's.
 */
#include "vectorapp/document/VxVideoPreview.h"

#include <algorithm>

#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "platform/user/controls/TrackBar.h"
#include "platform/user/controls/UpDown.h"
#include "vectorapp/background/VxBackground.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxPreviewRes.h"
#include "vectorapp/resources/VxRes.h"

namespace {

constexpr int kModuleDoc = 16002;

// The active record. It is replaced as a whole while a dialog runs, so a pointer to its owner is
// valid only as long as that owner lives; the owner's destructor clears it.
VideoPreviewState g_state;

CVideoFilePreview* Owner() {
    return g_state.pOwner;
}

// A tenth of the frames, held between 1 and 10: 5 frames give 1, 45 give 4, 250 give 10.
int PageStep(int count) {
    return std::clamp(count / 10, 1, 10);
}

// The preview painted black.
void Blacken() {
    CVideoFilePreview* owner = Owner();
    if (!owner || !g_state.bPreviewOn)
        return;
    CBufWndEx& preview = owner->fnPreviewWindow();
    HBUF32 black = nullptr;
    // At least 1 x 1, so that an empty placeholder rectangle does not ask for a buffer without
    // pixels.
    const int w = std::max(1, g_state.rcPreview.Width()), h = std::max(1, g_state.rcPreview.Height());
    if (buf32Alloc(&black, 24, w, h, 0, nullptr))
        preview.fnSetBuf(black);
    preview.UpdateWindow();
}

void EnableFrameControls(HWND dialog, BOOL enable) {
    for (int id : {IDC_VOPEN_SLIDER, IDC_VOPEN_COUNT, IDC_VOPEN_FRAME, IDC_VOPEN_SPIN})
        ::EnableWindow(::GetDlgItem(dialog, id), enable);
    if (!enable)
        Blacken();
}

// The selected frame read and shown; an unreadable frame says so.
void ShowSelected(HWND dialog) {
    CVideoFilePreview* owner = Owner();
    if (!owner || !g_state.bPreviewOn)
        return;
    CBuf frame = CVideoFilePreview::fnReadFrame(g_state.strPath, g_state.nSelected);
    if (!static_cast<HBUF32>(frame)) {
        ShowMessageById(dialog, IDS_CANNOT_READ_VIDEO, MB_OK | MB_ICONEXCLAMATION, kModuleDoc, 0, 0);
        Blacken();
        return;
    }
    CBufWndEx& preview = owner->fnPreviewWindow();
    // A buffer the window accepts is left to it; one it refuses is freed here.
    if (!preview.fnSetBuf(frame)) {
        frame.bufFree();
        ShowLastError(dialog);
    }
    preview.Invalidate();
    preview.UpdateWindow();
}

void WriteFrameEdit(HWND dialog) {
    // Writing the edit sends EN_CHANGE before the call returns. The former flag is put back rather
    // than cleared, so a call made during a larger update does not end that update's protection.
    const int was = g_state.bUpdating;
    g_state.bUpdating = 1;
    ::SetDlgItemInt(dialog, IDC_VOPEN_FRAME, static_cast<UINT>(g_state.nSelected), FALSE);
    g_state.bUpdating = was;
}

void Selected(HWND dialog, const VIOFILEINFO* info) {
    // An unreadable file, a missing record and an empty name are treated alike: controls off, no
    // path, no frames. With the count at 0, FrameEdited and Scrolled do nothing.
    const bool valid = info && info->dwFileKind != ZVDLG_UNREADABLE && info->szFileName[0];
    if (!valid) {
        EnableFrameControls(dialog, FALSE);
        g_state.strPath.Empty();
        g_state.nFrameCount = 0;
        return;
    }
    g_state.strPath = info->szFileName;
    g_state.nFrameCount = static_cast<int>(info->dwFrames);
    // Set before the controls and the picture, because ShowSelected reads the path and frame
    // number from the state.
    g_state.nSelected = 0;
    ::SetDlgItemInt(dialog, IDC_VOPEN_COUNT, static_cast<UINT>(g_state.nFrameCount), FALSE);
    if (g_state.nFrameCount < 1) {
        // No frame to choose.
        EnableFrameControls(dialog, FALSE);
        return;
    }
    const int count = g_state.nFrameCount;
    EnableFrameControls(dialog, TRUE);
    // Frame numbers count from 0, so a file of 100 frames takes 0 to 99.
    zlSetDlgItemInt(dialog, IDC_VOPEN_FRAME, IDC_VOPEN_SPIN, 0, count - 1, 0, 0);
    // The slider gets the same range as the edit. With 250 frames that is 0 to 249, a page of 10
    // and a tick every 25 frames.
    HWND slider = ::GetDlgItem(dialog, IDC_VOPEN_SLIDER);
    ::SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, count - 1));
    ::SendMessageA(slider, TBM_SETPOS, TRUE, 0);
    ::SendMessageA(slider, TBM_SETLINESIZE, 0, 1);
    ::SendMessageA(slider, TBM_SETPAGESIZE, 0, PageStep(count));
    ::SendMessageA(slider, TBM_SETTICFREQ, static_cast<WPARAM>(std::max(count / 10, 1)), 0);
    ShowSelected(dialog);
}

void FrameEdited(HWND dialog) {
    if (g_state.bUpdating || g_state.nFrameCount < 1)
        return;
    int value = 0;
    // When no number from 0 to the last frame can be read, the edit is set back to the selected
    // frame and the picture stays.
    if (!zlGetDlgItemInt(dialog, IDC_VOPEN_FRAME, &value, 0, g_state.nFrameCount - 1, FALSE, FALSE)) {
        WriteFrameEdit(dialog);
        return;
    }
    // The same number again does not read the file again.
    if (value == g_state.nSelected)
        return;
    g_state.nSelected = value;
    ShowSelected(dialog);
    HWND edit = ::GetDlgItem(dialog, IDC_VOPEN_FRAME);
    // The slider is moved from here only when the focus is in the edit, that is, when the user
    // types.
    if (::GetFocus() == edit)
        ::SendDlgItemMessageA(dialog, IDC_VOPEN_SLIDER, TBM_SETPOS, TRUE, value);
}

void Scrolled(HWND dialog, UINT code, int position) {
    const int last = g_state.nFrameCount - 1;
    if (last < 0)
        return;
    // The same step as the slider's page size, so the state moves as far as the thumb does. With
    // 45 frames the step is 4, and a page right from 43 stops at 44.
    const int step = PageStep(g_state.nFrameCount);
    int frame = g_state.nSelected;
    switch (code) {
    case SB_LINELEFT:
        frame = std::max(0, frame - 1);
        break;
    case SB_LINERIGHT:
        frame = std::min(last, frame + 1);
        break;
    case SB_PAGELEFT:
        frame = std::max(0, frame - step);
        break;
    case SB_PAGERIGHT:
        frame = std::min(last, frame + step);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        frame = std::clamp(position, 0, last);
        break;
    case SB_TOP:
        frame = 0;
        break;
    case SB_BOTTOM:
        frame = last;
        break;
    case SB_ENDSCROLL:
        // The end of a scroll changes no frame; the preview is just painted once more.
        if (Owner() && g_state.bPreviewOn)
            Owner()->fnPreviewWindow().Invalidate();
        return;
    default:
        return;
    }
    // Tracking can report one position repeatedly, and reading a frame means opening the file, so
    // an unchanged frame ends here.
    if (frame == g_state.nSelected)
        return;
    // Must come before the next two calls, since both take the frame from the state.
    g_state.nSelected = frame;
    WriteFrameEdit(dialog);
    ShowSelected(dialog);
}

} // namespace

VideoPreviewState& VxVideoPreviewState() {
    return g_state;
}

CVideoFilePreview::CVideoFilePreview() {
    m_own.pOwner = this;
}

CVideoFilePreview::~CVideoFilePreview() {
    // Another object's dialog may own the active state, which is then left as it is.
    if (g_state.pOwner == this)
        g_state.pOwner = nullptr;
}

CBuf CVideoFilePreview::fnReadFrame(LPCSTR pszPath, int nFrame) {
    return VxReadVideoFrame(pszPath, nFrame);
}

int CVideoFilePreview::fnGetOpenFileName(HWND hwndOwner, LPZVFILEDLG request, int* pnSelected) {
    const int ready = zVideoInit();
    // Pairs zVideoExit with the zVideoInit above on each way out, the early return included.
    struct Exit {
        ~Exit() { zVideoExit(); }
    } exit;
    if (ready <= 0 || zVideoGetFileFmtNum() <= 0) {
        ShowMessageText(hwndOwner, VxString(IDS_NO_VIO_FORMAT), MB_OK | MB_ICONEXCLAMATION, kModuleDoc, 0, 0);
        return 0;
    }
    // The former state is kept and restored after the dialog, so a dialog opened while another
    // one's state is active gives that state back. The result is copied to m_own before the
    // restore, otherwise the chosen frame would be lost.
    m_saved = g_state;
    m_own.pOwner = this;
    g_state = m_own;
    const int result = zVideoGetOpenFileName(hwndOwner, request);
    m_own = g_state;
    g_state = m_saved;
    if (m_preview.m_hWnd)
        m_preview.DestroyWindow();
    if (result == 1 && pnSelected)
        *pnSelected = m_own.nSelected;
    return result;
}

UINT_PTR CALLBACK CVideoFilePreview::VideoOpenHookProc(HWND hDlg, UINT message, WPARAM wParam,
                                                       LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        g_state.nFrameCount = 0;
        EnableFrameControls(hDlg, FALSE);
        g_state.bPreviewOn = 0;
        g_state.strPath.Empty();
        // Stays 1 until the first selected or cleared notice has been handled, so changes to the
        // edit while the dialog is being set up are ignored.
        g_state.bUpdating = 1;
        return zVideoFileOpenHookProc(hDlg, message, wParam, lParam);
    case WM_SHOWWINDOW:
        // The preview is created when the dialog is shown and the placeholder has its place; the
        // flag prevents a second one on a later show.
        if (!g_state.bPreviewOn && Owner())
            if (HWND place = ::GetDlgItem(hDlg, IDC_VOPEN_PREVIEW)) {
                // The rectangle comes in screen coordinates. Each corner is converted as a POINT,
                // left with top and right with bottom, because the child window is placed in
                // client coordinates.
                CRect r;
                ::GetWindowRect(place, &r);
                ::ScreenToClient(hDlg, reinterpret_cast<POINT*>(&r.left));
                ::ScreenToClient(hDlg, reinterpret_cast<POINT*>(&r.right));
                g_state.rcPreview = r;
                if (!r.IsRectEmpty()) {
                    CBufWndEx& preview = Owner()->fnPreviewWindow();
                    // The preview takes the placeholder's place.
                    VxBufWndCreate rec{TRUE,
                                       CWnd::FromHandle(hDlg),
                                       IDC_VOPEN_PREVIEW,
                                       VXCELL_PICTURE,
                                       r.left,
                                       r.top,
                                       r.right,
                                       r.bottom,
                                       0};
                    g_state.bPreviewOn = preview.fnCreate(rec) ? 1 : 0;
                    if (g_state.bPreviewOn) {
                        preview.fnSetHandCursor(FALSE);
                        Blacken();
                    }
                }
            }
        return zVideoFileOpenHookProc(hDlg, message, wParam, lParam);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_VOPEN_FRAME && HIWORD(wParam) == EN_CHANGE) {
            FrameEdited(hDlg);
            return TRUE;
        }
        if (LOWORD(wParam) == ZVDLG_NOTIFY_ID) {
            // A name chosen (ZVDLG_NAMEOK) is the library's to accept.
            if (HIWORD(wParam) == ZVDLG_SELECTED || HIWORD(wParam) == ZVDLG_CLEARED) {
                // Filling the controls triggers change notices; they are ignored until the
                // handling is complete, then the user's edits count again.
                g_state.bUpdating = 1;
                if (HIWORD(wParam) == ZVDLG_SELECTED)
                    Selected(hDlg, reinterpret_cast<const VIOFILEINFO*>(lParam));
                else
                    EnableFrameControls(hDlg, FALSE);
                g_state.bUpdating = 0;
                return TRUE;
            }
        }
        break;
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(hDlg, IDC_VOPEN_SLIDER)) {
            Scrolled(hDlg, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
            return TRUE;
        }
        break;
    default:
        break;
    }
    return zVideoFileOpenHookProc(hDlg, message, wParam, lParam);
}
