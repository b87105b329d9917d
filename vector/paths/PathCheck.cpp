/*
 * Tests path arguments in layers, node on path and segment on node, and holds the shared node
 * write-back and failure return. The checks neither change the path nor record anything; recording
 * happens in Fail.
 */
#include "vector/paths/PathCheck.h"

#include "platform/suite/z32comm/ErrInfo.h"

namespace pathcore {

bool ValidPath(const tagZPATH* pPath) {
    return pPath && pPath->nNodeNo >= 0 && (pPath->pNode || pPath->nNodeNo == 0);
}

bool ValidPaths(tagZPATH* const* ppPaths, int nCount) {
    if (!ppPaths || nCount < 0)
        return false;
    // A count of 0 skips the loop and passes.
    for (int i = 0; i < nCount; ++i)
        if (!ValidPath(ppPaths[i]))
            return false;
    return true;
}

bool ValidNode(const tagZPATH* pPath, int nNode) {
    return ValidPath(pPath) && nNode >= 0 && nNode < pPath->nNodeNo;
}

bool ValidSegment(const tagZPATH* pPath, int nStart, int nEnd) {
    if (!ValidNode(pPath, nStart) || !ValidNode(pPath, nEnd))
        return false;
    if (nEnd == nStart + 1)
        return true;
    // With 4 nodes this accepts (3, 0); a closed one-node path accepts (0, 0).
    return pPath->bClosed && nStart == pPath->nNodeNo - 1 && nEnd == 0;
}

int Fail(int nCode, int nSeverity, int nModule, int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, nSeverity, nModule, nFunction, nPlace);
    return 0;
}

void StoreNodes(tagZPATH* pPath, const tagZNODE* pNodes, int n, BOOL bClosed) {
    // Summed before nNodeNo is overwritten below, because the new spare count comes from it: 5
    // used and 3 spare slots taking 6 nodes leave 2 spare.
    const int total = pPath->nNodeNo + pPath->nFreeNodeNo;
    for (int i = 0; i < n; ++i) {
        tagZNODE& slot = pPath->pNode[i];
        slot.dptNode = pNodes[i].dptNode;
        slot.dptCtlPrev = pNodes[i].dptCtlPrev;
        slot.dptCtlNext = pNodes[i].dptCtlNext;
        slot.nNodeType = pNodes[i].nNodeType;
        slot.bCtlPrev = pNodes[i].bCtlPrev;
        slot.bCtlNext = pNodes[i].bCtlNext;
    }
    pPath->nNodeNo = n;
    pPath->nFreeNodeNo = total - n;
    pPath->bClosed = bClosed;
}

} // namespace pathcore
