/*
 * Runs the suite's dialogs for opening a file, naming a file to save and choosing a folder. The
 * two file dialogs split the caller's text with StartOf, hand the parts to the common dialog and
 * write the path back into the same buffer only on success. The folder dialog keeps its position
 * in the text of its edit field: Fill lists what lies under that text, and Enter extends the text
 * and fills again. A BrowseState on the stack of zbBrowseFolder carries the title in and the
 * chosen text out.
 */
#include "platform/suite/z32brows/Z32Brows.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <dirent.h>
#include <vector>

#include "platform/kernel/Drives.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Paths.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/User.h"

namespace {

// The folder and the pattern of a dialog's starting text, and the filter
// made of them: the pattern, then every file.
struct Start {
    // The filter has null characters inside it, and the dialogs get pointers into these strings,
    // so a Start must outlive the dialog call.
    std::string folder, pattern, filter;
};

Start StartOf(const std::string& given) {
    Start s;
    std::string& folder = s.folder;
    std::string& pattern = s.pattern;
    pattern = given;
    const size_t slash = given.find_last_of("/\\");
    if (slash != std::string::npos) {
        folder = given.substr(0, slash);
        pattern = given.substr(slash + 1);
        if (folder.empty())
            folder = "/";
    }
    // A plain file name is no pattern. "C:\pics\a.zis" therefore keeps its folder but lists "*.*",
    // as does a text that ends in a slash.
    if (pattern.find('*') == std::string::npos && pattern.find('?') == std::string::npos)
        pattern = "*.*";
    std::string& filter = s.filter;
    // The filter is a run of label and pattern pairs, each string ended by a null, with an empty
    // string closing the list. The nulls are added as characters because a "\0" literal would
    // append nothing.
    filter = pattern + '\0' + pattern + '\0';
    if (pattern != "*.*")
        filter += std::string("All files (*.*)") + '\0' + "*.*" + '\0';
    filter += '\0';
    return s;
}

} // namespace

int zbBrowseFile(HINSTANCE, HINSTANCE, HWND hOwner, LPSTR pszPatternPath, int) {
    if (!pszPatternPath)
        return 0;
    const Start start = StartOf(pszPatternPath);
    const std::string& folder = start.folder;
    const std::string& filter = start.filter;
    // Empty at the start, so the dialog proposes no file name and the pattern acts through the
    // filter alone.
    char file[260] = {0};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hOwner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = "Browse";
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameA(&ofn))
        return 0;
    // Reached only after a choice, so a cancelled dialog leaves the caller's pattern as it was.
    std::snprintf(pszPatternPath, 260, "%s", file);
    return 1;
}

int zbSaveFileName(HINSTANCE, HWND hOwner, LPSTR pszPath, int) {
    if (!pszPath)
        return 0;
    // strnlen stops at the buffer's size, so text that fills it without a closing null is not read
    // past its end.
    const Start start = StartOf(std::string(pszPath, strnlen(pszPath, ZB_SAVEPATH_SIZE)));
    char file[ZB_SAVEPATH_SIZE] = {0};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hOwner;
    ofn.lpstrFilter = start.filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = start.folder.empty() ? nullptr : start.folder.c_str();
    ofn.lpstrTitle = "Save As";
    // Without OFN_OVERWRITEPROMPT and a default extension, the dialog leaves both matters to the
    // caller.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameA(&ofn))
        return 0;
    std::snprintf(pszPath, ZB_SAVEPATH_SIZE, "%s", file);
    return 1;
}

namespace {

// The control numbers must agree with dialog template 100, which zbBrowseFolder loads.
constexpr int kFolderEdit = 100;
constexpr int kFolderList = 101;

struct BrowseState {
    const char* title = nullptr;
    std::string chosen;
};

std::string Text(HWND dialog, int id) {
    char text[1024] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// A folder as typed (a drive path or a native one) on disk.
std::string OnDisk(const std::string& folder) {
    // A colon in second place or any backslash marks a drive path, which has to be mapped to its
    // place on disk. A text such as "/video" is used as it stands.
    if ((folder.size() >= 2 && folder[1] == ':') || folder.find('\\') != std::string::npos)
        return kn::MapStoredPath(folder);
    return folder;
}

// The list: the drives when the field is empty, else the folders inside it.
void Fill(HWND dialog) {
    HWND list = GetDlgItem(dialog, kFolderList);
    // Emptied before anything can fail, so a folder that cannot be opened shows an empty list and
    // not the entries of the previous one.
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    std::string folder = Text(dialog, kFolderEdit);
    if (folder.empty()) {
        DWORD drives = GetLogicalDrives();
        // Bit n stands for the letter n places after A: bit 2 gives "C:\".
        for (int n = 0; n < 26; ++n)
            if (drives & (1u << n)) {
                char root[4] = {static_cast<char>('A' + n), ':', '\\', 0};
                SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(root));
            }
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("/"));
        return;
    }
    DIR* dir = opendir(OnDisk(folder).c_str());
    if (!dir)
        return;
    std::string base = OnDisk(folder);
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // stat follows symbolic links, so a link to a folder is listed too. An entry that cannot
        // be examined is left out.
        if (stat(kn::JoinPath(base, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    closedir(dir);
}

// Appends the selected entry to the field with the separator its style calls for: "C:\" and
// "video" give "C:\video", "/home" and "video" give "/home/video". With an empty field the entry
// is a root and is taken whole.
void Enter(HWND dialog) {
    HWND list = GetDlgItem(dialog, kFolderList);
    LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
    if (at < 0)
        return;
    char name[1024] = {0};
    // LB_GETTEXT is given no buffer size, so the length is checked first; the test also keeps room
    // for the closing null.
    if (SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0) >= static_cast<LRESULT>(sizeof name))
        return;
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name));
    std::string folder = Text(dialog, kFolderEdit), entered;
    if (folder.empty())
        entered = name;
    else if (folder.back() == '\\' || folder.back() == '/')
        entered = folder + name;
    else
        entered = folder + ((folder.size() >= 2 && folder[1] == ':') ? "\\" : "/") + name;
    SetDlgItemTextA(dialog, kFolderEdit, entered.c_str());
    // Must follow the change of the field, because Fill reads its folder from there.
    Fill(dialog);
}

INT_PTR CALLBACK BrowseProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer, and some messages arrive before that. Use
    // it only in cases that come later.
    BrowseState* state = reinterpret_cast<BrowseState*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        state = reinterpret_cast<BrowseState*>(lParam);
        if (state->title)
            SetWindowTextA(dialog, state->title);
        Fill(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == kFolderList && HIWORD(wParam) == LBN_DBLCLK) {
            Enter(dialog);
            return TRUE;
        }
        if (LOWORD(wParam) == IDOK) {
            state->chosen = Text(dialog, kFolderEdit);
            // OK on an empty field ends like a cancel, so zbBrowseFolder never returns an empty
            // text.
            EndDialog(dialog, state->chosen.empty() ? IDCANCEL : IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

HGLOBAL zbBrowseFolder(HWND hOwner, LPCSTR pszTitle) {
    BrowseState state;
    state.title = pszTitle;
    // The template lies in the module that holds this function, which need not be the program's
    // own, so the module is found from the function's address.
    HINSTANCE self = kn::InstanceOfAddress(reinterpret_cast<const void*>(&zbBrowseFolder));
    // The call returns only after the dialog has ended, which is why a pointer to the local state
    // is enough.
    if (DialogBoxParamA(self, MAKEINTRESOURCE(100), hOwner, BrowseProc, reinterpret_cast<LPARAM>(&state)) != IDOK)
        return nullptr;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, state.chosen.size() + 1);
    if (!memory)
        return nullptr;
    char* text = static_cast<char*>(GlobalLock(memory));
    std::memcpy(text, state.chosen.c_str(), state.chosen.size() + 1);
    GlobalUnlock(memory);
    return memory;
}
