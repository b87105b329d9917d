#pragma once
// Actions handed to every icon button ("ZL32IconBtn") of a dialog.

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

// The message an icon button receives for IButtonAction: w = the action.
#define ZIBM_ACTION 0x0A31
// Actions: reload the pictures (the system colours changed), repaint.
#define ZIB_RELOAD 3
#define ZIB_REPAINT 5

// Sends the action to every descendant of `dialog` of the icon-button
// class; the number of buttons reached.
KN_EXTERN_C int IButtonAction(HWND dialog, int action);
