#pragma once
// A rectangle in document units, usable wherever the engine takes a tagDRECT.
// right and bottom are the far edges themselves, not one past them. Every
// comparison here is exact.

#include <algorithm>

#include "vector/paths/PathRecords.h"

class CRectd : public tagDRECT {
public:
    CRectd() : tagDRECT{0.0, 0.0, 0.0, 0.0} {}
    CRectd(double l, double t, double r, double b) : tagDRECT{l, t, r, b} {}
    CRectd(const tagDRECT& rc) : tagDRECT(rc) {}

    // Inverted, or a single point. A rectangle of zero width but some height
    // (or the reverse) is not empty.
    BOOL IsRectEmpty() const { return left > right || top > bottom || (left == right && top == bottom); }

    // Both count as 0 for an empty rectangle.
    double Width() const { return IsRectEmpty() ? 0.0 : right - left; }
    double Height() const { return IsRectEmpty() ? 0.0 : bottom - top; }

    // An empty rectangle becomes a copy of other; an empty other changes
    // nothing. TRUE when the result is not empty.
    BOOL UnionRect(const tagDRECT& other) {
        const CRectd o(other);
        if (IsRectEmpty()) {
            *this = o;
        } else if (!o.IsRectEmpty()) {
            left = std::min(left, o.left);
            top = std::min(top, o.top);
            right = std::max(right, o.right);
            bottom = std::max(bottom, o.bottom);
        }
        return !IsRectEmpty();
    }

    CRectd operator|(const tagDRECT& other) const {
        CRectd r(*this);
        r.UnionRect(other);
        return r;
    }

    bool operator==(const tagDRECT& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const tagDRECT& o) const { return !(*this == o); }
};
