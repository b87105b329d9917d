#include "platform/suite/zfccomm/Masks.h"

void zlMultiply2Masks(BYTE* pDst, const BYTE* pSrc, size_t nCount) {
    if (!pDst || !pSrc)
        return;
    for (size_t i = 0; i < nCount; ++i)
        pDst[i] = static_cast<BYTE>((unsigned(pDst[i]) * unsigned(pSrc[i]) + 127u) / 255u);
}
