#pragma once
// Operations on 8-bit masks.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

// dst = (dst x src + 127) / 255 for each of the n bytes, so that 255 in
// src keeps dst and 0 clears it.
KN_EXTERN_C void zlMultiply2Masks(BYTE* pDst, const BYTE* pSrc, size_t nCount);
