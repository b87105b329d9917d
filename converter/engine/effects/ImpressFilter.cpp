/*
 * Applies neighbourhood filters, random noise, and block and row effects to whole images. A
 * routine looks up its effect number with ImgInfo, opens the work with ImgInit, reads state.Src,
 * writes state.Dst and closes with ImgDone. The fixed kernels and the despeckle filter share the
 * row walk of AutoFilter_, and uniform and Gaussian noise share AutoNoise_, which takes the draw
 * function as an argument. Much of the pixel code steps three bytes per pixel, with rows following
 * each other without padding. The random effects draw from one shared generator, which ImgChaos
 * saves and restores around its own use.
 */
#include "converter/engine/effects/ImpressFilter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/effects/ImpressRandom.h"

namespace framemill {

namespace {

// Weights above-left, above, above-right, left, centre, right, below-left,
// below, below-right; shift; offset.
constexpr SHORT kSoften[kKernelSize] = {1, 1, 1, 1, 8, 1, 1, 1, 1, 4, 0};
// The centre has weight 0, so a pixel is replaced by its neighbours alone. The weights add up to
// 16 and the shift of 4 divides by 16, so a flat area of 100 gives 1600 >> 4 = 100 and keeps its
// brightness.
constexpr SHORT kBlur[kKernelSize] = {3, 1, 3, 1, 0, 1, 3, 1, 3, 4, 0};
// The weights add up to 4, matching the shift of 2. A pixel of 120 among neighbours of 100 gives
// (960 - 400) >> 2 = 140, so its difference from them doubles.
constexpr SHORT kSharpen[kKernelSize] = {0, -1, 0, -1, 8, -1, 0, -1, 0, 2, 0};
// Below-right minus above-left, centred on 128: flat areas turn mid-grey and slopes become lighter
// or darker according to their direction.
constexpr SHORT kEmboss[kKernelSize] = {-1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 128};
// The weights cancel out, so flat areas become 0 and only differences remain. The centre weight of
// 16 is the largest in these tables; its top product, 16 x 255 = 4080, stays far inside 16 bits.
constexpr SHORT kFindEdges[kKernelSize] = {-1, -3, -1, -3, 16, -3, -1, -3, -1, 0, 0};
constexpr SHORT kEdgeEnhance[kKernelSize] = {-1, -2, -1, -2, 16, -2, -1, -2, -1, 2, 0};
// The weights cancel out and the offset is 255, so flat areas turn white. Positive sums are
// limited to 255 as well, which leaves only pixels darker than their neighbours to draw a line.
constexpr SHORT kTraceContour[kKernelSize] = {0, -2, 0, -2, 8, -2, 0, -2, 0, 0, 255};

BYTE Limit(int value) {
    return static_cast<BYTE>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// The factors are widened before multiplying, so the offset of a large image does not overflow 32
// bits. The row number is not checked; callers clamp it first.
BYTE* Row(const Qimg& image, LONG rowBytes, LONG y) {
    return image.Pixels + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
}

// One byte of the convolution: the nine neighbours of the same channel in
// the rows above (a), own (o) and below (b), at byte offsets l, m, r.
inline BYTE Convolve(const SHORT* products, int shift, int offset, const BYTE* a, const BYTE* o,
                     const BYTE* b, size_t l, size_t m, size_t r) {
    // The table holds nine blocks of 256 products, one per weight, so a neighbour's byte value
    // directly picks its product and no multiplication is needed here.
    int sum = products[a[l]] + products[256 + a[m]] + products[512 + a[r]] + products[768 + o[l]] +
              products[1024 + o[m]] + products[1280 + o[r]] + products[1536 + b[l]] + products[1792 + b[m]] +
              products[2048 + b[r]];
    // The sums are kept in 16-bit signed arithmetic and shifted
    // arithmetically, so negative sums floor before they are limited.
    SHORT s = static_cast<SHORT>(sum);
    // The shift rounds down, not towards zero: a sum of -5 with shift 2 gives -2, where a division
    // would give -1. The vector code rounds the same way, so both paths give equal bytes.
    return Limit((s >> shift) + offset);
}

// Bytes from first to end (exclusive) of one row of the convolution, eight
// at a time where the processor has 16-bit vectors; the rest one by one.
// Products and sums wrap in 16 bits exactly as the table's do, the shift is
// arithmetic, and the offset is added with saturation, which limits to 0 to
// 255 just as the scalar arithmetic does.
void ConvolveRow(const SHORT* kernel, const SHORT* products, int shift, int offset, const BYTE* a, const BYTE* o,
                 const BYTE* b, BYTE* d, size_t first, size_t end) {
    size_t i = first;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i weights[9];
    for (int k = 0; k < 9; ++k)
        weights[k] = _mm_set1_epi16(kernel[k]);
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m128i add = _mm_set1_epi16(static_cast<short>(offset));
    // Reads eight bytes and widens them to unsigned 16-bit lanes by interleaving them with zeros.
    auto load = [&](const BYTE* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    // The vector offset is cut to 16 bits by its cast, so an offset outside that range leaves the
    // whole row to the scalar loop.
    if (offset >= -32768 && offset <= 32767) {
        for (; i + 8 <= end; i += 8) {
            const BYTE* rows[3] = {a, o, b};
            __m128i sum = zero;
            for (int r = 0; r < 3; ++r) {
                // Neighbours lie three bytes away, so each lane meets its own channel although the
                // eight lanes mix channels. The furthest byte read is i + 10; with i + 8 <= end
                // and end three bytes before the row's end, that is at most the last byte of the
                // row.
                sum = _mm_add_epi16(sum, _mm_mullo_epi16(load(rows[r] + i - 3), weights[3 * r]));
                sum = _mm_add_epi16(sum, _mm_mullo_epi16(load(rows[r] + i), weights[3 * r + 1]));
                sum = _mm_add_epi16(sum, _mm_mullo_epi16(load(rows[r] + i + 3), weights[3 * r + 2]));
            }
            // Shift first, then offset, as in Convolve. The final pack limits each lane to 0 to
            // 255.
            sum = _mm_adds_epi16(_mm_sra_epi16(sum, count), add);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(sum, sum));
        }
    }
#else
    (void)kernel;
#endif
    // Finishes what is left after the groups of eight. With a 15-byte row, first is 3 and end is
    // 12: one group covers bytes 3 to 10 and this loop does byte 11.
    for (; i < end; ++i)
        d[i] = Convolve(products, shift, offset, a, o, b, i - 3, i, i + 3);
}

// Keeps a value that lies close to the mean of its neighbours and replaces an outlier by that
// mean. The comparison is strict: 100 against a mean of 110 is replaced at tolerance 10 and kept
// at 11.
inline BYTE Despeckled(BYTE value, int mean, int tolerance) {
    int difference = value - mean;
    if (difference < 0)
        difference = -difference;
    return difference < tolerance ? value : static_cast<BYTE>(mean);
}

// Noise on one channel byte: the draw moves it by one or two amounts.
inline BYTE Noise(BYTE value, int amount, LONG draw) {
    // Works in int because the moved value may leave the byte range; Limit brings it back at the
    // end. A draw without a case, 0 included, returns the byte unchanged.
    int v = value;
    switch (draw) {
    case -2:
        v -= 2 * amount;
        break;
    case -1:
        v -= amount;
        break;
    case 1:
        v += amount;
        break;
    case 2:
        v += 2 * amount;
        break;
    default:
        return value;
    }
    return Limit(v);
}

LONG UniformDraw() {
    return ImpRandom(3) - 1;
}

// The sum of four 15-bit draws, scaled to mean 0 and standard deviation 1.
LONG GaussianDraw() {
    // The mask leaves 0 to 32767 per draw, so the sum runs from 0 to 131068 with its middle at
    // 65534, which scales to about 0. Truncation towards zero makes 0 the most frequent result: a
    // sum of 100000 scales to about 1.82 and gives 1, and everything between -1 and 1 gives 0.
    LONG sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += ImpRandom(2147483647) & 0x7FFF;
    return static_cast<LONG>(std::trunc(sum * 5.28596089837e-5 - 3.46410161514));
}

// Starts the destination as a copy for effects that change only some of its pixels. The test skips
// the copy when both images share one buffer, since memcpy must not be given overlapping blocks.
void CopyPixels(const QimgOpState& state) {
    if (state.Dst->Pixels != state.Src->Pixels && state.SrcBytes > 0)
        std::memcpy(state.Dst->Pixels, state.Src->Pixels, static_cast<size_t>(state.SrcBytes));
}

// The mode filter's per-channel window: how often each value occurs, the
// distinct values present in a compact list and each value's place in it.
struct ModeWindow {
    // Counts are bytes, so one value may occur at most 255 times in the window. ImgOilPainting
    // adds a column before it removes one, so radius 7 peaks at 16 x 15 = 240 pixels and fits,
    // while radius 8 already covers 17 x 17 = 289.
    BYTE count[256];
    BYTE list[256];
    BYTE place[256];
    int length;

    void Clear() {
        std::memset(count, 0, sizeof count);
        std::memset(list, 0, sizeof list);
        std::memset(place, 0, sizeof place);
        length = 0;
    }
    void Add(BYTE v) {
        // Only the first occurrence extends the list, so the list never holds a value twice and
        // its length is the number of distinct values.
        if (count[v]++ == 0) {
            place[v] = static_cast<BYTE>(length);
            list[length++] = v;
        }
    }
    void Remove(BYTE v) {
        // The value must have been added before. When its count reaches 0 the last entry fills the
        // gap, so nothing is shifted: removing 10 from 10, 20, 30 leaves 30, 20. Removing the last
        // entry itself just shortens the list. The changed order matters to Mode, which breaks
        // ties by position.
        if (--count[v] == 0) {
            BYTE last = list[--length];
            list[place[v]] = last;
            place[last] = place[v];
        }
    }
    // The listed value with the highest count: the first entry unless one
    // from the last back to the second has a strictly higher count.
    BYTE Mode() const {
        // With 10, 20, 30 occurring 2, 3, 3 times, the scan starts at 10, takes 30 and keeps it,
        // since 20 is not strictly more frequent. The result is 30.
        BYTE candidate = list[0];
        for (int j = length - 1; j >= 1; --j)
            if (count[list[j]] > count[candidate])
                candidate = list[j];
        return candidate;
    }
};

} // namespace

// Runs either a 3 x 3 kernel or the despeckle filter over the image. A tolerance of 0 or less
// together with a kernel selects the kernel; otherwise the tolerance is clamped to the operation's
// range and the kernel is ignored. Rows and pixels already written are still needed as neighbours,
// so source and destination pixels must be separate buffers, or filtered values would feed into
// later ones.
void AutoFilter_(LONG number, Qimg& source, Qimg& destination, LONG tolerance, const SHORT* kernel) {
    Monitored("Impress.AutoFilter_", [&] {
        QimgOpInfo info;
        ImgInfo(info, number);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        bool kernelMode = tolerance <= 0 && kernel;
        SHORT* products = nullptr;
        if (kernelMode) {
            // Room for nine blocks of 256 products, 4608 bytes. A weight of 128 still fits a SHORT
            // with 128 x 255 = 32640; from 129 on the products wrap, as they do in the vector
            // multiplication.
            _memalloc_(products, 9 * 256 * static_cast<LONG>(sizeof(SHORT)), __LINE__, 0,
                       "Impress.AutoFilter_.multbl");
            for (int k = 0; k < 9; ++k)
                for (int v = 0; v < 256; ++v)
                    products[256 * k + v] = static_cast<SHORT>(kernel[k] * v);
        } else {
            tolerance = ClampInt(tolerance, static_cast<LONG>(info.Params[0][0]),
                                 static_cast<LONG>(info.Params[0][1]));
        }
        const Qimg& src = *state.Src;
        LONG width = src.Width;
        LONG height = src.Height;
        size_t rowBytes = static_cast<size_t>(state.SrcRowBytes);
        int shift = kernelMode ? kernel[9] : 0;
        int offset = kernelMode ? kernel[10] : 0;
        for (LONG y = 0; y < height; ++y) {
            // The first and last rows have no row above or below, so the row itself stands in for
            // the missing one.
            const BYTE* a = Row(src, state.SrcRowBytes, y > 0 ? y - 1 : y);
            const BYTE* o = Row(src, state.SrcRowBytes, y);
            const BYTE* b = Row(src, state.SrcRowBytes, y < height - 1 ? y + 1 : y);
            BYTE* d = Row(*state.Dst, state.DstRowBytes, y);
            if (width < 2) {
                // No horizontal neighbours: the pixel stays as it is.
                std::memcpy(d, o, rowBytes);
                continue;
            }
            // Offset of the last pixel's first byte. It relies on three bytes per pixel and no
            // padding at the row's end.
            size_t last = rowBytes - 3;
            if (kernelMode) {
                // The first and last pixels stand in for their missing left or right neighbour.
                // They are done apart so that ConvolveRow can read three bytes to either side
                // without leaving the row.
                for (size_t c = 0; c < 3; ++c) {
                    d[c] = Convolve(products, shift, offset, a, o, b, c, c, 3 + c);
                    d[last + c] =
                        Convolve(products, shift, offset, a, o, b, last - 3 + c, last + c, last + c);
                }
                ConvolveRow(kernel, products, shift, offset, a, o, b, d, 3, last);
            } else {
                // Edge pixels have five neighbours, hence the division by 5, against eight and a
                // shift by 3 inside the row. The centre is left out of the mean, but in the top
                // and bottom rows it comes back in through the repeated row.
                for (size_t c = 0; c < 3; ++c) {
                    int first = (a[c] + a[3 + c] + o[3 + c] + b[c] + b[3 + c]) / 5;
                    d[c] = Despeckled(o[c], first, tolerance);
                    size_t l = last + c;
                    int end = (a[l - 3] + a[l] + o[l - 3] + b[l - 3] + b[l]) / 5;
                    d[l] = Despeckled(o[l], end, tolerance);
                }
                for (size_t i = 3; i < last; ++i) {
                    int mean =
                        (a[i - 3] + a[i] + a[i + 3] + o[i - 3] + o[i + 3] + b[i - 3] + b[i] + b[i + 3]) >> 3;
                    d[i] = Despeckled(o[i], mean, tolerance);
                }
            }
        }
        if (products)
            MemFree(products);
        ImgDone(state);
    });
}

// The tolerance of 0 makes AutoFilter_ use the kernel. The other kernel effects below call it the
// same way, differing only in effect number and table.
void ImgSoften(Qimg& source, Qimg& destination) {
    TraceScope trace("Impress.ImgSoften");
    AutoFilter_(kFnSoften, source, destination, 0, kSoften);
}

void ImgBlur(Qimg& source, Qimg& destination) {
    TraceScope trace("Impress.ImgBlur");
    AutoFilter_(kFnBlur, source, destination, 0, kBlur);
}

void ImgSharpen(Qimg& source, Qimg& destination) {
    TraceScope trace("Impress.ImgSharpen");
    AutoFilter_(kFnSharpen, source, destination, 0, kSharpen);
}

void ImgEmboss(Qimg& source, Qimg& destination) {
    TraceScope trace("Impress.ImgEmboss");
    AutoFilter_(kFnEmboss, source, destination, 0, kEmboss);
}

void ImgFindEdges(Qimg& source, Qimg& destination) {
    TraceScope trace("Impress.ImgFindEdges");
    AutoFilter_(kFnFindEdges, source, destination, 0, kFindEdges);
}

void ImgEdgeEnhance(Qimg& source, Qimg& destination) {
    TraceScope trace("Impress.ImgEdgeEnhance");
    AutoFilter_(kFnEdgeEnhance, source, destination, 0, kEdgeEnhance);
}

void ImgTraceContour(Qimg& source, Qimg& destination) {
    TraceScope trace("Impress.ImgTraceContour");
    AutoFilter_(kFnTraceContour, source, destination, 0, kTraceContour);
}

void ImgDespeckle(Qimg& source, Qimg& destination, LONG tolerance) {
    TraceScope trace("Impress.ImgDespeckle");
    // A tolerance of 0 or less (a damaged record) would select the kernel
    // mode without a kernel; it means the smallest tolerance.
    AutoFilter_(kFnDespeckle, source, destination, tolerance < 1 ? 1 : tolerance, nullptr);
}

// Throws each source pixel to a random place up to radius pixels away in both directions. Several
// pixels may land on one place, where the last in scan order wins; a place that none hits keeps
// the pixel from the initial copy.
void ImgChaos(Qimg& source, Qimg& destination, LONG radius) {
    Monitored("Impress.ImgChaos", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnChaos);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        radius = ClampInt(radius, static_cast<LONG>(info.Params[0][0]), static_cast<LONG>(info.Params[0][1]));
        // Taken before ImpRandomize and put back at the end, so other users of the generator carry
        // on from the state they left.
        DWORD saved = ImpRandGetState();
        ImpRandomize();
        CopyPixels(state);
        const Qimg& src = *state.Src;
        BYTE* dst = state.Dst->Pixels;
        LONG width = src.Width;
        LONG height = src.Height;
        size_t bytes = static_cast<size_t>(src.BytesPerPixel);
        // Radius 2 gives a span of 5, and subtracting the radius turns draws of 0 to 4 into
        // offsets of -2 to 2.
        LONG span = 2 * radius + 1;
        for (LONG y = 0; y < height; ++y) {
            for (LONG x = 0; x < width; ++x) {
                LONG tx = x + ImpRandom(span) - radius;
                LONG ty = y + ImpRandom(span) - radius;
                // Targets outside the image are dropped, not moved to the border, so pixels do not
                // pile up along the edges.
                if (tx >= 0 && tx < width && ty >= 0 && ty < height)
                    std::memcpy(dst + (static_cast<size_t>(ty) * width + tx) * bytes,
                                src.Pixels + (static_cast<size_t>(y) * width + x) * bytes, bytes);
            }
        }
        ImpRandSetState(saved);
        ImgDone(state);
    });
}

// Adds noise to the three channels independently, with draw supplying the distribution. When every
// amount is 0 the image is simply copied and the operation is never opened.
void AutoNoise_(LONG number, Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue,
                QNoiseDrawProc draw) {
    Monitored("Impress.AutoNoise_", [&] {
        if (red == 0 && green == 0 && blue == 0) {
            ImgCopy(source, destination);
            return;
        }
        QimgOpInfo info;
        ImgInfo(info, number);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        CopyPixels(state);
        ImpRandomize();
        // Turns a percentage into a byte distance: 50 gives 50 x 127 / 100 = 63, so a draw of 2
        // moves the channel by 126.
        auto scaled = [&](LONG amount, int param) {
            amount = ClampInt(amount, static_cast<LONG>(info.Params[param][0]),
                              static_cast<LONG>(info.Params[param][1]));
            return static_cast<int>(amount * 127 / 100);
        };
        int aR = scaled(red, 0);
        int aG = scaled(green, 0);
        int aB = scaled(blue, 0);
        BYTE* p = state.Dst->Pixels;
        // Walks the pixels as one run without row offsets, which needs packed 24-bit rows. Blue is
        // stored first, so red is p[2]. Each channel uses up a draw even when its amount is 0.
        for (LONG i = 0; i < state.DstPixels; ++i, p += 3) {
            p[2] = Noise(p[2], aR, draw());
            p[1] = Noise(p[1], aG, draw());
            p[0] = Noise(p[0], aB, draw());
        }
        ImgDone(state);
    });
}

void ImgNoiseUniform(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue) {
    TraceScope trace("Impress.ImgNoiseUniform");
    AutoNoise_(kFnNoiseUniform, source, destination, red, green, blue, UniformDraw);
}

void ImgNoiseGaussian(Qimg& source, Qimg& destination, LONG red, LONG green, LONG blue) {
    TraceScope trace("Impress.ImgNoiseGaussian");
    AutoNoise_(kFnNoiseGaussian, source, destination, red, green, blue, GaussianDraw);
}

// Lays short, bright grey horizontal streaks over a copy of the image, their number growing with
// the amount and the image area.
void ImgNoiseInterference(Qimg& source, Qimg& destination, LONG amount) {
    Monitored("Impress.ImgNoiseInterference", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnNoiseInterference);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        amount = ClampInt(amount, static_cast<LONG>(info.Params[0][0]), static_cast<LONG>(info.Params[0][1]));
        ImpRandomize();
        CopyPixels(state);
        LONG width = state.DstWidth;
        LONG height = state.DstHeight;
        if (width > 0 && height > 0) {
            // The product is formed in 64 bits because amount x width x height can exceed 32.
            // Amount 10 on 640 x 480 gives 3072000 / 3000 + 1 = 1025 streaks, before the random
            // extra of up to about a quarter.
            LONG streaks = static_cast<LONG>(static_cast<std::int64_t>(amount) * width * height / 3000 + 1);
            LONG longest = width / 100;
            if (longest < 2)
                longest = 2;
            streaks += ImpRandom(streaks / 4);
            BYTE* pixels = state.Dst->Pixels;
            for (LONG n = 0; n < streaks; ++n) {
                LONG x = ImpRandom(width);
                LONG y = ImpRandom(height);
                LONG length = ImpRandom(longest) + 1;
                // Cuts the streak at the right edge so it does not run on into the next row: at
                // width 640, x = 637 and length 6 become length 3.
                if (x + length >= width)
                    length = width - x;
                // Each streak starts at a grey of 160 to 255 and drifts by a fixed step of -8 to 8
                // per pixel, held within that same range.
                int grey = ImpRandom(96) + 160;
                int step = ImpRandom(17) - 8;
                BYTE* p = pixels + (static_cast<size_t>(y) * width + x) * 3;
                for (LONG i = 0; i < length; ++i, p += 3) {
                    p[0] = p[1] = p[2] = static_cast<BYTE>(grey);
                    grey += step;
                    grey = grey < 160 ? 160 : (grey > 255 ? 255 : grey);
                }
            }
        }
        ImgDone(state);
    });
}

// Replaces each block by its mean colour. A block is read completely before it is written and
// blocks do not overlap, so source and destination may share their pixels.
void ImgPixelize(Qimg& source, Qimg& destination, LONG blockWidth, LONG blockHeight) {
    Monitored("Impress.ImgPixelize", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnPixelize);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        const Qimg& src = *state.Src;
        LONG width = src.Width;
        LONG height = src.Height;
        // The operation's minimum is applied last, so it wins over an image smaller than it. The
        // loops advance by these sizes and would not end with a size of 0.
        blockWidth = MaxInt(MinInt(blockWidth, width), static_cast<LONG>(info.Params[0][0]));
        blockHeight = MaxInt(MinInt(blockHeight, height), static_cast<LONG>(info.Params[1][0]));
        for (LONG top = 0; top < height; top += blockHeight) {
            // Blocks at the right and bottom edges may be smaller: width 100 with blocks of 30
            // ends in one 10 pixels wide. The mean divides by the actual pixel count, so these
            // blocks keep their true colour.
            LONG rows = MinInt(blockHeight, height - top);
            for (LONG left = 0; left < width; left += blockWidth) {
                LONG columns = MinInt(blockWidth, width - left);
                std::uint64_t sum[3] = {0, 0, 0};
                for (LONG y = top; y < top + rows; ++y) {
                    const BYTE* p = Row(src, state.SrcRowBytes, y) + static_cast<size_t>(left) * 3;
                    for (LONG x = 0; x < columns; ++x, p += 3) {
                        sum[0] += p[0];
                        sum[1] += p[1];
                        sum[2] += p[2];
                    }
                }
                std::uint64_t count = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
                BYTE mean[3];
                for (int c = 0; c < 3; ++c)
                    mean[c] = static_cast<BYTE>(sum[c] / count);
                for (LONG y = top; y < top + rows; ++y) {
                    BYTE* p = Row(*state.Dst, state.DstRowBytes, y) + static_cast<size_t>(left) * 3;
                    for (LONG x = 0; x < columns; ++x, p += 3)
                        std::memcpy(p, mean, 3);
                }
            }
        }
        ImgDone(state);
    });
}

// Rebuilds every second row from the rows between them: the even rows when linesRemoved is 0,
// otherwise the odd ones. Nonzero duplicate copies the row above; otherwise the rows above and
// below are averaged byte by byte, rounding down.
void ImgDeinterlace(Qimg& source, Qimg& destination, LONG linesRemoved, LONG duplicate) {
    Monitored("Impress.ImgDeinterlace", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnDeinterlace);
        if (duplicate) {
            // Whole rows are copied, so every depth can stay.
            info.Depth8 = 8;
            info.Depth15 = 15;
            info.Depth16 = 16;
            info.Depth24 = 24;
            info.Depth32 = 32;
        }
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        CopyPixels(state);
        Qimg& dst = *state.Dst;
        LONG height = state.DstHeight;
        size_t rowBytes = static_cast<size_t>(state.DstRowBytes);
        // Reads only rows of the other parity, which the loops below never write, so it can work
        // inside the destination in any row order. A last row without one below is copied from
        // above even when averaging.
        auto rebuild = [&](LONG r) {
            LONG k = r - 1;
            BYTE* target = Row(dst, state.DstRowBytes, r);
            const BYTE* above = Row(dst, state.DstRowBytes, k);
            if (duplicate || k + 2 >= height) {
                std::memcpy(target, above, rowBytes);
                return;
            }
            const BYTE* below = Row(dst, state.DstRowBytes, k + 2);
            for (size_t i = 0; i < rowBytes; ++i)
                target[i] = static_cast<BYTE>((above[i] + below[i]) / 2);
        };
        // With five rows, row 0 is copied from row 1, row 2 is the average of rows 1 and 3, and
        // row 4 is copied from row 3.
        if (linesRemoved == 0) {
            // Rows 0, 2, 4 ... go; a one-row image has no line to rebuild
            // them from and stays as it is.
            if (height >= 2)
                std::memcpy(Row(dst, state.DstRowBytes, 0), Row(dst, state.DstRowBytes, 1), rowBytes);
            for (LONG r = 2; r < height; r += 2)
                rebuild(r);
        } else {
            for (LONG r = 1; r < height; r += 2)
                rebuild(r);
        }
        ImgDone(state);
    });
}

// Gives each channel the most frequent value in the square around the pixel, using a window that
// slides along the row instead of being recounted. Channels are treated separately, so a resulting
// colour need not occur in the source. Later rows still read the source, so the destination needs
// its own pixels.
void ImgOilPainting(Qimg& source, Qimg& destination, LONG radius) {
    Monitored("Impress.ImgOilPainting", [&] {
        QimgOpInfo info;
        ImgInfo(info, kFnOilPainting);
        QimgOpState state;
        ImgInit(info, state, &source, &destination);
        const Qimg& src = *state.Src;
        LONG width = src.Width;
        LONG height = src.Height;
        radius = ClampInt(radius, static_cast<LONG>(info.Params[0][0]), static_cast<LONG>(info.Params[0][1]));
        // Shrinks the radius until the square fits the image, so a width of 7 allows at most 3.
        // The floor of 1 comes last, and the clipping below handles images too small even for
        // that.
        radius = MinInt(radius, (width - 1) / 2);
        radius = MinInt(radius, (height - 1) / 2);
        radius = MaxInt(radius, 1);
        std::vector<ModeWindow> windows(3);
        for (LONG y = 0; y < height; ++y) {
            LONG firstRow = MaxInt(y - radius, 0);
            LONG lastRow = MinInt(y + radius, height - 1);
            for (ModeWindow& w : windows)
                w.Clear();
            // Adds or removes one column over the row range fixed for this y, so a removal takes
            // out exactly the values that were added earlier.
            auto column = [&](LONG x, bool add) {
                for (LONG r = firstRow; r <= lastRow; ++r) {
                    const BYTE* p = Row(src, state.SrcRowBytes, r) + static_cast<size_t>(x) * 3;
                    for (int c = 0; c < 3; ++c) {
                        if (add)
                            windows[c].Add(p[c]);
                        else
                            windows[c].Remove(p[c]);
                    }
                }
            };
            // Loads the columns before radius; the main loop adds column radius itself at x = 0.
            for (LONG x = 0; x < radius && x < width; ++x)
                column(x, true);
            BYTE* d = Row(*state.Dst, state.DstRowBytes, y);
            for (LONG x = 0; x < width; ++x, d += 3) {
                // With radius 2, x = 3 adds column 5 and removes column 0, leaving columns 1 to 5.
                // Near the right edge nothing is added and the window just gets narrower.
                if (x + radius < width)
                    column(x + radius, true);
                if (x > radius)
                    column(x - radius - 1, false);
                for (int c = 0; c < 3; ++c)
                    d[c] = windows[c].Mode();
            }
        }
        ImgDone(state);
    });
}

} // namespace framemill
