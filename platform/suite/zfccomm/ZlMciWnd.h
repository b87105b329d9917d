#pragma once
// The media-player window of the suite's common library: the platform's
// player window (MCIWndClass) made, closed and destroyed for the programs
// that play a video they have written.

#include "platform/base/Types.h"

// A player window for `file` with `style` (window styles in the high word,
// MCIWNDF_* flags in the low word), owned by `parent`; hidden until shown
// unless the style says WS_VISIBLE. Null when no window can be made; a file
// that cannot be played gives a window that answers MCIWNDM_CAN_PLAY with
// FALSE.
KN_EXTERN_C HWND zlMCIWndCreate(HWND hwndParent, DWORD dwStyle, LPCSTR pszFile);
// Stops playing and closes the file: 0, or the player's error.
KN_EXTERN_C LONG zlMCIWndClose(HWND hwnd);
// Destroys the window; nothing for one that is gone.
KN_EXTERN_C void zlMCIWndDestroy(HWND hwnd);
