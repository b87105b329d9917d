#pragma once
// A 32-bit drawing surface: every pixel is a uint32_t 0x00RRGGBB (blue in the
// low byte, the byte order B, G, R, X of a 32-bit DIB in memory). A surface
// made with a size owns its pixels: rows run top-down and the stride is
// width * 4 bytes. A surface that wraps outside memory (the bits of a 32-bit
// DIB section) may run bottom-up; Row(y) is always the way to a row there.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/Types.h"

namespace kn {

class KN_EXPORT Surface {
public:
    Surface() = default;
    Surface(int width, int height, uint32_t colour = 0);
    // Wraps memory the caller keeps alive: row 0 at `row0`, the next row
    // `strideBytes` further on (negative for bottom-up memory).
    Surface(uint32_t* row0, int width, int height, ptrdiff_t strideBytes);
    Surface(const Surface& other);
    Surface& operator=(const Surface& other);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Bytes from one row to the next (width * 4 for an owned surface).
    ptrdiff_t Stride() const { return stride_ * 4; }
    bool OwnsPixels() const { return row0_ == nullptr || row0_ == owned_.data(); }

    uint32_t* Row(int y) { return row0_ + stride_ * y; }
    const uint32_t* Row(int y) const { return row0_ + stride_ * y; }
    // The first row; with an owned surface all rows follow it contiguously.
    uint32_t* Pixels() { return row0_; }
    const uint32_t* Pixels() const { return row0_; }

    uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
    void SetPixel(int x, int y, uint32_t colour) { Row(y)[x] = colour; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // New size; the pixels that lie in both sizes keep their values, new
    // ones take `colour`. A wrapping surface becomes an owned one.
    void Resize(int width, int height, uint32_t colour = 0);
    void Fill(uint32_t colour);

private:
    int width_ = 0;
    int height_ = 0;
    ptrdiff_t stride_ = 0; // in pixels
    uint32_t* row0_ = nullptr;
    std::vector<uint32_t> owned_;
};

// 0x00RRGGBB from a COLORREF (0x00BBGGRR) and back.
inline uint32_t PixelFromColorref(DWORD c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline DWORD ColorrefFromPixel(uint32_t p) {
    return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

} // namespace kn
