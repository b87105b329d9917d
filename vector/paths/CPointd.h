/*
 * Adds arithmetic and comparison to the plain point record, and converts implicitly from it, so
 * records and points mix freely in expressions.
 */
#pragma once
// A point or an offset in document units, usable wherever the engine takes a
// tagDPOINT.

#include "vector/paths/PathRecords.h"

class CPointd : public tagDPOINT {
public:
    CPointd() : tagDPOINT{0.0, 0.0} {}
    CPointd(double x_, double y_) : tagDPOINT{x_, y_} {}
    CPointd(const tagDPOINT& pt) : tagDPOINT(pt) {}

    CPointd operator+(const tagDPOINT& o) const { return CPointd(x + o.x, y + o.y); }
    CPointd operator-(const tagDPOINT& o) const { return CPointd(x - o.x, y - o.y); }
    CPointd operator-() const { return CPointd(-x, -y); }
    CPointd& operator+=(const tagDPOINT& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    CPointd& operator-=(const tagDPOINT& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // Exact, without tolerance: 0.0 equals -0.0, and a point with a NaN differs even from itself.
    bool operator==(const tagDPOINT& o) const { return x == o.x && y == o.y; }
    bool operator!=(const tagDPOINT& o) const { return !(*this == o); }
};
