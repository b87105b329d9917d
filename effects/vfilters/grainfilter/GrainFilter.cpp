// The add-noise filter: uniform or bell-shaped noise, one value for four
// mirror-image bytes, the same noise for every frame filtered within one
// second.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/filterhost/FilterHost.h"
#include "platform/base/CRand.h"

namespace {

struct GrainOptions {
    int distribution; // 0 uniform, 1 varied
    int level;        // 1 ... 100
};
static_assert(sizeof(GrainOptions) == 8);

const GrainOptions kFirst = {0, 10};
const GrainOptions kLast = {0, 70};

constexpr int kUniformEntries = 512;
constexpr int kVariedCells = 16386;
constexpr int kWeights = 256;

// The work area: its header, the two row tables and the noise table of the
// distribution it was made for.
struct GrainWork {
    int distribution;
    int height;
    BYTE** srcRows;
    BYTE** dstRows;
    int* uniform; // kUniformEntries
    BYTE* varied; // kVariedCells, then kWeights weights
    int* weights;
};

void buildUniform(int* table, int level) {
    for (int k = -255; k <= 255; ++k)
        table[k + 255] = k * level / 100;
    table[511] = table[510];
}

void buildVaried(BYTE* table, int* weights, int level) {
    long long sum = 0;
    const double twoSquared = 2.0 * level * level;
    for (int i = 0; i < kWeights; ++i) {
        const double exponent = -(static_cast<double>(i) * i) / twoSquared;
        weights[i] = exponent < -10.0 ? 0 : static_cast<int>(std::trunc(std::exp(exponent) * 10000.0));
        sum += weights[i];
    }
    // Every cell is cleared at each rebuild, so a frame's noise never depends
    // on the level of the frame before it.
    std::memset(table, 0, kVariedCells);
    long long a = 0;
    int p = 0;
    for (int k = 0; k < kWeights && sum > 0; ++k) {
        a += static_cast<long long>(weights[k]) * 16384 / sum;
        while (a < 16384 && p < a)
            table[p++] = static_cast<BYTE>(k);
    }
    table[16384] = table[16383];
    table[16385] = table[16384];
}

inline BYTE vftClampByte(int v) {
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The run time's generator (crt_rand), stepped here without a call per
// value: four states at once, each moving four steps ahead.
constexpr uint32_t kRandMul = 214013u;
constexpr uint32_t kRandAdd = 2531011u;
constexpr uint32_t kRandMul4 = kRandMul * kRandMul * kRandMul * kRandMul;
constexpr uint32_t kRandAdd4 =
    kRandAdd * (kRandMul * kRandMul * kRandMul + kRandMul * kRandMul + kRandMul + 1u);

inline int RandValue(uint32_t state) {
    return static_cast<int>((state >> 16) & 0x7fff);
}

// The noise of `count` successive draws from `state` into noise[0 ...]
// through noiseOf(draw); the generator's state after the last draw.
template <class NoiseOf> uint32_t DrawNoise(uint32_t state, int count, int16_t* noise, NoiseOf noiseOf) {
    uint32_t s[4];
    s[0] = state * kRandMul + kRandAdd;
    for (int k = 1; k < 4; ++k)
        s[k] = s[k - 1] * kRandMul + kRandAdd;
    uint32_t last = state;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        for (int k = 0; k < 4; ++k)
            noise[i + k] = static_cast<int16_t>(noiseOf(RandValue(s[k])));
        last = s[3];
        for (int k = 0; k < 4; ++k)
            s[k] = s[k] * kRandMul4 + kRandAdd4;
    }
    for (int k = 0; i < count; ++i, ++k) {
        noise[i] = static_cast<int16_t>(noiseOf(RandValue(s[k])));
        last = s[k];
    }
    return last;
}

// dst[x] = src[x] + noise[x], held to 0 ... 255.
void AddNoise(const BYTE* src, BYTE* dst, const int16_t* noise, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= count; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(v, zero),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + x)));
        const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(v, zero),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + x + 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < count; ++x)
        dst[x] = vftClampByte(src[x] + noise[x]);
}

// The second half of a row of noise, the first half's mirror image:
// noise[count - 1 - c] = noise[c] for every c of the half after `draws`.
void MirrorNoise(int16_t* noise, int count, int draws) {
    const int mirrored = count - draws;
    int c = 0;
#if defined(__SSE2__)
    for (; c + 8 <= mirrored; c += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + c));
        v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
        v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
        v = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(noise + count - 8 - c), v);
    }
#endif
    for (; c < mirrored; ++c)
        noise[count - 1 - c] = noise[c];
}

// True when the pictures of two row tables share bytes.
bool PicturesOverlap(BYTE** a, BYTE** b, int height, int rowBytes) {
    auto range = [&](BYTE** rows, uintptr_t& lo, uintptr_t& hi) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(rows[0]);
        const uintptr_t last = reinterpret_cast<uintptr_t>(rows[height - 1]);
        lo = first < last ? first : last;
        hi = (first < last ? last : first) + static_cast<uintptr_t>(rowBytes);
    };
    uintptr_t aLo, aHi, bLo, bHi;
    range(a, aLo, aHi);
    range(b, bLo, bHi);
    return aLo < bHi && bLo < aHi;
}

} // namespace

static const VftSkeletonTable g_vftTable = {sizeof(GrainOptions), 1, &kFirst, &kLast, nullptr};

#include "effects/filterhost/VftSkeleton.h"

namespace {

int CALLBACK vftOptionProc(int op, unsigned time, void** out, DSKEY* a, DSKEY* b) {
    return vftOptionProcOf<GrainOptions>(
        op, time, out, a, b, [](const GrainOptions& oa, const GrainOptions& ob, double r, GrainOptions& o) {
            // This filter works with the ratio in single precision.
            const float rf = static_cast<float>(r);
            const float step = static_cast<float>(ob.level - oa.level) * rf;
            o.distribution = oa.distribution;
            o.level = oa.level + static_cast<int>(std::trunc(step + 0.5));
        });
}

int begin(VFAPPLY* rec) {
    const auto* o = static_cast<const GrainOptions*>(rec->options);
    if (!o || rec->height < 0)
        return 0;
    const int distribution = o->distribution == 1 ? 1 : 0;
    const size_t tables = 2 * (static_cast<size_t>(rec->height) + 1) * sizeof(BYTE*);
    const size_t noise =
        distribution == 0 ? kUniformEntries * sizeof(int) : kVariedCells + 2 + kWeights * sizeof(int);
    BYTE* block = static_cast<BYTE*>(kn::AllocLocked(sizeof(GrainWork) + tables + noise, true));
    if (!block)
        return IDS_VFT_NOMEMORY;
    auto* work = reinterpret_cast<GrainWork*>(block);
    work->distribution = distribution;
    work->height = rec->height;
    work->srcRows = reinterpret_cast<BYTE**>(block + sizeof(GrainWork));
    work->dstRows = work->srcRows + rec->height + 1;
    BYTE* tail = reinterpret_cast<BYTE*>(work->dstRows + rec->height + 1);
    if (distribution == 0) {
        work->uniform = reinterpret_cast<int*>(tail);
    } else {
        work->varied = tail;
        work->weights = reinterpret_cast<int*>(tail + kVariedCells + 2);
    }
    rec->work = work;
    return 1;
}

int filterFrame(VFAPPLY* rec) {
    auto* work = static_cast<GrainWork*>(rec->work);
    const auto* o = static_cast<const GrainOptions*>(rec->options);
    if (!work || !o || rec->pixelBytes != 3 || rec->height > work->height || rec->height <= 0 ||
        rec->width <= 0)
        return 0;
    if (rec->flag && (rec->fieldCode == 11 || rec->fieldCode == 12))
        return 1;
    const int stride = filterhostStride(rec->width, 3);
    filterhostFillRowTable(work->srcRows, rec->srcBits, rec->height, stride);
    filterhostFillRowTable(work->dstRows, rec->dstBits, rec->height, stride);
    rec->srcRows = work->srcRows;
    rec->dstRows = work->dstRows;

    if (work->distribution == 0)
        buildUniform(work->uniform, o->level);
    else
        buildVaried(work->varied, work->weights, o->level);
    // Every frame filtered within one second gets the same noise: the
    // generator starts from the time, and is left where the draws leave it.
    uint32_t state = static_cast<uint32_t>(std::time(nullptr));

    BYTE** src = work->srcRows;
    BYTE** dst = work->dstRows;
    const int rowBytes = rec->rowBytes;
    // One draw serves a byte, its mirror image in the row, and the same two
    // in the mirror row: the draws of a row pair make one row of noise.
    const int draws = (rowBytes - 1) / 2 + 1;
    std::unique_ptr<int16_t[]> noise(new (std::nothrow) int16_t[size_t(rowBytes)]);
    if (!noise)
        return IDS_VFT_NOMEMORY;
    int16_t* row = noise.get();
    const bool inPlace = PicturesOverlap(src, dst, rec->height, rowBytes);
    for (int j = 0; j <= (rec->height - 1) / 2; ++j) {
        const int m = rec->height - 1 - j;
        if (work->distribution == 0) {
            const int* uniform = work->uniform;
            state = DrawNoise(state, draws, row, [uniform](int draw) { return uniform[draw >> 6]; });
        } else {
            const BYTE* varied = work->varied;
            state = DrawNoise(state, draws, row, [varied](int draw) {
                // The cell |r| with the sign of r, without a branch on the
                // sign (which is random: half the branches would be missed).
                const int r = draw - 16384;
                const int sign = r >> 31;
                return (varied[(r ^ sign) - sign] ^ sign) - sign;
            });
        }
        if (inPlace) {
            // A picture filtered onto itself: the middle column and row
            // take their noise twice, as each write reads the one before.
            for (int c = 0; c < draws; ++c) {
                const int c2 = rowBytes - 1 - c;
                const int n = row[c];
                dst[j][c] = vftClampByte(src[j][c] + n);
                dst[j][c2] = vftClampByte(src[j][c2] + n);
                dst[m][c] = vftClampByte(src[m][c] + n);
                dst[m][c2] = vftClampByte(src[m][c2] + n);
            }
            continue;
        }
        MirrorNoise(row, rowBytes, draws);
        AddNoise(src[j], dst[j], row, rowBytes);
        if (m != j)
            AddNoise(src[m], dst[m], row, rowBytes);
    }
    crt_srand(state);
    return 1;
}

int CALLBACK vftFilterProc(VFAPPLY* rec) {
    if (!rec)
        return 0;
    switch (rec->action) {
    case VFACTION_BEGIN:
        return begin(rec);
    case VFACTION_FILTER:
        return filterFrame(rec);
    case VFACTION_END:
        return vftEndWork(rec);
    }
    return 0;
}

} // namespace

namespace {

const VftRadioGroup kGroups[] = {{250, 251, 250, 0, VFRADIO_RESTART}};
const int kSwitched[] = {280, 250, 251, 260, 210, 270};
const VftDialogTable kDialog = {4, 1, 100, 10, 10, true, kGroups, 1, kSwitched, 6};

INT_PTR CALLBACK vftDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    return vftDialogHandle(kDialog, dialog, message, w, l);
}

} // namespace
