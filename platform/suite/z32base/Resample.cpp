/*
 * Resizes uncompressed 8-, 16- and 24-bit pixel rows. vcResample checks its arguments, describes
 * the source as a Plane, hands it to Nearest, AreaMean or Bilinear, and then zeroes the row
 * padding. The two averaging methods read and write pixels through Channels and Store, which hide
 * the 16-bit packing. vcResampleInit, vcResampleEx and vcResampleEnd put a caller-owned record
 * around the same call; nothing else is kept between calls.
 */
#include "platform/suite/z32base/Resample.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Bounding both sides keeps the int arithmetic in Stride and in the divisors of Nearest far from
// overflow.
constexpr int kMaxSide = 32767;

// The pixels are borrowed, not owned; stride is in bytes and includes the row padding.
struct Plane {
    const uint8_t* bits;
    int width;
    int height;
    int stride;
};

// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which gives 4 words or
// 16 bytes.
int Stride(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

// 16-bit pixels are 5-5-5 words; they are scaled per channel.
void Unpack555(uint16_t word, int rgb[3]) {
    rgb[0] = (word >> 10) & 31;
    rgb[1] = (word >> 5) & 31;
    rgb[2] = word & 31;
}
// Nothing is masked here, so each value must lie in 0 to 31. Means and interpolations of unpacked
// values stay in that range.
uint16_t Pack555(const int rgb[3]) {
    return static_cast<uint16_t>((rgb[0] << 10) | (rgb[1] << 5) | rgb[2]);
}

// The caller keeps x and y inside the plane. Any depth but 16 reads three bytes, so 8-bit pixels
// must not come here; vcResample sends them to Nearest.
void Channels(const Plane& src, int bytes, int x, int y, int out[3]) {
    const uint8_t* p = src.bits + static_cast<size_t>(y) * src.stride + static_cast<size_t>(x) * bytes;
    if (bytes == 2) {
        uint16_t word;
        std::memcpy(&word, p, 2);
        Unpack555(word, out);
    } else {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
    }
}

void Store(uint8_t* row, int bytes, int x, const int value[3]) {
    uint8_t* p = row + static_cast<size_t>(x) * bytes;
    if (bytes == 2) {
        const uint16_t word = Pack555(value);
        std::memcpy(p, &word, 2);
    } else {
        p[0] = static_cast<uint8_t>(value[0]);
        p[1] = static_cast<uint8_t>(value[1]);
        p[2] = static_cast<uint8_t>(value[2]);
    }
}

void Nearest(const Plane& src, int bytes, uint8_t* dst, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        // Picks the source row under the centre of the target row. From 4 rows to 2, y = 0 gives 1
        // x 4 / 4 = 1 and y = 1 gives 3 x 4 / 4 = 3. The result stays below src.height because 2y
        // + 1 is less than 2 x height.
        const int sy = static_cast<int>((static_cast<int64_t>(y) * 2 + 1) * src.height / (2 * height));
        const uint8_t* from = src.bits + static_cast<size_t>(sy) * src.stride;
        uint8_t* to = dst + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const int sx = static_cast<int>((static_cast<int64_t>(x) * 2 + 1) * src.width / (2 * width));
            // Pixels are copied whole, which keeps palette indices intact.
            std::memcpy(to + static_cast<size_t>(x) * bytes, from + static_cast<size_t>(sx) * bytes, bytes);
        }
    }
}

// The mean of the source area under each target pixel, with the edge
// pixels counted by the fraction they cover (coordinates in 1/256 pixels).
void AreaMean(const Plane& src, int bytes, uint8_t* dst, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        // The end of one target row is the start of the next, so no source area is lost or counted
        // twice. From 3 rows to 2, y = 0 spans 0 to 384: all of row 0 (256) and half of row 1
        // (128).
        const int64_t y0 = static_cast<int64_t>(y) * src.height * 256 / height;
        const int64_t y1 = static_cast<int64_t>(y + 1) * src.height * 256 / height;
        uint8_t* to = dst + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const int64_t x0 = static_cast<int64_t>(x) * src.width * 256 / width;
            const int64_t x1 = static_cast<int64_t>(x + 1) * src.width * 256 / width;
            // The sums need 64 bits: a plane of the largest size reduced to one pixel reaches
            // about 1.8 x 10^16.
            int64_t sum[3] = {0, 0, 0};
            int64_t weight = 0;
            // y1 is at most src.height x 256, so this condition also keeps sy inside the source.
            for (int64_t sy = y0 / 256; sy * 256 < y1; ++sy) {
                const int64_t wy = std::min<int64_t>(y1, (sy + 1) * 256) - std::max<int64_t>(y0, sy * 256);
                for (int64_t sx = x0 / 256; sx * 256 < x1; ++sx) {
                    const int64_t wx = std::min<int64_t>(x1, (sx + 1) * 256) - std::max<int64_t>(x0, sx * 256);
                    int c[3];
                    Channels(src, bytes, static_cast<int>(sx), static_cast<int>(sy), c);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += c[k] * wx * wy;
                    weight += wx * wy;
                }
            }
            int value[3];
            // Adding half the weight rounds to nearest. When reducing, each span covers at least
            // one source pixel, so the weight is not zero.
            for (int k = 0; k < 3; ++k)
                value[k] = weight ? static_cast<int>((sum[k] + weight / 2) / weight) : 0;
            Store(to, bytes, x, value);
        }
    }
}

void Bilinear(const Plane& src, int bytes, uint8_t* dst, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        // Centre of the target pixel in source coordinates, in 1/256 pixels.
        int64_t fy = (static_cast<int64_t>(y) * 2 + 1) * src.height * 128 / height - 128;
        // Near the edges the centre falls outside the source. Enlarging 2 rows to 4, the positions
        // are -64, 64, 192 and 320, clamped to 0, 64, 192 and 256; the second mixes three quarters
        // of row 0 with one quarter of row 1.
        fy = std::clamp<int64_t>(fy, 0, static_cast<int64_t>(src.height - 1) * 256);
        const int sy = static_cast<int>(fy / 256);
        const int ty = static_cast<int>(fy % 256);
        // On the last source row the lower neighbour is that row itself, which avoids a read past
        // the end.
        const int sy1 = std::min(sy + 1, src.height - 1);
        uint8_t* to = dst + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            int64_t fx = (static_cast<int64_t>(x) * 2 + 1) * src.width * 128 / width - 128;
            fx = std::clamp<int64_t>(fx, 0, static_cast<int64_t>(src.width - 1) * 256);
            const int sx = static_cast<int>(fx / 256);
            const int tx = static_cast<int>(fx % 256);
            const int sx1 = std::min(sx + 1, src.width - 1);
            int a[3], b[3], c[3], d[3], value[3];
            Channels(src, bytes, sx, sy, a);
            Channels(src, bytes, sx1, sy, b);
            Channels(src, bytes, sx, sy1, c);
            Channels(src, bytes, sx1, sy1, d);
            for (int k = 0; k < 3; ++k) {
                const int top = a[k] * (256 - tx) + b[k] * tx;
                const int bottom = c[k] * (256 - tx) + d[k] * tx;
                // The four weights add up to 65536, so the shift divides by their sum and 32768
                // rounds to nearest. The largest intermediate, 255 x 65536, fits an int.
                value[k] = (top * (256 - ty) + bottom * ty + 32768) >> 16;
            }
            Store(to, bytes, x, value);
        }
    }
}

} // namespace

int vcResample(int nMode, const void* pSrcBits, const BITMAPINFOHEADER* pSrcHeader, void* pDstBits, int nDstWidth,
               int nDstHeight, int /*nFlag*/) {
    if (!pSrcBits || !pSrcHeader || !pDstBits || nDstWidth <= 0 || nDstHeight <= 0 || nDstWidth > kMaxSide ||
        nDstHeight > kMaxSide || nMode < 1 || nMode > 4)
        return 0;
    const int bits = pSrcHeader->biBitCount;
    if ((bits != 8 && bits != 16 && bits != 24) || pSrcHeader->biCompression != BI_RGB)
        return 0;
    const int width = pSrcHeader->biWidth;
    const int height = pSrcHeader->biHeight < 0 ? -pSrcHeader->biHeight : pSrcHeader->biHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return 0;
    // Rows keep their order: the source's first row becomes the target's.
    const Plane src{static_cast<const uint8_t*>(pSrcBits), width, height, Stride(width, bits)};
    uint8_t* dst = static_cast<uint8_t*>(pDstBits);
    const int dstStride = Stride(nDstWidth, bits);
    const int bytes = bits / 8;
    // Modes 1 to 3 share one path; depth and size decide. The mean is used only if neither side
    // grows, so 100 x 100 to 50 x 200 is interpolated. At equal size the mean returns each pixel
    // unchanged.
    if (nMode == 4 || bits == 8)
        Nearest(src, bytes, dst, nDstWidth, nDstHeight, dstStride);
    else if (nDstWidth <= width && nDstHeight <= height)
        AreaMean(src, bytes, dst, nDstWidth, nDstHeight, dstStride);
    else
        Bilinear(src, bytes, dst, nDstWidth, nDstHeight, dstStride);
    // Padding bytes are cleared so that targets compare byte for byte.
    const int used = nDstWidth * bytes;
    // Five 24-bit pixels use 15 of 16 bytes, so one byte a row is cleared.
    if (used < dstStride)
        for (int y = 0; y < nDstHeight; ++y)
            std::memset(dst + static_cast<size_t>(y) * dstStride + used, 0, dstStride - used);
    return 1;
}

// Stores the header's address, not a copy, so the header must outlive the record. Depth and
// compression are not looked at until vcResample runs.
int vcResampleInit(VCRESAMPLE* pParam, const BITMAPINFOHEADER* pSrcHeader, int nDstWidth, int nDstHeight,
                   int nMode) {
    if (!pParam || !pSrcHeader || nDstWidth <= 0 || nDstHeight <= 0 || nMode < 1 || nMode > 4)
        return 0;
    *pParam = VCRESAMPLE{pSrcHeader, nDstWidth, nDstHeight, nMode};
    return 1;
}

int vcResampleEx(int nMode, const void* pSrcBits, const BITMAPINFOHEADER* pSrcHeader, void* pDstBits, int nDstWidth,
                 int nDstHeight, int nFlag, VCRESAMPLE* pParam) {
    // Headers are compared by address, so an equal header stored elsewhere is refused. The
    // recorded method is not compared; the nMode of this call decides.
    if (!pParam || pParam->pSrcHeader != pSrcHeader || pParam->nDstWidth != nDstWidth ||
        pParam->nDstHeight != nDstHeight)
        return 0;
    return vcResample(nMode, pSrcBits, pSrcHeader, pDstBits, nDstWidth, nDstHeight, nFlag);
}

void vcResampleEnd(VCRESAMPLE* pParam) {
    if (pParam)
        *pParam = VCRESAMPLE{};
}
