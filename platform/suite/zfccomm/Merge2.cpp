#include "platform/suite/zfccomm/Merge2.h"

#include <algorithm>

#include "platform/suite/z32base/Merge.h"

int zlMerge2Ex(void* pDstImage, void* pDstMask, int nDstWidth, int nDstHeight, const void* pSrc,
               const RECT* prcSrc, const void* pMask, const RECT* prcMask, int nBytesPerPixel,
               int nTransparency) {
    if (!pDstImage || !pDstMask || !pSrc || !prcSrc || !pMask || !prcMask)
        return 0;
    if (!i32MergeEx(pDstImage, nDstWidth, nDstHeight, pMask, prcMask, pSrc, prcSrc, nBytesPerPixel, 1,
                    nTransparency))
        return 0;
    const RECT& m = *prcMask;
    const RECT& s = *prcSrc;
    const long maskWidth = static_cast<long>(m.right) - m.left;
    const long left = std::max({0L, static_cast<long>(m.left), static_cast<long>(s.left)});
    const long top = std::max({0L, static_cast<long>(m.top), static_cast<long>(s.top)});
    const long right =
        std::min({static_cast<long>(nDstWidth), static_cast<long>(m.right), static_cast<long>(s.right)});
    const long bottom =
        std::min({static_cast<long>(nDstHeight), static_cast<long>(m.bottom), static_cast<long>(s.bottom)});
    const int opacity = 100 - std::clamp(nTransparency, 0, 100);
    BYTE* dst = static_cast<BYTE*>(pDstMask);
    const BYTE* mask = static_cast<const BYTE*>(pMask);
    for (long y = top; y < bottom; ++y) {
        BYTE* d = dst + static_cast<size_t>(y) * nDstWidth;
        const BYTE* c = mask + (y - m.top) * maskWidth;
        for (long x = left; x < right; ++x) {
            const int v = (c[x - m.left] * opacity + 50) / 100;
            if (v > d[x])
                d[x] = static_cast<BYTE>(v);
        }
    }
    return 1;
}
