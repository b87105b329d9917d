#include "platform/suite/z32base/Merge.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Weight of a mask value at a transparency, out of 255 x 100.
inline int Weight(int mask, int transparency) {
    return mask * (100 - transparency);
}

// back + (fore - back) x weight / 25500, rounded half away from zero;
// without a branch on the sign, which the pixels of an edge change at random.
inline BYTE Blend(int back, int fore, int weight) {
    const int num = (fore - back) * weight;
    const int sign = num >> 31; // 0 or -1
    const unsigned magnitude = static_cast<unsigned>((num ^ sign) - sign);
    const int q = static_cast<int>((magnitude + 12750u) / 25500u);
    return static_cast<BYTE>(back + ((q ^ sign) - sign));
}

} // namespace

int i32Merge(void* pDst, const void* pBack, const void* pMask, const void* pFore, int nBytesPerPixel,
             int nCount, int nMaskMode, int nTransparency) {
    if (!pDst || !pBack || !pFore || nBytesPerPixel < 1 || nBytesPerPixel > 4 || nCount < 0 || nMaskMode != 1)
        return 0;
    const int t = std::clamp(nTransparency, 0, 100);
    BYTE* dst = static_cast<BYTE*>(pDst);
    const BYTE* back = static_cast<const BYTE*>(pBack);
    const BYTE* fore = static_cast<const BYTE*>(pFore);
    const BYTE* mask = static_cast<const BYTE*>(pMask);
    for (int i = 0; i < nCount; ++i) {
        const int w = Weight(mask ? mask[i] : 255, t);
        for (int k = 0; k < nBytesPerPixel; ++k) {
            const size_t at = static_cast<size_t>(i) * nBytesPerPixel + k;
            dst[at] = Blend(back[at], fore[at], w);
        }
    }
    return 1;
}

int i32MergeEx(void* pDst, int nDstWidth, int nDstHeight, const void* pMask, const RECT* prcMask,
               const void* pSrc, const RECT* prcSrc, int nBytesPerPixel, int nMaskMode, int nTransparency) {
    if (!pDst || !pMask || !prcMask || !pSrc || !prcSrc || nDstWidth < 0 || nDstHeight < 0 ||
        nBytesPerPixel < 1 || nBytesPerPixel > 4 || nMaskMode != 1)
        return 0;
    const RECT& m = *prcMask;
    const RECT& s = *prcSrc;
    const long maskWidth = static_cast<long>(m.right) - m.left;
    const long srcWidth = static_cast<long>(s.right) - s.left;
    const long left = std::max({0L, static_cast<long>(m.left), static_cast<long>(s.left)});
    const long top = std::max({0L, static_cast<long>(m.top), static_cast<long>(s.top)});
    const long right =
        std::min({static_cast<long>(nDstWidth), static_cast<long>(m.right), static_cast<long>(s.right)});
    const long bottom =
        std::min({static_cast<long>(nDstHeight), static_cast<long>(m.bottom), static_cast<long>(s.bottom)});
    const int t = std::clamp(nTransparency, 0, 100);
    if (left >= right)
        return 1;
    const size_t bpp = static_cast<size_t>(nBytesPerPixel);
    for (long y = top; y < bottom; ++y) {
        // Row starts as indices (the mask's and the source's may lie before
        // their first pixel for a left edge beyond the target's).
        const long mrow = (y - m.top) * maskWidth - m.left;
        const long crow = (y - s.top) * srcWidth - s.left;
        BYTE* drow = static_cast<BYTE*>(pDst) + static_cast<size_t>(y) * nDstWidth * bpp;
        const BYTE* mask = static_cast<const BYTE*>(pMask);
        const BYTE* src = static_cast<const BYTE*>(pSrc);
        long x = left;
        while (x < right) {
            // Uncovered stretches are passed over eight mask bytes at a time.
            uint64_t eight;
            if (x + 8 <= right && (std::memcpy(&eight, mask + (mrow + x), 8), eight == 0)) {
                x += 8;
                continue;
            }
            const int w = Weight(mask[mrow + x], t);
            if (w != 0) {
                BYTE* d = drow + static_cast<size_t>(x) * bpp;
                const BYTE* c = src + static_cast<size_t>(crow + x) * bpp;
                // A full weight takes the colour as it is (the blend gives exactly that).
                if (w == 255 * 100) {
                    std::memcpy(d, c, bpp);
                } else if (bpp == 3) {
                    d[0] = Blend(d[0], c[0], w);
                    d[1] = Blend(d[1], c[1], w);
                    d[2] = Blend(d[2], c[2], w);
                } else {
                    for (size_t k = 0; k < bpp; ++k)
                        d[k] = Blend(d[k], c[k], w);
                }
            }
            ++x;
        }
    }
    return 1;
}
