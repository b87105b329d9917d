/*
 * Adds the folder first and broadcasts afterwards, so windows that respond find the new fonts.
 */
#include "platform/user/FontFolder.h"

#include "platform/gdi/FontEngine.h"
#include "platform/user/User.h"

BOOL KnAddFontFolder(const char* pszFolder) {
    if (!pszFolder || !*pszFolder || !KnGdiAddFontFolder(pszFolder))
        return FALSE;
    SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    return TRUE;
}
