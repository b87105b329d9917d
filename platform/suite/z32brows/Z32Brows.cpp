#include "platform/suite/z32brows/Z32Brows.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/user/CommonDialogs.h"

namespace {

// The folder and the pattern of a dialog's starting text, and the filter
// made of them: the pattern, then every file.
struct Start {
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
    if (pattern.find('*') == std::string::npos && pattern.find('?') == std::string::npos)
        pattern = "*.*";
    std::string& filter = s.filter;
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
    std::snprintf(pszPatternPath, 260, "%s", file);
    return 1;
}

int zbSaveFileName(HINSTANCE, HWND hOwner, LPSTR pszPath, int) {
    if (!pszPath)
        return 0;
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
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameA(&ofn))
        return 0;
    std::snprintf(pszPath, ZB_SAVEPATH_SIZE, "%s", file);
    return 1;
}
