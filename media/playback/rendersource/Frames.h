/*
 * Sizes and addresses uncompressed bitmaps held as one block: header, then palette or colour
 * masks, then pixel rows padded to four bytes. The free functions work on a bitmap header from
 * anywhere, while Frame and Mask own reusable buffers sized with the same arithmetic. Make has to
 * run before a buffer is used, and a pointer taken from it lasts only until a later Make changes
 * the shape.
 */
#pragma once
// Packed device-independent bitmaps as the render source holds them.

#include <cstdint>
#include <cstring>
#include <vector>

#include "media/render/renderhost/RenderApi.h"

namespace rs {

// Rounds the row's bytes up to a multiple of four: 5 pixels at 24 bits take 15 bytes, so the
// stride is 16.
inline int Stride(int width, int bits) {
    return ((width * bits / 8) + 3) & ~3;
}
// A negative biHeight marks a top-down bitmap, so the sign is dropped to get a row count.
inline int Rows(const BITMAPINFOHEADER* h) {
    return h->biHeight < 0 ? -h->biHeight : h->biHeight;
}
inline bool Compressed(const BITMAPINFOHEADER* h) {
    return h->biCompression != BI_RGB && h->biCompression != BI_BITFIELDS;
}
// At 8 bits a biClrUsed of zero means the full 256 entries of four bytes. BI_BITFIELDS puts three
// DWORD masks, 12 bytes, in the same place.
inline size_t PaletteBytes(const BITMAPINFOHEADER* h) {
    if (h->biBitCount == 8)
        return 4 * size_t(h->biClrUsed ? h->biClrUsed : 256);
    if (h->biCompression == BI_BITFIELDS)
        return 12;
    return 0;
}
inline BYTE* Bits(BITMAPINFOHEADER* h) {
    return reinterpret_cast<BYTE*>(h) + h->biSize + PaletteBytes(h);
}
inline const BYTE* Bits(const BITMAPINFOHEADER* h) {
    return reinterpret_cast<const BYTE*>(h) + h->biSize + PaletteBytes(h);
}
inline size_t FrameBytes(int width, int height, int bits) {
    return 40 + size_t(height) * size_t(Stride(width, bits)) + (bits == 8 ? 1024 : 0);
}
inline size_t MaskBytes(int width, int height) {
    return size_t((width + 3) & ~3) * size_t(height);
}
inline int MaskStride(int width) {
    return (width + 3) & ~3;
}

// A frame kept between calls; remade only when its size or depth changes.
struct Frame {
    std::vector<uint8_t> block;
    BITMAPINFOHEADER* header() {
        return block.empty() ? nullptr : reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    }
    BYTE* bits() { return Bits(header()); }
    // Makes the frame (contents kept when the shape is unchanged).
    BITMAPINFOHEADER* Make(int width, int height, int bits) {
        size_t bytes = FrameBytes(width, height, bits);
        BITMAPINFOHEADER* h = header();
        // A reused frame still holds its old pixels; only a remade one starts zeroed.
        if (h && block.size() == bytes && h->biWidth == width && h->biHeight == height &&
            h->biBitCount == bits && h->biCompression == BI_RGB)
            return h;
        block.assign(bytes, 0);
        h = header();
        h->biSize = 40;
        h->biWidth = width;
        h->biHeight = height;
        h->biPlanes = 1;
        h->biBitCount = WORD(bits);
        h->biCompression = BI_RGB;
        h->biSizeImage = DWORD(size_t(height) * size_t(Stride(width, bits)));
        // Matches the 1024 palette bytes FrameBytes reserved, so Bits() lands just past them. The
        // palette entries themselves stay zero here.
        if (bits == 8)
            h->biClrUsed = 256;
        return h;
    }
};

struct Mask {
    std::vector<uint8_t> bytes;
    int width = 0, height = 0;
    BYTE* Make(int w, int h) {
        if (w != width || h != height || bytes.empty()) {
            width = w;
            height = h;
            bytes.assign(MaskBytes(w, h), 0);
        }
        return bytes.data();
    }
    BYTE* data() { return bytes.empty() ? nullptr : bytes.data(); }
};

} // namespace rs
