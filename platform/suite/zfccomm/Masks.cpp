#include "platform/suite/zfccomm/Masks.h"

void zlMultiply2Masks(BYTE* pDst, const BYTE* pSrc, size_t nCount) {
    if (!pDst || !pSrc)
        return;
    // (a * b + 127) / 255 for every pair of bytes, without the division:
    // with t = a * b + 128, (t + (t >> 8)) >> 8 gives the same.
    for (size_t i = 0; i < nCount; ++i) {
        const unsigned t = unsigned(pDst[i]) * unsigned(pSrc[i]) + 128u;
        pDst[i] = static_cast<BYTE>((t + (t >> 8)) >> 8);
    }
}
