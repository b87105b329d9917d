#pragma once
// Per-pixel stages of the raster pipeline: painters that put a single
// colour, a palette ramp or an engine image through a coverage mask into a
// 24-bit image and its 8-bit alpha; mask merging, combining and softening;
// and the tone curve that shapes the fade of a soft-edged line.
//
// Masks hold coverage 0 (none) to 255 (full); images three bytes per pixel,
// red first; colour values have red in bits 0-7. Buffers are the caller's.
// Every stage returns 1 on success and 0 on failure, with the failure in the
// error record (module 19325, severity 2: 1001 when memory or a lock cannot
// be had, 3200 for arguments that do not fit together). A failed stage may
// leave the buffers it was writing partly done.
//
// Over compositing, shared by the painters: a pixel with coverage m > 0,
// alpha a and channel value c, painted with the value s, becomes
//     a = 0:  every channel s, alpha m;
//     a > 0:  d = (255 - a) m + 255 a, every channel c + (s - c) m 255 / d
//             (quotient truncated), alpha d / 255 (truncated).
// Pixels of coverage 0 are left alone.

#include "platform/base/Color.h"
#include "platform/base/Export.h"
#include "platform/suite/z32base/Buf32.h"

constexpr int STAGE_MODULE = 19325;
constexpr int STAGE_ERR_MEMORY = 1001;
constexpr int STAGE_ERR_ARGUMENT = 3200;
constexpr int STAGE_ERR_SEVERITY = 2;

// Painters over the whole buffers, which all have the image's size. A
// palette table is the address 4 bytes into the engine's 1028-byte colour
// table: index i's red, green and blue are its bytes 4i + 1, 4i + 2, 4i + 3.
KN_EXPORT int PaintColorThroughMask(HBUF32 hImage, COLORREF crColor, HBUF32 hCover, HBUF32 hAlpha);
KN_EXPORT int PaintPaletteThroughMask(HBUF32 hImage, const BYTE* pTable, HBUF32 hCover, HBUF32 hIndex,
                                      HBUF32 hAlpha);

// Painters at an offset: coverage pixel (x, y) paints image and alpha pixel
// (x + nX, y + nY); pixels that fall outside the image are dropped. The
// index mask, and the source image of PaintImageThroughMask, have the
// coverage mask's size and cells; the source pixel painted is the one at the
// coverage pixel's own position.
KN_EXPORT int PaintColorThroughMaskAt(HBUF32 hImage, COLORREF crColor, int nX, int nY, HBUF32 hCover,
                                      HBUF32 hAlpha);
KN_EXPORT int PaintPaletteThroughMaskAt(HBUF32 hImage, const BYTE* pTable, int nX, int nY, HBUF32 hCover,
                                        HBUF32 hIndex, HBUF32 hAlpha);
KN_EXPORT int PaintImageThroughMask(HBUF32 hCover, HBUF32 hSource, HBUF32 hAlpha, HBUF32 hImage, int nX,
                                    int nY);

// Every source pixel s > 0 at (x, y) raises target pixel (x + nX, y + nY) to
// s; target pixels outside the target are dropped.
KN_EXPORT int MergeMaskAt(HBUF32 hSource, HBUF32 hTarget, int nX, int nY);

// Combining modes of CombineMasks.
constexpr int COMBINE_MAX = 6;            // the larger of target and source
constexpr int COMBINE_SELECT = 10;        // the source where the selector is not 0
constexpr int COMBINE_SELECT_OR_MAX = 11; // the source where the selector is not 0, else the larger
// Over the source's width x height; the selector (null for none, counting as
// 0 everywhere) and the target have the source's size.
KN_EXPORT int CombineMasks(HBUF32 hSource, HBUF32 hSelector, HBUF32 hTarget, int nMode);

// Replaces the locked mask *phMask by a softened copy grown by nRadius (>= 1)
// pixels on every side, locked once: radii 1 and 2 by BoxSoftenMask, larger
// ones by the soft-edge filter. The old mask is freed. On failure *phMask
// is unchanged.
KN_EXPORT int SoftenMask(HBUF32* phMask, int nRadius);
// A new unlocked mask of (W + 2n) x (H + 2n) in *phOut, whose pixel (X, Y) is
// the average (truncated) of the (2n + 1) x (2n + 1) source pixels centred
// on (X - n, Y - n), pixels outside the source counting as 0.
KN_EXPORT int BoxSoftenMask(HBUF32 hSource, int nRadius, HBUF32* phOut);

// The tone curve of a soft-edged line: a cubic Bezier from (0, 0) to
// (L - 1, L - 1) bent by the soft-edge percentage nPercent (100 gives the
// identity, smaller values a fast rise and a long flat top, more strongly
// when dRatio <= 1), sampled into pTable[0 .. L - 1]. L is 2 .. 256.
KN_EXPORT int BuildToneCurve(BYTE* pTable, int nLength, int nPercent, double dRatio);
// Maps every non-zero pixel v of the mask to T[v] of BuildToneCurve(256,
// nPercent, dRatio); zero pixels stay 0.
KN_EXPORT int ApplyToneCurve(HBUF32 hMask, int nPercent, double dRatio);
