#pragma once
// One-pixel outlines of paths drawn into a raster target: outline images
// (every outline pixel set to one grey value, optionally with a square mark
// on each node) and outline counts (+1 or -1 added to every outline pixel
// of an 8-bit or 16-bit count map, so that a pixel's count says how many
// outlines pass through it).
//
// Every primitive sets (or adds to) its start pixel and leaves out its end
// pixel, so each node's pixel is written once, as the start of the segment
// that leaves it, and counting an outline up and then down restores the map.
//
// The whole-path and run functions check their arguments and record code
// 4026 (module 71001) with nothing drawn; pixels outside rcArea are skipped.

#include "platform/base/Export.h"
#include "platform/base/Geometry.h"
#include "vector/paths/PathRecords.h"

// A raster target: rows of rcArea's width, top row first, no padding; pixel
// (x, y) is element (y - top) (right - left) + (x - left) of pBits (one byte
// for images and 8-bit counts, two for 16-bit counts). rcArea is also the
// clip of every operation. A path point (x, y) lands at (f (dptOrg.x + x),
// f (dptOrg.y + y)) with f = dZoom above 0 and -1 / dZoom below it (-2
// halves); whole pixels are taken by rounding half away from zero.
struct tagOUTLINEMEM {
    BYTE* pBits;
    RECT rcArea;
    double dZoom;
    tagDPOINT dptOrg;
};

// Adds 1 (bAdd nonzero) or -1 (bAdd 0) to every outline pixel of the paths,
// in 16-bit elements when bWide is nonzero, else 8-bit; elements wrap.
KN_EXTERN_C int zpathGetOutlineCount(tagZPATH** ppPaths, int nCount, int bAdd, int bWide,
                                     tagOUTLINEMEM* pMem);
// The same for the run of segments of one path from node nFirst up to node
// nStop (wrapping round a closed path; equal nodes mean the whole closed
// path and nothing on an open one).
KN_EXTERN_C int zpathGetOutlineCount2(tagZPATH* pPath, int nFirst, int nStop, int bAdd, int bWide,
                                      tagOUTLINEMEM* pMem);

// Sets every outline pixel to byValue. A mark size above 1 also draws a
// square of side 2 (size / 2) + 1 on every node: its ring in byValue, its
// interior in byValue for a selected node and 255 for an unselected one.
KN_EXTERN_C int zpathGetOutlineImage(tagZPATH** ppPaths, int nCount, BYTE byValue, int nMarkSize,
                                     tagOUTLINEMEM* pMem);
// The same for a run of one path; the marks are those of the run's nodes
// from nFirst up to, not including, nStop.
KN_EXTERN_C int zpathGetOutlineImage2(tagZPATH* pPath, int nFirst, int nStop, BYTE byValue, int nMarkSize,
                                      tagOUTLINEMEM* pMem);

// The line primitive: Bresenham from (x0, y0) to (x1, y1) writing the low
// byte of nValue into the one-byte target, start pixel included, end pixel
// left out; pixels outside the clip (left and top inclusive) are skipped.
KN_EXTERN_C void MyLineProc1(int x0, int y0, int x1, int y1, int nValue, tagOUTLINEMEM* pMem, int nClipLeft,
                             int nClipTop, int nClipRight, int nClipBottom);
// The curve primitive for a cubic already in pixel coordinates: stepped by
// forward differencing, single-pixel staircases drawn as diagonal steps.
KN_EXTERN_C void DrawBezier1(const tagDBEZIER* pCurve, int nValue, tagOUTLINEMEM* pMem, int nClipLeft,
                             int nClipTop, int nClipRight, int nClipBottom);
