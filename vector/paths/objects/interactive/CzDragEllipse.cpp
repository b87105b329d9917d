/*
 * Strokes the ellipse that fits the dragged rectangle once it is mapped to client coordinates, and
 * builds the path from the unmapped rectangle, so the path is not rounded to whole pixels.
 */
#include "vector/paths/objects/interactive/CzDragEllipse.h"

#include <memory>
#include <new>

#include "vector/paths/objects/interactive/DragShapeInternal.h"

using namespace pathtools;

CzDragEllipse::~CzDragEllipse() = default;

BOOL CzDragEllipse::fnDraw(CDC* pDC, const RECT*) {
    const CRect rc = fnToClient(m_rcDrag);
    return pDC->Ellipse(&rc);
}

CzPath* CzDragEllipse::fnDragShapeToCzPath() {
    std::unique_ptr<CzPath> path(new (std::nothrow) CzPath);
    if (!path) {
        RecordDragShapeError(1001, kFnEllipseToPath, 1);
        return nullptr;
    }
    if (!path->fnCreateEllipse(m_rcDrag, 4))
        return nullptr; // the path layer recorded why
    return path.release();
}
