#pragma once
// The media-player window (class "MCIWndClass"): a movie or sound file
// played in a window of its own, its pictures drawn with DrawDib at their
// size and kept in step with its sound's wave-output position (or with the
// tick clock when it has no sound). A play bar (a play/stop button and a
// position slider) runs along the bottom unless MCIWNDF_NOPLAYBAR; the
// title shows the file's name, the mode and the position as MCIWNDF_SHOW*
// asks. A file that cannot be played shows a message box, unless
// MCIWNDF_NOERRORDLG, and the window says it cannot play.

#include "platform/mm/MmSystem.h"
#include "platform/user/User.h"

#define MCIWND_WINDOW_CLASS "MCIWndClass"

#define MCIWNDF_NOAUTOSIZEWINDOW 0x0001
#define MCIWNDF_NOPLAYBAR 0x0002
#define MCIWNDF_NOAUTOSIZEMOVIE 0x0004
#define MCIWNDF_NOMENU 0x0008
#define MCIWNDF_SHOWNAME 0x0010
#define MCIWNDF_SHOWPOS 0x0020
#define MCIWNDF_SHOWMODE 0x0040
#define MCIWNDF_SHOWALL 0x0070
#define MCIWNDF_NOTIFYMODE 0x0100
#define MCIWNDF_NOTIFYPOS 0x0200
#define MCIWNDF_NOTIFYSIZE 0x0400
#define MCIWNDF_NOTIFYERROR 0x1000
#define MCIWNDF_RECORD 0x2000
#define MCIWNDF_NOERRORDLG 0x4000
#define MCIWNDF_NOOPEN 0x8000

// Commands the window takes as messages.
#define MCI_CLOSE 0x0804
#define MCI_PLAY 0x0806
#define MCI_STOP 0x0808
#define MCIWNDM_SETREPEAT (WM_USER + 119)
#define MCIWNDM_GETREPEAT (WM_USER + 120)
#define MCIWNDM_CAN_PLAY (WM_USER + 144)

// Results of the commands.
#define MCIERR_BASE 256
#define MCIERR_UNSUPPORTED_FUNCTION (MCIERR_BASE + 18)
#define MCIERR_INVALID_DEVICE_ID (MCIERR_BASE + 1)
#define MCIERR_UNRECOGNIZED_COMMAND (MCIERR_BASE + 5)
#define MCIERR_HARDWARE (MCIERR_BASE + 6)
#define MCIERR_INVALID_DEVICE_NAME (MCIERR_BASE + 7)
#define MCIERR_OUT_OF_MEMORY (MCIERR_BASE + 8)
#define MCIERR_CANNOT_LOAD_DRIVER (MCIERR_BASE + 10)
#define MCIERR_UNSUPPORTED_FUNCTION (MCIERR_BASE + 18)
#define MCIERR_FILE_NOT_FOUND (MCIERR_BASE + 19)
#define MCIERR_DEVICE_NOT_READY (MCIERR_BASE + 20)
#define MCIERR_INTERNAL (MCIERR_BASE + 21)
#define MCIERR_INVALID_FILE (MCIERR_BASE + 40)

// The text of an MCI error into text (at most size bytes with the end
// mark). FALSE, and an empty text, for a number that is no MCI error.
KN_EXPORT BOOL mciGetErrorStringA(DWORD error, LPSTR text, UINT size);
inline BOOL mciGetErrorString(DWORD error, LPSTR text, UINT size) {
    return mciGetErrorStringA(error, text, size);
}

// Creates the window (hidden unless the style says WS_VISIBLE) and opens
// the file; null when the window cannot be made. Without a window style,
// a child of the parent (or an overlapped window) is made, shown.
KN_EXPORT HWND MCIWndCreateA(HWND parent, HINSTANCE instance, DWORD style, LPCSTR file);
inline HWND MCIWndCreate(HWND parent, HINSTANCE instance, DWORD style, LPCSTR file) {
    return MCIWndCreateA(parent, instance, style, file);
}
KN_EXPORT BOOL MCIWndRegisterClass();

inline BOOL MCIWndCanPlay(HWND hwnd) {
    return static_cast<BOOL>(SendMessageA(hwnd, MCIWNDM_CAN_PLAY, 0, 0));
}
inline LONG MCIWndPlay(HWND hwnd) {
    return static_cast<LONG>(SendMessageA(hwnd, MCI_PLAY, 0, 0));
}
inline LONG MCIWndStop(HWND hwnd) {
    return static_cast<LONG>(SendMessageA(hwnd, MCI_STOP, 0, 0));
}
inline LONG MCIWndClose(HWND hwnd) {
    return static_cast<LONG>(SendMessageA(hwnd, MCI_CLOSE, 0, 0));
}
inline void MCIWndSetRepeat(HWND hwnd, BOOL repeat) {
    SendMessageA(hwnd, MCIWNDM_SETREPEAT, 0, repeat);
}
inline BOOL MCIWndGetRepeat(HWND hwnd) {
    return static_cast<BOOL>(SendMessageA(hwnd, MCIWNDM_GETREPEAT, 0, 0));
}
inline void MCIWndDestroy(HWND hwnd) {
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
}
