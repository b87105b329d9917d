#pragma once
// The rubber bands' entries in the suite's error record.

#include "platform/suite/z32comm/ErrInfo.h"

namespace pathtools {

constexpr int kModuleDragShape = 19318;

// Where a rubber band records a failure (the function numbers of the
// record); the place number tells the spots of one function apart.
enum DragShapeFunction {
    kFnRectToPath = 1,
    kFnEllipseToPath = 2,
    kFnFreePathToPath = 3,
    kFnPolygonCreate = 4,
    kFnPolygonToPath = 5,
};

inline void RecordDragShapeError(int nCode, int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, 2, kModuleDragShape, nFunction, nPlace);
}

} // namespace pathtools
