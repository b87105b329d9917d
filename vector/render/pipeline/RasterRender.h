#pragma once
// The raster pipeline of a graphic object: its paths and style rendered
// into the planes of its raster cache: the 24-bit image with its alpha, the
// flat-coloured shadow with its alpha (drop and glow shadows), the
// transparency gradient plane and the coverage masks of the fill and the
// line. Only planes that are empty are built, so that a style change that
// freed some planes rebuilds just those.
//
// A path point p lands on pixel p + origin of the image's working buffers;
// the offsets written are the positions of pixel (0, 0) of the image and of
// the shadow relative to the top-left corner of the paths' bounds, in
// document units, so that moving the object keeps the raster valid.
//
// Failures are recorded in the error record (module 19324, severity 2:
// 1001 when memory or a lock cannot be had, 3200 when a transparency
// gradient cannot be filled; the stages record their own) and return 0
// after every plane has been unlocked and freed.

#include "platform/base/Export.h"
#include "platform/suite/zfcbuf/CBuf.h"
#include "vector/paths/PathRecords.h"

class CzStyle;

constexpr int GRAPHICS_MODULE = 19324;

// The planes of a raster cache the pipeline reads and writes.
struct tagRASTERPLANES {
    CBuf* pImage;     // 24-bit object image
    CBuf* pImageMask; // its alpha
    CBuf* pTransMask; // transparency gradient, only for a gradient transparency
    tagDPOINT* pImageOffset;
    CBuf* pShadow;     // 24-bit flat shadow colour
    CBuf* pShadowMask; // shadow alpha
    tagDPOINT* pShadowOffset;
    CBuf* pLineIndex; // palette index of a palette line
    CBuf* pLineMask;  // line coverage
    CBuf* pFillMask;  // fill coverage
};

// Everything the pipeline needs of a graphic object.
struct tagRASTERSOURCE {
    tagZPATH** ppPaths; // the object's paths, none of them null
    int nCount;
    tagDRECT rcBounds; // their bounding rectangle
    const CzStyle* pStyle;
    int nQuality; // render quality flag handed to the fill engines
};

// Renders the empty planes. 1 when the raster is complete (also when the
// object draws nothing: no line, and no closed path or no fill), 0 on
// failure with every plane freed.
KN_EXPORT int RenderRasterPlanes(const tagRASTERSOURCE& src, int bSubPixel, const tagRASTERPLANES& planes);

// The fill coverage of an object with layer paths into the locked, clear
// 8-bit mask: the union of the fills of its plain paths and of its layer
// paths. An empty group adds nothing.
KN_EXPORT int RenderFillBuffer(tagZPATH** ppPaths, int nCount, tagDPOINT dptOrigin, int bEvenOdd,
                               int bAntiAlias, HBUF32 hMask);

// The line of an object with layer paths into the locked, clear coverage
// mask hQ (and, for the palette kind 4, the index buffer hR): within the
// filled area of a layer path the line of the layer paths replaces the lines
// below it, elsewhere the lines merge by maximum (and where a layer line
// covers a pixel its palette index wins). Kind 1 is a single colour; any
// other kind draws nothing.
KN_EXPORT int RenderBordBuffer(tagZPATH** ppPaths, int nCount, tagDPOINT dptOrigin, double dHalfWidth,
                               int bSoftEdge, double dSoftWidth, int bAntiAlias, int bEvenOdd, int nKind,
                               int nApplyMode, int nCap, int nJoint, HBUF32 hQ, HBUF32 hR);
