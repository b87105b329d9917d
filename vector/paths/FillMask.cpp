#include "vector/paths/FillMask.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

inline void AddCoverage(BYTE* row, long long width, long long p, int v) {
    if (p >= 0 && p < width)
        row[p] = static_cast<BYTE>(std::min(255, row[p] + v));
}

// Coverage of the span (x0, x1) on a sample line of the given weight.
void AddSpan(BYTE* row, int width, double x0, double x1, int weight, bool antiAlias) {
    if (!std::isfinite(x0) || !std::isfinite(x1))
        return;
    // Pixels beyond the buffer get nothing, so far coordinates can be pulled
    // in to one pixel outside without changing what lands inside.
    x0 = std::clamp(x0, -1.0, width + 1.0);
    x1 = std::clamp(x1, -1.0, width + 1.0);
    if (antiAlias) {
        const long long f0 = static_cast<long long>(std::floor(x0));
        const long long f1 = static_cast<long long>(std::floor(x1));
        if (f0 == f1) {
            AddCoverage(row, width, f0, static_cast<int>((x1 - x0) * weight));
            return;
        }
        AddCoverage(row, width, f0, static_cast<int>((1.0 - (x0 - f0)) * weight));
        const long long end = std::min<long long>(f1, width);
        for (long long p = std::max(f0 + 1, 0LL); p < end; ++p)
            row[p] = static_cast<BYTE>(std::min(255, row[p] + weight));
        AddCoverage(row, width, f1, static_cast<int>((x1 - f1) * weight));
        return;
    }
    // Aliased: from ceil(x0) to floor(x1), at least the pixel ceil(x0). Two
    // spans that meet in one pixel leave it at 255.
    const long long c0 = static_cast<long long>(std::ceil(x0));
    const long long last = std::max(static_cast<long long>(std::floor(x1)), c0);
    for (long long p = std::max(c0, 0LL); p <= last && p < width; ++p)
        row[p] = 255;
}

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

    std::vector<BYTE> row;
    std::vector<ScanSegment> segs;
    CrossingList list;
    try {
        row.resize(static_cast<size_t>(width));
    } catch (const std::bad_alloc&) {
        return MemFail(kGetMask1, 2);
    }
    if (!BuildScanSegments(ppPaths, nCount, dOffsetX, dOffsetY, dScale, true, &segs))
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
            if (!CollectAll(segs, kScanY, r + static_cast<double>(j) / lines, true, evenOdd, &list))
                return MemFail(kGetMask1, 5);
            const size_t count = list.Count();
            if (count == 0 || count % 2 != 0)
                continue;
            for (size_t k = 0; k < count; k += 2)
                if (!IsEqual(list.At(k), list.At(k + 1)))
                    AddSpan(row.data(), width, list.At(k), list.At(k + 1), weight, antiAlias);
        }
        if (!buf32Line(hBuf, r, BUF32_LINE_WRITE, row.data()))
            return MemFail(kGetMask1, 6);
    }

    if (!antiAlias) {
        // Columns: the ends of every vertical span are set, so that slivers
        // thinner than a row between two sample lines stay visible.
        for (ScanSegment& s : segs)
            ScanRange(&s, kScanX);
        for (int c = 0; c < width; ++c) {
            if (!CollectAll(segs, kScanX, c, false, evenOdd, &list))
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
