#pragma once
// The renderer's conversions of doubles to whole pixels.

#include <cmath>

namespace renderround {

// Whole values beyond this are held to it when they become ints, so that a
// damaged size fails as a buffer too large instead of overflowing.
constexpr double kIntLimit = 1e9;

inline int ToInt(double v) {
    if (!(v == v))
        return 0;
    return static_cast<int>(v < -kIntLimit ? -kIntLimit : v > kIntLimit ? kIntLimit : v);
}

// Halves away from zero.
inline double Round(double v) {
    return v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
}
inline int RoundInt(double v) {
    return ToInt(Round(v));
}

// A ceiling that treats values less than 1e-8 above a whole number as that
// number.
inline double CeilTol(double v) {
    const double t = std::trunc(v);
    return v - t < 1e-8 ? t : std::ceil(v);
}
inline int CeilTolInt(double v) {
    return ToInt(CeilTol(v));
}

} // namespace renderround
