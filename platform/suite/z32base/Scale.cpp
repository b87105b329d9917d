/*
 * Shrinks and grows tightly packed pixel planes by whole factors, treating each byte of a pixel as
 * a channel of its own. mem32ReduceExt adds up a band of source rows in one row of accumulators
 * and then divides; mem32EnlargeExt builds one widened row and copies it downwards. Both check
 * their arguments with ValidArgs first and keep no state between calls.
 */
#include "platform/suite/z32base/Scale.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/Types.h"

namespace {

bool ValidArgs(const void* pDst, const void* pSrc, int w, int h, int fx, int fy, int bytes) {
    return pDst && pSrc && w > 0 && h > 0 && fx > 0 && fy > 0 && bytes >= 1 && bytes <= 4;
}

} // namespace

int mem32ReduceExt(void* pDst, const void* pSrc, int nWidth, int nHeight, int fx, int fy, int nBytesPerPixel,
                   int nFlag) {
    (void)nFlag;
    if (!ValidArgs(pDst, pSrc, nWidth, nHeight, fx, fy, nBytesPerPixel))
        return 0;
    // Rounds up so that leftover pixels get a block: a width of 10 with fx = 4 gives 3 blocks, the
    // last 2 pixels wide.
    const int ow = (nWidth + fx - 1) / fx, oh = (nHeight + fy - 1) / fy;
    const int nb = nBytesPerPixel;
    const BYTE* src = static_cast<const BYTE*>(pSrc);
    BYTE* dst = static_cast<BYTE*>(pDst);
    std::vector<unsigned> sums;
    // The only allocation comes before any write, so a failure leaves the target untouched.
    try {
        sums.resize(static_cast<size_t>(ow) * nb);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // A target row is written only after all the rows of its block are read,
    // and it never reaches source rows still to come: in place is safe.
    for (int oy = 0; oy < oh; ++oy) {
        // The accumulators are shared by all bands and must start each one at zero.
        std::fill(sums.begin(), sums.end(), 0u);
        const int y0 = oy * fy, y1 = std::min(nHeight, y0 + fy);
        for (int y = y0; y < y1; ++y) {
            const BYTE* row = src + static_cast<size_t>(y) * nWidth * nb;
            for (int x = 0; x < nWidth; ++x)
                for (int k = 0; k < nb; ++k)
                    sums[static_cast<size_t>(x / fx) * nb + k] += row[static_cast<size_t>(x) * nb + k];
        }
        BYTE* out = dst + static_cast<size_t>(oy) * ow * nb;
        for (int ox = 0; ox < ow; ++ox) {
            // Counts the pixels really in the block, so clipped edge blocks are not darkened. For
            // 10 x 10 by 4 the corner block has n = 4; a sum of 10 there gives (10 + 2) / 4 = 3.
            const unsigned n = static_cast<unsigned>((std::min(nWidth, ox * fx + fx) - ox * fx) * (y1 - y0));
            for (int k = 0; k < nb; ++k)
                out[static_cast<size_t>(ox) * nb + k] =
                    static_cast<BYTE>((sums[static_cast<size_t>(ox) * nb + k] + n / 2) / n);
        }
    }
    return 1;
}

int mem32EnlargeExt(void* pDst, const void* pSrc, int nWidth, int nHeight, int fx, int fy, int nBytesPerPixel,
                    int nFlag) {
    (void)nFlag;
    if (!ValidArgs(pDst, pSrc, nWidth, nHeight, fx, fy, nBytesPerPixel))
        return 0;
    const int nb = nBytesPerPixel;
    const size_t outRow = static_cast<size_t>(nWidth) * fx * nb;
    const BYTE* src = static_cast<const BYTE*>(pSrc);
    BYTE* dst = static_cast<BYTE*>(pDst);
    for (int y = 0; y < nHeight; ++y) {
        BYTE* first = dst + static_cast<size_t>(y) * fy * outRow;
        const BYTE* in = src + static_cast<size_t>(y) * nWidth * nb;
        for (int x = 0; x < nWidth; ++x)
            for (int r = 0; r < fx; ++r)
                std::memcpy(first + (static_cast<size_t>(x) * fx + r) * nb, in + static_cast<size_t>(x) * nb,
                            nb);
        // The first row of the block is already built, so copying starts at 1.
        for (int r = 1; r < fy; ++r)
            std::memcpy(first + r * outRow, first, outRow);
    }
    return 1;
}
