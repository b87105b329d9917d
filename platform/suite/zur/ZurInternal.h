#pragma once
// Helpers shared by the gradient and the texture half of the engine.

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/suite/zur/Zur.h"

namespace zur {

// Rounds half away from zero.
inline int Round(double v) {
    return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
}

inline int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// a + R(t (b - a)) for one channel or number.
inline int Blend(int a, int b, double t) {
    return a == b ? a : a + Round(t * (static_cast<double>(b) - a));
}

// One channel-wise blend of two colours; bits 24-31 become 0.
COLORREF BlendColor(COLORREF a, COLORREF b, double t);

// The part of the range lo..hi at k, in 0..1; 0 when the range is empty.
double RangePart(int nLo, int nHi, int k);

// Sets a byte range to 0 and tells whether it held anything else.
bool ClearBytes(void* p, size_t n);

// Locks a request's buffer after checking the request: the whole 24-bit
// pixel memory, or null with the error record set.
BYTE* LockRequest(const ZurFillRequest* pRequest, int nFunction, int* pnWidth, int* pnHeight);

// A tile image: 3 bytes a pixel, red first, packed rows.
struct Tile {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<BYTE> pixels;
};

// Decodes a binary PPM (P6) or PGM (P5) image of depth 255 from memory.
// False for anything else, for a size beyond ZUR_TILE_MAX_SIZE and for data
// cut short.
KN_EXPORT bool DecodeTile(const BYTE* pData, size_t nSize, Tile& tile);

} // namespace zur
