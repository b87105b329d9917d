#pragma once
// The selection library: a selection is a record with an 8-bit mask (255
// selected, 0 not) placed in image coordinates, and a marquee built from the
// mask's boundary that is drawn as marching ants.

#include "platform/base/Export.h"
#include "platform/base/Color.h"
#include "platform/base/Geometry.h"
#include "platform/base/Types.h"
#include "platform/suite/z32base/Buf32.h"

// A selection. Rectangles are left, top, right, bottom (right and bottom
// exclusive).
typedef struct tagSELINFO {
    int x, y;          // top-left of the mask in image coordinates
    int nWidth;        // size of the mask
    int nHeight;
    HBUF32 hMask;      // 8-bit mask of nWidth x nHeight, null when there is none
    int nShape;        // kind of shape that made the mask (the selection tools' numbers)
    int nReserved;     // the library's own
    RECT rcBounds;     // bounds of the selection
    RECT rcSecond;     // marquee and repaint bounds
} SELINFO, *LPSELINFO;

// A marquee: the mask's boundary as unit edges in mask coordinates, with
// the colours and the phase of the ants.
typedef struct tagSELMARQUEE {
    void* pEdges;      // the library's edge list, null when empty
    int nEdges;
    int nPhase;        // advances by one at each draw
    COLORREF crFore;
    COLORREF crBack;
    int nReserved[8];
} SELMARQUEE, *LPSELMARQUEE;

// Maps two image points to client points (bSize 0), or scales two sizes
// (bSize 1), for the view pObject.
typedef void(CALLBACK* SEL32RECTPROC)(void* pObject, POINT* pFirst, POINT* pSecond, int nReserved, int bSize);
// Maps nCount client points to image points for the view pObject.
typedef void(CALLBACK* SEL32POINTSPROC)(void* pObject, POINT* pPoints, int nCount);

// Initialises the library with the view's mapping callbacks; pOptions'
// first int32 is 1. Returns 1.
KN_EXTERN_C int sel32Init(int nReserved, SEL32RECTPROC pfnRect, SEL32POINTSPROC pfnPoints, const int* pOptions);

// Builds the mask of a rectangle (image coordinates) into the record: a new
// mask of the rectangle's size filled with 255, x, y and both rectangles set.
// nCombine 0 replaces the record's mask (freeing the old one); other values
// are refused. 1, or 0 on an empty rectangle or no memory.
KN_EXTERN_C int sel32RectMakeMask(LPSELINFO pSel, int nReserved, int nCombine, const RECT* pRect);

// Combines the 8-bit source mask (nWidth x nHeight, placed at x, y in the
// target) into the 8-bit target mask; outside the target nothing changes:
//   2: removes the source:   t = t x (255 - s) / 255
//   3: keeps t where s is:   t = t x s / 255
//   5: subtracts the source: t = max(0, t - s)
// Target pixels outside the source are kept by 2 and 5 and cleared by 3.
// 1, or 0 for a bad handle, size or operation.
KN_EXTERN_C int sel32CombineMask(HBUF32 hTarget, HBUF32 hSource, int nWidth, int nHeight, int x, int y,
                                 int nOperation);

// The box of the mask's non-zero pixels; all 0 when there is none. 1, or 0
// for a bad handle.
KN_EXTERN_C int sel32ShrinkMask(HBUF32 hMask, int* px, int* py, int* pnWidth, int* pnHeight, int nReserved1,
                                int nReserved2);

// Builds the marquee of the record's mask (pixels of 128 and above count as
// selected). Any old edge list of the marquee must have been freed. nMode 1;
// nReserved 0. 1, or 0 without a mask or memory.
KN_EXTERN_C int sel32CreateMarquee(const SELINFO* pSel, LPSELMARQUEE pMarquee, int nMode, int nReserved);
// Frees the marquee's edge list and empties it. Returns 1.
KN_EXTERN_C int sel32FreeMarquee(LPSELMARQUEE pMarquee);
// Colours of the ants (the second colour is the gaps'). Returns 1.
KN_EXTERN_C int sel32SetMarqueeColor(COLORREF crFore, COLORREF crBack, LPSELMARQUEE pMarquee);

// Draws the marquee as marching ants on hdc (a DC of hwnd when null): the
// mask's top-left lies at pRect's left and top in image coordinates, and
// every edge is mapped to the client of the view pObject through the
// rectangle callback of sel32Init (as it is, without a callback or view).
// A unit edge covers the client pixels from its first end up to, not
// including, its second (one pixel when both ends meet, as in a reduced
// view). Each pixel is crFore or crBack by its position: runs of four
// along the diagonals, so that ants of neighbouring edges line up; every
// call moves them on by one pixel (nPhase). nReserved is 12. 1, or 0 for
// a missing marquee, rectangle or DC.
KN_EXTERN_C int sel32DrawMarquee(const RECT* pRect, LPSELMARQUEE pMarquee, HDC hdc, HWND hwnd, int nReserved,
                                 void* pObject);

// One edge of a marquee, for drawing and tests: the unit edge from (x1, y1)
// to (x2, y2) in mask coordinates. 1, or 0 past the end.
KN_EXTERN_C int sel32GetMarqueeEdge(const SELMARQUEE* pMarquee, int nIndex, int* px1, int* py1, int* px2,
                                    int* py2);
