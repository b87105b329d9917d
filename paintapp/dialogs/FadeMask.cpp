// The transition masks of Paste over Frames.

#include "paintapp/dialogs/FadeMask.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

int FrbFadeThreshold(int nSteps, int nStep, BOOL bReverse) {
    const int n = std::max(1, nSteps);
    const int s = (256 / n) * (nStep + 1);
    const bool last = nStep + 1 >= n;
    if (bReverse)
        return last ? 255 : std::max(0, s - 1);
    return last ? 0 : std::min(255, 256 - s);
}

void FrbThresholdMask(const BYTE* pPattern, size_t nCount, int nThreshold, BOOL bReverse, BYTE* pOut) {
    if (bReverse)
        for (size_t i = 0; i < nCount; ++i)
            pOut[i] = pPattern[i] <= nThreshold ? 255 : 0;
    else
        for (size_t i = 0; i < nCount; ++i)
            pOut[i] = pPattern[i] >= nThreshold ? 255 : 0;
}

FrbBlurWindow FrbBoxBlurWindow(int nWidth, int nHeight, int nLevel) {
    static const int kDivisor[3] = {25, 18, 10};
    static const int kLeast[3] = {5, 7, 9};
    FrbBlurWindow win;
    if (nLevel < 1 || nLevel > 3 || nWidth < 1 || nHeight < 1)
        return win;
    int size = nWidth / kDivisor[nLevel - 1];
    size -= size % 2;
    size = std::max(size, kLeast[nLevel - 1]);
    size = std::min(size, std::min(nWidth, nHeight));
    win.nSize = size;
    win.nRadius = size < 2 ? 1 : size / 2;
    return win;
}

namespace {
// Exact division by a fixed divisor d of numerators below 2^31: with
// l = ceil(log2 d) and m = ceil(2^(31 + l) / d), n / d is (n * m) >> (31 + l)
// (Granlund and Montgomery); m has at most 32 bits, so n * m fits in 64.
struct Reciprocal {
    explicit Reciprocal(uint64_t d) {
        while ((uint64_t(1) << m_nShift) < d)
            ++m_nShift;
        m_nShift += 31;
        m_nFactor = ((uint64_t(1) << m_nShift) + d - 1) / d;
    }
    uint64_t fnDivide(uint64_t n) const { return (n * m_nFactor) >> m_nShift; }
    uint64_t m_nFactor = 1;
    int m_nShift = 0;
};
} // namespace

BOOL FrbBoxBlur(const BYTE* pSrc, BYTE* pDst, int nWidth, int nHeight, int nLevel) {
    const FrbBlurWindow win = FrbBoxBlurWindow(nWidth, nHeight, nLevel);
    if (!win.nSize || !pSrc || !pDst)
        return FALSE;
    const int w = nWidth, h = nHeight, r = win.nRadius;
    // Rows are packed: the pitch is the width itself.
    const size_t pitch = static_cast<size_t>(w);
    std::vector<uint32_t> column;
    try {
        column.assign(pitch, 0);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    // The window of row y covers rows y - r .. y + r - 1; start with the
    // rows of y = 0 less the last, which the loop adds.
    for (int y = 0; y < std::min(h, r - 1); ++y) {
        const BYTE* row = pSrc + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < w; ++x)
            column[size_t(x)] += row[x];
    }
    for (int y = 0; y < h; ++y) {
        const int entering = y + r - 1, leaving = y - r - 1;
        if (entering < h) {
            const BYTE* row = pSrc + static_cast<size_t>(entering) * pitch;
            for (int x = 0; x < w; ++x)
                column[size_t(x)] += row[x];
        }
        if (leaving >= 0) {
            const BYTE* row = pSrc + static_cast<size_t>(leaving) * pitch;
            for (int x = 0; x < w; ++x)
                column[size_t(x)] -= row[x];
        }
        const uint32_t rows = static_cast<uint32_t>(std::min(h, y + r) - std::max(0, y - r));
        BYTE* out = pDst + static_cast<size_t>(y) * pitch;
        uint64_t sum = 0;
        for (int x = 0; x < std::min(w, r - 1); ++x)
            sum += column[size_t(x)];
        // Columns r .. w - r have the whole window: their count is the same,
        // and its exact reciprocal replaces the division.
        const uint64_t full = uint64_t(rows) * uint64_t(2 * r);
        const Reciprocal inverse(full);
        const bool fast = full * 255u < (uint64_t(1) << 31);
        for (int x = 0; x < w; ++x) {
            if (x + r - 1 < w)
                sum += column[size_t(x + r - 1)];
            if (x - r - 1 >= 0)
                sum -= column[size_t(x - r - 1)];
            if (fast && x >= r && x + r <= w) {
                out[x] = static_cast<BYTE>(inverse.fnDivide(sum));
                continue;
            }
            const uint64_t count = uint64_t(rows) * uint64_t(std::min(w, x + r) - std::max(0, x - r));
            out[x] = static_cast<BYTE>(sum / count);
        }
    }
    return TRUE;
}
