/*
 * Turns the rows of an uncompressed bitmap into 24-bit pixels or into indices of a fixed
 * 256-colour table. vcConvert checks both headers, finds the colour table or masks behind the
 * source header, and brings each pixel to blue, green, red bytes, which go straight into the
 * destination or through FixedIndex. FixedIndex and vcFixedPalette share the level functions and
 * the layout of 216 cube entries followed by 40 greys, so a change to one must be matched in the
 * other or indices will name the wrong colours. Nothing is kept between calls.
 */
#include "platform/suite/vcvrt32/Vcvrt32.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Rounds a row up to whole 32-bit words: 13 pixels of 24 bits are 312 bits, 10 words, 40 bytes.
int Stride(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

// A colour field of a 16-bit pixel widened to 8 bits.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    int width = 0;
    // Finds the lowest set bit and the run of ones above it: 0x07E0 gives shift 5 and width 6. A
    // zero mask must leave early, since the search for a set bit would never end; its width of 0
    // makes Of return 0.
    void Set(uint32_t m) {
        mask = m;
        shift = 0;
        width = 0;
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        while (shift + width < 32 && ((m >> (shift + width)) & 1))
            ++width;
    }
    uint8_t Of(uint32_t pixel) const {
        if (!width)
            return 0;
        uint32_t v = (pixel & mask) >> shift;
        if (width >= 8)
            return uint8_t(v >> (width - 8));
        // Repeat the top bits into the low bits.
        uint32_t out = 0;
        int have = 0;
        while (have < 8) {
            // A 5-bit 16 (10000) becomes 1000010000 after two rounds; dropping the 2 surplus low
            // bits leaves 10000100, 132.
            out = (out << width) | v;
            have += width;
        }
        return uint8_t(out >> (have - 8));
    }
};

// The fixed 8-bit table: a 6 x 6 x 6 cube, then a grey ramp of 40 steps.
constexpr int kCubeSteps = 6;
constexpr int kGreySteps = 40;
constexpr int kCubeEntries = kCubeSteps * kCubeSteps * kCubeSteps;

int CubeLevel(int i) {
    return i * 51;
}
int GreyLevel(int i) {
    // Adding half the divisor rounds to the nearest level: step 20 is (5100 + 19) / 39 = 131.
    return (i * 255 + (kGreySteps - 1) / 2) / (kGreySteps - 1);
}
// The strict comparison keeps the lower step on a tie: grey 10 lies 3 from both 7 and 13 and gets
// 7.
int Nearest(int v, int steps, int (*level)(int)) {
    int best = 0;
    for (int i = 1; i < steps; ++i)
        if (std::abs(level(i) - v) < std::abs(level(best) - v))
            best = i;
    return best;
}

// The nearest entry of the fixed table to a blue, green, red pixel: the
// cube's nearest point is the nearest level in each field; the grey ramp's
// is the nearest to the pixel's mean; the closer of the two wins (the cube
// on a tie).
uint8_t FixedIndex(const uint8_t* bgr) {
    const int b = bgr[0], g = bgr[1], r = bgr[2];
    const int ri = Nearest(r, kCubeSteps, CubeLevel), gi = Nearest(g, kCubeSteps, CubeLevel),
              bi = Nearest(b, kCubeSteps, CubeLevel);
    auto square = [](int v) { return v * v; };
    const int cube = square(CubeLevel(ri) - r) + square(CubeLevel(gi) - g) + square(CubeLevel(bi) - b);
    // The sum of squared distances to a grey is smallest at the mean of the three fields; the + 1
    // rounds that mean.
    const int gi2 = Nearest((r + g + b + 1) / 3, kGreySteps, GreyLevel);
    const int level = GreyLevel(gi2);
    const int grey = square(level - r) + square(level - g) + square(level - b);
    if (grey < cube)
        return uint8_t(kCubeEntries + gi2);
    return uint8_t((ri * kCubeSteps + gi) * kCubeSteps + bi);
}
} // namespace

void vcFixedPalette(RGBQUAD* table) {
    if (!table)
        return;
    // Undoes the index arithmetic of FixedIndex: 180 splits into red 5, green 0, blue 0.
    for (int i = 0; i < kCubeEntries; ++i) {
        const int r = i / (kCubeSteps * kCubeSteps), g = (i / kCubeSteps) % kCubeSteps, b = i % kCubeSteps;
        table[i] = RGBQUAD{uint8_t(CubeLevel(b)), uint8_t(CubeLevel(g)), uint8_t(CubeLevel(r)), 0};
    }
    for (int i = 0; i < kGreySteps; ++i) {
        const uint8_t v = uint8_t(GreyLevel(i));
        table[kCubeEntries + i] = RGBQUAD{v, v, v, 0};
    }
}

int vcConvert(const void* pSrcBits, const BITMAPINFOHEADER* src, void* pDstBits,
              const BITMAPINFOHEADER* dst) {
    if (!pSrcBits || !src || !pDstBits || !dst || (dst->biBitCount != 24 && dst->biBitCount != 8) ||
        dst->biCompression != BI_RGB)
        return 0;
    const bool eight = dst->biBitCount == 8;
    int width = src->biWidth;
    int height = src->biHeight < 0 ? -src->biHeight : src->biHeight;
    int dstHeight = dst->biHeight < 0 ? -dst->biHeight : dst->biHeight;
    if (width <= 0 || height <= 0 || dst->biWidth != width || dstHeight != height)
        return 0;
    int bits = src->biBitCount;
    bool fields = src->biCompression == BI_BITFIELDS;
    if (src->biCompression != BI_RGB && !(fields && (bits == 16 || bits == 32)))
        return 0;
    const uint8_t* table = reinterpret_cast<const uint8_t*>(src) + src->biSize;
    int colours = 0;
    if (bits == 1 || bits == 4 || bits == 8) {
        // The count is held to what an index of this depth can reach.
        colours = src->biClrUsed ? int(src->biClrUsed) : 1 << bits;
        if (colours > (1 << bits))
            colours = 1 << bits;
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return 0;
    }
    Field r, g, b;
    if (bits == 16) {
        if (fields) {
            const uint32_t* m = reinterpret_cast<const uint32_t*>(table);
            r.Set(m[0]);
            g.Set(m[1]);
            b.Set(m[2]);
        } else {
            r.Set(0x7C00);
            g.Set(0x03E0);
            b.Set(0x001F);
        }
    }
    const uint8_t* in = static_cast<const uint8_t*>(pSrcBits);
    uint8_t* out = static_cast<uint8_t*>(pDstBits);
    int inStride = Stride(width, bits), outStride = Stride(width, eight ? 8 : 24);
    // Rows are matched in stored order, so only headers of opposite sign need the order reversed.
    bool flip = (src->biHeight < 0) != (dst->biHeight < 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = in + size_t(y) * size_t(inStride);
        uint8_t* d = out + size_t(flip ? height - 1 - y : y) * size_t(outStride);
        for (int x = 0; x < width; ++x) {
            uint8_t pixel[3];
            // For 8-bit output the colour goes into a scratch pixel, as the destination has one
            // byte for it.
            uint8_t* p = eight ? pixel : d + 3 * x;
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                int perByte = 8 / bits;
                int byte = s[x / perByte];
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                int shift = 8 - bits * (x % perByte + 1);
                int index = (byte >> shift) & ((1 << bits) - 1);
                // An index past a short table gives black instead of reading pixel data as
                // colours.
                if (index >= colours) {
                    p[0] = p[1] = p[2] = 0;
                } else {
                    const uint8_t* q = table + 4 * index; // RGBQUAD: blue, green, red
                    p[0] = q[0];
                    p[1] = q[1];
                    p[2] = q[2];
                }
                break;
            }
            case 16: {
                // Put together from bytes, low byte first, so the row needs no alignment.
                uint32_t v = uint32_t(s[2 * x]) | uint32_t(s[2 * x + 1]) << 8;
                p[0] = b.Of(v);
                p[1] = g.Of(v);
                p[2] = r.Of(v);
                break;
            }
            case 24:
                std::memcpy(p, s + 3 * x, 3);
                break;
            case 32:
                std::memcpy(p, s + 4 * x, 3);
                break;
            }
            if (eight)
                d[x] = FixedIndex(pixel);
        }
        // Clears the row padding: 13 pixels use 39 of 40 bytes.
        const int used = eight ? width : 3 * width;
        std::memset(d + used, 0, size_t(outStride - used));
    }
    return 1;
}
