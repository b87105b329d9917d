/*
 * Strokes the dragged rectangle in client coordinates and builds its path from the same rectangle
 * in document units.
 */
#include "vector/paths/objects/interactive/CzDragRect.h"

#include <memory>
#include <new>

#include "vector/paths/objects/interactive/DragShapeInternal.h"

using namespace pathtools;

CzDragRect::~CzDragRect() = default;

BOOL CzDragRect::fnDraw(CDC* pDC, const RECT*) {
    const CRect rc = fnToClient(m_rcDrag);
    return pDC->Rectangle(&rc);
}

CzPath* CzDragRect::fnDragShapeToCzPath() {
    std::unique_ptr<CzPath> path(new (std::nothrow) CzPath);
    if (!path) {
        RecordDragShapeError(1001, kFnRectToPath, 1);
        return nullptr;
    }
    const CRectd& r = m_rcDrag;
    const CPointd corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    for (const CPointd& c : corners)
        if (!path->fnAppendLineNode(c))
            return nullptr; // the path layer recorded why
    // Four nodes give three sides; closing supplies the last. For (0, 0) to (30, 20) it joins (0,
    // 20) back to (0, 0).
    path->fnClosePath();
    return path.release();
}
