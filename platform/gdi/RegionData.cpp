/*
 * Stores a pixel set as sorted bands of rows and computes boolean operations on it by sweeping
 * edges, first in y and then in x within each strip of rows. Results of the sweep and of the row
 * builder pass through AppendBand, which merges touching bands with equal spans. That gives a
 * pixel set one form only, and comparison, the region kind and the early exits in the searches
 * depend on it.
 */
#include "platform/gdi/RegionData.h"

#include <algorithm>
#include <climits>

#include "platform/gdi/GdiTypes.h"

namespace kn {

namespace {

// Combines two span lists of one row with a boolean operation.
void CombineSpans(const std::vector<int>& a, const std::vector<int>& b, int mode, std::vector<int>& out) {
    // Walks the edges of both lists from left to right, flips the inside flag of the list an edge
    // belongs to, and writes x whenever the combined state changes. XOR of {0, 10} and {5, 15}
    // gives {0, 5, 10, 15}.
    out.clear();
    size_t ia = 0, ib = 0;
    bool inA = false, inB = false, inside = false;
    while (ia < a.size() || ib < b.size()) {
        int xa = ia < a.size() ? a[ia] : INT_MAX;
        int xb = ib < b.size() ? b[ib] : INT_MAX;
        int x = std::min(xa, xb);
        // Edges at the same x are taken in one step. In the union of [0, 5) and [5, 10) the state
        // therefore stays inside at 5, and the result is the single span {0, 10}.
        if (xa == x) {
            inA = !inA;
            ++ia;
        }
        if (xb == x) {
            inB = !inB;
            ++ib;
        }
        bool now;
        switch (mode) {
        case RGN_AND:
            now = inA && inB;
            break;
        case RGN_OR:
            now = inA || inB;
            break;
        case RGN_XOR:
            now = inA != inB;
            break;
        // RGN_DIFF and any mode not listed above mean a without b.
        default:
            now = inA && !inB;
            break;
        }
        if (now != inside) {
            if (!now && !out.empty() && out.back() == x) {
                out.pop_back(); // an empty span
            } else {
                out.push_back(x);
            }
            inside = now;
        }
    }
}

// Drops empty rows and extends the last band when the new one touches it with the same spans.
// Bands must be appended from top to bottom.
void AppendBand(std::vector<RegionBand>& bands, int top, int bottom, const std::vector<int>& xs) {
    if (xs.empty() || bottom <= top)
        return;
    if (!bands.empty() && bands.back().bottom == top && bands.back().xs == xs) {
        bands.back().bottom = bottom;
        return;
    }
    bands.push_back(RegionBand{top, bottom, xs});
}

} // namespace

RegionData::RegionData(const RECT& r) {
    SetRect(r);
}

void RegionData::SetRect(const RECT& r) {
    bands_.clear();
    // A rectangle with swapped or equal edges leaves the region empty; nothing is reordered here.
    if (r.right > r.left && r.bottom > r.top)
        bands_.push_back(RegionBand{r.top, r.bottom, {r.left, r.right}});
}

int RegionData::Kind() const {
    if (bands_.empty())
        return NULLREGION;
    if (bands_.size() == 1 && bands_[0].xs.size() == 2)
        return SIMPLEREGION;
    return COMPLEXREGION;
}

RECT RegionData::Box() const {
    RECT r{0, 0, 0, 0};
    if (bands_.empty())
        return r;
    r.top = bands_.front().top;
    r.bottom = bands_.back().bottom;
    r.left = INT_MAX;
    r.right = INT_MIN;
    // Top and bottom follow from the band order, but the leftmost and rightmost edges can be in
    // any band.
    for (const auto& b : bands_) {
        r.left = std::min(r.left, b.xs.front());
        r.right = std::max(r.right, b.xs.back());
    }
    return r;
}

bool RegionData::Contains(int x, int y) const {
    for (const auto& b : bands_) {
        // Bands are sorted, so once y lies above a band no later one can hold it.
        if (y < b.top)
            return false;
        if (y >= b.bottom)
            continue;
        for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
            if (x >= b.xs[i] && x < b.xs[i + 1])
                return true;
        return false;
    }
    return false;
}

bool RegionData::Intersects(const RECT& r) const {
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    for (const auto& b : bands_) {
        if (b.bottom <= r.top)
            continue;
        if (b.top >= r.bottom)
            break;
        // The strict comparisons follow from half-open spans: a rectangle that only touches an
        // edge shares no pixel with the region.
        for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
            if (b.xs[i] < r.right && b.xs[i + 1] > r.left)
                return true;
    }
    return false;
}

// Comparing the bands one by one is enough because equal pixel sets have equal bands.
bool RegionData::operator==(const RegionData& other) const {
    if (bands_.size() != other.bands_.size())
        return false;
    for (size_t i = 0; i < bands_.size(); ++i) {
        const auto& a = bands_[i];
        const auto& b = other.bands_[i];
        if (a.top != b.top || a.bottom != b.bottom || a.xs != b.xs)
            return false;
    }
    return true;
}

void RegionData::Offset(int dx, int dy) {
    for (auto& b : bands_) {
        b.top += dy;
        b.bottom += dy;
        for (int& x : b.xs)
            x += dx;
    }
}

RegionData RegionData::Combine(const RegionData& a, const RegionData& b, int mode) {
    RegionData result;
    // With an empty operand the answer is known without a sweep. An empty a in RGN_DIFF returns a,
    // which is empty as well.
    if (mode == RGN_AND && (a.Empty() || b.Empty()))
        return result;
    if (mode == RGN_DIFF && (a.Empty() || b.Empty()))
        return a;
    if ((mode == RGN_OR || mode == RGN_XOR) && a.Empty())
        return b;
    if ((mode == RGN_OR || mode == RGN_XOR) && b.Empty())
        return a;

    // Every band edge of both regions becomes a cut, so neither region changes its spans between
    // two neighbouring cuts. Rows [0, 10) and [5, 15) give cuts 0, 5, 10, 15 and so three strips.
    std::vector<int> ys;
    ys.reserve((a.bands_.size() + b.bands_.size()) * 2);
    for (const auto& band : a.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    for (const auto& band : b.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    // A named empty list lets the references below bind to either choice without copying spans.
    static const std::vector<int> none;
    size_t ia = 0, ib = 0;
    std::vector<int> spans;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        int y0 = ys[i], y1 = ys[i + 1];
        // The strips go downwards, so both indices only move forward and each band is passed once.
        while (ia < a.bands_.size() && a.bands_[ia].bottom <= y0)
            ++ia;
        while (ib < b.bands_.size() && b.bands_[ib].bottom <= y0)
            ++ib;
        const auto& sa = (ia < a.bands_.size() && a.bands_[ia].top <= y0) ? a.bands_[ia].xs : none;
        const auto& sb = (ib < b.bands_.size() && b.bands_[ib].top <= y0) ? b.bands_[ib].xs : none;
        CombineSpans(sa, sb, mode, spans);
        AppendBand(result.bands_, y0, y1, spans);
    }
    return result;
}

RegionData RegionData::IntersectRect(const RECT& r) const {
    if (bands_.size() == 1 && bands_[0].xs.size() == 2) {
        RECT a{bands_[0].xs[0], bands_[0].top, bands_[0].xs[1], bands_[0].bottom};
        RECT out;
        RegionData result;
        // The global qualifier is needed: inside this class the plain name means the member
        // function.
        if (::IntersectRect(&out, &a, &r))
            result.SetRect(out);
        return result;
    }
    return Combine(*this, RegionData(r), RGN_AND);
}

std::vector<RECT> RegionData::Rects() const {
    std::vector<RECT> out;
    for (const auto& b : bands_)
        for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
            out.push_back(RECT{b.xs[i], b.top, b.xs[i + 1], b.bottom});
    return out;
}

// A row may be left out, which makes a gap between bands, but one at or above the last stored row
// is ignored.
void RegionData::Builder::AddRow(int y, const std::vector<int>& xs) {
    if (!bands_.empty() && y < bands_.back().bottom)
        return; // rows must come in increasing order
    AppendBand(bands_, y, y + 1, xs);
}

RegionData RegionData::Builder::Finish() {
    RegionData r;
    r.bands_ = std::move(bands_);
    // Clearing after the move puts the builder in a known empty state, ready for another region.
    bands_.clear();
    return r;
}

RegionData RegionData::FromSpans(std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
    Builder builder;
    std::vector<int> row;
    size_t i = 0;
    while (i < spans.size()) {
        int y = spans[i].y;
        row.clear();
        for (; i < spans.size() && spans[i].y == y; ++i) {
            const Span& s = spans[i];
            if (s.x1 <= s.x0)
                continue;
            // Spans are sorted by x0, so only the last one can overlap the next. Touching spans
            // merge too, as AddRow needs a gap between them: [2, 5), [5, 8) and [7, 9) become {2,
            // 9}.
            if (!row.empty() && s.x0 <= row.back())
                row.back() = std::max(row.back(), s.x1);
            else {
                row.push_back(s.x0);
                row.push_back(s.x1);
            }
        }
        builder.AddRow(y, row);
    }
    return builder.Finish();
}

} // namespace kn
