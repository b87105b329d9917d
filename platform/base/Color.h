/*
 * Packs three colour channels into one integer and takes them apart again, and lays out the byte
 * records that hold the same channels separately.
 */
#pragma once
// Colour values: 0x00bbggrr.

#include "platform/base/Types.h"

using COLORREF = DWORD;
using LPCOLORREF = DWORD*;

// Each channel is cut to a byte first, so 256 becomes 0 and cannot spill into its neighbour.
#define RGB(r, g, b)                                                                                         \
    static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) |            \
                          (static_cast<DWORD>(static_cast<BYTE>(b)) << 16))
#define GetRValue(rgb) static_cast<BYTE>(rgb)
#define GetGValue(rgb) static_cast<BYTE>(static_cast<WORD>(rgb) >> 8)
#define GetBValue(rgb) static_cast<BYTE>((rgb) >> 16)
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
#define PALETTEINDEX(i) static_cast<COLORREF>(0x01000000 | static_cast<DWORD>(static_cast<WORD>(i)))
#define CLR_INVALID 0xFFFFFFFFu

// Blue comes first here and in RGBTRIPLE, but red comes first in PALETTEENTRY, so a plain memory
// copy between them swaps the two.
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagRGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
} RGBTRIPLE, *LPRGBTRIPLE;

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

static_assert(sizeof(RGBQUAD) == 4 && sizeof(RGBTRIPLE) == 3 && sizeof(PALETTEENTRY) == 4, "colour records");
