/*
 * Gives program code the Win32 names for input: the constants that travel inside messages, two
 * structures for hook procedures, and the exported calls for focus, keys, caret, cursor and hooks.
 * The constants are read out of wParam, or returned by a hit test, while the functions ask for or
 * change the state behind those messages. Names without a suffix that have an A version are thin
 * inline calls to it.
 */
#pragma once
// Keyboard and mouse: focus, activation, capture, key state, the caret, the
// cursor position and hooks.

#include "platform/user/Messages.h"

// Virtual keys
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
// Digits and letters have no macro of their own: their key codes are the ASCII values of '0' to
// '9' and of the capitals 'A' to 'Z', so code may use the upper-case character as the key.
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
// These differ from the digits of the main row: the main 5 is 0x35, the keypad 5 is 0x65.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// The function keys are numbered without gaps, and the input script counts on that: it takes F(n)
// as VK_F1 + n - 1, so F12 is 0x70 + 11 = 0x7B.
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

// Mouse key state in wParam
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

#define WHEEL_DELTA 120
// The high word is cast to a signed short because turning the wheel the other way gives a negative
// delta: 0xFF88 must read as -120, one notch, and not as 65416.
#define GET_WHEEL_DELTA_WPARAM(w) (static_cast<short>(HIWORD(w)))
#define GET_KEYSTATE_WPARAM(w) (LOWORD(w))

// WM_NCHITTEST codes
#define HTERROR (-2)
// This code and HTERROR are negative, so a hit-test result has to be kept in a signed type if it
// is compared with < or >.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTREDUCE HTMINBUTTON
#define HTZOOM HTMAXBUTTON
#define HTCLOSE 20
#define HTHELP 21

// Hooks
#define WH_MSGFILTER (-1)
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define WH_KEYBOARD 2
#define WH_MOUSE 7
#define HC_ACTION 0
#define HC_NOREMOVE 3
#define HCBT_MOVESIZE 0
#define HCBT_MINMAX 1
#define HCBT_QS 2
#define HCBT_CREATEWND 3
#define HCBT_DESTROYWND 4
#define HCBT_ACTIVATE 5
#define HCBT_CLICKSKIPPED 6
#define HCBT_KEYSKIPPED 7
#define HCBT_SYSCOMMAND 8
#define HCBT_SETFOCUS 9
#define MSGF_DIALOGBOX 0
#define MSGF_MESSAGEBOX 1
#define MSGF_MENU 2
#define MSGF_SCROLLBAR 5
#define MSGF_NEXTWINDOW 6
#define MSGF_USER 4096

typedef struct tagMOUSEHOOKSTRUCT {
    POINT pt;
    HWND hwnd;
    // The field is unsigned, so a negative hit-test code shows up as a large number: HTTRANSPARENT
    // is stored as 0xFFFFFFFF.
    UINT wHitTestCode;
    ULONG_PTR dwExtraInfo;
} MOUSEHOOKSTRUCT, *LPMOUSEHOOKSTRUCT;

typedef struct tagCBTACTIVATESTRUCT {
    BOOL fMouse;
    HWND hWndActive;
} CBTACTIVATESTRUCT, *LPCBTACTIVATESTRUCT;

// Focus and activation
KN_EXPORT HWND SetFocus(HWND hwnd);
KN_EXPORT HWND GetFocus();
KN_EXPORT HWND SetActiveWindow(HWND hwnd);
KN_EXPORT HWND GetActiveWindow();
KN_EXPORT BOOL SetForegroundWindow(HWND hwnd);
KN_EXPORT HWND GetForegroundWindow();

// Capture
KN_EXPORT HWND SetCapture(HWND hwnd);
KN_EXPORT BOOL ReleaseCapture();
KN_EXPORT HWND GetCapture();

// Keys: GetKeyState follows the messages this thread has retrieved,
// GetAsyncKeyState the input as it arrives (bit 15 down; bit 0 pressed
// since the last call asked about that key, which clears it).
KN_EXPORT SHORT GetKeyState(int virtualKey);
KN_EXPORT SHORT GetAsyncKeyState(int virtualKey);
KN_EXPORT BOOL GetKeyboardState(PBYTE state);
KN_EXPORT BOOL SetKeyboardState(const BYTE* state);
KN_EXPORT UINT MapVirtualKeyA(UINT code, UINT mapType);
inline UINT MapVirtualKey(UINT code, UINT mapType) {
    return MapVirtualKeyA(code, mapType);
}
KN_EXPORT SHORT VkKeyScanA(CHAR ch);
inline SHORT VkKeyScan(CHAR ch) {
    return VkKeyScanA(ch);
}
KN_EXPORT UINT GetDoubleClickTime();
KN_EXPORT BOOL SetDoubleClickTime(UINT ms);
KN_EXPORT BOOL MessageBeep(UINT type);

// Caret
KN_EXPORT BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
KN_EXPORT BOOL DestroyCaret();
KN_EXPORT BOOL ShowCaret(HWND hwnd);
KN_EXPORT BOOL HideCaret(HWND hwnd);
KN_EXPORT BOOL SetCaretPos(int x, int y);
KN_EXPORT BOOL GetCaretPos(LPPOINT point);
KN_EXPORT UINT GetCaretBlinkTime();
KN_EXPORT BOOL SetCaretBlinkTime(UINT ms);

// Cursor position and confinement (screen coordinates)
KN_EXPORT BOOL GetCursorPos(LPPOINT point);
KN_EXPORT BOOL SetCursorPos(int x, int y);
KN_EXPORT BOOL ClipCursor(const RECT* rect);
KN_EXPORT BOOL GetClipCursor(LPRECT rect);

// Hooks (of the calling thread)
KN_EXPORT HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE instance, DWORD threadId);
// An inline function and not a macro, so the short name follows normal scope rules and does not
// rewrite a class member that has the same name.
inline HHOOK SetWindowsHookEx(int type, HOOKPROC proc, HINSTANCE instance, DWORD threadId) {
    return SetWindowsHookExA(type, proc, instance, threadId);
}
KN_EXPORT BOOL UnhookWindowsHookEx(HHOOK hook);
KN_EXPORT LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
KN_EXPORT BOOL CallMsgFilterA(LPMSG msg, int code);
inline BOOL CallMsgFilter(LPMSG msg, int code) {
    return CallMsgFilterA(msg, code);
}
