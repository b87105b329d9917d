#include "platform/suite/aefilter/SoftEdge.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Levels are carried between the passes with 8 bits of fraction, so that
// the order of the passes leaves no rounding trace.
constexpr int kFraction = 8;

// Division of a sum plus half the divisor by the divisor, rounded down: a
// multiplication and a shift where they give the quotient exactly (every
// dividend below 2^31, with m = ceil(2^(31 + L) / w) and 2^L >= w), a
// division otherwise.
class RoundedAverage {
public:
    explicit RoundedAverage(int w) : w_(w) {
        int l = 0;
        while ((1LL << l) < w)
            ++l;
        shift_ = 31 + l;
        // The largest dividend is w levels of 255 << 8 plus w / 2.
        exact_ = static_cast<long long>(w) * 65536 < (1LL << 31);
        m_ = ((uint64_t{1} << shift_) + static_cast<uint64_t>(w) - 1) / static_cast<uint64_t>(w);
    }
    bool Exact() const { return exact_; }
    uint64_t Multiplier() const { return m_; }
    int Shift() const { return shift_; }
    uint16_t operator()(int sum) const {
        const int n = sum + w_ / 2;
        if (exact_)
            return static_cast<uint16_t>((static_cast<uint64_t>(n) * m_) >> shift_);
        return static_cast<uint16_t>(n / w_);
    }

private:
    int w_;
    int shift_ = 0;
    bool exact_ = false;
    uint64_t m_ = 0;
};

// One box average along a run of n values spaced by stride, from in to out
// (which must not overlap); values beyond the run count as 0.
void BoxRun(const uint16_t* in, uint16_t* out, int n, size_t stride, int r) {
    const RoundedAverage average(2 * r + 1);
    int sum = 0;
    for (int i = 0; i <= r && i < n; ++i)
        sum += in[i * stride];
    int i = 0;
    if (average.Exact() && stride == 1) {
        // The values of the run where the box lies inside it on both sides,
        // without the tests of its ends.
        const uint64_t m = average.Multiplier();
        const int shift = average.Shift(), half = r;
        for (; i < std::min(r, n); ++i) {
            out[i] = static_cast<uint16_t>((static_cast<uint64_t>(sum + half) * m) >> shift);
            if (i + r + 1 < n)
                sum += in[i + r + 1];
        }
        for (; i < n - r - 1; ++i) {
            out[i] = static_cast<uint16_t>((static_cast<uint64_t>(sum + half) * m) >> shift);
            sum += in[i + r + 1] - in[i - r];
        }
    }
    for (; i < n; ++i) {
        out[i * stride] = average(sum);
        if (i + r + 1 < n)
            sum += in[(i + r + 1) * stride];
        if (i - r >= 0)
            sum -= in[(i - r) * stride];
    }
}

// Adds a row of levels to the column sums (takes it off with bSubtract),
// eight at a time where SSE2 is there.
void AddRow(int* sum, const uint16_t* levels, int width, bool bSubtract) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 8 <= width; x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + x));
        __m128i* s0 = reinterpret_cast<__m128i*>(sum + x);
        __m128i* s1 = reinterpret_cast<__m128i*>(sum + x + 4);
        const __m128i lo = _mm_unpacklo_epi16(v, zero), hi = _mm_unpackhi_epi16(v, zero);
        if (bSubtract) {
            _mm_storeu_si128(s0, _mm_sub_epi32(_mm_loadu_si128(s0), lo));
            _mm_storeu_si128(s1, _mm_sub_epi32(_mm_loadu_si128(s1), hi));
        } else {
            _mm_storeu_si128(s0, _mm_add_epi32(_mm_loadu_si128(s0), lo));
            _mm_storeu_si128(s1, _mm_add_epi32(_mm_loadu_si128(s1), hi));
        }
    }
#endif
    for (; x < width; ++x)
        sum[x] += bSubtract ? -levels[x] : levels[x];
}

// Box averages down the columns of a plane, from in to out, a row at a time.
void BoxColumns(const uint16_t* in, uint16_t* out, int width, int height, int r, std::vector<int>& sum) {
    const int w = 2 * r + 1;
    const RoundedAverage average(w);
    const size_t row = static_cast<size_t>(width);
    std::fill(sum.begin(), sum.end(), 0);
    for (int y = 0; y <= r && y < height; ++y)
        AddRow(sum.data(), in + y * row, width, false);
    for (int y = 0; y < height; ++y) {
        uint16_t* o = out + y * row;
        int x = 0;
#if defined(__SSE2__)
        if (average.Exact()) {
            // Eight columns at a time: the multiplication of the even and the
            // odd lanes apart (32 x 32 to 64 bits), the quotients packed to 16
            // bits through the signed range.
            const __m128i m = _mm_set1_epi64x(static_cast<long long>(average.Multiplier()));
            const __m128i shift = _mm_cvtsi32_si128(average.Shift());
            const __m128i half = _mm_set1_epi32(w / 2), bias = _mm_set1_epi32(32768);
            const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
            auto quotients = [&](__m128i n) {
                n = _mm_add_epi32(n, half);
                const __m128i even = _mm_srl_epi64(_mm_mul_epu32(n, m), shift);
                const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), m), shift);
                return _mm_sub_epi32(_mm_or_si128(even, _mm_slli_epi64(odd, 32)), bias);
            };
            for (; x + 8 <= width; x += 8) {
                const __m128i a = quotients(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&sum[x])));
                const __m128i b = quotients(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&sum[x + 4])));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_xor_si128(_mm_packs_epi32(a, b), flip));
            }
        }
#endif
        for (; x < width; ++x)
            o[x] = average(sum[x]);
        if (y + r + 1 < height)
            AddRow(sum.data(), in + (y + r + 1) * row, width, false);
        if (y - r >= 0)
            AddRow(sum.data(), in + (y - r) * row, width, true);
    }
}

} // namespace

int CreateSoftEdgeMask(HBUF32 hSrc, int nRadius, int nFade, int nPlace, HBUF32* phDst, int nFlags) {
    if (!hSrc || !phDst || nRadius < 0 || nFade != AEFILTER_FADE_SMOOTH || nPlace != AEFILTER_PLACE_GROWN ||
        nFlags != 0)
        return 0;
    int width = 0, height = 0, bytes = 0;
    if (!buf32GetWHU(hSrc, &width, &height, &bytes) || bytes != 1)
        return 0;
    const long long grownW = static_cast<long long>(width) + 2LL * nRadius;
    const long long grownH = static_cast<long long>(height) + 2LL * nRadius;
    if (grownW > INT_MAX || grownH > INT_MAX)
        return 0;
    const int W = static_cast<int>(grownW), H = static_cast<int>(grownH);

    HBUF32 hDst = nullptr;
    if (!buf32Alloc(&hDst, 8, W, H, 1, nullptr))
        return 0;
    const size_t pixels = static_cast<size_t>(W) * H;
    // Two planes of levels with their fraction (255 << 8 fits 16 bits).
    std::unique_ptr<uint16_t[]> a(new (std::nothrow) uint16_t[pixels]);
    std::unique_ptr<uint16_t[]> b(new (std::nothrow) uint16_t[pixels]);
    std::vector<int> sums;
    try {
        sums.resize(static_cast<size_t>(W));
    } catch (const std::bad_alloc&) {
        a.reset();
    }
    if (!a || !b) {
        buf32Free(hDst);
        return 0;
    }
    std::fill(a.get(), a.get() + pixels, 0);
    void* srcMem = nullptr;
    if (!buf32Lock(hSrc, BUF32_LOCK_READ, &srcMem)) {
        buf32Free(hDst);
        return 0;
    }
    const BYTE* src = static_cast<const BYTE*>(srcMem);
    for (int y = 0; y < height; ++y) {
        uint16_t* row = a.get() + (static_cast<size_t>(y) + nRadius) * W + nRadius;
        const BYTE* in = src + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            row[x] = static_cast<uint16_t>(in[x] << kFraction);
    }
    buf32Unlock(hSrc);

    // The three radii: n / 3 each, the remainder to the first.
    int radii[3];
    for (int i = 0; i < 3; ++i)
        radii[i] = nRadius / 3 + (i < nRadius % 3 ? 1 : 0);

    // Rows a -> b -> a -> b, then columns b -> a -> b -> a.
    for (int y = 0; y < H; ++y) {
        uint16_t* ra = a.get() + static_cast<size_t>(y) * W;
        uint16_t* rb = b.get() + static_cast<size_t>(y) * W;
        BoxRun(ra, rb, W, 1, radii[0]);
        BoxRun(rb, ra, W, 1, radii[1]);
        BoxRun(ra, rb, W, 1, radii[2]);
    }
    BoxColumns(b.get(), a.get(), W, H, radii[0], sums);
    BoxColumns(a.get(), b.get(), W, H, radii[1], sums);
    BoxColumns(b.get(), a.get(), W, H, radii[2], sums);

    void* dstMem = nullptr;
    buf32Lock(hDst, BUF32_LOCK_READWRITE, &dstMem);
    BYTE* dst = static_cast<BYTE*>(dstMem);
    constexpr int half = 1 << (kFraction - 1);
    for (size_t i = 0; i < pixels; ++i)
        dst[i] = static_cast<BYTE>(std::min(255, (a[i] + half) >> kFraction));
    buf32Unlock(hDst);
    *phDst = hDst;
    return 1;
}
