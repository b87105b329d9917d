// The synthetic camera's picture and the reader of its frame numbers.

#include "platform/devices/video/TestPattern.h"

#include <algorithm>
#include <cstring>

namespace kn::devices {

namespace {

// Draws the synthetic camera's picture and reads the frame number back out of one. DrawTestPattern
// lays out the number blocks with GridFor, renders each distinct row in RGB, converts it to the
// wanted subtype and copies it to the rows that share it. The readers go the other way:
// PictureLuma turns a picture into top-down luma and ReadPatternNumber averages the middle of each
// block. Both directions depend on the same grid and bit order, so a change to the layout must be
// made on both sides.
struct Rgb {
    uint8_t r, g, b;
};

// 75 % colour bars: white, yellow, cyan, green, magenta, red, blue.
constexpr Rgb kBars[7] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                          {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kWhite = {255, 255, 255};
constexpr int kMovingBarWidth = 8;

// Integer BT.601 luma in video range, where adding 128 rounds the division by 256. White gives 16
// + 56228 / 256 = 235 and black gives 16.
uint8_t Luma(Rgb c) {
    return static_cast<uint8_t>(16 + (66 * c.r + 129 * c.g + 25 * c.b + 128) / 256);
}
// The three weights add up to 0, so any grey gives exactly 128. The blue bar (0, 0, 191) gives 128
// + 21520 / 256 = 212.
uint8_t ChromaU(int r, int g, int b) {
    return static_cast<uint8_t>(128 + (-38 * r - 74 * g + 112 * b + 128) / 256);
}
uint8_t ChromaV(int r, int g, int b) {
    return static_cast<uint8_t>(128 + (112 * r - 94 * g - 18 * b + 128) / 256);
}

// The grid the number blocks sit on.
struct BlockGrid {
    int columns = 0;
    int rows = 0; // rows of blocks the 32 bits take
    bool fits = false;
};

// Rounds the row count up: a 320 x 240 picture has 20 columns, so 32 bits take (32 + 19) / 20 = 2
// rows, 32 pixels high. A picture narrower than one block returns early, before the division by
// zero columns.
BlockGrid GridFor(int width, int height) {
    BlockGrid g;
    g.columns = width / kPatternBlock;
    if (g.columns <= 0)
        return g;
    g.rows = (kPatternBits + g.columns - 1) / g.columns;
    g.fits = g.rows * kPatternBlock <= height;
    return g;
}

// One picture row in RGB: `blockRow` is the row of number blocks it crosses,
// or -1 for the rows below them.
void RenderRow(std::vector<Rgb>& row, int width, const BlockGrid& grid, int blockRow, uint32_t number) {
    for (int x = 0; x < width; ++x)
        row[x] = kBars[std::min(6, x * 7 / width)];
    if (blockRow >= 0) {
        for (int c = 0; c < grid.columns; ++c) {
            int bit = blockRow * grid.columns + c;
            if (bit >= kPatternBits)
                break;
            // Bit 0 of the grid is the number's most significant bit, so number 5 turns only
            // blocks 29 and 31 white.
            Rgb colour = (number >> (kPatternBits - 1 - bit)) & 1 ? kWhite : kBlack;
            std::fill(row.begin() + c * kPatternBlock, row.begin() + (c + 1) * kPatternBlock, colour);
        }
    } else {
        // The bar moves 4 pixels a frame and wraps at the width: frame 100 at width 320 starts at
        // 400 % 320 = 80. The product is taken in 64 bits so that large frame numbers don't
        // overflow.
        int start = static_cast<int>((static_cast<uint64_t>(number) * 4) % static_cast<uint64_t>(width));
        for (int x = start; x < std::min(width, start + kMovingBarWidth); ++x)
            row[x] = kWhite;
    }
}

void ConvertRow(const std::vector<Rgb>& row, int width, VideoSubtype subtype, uint8_t* out) {
    switch (subtype) {
    case VideoSubtype::YUY2:
        // Two neighbouring pixels share one U and one V, which come from the average of their
        // colours, while each keeps its own luma.
        for (int x = 0; x + 1 < width; x += 2) {
            Rgb a = row[x], b = row[x + 1];
            int r = (a.r + b.r) / 2, g = (a.g + b.g) / 2, bl = (a.b + b.b) / 2;
            out[0] = Luma(a);
            out[1] = ChromaU(r, g, bl);
            out[2] = Luma(b);
            out[3] = ChromaV(r, g, bl);
            out += 4;
        }
        break;
    case VideoSubtype::RGB24:
        for (int x = 0; x < width; ++x) {
            out[0] = row[x].b;
            out[1] = row[x].g;
            out[2] = row[x].r;
            out += 3;
        }
        break;
    case VideoSubtype::RGB32:
        for (int x = 0; x < width; ++x) {
            out[0] = row[x].b;
            out[1] = row[x].g;
            out[2] = row[x].r;
            out[3] = 0;
            out += 4;
        }
        break;
    case VideoSubtype::MJPG:
        break;
    }
}

} // namespace

void DrawTestPattern(const VideoFormat& format, uint32_t number, uint8_t* out) {
    const int width = format.width, height = format.height;
    if (width <= 0 || height <= 0 || format.subtype == VideoSubtype::MJPG)
        return;
    const size_t stride = static_cast<size_t>(width) * BytesPerPixel(format.subtype);
    const bool bottomUp = format.subtype != VideoSubtype::YUY2;
    BlockGrid grid = GridFor(width, height);
    std::vector<Rgb> rgb(width);
    // Rows repeat: each row of blocks is one row 16 times, and every row below
    // them is the same, so each distinct row is made once and copied.
    std::vector<uint8_t> converted(stride);
    // Neither a block row nor the -1 of the rows below, so the first picture row is always
    // rendered.
    int madeFor = -2;
    for (int y = 0; y < height; ++y) {
        int blockRow = y / kPatternBlock < grid.rows ? y / kPatternBlock : -1;
        if (blockRow != madeFor) {
            RenderRow(rgb, width, grid, blockRow, number);
            ConvertRow(rgb, width, format.subtype, converted.data());
            madeFor = blockRow;
        }
        int memoryRow = bottomUp ? height - 1 - y : y;
        std::memcpy(out + memoryRow * stride, converted.data(), stride);
    }
}

int64_t ReadPatternNumber(const uint8_t* luma, int stride, int width, int height) {
    BlockGrid grid = GridFor(width, height);
    if (!grid.fits || !luma)
        return -1;
    uint32_t number = 0;
    for (int bit = 0; bit < kPatternBits; ++bit) {
        // Samples the middle 8 x 8 pixels of the block, leaving a 4-pixel margin against edges
        // smeared by compression. At 20 columns, bit 21 is in column 1 of row 1, so sampling
        // starts at (20, 20).
        int x0 = (bit % grid.columns) * kPatternBlock + 4;
        int y0 = (bit / grid.columns) * kPatternBlock + 4;
        int sum = 0;
        for (int y = y0; y < y0 + 8; ++y)
            for (int x = x0; x < x0 + 8; ++x)
                sum += luma[static_cast<size_t>(y) * stride + x];
        int mean = sum / 64;
        // Clean blocks read about 16 or 235. A mean between the two limits can't be told either
        // way, and one such block rejects the whole number.
        if (mean > 60 && mean < 190)
            return -1;
        number = (number << 1) | (mean >= 190 ? 1u : 0u);
    }
    // Widened to 64 bits, so frame 0xFFFFFFFF stays distinct from the -1 of a failed read.
    return number;
}

std::vector<uint8_t> PictureLuma(const VideoFormat& format, const uint8_t* picture) {
    const int width = format.width, height = format.height;
    std::vector<uint8_t> luma(static_cast<size_t>(width) * height);
    if (format.subtype == VideoSubtype::MJPG)
        return {};
    const int bpp = BytesPerPixel(format.subtype);
    const size_t stride = static_cast<size_t>(width) * bpp;
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = &luma[static_cast<size_t>(y) * width];
        if (format.subtype == VideoSubtype::YUY2) {
            const uint8_t* src = picture + y * stride;
            for (int x = 0; x < width; ++x)
                dst[x] = src[2 * x];
        } else {
            const uint8_t* src = picture + (height - 1 - y) * stride;
            for (int x = 0; x < width; ++x)
                dst[x] = Luma({src[x * bpp + 2], src[x * bpp + 1], src[x * bpp]});
        }
    }
    return luma;
}

int64_t ReadPatternNumber(const VideoFormat& format, const uint8_t* picture, size_t size) {
    if (format.subtype == VideoSubtype::MJPG || format.width <= 0 || format.height <= 0 ||
        size < format.FrameBytes())
        return -1;
    std::vector<uint8_t> luma = PictureLuma(format, picture);
    return ReadPatternNumber(luma.data(), format.width, format.width, format.height);
}

} // namespace kn::devices
