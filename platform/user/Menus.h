/*
 * Gives programs the Win32 menu and accelerator interface under its usual names and flag values. A
 * program creates menus, fills them through the flag-word calls or the MENUITEMINFOA calls, then
 * attaches one to a window or runs it as a popup; both ways of filling work on the same items.
 * Handles link these steps, and destroying a menu also destroys the popups its items refer to.
 * Names ending in A are the exported functions, and the inline forms without it forward their
 * arguments unchanged.
 */
#pragma once
// Menus and accelerator tables: menu bars and popups, their items, popup
// tracking as a modal loop, and translating accelerator keys into commands.

#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

// One flag word carries lookup mode, type and state, and several bits have two names: MF_APPEND
// and MF_OWNERDRAW are both 0x100, MF_CHANGE and MF_HILITE both 0x80. Passing MF_APPEND to
// AppendMenuA therefore makes an owner-draw item.
#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
// Zero is the absence of a bit, so flags & MF_BYCOMMAND is false for every word; test for
// MF_BYPOSITION instead. The same holds for MF_ENABLED, MF_UNCHECKED, MF_STRING and MF_UNHILITE.
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_USECHECKBITMAPS 0x00000200L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_UNHILITE 0x00000000L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_SYSMENU 0x00002000L
#define MF_HELP 0x00004000L
#define MF_RIGHTJUSTIFY 0x00004000L
#define MF_MOUSESELECT 0x00008000L
#define MF_END 0x00000080L

#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
// Same bit as MF_USECHECKBITMAPS. GetMenuState strips it for that item type, while
// GetMenuItemInfoA reports it in fType.
#define MFT_RADIOCHECK 0x00000200L
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000L
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY
// Joins MF_GRAYED and MF_DISABLED (1 | 2 = 3). EnableMenuItem with MF_GRAYED stores just 1, so
// test with & rather than for equality.
#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE MF_UNHILITE
#define MFS_DEFAULT MF_DEFAULT

// Bits of fMask, naming the fields a call reads or writes. MIIM_TYPE stands for type and text at
// once, which MIIM_FTYPE and MIIM_STRING ask for separately.
#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_CHECKMARKS 0x00000008
#define MIIM_TYPE 0x00000010
#define MIIM_DATA 0x00000020
#define MIIM_STRING 0x00000040
#define MIIM_BITMAP 0x00000080
#define MIIM_FTYPE 0x00000100

#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_HORIZONTAL 0x0000L
#define TPM_VERTICAL 0x0040L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L
#define TPM_RECURSE 0x0001L

// WM_SYSCOMMAND
#define SC_SIZE 0xF000
// The low four bits of a WM_SYSCOMMAND wParam belong to the system, so the codes leave them zero.
// Mask with 0xFFF0 before comparing: 0xF012 then reads as 0xF010, SC_MOVE.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_VSCROLL 0xF070
#define SC_HSCROLL 0xF080
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130
#define SC_SCREENSAVE 0xF140
#define SC_HOTKEY 0xF150
#define SC_DEFAULT 0xF160
#define SC_CONTEXTHELP 0xF180
#define SC_ICON SC_MINIMIZE
#define SC_ZOOM SC_MAXIMIZE

// The pictures a bitmap item of a menu bar can name instead of a bitmap:
// the system menu of a maximised document window (its icon), and its
// minimise, restore and close buttons.
#define HBMMENU_CALLBACK (reinterpret_cast<HBITMAP>(static_cast<LONG_PTR>(-1)))
// These are small integers in handle form, not GDI objects. Compare an item's bitmap with them
// before selecting or measuring it.
#define HBMMENU_SYSTEM (reinterpret_cast<HBITMAP>(static_cast<LONG_PTR>(1)))
#define HBMMENU_MBAR_RESTORE (reinterpret_cast<HBITMAP>(static_cast<LONG_PTR>(2)))
#define HBMMENU_MBAR_MINIMIZE (reinterpret_cast<HBITMAP>(static_cast<LONG_PTR>(3)))
#define HBMMENU_MBAR_CLOSE (reinterpret_cast<HBITMAP>(static_cast<LONG_PTR>(5)))
#define HBMMENU_MBAR_CLOSE_D (reinterpret_cast<HBITMAP>(static_cast<LONG_PTR>(6)))
#define HBMMENU_MBAR_MINIMIZE_D (reinterpret_cast<HBITMAP>(static_cast<LONG_PTR>(7)))

// Accelerators
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

// One shortcut. With FVIRTKEY, key is a virtual-key code and the modifier bits say what is held
// down; without it, key is a character code. Ctrl+S is FVIRTKEY | FCONTROL (0x01 | 0x08 = 0x09)
// with key 'S'.
typedef struct tagACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
} ACCEL, *LPACCEL;

// Serves both directions: GetMenuItemInfoA writes the fields chosen in fMask, while
// SetMenuItemInfoA and InsertMenuItemA read them.
typedef struct tagMENUITEMINFOA {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    // The caller's own buffer when reading an item, a null-terminated string when writing its
    // text.
    LPSTR dwTypeData;
    // When text is read into a buffer, holds the size including the terminator on entry and the
    // length without it on return.
    UINT cch;
    HBITMAP hbmpItem;
} MENUITEMINFOA, *LPMENUITEMINFOA;
using MENUITEMINFO = MENUITEMINFOA;
using LPMENUITEMINFO = MENUITEMINFOA*;
using LPCMENUITEMINFOA = const MENUITEMINFOA*;

typedef struct tagTPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

// Menus
KN_EXPORT HMENU CreateMenu();
KN_EXPORT HMENU CreatePopupMenu();
KN_EXPORT BOOL DestroyMenu(HMENU menu);
KN_EXPORT BOOL IsMenu(HMENU menu);
KN_EXPORT HMENU GetMenu(HWND hwnd);
KN_EXPORT BOOL SetMenu(HWND hwnd, HMENU menu);
KN_EXPORT BOOL DrawMenuBar(HWND hwnd);
KN_EXPORT HMENU GetSystemMenu(HWND hwnd, BOOL revert);
KN_EXPORT HMENU GetSubMenu(HMENU menu, int position);
KN_EXPORT int GetMenuItemCount(HMENU menu);
KN_EXPORT UINT GetMenuItemID(HMENU menu, int position);
KN_EXPORT UINT GetMenuState(HMENU menu, UINT item, UINT flags);
KN_EXPORT int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags);
inline int GetMenuString(HMENU menu, UINT item, LPSTR text, int size, UINT flags) {
    return GetMenuStringA(menu, item, text, size, flags);
}
KN_EXPORT BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR item);
inline BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR item) {
    return AppendMenuA(menu, flags, idNewItem, item);
}
KN_EXPORT BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR item);
inline BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR item) {
    return InsertMenuA(menu, position, flags, idNewItem, item);
}
KN_EXPORT BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR item);
inline BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR item) {
    return ModifyMenuA(menu, position, flags, idNewItem, item);
}
// DeleteMenu destroys a popup of the item; RemoveMenu keeps it.
KN_EXPORT BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
KN_EXPORT BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Returns -1 for an unknown item and 0 for one that was enabled, so the result must not be tested
// as a plain success value.
KN_EXPORT BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
KN_EXPORT DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
KN_EXPORT BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
KN_EXPORT BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT hilite);
KN_EXPORT BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
KN_EXPORT UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
KN_EXPORT BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info);
inline BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info) {
    return GetMenuItemInfoA(menu, item, byPosition, info);
}
KN_EXPORT BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
inline BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
    return SetMenuItemInfoA(menu, item, byPosition, info);
}
KN_EXPORT BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
inline BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
    return InsertMenuItemA(menu, item, byPosition, info);
}
KN_EXPORT LONG GetMenuCheckMarkDimensions();
KN_EXPORT BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect);
KN_EXPORT int MenuItemFromPoint(HWND hwnd, HMENU menu, POINT point);
// A menu from a menu template in memory (standard or extended).
KN_EXPORT HMENU LoadMenuIndirectA(const void* menuTemplate);
inline HMENU LoadMenuIndirect(const void* menuTemplate) {
    return LoadMenuIndirectA(menuTemplate);
}

// Runs the popup as a modal loop at (x, y) in screen coordinates. With
// TPM_RETURNCMD returns the chosen command (0 when cancelled); otherwise
// sends WM_COMMAND to the owner and returns TRUE when an item was chosen.
KN_EXPORT BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                              const RECT* rect);
KN_EXPORT BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
KN_EXPORT BOOL EndMenu();

// Accelerators
KN_EXPORT HACCEL CreateAcceleratorTableA(LPACCEL entries, int count);
inline HACCEL CreateAcceleratorTable(LPACCEL entries, int count) {
    return CreateAcceleratorTableA(entries, count);
}
KN_EXPORT BOOL DestroyAcceleratorTable(HACCEL table);
KN_EXPORT int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count);
inline int CopyAcceleratorTable(HACCEL table, LPACCEL entries, int count) {
    return CopyAcceleratorTableA(table, entries, count);
}
// Meant for the message loop: a nonzero result means the key was consumed, and the loop must then
// skip TranslateMessage and DispatchMessage, or the key is handled twice.
KN_EXPORT int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg);
inline int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg) {
    return TranslateAcceleratorA(hwnd, table, msg);
}
