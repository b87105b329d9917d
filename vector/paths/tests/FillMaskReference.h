#pragma once
// Slow, plain versions of the two fill masks, written straight from their
// rules with nothing kept between sample lines: every line tests every
// segment and solves its cubic, crossings are inserted one by one into a
// sorted list. The tests hold the engine's masks byte for byte to these.

#include <vector>

#include "vector/paths/OutlineDraw.h"
#include "vector/paths/PathRecords.h"

namespace fillref {

// zpathGetMask1 into a cleared width x height mask (row-major); false for an
// invalid path array.
bool GetMask1(tagZPATH* const* ppPaths, int nCount, double dOffsetX, double dOffsetY, double dScale,
              int nEvenOdd, int nAntiAlias, int width, int height, std::vector<BYTE>* pMask);

// zpathGetMask into the bytes of rcArea (row-major, earlier content kept
// where it is larger), with the coordinates multiplied by f.
bool GetMask(tagZPATH* const* ppPaths, int nCount, int nEvenOdd, double f, const RECT& rcArea,
             std::vector<BYTE>* pBits);

} // namespace fillref
