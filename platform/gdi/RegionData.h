#pragma once
// The pixel set behind a region: bands of rows [top, bottom), each with
// sorted, disjoint spans [x0, x1); neighbouring bands never have equal spans.

#include <vector>

#include "platform/base/Geometry.h"

namespace kn {

struct RegionBand {
    int top = 0;
    int bottom = 0;
    std::vector<int> xs; // pairs x0, x1
};

class RegionData {
public:
    RegionData() = default;
    explicit RegionData(const RECT& r);

    bool Empty() const { return bands_.empty(); }
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;
    RECT Box() const;
    bool Contains(int x, int y) const;
    bool Intersects(const RECT& r) const;
    bool operator==(const RegionData& other) const;
    const std::vector<RegionBand>& Bands() const { return bands_; }

    void SetRect(const RECT& r);
    void Clear() { bands_.clear(); }
    void Offset(int dx, int dy);

    // The boolean operations with RGN_AND, RGN_OR, RGN_XOR or RGN_DIFF.
    static RegionData Combine(const RegionData& a, const RegionData& b, int mode);
    RegionData Intersect(const RegionData& b) const { return Combine(*this, b, 1); }
    RegionData Unite(const RegionData& b) const { return Combine(*this, b, 2); }
    RegionData Subtract(const RegionData& b) const { return Combine(*this, b, 4); }
    RegionData IntersectRect(const RECT& r) const;

    // Rectangles covering the region, band by band.
    std::vector<RECT> Rects() const;

    // Builds a region row by row (rows in increasing order, spans sorted and
    // disjoint within the row, or in any order with AddPixelRow).
    class Builder {
    public:
        void AddRow(int y, const std::vector<int>& xs);
        RegionData Finish();

    private:
        std::vector<RegionBand> bands_;
    };

    // A region from an unsorted list of spans of single rows (y, x0, x1);
    // overlapping spans merge.
    struct Span {
        int y, x0, x1;
    };
    static RegionData FromSpans(std::vector<Span> spans);

private:
    std::vector<RegionBand> bands_;
};

} // namespace kn
