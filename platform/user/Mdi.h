#pragma once
// Multiple-document windows: the MDI client ("MDIClient") that fills a
// frame window and holds its document windows, the frame's and the
// children's default procedures, and the MDI keys.
//
// The client keeps the children in creation order; child n has the id
// idFirstChild + n (ids close up when a child goes). Its window menu lists
// them after a separator as "&1 title" ... "&9 title", the active one
// checked, and "&More Windows..." beyond nine (a list of all of them). One
// child is active at a time. When the active child is maximised it fills
// the client, its system menu and its minimise, restore and close buttons
// join the frame's menu bar, the frame's caption reads "Frame - [Child]",
// and a child activated or made meanwhile is maximised in its place.
//
// The frame passes what it does not handle itself to DefFrameProc, the
// children to DefMDIChildProc; the message loop gives keys to
// TranslateMDISysAccel first (Ctrl+F4 closes the active child, Ctrl+F6 and
// Ctrl+Tab go to the next, with Shift to the previous).

#include "platform/user/Menus.h"
#include "platform/user/Window.h"

typedef struct tagCLIENTCREATESTRUCT {
    HMENU hWindowMenu; // the popup that lists the children (may be null)
    UINT idFirstChild;
} CLIENTCREATESTRUCT, *LPCLIENTCREATESTRUCT;

typedef struct tagMDICREATESTRUCTA {
    LPCSTR szClass;
    LPCSTR szTitle;
    HANDLE hOwner; // the instance
    int x;
    int y;
    int cx;
    int cy;
    DWORD style;
    LPARAM lParam; // the child's CREATESTRUCT points to this record
} MDICREATESTRUCTA, *LPMDICREATESTRUCTA;
using MDICREATESTRUCT = MDICREATESTRUCTA;
using LPMDICREATESTRUCT = MDICREATESTRUCTA*;

// WM_MDITILE / WM_MDICASCADE
#define MDITILE_VERTICAL 0x0000
#define MDITILE_HORIZONTAL 0x0001
#define MDITILE_SKIPDISABLED 0x0002
#define MDITILE_ZORDER 0x0004

// Client styles
#define MDIS_ALLCHILDSTYLES 0x0001

// The ids the window list takes after idFirstChild: nine windows, then
// "More Windows...".
#define MDI_MAXLISTED 9

KN_EXPORT LRESULT DefFrameProcA(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam);
inline LRESULT DefFrameProc(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefFrameProcA(frame, client, message, wParam, lParam);
}
KN_EXPORT LRESULT DefMDIChildProcA(HWND child, UINT message, WPARAM wParam, LPARAM lParam);
inline LRESULT DefMDIChildProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefMDIChildProcA(child, message, wParam, lParam);
}
// TRUE when the key message was an MDI key and was carried out.
KN_EXPORT BOOL TranslateMDISysAccel(HWND client, LPMSG msg);
// Makes a child through WM_MDICREATE.
KN_EXPORT HWND CreateMDIWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                                int height, HWND client, HINSTANCE instance, LPARAM lParam);
inline HWND CreateMDIWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND client, HINSTANCE instance, LPARAM lParam) {
    return CreateMDIWindowA(className, windowName, style, x, y, width, height, client, instance, lParam);
}
// Lines the minimised children of a window up along its bottom edge; the
// height the row takes.
KN_EXPORT UINT ArrangeIconicWindows(HWND parent);
