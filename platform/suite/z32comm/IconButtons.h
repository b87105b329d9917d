#pragma once
// Actions handed to every icon button ("ZL32IconBtn") of a dialog.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

// The message an icon button receives for IButtonAction: w = the action.
#define ZIBM_ACTION 0x0A31
// Actions: show the pictures in colour or in grey, reload the pictures (the
// system colours changed), repaint.
#define ZIB_COLOR 1
#define ZIB_GREY 2
#define ZIB_RELOAD 3
#define ZIB_REPAINT 5
// Colour pictures in the display's full colour depth (more than 256
// colours).
#define ZIB_COLOR_DEEP 6
// Asks an icon button for its mode: ZIB_COLOR or ZIB_GREY.
#define ZIBM_GETMODE 0x0A32

// Sends the action to every descendant of `dialog` of the icon-button
// class; with no dialog, to those of every window of this program. The
// number of buttons reached.
KN_EXTERN_C int IButtonAction(HWND dialog, int action);

// Draws an icon button's face into `client` of dc: the button face with a
// raised edge, or a sunken one while pushed or checked (BM_GETSTATE bits
// BST_PUSHED, BST_CHECKED), and the `source` cell of the bitmap centred in
// it, one pixel down and right while pushed; a focus rectangle inside the
// edge with BST_FOCUS. TRUE when drawn.
KN_EXTERN_C BOOL DrawIconButton(HDC dc, HBITMAP bitmap, const RECT* client, const RECT* source, UINT state);
