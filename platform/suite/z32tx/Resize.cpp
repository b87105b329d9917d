// Buffers resized: nearest pixel, or area means when reducing and linear
// interpolation when enlarging, one axis after the other.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32tx/Z32Tx.h"

namespace {

constexpr int kModule = 17930;

int Fail(int code, int place) {
    c32SetDLLErrInfo(nullptr, code, 0, kModule, 1, place);
    return 0;
}

// One source position along an axis and its share of a target position.
struct Tap {
    int index;
    float weight;
};

// For every target position along one axis, the source positions it takes
// and their weights (summing to 1).
std::vector<std::vector<Tap>> Taps(int from, int to, int mode) {
    // Works on one axis alone, so the same tables serve all rows or all columns, and
    // z32TxBufResize calls it once for each axis.
    std::vector<std::vector<Tap>> taps(to);
    const double scale = static_cast<double>(from) / to;
    for (int t = 0; t < to; ++t) {
        std::vector<Tap>& out = taps[t];
        if (mode == Z32TX_RESIZE_NEAREST || from == to) {
            // Takes the source pixel under the target's centre. From 4 to 2 the scale is 2, so
            // targets 0 and 1 take sources 1 and 3. The minimum keeps a product rounded up to the
            // far end inside the row.
            out.push_back({std::min(from - 1, static_cast<int>((t + 0.5) * scale)), 1.0f});
        } else if (from > to) {
            // The stretch of source that this target covers. From 5 to 2 the scale is 2.5: target
            // 0 covers 0 to 2.5 and takes sources 0, 1 and 2 with weights 0.4, 0.4 and 0.2.
            const double lo = t * scale, hi = (t + 1) * scale;
            for (int s = static_cast<int>(lo); s < from && s < hi; ++s) {
                const double cover = std::min<double>(s + 1, hi) - std::max<double>(s, lo);
                if (cover > 0)
                    out.push_back({s, static_cast<float>(cover / scale)});
            }
        } else {
            // Aligns pixel centres and holds the ends. From 2 to 4 the positions -0.25, 0.25, 0.75
            // and 1.25 become 0, 0.25, 0.75 and 1, so the outer targets repeat the edge pixel.
            const double c = std::clamp((t + 0.5) * scale - 0.5, 0.0, static_cast<double>(from - 1));
            const int s = static_cast<int>(c);
            const double f = c - s;
            out.push_back({s, static_cast<float>(1 - f)});
            // No second tap when the position falls on a source pixel, as it does at the clamped
            // far end, where s + 1 would be past the row.
            if (f > 0 && s + 1 < from)
                out.push_back({s + 1, static_cast<float>(f)});
        }
    }
    return taps;
}

} // namespace

// Resizes the width first into float rows, then the height. Keeping fractions between the passes
// means a value is rounded once, at the end. The new buffer stays local until it is complete, so
// *phDst is untouched on failure.
int z32TxBufResize(HBUF32 hSrc, HBUF32* phDst, int nWidth, int nHeight, int nMode) {
    if (!hSrc || !phDst || nWidth <= 0 || nHeight <= 0 || nWidth > Z32TX_MAX_SIDE || nHeight > Z32TX_MAX_SIDE ||
        (nMode != Z32TX_RESIZE_NEAREST && nMode != Z32TX_RESIZE_SMOOTH))
        return Fail(3200, 1);
    int sw = 0, sh = 0, bytes = 0;
    // The count is in bytes per pixel; the allocation below needs bits, hence the factor 8.
    if (!buf32GetWHU(hSrc, &sw, &sh, &bytes) || (bytes != 1 && bytes != 3 && bytes != 4))
        return Fail(3200, 2);
    HBUF32 dst = nullptr;
    if (!buf32Alloc(&dst, bytes * 8, nWidth, nHeight, 0, nullptr))
        return Fail(1001, 3);
    void* srcMem = nullptr;
    void* dstMem = nullptr;
    buf32Lock(hSrc, BUF32_LOCK_READ, &srcMem);
    buf32Lock(dst, BUF32_LOCK_READWRITE, &dstMem);
    const BYTE* src = static_cast<const BYTE*>(srcMem);
    BYTE* out = static_cast<BYTE*>(dstMem);
    try {
        const auto tx = Taps(sw, nWidth, nMode), ty = Taps(sh, nHeight, nMode);
        // Horizontal pass into sh rows of nWidth pixels.
        std::vector<float> mid(static_cast<size_t>(nWidth) * sh * bytes);
        // Only the width changes here, so mid still has one row per source row, and the taps of ty
        // index those rows.
        for (int y = 0; y < sh; ++y) {
            const BYTE* row = src + static_cast<size_t>(y) * sw * bytes;
            float* m = &mid[static_cast<size_t>(y) * nWidth * bytes];
            for (int x = 0; x < nWidth; ++x)
                for (const Tap& t : tx[x])
                    for (int k = 0; k < bytes; ++k)
                        m[x * bytes + k] += t.weight * row[t.index * bytes + k];
        }
        std::vector<float> acc(static_cast<size_t>(nWidth) * bytes);
        for (int y = 0; y < nHeight; ++y) {
            // The sums belong to one target row; what is left from the row before would be added
            // to it.
            std::fill(acc.begin(), acc.end(), 0.0f);
            for (const Tap& t : ty[y]) {
                const float* m = &mid[static_cast<size_t>(t.index) * nWidth * bytes];
                for (size_t i = 0; i < acc.size(); ++i)
                    acc[i] += t.weight * m[i];
            }
            BYTE* o = out + static_cast<size_t>(y) * nWidth * bytes;
            // Rounds to nearest and clamps, because float weights may sum to slightly more than 1.
            for (size_t i = 0; i < acc.size(); ++i)
                o[i] = static_cast<BYTE>(std::clamp(std::lround(acc[i]), 0L, 255L));
        }
    } catch (const std::bad_alloc&) {
        buf32Unlock(hSrc);
        buf32Free(dst);
        return Fail(1001, 4);
    }
    buf32Unlock(hSrc);
    buf32Unlock(dst);
    *phDst = dst;
    return 1;
}
