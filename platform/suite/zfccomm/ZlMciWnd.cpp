// The suite's media-player window over the platform's.

#include "platform/suite/zfccomm/ZlMciWnd.h"

#include "platform/mm/MciWnd.h"

// Wraps the platform's player window: creation passes the instance looked up from this function's
// own address, while closing and destroying first test the handle with IsWindow.
HWND zlMCIWndCreate(HWND hwndParent, DWORD dwStyle, LPCSTR pszFile) {
    HINSTANCE self = kn::InstanceOfAddress(reinterpret_cast<const void*>(&zlMCIWndCreate));
    return MCIWndCreateA(hwndParent, self, dwStyle, pszFile);
}

LONG zlMCIWndClose(HWND hwnd) {
    if (!IsWindow(hwnd))
        return MCIERR_DEVICE_NOT_READY;
    return MCIWndClose(hwnd);
}

void zlMCIWndDestroy(HWND hwnd) {
    if (IsWindow(hwnd))
        MCIWndDestroy(hwnd);
}
