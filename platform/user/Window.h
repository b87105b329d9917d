/*
 * Gives programs a Win32-style windowing interface: flag and index constants first, then the
 * exported functions that take them. Many exports carry an A suffix, and a thin inline function
 * without the suffix forwards its arguments to them unchanged. A window's life runs from
 * RegisterClassA through CreateWindowExA to DestroyWindow, and the HWND that creation returns is
 * the key passed to the calls on data, properties, text, geometry, relations and state. The header
 * keeps no state of its own; its little inline logic fills in a zero extended style or narrows
 * class data to 32 bits.
 */
#pragma once
// Windows and window classes: creation and destruction, window data,
// properties, text, geometry, z-order, relations and visibility.

#include "platform/user/Messages.h"

// Window styles
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits, not one: WS_BORDER | WS_DLGFRAME is 0x00800000 | 0x00400000 = 0x00C00000. Test it with
// (style & WS_CAPTION) == WS_CAPTION, since a plain nonzero test also succeeds for a window that
// has just a border.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// WS_GROUP and WS_TABSTOP have the same values as WS_MINIMIZEBOX and WS_MAXIMIZEBOX below. The
// meaning depends on the window: controls in a dialog read them as grouping and tab order, framed
// windows as caption buttons.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
// Works out to 0x00CF0000. WS_OVERLAPPED adds nothing because it is zero, so its presence cannot
// be tested with a mask.
#define WS_OVERLAPPEDWINDOW                                                                                  \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
// Works out to 0x80880000. WS_DLGFRAME is absent, so the full WS_CAPTION mask does not match this
// style.
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

// Extended window styles
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_RIGHT 0x00001000L
// The zero-valued names here (left, left-to-right, right scroll bar) are the defaults. They mean
// that the opposite bit is clear, so test for WS_EX_RIGHT and its like instead.
#define WS_EX_LEFT 0x00000000L
#define WS_EX_RTLREADING 0x00002000L
#define WS_EX_LTRREADING 0x00000000L
#define WS_EX_LEFTSCROLLBAR 0x00004000L
#define WS_EX_RIGHTSCROLLBAR 0x00000000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_NOACTIVATE 0x08000000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
// Works out to 0x00000188, so a palette window is also topmost.
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)

// Class styles
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_BYTEALIGNCLIENT 0x1000
#define CS_BYTEALIGNWINDOW 0x2000
#define CS_GLOBALCLASS 0x4000

// The literal does not fit a signed 32-bit int, so the cast turns it into the lowest int,
// -2147483648. That lets it be passed to, and compared with, the int position and size arguments
// of CreateWindowExA.
#define CW_USEDEFAULT (static_cast<int>(0x80000000))

// Window and class data
#define GWL_WNDPROC (-4)
// Each GWL_ and GWLP_ pair shares one index; the name tells the reader whether the value is
// pointer-sized. Fixed fields use negative indexes so that 0 and up stay free for the class's
// extra bytes.
#define GWLP_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWLP_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWLP_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_USERDATA (-21)
#define GWL_ID (-12)
#define GWLP_ID (-12)
// Class indexes overlap the window indexes above: -16 is GCL_HMODULE here but GWL_STYLE there, and
// -12 is GCL_HCURSOR here but GWL_ID there. Both are plain ints, so the compiler accepts one
// family in the other's functions and the wrong field is addressed.
#define GCL_MENUNAME (-8)
#define GCLP_MENUNAME (-8)
#define GCL_HBRBACKGROUND (-10)
#define GCLP_HBRBACKGROUND (-10)
#define GCL_HCURSOR (-12)
#define GCLP_HCURSOR (-12)
#define GCL_HICON (-14)
#define GCLP_HICON (-14)
#define GCL_HMODULE (-16)
#define GCLP_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCL_WNDPROC (-24)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCW_ATOM (-32)
#define GCL_HICONSM (-34)
#define GCLP_HICONSM (-34)

// ShowWindow
#define SW_HIDE 0
// Show commands are consecutive numbers, not bits, so they must not be combined with |. SW_MAX
// equals the highest command, 11, and has to move if another is added.
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11
#define SW_MAX 11

// SetWindowPos
#define SWP_NOSIZE 0x0001
// The SWP_NO flags switch parts of the call off. With flags of 0, size, position and z-order all
// apply, so a pure move needs SWP_NOSIZE | SWP_NOZORDER, which is 0x0005.
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_DEFERERASE 0x2000
#define SWP_ASYNCWINDOWPOS 0x4000

// The edge of a window being sized (WM_SIZING, SC_SIZE + edge)
#define WMSZ_LEFT 1
// A corner is the sum of its two edges: top 3 + right 2 = 5 for WMSZ_TOPRIGHT, and bottom 6 + left
// 1 = 7 for WMSZ_BOTTOMLEFT. The values are numbers rather than flags, so WMSZ_TOP (3) must not be
// read as left | right.
#define WMSZ_RIGHT 2
#define WMSZ_TOP 3
#define WMSZ_TOPLEFT 4
#define WMSZ_TOPRIGHT 5
#define WMSZ_BOTTOM 6
#define WMSZ_BOTTOMLEFT 7
#define WMSZ_BOTTOMRIGHT 8

// GetWindow
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6

// GetAncestor
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// ChildWindowFromPointEx
#define CWP_ALL 0x0000
// These are bits and may be combined: 0x0003 skips both invisible and disabled children. CWP_ALL
// is zero, the absence of any filter.
#define CWP_SKIPINVISIBLE 0x0001
#define CWP_SKIPDISABLED 0x0002
#define CWP_SKIPTRANSPARENT 0x0004

// WINDOWPLACEMENT flags
#define WPF_SETMINPOSITION 0x0001
#define WPF_RESTORETOMAXIMIZED 0x0002

// By Win32 convention the caller sets cbSize to sizeof(WINDOWINFO) before calling GetWindowInfo,
// and both rectangles are in screen coordinates. Field order and types are the binary layout
// shared with callers, so they must not be rearranged.
typedef struct tagWINDOWINFO {
    DWORD cbSize;
    RECT rcWindow;
    RECT rcClient;
    DWORD dwStyle;
    DWORD dwExStyle;
    DWORD dwWindowStatus;
    UINT cxWindowBorders;
    UINT cyWindowBorders;
    ATOM atomWindowType;
    WORD wCreatorVersion;
} WINDOWINFO, *PWINDOWINFO, *LPWINDOWINFO;

using HDWP = HANDLE;

// Classes
KN_EXPORT ATOM RegisterClassA(const WNDCLASSA* wc);
// The unsuffixed names are inline functions rather than macros, so a class member elsewhere that
// happens to have the same name is not rewritten by the preprocessor.
inline ATOM RegisterClass(const WNDCLASSA* wc) {
    return RegisterClassA(wc);
}
KN_EXPORT ATOM RegisterClassExA(const WNDCLASSEXA* wc);
inline ATOM RegisterClassEx(const WNDCLASSEXA* wc) {
    return RegisterClassExA(wc);
}
KN_EXPORT BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
inline BOOL UnregisterClass(LPCSTR className, HINSTANCE instance) {
    return UnregisterClassA(className, instance);
}
KN_EXPORT BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wc);
inline BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wc) {
    return GetClassInfoA(instance, className, wc);
}
KN_EXPORT BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, LPWNDCLASSEXA wc);
inline BOOL GetClassInfoEx(HINSTANCE instance, LPCSTR className, LPWNDCLASSEXA wc) {
    return GetClassInfoExA(instance, className, wc);
}
KN_EXPORT int GetClassNameA(HWND hwnd, LPSTR name, int size);
inline int GetClassName(HWND hwnd, LPSTR name, int size) {
    return GetClassNameA(hwnd, name, size);
}
KN_EXPORT ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
inline ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
    return GetClassLongPtrA(hwnd, index);
}
KN_EXPORT ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);
inline ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
    return SetClassLongPtrA(hwnd, index, value);
}
// Keeps just the low 32 bits of the class value. That is enough for GCL_STYLE or the extra-byte
// counts, but in a 64-bit build 0x00007FF612345678 would come back as 0x12345678, so read handles
// and procedures through GetClassLongPtrA.
inline DWORD GetClassLongA(HWND hwnd, int index) {
    return static_cast<DWORD>(GetClassLongPtrA(hwnd, index));
}
inline DWORD GetClassLong(HWND hwnd, int index) {
    return GetClassLongA(hwnd, index);
}
// The LONG is sign-extended when it widens to LONG_PTR: in a 64-bit build -1 is passed on as 64
// one bits. The returned value is cut to 32 bits as in GetClassLongA.
inline DWORD SetClassLongA(HWND hwnd, int index, LONG value) {
    return static_cast<DWORD>(SetClassLongPtrA(hwnd, index, value));
}
inline DWORD SetClassLong(HWND hwnd, int index, LONG value) {
    return SetClassLongA(hwnd, index, value);
}
KN_EXPORT WORD GetClassWord(HWND hwnd, int index);

// Creation and destruction
KN_EXPORT HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                               int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                               LPVOID param);
inline HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                           int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance,
                           param);
}
// Supplies an extended style of 0; a window that needs WS_EX_ bits at creation has to go through
// CreateWindowExA.
inline HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu, instance,
                           param);
}
inline HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                         int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu, instance,
                           param);
}
KN_EXPORT BOOL DestroyWindow(HWND hwnd);
KN_EXPORT BOOL IsWindow(HWND hwnd);
KN_EXPORT DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

// Procedures
KN_EXPORT LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
inline LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
// Meant for subclassing: keep the procedure that SetWindowLongPtrA returns for GWLP_WNDPROC and
// pass unhandled messages to it through this call, so the earlier behaviour of the window goes on
// working.
KN_EXPORT LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
inline LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(proc, hwnd, message, wParam, lParam);
}

// Window data. Index 0 and up address the class's extra bytes.
KN_EXPORT LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
inline LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    return GetWindowLongPtrA(hwnd, index);
}
KN_EXPORT LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
inline LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    return SetWindowLongPtrA(hwnd, index, value);
}
// Exported in its own right, unlike GetClassLongA, which is an inline cast over the pointer-sized
// call. The LONG result cannot carry a 64-bit pointer, so GWLP_ values belong with
// GetWindowLongPtrA.
KN_EXPORT LONG GetWindowLongA(HWND hwnd, int index);
inline LONG GetWindowLong(HWND hwnd, int index) {
    return GetWindowLongA(hwnd, index);
}
KN_EXPORT LONG SetWindowLongA(HWND hwnd, int index, LONG value);
inline LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    return SetWindowLongA(hwnd, index, value);
}
KN_EXPORT WORD GetWindowWord(HWND hwnd, int index);
KN_EXPORT WORD SetWindowWord(HWND hwnd, int index, WORD value);

// Properties
KN_EXPORT BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data);
inline BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data) {
    return SetPropA(hwnd, name, data);
}
KN_EXPORT HANDLE GetPropA(HWND hwnd, LPCSTR name);
inline HANDLE GetProp(HWND hwnd, LPCSTR name) {
    return GetPropA(hwnd, name);
}
// Hands back the stored handle rather than a success flag, so the code that attached a resource
// can release it once the property is gone.
KN_EXPORT HANDLE RemovePropA(HWND hwnd, LPCSTR name);
inline HANDLE RemoveProp(HWND hwnd, LPCSTR name) {
    return RemovePropA(hwnd, name);
}
KN_EXPORT int EnumPropsA(HWND hwnd, PROPENUMPROCA proc);
inline int EnumProps(HWND hwnd, PROPENUMPROCA proc) {
    return EnumPropsA(hwnd, proc);
}

// Text
KN_EXPORT BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
inline BOOL SetWindowText(HWND hwnd, LPCSTR text) {
    return SetWindowTextA(hwnd, text);
}
KN_EXPORT int GetWindowTextA(HWND hwnd, LPSTR text, int size);
inline int GetWindowText(HWND hwnd, LPSTR text, int size) {
    return GetWindowTextA(hwnd, text, size);
}
// The length leaves out the terminating null, while the size given to GetWindowTextA counts it: a
// five-character title needs a buffer and size of 6.
KN_EXPORT int GetWindowTextLengthA(HWND hwnd);
inline int GetWindowTextLength(HWND hwnd) {
    return GetWindowTextLengthA(hwnd);
}

// Geometry
KN_EXPORT BOOL GetWindowRect(HWND hwnd, LPRECT rect);
KN_EXPORT BOOL GetClientRect(HWND hwnd, LPRECT rect);
KN_EXPORT BOOL GetWindowInfo(HWND hwnd, PWINDOWINFO info);
KN_EXPORT BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
KN_EXPORT BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// Starts a batch of moves: call this, then DeferWindowPos for each window, then EndDeferWindowPos
// to apply them together. The count is the expected number of windows.
KN_EXPORT HDWP BeginDeferWindowPos(int count);
// Continue with the handle returned here, not the one passed in, because the batch may be
// reallocated as it grows. A null result means the batch is lost and must not go to
// EndDeferWindowPos.
KN_EXPORT HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int width, int height,
                              UINT flags);
KN_EXPORT BOOL EndDeferWindowPos(HDWP info);
KN_EXPORT BOOL BringWindowToTop(HWND hwnd);
KN_EXPORT BOOL ClientToScreen(HWND hwnd, LPPOINT point);
KN_EXPORT BOOL ScreenToClient(HWND hwnd, LPPOINT point);
// A RECT can be converted as two points with a count of 2. The result packs the horizontal shift
// in the low word and the vertical in the high word, so 0 can simply mean that no shift was
// needed.
KN_EXPORT int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// Grows a wanted client rectangle, in place, to the window rectangle that encloses it. The menu is
// a separate argument because no style bit records it; extended borders need the Ex form.
KN_EXPORT BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
KN_EXPORT BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
KN_EXPORT BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
KN_EXPORT BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
KN_EXPORT HWND WindowFromPoint(POINT point);
// The point is relative to the parent's client area, whereas WindowFromPoint takes screen
// coordinates.
KN_EXPORT HWND ChildWindowFromPoint(HWND parent, POINT point);
KN_EXPORT HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);

// Relations
KN_EXPORT HWND GetParent(HWND hwnd);
KN_EXPORT HWND SetParent(HWND child, HWND newParent);
KN_EXPORT HWND GetAncestor(HWND hwnd, UINT flags);
KN_EXPORT HWND GetWindow(HWND hwnd, UINT command);
KN_EXPORT HWND GetTopWindow(HWND hwnd);
KN_EXPORT HWND GetNextWindow(HWND hwnd, UINT command);
KN_EXPORT HWND GetDesktopWindow();
KN_EXPORT HWND GetLastActivePopup(HWND hwnd);
KN_EXPORT BOOL IsChild(HWND parent, HWND hwnd);
KN_EXPORT BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
// The top-level windows of every program of the user.
KN_EXPORT BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
KN_EXPORT BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);
// Top-level windows by class and title (either may be null), in this
// program first and then in the user's other programs.
KN_EXPORT HWND FindWindowA(LPCSTR className, LPCSTR windowName);
inline HWND FindWindow(LPCSTR className, LPCSTR windowName) {
    return FindWindowA(className, windowName);
}
// To walk all matches, pass null as childAfter first and then each result in turn, until null
// comes back.
KN_EXPORT HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName);
inline HWND FindWindowEx(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
    return FindWindowExA(parent, childAfter, className, windowName);
}
KN_EXPORT HWND GetDlgItem(HWND dialog, int id);
KN_EXPORT int GetDlgCtrlID(HWND hwnd);

// State
KN_EXPORT BOOL ShowWindow(HWND hwnd, int command);
KN_EXPORT BOOL ShowOwnedPopups(HWND hwnd, BOOL show);
KN_EXPORT BOOL IsWindowVisible(HWND hwnd);
KN_EXPORT BOOL IsIconic(HWND hwnd);
KN_EXPORT BOOL IsZoomed(HWND hwnd);
KN_EXPORT BOOL OpenIcon(HWND hwnd);
// Minimizes the window and does not destroy it; DestroyWindow does that.
KN_EXPORT BOOL CloseWindow(HWND hwnd);
// The result tells whether the window was disabled before the call, not whether the call
// succeeded.
KN_EXPORT BOOL EnableWindow(HWND hwnd, BOOL enable);
KN_EXPORT BOOL IsWindowEnabled(HWND hwnd);
KN_EXPORT BOOL IsWindowUnicode(HWND hwnd);
