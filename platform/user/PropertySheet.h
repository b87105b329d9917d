#pragma once
// Property sheets: pages of dialogs under tabs, with OK, Cancel, Apply and
// Help, each page told through PSN_ notifications (WM_NOTIFY with a
// PSHNOTIFY) and answering through its DWLP_MSGRESULT.
//
// The sheet's controls: the tab control 0x3020, OK 1, Cancel 2, Apply
// 0x3021, Help 9. Pages are created the first time they are shown, sized
// to the sheet's page area, which fits the largest page template; a page's
// WM_INITDIALOG receives the sheet's copy of its PROPSHEETPAGE (whose
// lParam the caller set). What each button does:
//  - changing tabs: PSN_KILLACTIVE to the page left (TRUE keeps it), then
//    PSN_SETACTIVE to the page shown;
//  - OK: PSN_KILLACTIVE, then PSN_APPLY to every page created (a page that
//    answers PSNRET_INVALID or PSNRET_INVALID_NOCHANGEPAGE keeps the sheet
//    open, the first also becoming current); then the sheet closes, and
//    PropertySheet returns 1;
//  - Apply (enabled by PSM_CHANGED, disabled again by PSM_UNCHANGED or a
//    successful apply): as OK without closing;
//  - Cancel, Escape or closing the window: PSN_QUERYCANCEL to the current
//    page (TRUE keeps the sheet), then PSN_RESET to every page created;
//    PropertySheet returns 0;
//  - Help and F1: PSN_HELP to the current page.
// A modeless sheet (PSH_MODELESS) returns its window; once OK or Cancel has
// ended it, PSM_GETCURRENTPAGEHWND answers null and the owner destroys it.
//
// A wizard (PSH_WIZARD) shows one page at a time without tabs, with Back
// 0x3023, Next 0x3024 (or Finish 0x3025 in its place), Cancel and Help.
// Each page shown starts with Back on all but the first page and Next on
// all but the last, where Finish stands; PSM_SETWIZBUTTONS (from the
// page's PSN_SETACTIVE, say) sets them, PSM_SETFINISHTEXT shows Finish
// with a text of its own and takes Back and Next away.
//  - Back and Next: PSN_WIZBACK or PSN_WIZNEXT to the page; its answer 0
//    goes to the page before or after, -1 stays, a page's template id
//    jumps to that page; leaving sends PSN_KILLACTIVE as a tab change does;
//  - Finish: PSN_WIZFINISH (non-zero keeps the wizard open), then the
//    sheet closes and PropertySheet returns 1.

#include "platform/user/Dialogs.h"
#include "platform/user/Messages.h"
#include "platform/user/controls/CommonControls.h"

struct _PSP;
typedef struct _PSP* HPROPSHEETPAGE;
struct _PROPSHEETPAGEA;
typedef UINT(CALLBACK* LPFNPSPCALLBACKA)(HWND hwnd, UINT msg, struct _PROPSHEETPAGEA* page);

#define PSP_DEFAULT 0x00000000
#define PSP_DLGINDIRECT 0x00000001
#define PSP_USEHICON 0x00000002
#define PSP_USEICONID 0x00000004
#define PSP_USETITLE 0x00000008
#define PSP_RTLREADING 0x00000010
#define PSP_HASHELP 0x00000020
#define PSP_USEREFPARENT 0x00000040
#define PSP_USECALLBACK 0x00000080
#define PSP_PREMATURE 0x00000400

#define PSPCB_RELEASE 1
#define PSPCB_CREATE 2

typedef struct _PROPSHEETPAGEA {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    union {
        LPCSTR pszTemplate;
        const void* pResource; // PSP_DLGINDIRECT: a dialog template in memory
    };
    union {
        HICON hIcon;
        LPCSTR pszIcon;
    };
    LPCSTR pszTitle; // PSP_USETITLE: the tab's text (a string id through MAKEINTRESOURCE)
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACKA pfnCallback; // PSP_USECALLBACK: PSPCB_CREATE before, PSPCB_RELEASE after
    UINT* pcRefParent;
} PROPSHEETPAGEA, *LPPROPSHEETPAGEA;
typedef const PROPSHEETPAGEA* LPCPROPSHEETPAGEA;
using PROPSHEETPAGE = PROPSHEETPAGEA;
using LPPROPSHEETPAGE = PROPSHEETPAGEA*;
using LPCPROPSHEETPAGE = const PROPSHEETPAGEA*;

#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_USEHICON 0x00000002
#define PSH_USEICONID 0x00000004
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_WIZARD 0x00000020
#define PSH_USEPSTARTPAGE 0x00000040
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100
#define PSH_HASHELP 0x00000200
#define PSH_MODELESS 0x00000400
#define PSH_RTLREADING 0x00000800

#define PSCB_INITIALIZED 1
#define PSCB_PRECREATE 2

typedef int(CALLBACK* PFNPROPSHEETCALLBACK)(HWND hwnd, UINT msg, LPARAM lParam);

typedef struct _PROPSHEETHEADERA {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    union {
        HICON hIcon;
        LPCSTR pszIcon;
    };
    LPCSTR pszCaption; // PSH_PROPTITLE: "Properties for <caption>"
    UINT nPages;
    union {
        UINT nStartPage;
        LPCSTR pStartPage; // PSH_USEPSTARTPAGE: the title of the first page shown
    };
    union {
        LPCPROPSHEETPAGEA ppsp;  // PSH_PROPSHEETPAGE: an array of nPages records
        HPROPSHEETPAGE* phpage; // otherwise: pages made by CreatePropertySheetPage
    };
    PFNPROPSHEETCALLBACK pfnCallback;
} PROPSHEETHEADERA, *LPPROPSHEETHEADERA;
typedef const PROPSHEETHEADERA* LPCPROPSHEETHEADERA;
using PROPSHEETHEADER = PROPSHEETHEADERA;
using LPPROPSHEETHEADER = PROPSHEETHEADERA*;
using LPCPROPSHEETHEADER = const PROPSHEETHEADERA*;

// Notifications to the pages.
#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_WIZBACK (PSN_FIRST - 6)
#define PSN_WIZNEXT (PSN_FIRST - 7)
#define PSN_WIZFINISH (PSN_FIRST - 8)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)

#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

typedef struct _PSHNOTIFY {
    NMHDR hdr;    // hwndFrom: the sheet; idFrom 0
    LPARAM lParam; // PSN_APPLY: TRUE when OK was pressed, FALSE for Apply
} PSHNOTIFY, *LPPSHNOTIFY;

// Messages to the sheet.
#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_REMOVEPAGE (WM_USER + 102)
#define PSM_ADDPAGE (WM_USER + 103)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_SETTITLEA (WM_USER + 111)
#define PSM_SETTITLE PSM_SETTITLEA
#define PSM_SETWIZBUTTONS (WM_USER + 112)
#define PSM_SETFINISHTEXTA (WM_USER + 115)
#define PSM_SETFINISHTEXT PSM_SETFINISHTEXTA
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_ISDIALOGMESSAGE (WM_USER + 117)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)

#define PSWIZB_BACK 0x00000001
#define PSWIZB_NEXT 0x00000002
#define PSWIZB_FINISH 0x00000004
#define PSWIZB_DISABLEDFINISH 0x00000008

#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

// Control ids of the sheet.
#define IDC_PS_TABCONTROL 0x3020
#define IDC_PS_APPLYNOW 0x3021
#define IDC_PS_BACK 0x3023
#define IDC_PS_NEXT 0x3024
#define IDC_PS_FINISH 0x3025

// Modal: 1 after OK or Finish (or an Apply followed by Cancel), 0 after Cancel, -1
// when the sheet cannot be made. Modeless: the sheet's window, or null.
KN_EXPORT INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header);
inline INT_PTR PropertySheet(LPCPROPSHEETHEADERA header) {
    return PropertySheetA(header);
}
KN_EXPORT HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page);
inline HPROPSHEETPAGE CreatePropertySheetPage(LPCPROPSHEETPAGEA page) {
    return CreatePropertySheetPageA(page);
}
// Frees a page that no sheet took.
KN_EXPORT BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);

// The message helpers.
inline BOOL PropSheet_SetCurSel(HWND sheet, HPROPSHEETPAGE page, int index) {
    return static_cast<BOOL>(SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index),
                                          reinterpret_cast<LPARAM>(page)));
}
inline void PropSheet_Changed(HWND sheet, HWND page) {
    SendMessageA(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}
inline void PropSheet_UnChanged(HWND sheet, HWND page) {
    SendMessageA(sheet, PSM_UNCHANGED, reinterpret_cast<WPARAM>(page), 0);
}
inline void PropSheet_PressButton(HWND sheet, int button) {
    PostMessageA(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
}
inline HWND PropSheet_GetTabControl(HWND sheet) {
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
}
inline HWND PropSheet_GetCurrentPageHwnd(HWND sheet) {
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}
inline BOOL PropSheet_IsDialogMessage(HWND sheet, LPMSG msg) {
    return static_cast<BOOL>(SendMessageA(sheet, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg)));
}
inline void PropSheet_CancelToClose(HWND sheet) {
    PostMessageA(sheet, PSM_CANCELTOCLOSE, 0, 0);
}
inline LRESULT PropSheet_QuerySiblings(HWND sheet, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(sheet, PSM_QUERYSIBLINGS, wParam, lParam);
}
inline void PropSheet_SetTitle(HWND sheet, DWORD style, LPCSTR text) {
    SendMessageA(sheet, PSM_SETTITLE, style, reinterpret_cast<LPARAM>(text));
}
inline void PropSheet_SetWizButtons(HWND sheet, DWORD buttons) {
    PostMessageA(sheet, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(buttons));
}
inline void PropSheet_SetFinishText(HWND sheet, LPCSTR text) {
    SendMessageA(sheet, PSM_SETFINISHTEXT, 0, reinterpret_cast<LPARAM>(text));
}
