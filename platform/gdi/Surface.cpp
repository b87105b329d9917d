/*
 * Builds, copies, resizes and fills 32-bit pixel surfaces that either own their pixels or wrap
 * outside memory. Rows are reached through row0_ and stride_, so each step that refills owned_
 * sets both again afterwards.
 */
#include "platform/gdi/Surface.h"

#include <algorithm>

namespace kn {

Surface::Surface(int width, int height, uint32_t colour) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    owned_.assign(static_cast<size_t>(width_) * height_, colour);
    row0_ = owned_.data();
    stride_ = width_;
}

Surface::Surface(uint32_t* row0, int width, int height, ptrdiff_t strideBytes)
    : width_(std::max(0, width)), height_(std::max(0, height)), stride_(strideBytes / 4), row0_(row0) {}

Surface::Surface(const Surface& other) {
    *this = other;
}

Surface& Surface::operator=(const Surface& other) {
    if (this == &other)
        return *this;
    width_ = other.width_;
    height_ = other.height_;
    // A copy always owns its pixels.
    owned_.resize(static_cast<size_t>(width_) * height_);
    // Goes row by row, since a wrapped source may have padding between rows or a negative stride.
    for (int y = 0; y < height_; ++y)
        std::copy_n(other.Row(y), width_, owned_.data() + static_cast<size_t>(y) * width_);
    row0_ = owned_.data();
    stride_ = width_;
    return *this;
}

void Surface::Resize(int width, int height, uint32_t colour) {
    width = std::max(0, width);
    height = std::max(0, height);
    // The new pixels get a buffer of their own because Row(y) still reads the old ones until the
    // swap. Going from 4 x 2 to 3 x 5 copies 3 pixels in each of 2 rows.
    std::vector<uint32_t> next(static_cast<size_t>(width) * height, colour);
    int w = std::min(width, width_), h = std::min(height, height_);
    for (int y = 0; y < h; ++y)
        std::copy_n(Row(y), w, next.data() + static_cast<size_t>(y) * width);
    owned_.swap(next);
    width_ = width;
    height_ = height;
    row0_ = owned_.data();
    stride_ = width_;
}

void Surface::Fill(uint32_t colour) {
    for (int y = 0; y < height_; ++y)
        std::fill_n(Row(y), width_, colour);
}

} // namespace kn
