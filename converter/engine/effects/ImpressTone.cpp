/*
 * Tone and colour effects that compute a pixel from that pixel alone, plus two mirrors that copy
 * one half of the image onto the other. An effect looks up its limits by number with ImgInfo,
 * opens the operation with ImgInit, writes through the resulting state and closes it with ImgDone;
 * neutral settings of the tunable effects go to ImgCopy instead. Brightness, contrast, gamma and
 * their kin differ only in the calculator that AutoTune_ calls to fill one 256-entry table per
 * channel. Saturation and hue first run a vector loop over whole groups of eight pixels, then a
 * scalar loop with the same integer results over the rest.
 */
#include "converter/engine/effects/ImpressTone.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/Impress.h"
#include "platform/base/Macros.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The vector code relies on the target attribute and __builtin_cpu_supports, which GCC and Clang
// provide; other builds take the stubs further down.
#define FM_TONE_VECTORS 1
#endif

namespace framemill {

namespace {

#ifdef FM_TONE_VECTORS
// Eight blue-green-red pixels a turn, each channel in 16-bit lanes: the
// shuffles that take them apart and put them back together.
#define FM_SSSE3 __attribute__((target("ssse3")))

// The vector functions are compiled for SSSE3 whatever the build flags say, so they may run only
// after this returns true; on an older processor they would stop on an illegal instruction. The
// processor is asked once and the answer kept.
bool HaveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

// Byte-shuffle masks for 24 bytes of pixels, which straddle a 16-byte and an 8-byte register. Each
// mask picks bytes from one register and yields zero elsewhere, so two shuffled halves can be
// joined with a plain OR.
struct PixelShuffles {
    alignas(16) int8_t fromLow[3][16];  // channel c's lanes from bytes 0-15
    alignas(16) int8_t fromHigh[3][16]; // ... from bytes 16-23
    alignas(16) int8_t toLow[2][16];    // bytes 0-15 from blue|green, red
    alignas(16) int8_t toHigh[2][16];   // bytes 16-23
};

// Builds the masks on first use and shares them afterwards; they are never changed again.
const PixelShuffles& Shuffles() {
    static const PixelShuffles shuffles = [] {
        PixelShuffles m;
        // A mask byte with its top bit set makes the shuffle write zero. Starting from -1
        // therefore clears the upper byte of each 16-bit lane, and also the positions that the
        // other register supplies.
        std::memset(&m, -1, sizeof m);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 8; ++i) {
                // Byte position of channel c in pixel i. Blue of pixel 5 is byte 15 and comes from
                // the low register; its green is byte 16, which is byte 0 of the high register.
                const int at = 3 * i + c;
                (at < 16 ? m.fromLow[c] : m.fromHigh[c])[2 * i] = static_cast<int8_t>(at % 16);
            }
        // Packed: blue 0-7 and green 8-15 in one register, red 0-7 in another.
        for (int at = 0; at < 24; ++at) {
            // The reverse mapping: output byte 4 is the green of pixel 1, found at byte 8 + 1 = 9
            // of the packed blue-green register. The red mask keeps -1 there, so the OR in
            // StorePixels leaves the green intact.
            const int i = at / 3, c = at % 3;
            int8_t* blueGreen = at < 16 ? &m.toLow[0][at] : &m.toHigh[0][at - 16];
            int8_t* red = at < 16 ? &m.toLow[1][at] : &m.toHigh[1][at - 16];
            if (c == 2)
                *red = static_cast<int8_t>(i);
            else
                *blueGreen = static_cast<int8_t>(8 * c + i);
        }
        return m;
    }();
    return shuffles;
}

// The aligned load requires a 16-byte boundary, which is why the mask arrays are declared
// alignas(16).
FM_SSSE3 inline __m128i Mask(const int8_t* m) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

// Reads exactly 24 bytes, 16 and then 8, so the last group never touches memory beyond its eight
// pixels. Results are in the order blue, green, red.
FM_SSSE3 inline void LoadPixels(const BYTE* s, const PixelShuffles& m, __m128i v[3]) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 16));
    for (int c = 0; c < 3; ++c)
        v[c] = _mm_or_si128(_mm_shuffle_epi8(low, Mask(m.fromLow[c])), _mm_shuffle_epi8(high, Mask(m.fromHigh[c])));
}

// Stores eight pixels whose channels are 0 ... 255 in 16-bit lanes.
FM_SSSE3 inline void StorePixels(BYTE* d, const PixelShuffles& m, __m128i blue, __m128i green, __m128i red) {
    // Packing narrows the 16-bit lanes to bytes, blue in the lower half and green in the upper.
    // Red is packed with itself only to fill the register; the masks use its lower eight bytes.
    const __m128i blueGreen = _mm_packus_epi16(blue, green);
    const __m128i reds = _mm_packus_epi16(red, red);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_or_si128(_mm_shuffle_epi8(blueGreen, Mask(m.toLow[0])), _mm_shuffle_epi8(reds, Mask(m.toLow[1]))));
    // The last eight bytes go out with a half-register store, so exactly 24 bytes are written and
    // the pixels after the group stay untouched.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm_or_si128(_mm_shuffle_epi8(blueGreen, Mask(m.toHigh[0])),
                                                                     _mm_shuffle_epi8(reds, Mask(m.toHigh[1]))));
}

// x / 255 for any 16-bit x.
FM_SSSE3 inline __m128i Div255(__m128i x) {
    // Multiplies by 32897 and shifts right by 23 in all. As 32897 x 255 is 2^23 + 127, the excess
    // is too small to change the truncated quotient for any 16-bit x.
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// a d / 100 for a d up to 25,500, that is a and d up to 100 and 255.
FM_SSSE3 inline __m128i Percent(__m128i a, __m128i d) {
    // Multiplies by 5243 and shifts right by 19 in all; 5243 x 100 is 2^19 + 12. Within the stated
    // range the result equals the truncating division, so it agrees with the table t in
    // ImgSaturation.
    return _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(a, d), _mm_set1_epi16(5243)), 3);
}

// The hue matrix (rows red, green, blue; columns red, green, blue input) on
// the first whole eights of count pixels; returns how many were done.
FM_SSSE3 LONG HueVector(const BYTE* s, BYTE* d, LONG count, const LONG c[9]) {
    // The coefficients must already be halved, as ImgHue does before the call: a row then adds up
    // to at most 255, and its weighted sum to at most 255 x 255 = 65025, which still fits an
    // unsigned 16-bit lane.
    const PixelShuffles& m = Shuffles();
    __m128i k[9];
    for (int i = 0; i < 9; ++i)
        k[i] = _mm_set1_epi16(static_cast<short>(c[i]));
    LONG i = 0;
    for (; i + 8 <= count; i += 8, s += 24, d += 24) {
        __m128i v[3];
        LoadPixels(s, m, v);
        const __m128i b = v[0], g = v[1], r = v[2];
        // The lambda is a function of its own and does not take over the target of the enclosing
        // one, so it carries the attribute itself.
        auto row = [&](int first) FM_SSSE3 {
            return Div255(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(k[first], r), _mm_mullo_epi16(k[first + 1], g)),
                                        _mm_mullo_epi16(k[first + 2], b)));
        };
        // Matrix rows run red, green, blue while pixels are stored blue first, hence rows 6, 3, 0.
        // All 24 bytes were loaded before this store, so source and destination may be the same
        // buffer.
        StorePixels(d, m, row(6), row(3), row(0));
    }
    return i;
}

// Saturation on the first whole eights of count pixels; returns how many
// were done. a is the amount's size, 1 ... 100.
FM_SSSE3 LONG SaturationVector(const BYTE* s, BYTE* d, LONG count, LONG amount) {
    // Mirrors the scalar loop in ImgSaturation step by step; a change to the arithmetic of one has
    // to be made in the other, or the last few pixels of an image will differ from the rest.
    const PixelShuffles& m = Shuffles();
    const __m128i a = _mm_set1_epi16(static_cast<short>(amount < 0 ? -amount : amount));
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
    LONG i = 0;
    for (; i + 8 <= count; i += 8, s += 24, d += 24) {
        __m128i v[3];
        LoadPixels(s, m, v);
        __m128i out[3];
        if (amount < 0) {
            // Towards the grey: (sum / 3) for sums up to 765.
            const __m128i grey = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(v[0], v[1]), v[2]), _mm_set1_epi16(21846));
            for (int c = 0; c < 3; ++c) {
                // Lanes have no branches, so both outcomes are computed and the comparison mask
                // selects one: channels below the grey move up, the others down. The distance is
                // taken as maximum minus minimum to keep it non-negative for Percent.
                const __m128i below = _mm_cmplt_epi16(v[c], grey);
                const __m128i apart = _mm_sub_epi16(_mm_max_epi16(v[c], grey), _mm_min_epi16(v[c], grey));
                const __m128i step = Percent(a, apart);
                out[c] = _mm_or_si128(_mm_and_si128(below, _mm_add_epi16(v[c], step)),
                                      _mm_andnot_si128(below, _mm_sub_epi16(v[c], step)));
            }
        } else {
            const __m128i h = _mm_max_epi16(v[0], _mm_max_epi16(v[1], v[2]));
            const __m128i l = _mm_min_epi16(v[0], _mm_min_epi16(v[1], v[2]));
            // The middle value is what remains of the sum once the highest and lowest are removed,
            // so no sorting is needed.
            const __m128i mid = _mm_sub_epi16(_mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(v[0], v[1]), v[2]), h), l);
            const __m128i spread = _mm_srli_epi16(Percent(a, _mm_sub_epi16(h, l)), 1);
            const __m128i nl = _mm_max_epi16(_mm_sub_epi16(l, spread), zero);
            const __m128i nh = _mm_min_epi16(_mm_add_epi16(h, spread), top);
            const __m128i ml = _mm_sub_epi16(mid, l);
            const __m128i nm = _mm_min_epi16(_mm_add_epi16(_mm_add_epi16(nl, ml), Percent(a, ml)), top);
            // Roles: between equal values the earlier byte takes the higher.
            const __m128i gt10 = _mm_cmpgt_epi16(v[1], v[0]), gt20 = _mm_cmpgt_epi16(v[2], v[0]);
            const __m128i gt21 = _mm_cmpgt_epi16(v[2], v[1]);
            const __m128i ones = _mm_cmpeq_epi16(zero, zero);
            // Masks telling which byte holds the highest value. The comparisons are strict, so
            // equal values fall to the earlier byte: for three equal channels byte 0 is highest
            // and byte 2 lowest, as in the scalar ordering.
            const __m128i high[3] = {_mm_andnot_si128(_mm_or_si128(gt10, gt20), ones), _mm_andnot_si128(gt21, gt10),
                                     _mm_and_si128(gt20, gt21)};
            const __m128i low[3] = {_mm_and_si128(gt10, gt20), _mm_andnot_si128(gt10, gt21),
                                    _mm_andnot_si128(_mm_or_si128(gt20, gt21), ones)};
            for (int c = 0; c < 3; ++c) {
                // Start from the middle value, replace it where the byte is the highest, then
                // where it is the lowest. Exactly one byte of a pixel holds each role.
                const __m128i hm = _mm_or_si128(_mm_and_si128(high[c], nh), _mm_andnot_si128(high[c], nm));
                out[c] = _mm_or_si128(_mm_and_si128(low[c], nl), _mm_andnot_si128(low[c], hm));
            }
        }
        StorePixels(d, m, out[0], out[1], out[2]);
    }
    return i;
}
#else
// Without vector support the stubs report no pixels done, and the scalar loops process the whole
// image.
bool HaveSsse3() {
    return false;
}
LONG HueVector(const BYTE*, BYTE*, LONG, const LONG*) {
    return 0;
}
LONG SaturationVector(const BYTE*, BYTE*, LONG, LONG) {
    return 0;
}
#endif

BYTE Limit(LONG value) {
    return static_cast<BYTE>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// A real channel value limited to 0 ... 255 (a value that is not a number
// gives 0).
BYTE LimitReal(double value) {
    // The range is tested before the cast because converting an out-of-range double to an integer
    // type is undefined. Both comparisons are false for a value that is not a number, which is how
    // it ends up as 0.
    return value > 255 ? 255 : (value > 0 ? static_cast<BYTE>(value) : 0);
}

void IdentityTable(BYTE* table) {
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<BYTE>(i);
}

// Copies the source rows into the destination when they are different
// buffers.
void CopyRows(const QimgOpState& state, LONG fromRow, LONG toRow) {
    BYTE* dst = state.Dst->Pixels + static_cast<size_t>(toRow) * state.DstRowBytes;
    const BYTE* src = state.Src->Pixels + static_cast<size_t>(fromRow) * state.SrcRowBytes;
    if (dst != src)
        std::memmove(dst, src, static_cast<size_t>(state.SrcRowBytes));
}

// ln(i / 255) for i = 1 ... 254, computed once for the rest of the run.
const std::array<double, 256>& GammaLogTable() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 1; i <= 254; ++i)
            t[i] = std::log(i / 255.0);
        return t;
    }();
    return table;
}

} // namespace

// Reflects the first half of the rows onto the second half rather than flipping the image: with 5
// rows, rows 0 and 1 overwrite rows 4 and 3. Rows that are read are never overwritten with other
// content, so it also works in place.
void ImgMirrorV(Qimg& source, Qimg& destination) {
    Monitored("Impress.ImgMirrorV", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnMirrorV);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        LONG height = state.Src->Height;
        LONG half = height / 2;
        for (LONG k = 0; k < half; ++k) {
            CopyRows(state, k, k);
            CopyRows(state, k, height - 1 - k);
        }
        // The middle row of an odd height belongs to no pair and would otherwise be missing from a
        // separate destination.
        if (height % 2 != 0)
            CopyRows(state, half, half);
        ImgDone(state);
    });
}

// The same reflection within each row: with a width of 5, pixels 0 and 1 overwrite pixels 4 and 3.
// Whole pixels are copied, so the order of the bytes inside a pixel is kept.
void ImgMirrorH(Qimg& source, Qimg& destination) {
    Monitored("Impress.ImgMirrorH", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnMirrorH);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        const Qimg& src = *state.Src;
        LONG width = src.Width;
        LONG half = width / 2;
        size_t b = static_cast<size_t>(src.BytesPerPixel);
        for (LONG y = 0; y < src.Height; ++y) {
            const BYTE* s = src.Pixels + static_cast<size_t>(y) * state.SrcRowBytes;
            BYTE* d = state.Dst->Pixels + static_cast<size_t>(y) * state.DstRowBytes;
            // In place the left half is already where it belongs, and memcpy must not be given
            // overlapping ranges.
            if (d != s)
                std::memcpy(d, s, half * b);
            for (LONG x = 0; x < half; ++x)
                std::memcpy(d + (width - 1 - x) * b, s + x * b, b);
            if (width % 2 != 0 && d != s)
                std::memcpy(d + half * b, s + half * b, b);
        }
        ImgDone(state);
    });
}

void ImgNegative(Qimg& source, Qimg& destination) {
    Monitored("Impress.ImgNegative", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnNegative);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        const BYTE* s = state.SrcData;
        BYTE* d = state.DstData;
        // The complement of a byte v is 255 - v, so 10 becomes 245. Bytes are handled without
        // regard to pixel boundaries or channel order.
        for (LONG i = 0; i < state.SrcDataBytes; ++i)
            d[i] = static_cast<BYTE>(~s[i]);
        ImgDone(state);
    });
}

void ImgGray(Qimg& source, Qimg& destination) {
    Monitored("Impress.ImgGray", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnGrayscale);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        // Sum of the three channels to grey.
        BYTE grey[768];
        // The largest sum is 3 x 255 = 765, inside the table. The channels weigh the same, unlike
        // the luminance in EqualizeCalc_: 10, 20 and 33 give 63 / 3 = 21.
        for (int s = 0; s < 768; ++s)
            grey[s] = static_cast<BYTE>(s / 3);
        const BYTE* s = state.SrcData;
        BYTE* d = state.DstData;
        for (LONG i = 0; i < state.SrcCount; ++i, s += 3, d += 3) {
            BYTE g = grey[s[0] + s[1] + s[2]];
            d[0] = d[1] = d[2] = g;
        }
        ImgDone(state);
    });
}

void ImgSaturation(Qimg& source, Qimg& destination, LONG amount) {
    Monitored("Impress.ImgSaturation", [&] {
        if (amount == 0) {
            ImgCopy(source, destination);
            return;
        }
        QimgOpInfo info;
        ImgInfo(info, kFnSaturation);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        // The clamp has to come before the table and the vector call: both need a size of at most
        // 100, or a * d / 100 would no longer fit a byte.
        amount = ClampInt(amount, static_cast<LONG>(info.Params[0][0]), static_cast<LONG>(info.Params[0][1]));
        LONG a = amount < 0 ? -amount : amount;
        BYTE t[256];
        for (int d = 0; d < 256; ++d)
            t[d] = static_cast<BYTE>(a * d / 100);
        const BYTE* s = state.SrcData;
        BYTE* d = state.DstData;
        // The vector loop stops before an incomplete group of eight, so 0 to 7 pixels remain for
        // the scalar loop; the pointers are moved past the finished ones.
        const LONG done = HaveSsse3() ? SaturationVector(s, d, state.SrcCount, amount) : 0;
        s += 3 * static_cast<size_t>(done);
        d += 3 * static_cast<size_t>(done);
        for (LONG i = done; i < state.SrcCount; ++i, s += 3, d += 3) {
            int v[3] = {s[0], s[1], s[2]};
            if (amount < 0) {
                // Negative amounts pull each channel towards the mean. With -50, the values 30,
                // 60, 90 have mean 60 and become 45, 60, 75; with -100 all three become the mean.
                int g = (v[0] + v[1] + v[2]) / 3;
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<BYTE>(v[c] < g ? v[c] + t[g - v[c]] : v[c] - t[v[c] - g]);
            } else {
                // Roles: highest, middle, lowest; between equal values the
                // earlier byte takes the higher role.
                int order[3] = {0, 1, 2};
                auto before = [&](int i1, int i2) { return v[i1] > v[i2] || (v[i1] == v[i2] && i1 < i2); };
                // Three compare-and-swap steps are enough to sort three indices; the index as
                // tie-breaker makes the order unambiguous.
                if (before(order[1], order[0]))
                    std::swap(order[0], order[1]);
                if (before(order[2], order[1]))
                    std::swap(order[1], order[2]);
                if (before(order[1], order[0]))
                    std::swap(order[0], order[1]);
                int h = v[order[0]], m = v[order[1]], l = v[order[2]];
                // Positive amounts push highest and lowest apart by half the scaled range each.
                // With 50, the values 100, 150, 200 have t[100] = 50 and a spread of 25, giving 75
                // and 225.
                int spread = t[h - l] / 2;
                int nl = l - spread < 0 ? 0 : l - spread;
                int nh = h + spread > 255 ? 255 : h + spread;
                // The middle is placed from the new lowest value, after its limit at 0, and its
                // distance is enlarged by the same percentage: 75 + 50 + 25 = 150 in the example
                // above.
                int nm = nl + (m - l) + t[m - l];
                if (nm > 255)
                    nm = 255;
                d[order[0]] = static_cast<BYTE>(nh);
                d[order[1]] = static_cast<BYTE>(nm);
                d[order[2]] = static_cast<BYTE>(nl);
            }
        }
        ImgDone(state);
    });
}

// Common path of the table-driven effects. The calculator is called once per channel and does not
// know which channel it serves.
void AutoTune_(LONG number, Qimg& source, Qimg& destination, double red, double green, double blue,
               QTuneCalcProc calc) {
    Monitored("Impress.AutoTune_", [&] {
        // Tested on the raw arguments, before clamping. If only some channels are 0, the operation
        // runs and the calculator decides what 0 means for them.
        if (red == 0 && green == 0 && blue == 0) {
            ImgCopy(source, destination);
            return;
        }
        QimgOpInfo info;
        ImgInfo(info, number);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        red = ClampFloat(red, info.Params[0][0], info.Params[0][1]);
        green = ClampFloat(green, info.Params[1][0], info.Params[1][1]);
        blue = ClampFloat(blue, info.Params[2][0], info.Params[2][1]);
        // Tables red, green, blue one after another.
        BYTE tables[768];
        calc(red, tables);
        calc(green, tables + 256);
        calc(blue, tables + 512);
        ImgApplyLUT(state.SrcCount, tables, state.DstData, state.SrcData);
        ImgDone(state);
    });
}

void BrightnessCalc_(double value, BYTE* table) {
    if (value == 0) {
        IdentityTable(table);
        return;
    }
    // The amount is a percentage of the full range, truncated towards zero: 50 gives 127.5 and so
    // a shift of 127, and -50 gives -127.
    LONG b = static_cast<LONG>(std::trunc(value * 255 * 0.01));
    for (int i = 0; i < 256; ++i)
        table[i] = Limit(i + b);
}

void AdjustRGBCalc_(double value, BYTE* table) {
    if (value == 0) {
        IdentityTable(table);
        return;
    }
    for (int i = 0; i < 256; ++i) {
        // Scales in proportion to the value itself, so 0 stays 0: with 50, 100 becomes 150 and 200
        // would be 300, limited to 255.
        double v = std::trunc(i + value * i * 0.01);
        table[i] = LimitReal(v);
    }
}

void ContrastCalc_(double value, BYTE* table) {
    if (value == 0) {
        IdentityTable(table);
        return;
    }
    LONG m = static_cast<LONG>(std::trunc(value));
    if (m < 0)
        m = -m;
    // k is 1 for small amounts and 128 at 100.
    LONG k = static_cast<LONG>(std::trunc(128 / (128 - m * 127 * 0.01)));
    // Values move away from the middle: with 50, k is 1, 100 drops by 13 + 1 to 86 and 200 rises
    // by 36 + 1 to 237. At 100 the table has two values only, 0 below 128 and 255 from there on.
    if (value > 0) {
        for (LONG i = 0; i <= 127; ++i) {
            LONG v = i - ((127 - i) * m / 100 + k);
            table[i] = static_cast<BYTE>(v < 0 ? 0 : v);
        }
        for (LONG i = 128; i <= 255; ++i) {
            LONG v = i + (i - 128) * m / 100 + k;
            table[i] = static_cast<BYTE>(v > 255 ? 255 : v);
        }
    } else {
        // Values move towards the middle and may not cross 128: with -50, 100 becomes 114 and 200
        // becomes 163. At -100 every entry is 128.
        for (LONG i = 0; i <= 127; ++i) {
            LONG v = i + (127 - i) * m / 100 + k;
            table[i] = static_cast<BYTE>(v > 128 ? 128 : v);
        }
        for (LONG i = 128; i <= 255; ++i) {
            LONG v = i - ((i - 128) * m / 100 + k);
            table[i] = static_cast<BYTE>(v < 128 ? 128 : v);
        }
    }
}

void GammaCalc_(double value, BYTE* table) {
    const std::array<double, 256>& logs = GammaLogTable();
    // The ends are fixed by hand because ln 0 does not exist; the log table holds usable entries
    // for 1 ... 254 only.
    table[0] = 0;
    table[255] = 255;
    for (int i = 1; i <= 254; ++i) {
        // Equals 255 (i / 255)^(1 / value), so values above 1 brighten: with 2, entry 64 gives
        // 127.75 and is rounded to 128.
        double v = RoundHalfEven(255 * std::exp(logs[i] / value));
        table[i] = LimitReal(v);
    }
}

void PosterizeCalc_(double value, BYTE* table) {
    double whole = std::trunc(value);
    if (whole == value && value >= 1 && value <= 255) {
        // With q = 255 / x the level of i is trunc((i + q / 2) / q) and its
        // value trunc(q x level); in integers both are exact, so the top
        // level is always 255.
        LONG x = static_cast<LONG>(value);
        // An amount x yields x + 1 levels, 0 ... x. With x = 4, entry 100 has level (800 + 255) /
        // 510 = 2 and value 510 / 4 = 127; entry 255 has level 4 and value 255.
        for (LONG i = 0; i < 256; ++i) {
            LONG level = (2 * i * x + 255) / 510;
            table[i] = static_cast<BYTE>(255 * level / x);
        }
        return;
    }
    // Other amounts use the formula in floating point, where the top level can overshoot: with
    // 2.5, q is 102 and entry 255 reaches level 3, or 306, which LimitReal brings back to 255.
    double q = 255 / value;
    for (int i = 0; i < 256; ++i) {
        double v = std::trunc(q * std::trunc((i + q / 2) / q));
        table[i] = LimitReal(v);
    }
}

void SolarizeCalc_(double value, BYTE* table) {
    double n = std::trunc(value);
    // Values below the threshold stay and the others are inverted: with 128, 127 is kept and 200
    // becomes 55.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<BYTE>(i < n ? i : 255 - i);
}

// The whole-number amounts widen to double without loss, which lets these wrappers share AutoTune_
// with the real-valued gamma.
void ImgBrightness(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue) {
    TraceScope trace("Impress.ImgBrightness");
    AutoTune_(kFnBrightness, source, destination, red, green, blue, BrightnessCalc_);
}

void ImgContrast(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue) {
    TraceScope trace("Impress.ImgContrast");
    AutoTune_(kFnContrast, source, destination, red, green, blue, ContrastCalc_);
}

void ImgAdjustRGB(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue) {
    TraceScope trace("Impress.ImgAdjustRGB");
    AutoTune_(kFnAdjustRGB, source, destination, red, green, blue, AdjustRGBCalc_);
}

void ImgGamma(Qimg& source, Qimg& destination, double red, double green, double blue) {
    TraceScope trace("Impress.ImgGamma");
    AutoTune_(kFnGamma, source, destination, red, green, blue, GammaCalc_);
}

void ImgPosterize(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue) {
    TraceScope trace("Impress.ImgPosterize");
    AutoTune_(kFnPosterize, source, destination, red, green, blue, PosterizeCalc_);
}

void ImgSolarize(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue) {
    TraceScope trace("Impress.ImgSolarize");
    AutoTune_(kFnSolarize, source, destination, red, green, blue, SolarizeCalc_);
}

// Derives one curve from the luminance of the image and writes it to all three channel tables. An
// image without pixels leaves the tables as the caller filled them.
void EqualizeCalc_(const Qimg& image, BYTE* table) {
    Monitored("Impress.EqualizeCalc_", [&] {
        LONG* histogram = nullptr;
        LONG* map = nullptr;
        LONG* equalizeMap = nullptr;
        _memalloc_(histogram, 256 * sizeof(LONG), __LINE__, 0, "Impress.EqualizeCalc_.histogram");
        _memalloc_(map, 256 * sizeof(LONG), __LINE__, 0, "Impress.EqualizeCalc_.map");
        _memalloc_(equalizeMap, 256 * sizeof(LONG), __LINE__, 0, "Impress.EqualizeCalc_.equalize_map");
        std::memset(histogram, 0, 256 * sizeof(LONG));
        LONG count = image.Width * image.Height;
        LONG bytes = image.BytesPerPixel;
        for (LONG i = 0; i < count; ++i) {
            const BYTE* p = image.Pixels + static_cast<size_t>(i) * bytes;
            // An 8-bit pixel is an index, so its colour is taken from the palette, three bytes per
            // entry in blue, green, red order.
            if (image.BitsPerPixel == 8)
                p = image.Palette + 3 * p[0];
            // trunc(0.299 red + 0.587 green + 0.114 blue), exactly.
            LONG luminance = (299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000;
            ++histogram[luminance];
        }
        // Running total: map[i] is the number of pixels with luminance i or less, and map[255] the
        // number of all pixels.
        LONG sum = 0;
        for (int i = 0; i < 256; ++i) {
            sum += histogram[i];
            map[i] = sum;
        }
        MemFree(histogram);
        if (map[255] != 0) {
            // Leaving out the pixels of luminance 0 makes the curve start at 0. With 20 pixels at
            // 0, 40 at 100 and 40 at 200, the span is 80; entries 100 ... 199 become 40 x 255 / 80
            // = 127 and those from 200 on 255.
            LONG lo = map[0];
            LONG span = map[255] - lo;
            // The span is 0 when the whole image has luminance 0; 1 avoids the division by zero,
            // and the entries then come out as 0.
            if (span <= 0)
                span = 1;
            for (int i = 0; i < 256; ++i) {
                // The product is formed in 64 bits because a pixel count times 255 exceeds 32 bits
                // from about 8.4 million pixels on.
                equalizeMap[i] = static_cast<LONG>(static_cast<std::int64_t>(map[i] - lo) * 255 / span);
                BYTE v = static_cast<BYTE>(equalizeMap[i] & 0xFF);
                table[i] = table[256 + i] = table[512 + i] = v;
            }
        }
        MemFree(map);
        MemFree(equalizeMap);
    });
}

void ImgEqualize(Qimg& source, Qimg& destination) {
    Monitored("Impress.ImgEqualize", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnEqualize);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        BYTE tables[768];
        // Identity tables first, since EqualizeCalc_ writes nothing when there are no pixels to
        // count.
        IdentityTable(tables);
        IdentityTable(tables + 256);
        IdentityTable(tables + 512);
        // The histogram must be complete before ImgApplyLUT writes, because the destination may be
        // the source itself.
        EqualizeCalc_(*state.Src, tables);
        ImgApplyLUT(state.SrcCount, tables, state.DstData, state.SrcData);
        ImgDone(state);
    });
}

void ImgHue(Qimg& source, Qimg& destination, LONG angle) {
    Monitored("Impress.ImgHue", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnHue);
        angle = ClampInt(angle, static_cast<LONG>(info.Params[0][0]), static_cast<LONG>(info.Params[0][1]));
        // The matrix is built for the opposite rotation, brought into the range from 0 up: an
        // angle of 90 gives 270, and 360 gives 0 and therefore a copy.
        LONG a = -angle;
        if (a < 0)
            a += 360;
        if (a == 0) {
            ImgCopy(source, destination);
            return;
        }
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        // The circle is split into six sectors of 60 degrees; t is the position inside the sector
        // on a scale of 0 ... 255. For a = 90 that is sector 1 and t = 127.
        LONG sector = a / 60;
        LONG t = (a - 60 * sector) * 255 / 60;
        // Output red row c[0..2], green row c[3..5], blue row c[6..8]; the
        // columns take red, green, blue input.
        LONG c[9] = {};
        // The cells 0, 4, 8 keep the channels, 1, 5, 6 and 2, 3, 7 pass them round in one
        // direction or the other. Each sector blends two of these triples with weights that add up
        // to 510 and meet at the sector borders. An angle of 120 gives a = 240, so only 2, 3, 7
        // count and red turns into green.
        auto set = [&](int i1, int i2, int i3, LONG v) { c[i1] = c[i2] = c[i3] = v; };
        switch (sector) {
        case 0:
            set(0, 4, 8, 510 - t);
            set(1, 5, 6, t);
            break;
        case 1:
            set(0, 4, 8, 255 - t);
            set(1, 5, 6, 255 + t);
            break;
        case 2:
            set(1, 5, 6, 510 - t);
            set(2, 3, 7, t);
            break;
        case 3:
            set(1, 5, 6, 255 - t);
            set(2, 3, 7, 255 + t);
            break;
        case 4:
            set(2, 3, 7, 510 - t);
            set(0, 4, 8, t);
            break;
        default:
            set(2, 3, 7, 255 - t);
            set(0, 4, 8, 255 + t);
            break;
        }
        // Each row then sums to at most 255.
        WORD products[9][256];
        for (int k = 0; k < 9; ++k) {
            // Halving brings the weights to at most 255, so a product of at most 65025 fits a
            // WORD. It must precede the HueVector call, whose 16-bit lanes depend on it.
            c[k] /= 2;
            for (int v = 0; v < 256; ++v)
                products[k][v] = static_cast<WORD>(c[k] * v);
        }
        const BYTE* s = state.SrcData;
        BYTE* d = state.DstData;
        const LONG done = HaveSsse3() ? HueVector(s, d, state.SrcCount, c) : 0;
        s += 3 * static_cast<size_t>(done);
        d += 3 * static_cast<size_t>(done);
        for (LONG i = done; i < state.SrcCount; ++i, s += 3, d += 3) {
            // All three inputs are read before any output is written, as each output needs all of
            // them and d may equal s.
            BYTE b = s[0], g = s[1], r = s[2];
            d[2] = static_cast<BYTE>((products[0][r] + products[1][g] + products[2][b]) / 255);
            d[1] = static_cast<BYTE>((products[3][r] + products[4][g] + products[5][b]) / 255);
            d[0] = static_cast<BYTE>((products[6][r] + products[7][g] + products[8][b]) / 255);
        }
        ImgDone(state);
    });
}

} // namespace framemill
