// System metrics of the classic look at 96 pixels per inch.

#include <cstring>

#include "platform/display/Display.h"
#include "platform/user/Messages.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"

// Values that depend on the screen are computed from the display's size on each call; the others
// are constants.
int GetSystemMetrics(int index) {
    SIZE screen = kn::Display().ScreenSize();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXTRACK:
        // The largest tracking size goes 12 past the screen: a width of 1024 gives 1036, while the
        // other two labels return 1024.
        return index == SM_CXMAXTRACK ? screen.cx + 12 : screen.cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXTRACK:
        return index == SM_CYMAXTRACK ? screen.cy + 12 : screen.cy;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
        return 0;
    case SM_CXFULLSCREEN:
        return screen.cx;
    case SM_CYFULLSCREEN:
        // Takes off the same 19 pixels that SM_CYCAPTION returns, so a height of 768 gives 749.
        // Changing one value means changing the other.
        return screen.cy - 19;
    case SM_CXMAXIMIZED:
        // The 8 equals two of the 4-pixel frames returned for SM_CXFRAME: a width of 800 gives
        // 808.
        return screen.cx + 8;
    case SM_CYMAXIMIZED:
        return screen.cy + 8;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 16;
    case SM_CYCAPTION:
    case SM_CYMENU:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYSMCAPTION:
        return 15;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE:
        return 12;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
        return 18;
    case SM_CXMIN:
    case SM_CXMINTRACK:
        return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK:
        return 27;
    case SM_CXMINIMIZED:
        return 160;
    case SM_CYMINIMIZED:
        return 24;
    case SM_CXMINSPACING:
        return 160;
    case SM_CYMINSPACING:
        return 24;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
        return 75;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
        return 13;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT:
        return 1;
    case SM_CMOUSEBUTTONS:
        return 3;
    case SM_DBCSENABLED:
        return 0; // the 8-bit code page is UTF-8, not a double-byte one (DoubleByte.h)
    // An index without a case, such as SM_SWAPBUTTON, reads as 0, which the caller cannot tell
    // from a real zero such as SM_XVIRTUALSCREEN.
    default:
        return 0;
    }
}

// The caller's buffer must fit the type the action writes: a RECT, a UINT or a BOOL. The second
// and fourth arguments are ignored, and a null buffer fails before anything is written.
BOOL SystemParametersInfoA(UINT action, UINT, PVOID data, UINT) {
    switch (action) {
    case SPI_GETWORKAREA: {
        if (!data)
            return FALSE;
        RECT r = kn::Display().WorkArea();
        std::memcpy(data, &r, sizeof(r));
        return TRUE;
    }
    case SPI_GETWHEELSCROLLLINES:
        if (!data)
            return FALSE;
        *static_cast<UINT*>(data) = 3;
        return TRUE;
    case SPI_GETDRAGFULLWINDOWS:
    case SPI_GETICONTITLEWRAP:
    case SPI_GETBEEP:
        if (!data)
            return FALSE;
        *static_cast<BOOL*>(data) = TRUE;
        return TRUE;
    default:
        return FALSE;
    }
}

LONG GetDialogBaseUnits() {
    // Width goes in the low word and height in the high word: 16 * 65536 + 8 = 1048584.
    return MAKELONG(8, 16);
}

namespace kn {
void NotifySysColorChange() {
    std::vector<HWND> tops;
    {
        user::UserState& s = user::State();
        // The lock covers only the gathering of handles. Window procedures run during the sends
        // and may create or destroy windows, so sending from inside this loop could change the
        // list being walked or block on the mutex.
        std::lock_guard<std::mutex> lock(s.mutex);
        for (user::Window* w : s.topLevel)
            if (!w->destroyed && !w->messageOnly)
                tops.push_back(w->hwnd);
    }
    // A handler may destroy a window that is still waiting in the list, so each handle is tested
    // just before its send.
    for (HWND h : tops)
        if (IsWindow(h))
            SendMessageA(h, WM_SYSCOLORCHANGE, 0, 0);
}
} // namespace kn
