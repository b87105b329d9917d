#pragma once
// What the drawer's sources share: a list that holds a caller's path for
// the length of one call without owning it, and the node checks.

#include "vector/paths/objects/CzPaths.h"
#include "vector/paths/objects/PathToolsInternal.h"

namespace pathtools {

// The path is neither copied nor freed: the list is emptied before it goes.
class BorrowedPathList {
public:
    explicit BorrowedPathList(const CzPath* pPath) {
        if (!pPath)
            BadAccess();
        m_list.Add(const_cast<CzPath*>(pPath));
    }
    BorrowedPathList(const BorrowedPathList&) = delete;
    BorrowedPathList& operator=(const BorrowedPathList&) = delete;
    ~BorrowedPathList() { m_list.RemoveAll(); }
    CzPaths* operator&() { return &m_list; }
    CzPaths* Get() { return &m_list; }

private:
    CzPaths m_list;
};

// A path that must be there, with its node array when it has nodes.
inline const CzPath* CheckedPath(const CzPath* pPath) {
    if (!pPath || (pPath->nNodeNo > 0 && !pPath->pNode))
        BadAccess();
    return pPath;
}

// The drawer writes the handle bits even into nodes it was given as const.
inline CzNode* Writable(const CzNode* pNode) {
    return const_cast<CzNode*>(pNode);
}

} // namespace pathtools
