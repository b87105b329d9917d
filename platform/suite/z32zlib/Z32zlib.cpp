#include "platform/suite/z32zlib/Z32zlib.h"

#include <zlib.h>

namespace {

// The arguments every call checks: a length word, and buffers wherever a
// length says there are bytes.
bool ArgumentsValid(DWORD dwSrcLen, const void* pSrc, const DWORD* pdwDstLen, const void* pDst) {
    return pdwDstLen && (pSrc || dwSrcLen == 0) && (pDst || *pdwDstLen == 0);
}

} // namespace

int zzCompress(DWORD dwSrcLen, const void* pSrc, DWORD* pdwDstLen, void* pDst) {
    if (!ArgumentsValid(dwSrcLen, pSrc, pdwDstLen, pDst))
        return 0;
    // zlib wants a buffer even for an empty block.
    static const Bytef empty = 0;
    uLongf nOut = *pdwDstLen;
    Bytef scratch = 0;
    const int r = compress2(pDst ? static_cast<Bytef*>(pDst) : &scratch, &nOut,
                            pSrc ? static_cast<const Bytef*>(pSrc) : &empty, dwSrcLen, Z_DEFAULT_COMPRESSION);
    if (r != Z_OK || nOut > *pdwDstLen)
        return 0;
    *pdwDstLen = static_cast<DWORD>(nOut);
    return 1;
}

int zzDecompress(DWORD dwSrcLen, const void* pSrc, DWORD* pdwDstLen, void* pDst) {
    if (!ArgumentsValid(dwSrcLen, pSrc, pdwDstLen, pDst) || dwSrcLen == 0)
        return 0;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return 0;
    Bytef scratch = 0;
    zs.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(pSrc));
    zs.avail_in = dwSrcLen;
    zs.next_out = pDst ? static_cast<Bytef*>(pDst) : &scratch;
    zs.avail_out = *pdwDstLen;
    const int r = inflate(&zs, Z_FINISH);
    // Only a stream that ends exactly where the source ends is whole: one
    // that wants more input is cut short (or its output did not fit), and
    // bytes left after its end are not part of it.
    const bool whole = r == Z_STREAM_END && zs.avail_in == 0;
    const DWORD nOut = static_cast<DWORD>(zs.total_out);
    inflateEnd(&zs);
    if (!whole)
        return 0;
    *pdwDstLen = nOut;
    return 1;
}
