#include "vector/paths/FillMask.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/PathQuery.h"
#include "vector/paths/ScanCrossings.h"
#include "vector/paths/SegmentMath.h"

using namespace pathcore;

namespace {

enum Function {
    kGetMask1 = 1,
    kGetMaskBuf = 2,
};

// The coverage of one pixel row, summed over its sample lines before it is
// added to the buffer. Every contribution is at least 0 and the buffer keeps
// sums at 255, so adding the row's sum once gives the bytes that adding each
// contribution in turn would. Whole pixels of a span are kept as a run (its
// weight added at its first pixel and taken off after its last) and summed
// across the row at the end; the partly covered ends go to their pixel.
class RowCoverage {
public:
    bool Reset(int width) {
        try {
            ends_.assign(static_cast<size_t>(width) + 1, 0);
            runs_.assign(static_cast<size_t>(width) + 1, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        width_ = width;
        lo_ = width;
        hi_ = -1;
        return true;
    }

    // The span (x0, x1) of a sample line of the given weight.
    void AddSpan(double x0, double x1, int weight) {
        if (!std::isfinite(x0) || !std::isfinite(x1))
            return;
        // Pixels beyond the buffer get nothing, so far coordinates can be
        // pulled in to one pixel outside without changing what lands inside.
        x0 = std::clamp(x0, -1.0, width_ + 1.0);
        x1 = std::clamp(x1, -1.0, width_ + 1.0);
        const long long f0 = static_cast<long long>(std::floor(x0));
        const long long f1 = static_cast<long long>(std::floor(x1));
        if (f0 == f1) {
            End(f0, static_cast<int>((x1 - x0) * weight));
            return;
        }
        End(f0, static_cast<int>((1.0 - (x0 - f0)) * weight));
        const long long from = std::max(f0 + 1, 0LL), to = std::min<long long>(f1, width_);
        if (from < to) {
            runs_[static_cast<size_t>(from)] += weight;
            runs_[static_cast<size_t>(to)] -= weight;
            Touch(from, to - 1);
        }
        End(f1, static_cast<int>((x1 - f1) * weight));
    }

    // Adds the row's sums to the row of the buffer and clears them.
    void MergeInto(BYTE* row) {
        // Locals, which the stores to the row's bytes cannot change.
        int* runs = runs_.data();
        int* ends = ends_.data();
        const int hi = hi_;
        int run = 0;
        for (int p = lo_; p <= hi; ++p) {
            run += runs[p];
            const int sum = row[p] + run + ends[p];
            row[p] = static_cast<BYTE>(sum > 255 ? 255 : sum);
            runs[p] = 0;
            ends[p] = 0;
        }
        if (hi >= lo_)
            runs[hi + 1] = 0;
        lo_ = width_;
        hi_ = -1;
    }

private:
    void End(long long p, int v) {
        if (p >= 0 && p < width_) {
            ends_[static_cast<size_t>(p)] += v;
            Touch(p, p);
        }
    }
    void Touch(long long a, long long b) {
        lo_ = std::min(lo_, static_cast<int>(a));
        hi_ = std::max(hi_, static_cast<int>(b));
    }

    std::vector<int> ends_, runs_;
    int width_ = 0, lo_ = 0, hi_ = -1;
};

// Aliased: from ceil(x0) to floor(x1), at least the pixel ceil(x0). Two
// spans that meet in one pixel leave it at 255.
void SetSpan(BYTE* row, int width, double x0, double x1) {
    if (!std::isfinite(x0) || !std::isfinite(x1))
        return;
    x0 = std::clamp(x0, -1.0, width + 1.0);
    x1 = std::clamp(x1, -1.0, width + 1.0);
    const long long c0 = static_cast<long long>(std::ceil(x0));
    const long long last = std::min<long long>(std::max(static_cast<long long>(std::floor(x1)), c0), width - 1);
    const long long first = std::max(c0, 0LL);
    if (first <= last)
        std::memset(row + first, 255, static_cast<size_t>(last - first + 1));
}

// What a call works in, kept by each thread from one call to the next so
// that rendering a frame's masks does not allocate for every one.
struct Scratch {
    std::vector<BYTE> row;
    std::vector<ScanSegment> segs;
    CrossingList list;
    ScanSweep sweep;
    RowCoverage coverage;
};

// Sets the pixel of a locked buffer when it lies inside; buf32PointAddr
// itself does not check.
inline void SetPixel(HBUF32 hBuf, int width, int height, long long x, long long y) {
    if (x >= 0 && x < width && y >= 0 && y < height)
        *buf32PointAddr(hBuf, static_cast<int>(x), static_cast<int>(y)) = 255;
}

int MemFail(int function, int place) {
    return Fail(ZPATH_ERR_MEMORY, 2, ZPATH_MODULE_MASK, function, place);
}

// Value truncated towards zero, or its ceiling when it lies 1e-8 or more
// above the truncation.
double CeilTol(double v) {
    const double t = std::trunc(v);
    return v - t >= 1e-8 ? std::ceil(v) : t;
}

} // namespace

int zpathGetMask1(tagZPATH** ppPaths, int nCount, double dOffsetX, double dOffsetY, double dScale,
                  int nEvenOdd, int nAntiAlias, HBUF32 hBuf) {
    if (!ValidPaths(ppPaths, nCount))
        return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_MASK, kGetMask1, 0);
    int width = 0, height = 0;
    if (!buf32GetWHU(hBuf, &width, &height, nullptr))
        return MemFail(kGetMask1, 1);
    const bool evenOdd = nEvenOdd != 0;
    const bool antiAlias = nAntiAlias == 1;

    thread_local Scratch scratch;
    std::vector<BYTE>& row = scratch.row;
    std::vector<ScanSegment>& segs = scratch.segs;
    CrossingList& list = scratch.list;
    try {
        row.resize(static_cast<size_t>(width));
    } catch (const std::bad_alloc&) {
        return MemFail(kGetMask1, 2);
    }
    if (!BuildScanSegments(ppPaths, nCount, dOffsetX, dOffsetY, dScale, true, &segs) ||
        !scratch.sweep.Start(segs) || (antiAlias && !scratch.coverage.Reset(width)))
        return MemFail(kGetMask1, 2);
    if (!list.Reserve())
        return MemFail(kGetMask1, 3);

    const int lines = antiAlias ? 4 : 1;
    for (int r = 0; r < height; ++r) {
        if (!buf32Line(hBuf, r, BUF32_LINE_READ, row.data()))
            return MemFail(kGetMask1, 4);
        for (int j = 0; j < lines; ++j) {
            // Weights 64, 64, 64, 63 (sum 255) anti-aliased, 255 aliased.
            const int weight = (antiAlias ? 64 : 256) - (j == lines - 1 ? 1 : 0);
            if (!CollectAll(segs, &scratch.sweep, kScanY, r + static_cast<double>(j) / lines, true, evenOdd,
                            &list))
                return MemFail(kGetMask1, 5);
            const size_t count = list.Count();
            if (count == 0 || count % 2 != 0)
                continue;
            for (size_t k = 0; k < count; k += 2) {
                if (IsEqual(list.At(k), list.At(k + 1)))
                    continue;
                if (antiAlias)
                    scratch.coverage.AddSpan(list.At(k), list.At(k + 1), weight);
                else
                    SetSpan(row.data(), width, list.At(k), list.At(k + 1));
            }
        }
        if (antiAlias)
            scratch.coverage.MergeInto(row.data());
        if (!buf32Line(hBuf, r, BUF32_LINE_WRITE, row.data()))
            return MemFail(kGetMask1, 6);
    }

    if (!antiAlias) {
        // Columns: the ends of every vertical span are set, so that slivers
        // thinner than a row between two sample lines stay visible.
        for (ScanSegment& s : segs)
            ScanRange(&s, kScanX);
        if (!scratch.sweep.Start(segs))
            return MemFail(kGetMask1, 7);
        for (int c = 0; c < width; ++c) {
            if (!CollectAll(segs, &scratch.sweep, kScanX, c, false, evenOdd, &list))
                return MemFail(kGetMask1, 7);
            const size_t count = list.Count();
            if (count == 0 || count % 2 != 0)
                continue;
            for (size_t k = 0; k < count; k += 2) {
                const double y0 = list.At(k), y1 = list.At(k + 1);
                if (IsEqual(y0, y1) || !std::isfinite(y0) || !std::isfinite(y1))
                    continue;
                SetPixel(hBuf, width, height, c,
                         static_cast<long long>(std::ceil(std::clamp(y0, -1.0, height + 1.0))));
                SetPixel(hBuf, width, height, c,
                         static_cast<long long>(std::floor(std::clamp(y1, -1.0, height + 1.0))));
            }
        }
    }
    return 1;
}

int zpathGetMaskBuf(tagZPATH** ppPaths, int nCount, double dScale, int nEvenOdd, int nAntiAlias,
                    HBUF32* phBuf, tagDPOINT* pOrigin) {
    if (!ValidPaths(ppPaths, nCount))
        return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_MASK, kGetMaskBuf, 0);
    if (!phBuf || !pOrigin)
        return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_MASK, kGetMaskBuf, 1);
    if (*phBuf)
        return 0;
    bool anyClosed = false;
    for (int p = 0; p < nCount; ++p)
        anyClosed = anyClosed || ppPaths[p]->bClosed;
    if (!anyClosed)
        return 0;

    tagDRECT rc;
    if (!zpathGetBoundingRect(ppPaths, nCount, &rc))
        return 0;
    const double originX = CeilTol(-rc.left), originY = CeilTol(-rc.top);
    const double w = CeilTol(rc.right - rc.left) + 2.0, h = CeilTol(rc.bottom - rc.top) + 2.0;
    if (!(w >= 1.0 && w <= INT_MAX && h >= 1.0 && h <= INT_MAX))
        return MemFail(kGetMaskBuf, 2);

    HBUF32 buf = nullptr;
    const BYTE zero[8] = {};
    if (!buf32Alloc(&buf, 8, static_cast<int>(w), static_cast<int>(h), 1, zero))
        return MemFail(kGetMaskBuf, 3);
    if (!buf32Lock(buf, BUF32_LOCK_READWRITE, nullptr)) {
        buf32Free(buf);
        return MemFail(kGetMaskBuf, 4);
    }
    const int ok = zpathGetMask1(ppPaths, nCount, originX, originY, dScale, nEvenOdd, nAntiAlias, buf);
    buf32Unlock(buf);
    if (!ok) {
        buf32Free(buf);
        return 0;
    }
    *phBuf = buf;
    *pOrigin = tagDPOINT{originX, originY};
    return 1;
}
