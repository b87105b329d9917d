/*
 * Turns paths into a mask of soft-edged coverage in a one-byte raster. The paths become scan
 * segments scaled by the zoom, and a sweep over them yields the crossings of each pixel row, whose
 * pairs are filled with 255 and softened at their ends. The same segments are then ranged by x for
 * a pass over the columns, and a last pass spreads the nodes of closed paths. Pixels are only ever
 * raised, so a later estimate cannot dim a filled span.
 */
#include "vector/paths/EdgeMask.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/suite/aemath/AeMath.h"
#include "vector/paths/PathCheck.h"
#include "vector/paths/PathQuery.h"
#include "vector/paths/ScanCrossings.h"

using namespace pathcore;

namespace {

// Function number of this module's records.
constexpr int kGetMask = 20;

// The target's pixels: reads outside rcArea give 0, writes outside it are
// skipped with a warning.
class Raster {
public:
    explicit Raster(tagOUTLINEMEM* mem) : mem_(mem), area_(mem->rcArea) {}

    // The pixel becomes the larger of its value and the estimate (0..255,
    // truncated).
    void Raise(double x, double y, double estimate, int place) const {
        // At does no check of its own, so this test has to come first. Even an estimate of 0
        // records the warning when it falls outside.
        if (!Inside(x, y)) {
            Fail(ZPATH_ERR_COMPUTE, 1, ZPATH_MODULE_MASK, kGetMask, place);
            return;
        }
        BYTE& p = At(x, y);
        const int v = static_cast<int>(std::clamp(estimate, 0.0, 255.0));
        if (v > p)
            p = static_cast<BYTE>(v);
    }
    // 255 from column ceil(x0) to column floor(x1) of the row, clipped.
    void Span(double x0, double x1, long long row) const {
        // Limiting both ends to one column beyond the area keeps the casts to int in range, even
        // for infinite values. hi is one past the last column: x0 = 2.25 and x1 = 5.5 give 3 and
        // 6, for columns 3 to 5.
        const double lo = std::clamp(std::ceil(x0), area_.left - 1.0, area_.right + 1.0);
        const double hi = std::clamp(std::floor(x1) + 1.0, area_.left - 1.0, area_.right + 1.0);
        const int y = static_cast<int>(row);
        MyLineProc1(static_cast<int>(lo), y, static_cast<int>(hi), y, 255, mem_, area_.left, area_.top,
                    area_.right, area_.bottom);
    }
    long long Top() const { return area_.top; }
    long long Bottom() const { return area_.bottom; }
    long long Left() const { return area_.left; }
    long long Right() const { return area_.right; }

private:
    bool Inside(double x, double y) const {
        return x >= area_.left && x < area_.right && y >= area_.top && y < area_.bottom;
    }
    BYTE& At(double x, double y) const {
        const long long width = static_cast<long long>(area_.right) - area_.left;
        return mem_->pBits[(static_cast<long long>(y) - area_.top) * width +
                           (static_cast<long long>(x) - area_.left)];
    }

    tagOUTLINEMEM* mem_;
    RECT area_;
};

// floor(v) limited to [lo, hi], for the ranges of rows and columns.
long long FloorWithin(double v, long long lo, long long hi) {
    // std::clamp would let NaN through to the cast, where it is undefined, so NaN takes the lower
    // limit.
    if (std::isnan(v))
        return lo;
    return static_cast<long long>(
        std::clamp(std::floor(v), static_cast<double>(lo), static_cast<double>(hi)));
}

bool Finite(double a, double b) {
    return std::isfinite(a) && std::isfinite(b);
}

int MemFail(int place) {
    return Fail(ZPATH_ERR_MEMORY, 2, ZPATH_MODULE_MASK, kGetMask, place);
}

} // namespace

int zpathGetMask(tagZPATH** ppPaths, int nCount, int nEvenOdd, tagOUTLINEMEM* pMem) {
    if (!ValidPaths(ppPaths, nCount))
        return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_MASK, kGetMask, 0);
    if (!pMem || !pMem->pBits)
        return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_MASK, kGetMask, 1);
    // A zoom of -4 gives 0.25. A zoom of 0 gives an infinity and NaN stays NaN, so the test below
    // refuses both.
    const double f = pMem->dZoom > 0.0 ? pMem->dZoom : -1.0 / pMem->dZoom;
    if (!std::isfinite(f))
        return Fail(ZPATH_ERR_ARGUMENT, 2, ZPATH_MODULE_MASK, kGetMask, 2);
    const bool evenOdd = nEvenOdd != 0;

    std::vector<ScanSegment> segs;
    CrossingList list;
    ScanSweep sweep;
    if (!BuildScanSegments(ppPaths, nCount, 0.0, 0.0, f, false, &segs) || !sweep.Start(segs))
        return MemFail(3);
    if (!list.Reserve())
        return MemFail(4);
    tagDRECT bounds{};
    zpathGetBoundingRect(ppPaths, nCount, &bounds);
    const Raster raster(pMem);

    // Rows: one sample line at y = row, 255 inside, the pixels holding the
    // span's ends raised by their coverage.
    const long long firstRow = FloorWithin(f * bounds.top, raster.Top(), raster.Bottom());
    // The limits differ by one from those of firstRow so that the loop is empty when the paths
    // miss the raster: bounds past the bottom give Bottom() and Bottom() - 1.
    const long long lastRow = FloorWithin(f * bounds.bottom, raster.Top() - 1, raster.Bottom() - 1);
    for (long long r = firstRow; r <= lastRow; ++r) {
        if (!CollectAll(segs, &sweep, kScanY, static_cast<double>(r), false, evenOdd, &list))
            return MemFail(5);
        const size_t count = list.Count();
        // Crossings are read as pairs of entry and exit, so a row with an odd count is left alone.
        if (count == 0 || count % 2 != 0)
            continue;
        for (size_t k = 0; k < count; k += 2) {
            const double x0 = list.At(k), x1 = list.At(k + 1);
            if (IsEqual(x0, x1) || !Finite(x0, x1))
                continue;
            raster.Span(x0, x1, r);
            const double f0 = std::floor(x0), f1 = std::floor(x1);
            // x0 = 2.25 leaves three quarters of column 2 covered, which raises it to 191; x1 =
            // 5.5 reaches halfway into the next step and raises column 6 to 127.
            raster.Raise(f0, static_cast<double>(r), (1.0 - (x0 - f0)) * 255.0, 6);
            raster.Raise(f1 + 1.0, static_cast<double>(r), (x1 - f1) * 255.0, 7);
        }
    }

    // Columns: the crossings of the vertical line x = c with the segments
    // whose x range, taken at pixel centres (half a pixel to the left),
    // holds c; only the ends of the pairs are raised.
    for (ScanSegment& s : segs)
        ScanRange(&s, kScanX);
    // The segments now hold x ranges in place of y ranges, so the sweep has to be started again
    // before it is asked by column.
    if (!sweep.Start(segs))
        return MemFail(8);
    const long long firstColumn = FloorWithin(f * bounds.left, raster.Left(), raster.Right());
    const long long lastColumn = FloorWithin(f * bounds.right, raster.Left() - 1, raster.Right() - 1);
    for (long long c = firstColumn; c <= lastColumn; ++c) {
        const double x = static_cast<double>(c);
        list.Clear();
        for (int i : sweep.At(x)) {
            const ScanSegment& s = segs[static_cast<size_t>(i)];
            if (s.minimum - 0.5 <= x && x <= s.maximum - 0.5 && !CollectCrossings(s, kScanX, x, false, &list))
                return MemFail(8);
        }
        // CollectAll was given the fill rule for the rows; here the crossings arrive segment by
        // segment, so the nonzero rule is applied once the column is complete.
        if (!evenOdd)
            list.MergeNonzero();
        const size_t count = list.Count();
        if (count == 0 || count % 2 != 0)
            continue;
        for (size_t k = 0; k < count; k += 2) {
            const double y0 = list.At(k), y1 = list.At(k + 1);
            if (IsEqual(y0, y1) || !Finite(y0, y1))
                continue;
            // The rounded values only decide whether an end belongs to the scanned rows; the pixel
            // comes from the floor. y0 = 3.75 tests row 4 but raises row 3, to 63.
            const double r0 = y0 >= 0.0 ? std::trunc(y0 + 0.5) : std::trunc(y0 - 0.5);
            const double r1 = y1 >= 0.0 ? std::trunc(y1 + 0.5) : std::trunc(y1 - 0.5);
            if (r0 >= firstRow && r0 <= lastRow) {
                const double f0 = std::floor(y0);
                raster.Raise(x, f0, (1.0 - (y0 - f0)) * 255.0, 9);
            }
            if (r1 >= firstRow && r1 <= lastRow) {
                const double f1 = std::floor(y1);
                // An end exactly on a row touches that row's sample line and counts as full; y1 =
                // 6.5 instead raises row 7 to 127.
                if (IsEqual(y1, f1))
                    raster.Raise(x, f1, 255.0, 10);
                else
                    raster.Raise(x, f1 + 1.0, (y1 - f1) * 255.0, 11);
            }
        }
    }

    // Nodes of the closed paths: their coverage shared among the four
    // pixels around them.
    for (int p = 0; p < nCount; ++p) {
        const tagZPATH* path = ppPaths[p];
        if (!path->bClosed)
            continue;
        for (int i = 0; i < path->nNodeNo; ++i) {
            const double X = f * path->pNode[i].dptNode.x, Y = f * path->pNode[i].dptNode.y;
            if (!Finite(X, Y))
                continue;
            const double fi = std::floor(X), fj = std::floor(Y);
            // The four weights add up to 1: fx = 0.25 and fy = 0.5 give 95 to each left pixel and
            // 31 to each right one.
            const double fx = X - fi, fy = Y - fj;
            raster.Raise(fi, fj, (1.0 - fx) * (1.0 - fy) * 255.0, 12);
            raster.Raise(fi, fj + 1.0, (1.0 - fx) * fy * 255.0, 12);
            raster.Raise(fi + 1.0, fj, fx * (1.0 - fy) * 255.0, 12);
            raster.Raise(fi + 1.0, fj + 1.0, fx * fy * 255.0, 12);
        }
    }
    return 1;
}
