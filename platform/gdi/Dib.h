#pragma once
// Device-independent bitmaps: 1, 4, 8 bits with colour tables, 16 bits
// (5-5-5, or BI_BITFIELDS masks such as 5-6-5), 24 and 32 bits; bottom-up
// (positive height) or top-down (negative height); rows padded to 4 bytes.

#include "platform/gdi/GdiTypes.h"

KN_EXPORT int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc,
                                UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
                                UINT usage);
KN_EXPORT int StretchDIBits(HDC dc, int x, int y, int width, int height, int xSrc, int ySrc, int widthSrc,
                            int heightSrc, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// With null bits, fills in the header (and colour table or masks) only.
KN_EXPORT int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, LPVOID bits, BITMAPINFO* info,
                        UINT usage);
KN_EXPORT int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits,
                        const BITMAPINFO* info, UINT usage);
KN_EXPORT HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                   DWORD offset);
KN_EXPORT HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                 const BITMAPINFO* info, UINT usage);
KN_EXPORT UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours);
KN_EXPORT UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours);
