#pragma once
// Icons and cursors: the standard shapes, icons and cursors from resources
// or from colour and mask bitmaps, drawing them, and the current cursor.

#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZE MAKEINTRESOURCE(32640)
#define IDC_ICON MAKEINTRESOURCE(32641)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008

typedef struct _ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

KN_EXPORT HICON LoadIconA(HINSTANCE instance, LPCSTR name);
inline HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
    return LoadIconA(instance, name);
}
KN_EXPORT HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
inline HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
    return LoadCursorA(instance, name);
}
// The mask is monochrome (1 = keep the screen); without a colour bitmap the
// mask holds the AND half above the XOR half.
KN_EXPORT HICON CreateIconIndirect(PICONINFO info);
KN_EXPORT HICON CreateIcon(HINSTANCE instance, int width, int height, BYTE planes, BYTE bitsPixel,
                           const BYTE* andBits, const BYTE* xorBits);
KN_EXPORT HCURSOR CreateCursor(HINSTANCE instance, int xHotspot, int yHotspot, int width, int height,
                               const void* andPlane, const void* xorPlane);
// An icon from an icon resource image (a BITMAPINFOHEADER with doubled
// height, colours, XOR bits and AND bits, or a cursor's hotspot before it).
KN_EXPORT HICON CreateIconFromResourceEx(PBYTE bits, DWORD size, BOOL icon, DWORD version, int width,
                                         int height, UINT flags);
KN_EXPORT HICON CreateIconFromResource(PBYTE bits, DWORD size, BOOL icon, DWORD version);
KN_EXPORT int LookupIconIdFromDirectoryEx(PBYTE directory, BOOL icon, int width, int height, UINT flags);
KN_EXPORT int LookupIconIdFromDirectory(PBYTE directory, BOOL icon);
KN_EXPORT HICON CopyIcon(HICON icon);
KN_EXPORT BOOL DestroyIcon(HICON icon);
KN_EXPORT BOOL DestroyCursor(HCURSOR cursor);
KN_EXPORT BOOL GetIconInfo(HICON icon, PICONINFO info);
KN_EXPORT BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
KN_EXPORT BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step,
                          HBRUSH flickerFreeBrush, UINT flags);

KN_EXPORT HCURSOR SetCursor(HCURSOR cursor);
KN_EXPORT HCURSOR GetCursor();
KN_EXPORT int ShowCursor(BOOL show);
