#pragma once
// The soft-edge filter: a mask grown by a radius on every side with its
// edges faded over that radius.
//
// The fade is a smooth, Gaussian-like one: a box blur run three times across
// the rows and three times down the columns. The three box radii add up to
// the fade radius n (n / 3 each, the remainder going to the first ones), so
// a source pixel spreads at most n pixels in each direction and nothing of
// the blurred mask is lost at the grown border. Across a straight edge of a
// solid mask the result falls from 255 at n pixels inside to 0 at n pixels
// outside, crossing the middle at the edge itself. Pixels outside the source
// count as 0. The passes carry their averages with a fraction and the result
// is rounded to the nearest level once, so the sum of a mask's levels is
// kept to within that rounding.

#include "platform/base/Export.h"
#include "platform/suite/z32base/Buf32.h"

// The only fade kind and placement the filter offers.
constexpr int AEFILTER_FADE_SMOOTH = 2; // three box passes per direction
constexpr int AEFILTER_PLACE_GROWN = 1; // result grown by the radius, source at (n, n)

// Makes a new 8-bit mask of (W + 2n) x (H + 2n) in *phDst (unlocked, the
// caller frees it) from the W x H 8-bit mask hSrc: the source placed at
// (n, n) with its edges faded over the radius n (0 gives a plain grown
// copy). hSrc may be locked; it is only read. nFade must be
// AEFILTER_FADE_SMOOTH, nPlace AEFILTER_PLACE_GROWN and nFlags 0. Nonzero on
// success; 0 with *phDst untouched on a bad argument, a source that is not
// 8-bit, a size that does not fit or lack of memory.
KN_EXTERN_C int CreateSoftEdgeMask(HBUF32 hSrc, int nRadius, int nFade, int nPlace, HBUF32* phDst,
                                   int nFlags);
