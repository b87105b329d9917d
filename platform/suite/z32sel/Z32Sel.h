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

// Shape kinds the builders write into nShape; a mask made by combining two
// shapes, or reshaped by its owner, has kind 5.
#define SEL32_SHAPE_ELLIPSE 0
#define SEL32_SHAPE_RECT 1
#define SEL32_SHAPE_LASSO 2
#define SEL32_SHAPE_WAND 3
#define SEL32_SHAPE_OTHER 5

// The mask builders below make a shape mask (0..255 per pixel) and combine
// it with the record's mask by nCombine:
//   0 replaces the record's mask;
//   1 adds: over the union of both boxes, m = max(old, shape);
//   2 subtracts: over the old box, m = old x (255 - shape) / 255, then the
//     mask is cut to its non-zero pixels.
// Afterwards x, y, nWidth, nHeight and hMask describe the new mask, rcBounds
// is its box and rcSecond (the paint rectangle) the union of the old and the
// new boxes. A result without any non-zero pixel frees the mask: hMask is
// null, the size 0 and rcBounds empty, and the call still succeeds (1), so
// that the caller decides what an empty selection means. Failures return 0
// with the record untouched and the reason in the suite's error record
// (module 17940): 1001 out of memory, 3200 a bad argument, 5200 stopped by
// the progress procedure.

// Progress of the longer builders: nDone of nTotal rows; answering 0 stops
// the build.
typedef int(CALLBACK* SEL32PROGRESSPROC)(int nDone, int nTotal, void* pData);

// The rectangle (image coordinates) filled with 255. 0 on an empty
// rectangle.
KN_EXTERN_C int sel32RectMakeMask(LPSELINFO pSel, int nReserved, int nCombine, const RECT* pRect);

// The ellipse inscribed in the rectangle (w x h). Pixel (i, j) of the box is
// inside when its centre is: (2i + 1 - w)^2 h^2 + (2j + 1 - h)^2 w^2 <= w^2 h^2.
// With bSmooth each pixel is sampled at 4 x 4 points (i + (2k + 1) / 8, the
// same test) and gets (inside x 255 + 8) / 16. 0 on an empty rectangle.
KN_EXTERN_C int sel32EllipseMakeMask(LPSELINFO pSel, int nReserved, int nCombine, const RECT* pRect, int bSmooth);

// The polygon through nCount (x, y) int32 pairs in the movable block
// hPoints (image pixels; the last point joins the first), filled by the
// even-odd rule: a pixel is inside when its own point lies left of an odd
// number of edge crossings on its row (an edge counts for rows y with
// min(y1, y2) <= y < max(y1, y2)), and every pixel of the outline (straight
// lines between consecutive points, the closing line included) is inside
// too. The mask covers rcBounds (right and bottom exclusive; the caller
// passes the points' bounds, grown by 1 on every side with bSmooth); the
// polygon is cut to it. With bSmooth the hard mask is then averaged over
// 3 x 3 pixels: (sum + 4) / 9, the pixels outside the bounds counting 0.
// x, y, nReserved1 and nReserved2 are not used. 0 without points.
KN_EXTERN_C int sel32LassoMakeMask(LPSELINFO pSel, int nReserved, int nCombine, int bSmooth, HGLOBAL hPoints,
                                   int nCount, RECT rcBounds, int x, int y, int nReserved1, int nReserved2);

// The magic wand over hSource (8 or 24 bits, image coordinates from 0, 0).
// A pixel matches a reference when every channel differs by at most
// nTolerance (0..255).
//   Seed mode 0: each point of the list that is not selected yet floods
//     4-connected from itself: a pixel joins when it matches the colour of
//     that point.
//   Seed mode 1: the pixels along the path (the lines between consecutive
//     points) give per channel the lowest and highest value; a pixel matches
//     when each channel lies within [lowest - nTolerance, highest +
//     nTolerance], and the selection floods 4-connected from the path
//     through matching pixels.
// The result is cut to its selected pixels; with bSmooth it is then spread
// by the 3 x 3 average of sel32LassoMakeMask (one pixel more on every side,
// within the source). rcBounds, x, y and the reserved values are not used.
// 0 without points or with a bad source.
KN_EXTERN_C int sel32MagicWandMakeMask(LPSELINFO pSel, int nReserved, int nCombine, HGLOBAL hPoints, int nCount,
                                       RECT rcBounds, int x, int y, int nSeedMode, int bSmooth, int nTolerance,
                                       int nReserved1, HBUF32 hSource, int nReserved2, int nReserved3);
// The same, where only pixels whose value in the 8-bit hLayerMask (the size
// of the source) is not 0 can be selected or give a reference.
KN_EXTERN_C int sel32MagicWandMakeMaskEx(LPSELINFO pSel, int nReserved, int nCombine, HGLOBAL hPoints, int nCount,
                                         RECT rcBounds, int x, int y, int nSeedMode, int bSmooth, int nTolerance,
                                         int nReserved1, HBUF32 hSource, HBUF32 hLayerMask, int nReserved2,
                                         int nReserved3);

// Before an add or a subtract, extends the record's bounds by the new
// shape's rectangle: nCombine 1 takes the union, 0 the rectangle itself,
// 2 keeps the bounds. An empty rectangle changes nothing. 1, or 0 without
// a record or rectangle.
KN_EXTERN_C int sel32CalcSelectBound(LPSELINFO pSel, const RECT* pRect, int nCombine, int nReserved);

// Softens the mask's edge over nWidth pixels (0..150): the box grows by
// r = (nWidth + 1) / 2 on every side and each pixel becomes the mean of the
// (2r + 1) x (2r + 1) pixels around it, (sum + n / 2) / n, outside pixels
// counting 0. Width 0 leaves the mask. The progress procedure (optional)
// is asked once per column of the result. 0 without a mask.
KN_EXTERN_C int sel32SoftEdgeMakeMask(LPSELINFO pSel, int nReserved, int nWidth, SEL32PROGRESSPROC pfnProgress,
                                      void* pData);

// Similar colours. A search is prepared over the 8- or 24-bit hSource (with
// InitEx, only pixels whose hLayerMask value is not 0 take part) and ended
// with sel32SimilarEnd; null on a bad source or no memory.
typedef struct tagSEL32SIMILAR* HSEL32SIMILAR;
KN_EXTERN_C HSEL32SIMILAR sel32SimilarInit(HBUF32 hSource);
KN_EXTERN_C HSEL32SIMILAR sel32SimilarInitEx(HBUF32 hSource, HBUF32 hLayerMask);
// The pixels under the record's mask (128 and above, within the source)
// give per channel the lowest and highest value; d is the largest distance
// of a pixel's channels outside [lowest, highest]. A pixel with d <=
// nTolerance gets 255; with nSoftness (0..150) above 0, d up to nTolerance
// + nSoftness gets 255 x (nTolerance + nSoftness + 1 - d) / (nSoftness + 1).
// bContiguous 1 keeps only what is 4-connected to the old selection through
// such pixels, 0 takes the whole source. The result keeps the old mask
// (the larger value) and is cut to its non-zero pixels. 0 without a mask
// under which a pixel takes part.
KN_EXTERN_C int sel32SimilarMakeMask(HSEL32SIMILAR hSimilar, LPSELINFO pSel, int nTolerance, int nSoftness,
                                     int bContiguous, SEL32PROGRESSPROC pfnProgress, void* pData);
KN_EXTERN_C int sel32SimilarEnd(HSEL32SIMILAR hSimilar);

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
