/*
 * Computes zoomed sizes, client and image coordinates, and drawing buffer sizes for the frame
 * view, keeping no state between calls. Mode 2 divides image sizes by the factor and the other
 * modes multiply, so actual size must come as mode 0 with factor 1. Whether a zoom fits a window
 * is asked through callbacks, which the last two functions try factor by factor.
 */
#include "paintapp/document/ViewGeometry.h"

#include <algorithm>

namespace {
// Rounds up for non-negative a, so a partly filled last pixel still counts: 321 by 2 gives 161.
LONG CeilDiv(LONG a, LONG b) {
    return (a + b - 1) / b;
}
} // namespace

SIZE FrbZoomedSize(int nWidth, int nHeight, FrbZoom zoom) {
    // A factor below 1 counts as 1, which also keeps the division from dividing by zero.
    LONG f = std::max(1, zoom.nFactor);
    if (zoom.nMode == 2)
        return SIZE{CeilDiv(nWidth, f), CeilDiv(nHeight, f)};
    return SIZE{LONG(nWidth) * f, LONG(nHeight) * f};
}

bool FrbIsZoomValid(int nWidth, int nHeight, FrbZoom zoom) {
    if (zoom.nFactor < 1 || zoom.nFactor > 16 || zoom.nMode < 0 || zoom.nMode > 2)
        return false;
    SIZE s = FrbZoomedSize(nWidth, nHeight, zoom);
    return s.cx >= 1 && s.cx <= 32767 && s.cy >= 1 && s.cy <= 32767;
}

// Stepping in from {2, 3} gives {2, 2}, {0, 1}, then {1, 2}. Factor 2 goes straight to {0, 1}, so
// modes 1 and 2 must not arrive with factor 1.
bool FrbZoomStep(FrbZoom& zoom, bool bIn) {
    const int back = bIn ? 2 : 1;    // the mode a step in this direction undoes
    const int ahead = bIn ? 1 : 2;   // the mode it grows
    if (zoom.nMode == back) {
        zoom = zoom.nFactor == 2 ? FrbZoom{0, 1} : FrbZoom{back, zoom.nFactor - 1};
        return true;
    }
    if (zoom.nFactor + 1 > 16)
        return false;
    zoom = FrbZoom{ahead, zoom.nFactor + 1};
    return true;
}

RECT FrbImageRect(const RECT& client, int nWidth, int nHeight, FrbZoom zoom) {
    SIZE z = FrbZoomedSize(nWidth, nHeight, zoom);
    RECT r = client;
    // client.right and client.bottom serve as width and height, so the client must start at 0, 0.
    // An image 320 wide in a client of 800 spans 240 to 560.
    if (z.cx < client.right) {
        r.left = (client.right - z.cx) / 2;
        r.right = r.left + z.cx;
    }
    if (z.cy < client.bottom) {
        r.top = (client.bottom - z.cy) / 2;
        r.bottom = r.top + z.cy;
    }
    return r;
}

POINT FrbClientToImage(POINT pt, POINT scroll, POINT origin, FrbZoom zoom) {
    LONG f = std::max(1, zoom.nFactor);
    LONG x = pt.x + scroll.x - origin.x, y = pt.y + scroll.y - origin.y;
    if (zoom.nMode == 2)
        return POINT{x * f, y * f};
    // Integer division maps every client point of an enlarged pixel to that pixel; converting back
    // gives its top left corner.
    return POINT{x / f, y / f};
}

POINT FrbImageToClient(POINT pt, POINT scroll, POINT origin, FrbZoom zoom) {
    LONG f = std::max(1, zoom.nFactor);
    if (zoom.nMode == 2)
        return POINT{pt.x / f + origin.x - scroll.x, pt.y / f + origin.y - scroll.y};
    return POINT{pt.x * f + origin.x - scroll.x, pt.y * f + origin.y - scroll.y};
}

void FrbDrawRects(const RECT& client, POINT scroll, POINT origin, FrbZoom zoom, RECT* pImage, RECT* pBlock) {
    RECT c = client;
    // The right and bottom edges are exclusive and must round up. At factor 4 a client 10 wide
    // becomes 13 and needs 3 pixels, a block of 12; without this it would get 2 and leave a strip
    // undrawn.
    if (zoom.nMode == 1) {
        c.right += zoom.nFactor - 1;
        c.bottom += zoom.nFactor - 1;
    }
    POINT a = FrbClientToImage(POINT{c.left, c.top}, scroll, origin, zoom);
    POINT b = FrbClientToImage(POINT{c.right, c.bottom}, scroll, origin, zoom);
    RECT img{a.x, a.y, b.x, b.y};
    POINT ca = FrbImageToClient(a, scroll, origin, zoom);
    POINT cb = FrbImageToClient(b, scroll, origin, zoom);
    if (pImage)
        *pImage = img;
    if (pBlock)
        *pBlock = RECT{ca.x, ca.y, cb.x, cb.y};
}

RECT FrbSafeRegionRect(int nWidth, int nHeight, int nPercent) {
    // Dividing by 200 puts half the percentage on each side: 10 per cent of 320 leaves 16 left and
    // right.
    LONG dx = LONG(nPercent) * nWidth / 200, dy = LONG(nPercent) * nHeight / 200;
    return RECT{dx, dy, nWidth - dx, nHeight - dy};
}

int FrbBandHeight(int nWidth, int nHeight) {
    int band = nWidth > 0 ? 16384 / nWidth : nHeight;
    // Widths above 16384 divide to 0 and are raised to one row. The inner max keeps the upper
    // bound from falling below the lower, which clamp requires.
    return std::clamp(band, 1, std::max(1, nHeight));
}

void FrbPrepareSizes(int w, int h, int nFrameWidth, int nFrameHeight, FrbZoom zoom, SIZE* pImage,
                     SIZE* pScaled) {
    LONG f = std::max(1, zoom.nFactor);
    LONG iw, ih;
    if (zoom.nMode == 2) {
        iw = w * f;
        ih = h * f;
    } else {
        iw = w / f;
        ih = h / f;
    }
    // Room for a partly visible pixel at both ends: 10 client pixels at factor 4 can touch 4 image
    // pixels, while 10 / 4 gives 2.
    if (zoom.nMode == 1) {
        iw += 2;
        ih += 2;
    }
    iw = std::min(iw, LONG(nFrameWidth) + 15);
    ih = std::min(ih, LONG(nFrameHeight) + 15);
    *pImage = SIZE{iw, ih};
    // Scaled from the limited image size, so both buffers describe the same pixels.
    if (zoom.nMode == 2)
        *pScaled = SIZE{CeilDiv(iw, f), CeilDiv(ih, f)};
    else
        *pScaled = SIZE{iw * f, ih * f};
}

FrbZoom FrbInitialZoom(const FrbFitsFn& fits) {
    for (int i = 1; i <= 16; ++i) {
        FrbZoom z = i == 1 ? FrbZoom{0, 1} : FrbZoom{2, i};
        if (fits(z))
            return z;
    }
    return FrbZoom{2, 16};
}

// When actual size does not fit, nLargestEnlarge keeps the caller's value; when no reduction fits,
// nSmallestReduce is 0 and nLargestReduce is left alone.
void FrbGetZoomRanges(const FrbFitsFn& fits, const FrbFitsFn& atLeastMin, FrbZoomRanges& io) {
    io.bEnlargePossible = fits(FrbZoom{0, 1}) ? 1 : 0;
    if (io.bEnlargePossible) {
        int largest = 1;
        for (int i = 2; i <= 16 && fits(FrbZoom{1, i}); ++i)
            largest = i;
        io.nLargestEnlarge = largest;
    }
    io.nSmallestReduce = 0;
    for (int j = 1; j <= 16; ++j)
        if (fits(FrbZoom{2, j})) {
            io.nSmallestReduce = j;
            break;
        }
    if (io.nSmallestReduce == 0)
        return;
    int k = io.nSmallestReduce;
    // Stops at the first reduction that fails either test. If reductions fit from 3 and stay large
    // enough up to 6, the range is 3 to 6.
    for (int j = io.nSmallestReduce; j <= 16; ++j) {
        FrbZoom z{2, j};
        if (!fits(z) || !atLeastMin(z))
            break;
        k = j;
    }
    io.nLargestReduce = std::max(k, io.nSmallestReduce);
}
