#pragma once
// Device contexts: creation, selected objects, drawing attributes and the
// coordinate mapping. The device is a true-colour 32-bit raster at 96 dpi.

#include "platform/gdi/GdiTypes.h"

// Memory DCs start with a 1 x 1 monochrome bitmap selected, as the platform's do.
KN_EXPORT HDC CreateCompatibleDC(HDC dc);
// "DISPLAY" (or a null driver) gives a DC on the screen.
KN_EXPORT HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
inline HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData) {
    return CreateDCA(driver, device, output, initData);
}
KN_EXPORT BOOL DeleteDC(HDC dc);
KN_EXPORT int SaveDC(HDC dc);
KN_EXPORT BOOL RestoreDC(HDC dc, int saved);
KN_EXPORT int GetDeviceCaps(HDC dc, int index);

// Objects.
KN_EXPORT HGDIOBJ GetStockObject(int index);
KN_EXPORT HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
KN_EXPORT BOOL DeleteObject(HGDIOBJ object);
KN_EXPORT int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
inline int GetObject(HGDIOBJ object, int size, LPVOID buffer) {
    return GetObjectA(object, size, buffer);
}
KN_EXPORT DWORD GetObjectType(HGDIOBJ object);
KN_EXPORT HGDIOBJ GetCurrentObject(HDC dc, UINT type);
KN_EXPORT BOOL UnrealizeObject(HGDIOBJ object);
KN_EXPORT BOOL GdiFlush();

// Attributes; each setter returns the previous value (0 or CLR_INVALID on error).
KN_EXPORT COLORREF SetTextColor(HDC dc, COLORREF colour);
KN_EXPORT COLORREF GetTextColor(HDC dc);
KN_EXPORT COLORREF SetBkColor(HDC dc, COLORREF colour);
KN_EXPORT COLORREF GetBkColor(HDC dc);
KN_EXPORT int SetBkMode(HDC dc, int mode);
KN_EXPORT int GetBkMode(HDC dc);
KN_EXPORT int SetROP2(HDC dc, int rop2);
KN_EXPORT int GetROP2(HDC dc);
KN_EXPORT int SetPolyFillMode(HDC dc, int mode);
KN_EXPORT int GetPolyFillMode(HDC dc);
KN_EXPORT int SetStretchBltMode(HDC dc, int mode);
KN_EXPORT int GetStretchBltMode(HDC dc);
KN_EXPORT UINT SetTextAlign(HDC dc, UINT align);
KN_EXPORT UINT GetTextAlign(HDC dc);
KN_EXPORT int SetTextCharacterExtra(HDC dc, int extra);
KN_EXPORT int GetTextCharacterExtra(HDC dc);
KN_EXPORT int SetArcDirection(HDC dc, int direction);
KN_EXPORT int GetArcDirection(HDC dc);
KN_EXPORT BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);
KN_EXPORT BOOL GetBrushOrgEx(HDC dc, POINT* origin);
KN_EXPORT COLORREF SetDCBrushColor(HDC dc, COLORREF colour);
KN_EXPORT COLORREF GetDCBrushColor(HDC dc);
KN_EXPORT COLORREF SetDCPenColor(HDC dc, COLORREF colour);
KN_EXPORT COLORREF GetDCPenColor(HDC dc);

// Coordinates: device = (logical - window origin) * viewport extent /
// window extent + viewport origin.
KN_EXPORT int SetMapMode(HDC dc, int mode);
KN_EXPORT int GetMapMode(HDC dc);
KN_EXPORT BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
KN_EXPORT BOOL GetViewportOrgEx(HDC dc, POINT* origin);
KN_EXPORT BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);
KN_EXPORT BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
KN_EXPORT BOOL GetWindowOrgEx(HDC dc, POINT* origin);
KN_EXPORT BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* previous);
KN_EXPORT BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
KN_EXPORT BOOL GetViewportExtEx(HDC dc, SIZE* extent);
KN_EXPORT BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
KN_EXPORT BOOL GetWindowExtEx(HDC dc, SIZE* extent);
KN_EXPORT BOOL DPtoLP(HDC dc, POINT* points, int count);
KN_EXPORT BOOL LPtoDP(HDC dc, POINT* points, int count);
KN_EXPORT BOOL GetCurrentPositionEx(HDC dc, POINT* position);
// World transforms (logical to page units) need GM_ADVANCED; going back to
// GM_COMPATIBLE needs the identity transform.
KN_EXPORT int SetGraphicsMode(HDC dc, int mode);
KN_EXPORT int GetGraphicsMode(HDC dc);
KN_EXPORT BOOL SetWorldTransform(HDC dc, const XFORM* xform);
KN_EXPORT BOOL GetWorldTransform(HDC dc, XFORM* xform);
KN_EXPORT BOOL ModifyWorldTransform(HDC dc, const XFORM* xform, DWORD mode);
// a then b.
KN_EXPORT BOOL CombineTransform(XFORM* out, const XFORM* a, const XFORM* b);
// The device origin of a DC in its surface (a window DC's position).
KN_EXPORT BOOL GetDCOrgEx(HDC dc, POINT* origin);
