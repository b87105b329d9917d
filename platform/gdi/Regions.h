#pragma once
// Regions: sets of pixels kept as sorted bands of rows with sorted spans, in
// device (or surface) pixels. Every function follows the platform's rules:
// a rectangle holds its left and top edges but not its right and bottom ones.

#include "platform/gdi/GdiTypes.h"

KN_EXPORT HRGN CreateRectRgn(int left, int top, int right, int bottom);
KN_EXPORT HRGN CreateRectRgnIndirect(const RECT* rect);
KN_EXPORT HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
KN_EXPORT HRGN CreateEllipticRgnIndirect(const RECT* rect);
KN_EXPORT HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse,
                                  int heightEllipse);
KN_EXPORT HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
KN_EXPORT HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode);

// dest = src1 <mode> src2; the result kind (NULLREGION, SIMPLEREGION,
// COMPLEXREGION) or ERROR.
KN_EXPORT int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
KN_EXPORT int OffsetRgn(HRGN region, int dx, int dy);
KN_EXPORT int GetRgnBox(HRGN region, RECT* box);
KN_EXPORT BOOL PtInRegion(HRGN region, int x, int y);
KN_EXPORT BOOL RectInRegion(HRGN region, const RECT* rect);
KN_EXPORT BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
KN_EXPORT BOOL EqualRgn(HRGN a, HRGN b);

// Drawing a region on a device context (the region in logical units).
KN_EXPORT BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
KN_EXPORT BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
KN_EXPORT BOOL PaintRgn(HDC dc, HRGN region);
KN_EXPORT BOOL InvertRgn(HDC dc, HRGN region);

// The clip region of a device context (given in device units).
KN_EXPORT int SelectClipRgn(HDC dc, HRGN region);
KN_EXPORT int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
KN_EXPORT int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
KN_EXPORT int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
KN_EXPORT int OffsetClipRgn(HDC dc, int dx, int dy);
KN_EXPORT int GetClipBox(HDC dc, RECT* rect);
// 1 and a copy of the application clip region in `region`, 0 when none is
// selected, -1 on error.
KN_EXPORT int GetClipRgn(HDC dc, HRGN region);
KN_EXPORT BOOL PtVisible(HDC dc, int x, int y);
KN_EXPORT BOOL RectVisible(HDC dc, const RECT* rect);
