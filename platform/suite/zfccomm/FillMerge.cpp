/*
 * Blends one run of pixels into another in place, byte by byte. For each channel zlMergeValue
 * gives the full-strength result, and zlMerge moves the target towards it by mask and opacity. All
 * of it is integer arithmetic.
 */
#include "platform/suite/zfccomm/FillMerge.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Rounds to the nearest whole number for v of 0 or more: 127 gives 0, 128 gives 1.
int Div255(int v) {
    return (v + 127) / 255;
}

} // namespace

int zlMergeValue(int nMode, int d, int s) {
    switch (nMode) {
    case 1:
        return s;
    case 2:
        return Div255(d * s);
    case 3:
        return 255 - Div255((255 - d) * (255 - s));
    case 4:
        return std::min(d, s);
    case 5:
        return std::max(d, s);
    case 6:
        return std::abs(d - s);
    case 7:
        return std::min(255, d + s);
    case 9:
        return std::max(0, d - s);
    case 10:
        return d < 128 ? Div255(2 * d * s) : 255 - Div255(2 * (255 - d) * (255 - s));
    case 11:
        return d + s - Div255(2 * d * s);
    case 12:
        return (d + s + 1) / 2;
    case 13:
        return 255 - d;
    default:
        return -1;
    }
}

int zlMerge(void* pDst, const void* pSrc, const void* pMask, int nCount, int nBytesPerPixel, int nMode,
            int nTransparency) {
    // Blending 0 with 0 is a probe for the mode: known modes answer 0 or more, unknown ones -1.
    if (!pDst || !pSrc || nCount < 0 || nBytesPerPixel < 1 || nBytesPerPixel > 4 || zlMergeValue(nMode, 0, 0) < 0)
        return 0;
    const int opacity = 100 - std::clamp(nTransparency, 0, 100);
    auto* dst = static_cast<unsigned char*>(pDst);
    const auto* src = static_cast<const unsigned char*>(pSrc);
    const auto* mask = static_cast<const unsigned char*>(pMask);
    for (int i = 0; i < nCount; ++i) {
        const int weight = (mask ? mask[i] : 255) * opacity; // of 25500
        for (int k = 0; k < nBytesPerPixel; ++k) {
            unsigned char& d = dst[size_t(i) * size_t(nBytesPerPixel) + size_t(k)];
            const int delta = (zlMergeValue(nMode, d, src[size_t(i) * size_t(nBytesPerPixel) + size_t(k)]) - d) * weight;
            // Division truncates towards zero, so each sign is rounded on its magnitude. Mode 1
            // with d 100, s 200, mask 128 and transparency 50: weight 6400, delta 640000, step 25,
            // result 125.
            const int step = delta >= 0 ? (delta + 12750) / 25500 : -((-delta + 12750) / 25500);
            d = static_cast<unsigned char>(d + step);
        }
    }
    return 1;
}
