#pragma once
// The clipboard: data in movable memory blocks by format, standard and
// registered formats. The clipboard holds the blocks given to it and frees
// them when it is emptied.

#include "platform/user/UserTypes.h"

#ifndef ERROR_CLIPBOARD_NOT_OPEN
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#endif

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_SYLK 4
#define CF_DIF 5
#define CF_TIFF 6
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_PENDATA 10
#define CF_RIFF 11
#define CF_WAVE 12
#define CF_UNICODETEXT 13
#define CF_ENHMETAFILE 14
#define CF_HDROP 15
#define CF_LOCALE 16
#define CF_DIBV5 17

KN_EXPORT BOOL OpenClipboard(HWND owner);
KN_EXPORT BOOL CloseClipboard();
KN_EXPORT BOOL EmptyClipboard();
KN_EXPORT HANDLE SetClipboardData(UINT format, HANDLE data);
KN_EXPORT HANDLE GetClipboardData(UINT format);
KN_EXPORT BOOL IsClipboardFormatAvailable(UINT format);
KN_EXPORT int CountClipboardFormats();
KN_EXPORT UINT EnumClipboardFormats(UINT format);
KN_EXPORT HWND GetClipboardOwner();
// The clipboard viewer chain: each viewer keeps the window SetClipboardViewer
// gave it and passes WM_DRAWCLIPBOARD and WM_CHANGECBCHAIN on to it.
KN_EXPORT HWND SetClipboardViewer(HWND viewer);
KN_EXPORT HWND GetClipboardViewer();
KN_EXPORT BOOL ChangeClipboardChain(HWND remove, HWND next);
KN_EXPORT HWND GetOpenClipboardWindow();
KN_EXPORT UINT RegisterClipboardFormatA(LPCSTR name);
inline UINT RegisterClipboardFormat(LPCSTR name) {
    return RegisterClipboardFormatA(name);
}
KN_EXPORT int GetClipboardFormatNameA(UINT format, LPSTR name, int size);
inline int GetClipboardFormatName(UINT format, LPSTR name, int size) {
    return GetClipboardFormatNameA(format, name, size);
}
