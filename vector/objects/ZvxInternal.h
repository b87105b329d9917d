#pragma once
// What the object library's units share: their entries in the suite's error
// record, the time tolerance and the rectangle rules of the object model.

#include <cmath>

#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/paths/CPointd.h"
#include "vector/paths/CRectd.h"

namespace zvx {

constexpr int kErrMemory = 1001;
constexpr int kErrTempFile = 4010;
constexpr int kErrRead = 4020;
constexpr int kErrVersion = 4535;
constexpr int kErrArgument = 3200;
constexpr int kErrException = 5800;
constexpr int kSeverity = 2;

constexpr int kModuleObject = 19332;
constexpr int kModuleList = 19333;
constexpr int kModuleText = 19335;
constexpr int kModuleFile = 19339;

// Records the failure (no text) and returns 0, so that an operation can end
// with `return zvx::Fail(...)`.
inline int Fail(int nCode, int nModule, int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, kSeverity, nModule, nFunction, nPlace);
    return 0;
}

// The same for each module of the library.
inline int FailObject(int nCode, int nFunction, int nPlace) {
    return Fail(nCode, kModuleObject, nFunction, nPlace);
}
inline int FailList(int nCode, int nFunction, int nPlace) {
    return Fail(nCode, kModuleList, nFunction, nPlace);
}
inline int FailText(int nCode, int nFunction, int nPlace) {
    return Fail(nCode, kModuleText, nFunction, nPlace);
}
inline int FailFile(int nCode, int nFunction, int nPlace) {
    return Fail(nCode, kModuleFile, nFunction, nPlace);
}

// Two document times are the same time within 1e-6.
inline bool SameTime(double a, double b) {
    return std::fabs(a - b) <= 1e-6;
}
inline bool IsTimeZero(double t) {
    return SameTime(t, 0.0);
}

// The centre of a rectangle; an empty one counts as having no width and no
// height.
inline CPointd CenterOf(const CRectd& rc) {
    return CPointd(rc.left + rc.Width() / 2.0, rc.top + rc.Height() / 2.0);
}

// Half away from zero, as every rounding of the object model.
inline double RoundHalfAway(double v) {
    return std::round(v);
}

} // namespace zvx
