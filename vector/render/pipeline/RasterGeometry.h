#pragma once
// The size and placement of a graphic object's raster: how far the line,
// its soft edge and its joints and caps reach beyond the paths' bounds, and
// the working size of the buffers that hold them.

#include "platform/base/Export.h"
#include "vector/paths/PathRecords.h"

class CzStyle;

struct tagRASTERGEOMETRY {
    double dHalfWidth;   // half line width, grown by the soft extension (0 without a line)
    int bLine;           // the line is drawn (half width at least 1e-8)
    int nSoftWidth;      // soft extension e of the line (0 without)
    int bSoftEdge;       // the line has a soft edge
    double dFactor;      // bound factor f of joints and caps (1, 2 for a miter, ...)
    double dMargin;      // how far the raster reaches beyond the bounds, hw x f
    tagDRECT rcBounds;   // the paths' bounds
    tagDPOINT dptOrigin; // offset that takes a path point to its buffer pixel
    int nWidth;          // working size W x H
    int nHeight;
};

// The raster geometry of a style over the paths' bounds. With bSubPixel the
// bounds' top-left corner lands exactly on pixel ceil(margin); without, the
// origin is whole. A line thinner than 0.5 under an extrude shadow gets the
// margin and size of a half width of 0.5.
KN_EXPORT tagRASTERGEOMETRY GetRasterGeometry(const CzStyle& style, const tagDRECT& bounds, int bSubPixel);

// Growth n of a filled object without a line by its soft edge P: max(1,
// (min(W, H) / 2 x P) / 100), in integers. The product is taken in 64 bits
// and the result held to INT_MAX, so that a percentage from a damaged style
// gives a growth too large to render instead of an overflow.
inline int GetSoftGrowth(int nWidth, int nHeight, int nPercent) {
    const long long n = static_cast<long long>((nWidth < nHeight ? nWidth : nHeight) / 2) * nPercent / 100;
    return n < 1 ? 1 : n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}
