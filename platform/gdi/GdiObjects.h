/*
 * Declares the calls that create drawing objects and hand them back as handles, and the calls that
 * read or change bitmaps and palettes through those handles. Pens, brushes and bitmaps can be made
 * from loose arguments or from a filled-in record (LOGPEN, LOGBRUSH, BITMAP). A palette is built
 * from a LOGPALETTE, edited by entry range and tied to a device context with SelectPalette.
 */
#pragma once
// Pens, brushes, bitmaps and palettes.

#include "platform/gdi/GdiTypes.h"

KN_EXPORT HPEN CreatePen(int style, int width, COLORREF colour);
KN_EXPORT HPEN CreatePenIndirect(const LOGPEN* pen);
KN_EXPORT HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                            const DWORD* styles);

KN_EXPORT HBRUSH CreateSolidBrush(COLORREF colour);
KN_EXPORT HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
KN_EXPORT HBRUSH CreatePatternBrush(HBITMAP bitmap);
// `packedDib` is a BITMAPINFO followed by its colours and bits.
KN_EXPORT HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
KN_EXPORT HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

// Rows in `bits` follow the platform's 2-byte padding: a row of 3 pixels at 8 bits takes 4 bytes,
// not 3.
KN_EXPORT HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
KN_EXPORT HBITMAP CreateBitmapIndirect(const BITMAP* bitmap);
KN_EXPORT HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
KN_EXPORT HBITMAP CreateDiscardableBitmap(HDC dc, int width, int height);
// Bits in the bitmap's own layout: rows top-down, padded to 2 bytes.
KN_EXPORT LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
// The byte count is unsigned here but signed in GetBitmapBits, so a negative LONG passed on
// unchecked arrives as a huge size.
KN_EXPORT LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
KN_EXPORT BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size);
KN_EXPORT BOOL SetBitmapDimensionEx(HBITMAP bitmap, int width, int height, SIZE* previous);

// Palettes: the device is true-colour, so palettes are plain colour tables
// and realising one maps nothing.
KN_EXPORT HPALETTE CreatePalette(const LOGPALETTE* palette);
KN_EXPORT HPALETTE CreateHalftonePalette(HDC dc);
KN_EXPORT HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
KN_EXPORT UINT RealizePalette(HDC dc);
KN_EXPORT UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
KN_EXPORT UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
KN_EXPORT BOOL AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
KN_EXPORT BOOL ResizePalette(HPALETTE palette, UINT count);
KN_EXPORT UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
KN_EXPORT COLORREF GetNearestColor(HDC dc, COLORREF colour);
KN_EXPORT UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
KN_EXPORT UINT SetSystemPaletteUse(HDC dc, UINT use);
KN_EXPORT UINT GetSystemPaletteUse(HDC dc);
