#pragma once
// The suite's shared Preferences sheet: each program hands it its own
// pages (a dialog template of a module and the page's dialog procedure).
// Confirming the sheet asks every page to validate (WM_COMMAND 10: the
// page's message result is 0, or the id of the first invalid control,
// which gets the focus and keeps the sheet open) and then to apply
// (WM_COMMAND 1: the result 1, or 0 when the page refuses).

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

// A page: the module with its template, the template and the tab title.
typedef struct tagZ32PREFPAGE {
    HINSTANCE hInstance;
    UINT nTemplate;
    LPCSTR pszTitle;
} Z32PREFPAGE;

// A page's procedure: the program's instance, the dialog procedure and a
// value of the program's (its help context).
typedef struct tagZ32PREFPROC {
    HINSTANCE hInstance;
    DLGPROC pfnProc;
    UINT nValue;
} Z32PREFPROC;

// The validate and apply commands the sheet sends its pages.
#define Z32PREF_VALIDATE 10
#define Z32PREF_APPLY 1

// Shows the sheet over hParent with nPages pages (the records and the
// procedures side by side); nFlags is the
// caller's mode word. 1 when confirmed and every page applied, 0 when
// cancelled, -1 when a page cannot be made.
KN_EXTERN_C int z32ShowPreference(HWND hParent, int nPages, const Z32PREFPAGE* pPages, int nFlags,
                                  const Z32PREFPROC* pProcs);
