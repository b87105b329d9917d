#include "platform/suite/z32base/Merge.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Weight of a mask value at a transparency, out of 255 x 100.
inline int Weight(int mask, int transparency) {
    return mask * (100 - transparency);
}

// back + (fore - back) x weight / 25500, rounded half away from zero;
// without a branch on the sign, which the pixels of an edge change at random.
inline BYTE Blend(int back, int fore, int weight) {
    const int num = (fore - back) * weight;
    const int sign = num >> 31; // 0 or -1
    const unsigned magnitude = static_cast<unsigned>((num ^ sign) - sign);
    const int q = static_cast<int>((magnitude + 12750u) / 25500u);
    return static_cast<BYTE>(back + ((q ^ sign) - sign));
}

#if defined(__SSE2__) && defined(__x86_64__)
// Blend of eight bytes at once: back + (fore - back) x weight / 25500 with
// the rounding of Blend. The products fit 32 bits; the quotient of a
// dividend below 2^23 by 25500 is a float division truncated, exact because
// a quotient that is not whole lies at least 1/25500 from the next whole
// number, far more than half a float's step below 256.
inline __m128i BlendEight(__m128i back, __m128i fore, __m128i weight) {
    const __m128i diff = _mm_sub_epi16(fore, back);
    const __m128i lo = _mm_mullo_epi16(diff, weight), hi = _mm_mulhi_epi16(diff, weight);
    const __m128 divisor = _mm_set1_ps(25500.0f);
    const __m128i halfStep = _mm_set1_epi32(12750);
    __m128i step[2];
    const __m128i num[2] = {_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi)};
    for (int k = 0; k < 2; ++k) {
        const __m128i sign = _mm_srai_epi32(num[k], 31);
        const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(num[k], sign), sign);
        const __m128 n = _mm_cvtepi32_ps(_mm_add_epi32(magnitude, halfStep));
        const __m128i q = _mm_cvttps_epi32(_mm_div_ps(n, divisor));
        step[k] = _mm_sub_epi32(_mm_xor_si128(q, sign), sign);
    }
    return _mm_add_epi16(back, _mm_packs_epi32(step[0], step[1]));
}
#endif

// One row of a merge of three-byte pixels from x to right: the weight of each
// pixel goes to its three bytes, and the bytes are blended eight at a time.
// A full weight gives the colour and a zero weight the background, as Blend
// does, so every byte takes the same path.
void MergeRow3(BYTE* d, const BYTE* c, const BYTE* mask, long count, int t) {
    long i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i zero = _mm_setzero_si128();
    // Groups of eight pixels (24 bytes, three blends).
    for (; i + 8 <= count; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, mask + i, 8);
        if (eight == 0)
            continue;
        alignas(16) uint16_t w[24];
        for (int p = 0; p < 8; ++p)
            w[3 * p] = w[3 * p + 1] = w[3 * p + 2] = static_cast<uint16_t>(Weight(mask[i + p], t));
        for (int k = 0; k < 3; ++k) {
            BYTE* dk = d + 3 * i + 8 * k;
            uint64_t b, f;
            std::memcpy(&b, dk, 8);
            std::memcpy(&f, c + 3 * i + 8 * k, 8);
            const __m128i back = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(b)), zero);
            const __m128i fore = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(f)), zero);
            const __m128i out = BlendEight(back, fore, _mm_load_si128(reinterpret_cast<const __m128i*>(w + 8 * k)));
            const long long r = _mm_cvtsi128_si64(_mm_packus_epi16(out, zero));
            std::memcpy(dk, &r, 8);
        }
    }
#endif
    for (; i < count; ++i) {
        const int w = Weight(mask[i], t);
        if (w == 0)
            continue;
        for (int k = 0; k < 3; ++k)
            d[3 * i + k] = Blend(d[3 * i + k], c[3 * i + k], w);
    }
}

} // namespace

int i32Merge(void* pDst, const void* pBack, const void* pMask, const void* pFore, int nBytesPerPixel,
             int nCount, int nMaskMode, int nTransparency) {
    if (!pDst || !pBack || !pFore || nBytesPerPixel < 1 || nBytesPerPixel > 4 || nCount < 0 || nMaskMode != 1)
        return 0;
    const int t = std::clamp(nTransparency, 0, 100);
    BYTE* dst = static_cast<BYTE*>(pDst);
    const BYTE* back = static_cast<const BYTE*>(pBack);
    const BYTE* fore = static_cast<const BYTE*>(pFore);
    const BYTE* mask = static_cast<const BYTE*>(pMask);
    // Three-byte pixels through a mask take the row blend, which passes over
    // uncovered runs; the background is first copied into a separate target.
    if (nBytesPerPixel == 3 && mask && nCount > 0) {
        const size_t bytes = static_cast<size_t>(nCount) * 3;
        const auto apart = [bytes](const BYTE* a, const BYTE* b) { return a + bytes <= b || b + bytes <= a; };
        if (dst == back || (apart(dst, back) && apart(dst, fore))) {
            if (dst != back)
                std::memcpy(dst, back, bytes);
            MergeRow3(dst, fore, mask, nCount, t);
            return 1;
        }
    }
    for (int i = 0; i < nCount; ++i) {
        const int w = Weight(mask ? mask[i] : 255, t);
        for (int k = 0; k < nBytesPerPixel; ++k) {
            const size_t at = static_cast<size_t>(i) * nBytesPerPixel + k;
            dst[at] = Blend(back[at], fore[at], w);
        }
    }
    return 1;
}

int i32MergeEx(void* pDst, int nDstWidth, int nDstHeight, const void* pMask, const RECT* prcMask,
               const void* pSrc, const RECT* prcSrc, int nBytesPerPixel, int nMaskMode, int nTransparency) {
    if (!pDst || !pMask || !prcMask || !pSrc || !prcSrc || nDstWidth < 0 || nDstHeight < 0 ||
        nBytesPerPixel < 1 || nBytesPerPixel > 4 || nMaskMode != 1)
        return 0;
    const RECT& m = *prcMask;
    const RECT& s = *prcSrc;
    const long maskWidth = static_cast<long>(m.right) - m.left;
    const long srcWidth = static_cast<long>(s.right) - s.left;
    const long left = std::max({0L, static_cast<long>(m.left), static_cast<long>(s.left)});
    const long top = std::max({0L, static_cast<long>(m.top), static_cast<long>(s.top)});
    const long right =
        std::min({static_cast<long>(nDstWidth), static_cast<long>(m.right), static_cast<long>(s.right)});
    const long bottom =
        std::min({static_cast<long>(nDstHeight), static_cast<long>(m.bottom), static_cast<long>(s.bottom)});
    const int t = std::clamp(nTransparency, 0, 100);
    if (left >= right)
        return 1;
    const size_t bpp = static_cast<size_t>(nBytesPerPixel);
    for (long y = top; y < bottom; ++y) {
        // Row starts as indices (the mask's and the source's may lie before
        // their first pixel for a left edge beyond the target's).
        const long mrow = (y - m.top) * maskWidth - m.left;
        const long crow = (y - s.top) * srcWidth - s.left;
        BYTE* drow = static_cast<BYTE*>(pDst) + static_cast<size_t>(y) * nDstWidth * bpp;
        const BYTE* mask = static_cast<const BYTE*>(pMask);
        const BYTE* src = static_cast<const BYTE*>(pSrc);
        long x = left;
        if (bpp == 3) {
            MergeRow3(drow + static_cast<size_t>(x) * 3, src + static_cast<size_t>(crow + x) * 3, mask + (mrow + x),
                      right - x, t);
            continue;
        }
        while (x < right) {
            // Uncovered stretches are passed over eight mask bytes at a time.
            uint64_t eight;
            if (x + 8 <= right && (std::memcpy(&eight, mask + (mrow + x), 8), eight == 0)) {
                x += 8;
                continue;
            }
            const int w = Weight(mask[mrow + x], t);
            if (w != 0) {
                BYTE* d = drow + static_cast<size_t>(x) * bpp;
                const BYTE* c = src + static_cast<size_t>(crow + x) * bpp;
                // A full weight takes the colour as it is (the blend gives exactly that).
                if (w == 255 * 100) {
                    std::memcpy(d, c, bpp);
                } else {
                    for (size_t k = 0; k < bpp; ++k)
                        d[k] = Blend(d[k], c[k], w);
                }
            }
            ++x;
        }
    }
    return 1;
}
