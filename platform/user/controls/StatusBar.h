#pragma once
// The status bar: a strip along the bottom (or top) of its parent, divided
// into parts that each show a text, or in simple mode one text across.

#include "platform/user/UserTypes.h"
#include "platform/user/controls/CommonControls.h"

#define STATUSCLASSNAMEA "msctls_statusbar32"
#define STATUSCLASSNAME STATUSCLASSNAMEA

#define SBARS_SIZEGRIP 0x0100
#define SBARS_TOOLTIPS 0x0800
#define SBT_TOOLTIPS 0x0800

#define SB_SETTEXTA (WM_USER + 1)
#define SB_SETTEXT SB_SETTEXTA
#define SB_GETTEXTA (WM_USER + 2)
#define SB_GETTEXT SB_GETTEXTA
#define SB_GETTEXTLENGTHA (WM_USER + 3)
#define SB_GETTEXTLENGTH SB_GETTEXTLENGTHA
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_SIMPLE (WM_USER + 9)
#define SB_GETRECT (WM_USER + 10)
#define SB_ISSIMPLE (WM_USER + 14)
#define SB_SETICON (WM_USER + 15)
#define SB_SETTIPTEXTA (WM_USER + 16)
#define SB_SETTIPTEXT SB_SETTIPTEXTA
#define SB_GETTIPTEXTA (WM_USER + 18)
#define SB_GETTIPTEXT SB_GETTIPTEXTA
#define SB_GETICON (WM_USER + 20)
#define CCM_SETBKCOLOR 0x2001
#define SB_SETBKCOLOR CCM_SETBKCOLOR

// The part of the simple mode's text.
#define SB_SIMPLEID 0x00FF

// How a part is drawn (with the part index in SB_SETTEXT's wParam).
#define SBT_OWNERDRAW 0x1000
#define SBT_NOBORDERS 0x0100
#define SBT_POPOUT 0x0200
#define SBT_RTLREADING 0x0400
#define SBT_NOTABPARSING 0x0800

#define SBN_FIRST (0U - 880U)
#define SBN_SIMPLEMODECHANGE (SBN_FIRST - 0)

KN_EXPORT HWND CreateStatusWindowA(LONG style, LPCSTR text, HWND parent, UINT id);
inline HWND CreateStatusWindow(LONG style, LPCSTR text, HWND parent, UINT id) {
    return CreateStatusWindowA(style, text, parent, id);
}
