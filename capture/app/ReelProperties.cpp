// capdesk's Reel Properties: the default reel name and file name of the
// tasks Mark Out adds while the deck plays, and whether the dialog is shown
// before each.

#include <string>

#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/Naming.h"
#include "platform/suite/z32brows/Z32Brows.h"

using namespace capdesk;

namespace {

constexpr int kReel = 292, kFile = 293, kBrowse = 294, kDontShow = 295;
constexpr size_t kReelLimit = 50, kFileLimit = 256;

// The buffer holds 1,023 characters and a terminator, so a longer text comes back cut. It starts
// zeroed, so an empty edit gives an empty string.
std::string ItemText(HWND dialog, int id) {
    char text[1024] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// An edit left with a text over its limit: a message, and the text cut.
void CutToLimit(HWND dialog, int id, size_t limit) {
    std::string text = ItemText(dialog, id);
    // A text of exactly the limit stays: 50 characters in the reel edit pass, while 51 bring the
    // message and are cut to 50.
    if (text.size() <= limit)
        return;
    ShowMessageId(dialog, 5060);
    text.resize(limit);
    SetDlgItemTextA(dialog, id, text.c_str());
}

// Both names are checked before anything is stored, so a refused file name leaves the program's
// settings as they were and the dialog open with the focus on that edit.
bool Accept(HWND dialog) {
    CapDeskState& c = Cap();
    // Trimmed again here because Enter can press OK without the edit losing the focus. At most 49
    // characters of the reel and 255 of the file name are stored.
    std::string reel = ItemText(dialog, kReel).substr(0, kReelLimit - 1);
    std::string file = ItemText(dialog, kFile).substr(0, kFileLimit - 1);
    // Only the name is checked: a file of that name is left as it is.
    std::string checked = file;
    int message = 0;
    if (!CheckCaptureFileName(checked, c.extension, false, &message)) {
        ShowMessageId(dialog, 9668);
        SetFocus(GetDlgItem(dialog, kFile));
        return false;
    }
    c.program.reelReelName = reel;
    c.program.reelFileName = file;
    c.program.reelDontShow = IsDlgButtonChecked(dialog, kDontShow) == BST_CHECKED ? 1 : 0;
    return true;
}

INT_PTR CALLBACK ReelPropertiesProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        const CapDeskState& c = Cap();
        SetDlgItemTextA(dialog, kReel, c.program.reelReelName.c_str());
        SetDlgItemTextA(dialog, kFile, c.program.reelFileName.c_str());
        CheckDlgButton(dialog, kDontShow, c.program.reelDontShow ? BST_CHECKED : BST_UNCHECKED);
        SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if ((id == kReel || id == kFile) && code == EN_KILLFOCUS) {
            CutToLimit(dialog, id, id == kReel ? kReelLimit : kFileLimit);
            return TRUE;
        }
        switch (id) {
        case kBrowse: {
            char path[MAX_PATH] = {0};
            // The path goes in as a search pattern and comes back as the chosen file: an extension
            // of ".avi" gives "*.avi". Without a positive result the edit keeps its text.
            const std::string pattern = "*" + Cap().extension;
            lstrcpyn(path, pattern.c_str(), sizeof path);
            if (zbBrowseFile(AfxGetInstanceHandle(), CapDeskResModule(), dialog, path, 0) > 0)
                SetDlgItemTextA(dialog, kFile, path);
            return TRUE;
        }
        case IDOK:
            if (Accept(dialog))
                EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDHELP:
            OpenHelpContext(dialog, 46220);
            return TRUE;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

}  // namespace

// Returns IDOK after the settings were stored and IDCANCEL when they were left alone;
// DialogBoxParamA gives -1 if the dialog could not be made.
int ShowReelProperties(HWND owner) {
    return static_cast<int>(DialogBoxParamA(CapDeskResModule(), "REELDLG", owner, ReelPropertiesProc, 0));
}
