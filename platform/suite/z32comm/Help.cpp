/*
 * Hands a help request to WinHelpA, first cutting blanks before '>' out of the file name.
 */
#include "platform/suite/z32comm/Help.h"

#include <string>

BOOL z32MyWinHelp(HWND hwnd, LPCSTR pszHelpFile, UINT uCommand, ULONG_PTR dwData) {
    if (!pszHelpFile || !*pszHelpFile)
        return FALSE;
    std::string file(pszHelpFile);
    // In "VX.HLP >d" window is 7 and end 6, so one character goes.
    if (const size_t window = file.find('>'); window != std::string::npos) {
        size_t end = window;
        while (end > 0 && (file[end - 1] == ' ' || file[end - 1] == '\t'))
            --end;
        file.erase(end, window - end);
    }
    return WinHelpA(hwnd, file.c_str(), uCommand, dwData);
}
