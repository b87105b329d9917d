#pragma once
// The pictures of the colour palette bar's pages and the arithmetic of
// their grids, over image buffers of 3 bytes per pixel (red, green, blue)
// or 1 byte per pixel (palette indices).

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/user/UserTypes.h"

// The hue bar (hue < 0) or the saturation and brightness field of one hue
// (hue 0 .. 359, passed through the colour filter when it is not 0), w x h.
KN_EXTERN_C BOOL gfnMakeGradient(HBUF32 hImage, int nWidth, int nHeight, int nHue, int nFilter);

// Every pixel of a 24-bit picture passed through the colour filter.
KN_EXTERN_C BOOL gfnFilterImage(HBUF32 hImage, int nFilter);

// The shade grid of a base colour: C + 1 columns of hues centred on H,
// U + D + 1 rows (U + 1 of rising saturation at brightness B, then D of
// falling brightness).
KN_EXTERN_C BOOL gfnMakeSwatchGrid(HBUF32 hImage, int nC, int nU, int nD, int nFilter, int nH, int nS, int nB,
                                   int nHueStep, int nSatStep, int nBriStep);
// The grey grid: C columns from bluish over grey to reddish, R rows of
// falling brightness.
KN_EXTERN_C BOOL gfnMakeGrayGrid(HBUF32 hImage, int nColumns, int nRows, int nFilter);
// The palette grid of an 8-bit picture: K blocks side by side, each one
// page of nPageWidth pixels with C columns, the n entries running through
// the blocks row by row.
KN_EXTERN_C BOOL gfnMakePaletteGrid(HBUF32 hImage, int nPageWidth, int nBlocks, int nColumns, int nEntries);

// The layout of a grid picture shown one page at a time.
typedef struct tagCLRGRIDLAYOUT {
    int nCellWidth;
    int nCellHeight;
    int nLineWidth;
    int nPageWidth; // pixels of the buffer per visible page
    int nCurPage;   // 0-based
    int nPageCount;
} CLRGRIDLAYOUT;

// Stores the layout with the current page 0.
KN_EXTERN_C void gfnSetGridLayout(CLRGRIDLAYOUT* pLayout, int nCellWidth, int nCellHeight, int nLineWidth,
                                  int nPageWidth, int nPageCount);
// Moves to the next page (after the last, the first). FALSE, and nothing
// moves, for a grid of one page.
KN_EXTERN_C BOOL gfnNextGridPage(CLRGRIDLAYOUT* pLayout);
// The cell under (x, y) of the visible page's image area of a buffer
// nBufHeight high: its index and its rectangle in image-area coordinates.
// FALSE when the page holds no whole column or row, or the point lies in
// none of its cells.
KN_EXTERN_C BOOL gfnHitTestCell(const CLRGRIDLAYOUT* pLayout, int nBufHeight, int x, int y, int* pnIndex,
                                RECT* prcCell);

// The colour of pixel (x, y) of a picture into rgb (red, green, blue): the
// pixel's bytes, or with a palette the entry its index names. FALSE with
// error 1001 recorded (place 18, or 19 for an index) when the pixel lies
// outside the buffer.
KN_EXTERN_C BOOL gfnGetColorAt(HBUF32 hImage, HPALETTE hPalette, int x, int y, BYTE* rgb);
