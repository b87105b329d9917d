// The colour picker and the colour menu.

#include "platform/suite/zfccolor/ZfcColor.h"

#include <iterator>

#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/User.h"

namespace {

// Both dialog openers hand this array to ChooseColorA, which writes the user's edits back into it,
// so custom colours carry over between calls. Until InitZFCCOLOR runs, all 16 slots are 0, which
// is black.
COLORREF g_custom[16] = {};

struct NamedColor {
    const char* name;
    COLORREF colour;
};

// The position in this table is the menu command: entry i is CLR_MENU_FIRST + i, so Red, at index
// 5, is 0x7105. Reordering entries changes the commands, and the table must stay within 128
// entries to keep below CLR_MENU_MORE.
const NamedColor kColors[] = {
    {"Black", RGB(0, 0, 0)},        {"Dark Gray", RGB(64, 64, 64)},
    {"Gray", RGB(128, 128, 128)},   {"Light Gray", RGB(192, 192, 192)},
    {"White", RGB(255, 255, 255)},  {"Red", RGB(255, 0, 0)},
    {"Dark Red", RGB(128, 0, 0)},   {"Orange", RGB(255, 128, 0)},
    {"Yellow", RGB(255, 255, 0)},   {"Green", RGB(0, 255, 0)},
    {"Dark Green", RGB(0, 128, 0)}, {"Cyan", RGB(0, 255, 255)},
    {"Blue", RGB(0, 0, 255)},       {"Dark Blue", RGB(0, 0, 128)},
    {"Magenta", RGB(255, 0, 255)},  {"Purple", RGB(128, 0, 128)},
};

} // namespace

int clrOpenZCP(HWND owner, COLORREF* colour, int) {
    if (!colour)
        return 0;
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    cc.rgbResult = *colour;
    cc.lpCustColors = g_custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    // A cancelled or failed dialog and an unchanged choice all answer 0 and leave *colour as it
    // was.
    if (!ChooseColorA(&cc) || cc.rgbResult == *colour)
        return 0;
    *colour = cc.rgbResult;
    return 1;
}

BOOL OpenQuarroColorPicker(COLORREF* colour, HWND owner, int mode) {
    if (!colour) {
        c32SetDLLErrInfo(nullptr, C32ERR_BADARGUMENT, 1, ZFCCOLOR_MODULE, 1, 1);
        return FALSE;
    }
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    cc.rgbResult = *colour & 0xFFFFFF;
    cc.lpCustColors = g_custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    if (!ChooseColorA(&cc)) {
        // CommDlgExtendedError gives 0 when the user merely cancelled, which tells that case from
        // a real failure. Any nonzero code is recorded as C32ERR_NOMEMORY.
        const DWORD failure = CommDlgExtendedError();
        c32SetDLLErrInfo(nullptr, failure ? C32ERR_NOMEMORY : C32ERR_CANCELLED, 1, ZFCCOLOR_MODULE, 1,
                         failure ? 2 : 3);
        return FALSE;
    }
    // An unknown mode becomes ZFC_FILTER_NONE. The filter runs with its warning off, so an
    // adjusted colour makes no beep.
    const int filter = mode == ZFC_FILTER_NTSC || mode == ZFC_FILTER_PAL ? mode : ZFC_FILTER_NONE;
    *colour = zlColorFilter(cc.rgbResult, filter, owner, FALSE);
    return TRUE;
}

int clrShowPopupMenu(HWND owner, COLORREF* colour, int flags) {
    if (!colour)
        return 0;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    for (size_t i = 0; i < std::size(kColors); ++i)
        AppendMenuA(menu, MF_STRING | (kColors[i].colour == *colour ? MF_CHECKED : 0u), CLR_MENU_FIRST + i,
                    kColors[i].name);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, CLR_MENU_MORE, "&More Colors...");
    POINT at{0, 0};
    GetCursorPos(&at);
    // With TPM_RETURNCMD the call returns the chosen command itself, or 0 when the menu is
    // dismissed; that 0 falls below CLR_MENU_FIRST and is turned away by the range check.
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
    DestroyMenu(menu);
    if (chosen == CLR_MENU_MORE)
        return clrOpenZCP(owner, colour, flags);
    if (chosen < CLR_MENU_FIRST || chosen >= CLR_MENU_FIRST + std::size(kColors))
        return 0;
    const COLORREF picked = kColors[chosen - CLR_MENU_FIRST].colour;
    if (picked == *colour)
        return 0;
    *colour = picked;
    return 1;
}

int InitZFCCOLOR(HINSTANCE, int) {
    for (COLORREF& c : g_custom)
        c = RGB(255, 255, 255);
    return 1;
}

int ExitZFCCOLOR() {
    for (COLORREF& c : g_custom)
        c = 0;
    return 1;
}

COLORREF clrGetCustomColor(int n) {
    return n >= 0 && n < 16 ? g_custom[n] : 0;
}
