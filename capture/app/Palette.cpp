// capdesk's Palette menu: the driver's palette loaded from and saved to
// palette files, copied to and pasted from the clipboard.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "capture/app/CapDeskApp.h"
#include "capture/app/core/Messages.h"
#include "platform/suite/capmgr/CapMgr.h"
#include "platform/user/Clipboard.h"
#include "platform/user/CommonDialogs.h"

using namespace capdesk;

namespace {

// Loads, saves, copies and pastes the driver's palette on behalf of the Palette menu. For files,
// ChoosePaletteFile shows the common dialog while PaletteDialogHook checks the name before the
// dialog may close. The two share g_palette, which points to a record on ChoosePaletteFile's stack
// while the dialog is up. The path handed to the driver is the one the hook accepted, not the
// dialog's own buffer.
constexpr const char* kSecOpen = "VCAP4_OPEN";

// The dialog's answer, checked before the dialog closes.
struct PaletteDialog {
    bool save = false;
    std::string path;
};
// The hook's link to the open dialog's record. It is null at other times, and the hook then
// returns 0; one palette file dialog at a time is assumed.
PaletteDialog* g_palette = nullptr;

UINT_PTR CALLBACK PaletteDialogHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    HWND dialog = nullptr;
    std::string path;
    if (!g_palette || !FileOkNotice(child, message, lParam, &dialog, &path))
        return 0;
    auto refuse = [&] { return KeepFileDialog(child); };
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.empty() || name.find_first_of("*?") != std::string::npos)
        return refuse();
    // Any dot counts as an extension: a name like a.b is kept, while plain a gets text 8056
    // appended.
    if (name.find('.') == std::string::npos)
        path += LoadText(8056);
    std::error_code ec;
    // The error_code form reports a bad path as false instead of throwing through the dialog's
    // callback. A folder also counts as not existing.
    const bool exists = std::filesystem::is_regular_file(path, ec);
    if (!g_palette->save) {
        if (!exists) {
            SetLastErrorCode(-318);
            ShowErrorMessage(dialog, 5028);
            return refuse();
        }
    } else {
        if (!ConfirmReplace(dialog, path))
            return refuse();
        // Tests whether the file can be written while the dialog can still be kept open. An
        // existing file is opened with r+b, since wb would empty it before the save has happened.
        FILE* probe = std::fopen(path.c_str(), exists ? "r+b" : "wb");
        if (!probe) {
            SetLastErrorCode(-318);
            ShowErrorMessage(dialog, 5026);
            return refuse();
        }
        std::fclose(probe);
        // The probe created this file; removing it leaves no empty one behind if the save then
        // fails.
        if (!exists)
            std::remove(path.c_str());
    }
    g_palette->path = path;
    return 0;
}

// The palette file dialog (kind 801 saves, 803 loads): true with the path.
bool ChoosePaletteFile(HWND owner, int kind, std::string* path) {
    const bool save = kind == 801;
    const char* folderKey = save ? "SavePalInitDir" : "LoadPalInitDir";
    CWinApp* app = AfxGetApp();
    const std::string folder = app->GetProfileString(kSecOpen, folderKey, "").GetString();
    // The filter's separator is its last character.
    std::string filter = LoadText(8057);
    // Text 8057 names its own separator by ending in it. A|*.x| becomes the strings A and *.x,
    // each closed by a null, and the null added after the loop ends the list as the dialog
    // requires.
    const char separator = filter.empty() ? '|' : filter.back();
    for (char& ch : filter)
        if (ch == separator)
            ch = '\0';
    filter.push_back('\0');
    const std::string title = LoadText(save ? 6551 : 6550);
    char file[MAX_PATH] = {0};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = "pal";
    // There is no must-exist or overwrite flag, because the hook makes both checks itself.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    ofn.lpfnHook = PaletteDialogHook;
    PaletteDialog dialog;
    dialog.save = save;
    g_palette = &dialog;
    BOOL chosen = FALSE;
    {
        ModalBox box;
        chosen = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    }
    // The record is about to go out of scope, so the hook must lose its pointer first.
    g_palette = nullptr;
    if (!chosen || dialog.path.empty())
        return false;
    const std::string chosenFolder = std::filesystem::path(dialog.path).parent_path().string();
    // Loading and saving remember their folders under separate keys, and a cancelled dialog leaves
    // them alone.
    app->WriteProfileString(kSecOpen, folderKey, chosenFolder.c_str());
    *path = dialog.path;
    return true;
}

}  // namespace

void PaletteCommand(CMainFrame* frame, UINT id) {
    std::string path;
    switch (id) {
    case kCmdLoadPalette:
        // A cancelled dialog gives false and stops the test there, so error text is shown for a
        // failed load alone.
        if (ChoosePaletteFile(frame->m_hWnd, 803, &path) && !zvcOpenPalette(path.c_str()))
            ShowErrorMessage(frame->m_hWnd, 5028);
        break;
    case kCmdSavePalette:
        if (ChoosePaletteFile(frame->m_hWnd, 801, &path) && !zvcSavePalette(path.c_str()))
            ShowErrorMessage(frame->m_hWnd, 5026);
        break;
    case kCmdCopyPalette:
        if (!zvcCopyPalette())
            ShowErrorMessage(frame->m_hWnd, 5025);
        break;
    case kCmdPastePalette: {
        HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        const int pasted = zvcPastePalette();
        // The cursor is restored before any error box comes up.
        SetCursor(old);
        if (!pasted)
            ShowErrorMessage(frame->m_hWnd, 5027);
        break;
    }
    default:
        break;
    }
}
