#pragma once
// Colour pictures and palettes of the suite's buffer library.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/suite/z32base/Buf32.h"

// Fills nCount items of nBytes bytes each at pDst with the nBytes bytes at
// pValue (a 3-byte colour repeated along a row, for instance). Nonzero on
// success; 0 for null pointers, a negative count or nBytes outside 1 .. 4.
KN_EXTERN_C int mem32Fill(void* pDst, int nCount, const void* pValue, int nBytes);

// Copies the w x h rectangle at (sx, sy) of hSrc into hDst at (x, y); both
// buffers must have the same bytes per pixel. The part outside either
// buffer is dropped. Nonzero on success.
KN_EXTERN_C int buf32MergeBuf(HBUF32 hSrc, int sx, int sy, int w, int h, HBUF32 hDst, int x, int y);

// The colour map: every hue, saturation and brightness in one w x h
// picture of nBytes (3) bytes per pixel. Hue runs 0 .. 359 along the longer
// side; across the shorter side the colours run from white through the
// full colour to black (saturation rises over the first half at full
// brightness, brightness falls over the second at full saturation). When
// *phBuf already is a buffer of that size and depth it is filled again;
// otherwise a new buffer takes its place and the old one is freed. Nonzero
// on success; on failure *phBuf is untouched.
KN_EXTERN_C int z32CreateHSBBarImage(HBUF32* phBuf, int nBytes, int nWidth, int nHeight);

// A new palette object with the entries (flags included) of hPalette; null
// on failure.
KN_EXTERN_C HPALETTE disp32PalDuplicate(HPALETTE hPalette);

// The suite's standard colour palette (kind 3) of nCount (1 .. 256)
// entries, flags 0; null for another kind or count. nFlags and nReserved
// are 0. Its 256 colours:
//   0 .. 215    the colour cube: entry 36 r + 6 g + b has red, green and
//               blue r, g, b x 51 (r, g, b = 0 .. 5);
//   216 .. 255  40 greys, entry 216 + i with the level i x 255 / 39
//               (integer division), black to white.
// Fewer entries take the first nCount of these.
KN_EXTERN_C HPALETTE disp32CreateColorPalette(int nFlags, int nKind, int nCount, int nReserved);
