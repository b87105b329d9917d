#include "platform/suite/z32brows/Z32Brows.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/user/CommonDialogs.h"

int zbBrowseFile(HINSTANCE, HINSTANCE, HWND hOwner, LPSTR pszPatternPath, int) {
    if (!pszPatternPath)
        return 0;
    std::string given = pszPatternPath;
    std::string folder, pattern = given;
    const size_t slash = given.find_last_of("/\\");
    if (slash != std::string::npos) {
        folder = given.substr(0, slash);
        pattern = given.substr(slash + 1);
        if (folder.empty())
            folder = "/";
    }
    if (pattern.find('*') == std::string::npos && pattern.find('?') == std::string::npos)
        pattern = "*.*";
    // The filter: the pattern, then every file.
    std::string filter = pattern + '\0' + pattern + '\0';
    if (pattern != "*.*")
        filter += std::string("All files (*.*)") + '\0' + "*.*" + '\0';
    filter += '\0';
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
