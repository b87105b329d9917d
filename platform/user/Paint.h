/*
 * Declares the painting interface of the window layer, with the flag bits its calls take. A
 * window's update region ties the calls together: invalidating adds to it, validating takes from
 * it, and BeginPaint hands out a DC for it. The PAINTSTRUCT that BeginPaint fills goes back to
 * EndPaint, while a DC from GetDC, GetDCEx or GetWindowDC goes back through ReleaseDC.
 */
#pragma once
// Painting: update regions, WM_PAINT with WM_NCPAINT and WM_ERASEBKGND,
// window device contexts and redrawing.

#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    // Nonzero when the background has not been erased yet, which leaves the erasing to the
    // painting code.
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

// RedrawWindow
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
// The RDW values are separate bits, so one call can combine several: RDW_INVALIDATE | RDW_ERASE |
// RDW_UPDATENOW is 0x0001 + 0x0004 + 0x0100 = 0x0105.
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

// GetDCEx
#define DCX_WINDOW 0x00000001L
#define DCX_CACHE 0x00000002L
#define DCX_NORESETATTRS 0x00000004L
#define DCX_CLIPCHILDREN 0x00000008L
#define DCX_CLIPSIBLINGS 0x00000010L
#define DCX_PARENTCLIP 0x00000020L
#define DCX_EXCLUDERGN 0x00000040L
#define DCX_INTERSECTRGN 0x00000080L
#define DCX_EXCLUDEUPDATE 0x00000100L
#define DCX_INTERSECTUPDATE 0x00000200L
#define DCX_LOCKWINDOWUPDATE 0x00000400L
#define DCX_VALIDATE 0x00200000L

// WM_PRINT
#define PRF_CHECKVISIBLE 0x00000001L
#define PRF_NONCLIENT 0x00000002L
#define PRF_CLIENT 0x00000004L
#define PRF_ERASEBKGND 0x00000008L
#define PRF_CHILDREN 0x00000010L
#define PRF_OWNED 0x00000020L

// ScrollWindowEx
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004

// A null rectangle stands for the whole client area, here and in ValidateRect.
KN_EXPORT BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
KN_EXPORT BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
KN_EXPORT BOOL ValidateRect(HWND hwnd, const RECT* rect);
KN_EXPORT BOOL ValidateRgn(HWND hwnd, HRGN region);
KN_EXPORT BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
KN_EXPORT int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
KN_EXPORT BOOL UpdateWindow(HWND hwnd);
KN_EXPORT BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN updateRegion, UINT flags);
// Each BeginPaint needs one EndPaint with the same window and structure.
KN_EXPORT HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
KN_EXPORT BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// The screen's DC for a null window.
KN_EXPORT HDC GetDC(HWND hwnd);
KN_EXPORT HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
KN_EXPORT HDC GetWindowDC(HWND hwnd);
KN_EXPORT int ReleaseDC(HWND hwnd, HDC dc);
KN_EXPORT HWND WindowFromDC(HDC dc);
KN_EXPORT int ExcludeUpdateRgn(HDC dc, HWND hwnd);
KN_EXPORT BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
KN_EXPORT int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                             LPRECT updateRect, UINT flags);
