#pragma once
// The argument checks that every path-level export applies before it changes
// anything, and the one way the engine records a failure.

#include "platform/base/Export.h"
#include "vector/paths/PathRecords.h"

namespace pathcore {

// Not null, nNodeNo >= 0, and pNode present unless nNodeNo is 0.
KN_EXPORT bool ValidPath(const tagZPATH* pPath);
// Array present, count >= 0, every element a valid path (a null element is not).
KN_EXPORT bool ValidPaths(tagZPATH* const* ppPaths, int nCount);
// 0 <= nNode < nNodeNo.
KN_EXPORT bool ValidNode(const tagZPATH* pPath, int nNode);
// (i, i + 1), or on a closed path the closing segment (last node, 0).
KN_EXPORT bool ValidSegment(const tagZPATH* pPath, int nStart, int nEnd);

// Records a failure in the suite's error record (no text) and returns 0, so
// that an export can end with `return pathcore::Fail(...)`.
KN_EXPORT int Fail(int nCode, int nSeverity, int nModule, int nFunction, int nPlace);

} // namespace pathcore
