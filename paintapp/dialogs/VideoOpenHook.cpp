/*
 * Runs the video library's open dialog with a hook and leaves the chosen frame range in one shared
 * state object. The hook clears that state when the dialog starts, fills it as files are selected,
 * and lets the Range button narrow the 1-based range. When the name is accepted, the range is
 * turned into the 0-based one to open and checked against the frame limit. The caller gets the
 * path from FrbRunVideoOpen and reads the range from FrbVideoOpen afterwards, before another run
 * resets it.
 */
#include "paintapp/dialogs/VideoOpenHook.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "paintapp/dialogs/FrameRangeDlg.h"
#include "paintapp/dialogs/FrbDialog.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbStrings.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32comm/Help.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/User.h"
#include "platform/user/controls/ComboBox.h"

namespace {
enum : int { kHelp = 10014, kRange = 10016 };

// The extension of the chosen filter: between the last "." and the last ")"
// of the type combo's entry.
std::string FilterExtension(HWND explorer) {
    // For an entry such as "Video (*.avi;*.mpg)" the last dot and the last bracket enclose ".mpg",
    // which is returned with its dot. No selection, an empty entry or a missing bracket gives an
    // empty string.
    HWND types = ::GetDlgItem(explorer, cmb1);
    const LRESULT sel = types ? ::SendMessageA(types, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (sel == CB_ERR)
        return {};
    const LRESULT length = ::SendMessageA(types, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
    if (length <= 0)
        return {};
    std::vector<char> text(static_cast<size_t>(length) + 1, 0);
    ::SendMessageA(types, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
    const std::string entry = text.data();
    const size_t dot = entry.rfind('.'), close = entry.rfind(')');
    if (dot == std::string::npos || close == std::string::npos || close <= dot)
        return {};
    return entry.substr(dot, close - dot);
}

// Lets the user pick the frames of the file named in the dialog. Nothing in the shared state
// changes unless the range dialog ends with OK.
void ChooseRange(HWND hDlg) {
    FrbVideoOpenState& s = FrbVideoOpen();
    HWND explorer = ::GetParent(hDlg);
    char path[260] = {0};
    ::SendMessageA(explorer, CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path));
    std::string file = path;
    struct stat st {};
    // A name typed without its extension is not found on disk, so the extension of the selected
    // filter is added.
    if (::stat(file.c_str(), &st) != 0)
        file += FilterExtension(explorer);
    CSaveRangeDlg dialog(CWnd::FromHandle(hDlg));
    dialog.m_strTitle = FrbString(26012);
    dialog.m_strPath = file;
    dialog.m_nFirst = 1;
    dialog.m_nLast = std::max(1, s.nFrames);
    // An unset range (0 and -1) is offered as the whole video: 1 to the number of frames.
    dialog.m_nIn = std::max(1, s.nIn);
    dialog.m_nOut = s.nOut < 1 ? dialog.m_nLast : s.nOut;
    dialog.m_dRate = s.nRate / 1000.0;
    if (dialog.DoModal() != IDOK)
        return;
    // Remembering the file keeps the range: a later ZVDLG_SELECTED for the same name does not
    // reset it to the full length.
    s.strFile = file;
    s.nIn = dialog.m_nIn;
    s.nOut = dialog.m_nOut;
    // The dialog counts from 1 and the document from 0: frames 11..20 are opened as 10..19.
    s.nOpenFirst = s.nIn - 1;
    s.nOpenLast = s.nOut - 1;
}
} // namespace

FrbVideoOpenState& FrbVideoOpen() {
    static FrbVideoOpenState state;
    return state;
}

UINT_PTR CALLBACK FrbVideoOpenHook(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    FrbVideoOpenState& s = FrbVideoOpen();
    if (message == WM_INITDIALOG) {
        // The state outlives the dialog, so a range from an earlier run would otherwise apply to
        // the next video. Range stays disabled until a readable file is selected.
        s = FrbVideoOpenState{};
        ::EnableWindow(::GetDlgItem(hDlg, kRange), FALSE);
        return zVideoFileOpenHookProc(hDlg, message, wParam, lParam);
    }
    if (message != WM_COMMAND)
        return zVideoFileOpenHookProc(hDlg, message, wParam, lParam);
    const int id = LOWORD(wParam);
    if (id == kHelp) {
        const char* file =
            AfxGetApp() && AfxGetApp()->m_pszHelpFilePath ? AfxGetApp()->m_pszHelpFilePath : "";
        z32MyWinHelp(FrbMainWindow(), (std::string(file) + ">d").c_str(), 1, 324);
        return 1;
    }
    if (id == kRange) {
        ChooseRange(hDlg);
        return 1;
    }
    if (id == ZVDLG_NOTIFY_ID) {
        const auto* info = reinterpret_cast<const VIOFILEINFO*>(lParam);
        switch (HIWORD(wParam)) {
        case ZVDLG_SELECTED:
            if (info && !(info->dwFileKind & ZVDLG_UNREADABLE)) {
                // Only a different file resets the range to all its frames; a repeated
                // notification for the same one keeps what was chosen.
                if (s.strFile != info->szFileName) {
                    s.strFile = info->szFileName;
                    s.nIn = 1;
                    s.nOut = static_cast<int>(info->dwFrames);
                }
                s.nFrames = static_cast<int>(info->dwFrames);
                s.nRate = static_cast<int>(info->dwRate);
                ::EnableWindow(::GetDlgItem(hDlg, kRange), TRUE);
            } else {
                ::EnableWindow(::GetDlgItem(hDlg, kRange), FALSE);
            }
            break;
        case ZVDLG_CLEARED:
            ::EnableWindow(::GetDlgItem(hDlg, kRange), FALSE);
            break;
        case ZVDLG_NAMEOK: {
            // A valid chosen range wins; otherwise the whole file is taken from the library's
            // information.
            if (s.nIn > 0 && s.nOut >= s.nIn) {
                s.nOpenFirst = s.nIn - 1;
                s.nOpenLast = s.nOut - 1;
            } else if (info) {
                s.nOpenFirst = 0;
                s.nOpenLast = static_cast<int>(info->dwFrames) - 1;
            }
            const int maxFrames = FrbMaxFrames();
            // The difference is one less than the number of frames. With a limit of 300, frames
            // 0..299 pass (299) and 0..300 are refused (300).
            if (s.nOpenLast - s.nOpenFirst >= maxFrames) {
                // Rates are kept as frames per second times 1000, so 29970 becomes 29.97. The
                // selected file's rate serves if this notification brings none.
                const double rate = info && info->dwRate ? info->dwRate / 1000.0 : s.nRate / 1000.0;
                FrbShowMaxFramesMessage(hDlg, 24065, maxFrames, rate);
                ::SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, 1);
                return 1;
            }
            break;
        }
        default:
            break;
        }
    }
    return zVideoFileOpenHookProc(hDlg, message, wParam, lParam);
}

// nSize must be at least 1, since the last byte is set to zero. A path that is too long is cut.
// The buffer is written only when the dialog returns 1 with a file name.
BOOL FrbRunVideoOpen(HWND hOwner, char* pszPath, int nSize) {
    ZVFILEDLG request{};
    request.dwKind = 5;
    request.hInstance = Get_FBRC_InstanceHandle();
    request.lpTemplate = MAKEINTRESOURCE(324);
    request.pfnHook = FrbVideoOpenHook;
    request.nFormat = -1;
    request.pszTitle = nullptr;
    if (zVideoGetOpenFileName(hOwner, &request) != 1 || !request.pszFiles)
        return FALSE;
    std::strncpy(pszPath, request.pszFiles, static_cast<size_t>(nSize) - 1);
    pszPath[nSize - 1] = 0;
    return TRUE;
}
