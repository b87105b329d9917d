#pragma once
// Drag lists: a list box whose items the user drags to reorder. MakeDragList
// turns a single-selection list box into one; when the left button goes
// down on it, the parent is asked (DL_BEGINDRAG) whether a drag starts, and
// while it runs gets DL_DRAGGING for every mouse move (answering the cursor
// to show), then DL_DROPPED when the button comes up or DL_CANCELDRAG when
// Esc is pressed or the capture is lost. The notifications come as the
// registered message DRAGLISTMSGSTRING with the list box's id in wParam and
// a DRAGLISTINFO in lParam.

#include "platform/user/UserTypes.h"

#define DRAGLISTMSGSTRING "commctrl_DragListMsg"

#define DL_BEGINDRAG (WM_USER + 133)
#define DL_DRAGGING (WM_USER + 134)
#define DL_DROPPED (WM_USER + 135)
#define DL_CANCELDRAG (WM_USER + 136)

// What a DL_DRAGGING answer asks the cursor to be.
#define DL_CURSORSET 0
#define DL_STOPCURSOR 1
#define DL_COPYCURSOR 2
#define DL_MOVECURSOR 3

typedef struct tagDRAGLISTINFO {
    UINT uNotification;
    HWND hWnd;
    POINT ptCursor; // screen coordinates
} DRAGLISTINFO, *LPDRAGLISTINFO;

KN_EXPORT BOOL MakeDragList(HWND listBox);
// The item at a screen point, or -1. With bAutoScroll a point above or
// below the list scrolls it one item (at most every 100 ms) and gives -1.
KN_EXPORT int LBItemFromPt(HWND listBox, POINT screen, BOOL bAutoScroll);
// Draws the insertion mark (an arrow beside the list box, in the parent)
// before item nItem, erasing the one drawn before; -1 only erases.
KN_EXPORT void DrawInsert(HWND parent, HWND listBox, int nItem);
