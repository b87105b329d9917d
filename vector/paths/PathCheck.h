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

// Neighbours of node i: the previous node is i - 1 (the last node for node 0
// of a closed path), the next node i + 1 (node 0 after the last node of a
// closed path); null where there is none. The one node of a one-node path
// has neither. The node index must be valid.
inline tagZNODE* PrevNode(tagZPATH* pPath, int i) {
    const int n = pPath->nNodeNo;
    if (n < 2)
        return nullptr;
    if (i > 0)
        return &pPath->pNode[i - 1];
    return pPath->bClosed ? &pPath->pNode[n - 1] : nullptr;
}
inline tagZNODE* NextNode(tagZPATH* pPath, int i) {
    const int n = pPath->nNodeNo;
    if (n < 2)
        return nullptr;
    if (i < n - 1)
        return &pPath->pNode[i + 1];
    return pPath->bClosed ? &pPath->pNode[0] : nullptr;
}

// Replaces the path's nodes by the n nodes given, from slot 0 on, keeping the
// slots' selection, reserved word and hit detail: of each node the point, the
// control points, the type and the control flags are written. The array
// keeps its size (nNodeNo + nFreeNodeNo), which must hold n; bLayer is left
// to the caller.
KN_EXPORT void StoreNodes(tagZPATH* pPath, const tagZNODE* pNodes, int n, BOOL bClosed);

// Records a failure in the suite's error record (no text) and returns 0, so
// that an export can end with `return pathcore::Fail(...)`.
KN_EXPORT int Fail(int nCode, int nSeverity, int nModule, int nFunction, int nPlace);

} // namespace pathcore
