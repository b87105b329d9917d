/*
 * Gives programs the Win32 index numbers for sizes of window parts and for system parameters, with
 * the two queries that take them. An SM_ index goes to GetSystemMetrics, which returns the value
 * itself. An SPI_ action goes to SystemParametersInfoA, which writes the value through the data
 * pointer and returns only success or failure. A constant defined here is not always answered: an
 * index without a case yields 0, an action without one yields FALSE.
 */
#pragma once
// System metrics of the classic look at 96 pixels per inch, and the few
// system parameters the suite asks for.

#include "platform/user/UserTypes.h"

// These are the Win32 numbers, and a caller may pass them as plain integers, so they must not be
// renumbered. Gaps such as 24 to 27 have no name here.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYKANJIWINDOW 18
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_DEBUG 22
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXICONSPACING 38
#define SM_CYICONSPACING 39
#define SM_MENUDROPALIGNMENT 40
#define SM_DBCSENABLED 42
#define SM_CMOUSEBUTTONS 43
// Second names for the same index: SM_CXFIXEDFRAME expands to SM_CXDLGFRAME, which is 7. A switch
// that lists both names would have a duplicate case and not compile.
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_SECURE 44
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXMINSPACING 47
#define SM_CYMINSPACING 48
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXSMSIZE 52
#define SM_CYSMSIZE 53
#define SM_CXMENUSIZE 54
#define SM_CYMENUSIZE 55
#define SM_ARRANGE 56
#define SM_CXMINIMIZED 57
#define SM_CYMINIMIZED 58
#define SM_CXMAXTRACK 59
#define SM_CYMAXTRACK 60
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_NETWORK 63
#define SM_CLEANBOOT 67
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_SHOWSOUNDS 70
#define SM_CXMENUCHECK 71
#define SM_CYMENUCHECK 72
#define SM_SLOWMACHINE 73
#define SM_MIDEASTENABLED 74
#define SM_MOUSEWHEELPRESENT 75
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_SAMEDISPLAYFORMAT 81

#define SPI_GETBEEP 0x0001
// An action that is not answered, like this one, leaves the caller's buffer untouched, so the
// caller needs its own default when the result is FALSE.
#define SPI_GETMOUSE 0x0003
#define SPI_GETBORDER 0x0005
#define SPI_GETKEYBOARDSPEED 0x000A
#define SPI_ICONHORIZONTALSPACING 0x000D
#define SPI_GETSCREENSAVETIMEOUT 0x000E
#define SPI_GETKEYBOARDDELAY 0x0016
#define SPI_ICONVERTICALSPACING 0x0018
#define SPI_GETICONTITLEWRAP 0x0019
#define SPI_GETMENUDROPALIGNMENT 0x001B
#define SPI_GETDRAGFULLWINDOWS 0x0026
#define SPI_GETNONCLIENTMETRICS 0x0029
#define SPI_GETWORKAREA 0x0030
#define SPI_GETICONTITLELOGFONT 0x001F
#define SPI_GETWHEELSCROLLLINES 0x0068
// Flags for the last argument, which SystemParametersInfoA ignores, so passing them has no effect.
#define SPIF_UPDATEINIFILE 0x0001
#define SPIF_SENDCHANGE 0x0002

KN_EXPORT int GetSystemMetrics(int index);
// SPI_GETWORKAREA (the screen), SPI_GETWHEELSCROLLLINES (3),
// SPI_GETDRAGFULLWINDOWS, SPI_GETICONTITLEWRAP, SPI_GETBEEP; FALSE otherwise.
KN_EXPORT BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT winIni);
inline BOOL SystemParametersInfo(UINT action, UINT param, PVOID data, UINT winIni) {
    return SystemParametersInfoA(action, param, data, winIni);
}
namespace kn {
// Tells every top-level window of this program that the system colours
// changed (WM_SYSCOLORCHANGE), after SetSysColors of the drawing layer.
KN_EXPORT void NotifySysColorChange();
} // namespace kn

// Average character width and height of the system font, packed as MAKELONG.
KN_EXPORT LONG GetDialogBaseUnits();
