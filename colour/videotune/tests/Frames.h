#pragma once
// Frames for the calibration tests: packed 24-bit bottom-up bitmaps in
// movable memory, with the pixel of column x on line y (0 the top) given
// by a function.

#include <cstring>
#include <functional>

#include "platform/gdi/GdiTypes.h"
#include "platform/kernel/Memory.h"

struct Bgr {
    BYTE b, g, r;
};

inline size_t Stride(int width) {
    return (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
}

inline HGLOBAL MakeFrame(int width, int lines, const std::function<Bgr(int x, int y)>& pixel,
                         WORD bits = 24) {
    const size_t size = sizeof(BITMAPINFOHEADER) + Stride(width) * lines;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = width;
    h->biHeight = lines;
    h->biPlanes = 1;
    h->biBitCount = bits;
    h->biCompression = BI_RGB;
    BYTE* rows = reinterpret_cast<BYTE*>(h + 1);
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < width; ++x) {
            const Bgr p = pixel(x, y);
            BYTE* at = rows + Stride(width) * (lines - 1 - y) + 3 * x;
            at[0] = p.b;
            at[1] = p.g;
            at[2] = p.r;
        }
    GlobalUnlock(block);
    return block;
}
