/*
 * Converts a 24-bit uncompressed DIB in global memory into a buffer. The header and total size are
 * checked first, then the rows are turned top-down, stripped of padding and reordered to red first
 * in a temporary array, which buf32MergeMem writes in one go. The handle is stored only on
 * success.
 */
#include "platform/suite/z32base/Buf32Dib.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/kernel/Memory.h"

int buf32DIBBufAlloc(HBUF32* phBuf, HGLOBAL hDib) {
    if (!phBuf || !hDib)
        return 0;
    const SIZE_T size = GlobalSize(hDib);
    const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(hDib));
    int ok = 0;
    if (h && size >= sizeof(BITMAPINFOHEADER) && h->biSize >= sizeof(BITMAPINFOHEADER) && h->biBitCount == 24 &&
        h->biCompression == BI_RGB && h->biWidth > 0 && h->biHeight != 0 && h->biWidth <= 32768 &&
        std::abs(h->biHeight) <= 32768) {
        const int width = h->biWidth, height = std::abs(h->biHeight);
        // DIB rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and occupy 16.
        const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
        const size_t offset = h->biSize + (h->biClrUsed <= 256 ? h->biClrUsed * 4 : 0);
        HBUF32 buffer = nullptr;
        // The pixel data must fit in the block before any of it is read, and the buffer is
        // allocated only then.
        if (offset + stride * size_t(height) <= size && buf32Alloc(&buffer, 24, width, height, 0, nullptr)) {
            const BYTE* bits = reinterpret_cast<const BYTE*>(h) + offset;
            std::vector<BYTE> rows(size_t(width) * 3 * size_t(height));
            for (int y = 0; y < height; ++y) {
                // A positive height means the bottom row is stored first, so with 3 rows, output
                // row 0 comes from stored row 2; a negative height is already top-down.
                const BYTE* src = bits + stride * size_t(h->biHeight > 0 ? height - 1 - y : y);
                RGBToBGR(src, rows.data() + size_t(y) * size_t(width) * 3, width);
            }
            ok = buf32MergeMem(buffer, 0, 0, rows.data(), width, height) ? 1 : 0;
            if (ok)
                *phBuf = buffer;
            else
                buf32Free(buffer);
        }
    }
    if (h)
        GlobalUnlock(hDib);
    return ok;
}

int buf32DIBBufFree(HBUF32 hBuf, HGLOBAL*) { return buf32Free(hBuf); }

// Swaps the first and third byte of each pixel, so it converts in either direction. A pixel is
// read completely before it is written, which also allows pSrc and pDst to be the same array.
void RGBToBGR(const BYTE* pSrc, BYTE* pDst, int nCount) {
    for (int i = 0; i < nCount; ++i) {
        BYTE r = pSrc[3 * i], g = pSrc[3 * i + 1], b = pSrc[3 * i + 2];
        pDst[3 * i] = b;
        pDst[3 * i + 1] = g;
        pDst[3 * i + 2] = r;
    }
}
