// The image of a drag: a copy of one image of a list, drawn over the
// locked window. The pixels it covers are saved when it is drawn and put
// back when it moves or hides, so the window is left as it was.

#include "platform/gdi/Gdi.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/user/Paint.h"
#include "platform/user/controls/ImageList.h"

namespace {

struct DragImage {
    HIMAGELIST list = nullptr; // one image, the drag's own copy
    int cx = 0;
    int cy = 0;
    POINT hotspot{};
    HWND lock = nullptr;
    bool entered = false;
    POINT at{}; // the hot spot, in the locked window
    bool shown = false;
    RECT drawn{};            // where it was drawn
    HBITMAP under = nullptr; // what it covers
};

DragImage g_drag; // the window thread's

HDC LockDC() {
    return GetWindowDC(g_drag.lock);
}

void Hide() {
    if (!g_drag.shown)
        return;
    HDC dc = LockDC();
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, g_drag.under);
    BitBlt(dc, g_drag.drawn.left, g_drag.drawn.top, g_drag.cx, g_drag.cy, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(g_drag.lock, dc);
    DeleteObject(g_drag.under);
    g_drag.under = nullptr;
    g_drag.shown = false;
}

void Show() {
    if (g_drag.shown || !g_drag.list || !g_drag.entered)
        return;
    HDC dc = LockDC();
    RECT r{g_drag.at.x - g_drag.hotspot.x, g_drag.at.y - g_drag.hotspot.y, 0, 0};
    r.right = r.left + g_drag.cx;
    r.bottom = r.top + g_drag.cy;
    g_drag.under = CreateCompatibleBitmap(dc, g_drag.cx, g_drag.cy);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, g_drag.under);
    BitBlt(mem, 0, 0, g_drag.cx, g_drag.cy, dc, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    ImageList_Draw(g_drag.list, 0, dc, r.left, r.top, ILD_TRANSPARENT);
    ReleaseDC(g_drag.lock, dc);
    g_drag.drawn = r;
    g_drag.shown = true;
}

} // namespace

BOOL ImageList_BeginDrag(HIMAGELIST list, int track, int dxHotspot, int dyHotspot) {
    ImageList_EndDrag();
    int cx = 0, cy = 0;
    IMAGEINFO info{};
    if (!ImageList_GetIconSize(list, &cx, &cy) || !ImageList_GetImageInfo(list, track, &info))
        return FALSE;
    HIMAGELIST copy = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 1, 0);
    bool ok = copy && ImageList_Add(copy, info.hbmImage, info.hbmMask) >= 0;
    DeleteObject(info.hbmImage);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    if (!ok) {
        if (copy)
            ImageList_Destroy(copy);
        return FALSE;
    }
    g_drag.list = copy;
    g_drag.cx = cx;
    g_drag.cy = cy;
    g_drag.hotspot = {dxHotspot, dyHotspot};
    return TRUE;
}

BOOL ImageList_DragEnter(HWND hwndLock, int x, int y) {
    if (!g_drag.list)
        return FALSE;
    Hide();
    g_drag.lock = hwndLock;
    g_drag.entered = true;
    g_drag.at = {x, y};
    Show();
    return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
    if (!g_drag.list)
        return FALSE;
    bool shown = g_drag.shown;
    Hide();
    g_drag.at = {x, y};
    if (shown)
        Show();
    return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL show) {
    if (!g_drag.list || !g_drag.entered)
        return FALSE;
    if (show)
        Show();
    else
        Hide();
    return TRUE;
}

BOOL ImageList_DragLeave(HWND) {
    if (!g_drag.list)
        return FALSE;
    Hide();
    g_drag.entered = false;
    g_drag.lock = nullptr;
    return TRUE;
}

void ImageList_EndDrag() {
    Hide();
    if (g_drag.list)
        ImageList_Destroy(g_drag.list);
    g_drag = DragImage{};
}

HIMAGELIST ImageList_GetDragImage(POINT* pt, POINT* ptHotspot) {
    if (pt)
        *pt = g_drag.at;
    if (ptHotspot)
        *ptHotspot = g_drag.hotspot;
    return g_drag.list;
}
