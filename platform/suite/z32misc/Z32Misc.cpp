/*
 * Turns the negative results of dialogs into a fixed English message or the number of a string,
 * and answers a dialog's start call without doing any work.
 */
#include "platform/suite/z32misc/Z32Misc.h"

#include <cstdio>

int z32MiscDialogStart(HWND, int) {
    return 1;
}

int z32MiscGetErrorText(int nResult, LPSTR pszText, int nSize) {
    if (pszText && nSize > 0)
        pszText[0] = 0;
    if (nResult >= 0)
        return 0;
    // Tested before the buffer check, so a caller without a buffer still gets the id: -10005 gives
    // 10005, while -20000 goes on to the numbered default text.
    if (nResult <= -10000 && nResult > -20000)
        return -nResult;
    if (!pszText || nSize <= 0)
        return 0;
    const char* text = nullptr;
    switch (nResult) {
    case -1:
        text = "The file dialog could not be shown.";
        break;
    case -2:
        text = "There is not enough memory for the file dialog.";
        break;
    case -3:
        text = "The folder cannot be read.";
        break;
    default:
        std::snprintf(pszText, static_cast<size_t>(nSize), "The file dialog failed (error %d).", nResult);
        return 0;
    }
    std::snprintf(pszText, static_cast<size_t>(nSize), "%s", text);
    return 0;
}
