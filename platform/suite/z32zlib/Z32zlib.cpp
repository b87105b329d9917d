#include "platform/suite/z32zlib/Z32zlib.h"

#include <zlib.h>

namespace {

// The arguments every call checks: a length word, and buffers wherever a
// length says there are bytes.
bool ArgumentsValid(DWORD dwSrcLen, const void* pSrc, const DWORD* pdwDstLen, const void* pDst) {
    return pdwDstLen && (pSrc || dwSrcLen == 0) && (pDst || *pdwDstLen == 0);
}

// One compressor and one decompressor per thread, reset between blocks:
// callers compress a picture as many small blocks, and a fresh zlib state for
// each (a quarter of a MiB, zeroed) costs more than some of the blocks. A
// reset stream produces exactly the bytes of a new one.
struct Deflater {
    z_stream zs{};
    bool ready = deflateInit(&zs, Z_DEFAULT_COMPRESSION) == Z_OK;
    ~Deflater() {
        if (ready)
            deflateEnd(&zs);
    }
};

struct Inflater {
    z_stream zs{};
    bool ready = inflateInit(&zs) == Z_OK;
    ~Inflater() {
        if (ready)
            inflateEnd(&zs);
    }
};

} // namespace

int zzCompress(DWORD dwSrcLen, const void* pSrc, DWORD* pdwDstLen, void* pDst) {
    if (!ArgumentsValid(dwSrcLen, pSrc, pdwDstLen, pDst))
        return 0;
    thread_local Deflater d;
    if (!d.ready || deflateReset(&d.zs) != Z_OK)
        return 0;
    // zlib wants a buffer even for an empty block.
    static const Bytef empty = 0;
    Bytef scratch = 0;
    z_stream& zs = d.zs;
    zs.next_in = const_cast<Bytef*>(pSrc ? static_cast<const Bytef*>(pSrc) : &empty);
    zs.avail_in = dwSrcLen;
    zs.next_out = pDst ? static_cast<Bytef*>(pDst) : &scratch;
    zs.avail_out = *pdwDstLen;
    // Z_FINISH with all the input: anything but the stream's end means the
    // output did not fit.
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END)
        return 0;
    *pdwDstLen = static_cast<DWORD>(zs.total_out);
    return 1;
}

int zzDecompress(DWORD dwSrcLen, const void* pSrc, DWORD* pdwDstLen, void* pDst) {
    if (!ArgumentsValid(dwSrcLen, pSrc, pdwDstLen, pDst) || dwSrcLen == 0)
        return 0;
    thread_local Inflater inf;
    if (!inf.ready || inflateReset(&inf.zs) != Z_OK)
        return 0;
    z_stream& zs = inf.zs;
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
    if (!whole)
        return 0;
    *pdwDstLen = nOut;
    return 1;
}
