// The ripple filter: waves running in from the picture's edges, or rings
// spreading from its centre.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "effects/filterhost/FilterHost.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct RippleOptions {
    int level;     // 1 ... 999
    int frequency; // 0 low, 1 medium, 2 high
    int direction; // 0 from the centre, 1 from the edge
};
static_assert(sizeof(RippleOptions) == 12);

const RippleOptions kFirst = {100, 2, 1};
const RippleOptions kLast = {200, 2, 1};

} // namespace

static const VftSkeletonTable g_vftTable = {sizeof(RippleOptions), 35, &kFirst, &kLast, nullptr};

#include "effects/filterhost/VftSkeleton.h"

namespace {

int CALLBACK vftOptionProc(int op, unsigned time, void** out, DSKEY* a, DSKEY* b) {
    return vftOptionProcOf<RippleOptions>(
        op, time, out, a, b,
        [](const RippleOptions& oa, const RippleOptions& ob, double r, RippleOptions& o) {
            o = oa;
            o.level = vftInterpolateField(oa.level, ob.level, r);
        });
}

constexpr int kEdgeEntries = 52;
constexpr int kCentreEntries = 257;

// Where a pixel is taken from: the top-left of the four source pixels it
// blends (row < 0 when the pixel keeps its value) and their weights, which
// sum to 256.
struct Taps {
    int row, col;
    int tl, tr, bl, br;
};

// A bilinear sum of four pixels written to out. All three channels are read
// before the first is written: out may be one of the four.
inline void blend(BYTE* out, const BYTE* a, const BYTE* b, const BYTE* c, const BYTE* d, int tl, int tr,
                  int bl, int br) {
    const int c0 = tl * a[0] + tr * b[0] + bl * c[0] + br * d[0];
    const int c1 = tl * a[1] + tr * b[1] + bl * c[1] + br * d[1];
    const int c2 = tl * a[2] + tr * b[2] + bl * c[2] + br * d[2];
    out[0] = static_cast<BYTE>(c0 >> 8);
    out[1] = static_cast<BYTE>(c1 >> 8);
    out[2] = static_cast<BYTE>(c2 >> 8);
}

#if defined(__SSE2__)
// The same sum with the three channels at once, from the two pixels that
// start at top and the two that start at bottom. The weights come as 16-bit
// lanes, four of the left pixel's and four of the right one's. Each product
// and the whole sum stay below 65 536, so 16-bit lanes hold them exactly.
// Only the six bytes of each pair are read.
inline __m128i pairOf(const BYTE* p) {
    uint32_t left, right;
    std::memcpy(&left, p, 4);
    std::memcpy(&right, p + 2, 4);
    return _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(left)),
                           _mm_srli_epi32(_mm_cvtsi32_si128(static_cast<int>(right)), 8)),
        _mm_setzero_si128());
}

inline void blendPairs(BYTE* out, const BYTE* top, const BYTE* bottom, __m128i wTop, __m128i wBottom) {
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(pairOf(top), wTop), _mm_mullo_epi16(pairOf(bottom), wBottom));
    sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), 8);
    const uint32_t px = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    std::memcpy(out, &px, 3);
}

// Two pixels' taps as blendPairs takes them, from 32-bit lanes 0 and 1
// (pixel 0 and 1): the top row, the first column and, per pixel, the
// weights of the left and right pixel of the pair on the top and the
// bottom row.
struct TapPair {
    alignas(16) int rows[4];
    alignas(16) int cols[4];
    __m128i top[2], bottom[2];

    TapPair(__m128i iy, __m128i ix, __m128i tr, __m128i bl, __m128i br) {
        const __m128i tl = _mm_sub_epi32(_mm_sub_epi32(_mm_sub_epi32(_mm_set1_epi32(256), tr), bl), br);
        spread(tl, tr, top);
        spread(bl, br, bottom);
        _mm_store_si128(reinterpret_cast<__m128i*>(rows), iy);
        _mm_store_si128(reinterpret_cast<__m128i*>(cols), ix);
    }

    static void spread(__m128i left, __m128i right, __m128i* weights) {
        const __m128i both = _mm_packs_epi32(_mm_unpacklo_epi32(left, right), _mm_setzero_si128());
        const __m128i doubled = _mm_unpacklo_epi16(both, both);
        weights[0] = _mm_unpacklo_epi32(doubled, doubled);
        weights[1] = _mm_unpackhi_epi32(doubled, doubled);
    }
};
#endif

// The edge ripple's taps of pixel x of a row, from its two wave samples.
inline Taps edgeTaps(int x, int i, int y, bool frame, double dv, double dh, int width, int height) {
    const double A = y + dv;
    const double B = frame ? i + dv : A / 2;
    const float fy = static_cast<float>(A - static_cast<double>(static_cast<long long>(A)));
    const double X = x + dh;
    const int ix = static_cast<int>(X);
    const float fx = static_cast<float>(X - ix);
    const int iy = static_cast<int>(B);
    if (!(fy >= 0 && fy < 1 && fx >= 0 && fx < 1 && iy >= 0 && iy + 1 < height && ix >= 0 && ix + 1 < width))
        return {-1, 0, 0, 0, 0, 0};
    const double K = static_cast<double>(fx) * 256 * fy * 256 / 256;
    const float J = static_cast<float>(K);
    const auto tr = static_cast<int16_t>(static_cast<int>(256.0 * fx - J));
    const auto bl = static_cast<int16_t>(static_cast<int>(256.0 * fy - J));
    const auto br = static_cast<int16_t>(static_cast<int>(K));
    const int16_t tl = static_cast<int16_t>(256 - tr - bl - br);
    return {iy, ix, tl, tr, bl, br};
}

// Waves from the edge: a displacement of period 17 under a half-sine
// envelope, sampled along the diagonals of the picture.
int fromEdge(const VFAPPLY* rec, const RippleOptions& o, float* table) {
    const int height = rec->height, width = rec->width;
    const double amplitude = static_cast<double>(o.level) * (o.frequency + 1) * 0.013333333333333334;
    for (int j = 0; j <= 50; ++j)
        table[j] = static_cast<float>(amplitude * std::sin((j % 17) * 0.3695991357058824 - 1.570796327) *
                                      std::sin((j % 51) * 0.06159985588235294));
    table[51] = table[50];
    // The table is sampled at |25.5 - y / 2 + x| (always half way between two
    // entries) and at |y - x / 2| (always on an entry): both samples come
    // from tables of the 51 values (1 - f) * E[j] + f * E[j + 1], worked out
    // once with f = 0.5 and f = 0.
    double halfway[51], onEntry[51];
    for (int j = 0; j < 51; ++j) {
        halfway[j] = (1.0 - 0.5) * table[j] + 0.5 * table[j + 1];
        onEntry[j] = (1.0 - 0.0) * table[j] + 0.0 * table[j + 1];
    }
    // Both samples depend on the pixel only through n = x + 25 - y / 2 and
    // e = y - x / 2: they are looked up in rows over every n and e the frame
    // reaches, made once (the remainders by 51 cost more than the rest).
    const int yLast = rec->fieldCode == 0   ? height - 1
                      : rec->fieldCode == 2 ? 2 * (height - 1)
                                            : 2 * height - 1;
    const int nFirst = 25 - yLast / 2, nLast = width + 24;
    const int eFirst = -((width - 1) / 2), eLast = yLast;
    std::vector<double> dvOf, dhOf;
    try {
        dvOf.resize(static_cast<size_t>(nLast - nFirst + 1));
        dhOf.resize(static_cast<size_t>(eLast - eFirst + 1));
    } catch (const std::bad_alloc&) {
        return IDS_VFT_NOMEMORY;
    }
    // trunc(|n + 0.5|) is n for n >= 0 and -n - 1 below.
    for (int n = nFirst; n <= nLast; ++n)
        dvOf[static_cast<size_t>(n - nFirst)] = halfway[(n >= 0 ? n : -n - 1) % 51];
    for (int e = eFirst; e <= eLast; ++e)
        dhOf[static_cast<size_t>(e - eFirst)] = onEntry[(e >= 0 ? e : -e) % 51];
    // Conversions to integers below truncate toward zero, as trunc does.
    BYTE** src = rec->srcRows;
    BYTE** dst = rec->dstRows;
    const bool frame = rec->fieldCode == 0;
    for (int i = 0; i < height; ++i) {
        const int y = frame ? i : rec->fieldCode == 2 ? 2 * i : 2 * i + 1;
        // The rows are taken once a row: the byte stores could alias the
        // row tables, which would then be read again after every store.
        BYTE* out = dst[i];
        const double* dvRow = dvOf.data() + (25 - y / 2 - nFirst);
        const double* dhRow = dhOf.data() + (y - eFirst);
        int x = 0;
#if defined(__SSE2__)
        // Two pixels at a time, x even: they share their horizontal sample.
        // The steps are the ones of edgeTaps, lane by lane.
        const __m128d yv = _mm_set1_pd(y), iv = _mm_set1_pd(i);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
        const __m128i rowLimit = _mm_set1_epi32(height - 1), colLimit = _mm_set1_epi32(width - 1);
        const __m128i none = _mm_set1_epi32(-1);
        const __m128d k256 = _mm_set1_pd(256), kOver256 = _mm_set1_pd(1.0 / 256);
        for (; x + 2 <= width; x += 2) {
            const __m128d dv = _mm_loadu_pd(dvRow + x);
            const __m128d A = _mm_add_pd(yv, dv);
            const __m128d B = frame ? _mm_add_pd(iv, dv) : _mm_mul_pd(A, _mm_set1_pd(0.5));
            const __m128 fy = _mm_cvtpd_ps(_mm_sub_pd(A, _mm_cvtepi32_pd(_mm_cvttpd_epi32(A))));
            const __m128d X = _mm_add_pd(_mm_set_pd(x + 1, x), _mm_set1_pd(dhRow[-(x / 2)]));
            const __m128i ix = _mm_cvttpd_epi32(X);
            const __m128 fx = _mm_cvtpd_ps(_mm_sub_pd(X, _mm_cvtepi32_pd(ix)));
            const __m128i iy = _mm_cvttpd_epi32(B);
            const __m128 fracOk = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(fy, zero), _mm_cmplt_ps(fy, one)),
                                             _mm_and_ps(_mm_cmpge_ps(fx, zero), _mm_cmplt_ps(fx, one)));
            const __m128i inside =
                _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(iy, none), _mm_cmplt_epi32(iy, rowLimit)),
                              _mm_and_si128(_mm_cmpgt_epi32(ix, none), _mm_cmplt_epi32(ix, colLimit)));
            const int ok = _mm_movemask_ps(_mm_and_ps(fracOk, _mm_castsi128_ps(inside))) & 3;
            if (!ok)
                continue;
            const __m128d fxd = _mm_cvtps_pd(fx), fyd = _mm_cvtps_pd(fy);
            const __m128d K = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(fxd, k256), fyd), k256), kOver256);
            const __m128d J = _mm_cvtps_pd(_mm_cvtpd_ps(K));
            const __m128i tr = _mm_cvttpd_epi32(_mm_sub_pd(_mm_mul_pd(k256, fxd), J));
            const __m128i bl = _mm_cvttpd_epi32(_mm_sub_pd(_mm_mul_pd(k256, fyd), J));
            const TapPair taps(iy, ix, tr, bl, _mm_cvttpd_epi32(K));
            for (int k = 0; k < 2; ++k)
                if (ok & (1 << k)) {
                    const int col = 3 * taps.cols[k];
                    blendPairs(out + 3 * (x + k), src[taps.rows[k]] + col, src[taps.rows[k] + 1] + col,
                               taps.top[k], taps.bottom[k]);
                }
        }
#endif
        for (; x < width; ++x) {
            const Taps t = edgeTaps(x, i, y, frame, dvRow[x], dhRow[-(x / 2)], width, height);
            if (t.row < 0)
                continue;
            const BYTE* a = src[t.row] + 3 * t.col;
            const BYTE* c = src[t.row + 1] + 3 * t.col;
            blend(out + 3 * x, a, a + 3, c, c + 3, t.tl, t.tr, t.bl, t.br);
        }
    }
    return 1;
}

// The centre ripple's taps of point (x, y) of the top-left quarter, from
// the two terms of the ellipse's equation.
inline Taps centreTaps(int x, int y, float cx, float cy, double across, double down, const float* table,
                       int width, int height) {
    const double dx = x - static_cast<double>(cx), dy = y - static_cast<double>(cy);
    const double r2 = across + down;
    if (r2 >= 1)
        return {-1, 0, 0, 0, 0, 0};
    const double r = std::sqrt(r2) * 255;
    const int i = static_cast<int>(r);
    const float v = static_cast<float>((1 - (r - i)) * table[i] + (r - i) * table[i + 1]);
    const float sy = static_cast<float>(cy + v * dy);
    const float sx = static_cast<float>(cx + v * dx);
    const int iy = static_cast<int>(sy);
    const int ix = static_cast<int>(sx);
    if (!(iy >= 1 && iy < height - 2 && ix >= 1 && ix < width - 2))
        return {-1, 0, 0, 0, 0, 0};
    const double fx = (static_cast<double>(sx) - ix) * 256;
    const double fy = (static_cast<double>(sy) - iy) * 256;
    const float K = static_cast<float>(fx * fy / 256);
    const int br = static_cast<int>(K);
    const int bl = static_cast<int>(fy - K);
    const int tr = static_cast<int>(fx - K);
    const int tl = 256 - br - bl - tr;
    return {iy, ix, tl, tr, bl, br};
}

// Rings from the centre: a radial displacement inside the inscribed
// ellipse, worked out on the top-left quarter and mirrored into the other
// three, in place on the target.
int fromCentre(const VFAPPLY* rec, const RippleOptions& o, float* table) {
    const int height = rec->height, width = rec->width;
    const int k = o.frequency <= 0 ? 3 : o.frequency == 1 ? 5 : 7;
    table[0] = 0;
    table[256] = 1;
    for (int j = 1; j <= 255; ++j)
        table[j] = static_cast<float>(
            std::cos(o.level * 0.0031447373913913914 * 3 *
                     ((std::sin(k * 0.012319971192156862 * 2 * j) + 1) * (1 - j * 0.00392156862745098))));
    BYTE** t = rec->dstRows;
    const float cx = static_cast<float>((width - 1) * 0.5);
    const float cy = static_cast<float>((height - 1) * 0.5);
    // The two terms of the ellipse's equation, one by column and one by row,
    // worked out once each (the divisions are most of a pixel's cost).
    const int xLast = static_cast<int>(cx);
    std::vector<double> across;
    try {
        across.resize(static_cast<size_t>(std::max(xLast, 0)) + 1);
    } catch (const std::bad_alloc&) {
        return IDS_VFT_NOMEMORY;
    }
    for (int x = 1; x <= xLast; ++x) {
        const double dx = x - static_cast<double>(cx);
        across[static_cast<size_t>(x)] = dx * dx / (static_cast<double>(cx) * cx);
    }
    for (int y = 1; y <= static_cast<int>(cy); ++y) {
        const double dy = y - static_cast<double>(cy);
        const double down = dy * dy / (static_cast<double>(cy) * cy);
        BYTE* const top = t[y];
        BYTE* const bottom = t[height - 1 - y];
        // The four writes of a point, each reading the target as it stands
        // just before it. The row pointers are all taken first: the byte
        // stores could alias the row table, which would otherwise be read
        // again after each.
        auto writeScalar = [&](int x, const Taps& p) {
            const int mx = 3 * (width - 1 - x), col = 3 * p.col, mcol = 3 * (width - 1 - p.col);
            const BYTE* const s0 = t[p.row];
            const BYTE* const s1 = t[p.row + 1];
            const BYTE* const m0 = t[height - 1 - p.row];
            const BYTE* const m1 = t[height - 2 - p.row];
            const int tl = p.tl, tr = p.tr, bl = p.bl, br = p.br;
            blend(top + 3 * x, s0 + col, s0 + col + 3, s1 + col, s1 + col + 3, tl, tr, bl, br);
            blend(top + mx, s0 + mcol, s0 + mcol - 3, s1 + mcol, s1 + mcol - 3, tl, tr, bl, br);
            blend(bottom + 3 * x, m0 + col, m0 + col + 3, m1 + col, m1 + col + 3, tl, tr, bl, br);
            blend(bottom + mx, m0 + mcol, m0 + mcol - 3, m1 + mcol, m1 + mcol - 3, tl, tr, bl, br);
        };
        int x = 1;
#if defined(__SSE2__)
        // Two points at a time; the steps are the ones of centreTaps, lane
        // by lane, but for the table's entries.
        const __m128d cxv = _mm_set1_pd(cx), cyv = _mm_set1_pd(cy), dyv = _mm_set1_pd(dy);
        const __m128d downv = _mm_set1_pd(down), onev = _mm_set1_pd(1);
        const __m128i rowLimit = _mm_set1_epi32(height - 2), colLimit = _mm_set1_epi32(width - 2);
        const __m128i zeroi = _mm_setzero_si128();
        const __m128d k256 = _mm_set1_pd(256), kOver256 = _mm_set1_pd(1.0 / 256);
        for (; x + 1 <= xLast; x += 2) {
            const __m128d r2 = _mm_add_pd(_mm_loadu_pd(&across[static_cast<size_t>(x)]), downv);
            const int within = _mm_movemask_pd(_mm_cmplt_pd(r2, onev));
            if (!within)
                continue;
            // Outside points take r = 0 to keep the table's reads in range.
            const __m128d r =
                _mm_and_pd(_mm_mul_pd(_mm_sqrt_pd(r2), _mm_set1_pd(255)), _mm_cmplt_pd(r2, onev));
            alignas(16) int entry[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(entry), _mm_cvttpd_epi32(r));
            const __m128d f =
                _mm_sub_pd(r, _mm_cvtepi32_pd(_mm_load_si128(reinterpret_cast<__m128i*>(entry))));
            const __m128d lower = _mm_set_pd(table[entry[1]], table[entry[0]]);
            const __m128d upper = _mm_set_pd(table[entry[1] + 1], table[entry[0] + 1]);
            const __m128d v = _mm_cvtps_pd(
                _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(onev, f), lower), _mm_mul_pd(f, upper))));
            const __m128d dx = _mm_sub_pd(_mm_set_pd(x + 1, x), cxv);
            const __m128 sy = _mm_cvtpd_ps(_mm_add_pd(cyv, _mm_mul_pd(v, dyv)));
            const __m128 sx = _mm_cvtpd_ps(_mm_add_pd(cxv, _mm_mul_pd(v, dx)));
            const __m128i iy = _mm_cvttps_epi32(sy);
            const __m128i ix = _mm_cvttps_epi32(sx);
            const __m128i inside =
                _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(iy, zeroi), _mm_cmplt_epi32(iy, rowLimit)),
                              _mm_and_si128(_mm_cmpgt_epi32(ix, zeroi), _mm_cmplt_epi32(ix, colLimit)));
            const int ok = within & _mm_movemask_ps(_mm_castsi128_ps(inside)) & 3;
            if (!ok)
                continue;
            const __m128d fx = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(sx), _mm_cvtepi32_pd(ix)), k256);
            const __m128d fy = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(sy), _mm_cvtepi32_pd(iy)), k256);
            const __m128 K = _mm_cvtpd_ps(_mm_mul_pd(_mm_mul_pd(fx, fy), kOver256));
            const __m128d Kd = _mm_cvtps_pd(K);
            const __m128i bl = _mm_cvttpd_epi32(_mm_sub_pd(fy, Kd));
            const __m128i tr = _mm_cvttpd_epi32(_mm_sub_pd(fx, Kd));
            const TapPair taps(iy, ix, tr, bl, _mm_cvttps_epi32(K));
            for (int n = 0; n < 2; ++n) {
                if (!(ok & (1 << n)))
                    continue;
                const int px = x + n, row = taps.rows[n];
                const int mx = 3 * (width - 1 - px), col = 3 * taps.cols[n],
                          mcol = 3 * (width - 2 - taps.cols[n]);
                const BYTE* const s0 = t[row];
                const BYTE* const s1 = t[row + 1];
                const BYTE* const m0 = t[height - 1 - row];
                const BYTE* const m1 = t[height - 2 - row];
                // The mirrored writes' pairs start on the right-hand sample.
                const __m128i wTop = taps.top[n], wBottom = taps.bottom[n];
                const __m128i wTopSwapped = _mm_shuffle_epi32(wTop, _MM_SHUFFLE(1, 0, 3, 2));
                const __m128i wBottomSwapped = _mm_shuffle_epi32(wBottom, _MM_SHUFFLE(1, 0, 3, 2));
                blendPairs(top + 3 * px, s0 + col, s1 + col, wTop, wBottom);
                blendPairs(top + mx, s0 + mcol, s1 + mcol, wTopSwapped, wBottomSwapped);
                blendPairs(bottom + 3 * px, m0 + col, m1 + col, wTop, wBottom);
                blendPairs(bottom + mx, m0 + mcol, m1 + mcol, wTopSwapped, wBottomSwapped);
            }
        }
#endif
        for (; x <= xLast; ++x) {
            const Taps p =
                centreTaps(x, y, cx, cy, across[static_cast<size_t>(x)], down, table, width, height);
            if (p.row >= 0)
                writeScalar(x, p);
        }
    }
    return 1;
}

int filterFrame(VFAPPLY* rec) {
    VftRowWork* work = vftFrameRows(rec);
    if (!work)
        return 0;
    const RippleOptions o = *static_cast<const RippleOptions*>(rec->options);
    for (int k = 0; k < rec->height; ++k)
        std::memcpy(work->dstRows[k], work->srcRows[k], static_cast<size_t>(rec->rowBytes));
    const int entries = o.direction == 0 ? kCentreEntries : kEdgeEntries;
    auto* table = static_cast<float*>(kn::AllocLocked(entries * sizeof(float), true));
    if (!table)
        return IDS_VFT_NOMEMORY;
    const int result = o.direction == 0 ? fromCentre(rec, o, table) : fromEdge(rec, o, table);
    kn::FreeLocked(table);
    return result;
}

int CALLBACK vftFilterProc(VFAPPLY* rec) {
    return vftRowFilterProc(rec, filterFrame);
}

} // namespace

namespace {

const VftRadioGroup kGroups[] = {{250, 251, 250, 8, VFRADIO_ALLKEYS}, {252, 254, 252, 4, VFRADIO_ALLKEYS}};
const int kSwitched[] = {280, 281, 282, 250, 251, 252, 253, 254, 260, 210, 270};
const VftDialogTable kDialog = {0, 1, 999, 100, 100, false, kGroups, 2, kSwitched, 11};

INT_PTR CALLBACK vftDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    return vftDialogHandle(kDialog, dialog, message, w, l);
}

} // namespace
