#pragma once
// Image lists: equally sized images kept side by side, each with an
// optional mask, drawn by index (tree views, tab controls, tool bars and
// list views take theirs from one).

#include "platform/gdi/GdiTypes.h"
#include "platform/user/Icons.h"
#include "platform/user/controls/CommonControls.h"

struct _IMAGELIST;
typedef struct _IMAGELIST* HIMAGELIST;

#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020

#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_BLEND25 0x00000002
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND50 0x00000004
#define ILD_SELECTED ILD_BLEND50
#define ILD_BLEND ILD_BLEND50
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020
#define ILD_OVERLAYMASK 0x00000F00
#define INDEXTOOVERLAYMASK(i) ((i) << 8)

#define CLR_HILIGHT CLR_DEFAULT

typedef struct _IMAGEINFO {
    HBITMAP hbmImage;
    HBITMAP hbmMask;
    int Unused1;
    int Unused2;
    RECT rcImage;
} IMAGEINFO, *LPIMAGEINFO;

// `initial` and `grow` are accepted as the platform takes them; the list
// grows as needed.
KN_EXPORT HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
KN_EXPORT BOOL ImageList_Destroy(HIMAGELIST list);
KN_EXPORT int ImageList_GetImageCount(HIMAGELIST list);
KN_EXPORT BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count);
// A bitmap as wide as several images adds them all; returns the index of
// the first, or -1. The mask's set (white) pixels are transparent.
KN_EXPORT int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// The pixels of colour `maskColour` become transparent.
KN_EXPORT int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour);
KN_EXPORT BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
// Index -1 appends the icon.
KN_EXPORT int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) {
    return ImageList_ReplaceIcon(list, -1, icon);
}
// Index -1 removes every image.
KN_EXPORT BOOL ImageList_Remove(HIMAGELIST list, int index);
inline BOOL ImageList_RemoveAll(HIMAGELIST list) {
    return ImageList_Remove(list, -1);
}
KN_EXPORT COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);
KN_EXPORT COLORREF ImageList_GetBkColor(HIMAGELIST list);
KN_EXPORT BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay);
KN_EXPORT BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Changing the size removes every image.
KN_EXPORT BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy);
KN_EXPORT BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info);
KN_EXPORT HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);
KN_EXPORT BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
// `background` CLR_DEFAULT is the list's own, CLR_NONE transparent;
// `foreground` is the colour blended in (CLR_DEFAULT: the highlight colour).
KN_EXPORT BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy,
                                COLORREF background, COLORREF foreground, UINT style);
// A list made from a bitmap resource (or file with LR_LOADFROMFILE) cut
// into images `cx` wide; `maskColour` CLR_NONE makes no mask,
// CLR_DEFAULT takes the colour of the top-left pixel.
KN_EXPORT HIMAGELIST ImageList_LoadImageA(HINSTANCE instance, LPCSTR name, int cx, int grow,
                                          COLORREF maskColour, UINT type, UINT flags);
inline HIMAGELIST ImageList_LoadImage(HINSTANCE instance, LPCSTR name, int cx, int grow, COLORREF maskColour,
                                      UINT type, UINT flags) {
    return ImageList_LoadImageA(instance, name, cx, grow, maskColour, type, flags);
}
inline HIMAGELIST ImageList_LoadBitmap(HINSTANCE instance, LPCSTR name, int cx, int grow,
                                       COLORREF maskColour) {
    return ImageList_LoadImageA(instance, name, cx, grow, maskColour, 0 /* IMAGE_BITMAP */, 0);
}

// Dragging an image: one drag image at a time for the program, drawn over
// a locked window (coordinates relative to its top-left corner, frame
// included) and taken away without a trace: what lay under it is put back
// whenever it moves or hides.
KN_EXPORT BOOL ImageList_BeginDrag(HIMAGELIST list, int track, int dxHotspot, int dyHotspot);
KN_EXPORT BOOL ImageList_DragEnter(HWND hwndLock, int x, int y);
KN_EXPORT BOOL ImageList_DragMove(int x, int y);
KN_EXPORT BOOL ImageList_DragShowNolock(BOOL show);
KN_EXPORT BOOL ImageList_DragLeave(HWND hwndLock);
KN_EXPORT void ImageList_EndDrag();
// The drag image and where it is (the hot spot's point in the locked window).
KN_EXPORT HIMAGELIST ImageList_GetDragImage(POINT* pt, POINT* ptHotspot);
