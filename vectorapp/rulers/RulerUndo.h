#pragma once
// The undo record of a guide dragged out of a ruler ("Add Guide", string
// 20245) is made by the program's undo records; the rulers reach it through
// this factory so that they do not depend on them.

class CUndoBase;
class CVxDoc;

// Makes the record of a guide at a document position (y of a horizontal
// guide, x of a vertical one) in a direction (2 horizontal, 1 vertical);
// null when the program installs none.
using AddGuideUndoFactory = CUndoBase* (*)(CVxDoc* pDoc, double dPos, int nDirection);
extern AddGuideUndoFactory g_pfnNewAddGuideUndo;

inline CUndoBase* VxNewAddGuideUndo(CVxDoc* pDoc, double dPos, int nDirection) {
    return g_pfnNewAddGuideUndo ? g_pfnNewAddGuideUndo(pDoc, dPos, nDirection) : nullptr;
}
