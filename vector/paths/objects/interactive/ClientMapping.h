#pragma once
// The base mapping between document units and client pixels of the
// interactive drawing (one unit is one pixel), shared by the path drawer
// and the rubber bands, and the pixel arithmetic around it. Values come
// from documents, so a coordinate beyond the 32-bit range saturates and a
// value that is not a number maps to 0; callers skip what is not finite.

#include <cmath>
#include <limits>

#include "platform/mfc/Geometry.h"
#include "vector/paths/CPointd.h"
#include "vector/paths/CRectd.h"

namespace pathtools {

// Half away from zero, saturated to the 32-bit range.
inline int RoundToPixel(double v) {
    if (std::isnan(v))
        return 0;
    const double r = std::round(v);
    if (r >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

// A sum of pixel values, saturated to the 32-bit range.
inline int SaturatedPixel(long long v) {
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

inline bool IsFinite(const tagDPOINT& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

inline CPoint BaseToClient(const CPointd& pt) {
    return CPoint(RoundToPixel(pt.x), RoundToPixel(pt.y));
}

// left and top rounded; right = left + rounded width + 1 and bottom
// likewise, an empty rectangle counting as 0 wide and high.
inline CRect BaseToClient(const CRectd& rc) {
    const bool empty = rc.IsRectEmpty();
    const int left = RoundToPixel(rc.left);
    const int top = RoundToPixel(rc.top);
    const long long width = empty ? 0 : RoundToPixel(rc.right - rc.left);
    const long long height = empty ? 0 : RoundToPixel(rc.bottom - rc.top);
    return CRect(left, top, SaturatedPixel(left + width + 1), SaturatedPixel(top + height + 1));
}

inline CRectd BaseToDoc(const CRect& rc) {
    return CRectd(rc.left, rc.top, static_cast<double>(rc.right) - 1.0, static_cast<double>(rc.bottom) - 1.0);
}

inline CPointd BaseToDoc(const CPoint& pt) {
    return CPointd(pt.x, pt.y);
}

// The square of side nSize placed around pt as a handle: its top-left
// corner nSize / 2 (arithmetic shift) up and to the left.
inline CRect SquareAround(const CPoint& pt, int nSize) {
    const long long left = static_cast<long long>(pt.x) - (nSize >> 1);
    const long long top = static_cast<long long>(pt.y) - (nSize >> 1);
    return CRect(SaturatedPixel(left), SaturatedPixel(top), SaturatedPixel(left + nSize),
                 SaturatedPixel(top + nSize));
}

// Whether two client rectangles share at least one pixel.
inline bool Meets(const CRect& a, const CRect& b) {
    CRect r;
    return r.IntersectRect(&a, &b) != FALSE;
}

} // namespace pathtools
