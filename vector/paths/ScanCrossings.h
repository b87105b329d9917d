#pragma once
// The scan machinery shared by the fill masks (not exported): the segment
// table of the paths mapped into raster coordinates, the crossings of a
// scan line with the segments, ordered and merged by the winding rule.

#include <algorithm>
#include <new>
#include <vector>

#include "vector/paths/PathRecords.h"

namespace pathcore {

// Axes: a row pass scans along lines of constant y, a column pass along lines
// of constant x.
enum ScanAxis { kScanY = 1, kScanX = 0 };

// One segment of a path, mapped to raster coordinates.
struct ScanSegment {
    double minimum, maximum; // range of the scan coordinate over the segment
    int path, startNode, endNode;
    tagZNODE a, b;
    double extreme[2]; // parameters strictly inside (0, 1) of the scan coordinate's extremes, -1 if absent
    int extremeNo;
    double px[4], py[4]; // power forms
    double bz[2][4];     // Bezier ordinates per axis (kScanX, kScanY): P0..P3
    bool curve;

    const double* Poly(int axis) const { return axis == kScanY ? py : px; }
    double End(int axis, bool atB) const {
        const tagDPOINT& p = atB ? b.dptNode : a.dptNode;
        return axis == kScanY ? p.y : p.x;
    }
};

struct Crossing {
    double at; // coordinate along the scan line
    int dir;   // +1, -1 or 0
};

// Crossings kept in ascending order as they arrive; equal coordinates keep
// their order of arrival.
class CrossingList {
public:
    bool Reserve() {
        try {
            items_.reserve(100);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    void Clear() { items_.clear(); }
    bool Add(double at, int dir) {
        try {
            items_.push_back(Crossing{at, dir});
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (size_t i = items_.size() - 1; i > 0 && items_[i].at < items_[i - 1].at; --i)
            std::swap(items_[i], items_[i - 1]);
        return true;
    }
    // Keeps, from each run of crossings whose directions sum to zero, its first
    // and last: each pair (2k, 2k + 1) then bounds a span of nonzero winding.
    void MergeNonzero() {
        size_t count = items_.size();
        for (size_t j = 0; j < count; j += 2) {
            int sum = 0;
            size_t i = j;
            for (;;) {
                sum += items_[i].dir;
                if (sum == 0)
                    break;
                if (++i == count)
                    break;
            }
            if (i > j + 1) {
                items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(j + 1),
                             items_.begin() + static_cast<std::ptrdiff_t>(i));
                count -= i - j - 1;
            }
        }
    }
    size_t Count() const { return items_.size(); }
    double At(size_t i) const { return items_[i].at; }

private:
    std::vector<Crossing> items_;
};

// The segments that take part in a series of scan lines of ascending value:
// those whose range holds the line (within the tolerance of the comparisons),
// found without testing every segment on every line. Segments enter in the
// order of their minimum and leave past their maximum; the ones taking part
// are kept in table order, so that crossings arrive as they would from a walk
// over the whole table.
class ScanSweep {
public:
    // Starts over for lines along the axis the segments' ranges were taken
    // for. false when the memory cannot be had.
    bool Start(const std::vector<ScanSegment>& segs);
    // The segments taking part at v (table indices, ascending); v must not be
    // smaller than at the previous call.
    const std::vector<int>& At(double v);

private:
    const std::vector<ScanSegment>* segs_ = nullptr;
    std::vector<int> order_; // by minimum
    size_t next_ = 0;        // first of order_ not entered yet
    std::vector<int> active_;
};

// The segments of the paths, each point mapped to scale (offset + p), with
// their ranges along kScanY. Open paths are skipped when bClosedOnly is set
// and otherwise treated as closed. false when the table cannot be allocated.
bool BuildScanSegments(tagZPATH* const* ppPaths, int nCount, double dOffsetX, double dOffsetY, double dScale,
                       bool bClosedOnly, std::vector<ScanSegment>* pSegs);

// Extremes and range of the scan coordinate of a segment.
void ScanRange(ScanSegment* s, int axis);

// Adds the crossings of a segment with the scan line at value v. An end point
// counts only for the monotone piece that runs from it towards greater values,
// so a vertex passed through gives one crossing, a vertex at a local minimum a
// zero-width pair and one at a local maximum none. With bRefined (the row
// passes of the anti-aliased mask) a start crossing of a monotone segment
// ends it and the start and end marks hold back the roots beyond them.
bool CollectCrossings(const ScanSegment& s, int axis, double v, bool bRefined, CrossingList* list);
// The crossings of every segment taking part at v, merged by the nonzero
// rule unless bEvenOdd.
bool CollectAll(const std::vector<ScanSegment>& segs, ScanSweep* sweep, int axis, double v, bool bRefined,
                bool bEvenOdd, CrossingList* list);

} // namespace pathcore
