// Bresenham stepping along the major axis; the minor coordinate is the exact
// one rounded to the nearest pixel, halves going to the smaller coordinate,
// so a line lights the same pixels whichever end it starts from.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace kn {

namespace detail {
// ceil(a / b) for b > 0.
inline int64_t CeilDiv(int64_t a, int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}
} // namespace detail

template <class F> void ForEachLinePixel(POINT a, POINT b, const RECT& bounds, F f) {
    int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    if (adx == 0 && ady == 0)
        return;
    bool xMajor = adx >= ady;
    int64_t steps = xMajor ? adx : ady;
    int64_t major0 = xMajor ? a.x : a.y, minor0 = xMajor ? a.y : a.x;
    int64_t dMajor = xMajor ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1);
    int64_t dMinor = xMajor ? dy : dx;
    int64_t lo = xMajor ? bounds.left : bounds.top, hi = xMajor ? bounds.right : bounds.bottom;
    // Only the steps whose major coordinate is inside the bounds.
    int64_t i0 = 0, i1 = steps;
    if (dMajor > 0) {
        i0 = std::max<int64_t>(i0, lo - major0);
        i1 = std::min<int64_t>(i1, hi - major0);
    } else {
        i0 = std::max<int64_t>(i0, major0 - hi + 1);
        i1 = std::min<int64_t>(i1, major0 - lo + 1);
    }
    int64_t mlo = xMajor ? bounds.top : bounds.left, mhi = xMajor ? bounds.bottom : bounds.right;
    for (int64_t i = i0; i < i1; ++i) {
        int64_t major = major0 + i * dMajor;
        // minor = minor0 + round_half_down(i * dMinor / steps)
        int64_t minor = minor0 + detail::CeilDiv(2 * i * dMinor - steps, 2 * steps);
        if (minor < mlo || minor >= mhi) {
            // Past the bounds on the minor axis in the direction of travel: done.
            if ((dMinor > 0 && minor >= mhi) || (dMinor < 0 && minor < mlo))
                break;
            continue;
        }
        if (xMajor)
            f(static_cast<int>(major), static_cast<int>(minor), i);
        else
            f(static_cast<int>(minor), static_cast<int>(major), i);
    }
}

} // namespace kn
