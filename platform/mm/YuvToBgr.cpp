// The exact YUV -> BGR24 / BGR0 conversion: the filters are built the way the
// scaler builds its own (the same fixed-point bicubic weights, the same
// trimming of near-zero taps, the same folding at the picture's edges and
// the same error-carrying normalisation), and each pixel is then the same
// integer sum.

#include "platform/mm/YuvToBgr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace kn::vidc {

namespace {

// Planar 8-bit YUV layouts and whether their samples use the full range.
bool Layout(AVPixelFormat format, bool& fullRange) {
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUV410P:
    case AV_PIX_FMT_YUV411P:
    case AV_PIX_FMT_YUV440P:
        fullRange = false;
        return true;
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ411P:
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return true;
    default:
        return false;
    }
}

int Log2(unsigned v) {
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

int64_t RoundedDiv(int64_t a, int64_t b) {
    return (a >= 0 ? a + (b >> 1) : a - (b >> 1)) / b;
}

// A bicubic (B = 0, C = 0.6) filter from srcW samples to dstW, dstW >= srcW,
// with sample positions in 1/256 of a sample from the left edge; weights
// sum to `one`, and the filter size is a multiple of align (an unscaled
// filter of size 1 stays 1 when align is 2).
YuvToBgr::Filter MakeFilter(int64_t xInc, int srcW, int dstW, int align, int one, int srcPos, int dstPos) {
    const int64_t fone = int64_t{1} << (54 - std::min(Log2(static_cast<unsigned>(srcW / dstW)), 8));
    int size = 0;
    std::vector<int64_t> weights;
    std::vector<int> pos(static_cast<size_t>(dstW));
    if (std::llabs(xInc - 0x10000) < 10 && srcPos == dstPos) {
        size = 1;
        weights.assign(static_cast<size_t>(dstW), fone);
        for (int i = 0; i < dstW; ++i)
            pos[static_cast<size_t>(i)] = i;
    } else {
        size = std::max(std::min(1 + 4, srcW - 2), 1);
        weights.assign(static_cast<size_t>(dstW) * size, 0);
        const int64_t B = 0;
        const auto C = static_cast<int64_t>(0.6 * (1 << 24));
        int64_t dstInSrc = ((dstPos * xInc) >> 7) - ((srcPos * int64_t{0x10000}) >> 7);
        for (int i = 0; i < dstW; ++i) {
            int64_t xx = (dstInSrc - (size - 2) * (int64_t{1} << 16)) / (1 << 17);
            pos[static_cast<size_t>(i)] = static_cast<int>(xx);
            for (int j = 0; j < size; ++j, ++xx) {
                const int64_t d = std::llabs(xx * (1 << 17) - dstInSrc) << 13;
                int64_t coeff = 0;
                if (d < int64_t{1} << 31) {
                    const int64_t dd = (d * d) >> 30;
                    const int64_t ddd = (dd * d) >> 30;
                    if (d < int64_t{1} << 30)
                        coeff = (12 * (1 << 24) - 9 * B - 6 * C) * ddd + (-18 * (1 << 24) + 12 * B + 6 * C) * dd +
                                (6 * (1 << 24) - 2 * B) * (int64_t{1} << 30);
                    else
                        coeff = (-B - 6 * C) * ddd + (6 * B + 30 * C) * dd + (-12 * B - 48 * C) * d +
                                (8 * B + 24 * C) * (int64_t{1} << 30);
                }
                coeff /= (int64_t{1} << 54) / fone;
                weights[static_cast<size_t>(i) * size + j] = coeff;
            }
            dstInSrc += 2 * xInc;
        }
    }

    // Trim taps that together weigh almost nothing: from the left by moving
    // the start, keeping the starts in order; from the right by shortening.
    const double cutOffLimit = 0.002 * static_cast<double>(fone);
    int minSize = 0;
    for (int i = dstW - 1; i >= 0; --i) {
        int64_t* row = &weights[static_cast<size_t>(i) * size];
        int keep = size;
        int64_t cutOff = 0;
        for (int j = 0; j < size; ++j) {
            cutOff += std::llabs(row[0]);
            if (static_cast<double>(cutOff) > cutOffLimit)
                break;
            if (i < dstW - 1 && pos[static_cast<size_t>(i)] >= pos[static_cast<size_t>(i) + 1])
                break;
            for (int k = 1; k < size; ++k)
                row[k - 1] = row[k];
            row[size - 1] = 0;
            ++pos[static_cast<size_t>(i)];
        }
        cutOff = 0;
        for (int j = size - 1; j > 0; --j) {
            cutOff += std::llabs(row[j]);
            if (static_cast<double>(cutOff) > cutOffLimit)
                break;
            --keep;
        }
        minSize = std::max(minSize, keep);
    }
    if (minSize == 1 && align == 2)
        align = 1;
    const int outSize = (minSize + (align - 1)) & ~(align - 1);
    std::vector<int64_t> filter(static_cast<size_t>(dstW) * outSize, 0);
    for (int i = 0; i < dstW; ++i)
        for (int j = 0; j < outSize && j < size; ++j)
            filter[static_cast<size_t>(i) * outSize + j] = weights[static_cast<size_t>(i) * size + j];

    // Taps outside the picture are folded onto its edge samples.
    for (int i = 0; i < dstW; ++i) {
        int64_t* row = &filter[static_cast<size_t>(i) * outSize];
        int& p = pos[static_cast<size_t>(i)];
        if (p < 0) {
            for (int j = 1; j < outSize; ++j) {
                const int left = std::max(j + p, 0);
                row[left] += row[j];
                row[j] = 0;
            }
            p = 0;
        }
        if (p + outSize > srcW) {
            const int shift = p + std::min(outSize - srcW, 0);
            int64_t acc = 0;
            for (int j = outSize - 1; j >= 0; --j)
                if (p + j >= srcW) {
                    acc += row[j];
                    row[j] = 0;
                }
            for (int j = outSize - 1; j >= 0; --j)
                row[j] = j < shift ? 0 : row[j - shift];
            p -= shift;
            row[srcW - 1 - p] += acc;
        }
    }

    // Weights of `one` in total, each rounding error carried to the next.
    YuvToBgr::Filter out;
    out.size = outSize;
    out.pos = std::move(pos);
    out.coef.assign(static_cast<size_t>(dstW) * outSize, 0);
    for (int i = 0; i < dstW; ++i) {
        const int64_t* row = &filter[static_cast<size_t>(i) * outSize];
        int64_t sum = 0;
        for (int j = 0; j < outSize; ++j)
            sum += row[j];
        sum = (sum + one / 2) / one;
        if (!sum)
            sum = 1;
        int64_t error = 0;
        for (int j = 0; j < outSize; ++j) {
            const int64_t v = row[j] + error;
            const int64_t w = RoundedDiv(v, sum);
            out.coef[static_cast<size_t>(i) * outSize + j] = static_cast<int16_t>(w);
            error = v - w * sum;
        }
    }
    return out;
}

// The scaler's rounding of a 16.16 coefficient to a 16-bit one.
int RoundToInt16(int64_t f) {
    const int r = static_cast<int>((f + (1 << 15)) >> 16);
    return static_cast<int16_t>(r < -0x7FFF ? 0x8000 : r > 0x7FFF ? 0x7FFF : r);
}

// ---------------------------------------------------------------------------
// Row kernels: plain ones, and AVX2 ones for the machines that have it,
// which do the same integer sums eight or sixteen samples at a time.

constexpr int32_t kChromaStart = (1 << 9) - (128 << 19); // rounding and the offset of 128

// One chroma row filtered across to dstW 15-bit samples; from `from` on.
void FilterAcross(const uint8_t* src, int srcW, int from, int dstW, const YuvToBgr::Filter& f, int16_t* out) {
    const int size = f.size;
    for (int i = from; i < dstW; ++i) {
        const int p = f.pos[static_cast<size_t>(i)];
        const int16_t* c = &f.coef[static_cast<size_t>(size) * i];
        const int taps = std::min(size, srcW - p); // the taps past the edge weigh nothing
        int v = 0;
        for (int j = 0; j < taps; ++j)
            v += src[p + j] * c[j];
        out[i] = static_cast<int16_t>(std::min(v >> 7, (1 << 15) - 1));
    }
}

// A chroma row not scaled across: the samples as 15-bit values.
void Widen(const uint8_t* src, int n, int16_t* out) {
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(src[i] << 7);
}

// The vertical sum of the taps' rows with the output stage's rounding and
// offset, as 19-bit signed chroma; from `from` on.
void SumDown(const int16_t* const rows[], const int16_t* weights, int taps, int from, int n, int32_t* out) {
    for (int i = from; i < n; ++i) {
        int32_t sum = kChromaStart;
        for (int j = 0; j < taps; ++j)
            sum += rows[j][i] * weights[j];
        out[i] = sum >> 10;
    }
}

struct Coefficients {
    int32_t yOffset, yCoeff, vToR, vToG, uToG, uToB;
};

// A 30-bit fixed-point colour, read as signed, clipped to 0..2^30-1; its
// top 8 bits. (The scaler clips all three colours of a pixel when any
// left the range; clipping one inside the range leaves it as it is.)
inline uint8_t Top8(uint32_t c) {
    const auto s = static_cast<int32_t>(c);
    return static_cast<uint8_t>((s < 0 ? 0u : s > (1 << 30) - 1 ? (1u << 30) - 1 : c) >> 22);
}

// One output row from luma and the row's full chroma; from `from` on. The
// sums wrap as the scaler's unsigned ones do.
void WriteRow(const uint8_t* luma, const int32_t* u, const int32_t* v, int from, int n, const Coefficients& k,
              int step, uint8_t* dst) {
    for (int i = from; i < n; ++i) {
        const auto y = static_cast<uint32_t>(((luma[i] << 9) - k.yOffset) * k.yCoeff + (1 << 21));
        const auto U = static_cast<uint32_t>(u[i]), V = static_cast<uint32_t>(v[i]);
        uint8_t* d = dst + static_cast<ptrdiff_t>(step) * i;
        d[0] = Top8(y + U * static_cast<uint32_t>(k.uToB));
        d[1] = Top8(y + V * static_cast<uint32_t>(k.vToG) + U * static_cast<uint32_t>(k.uToG));
        d[2] = Top8(y + V * static_cast<uint32_t>(k.vToR));
        if (step == 4)
            d[3] = 255;
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KN_AVX2 __attribute__((target("avx2")))

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// Four taps: eight outputs a turn from the 16 source bytes they start in,
// spread by the prepared shuffles, for the first `outputs` outputs.
KN_AVX2 int FilterAcross4Avx2(const uint8_t* src, int outputs, const YuvToBgr::Filter& f,
                              const uint8_t* shuffles, int16_t* out) {
    const int* pos = f.pos.data();
    const int16_t* coef = f.coef.data();
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    int i = 0;
    for (; i + 8 <= outputs; i += 8, shuffles += 32) {
        const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + pos[i]));
        const __m128i first = _mm_shuffle_epi8(window, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles)));
        const __m128i second =
            _mm_shuffle_epi8(window, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles + 16)));
        const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coef + 4 * i));
        const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coef + 4 * i + 16));
        __m256i sums = _mm256_hadd_epi32(_mm256_madd_epi16(_mm256_cvtepu8_epi16(first), c0),
                                         _mm256_madd_epi16(_mm256_cvtepu8_epi16(second), c1));
        sums = _mm256_srai_epi32(_mm256_permutevar8x32_epi32(sums, order), 7);
        const __m128i packed =
            _mm_packs_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
    return i;
}

// One row down (chroma not subsampled vertically): sixteen outputs a turn.
KN_AVX2 int SumDown1Avx2(const int16_t* row, int16_t weight, int n, int32_t* out) {
    const __m256i w = _mm256_set1_epi32(weight), start = _mm256_set1_epi32(kChromaStart);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i r = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_srai_epi32(_mm256_add_epi32(start, _mm256_mullo_epi32(r, w)), 10));
    }
    return i;
}

// Two 16-bit weights in every 32-bit lane, for multiply-adds.
KN_AVX2 inline __m256i WeightPair(int16_t a, int16_t b) {
    return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(a)) |
                             static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16));
}

KN_AVX2 inline __m256i Load16(const int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Four rows down: sixteen outputs a turn, two taps to a multiply-add.
KN_AVX2 int SumDown4Avx2(const int16_t* const rows[], const int16_t* weights, int n, int32_t* out) {
    const __m256i w01 = WeightPair(weights[0], weights[1]), w23 = WeightPair(weights[2], weights[3]);
    const __m256i start = _mm256_set1_epi32(kChromaStart);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i r0 = Load16(rows[0] + i), r1 = Load16(rows[1] + i), r2 = Load16(rows[2] + i),
                      r3 = Load16(rows[3] + i);
        const __m256i lo = _mm256_add_epi32(
            _mm256_add_epi32(start, _mm256_madd_epi16(_mm256_unpacklo_epi16(r0, r1), w01)),
            _mm256_madd_epi16(_mm256_unpacklo_epi16(r2, r3), w23));
        const __m256i hi = _mm256_add_epi32(
            _mm256_add_epi32(start, _mm256_madd_epi16(_mm256_unpackhi_epi16(r0, r1), w01)),
            _mm256_madd_epi16(_mm256_unpackhi_epi16(r2, r3), w23));
        const __m256i a = _mm256_srai_epi32(lo, 10), b = _mm256_srai_epi32(hi, 10);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute2x128_si256(a, b, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), _mm256_permute2x128_si256(a, b, 0x31));
    }
    return i;
}

// Clipped to 0..2^30-1, the top 8 bits.
KN_AVX2 inline __m256i Top8x8(__m256i c) {
    return _mm256_srli_epi32(_mm256_min_epi32(_mm256_max_epi32(c, _mm256_setzero_si256()),
                                              _mm256_set1_epi32((1 << 30) - 1)),
                             22);
}

KN_AVX2 int WriteRowAvx2(const uint8_t* luma, const int32_t* u, const int32_t* v, int n, const Coefficients& k,
                         int step, uint8_t* dst) {
    const __m256i yOffset = _mm256_set1_epi32(k.yOffset), yCoeff = _mm256_set1_epi32(k.yCoeff);
    const __m256i half = _mm256_set1_epi32(1 << 21);
    const __m256i vToR = _mm256_set1_epi32(k.vToR), vToG = _mm256_set1_epi32(k.vToG);
    const __m256i uToG = _mm256_set1_epi32(k.uToG), uToB = _mm256_set1_epi32(k.uToB);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                          8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i l = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + i)));
        const __m256i y =
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(_mm256_slli_epi32(l, 9), yOffset), yCoeff), half);
        const __m256i U = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i));
        const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
        const __m256i b = Top8x8(_mm256_add_epi32(y, _mm256_mullo_epi32(U, uToB)));
        const __m256i g = Top8x8(
            _mm256_add_epi32(_mm256_add_epi32(y, _mm256_mullo_epi32(V, vToG)), _mm256_mullo_epi32(U, uToG)));
        const __m256i r = Top8x8(_mm256_add_epi32(y, _mm256_mullo_epi32(V, vToR)));
        const __m256i bgrx = _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)), _mm256_slli_epi32(r, 16));
        if (step == 4) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_or_si256(bgrx, opaque));
            continue;
        }
        const __m256i bgr = _mm256_shuffle_epi8(bgrx, pack);
        const __m128i first = _mm256_castsi256_si128(bgr), second = _mm256_extracti128_si256(bgr, 1);
        uint8_t* d = dst + 3 * i;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), first);
        const uint32_t firstTail = static_cast<uint32_t>(_mm_extract_epi32(first, 2));
        std::memcpy(d + 8, &firstTail, 4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 12), second);
        const uint32_t secondTail = static_cast<uint32_t>(_mm_extract_epi32(second, 2));
        std::memcpy(d + 20, &secondTail, 4);
    }
    return i;
}
#else
bool HaveAvx2() {
    return false;
}
int FilterAcross4Avx2(const uint8_t*, int, const YuvToBgr::Filter&, const uint8_t*, int16_t*) {
    return 0;
}
int SumDown1Avx2(const int16_t*, int16_t, int, int32_t*) {
    return 0;
}
int SumDown4Avx2(const int16_t* const[], const int16_t*, int, int32_t*) {
    return 0;
}
int WriteRowAvx2(const uint8_t*, const int32_t*, const int32_t*, int, const Coefficients&, int, uint8_t*) {
    return 0;
}
#endif

} // namespace

bool YuvToBgr::Prepare(int width, int height, AVPixelFormat format, AVPixelFormat output) {
    if (PreparedFor(width, height, format, output))
        return true;
    ready_ = false;
    bool fullRange = false;
    if (width < 1 || height < 1 || !Layout(format, fullRange) ||
        (output != AV_PIX_FMT_BGR24 && output != AV_PIX_FMT_BGR0))
        return false;
    output_ = output;
    step_ = output == AV_PIX_FMT_BGR0 ? 4 : 3;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int shiftX = desc->log2_chroma_w, shiftY = desc->log2_chroma_h;
    width_ = width;
    height_ = height;
    format_ = format;
    chromaWidth_ = -((-width) >> shiftX);
    chromaHeight_ = -((-height) >> shiftY);

    // Chroma sample positions: centred between the luma samples they cover.
    auto localPos = [](int subsample) { return (((128 << subsample) - 128) + 128) >> subsample; };
    const int64_t xInc = ((int64_t{chromaWidth_} << 16) + (width >> 1)) / width;
    const int64_t yInc = ((int64_t{chromaHeight_} << 16) + (height >> 1)) / height;
    across_ = MakeFilter(xInc, chromaWidth_, width, 4, 1 << 14, localPos(shiftX), localPos(0));
    down_ = MakeFilter(yInc, chromaHeight_, height, 2, 1 << 12, localPos(shiftY), localPos(0));
    // The scaler writes pictures with a two-tap vertical chroma filter (the
    // subsampled chroma of four rows) by other rules: those are left to it.
    if (down_.size == 2 || down_.size > chromaHeight_ || down_.size > kMaxTaps)
        return false;
    // The blocks of eight outputs, from the left, whose four taps all lie in
    // the 16 bytes from the block's first tap: the shuffles that spread them.
    acrossFast_ = 0;
    acrossShuffles_.clear();
    for (int i = 0; across_.size == 4 && i + 8 <= width; i += 8) {
        const int base = across_.pos[static_cast<size_t>(i)];
        if (base + 16 > chromaWidth_ || across_.pos[static_cast<size_t>(i) + 7] + 4 - base > 16)
            break;
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 4; ++j)
                acrossShuffles_.push_back(static_cast<uint8_t>(across_.pos[static_cast<size_t>(i + k)] + j - base));
        acrossFast_ = i + 8;
    }
    chromaUnscaledX_ = across_.size == 4 && shiftX == 0;
    if (chromaUnscaledX_)
        for (int i = 0; i < width && chromaUnscaledX_; ++i)
            chromaUnscaledX_ = across_.pos[static_cast<size_t>(i)] == i &&
                               across_.coef[static_cast<size_t>(i) * 4] == (1 << 14);

    // BT.601 with the range of the format.
    int64_t crv = 104597, cbu = 132201, cgu = -25675, cgv = -53279, cy = 1 << 16, oy = 0;
    if (!fullRange) {
        cy = (cy * 255) / 219;
        oy = 16 << 16;
    } else {
        crv = (crv * 224) / 255;
        cbu = (cbu * 224) / 255;
        cgu = (cgu * 224) / 255;
        cgv = (cgv * 224) / 255;
    }
    yCoeff_ = RoundToInt16(cy * (1 << 13));
    yOffset_ = RoundToInt16(oy * (1 << 9));
    vToR_ = RoundToInt16(crv * (1 << 13));
    vToG_ = RoundToInt16(cgv * (1 << 13));
    uToG_ = RoundToInt16(cgu * (1 << 13));
    uToB_ = RoundToInt16(cbu * (1 << 13));

    const size_t ring = static_cast<size_t>(down_.size) * width;
    ringU_.assign(ring, 0);
    ringV_.assign(ring, 0);
    ringRow_.assign(static_cast<size_t>(down_.size), -1);
    sumU_.assign(static_cast<size_t>(width), 0);
    sumV_.assign(static_cast<size_t>(width), 0);
    ready_ = true;
    return true;
}

void YuvToBgr::Convert(const uint8_t* const src[4], const int srcLines[4], uint8_t* dst, ptrdiff_t dstLine) {
    const int taps = down_.size;
    const Coefficients k{yOffset_, yCoeff_, vToR_, vToG_, uToG_, uToB_};
    const bool avx2 = HaveAvx2() && !plainOnly_;
    std::fill(ringRow_.begin(), ringRow_.end(), -1);
    const int16_t* rowsU[kMaxTaps];
    const int16_t* rowsV[kMaxTaps];
    for (int y = 0; y < height_; ++y) {
        const int first = down_.pos[static_cast<size_t>(y)];
        for (int j = 0; j < taps; ++j) {
            const int row = first + j;
            const size_t slot = static_cast<size_t>(row % taps);
            int16_t* u = &ringU_[slot * width_];
            int16_t* v = &ringV_[slot * width_];
            if (ringRow_[slot] != row) {
                const uint8_t* su = src[1] + static_cast<ptrdiff_t>(row) * srcLines[1];
                const uint8_t* sv = src[2] + static_cast<ptrdiff_t>(row) * srcLines[2];
                if (chromaUnscaledX_) {
                    Widen(su, width_, u);
                    Widen(sv, width_, v);
                } else {
                    const int fast = avx2 ? acrossFast_ : 0;
                    const uint8_t* shuffles = acrossShuffles_.data();
                    FilterAcross(su, chromaWidth_, FilterAcross4Avx2(su, fast, across_, shuffles, u), width_,
                                 across_, u);
                    FilterAcross(sv, chromaWidth_, FilterAcross4Avx2(sv, fast, across_, shuffles, v), width_,
                                 across_, v);
                }
                ringRow_[slot] = row;
            }
            rowsU[j] = u;
            rowsV[j] = v;
        }
        const int16_t* weights = &down_.coef[static_cast<size_t>(y) * taps];
        auto vectorDown = [&](const int16_t* const rows[], int32_t* out) {
            if (!avx2)
                return 0;
            return taps == 4 ? SumDown4Avx2(rows, weights, width_, out)
                   : taps == 1 ? SumDown1Avx2(rows[0], weights[0], width_, out)
                               : 0;
        };
        SumDown(rowsU, weights, taps, vectorDown(rowsU, sumU_.data()), width_, sumU_.data());
        SumDown(rowsV, weights, taps, vectorDown(rowsV, sumV_.data()), width_, sumV_.data());
        const uint8_t* luma = src[0] + static_cast<ptrdiff_t>(y) * srcLines[0];
        uint8_t* row = dst + y * dstLine;
        WriteRow(luma, sumU_.data(), sumV_.data(),
                 avx2 ? WriteRowAvx2(luma, sumU_.data(), sumV_.data(), width_, k, step_, row) : 0, width_, k, step_,
                 row);
    }
}

} // namespace kn::vidc
