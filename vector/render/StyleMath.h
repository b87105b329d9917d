#pragma once
// The rounding rules of style interpolation, shared by the style classes.

#include <cstdint>

#include "vector/render/stages/RenderRounding.h"

namespace vecrender {

// Rounds half away from zero: add 0.5 to a non-negative value, subtract it
// from a negative one, then truncate toward zero.
inline long long RoundHalfAway(double v) {
    return static_cast<long long>(renderround::Round(v));
}

// An integer field at t between a and b: a + R(t (b - a)), the difference
// taken as an integer and the product in double precision; equal ends keep a.
inline int InBetweenInt(int a, int b, double t) {
    if (a == b)
        return a;
    const long long diff = static_cast<long long>(b) - a;
    return static_cast<int>(static_cast<int64_t>(a) + RoundHalfAway(t * static_cast<double>(diff)));
}

// A double field at t between a and b, without rounding.
inline double InBetweenDouble(double a, double b, double t) {
    return a + t * (b - a);
}

} // namespace vecrender
