// The ripple filter: waves running in from the picture's edges, or rings
// spreading from its centre.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "effects/filterhost/FilterHost.h"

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

// One channel of a bilinear sum of four pixels, weights summing to 256.
inline BYTE blend(int tl, int tr, int bl, int br, const BYTE* a, const BYTE* b, const BYTE* c, const BYTE* d,
                  int ch) {
    return static_cast<BYTE>((tl * a[ch] + tr * b[ch] + bl * c[ch] + br * d[ch]) >> 8);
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
    const int yLast = rec->fieldCode == 0 ? height - 1 : rec->fieldCode == 2 ? 2 * (height - 1) : 2 * height - 1;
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
        for (int x = 0; x < width; ++x) {
            const double dv = dvRow[x];
            const double A = y + dv;
            const double B = frame ? i + dv : A / 2;
            const float fy = static_cast<float>(A - static_cast<double>(static_cast<long long>(A)));
            const double dh = dhRow[-(x / 2)];
            const double X = x + dh;
            const int ix = static_cast<int>(X);
            const float fx = static_cast<float>(X - ix);
            const int iy = static_cast<int>(B);
            if (!(fy >= 0 && fy < 1 && fx >= 0 && fx < 1 && iy >= 0 && iy + 1 < height && ix >= 0 &&
                  ix + 1 < width))
                continue;
            const double K = static_cast<double>(fx) * 256 * fy * 256 / 256;
            const float J = static_cast<float>(K);
            const auto tr = static_cast<int16_t>(static_cast<int>(256.0 * fx - J));
            const auto bl = static_cast<int16_t>(static_cast<int>(256.0 * fy - J));
            const auto br = static_cast<int16_t>(static_cast<int>(K));
            const int16_t tl = static_cast<int16_t>(256 - tr - bl - br);
            const BYTE* a = src[iy] + 3 * ix;
            const BYTE* c = src[iy + 1] + 3 * ix;
            BYTE px[3];
            for (int ch = 0; ch < 3; ++ch)
                px[ch] = blend(tl, tr, bl, br, a, a + 3, c, c + 3, ch);
            std::memcpy(out + 3 * x, px, 3);
        }
    }
    return 1;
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
        for (int x = 1; x <= xLast; ++x) {
            const double dx = x - static_cast<double>(cx);
            const double r2 = across[static_cast<size_t>(x)] + down;
            if (r2 >= 1)
                continue;
            const double r = std::sqrt(r2) * 255;
            const int i = static_cast<int>(r);
            const float v = static_cast<float>((1 - (r - i)) * table[i] + (r - i) * table[i + 1]);
            const float sy = static_cast<float>(cy + v * dy);
            const float sx = static_cast<float>(cx + v * dx);
            const int iy = static_cast<int>(sy);
            const int ix = static_cast<int>(sx);
            if (!(iy >= 1 && iy < height - 2 && ix >= 1 && ix < width - 2))
                continue;
            const double fx = (static_cast<double>(sx) - ix) * 256;
            const double fy = (static_cast<double>(sy) - iy) * 256;
            const float K = static_cast<float>(fx * fy / 256);
            const int br = static_cast<int>(K);
            const int bl = static_cast<int>(fy - K);
            const int tr = static_cast<int>(fx - K);
            const int tl = 256 - br - bl - tr;
            // Each write reads the target as it stands just before it.
            const int mx = width - 1 - x, my = height - 1 - y;
            const int mix = width - 1 - ix, miy = height - 1 - iy;
            auto put = [&](BYTE* out, const BYTE* a, const BYTE* b, const BYTE* c, const BYTE* d) {
                BYTE px[3];
                for (int ch = 0; ch < 3; ++ch)
                    px[ch] = blend(tl, tr, bl, br, a, b, c, d, ch);
                std::memcpy(out, px, 3);
            };
            put(t[y] + 3 * x, t[iy] + 3 * ix, t[iy] + 3 * (ix + 1), t[iy + 1] + 3 * ix,
                t[iy + 1] + 3 * (ix + 1));
            put(t[y] + 3 * mx, t[iy] + 3 * mix, t[iy] + 3 * (mix - 1), t[iy + 1] + 3 * mix,
                t[iy + 1] + 3 * (mix - 1));
            put(t[my] + 3 * x, t[miy] + 3 * ix, t[miy] + 3 * (ix + 1), t[miy - 1] + 3 * ix,
                t[miy - 1] + 3 * (ix + 1));
            put(t[my] + 3 * mx, t[miy] + 3 * mix, t[miy] + 3 * (mix - 1), t[miy - 1] + 3 * mix,
                t[miy - 1] + 3 * (mix - 1));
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
