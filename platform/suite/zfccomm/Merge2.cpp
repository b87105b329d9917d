/*
 * Blends one image plane onto another and keeps a mask of what has been covered. zlBufPTMerge
 * works on buffer handles: it checks depths and sizes, locks the buffers, turns the position into
 * a rectangle and passes the raw planes on. zlMerge2Ex leaves the colour to i32MergeEx and then
 * raises the target mask itself. The mask is touched after the colour has succeeded, so a refused
 * blend leaves it as it was.
 */
#include "platform/suite/zfccomm/Merge2.h"

#include <algorithm>
#include <new>
#include <vector>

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
    // The overlap of cell, mask and source. Pasted at x = -5, left becomes 0 and the mask is read
    // from column 5. Without an overlap the loops do not run and the result is still 1.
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
            // Adding 50 before the division rounds half up: coverage 255 at transparency 50 gives
            // 12800 / 100 = 128.
            const int v = (c[x - m.left] * opacity + 50) / 100;
            if (v > d[x])
                d[x] = static_cast<BYTE>(v);
        }
    }
    return 1;
}

int zlBufPTMerge(HBUF32 hImage, HBUF32 hMask, HBUF32 hFloat, HBUF32 hFloatMask, int x, int y,
                 int nTransparency) {
    int iw = 0, ih = 0, ib = 0, mw = 0, mh = 0, mb = 0, fw = 0, fh = 0, fb = 0;
    if (!hImage || !hMask || !hFloat || !buf32GetWHU(hImage, &iw, &ih, &ib) ||
        !buf32GetWHU(hMask, &mw, &mh, &mb) || !buf32GetWHU(hFloat, &fw, &fh, &fb))
        return 0;
    if (ib != 3 || mb != 1 || fb != 3 || iw != mw || ih != mh)
        return 0;
    if (hFloatMask) {
        int cw = 0, ch = 0, cb = 0;
        if (!buf32GetWHU(hFloatMask, &cw, &ch, &cb) || cb != 1 || cw != fw || ch != fh)
            return 0;
    }
    void *image = nullptr, *mask = nullptr, *src = nullptr, *cover = nullptr;
    int ok = 0;
    // The locks are nested so that a failure at any depth releases just those already taken, in
    // reverse order.
    if (buf32Lock(hImage, BUF32_LOCK_READWRITE, &image)) {
        if (buf32Lock(hMask, BUF32_LOCK_READWRITE, &mask)) {
            if (buf32Lock(hFloat, BUF32_LOCK_READ, &src)) {
                // Image and coverage share this rectangle, which the size check above allows; its
                // width is also the row length of both packed planes.
                const RECT rc{x, y, x + fw, y + fh};
                if (hFloatMask) {
                    if (buf32Lock(hFloatMask, BUF32_LOCK_READ, &cover)) {
                        ok = zlMerge2Ex(image, mask, iw, ih, src, &rc, cover, &rc, 3, nTransparency);
                        buf32Unlock(hFloatMask);
                    }
                } else {
                    try {
                        // Without a mask, a plane of 255 stands for full coverage. The exception
                        // is caught here because letting it out would skip the unlocks below.
                        std::vector<BYTE> full(static_cast<size_t>(fw) * static_cast<size_t>(fh), 255);
                        ok = zlMerge2Ex(image, mask, iw, ih, src, &rc, full.data(), &rc, 3, nTransparency);
                    } catch (const std::bad_alloc&) {
                        ok = 0;
                    }
                }
                buf32Unlock(hFloat);
            }
            buf32Unlock(hMask);
        }
        buf32Unlock(hImage);
    }
    return ok;
}
