#pragma once
// The pixel rules of the paint engine. Everything is integer arithmetic, so
// a stroke gives the same bytes on every machine.
//
// Brush shape (d x d bytes, d the diameter): for pixel (i, j) let
// u = 2i - (d - 1) and v = 2j - (d - 1) (distance from the centre in half
// pixels), D = floor(sqrt((u*u + v*v) * 16384)) (the distance in 1/256
// pixel), R = 128 d (the radius in 1/256 pixel) and H = R * hardness / 100.
//   - aliased (pencil): 255 where u*u + v*v <= d*d, else 0;
//   - soft: 0 where D >= R, 255 where D <= H, else
//     (255 (R - D) + (R - H) / 2) / (R - H), a straight fall from the hard
//     core to the rim.
// A dab of diameter d centred on pixel (x, y) covers x - d/2 .. x - d/2 + d - 1
// (integer division), so an odd dab is centred on the pixel and an even one
// half a pixel up and left of it.
//
// Dab strength: a = (shape * opacity + 50) / 100, then with pressure p
// (0..PNT_PRESSURE_FULL, when pressure changes the opacity)
// a = (a * p + PNT_PRESSURE_FULL / 2) / PNT_PRESSURE_FULL. Inside a selection
// a = (a * s + 127) / 255 with s the selection mask.
//
// Paint ("over" in straight alpha), colour P onto image C with mask m:
//   den = 255 a + m (255 - a)          (255 times the exact new mask)
//   m'  = (den + 127) / 255
//   C'  = (255 a P + m (255 - a) C + den / 2) / den   per byte
// so the layer composed over any base equals the dab painted over the layer
// composed over that base, up to the rounding. Nothing changes where a = 0.
// Erase: m' = m - (a m + 127) / 255; the image stays.
// Image-only mix (retouch on a layer keeping its mask):
//   C' = (a V + (255 - a) C + 127) / 255.

#include <cstdint>

#include "platform/base/Export.h"
#include "platform/base/Types.h"

constexpr int PNT_PRESSURE_FULL = 1024;

// The shape's d * d bytes into pOut.
KN_EXPORT void PntMakeShape(int nDiameter, int nHardness, int bAliased, BYTE* pOut);
// floor(sqrt(v)).
KN_EXPORT uint32_t PntIsqrt(uint64_t v);

// One pixel of paint (3 image bytes and 1 mask byte) with strength a > 0.
inline void PntOver(BYTE* pC, BYTE* pM, const BYTE* pP, unsigned a) {
    const unsigned m = *pM;
    const unsigned den = 255 * a + m * (255 - a);
    const unsigned wc = m * (255 - a);
    const unsigned wp = 255 * a;
    // den <= 65025 and each numerator < 2^24: a rounded-up reciprocal of
    // 2^40 gives the exact quotient with one division per pixel.
    const uint64_t inv = ((uint64_t(1) << 40) + den - 1) / den;
    const unsigned half = den / 2;
    for (int k = 0; k < 3; ++k) {
        const uint64_t num = uint64_t(wp) * pP[k] + uint64_t(wc) * pC[k] + half;
        pC[k] = BYTE((num * inv) >> 40);
    }
    *pM = BYTE((den + 127) / 255);
}
inline void PntErase(BYTE* pM, unsigned a) {
    *pM = BYTE(*pM - (a * *pM + 127) / 255);
}
inline void PntMixImage(BYTE* pC, const BYTE* pV, unsigned a) {
    for (int k = 0; k < 3; ++k)
        pC[k] = BYTE((a * pV[k] + (255 - a) * pC[k] + 127) / 255);
}
