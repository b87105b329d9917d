#pragma once
// Scan conversion of closed paths into 8-bit coverage masks: 0 outside, 255
// fully inside, anti-aliased edges in between. Open paths take no part.

#include "platform/base/Export.h"
#include "platform/suite/z32base/Buf32.h"
#include "vector/paths/PathRecords.h"

// Adds the coverage of the closed paths to the locked 8-bit buffer hBuf. A
// path point (x, y) lands at (dScale (dOffsetX + x), dScale (dOffsetY + y));
// pixel (i, r) covers x from i to i + 1 and y from r to r + 1. nEvenOdd 0
// fills by the nonzero winding rule, any other value by the even-odd rule;
// nAntiAlias 1 anti-aliases, any other value renders aliased. Coverage is
// added to what the buffer holds (limited to 255), so callers pass a cleared
// buffer; nothing is written outside it. 1 on success, 0 on failure with the
// error recorded.
KN_EXTERN_C int zpathGetMask1(tagZPATH** ppPaths, int nCount, double dOffsetX, double dOffsetY, double dScale,
                              int nEvenOdd, int nAntiAlias, HBUF32 hBuf);

// Allocates a cleared 8-bit buffer that fits the paths' bounds with a margin,
// fills it through zpathGetMask1 and stores it in *phBuf (which must be empty
// on entry) with its origin, the offsets that map the paths into it, in
// *pOrigin. The caller frees the buffer with buf32Free. dScale must not
// exceed 1.0. 0 without a record when *phBuf is not empty or no path is
// closed; 0 with a record on failure.
KN_EXTERN_C int zpathGetMaskBuf(tagZPATH** ppPaths, int nCount, double dScale, int nEvenOdd, int nAntiAlias,
                                HBUF32* phBuf, tagDPOINT* pOrigin);
