#pragma once
// Compression of memory blocks: each call turns one block into one zlib
// stream (the zlib format: a two-byte header, deflate data and an Adler-32
// check) or one such stream back into the block.
//
// Both functions take the source length and bytes, and the destination
// capacity in *pdwDstLen; on success they store the bytes written there and
// return 1. They return 0, with the destination's content undefined and
// *pdwDstLen unchanged, when the result does not fit the capacity, when the
// stream to decompress is damaged, cut short or followed by further bytes,
// and for a null length word, or a null buffer with a non-zero length.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

KN_EXTERN_C int zzCompress(DWORD dwSrcLen, const void* pSrc, DWORD* pdwDstLen, void* pDst);
KN_EXTERN_C int zzDecompress(DWORD dwSrcLen, const void* pSrc, DWORD* pdwDstLen, void* pDst);
