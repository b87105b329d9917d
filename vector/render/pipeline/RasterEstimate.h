#pragma once
// The memory estimate of a graphic object's raster: the bytes of buffers
// that rendering will need, from the style and the paths' bounds alone.

#include "platform/base/Export.h"
#include "vector/paths/PathRecords.h"

class CzStyle;

// Fixed multiples of the buffer areas for each stage the style selects; 0
// when the object draws nothing (no line, and no closed path or no fill).
// Sizes too large for an int give the largest int.
KN_EXPORT int EstimateRasterMemory(const CzStyle& style, const tagDRECT& bounds, int bAnyClosed);
