#pragma once
// What the path object classes share inside the library: their entries in
// the suite's error record, their signal for a programming error, and the
// zoom and alignment rules of their moves and hit tests.

#include <cmath>

#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/paths/CPointd.h"
#include "vector/paths/CRectd.h"
#include "vector/paths/objects/AlignScheme.h"

namespace pathtools {

constexpr int kErrMemory = 1001;
constexpr int kErrArgument = 3200;
constexpr int kSeverity = 2;
constexpr int kModulePath = 19313;  // CzPath
constexpr int kModulePaths = 19315; // CzPaths

// Records the failure (no text) and returns 0, so that a member can end
// with `return pathtools::Fail(...)`.
inline int Fail(int nCode, int nModule, int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, kSeverity, nModule, nFunction, nPlace);
    return 0;
}

// A bad index, a null element or a missing object where one is required.
[[noreturn]] inline void BadAccess() {
    AfxThrowMemoryException();
}

// A handle size or a tolerance in view pixels, in document units at the
// zoom: a zoom above 1 magnifies (the size shrinks), one below -1 reduces
// (the size grows); zooms from -1 to 1 leave it as it is.
inline double ScaleByZoom(double dSize, double dZoom) {
    if (dZoom > 1.0)
        return dSize / dZoom;
    if (dZoom < -1.0)
        return dSize * -dZoom;
    return dSize;
}

// The offset along one axis that brings the rectangle's edge or centre
// (by the scheme) from [dMin, dMax] onto dTarget; dSize is the extent
// counted for the centre. 0 for a scheme outside 0..2.
inline double AlignOffset(double dTarget, double dMin, double dMax, double dSize, int nScheme) {
    switch (nScheme) {
    case ALIGN_MIN:
        return dTarget - dMin;
    case ALIGN_CENTER:
        return dTarget - (dMin + dSize / 2.0);
    case ALIGN_MAX:
        return dTarget - dMax;
    default:
        return 0.0;
    }
}

// The corner and the centre of a bounding rectangle; an empty one counts
// as having no width and no height.
inline CPointd TopLeftOf(const CRectd& rc) {
    return CPointd(rc.left, rc.top);
}
inline CPointd CenterOf(const CRectd& rc) {
    return CPointd(rc.left + rc.Width() / 2.0, rc.top + rc.Height() / 2.0);
}

// Within the object classes' tolerance of 1e-6.
inline bool Near(double a, double b) {
    return std::fabs(a - b) <= 1e-6;
}

} // namespace pathtools
