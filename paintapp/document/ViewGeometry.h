#pragma once
// The frame view's zoom model and coordinate mapping, free of windows.
//
// A zoom is a mode and a factor: mode 0 actual size (factor 1), 1 enlarged
// by the factor, 2 reduced by it; factors 1..16.

#include <functional>

#include "platform/base/Geometry.h"

struct FrbZoom {
    int nMode = 0;
    int nFactor = 1;
    bool operator==(const FrbZoom&) const = default;
};

// Zoomed size of a frame w x h.
SIZE FrbZoomedSize(int nWidth, int nHeight, FrbZoom zoom);
// Both zoomed sides within 1..32767.
bool FrbIsZoomValid(int nWidth, int nHeight, FrbZoom zoom);
// One step in (bIn) or out along the ladder 1/16 .. 1/2, 1, 2 .. 16; false
// at the end of the ladder (zoom unchanged).
bool FrbZoomStep(FrbZoom& zoom, bool bIn);

// The client rectangle showing the image: centred along each axis where the
// zoomed size is smaller than the client, the client's extent elsewhere.
RECT FrbImageRect(const RECT& client, int nWidth, int nHeight, FrbZoom zoom);
// Client <-> image points, with the scroll position and the image
// rectangle's origin.
POINT FrbClientToImage(POINT pt, POINT scroll, POINT origin, FrbZoom zoom);
POINT FrbImageToClient(POINT pt, POINT scroll, POINT origin, FrbZoom zoom);
// The image rectangle a client rectangle needs (in mode 1 extended by
// factor - 1 so that partly visible pixels are included) and the client
// block covering those whole image pixels.
void FrbDrawRects(const RECT& client, POINT scroll, POINT origin, FrbZoom zoom, RECT* pImage, RECT* pBlock);

// The safe region of a frame w x h at p per cent.
RECT FrbSafeRegionRect(int nWidth, int nHeight, int nPercent);

// Height of a drawing band for a client rectangle nWidth pixels wide: about
// 16384 pixels, at least one row, at most nHeight.
int FrbBandHeight(int nWidth, int nHeight);

// Buffer sizes of the prepare stage for a client rectangle w x h: the image
// pixels (clamped to the frame + 15) and the scaled pixels.
void FrbPrepareSizes(int w, int h, int nFrameWidth, int nFrameHeight, FrbZoom zoom, SIZE* pImage, SIZE* pScaled);

// Whether a zoom's child frame fits (the window's answer).
using FrbFitsFn = std::function<bool(FrbZoom)>;
// The initial zoom: the smallest reduction 1..16 that fits (1 = actual size).
FrbZoom FrbInitialZoom(const FrbFitsFn& fits);
// Zoom ranges of the fit commands. fitsMin tells whether a reduction's frame
// is at least the system's minimum window size.
struct FrbZoomRanges {
    int nLargestEnlarge = 0;
    int bEnlargePossible = 0;
    int nSmallestReduce = 0;
    int nLargestReduce = 0;
};
void FrbGetZoomRanges(const FrbFitsFn& fits, const FrbFitsFn& atLeastMin, FrbZoomRanges& io);
