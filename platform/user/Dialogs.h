/*
 * Declares the Win32 dialog interface: constants, packed template records and the functions that
 * work on them. A dialog starts from a template, named in a module's resources or already in
 * memory, and runs either modally through the DialogBox family or modelessly through the
 * CreateDialog family. A modal call returns what the dialog procedure hands to EndDialog, while a
 * modeless dialog depends on the caller's message loop passing messages to IsDialogMessage. The
 * inline functions without the A suffix forward to the exported ANSI ones, so both names behave
 * alike.
 */
#pragma once
// Dialog boxes from templates (laid out in dialog units of the dialog
// font), the dialog manager (tab order, groups, default button, Enter and
// Escape), dialog item helpers and message boxes.

#include "platform/user/Window.h"

// Dialog styles
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
// Two bits together, 0x40 | 0x08 = 0x48, so a test for it must compare the masked value with the
// whole constant; DS_SETFONT alone would also give a nonzero result.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// Dialog messages
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
// Stands in the high word of a DM_GETDEFID answer whose low word is the default button's id, which
// tells a real id from the plain 0 of a dialog without a default button.
#define DC_HASDEFID 0x534B

// WM_GETDLGCODE results
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
// The same bit as DLGC_WANTALLKEYS. A control can decide for each message, because WM_GETDLGCODE
// brings the message in question in lParam.
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// Window data of dialogs
#define DWLP_MSGRESULT 0
// The DWLP_ offsets count bytes with 8-byte slots: result at 0, procedure at 8, user data at 16,
// ending at 24.
#define DWLP_DLGPROC 8
#define DWLP_USER 16
// The DWL_ offsets step by 4 bytes instead, so the two sets don't mix: DWL_USER and DWLP_DLGPROC
// are both 8.
#define DWL_MSGRESULT 0
#define DWL_DLGPROC 4
#define DWL_USER 8
// Extra window bytes that a private class must reserve when its windows are dialogs. The three
// 8-byte slots take 24 of the 30.
#define DLGWINDOWEXTRA 30

// The dialog class
#define WC_DIALOG (MAKEINTATOM(0x8002))

// Standard control ids and answers
#define IDOK 1
// Also the command id a dialog gets when the user presses Escape, even if it has no button with
// this id.
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// Message box styles
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_USERICON 0x00000080L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_RTLREADING 0x00100000L
#define MB_SERVICE_NOTIFICATION 0x00200000L
// The low digits of a style are numbers, not separate flags, so each must be masked out and
// compared whole. For 0x134 the type is 4 (MB_YESNO), the icon 0x30 (MB_ICONEXCLAMATION) and the
// default 0x100 (the second button). Testing the icon with a bare & MB_ICONHAND would also match
// 0x30.
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L
#define MB_MODEMASK 0x00003000L
#define MB_MISCMASK 0x0000C000L

// Templates as stored in resources: 16-bit fields, UTF-16 texts, each item
// on a 4-byte boundary.
#pragma pack(push, 2)
typedef struct {
    // The style also decides how the data after the record is read: with DS_SETFONT, a point size
    // and a face name follow the menu, class and title.
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    // Position and size are in dialog units, a quarter of the font's average character width
    // across and an eighth of its height down. With an 8 by 16 font, 50 by 14 units make 100 by 28
    // pixels.
    short x;
    short y;
    short cx;
    short cy;
} DLGTEMPLATE, *LPDLGTEMPLATEA;
using LPCDLGTEMPLATEA = const DLGTEMPLATE*;
using LPCDLGTEMPLATE = const DLGTEMPLATE*;
typedef struct {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
} DLGITEMTEMPLATE, *PDLGITEMTEMPLATEA;
#pragma pack(pop)
// The fields add up to 18 bytes in both records. Without the 2-byte packing the DWORDs would round
// each up to 20, and everything read after a record would be shifted.
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18, "dialog template records");

// Dialogs
KN_EXPORT INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                                  LPARAM param);
inline INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                              LPARAM param) {
    return DialogBoxParamA(instance, templateName, owner, proc, param);
}
// Passes 0 as the parameter, which the dialog procedure sees as lParam of WM_INITDIALOG.
inline INT_PTR DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
    return DialogBoxParamA(instance, templateName, owner, proc, 0);
}
KN_EXPORT INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner,
                                          DLGPROC proc, LPARAM param);
inline INT_PTR DialogBoxIndirectParam(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner,
                                      DLGPROC proc, LPARAM param) {
    return DialogBoxIndirectParamA(instance, dialogTemplate, owner, proc, param);
}
KN_EXPORT HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                                  LPARAM param);
inline HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                              LPARAM param) {
    return CreateDialogParamA(instance, templateName, owner, proc, param);
}
inline HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
    return CreateDialogParamA(instance, templateName, owner, proc, 0);
}
KN_EXPORT HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner,
                                          DLGPROC proc, LPARAM param);
inline HWND CreateDialogIndirectParam(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner,
                                      DLGPROC proc, LPARAM param) {
    return CreateDialogIndirectParamA(instance, dialogTemplate, owner, proc, param);
}
// For modal dialogs; a modeless one is ended with DestroyWindow.
KN_EXPORT BOOL EndDialog(HWND dialog, INT_PTR result);
KN_EXPORT LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
inline LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefDlgProcA(dialog, message, wParam, lParam);
}
// A nonzero result means the message has been dealt with, and the loop must not translate or
// dispatch it again.
KN_EXPORT BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
inline BOOL IsDialogMessage(HWND dialog, LPMSG msg) {
    return IsDialogMessageA(dialog, msg);
}
KN_EXPORT BOOL MapDialogRect(HWND dialog, LPRECT rect);
KN_EXPORT HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
KN_EXPORT HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// Dialog items
KN_EXPORT LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
inline LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}
KN_EXPORT BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
inline BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
    return SetDlgItemTextA(dialog, id, text);
}
KN_EXPORT UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
inline UINT GetDlgItemText(HWND dialog, int id, LPSTR text, int size) {
    return GetDlgItemTextA(dialog, id, text, size);
}
KN_EXPORT BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// Returns 0 both for the number 0 and for text that is no number; the flag behind translated tells
// them apart.
KN_EXPORT UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
KN_EXPORT BOOL CheckDlgButton(HWND dialog, int id, UINT check);
KN_EXPORT UINT IsDlgButtonChecked(HWND dialog, int id);
KN_EXPORT BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// Message boxes
KN_EXPORT int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
inline int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBoxA(owner, text, caption, type);
}
KN_EXPORT int MessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT type, WORD language);
inline int MessageBoxEx(HWND owner, LPCSTR text, LPCSTR caption, UINT type, WORD language) {
    return MessageBoxExA(owner, text, caption, type, language);
}
