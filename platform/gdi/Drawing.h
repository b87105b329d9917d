#pragma once
// Drawing primitives: lines, curves, filled shapes, pixels and block
// transfers. Coordinates are logical; shapes exclude their right and bottom
// edges and LineTo does not draw its last pixel, as on the platform.

#include "platform/gdi/GdiTypes.h"

KN_EXPORT BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
KN_EXPORT BOOL LineTo(HDC dc, int x, int y);
KN_EXPORT BOOL Polyline(HDC dc, const POINT* points, int count);
KN_EXPORT BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
KN_EXPORT BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines);
KN_EXPORT BOOL PolyBezier(HDC dc, const POINT* points, DWORD count);
KN_EXPORT BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count);
KN_EXPORT BOOL Polygon(HDC dc, const POINT* points, int count);
KN_EXPORT BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
KN_EXPORT BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
KN_EXPORT BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
KN_EXPORT BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
KN_EXPORT BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                   int yEnd);
KN_EXPORT BOOL ArcTo(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                     int yEnd);
KN_EXPORT BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                   int yEnd);
KN_EXPORT BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                     int yEnd);
KN_EXPORT BOOL AngleArc(HDC dc, int x, int y, DWORD radius, FLOAT startAngle, FLOAT sweepAngle);
// Points with PT_* types: moves, lines and Bezier triples, each type maybe
// with PT_CLOSEFIGURE.
KN_EXPORT BOOL PolyDraw(HDC dc, const POINT* points, const BYTE* types, int count);

// Path brackets: between BeginPath and EndPath the drawing calls add
// figures instead of drawing; the path operations then paint and discard
// them.
KN_EXPORT BOOL BeginPath(HDC dc);
KN_EXPORT BOOL EndPath(HDC dc);
KN_EXPORT BOOL AbortPath(HDC dc);
KN_EXPORT BOOL CloseFigure(HDC dc);
KN_EXPORT BOOL FillPath(HDC dc);
KN_EXPORT BOOL StrokePath(HDC dc);
KN_EXPORT BOOL StrokeAndFillPath(HDC dc);

KN_EXPORT COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
KN_EXPORT BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour);
KN_EXPORT COLORREF GetPixel(HDC dc, int x, int y);

// Block transfers with any of the 256 ternary raster operations.
KN_EXPORT BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
KN_EXPORT BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
KN_EXPORT BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                          int widthSrc, int heightSrc, DWORD rop);
// The foreground operation where the monochrome mask is 1, the background
// operation (MAKEROP4) where it is 0.
KN_EXPORT BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                       HBITMAP mask, int xMask, int yMask, DWORD rop);
