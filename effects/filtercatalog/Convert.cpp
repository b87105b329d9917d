// Pictures turned to 8 bits per pixel for thumbnails and films, through the
// suite's one quantiser.

#include <cstring>

#include "effects/filtercatalog/CatalogState.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32cvt/Z32Cvt.h"

namespace vfcat {

namespace {

// Pads each row to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes.
int RowBytes(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

} // namespace

bool To8Bits(const BITMAPINFOHEADER* src, BITMAPINFOHEADER* dst) {
    // Heights are compared with their sign, so both pictures must also agree on row order.
    if (!src || !dst || src->biBitCount != 24 || dst->biBitCount != 8 || src->biWidth != dst->biWidth ||
        src->biHeight != dst->biHeight)
        return false;
    const int height = src->biHeight < 0 ? -src->biHeight : src->biHeight;
    const size_t srcBytes = sizeof(BITMAPINFOHEADER) + size_t(RowBytes(src->biWidth, 24)) * size_t(height);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, srcBytes);
    if (!block)
        return false;
    void* p = GlobalLock(block);
    std::memcpy(p, src, srcBytes);
    GlobalUnlock(block);
    // Six values: size 24, flags, the source type, no dithering, 256 colours.
    const CVT32OPTIONS options = {24, 28, 2, 0, 256, 0};
    HGLOBAL result = nullptr;
    // The converter takes a memory handle, hence the copy in a movable block; its result is a
    // separate block, freed below.
    bool ok = cvt32DIBToDIBOpt(block, &result, CVT32_DIB_TO_8BIT_OPT, &options, 0) && result;
    GlobalFree(block);
    if (!ok)
        return false;
    const auto* converted = static_cast<const BITMAPINFOHEADER*>(GlobalLock(result));
    const size_t dstBytes =
        sizeof(BITMAPINFOHEADER) + 1024 + size_t(RowBytes(dst->biWidth, 8)) * size_t(height);
    // Checked before the copy, which reads header, 1024 palette bytes and pixels from the result.
    ok = converted && GlobalSize(result) >= dstBytes && converted->biBitCount == 8;
    if (ok) {
        // The copy overwrites the target's header too, so the caller's is kept and put back.
        BITMAPINFOHEADER header = *dst;
        std::memcpy(dst, converted, dstBytes);
        header.biClrUsed = 256;
        header.biSizeImage = DWORD(RowBytes(dst->biWidth, 8) * height);
        *dst = header;
    }
    GlobalUnlock(result);
    GlobalFree(result);
    return ok;
}

} // namespace vfcat
