/*
 * Builds a regular polygon from the drag state into m_path whenever the shape is drawn, and
 * strokes m_path by XOR. Clearing strokes the stored m_path again without rebuilding it, so a
 * clear must come before the draw that replaces it. The finished shape is a copy of m_path.
 */
#include "vector/paths/objects/interactive/CzDragPolygon.h"

#include <memory>
#include <new>

#include "vector/paths/objects/interactive/DragShapeInternal.h"

using namespace pathtools;

CzDragPolygon::CzDragPolygon(int nCorners, LOGPEN* pPen)
    : CzDragShape(pPen), m_dConcave(0.0), m_nCorners(nCorners) {}

CzDragPolygon::~CzDragPolygon() = default;

void CzDragPolygon::fnResetData() {
    CzDragShape::fnResetData();
    // Left in place, the old nodes would show up in a new drag whose first polygon cannot be
    // built.
    m_path.fnReclaimAllNodes();
}

BOOL CzDragPolygon::fnCreatePolygon(CzPath* pOut, double dConcave) {
    std::unique_ptr<CzPath> scratch(new (std::nothrow) CzPath);
    if (!scratch) {
        RecordDragShapeError(1001, kFnPolygonCreate, 1);
        return FALSE;
    }
    if (m_bFromCenter && !m_bFixedSize) {
        if (!scratch->fnCreatePolygonByCenter(m_ptDragStart, m_ptDragCurrent, m_nCorners, dConcave))
            return FALSE;
        // The base tested the mirrored rectangle, not the turned polygon, so the limit is applied
        // again to the real bounds.
        const CRectd bounds = scratch->fnGetBoundingRect();
        if (bounds.Width() > m_szLimit.cx || bounds.Height() > m_szLimit.cy ||
            !pOut->fnCopyPath(scratch.get()))
            return FALSE;
        m_rcDrag = bounds;
        return TRUE;
    }
    // A fixed size of 40 by 20 at (100, 50) gives (80, 40) to (120, 60). At the press m_rcDrag is
    // still a bare point, so this gives the first drawing its size.
    if (m_bFromCenter) {
        const double hx = m_szFixed.cx / 2.0, hy = m_szFixed.cy / 2.0;
        m_rcDrag = CRectd(m_ptDragCurrent.x - hx, m_ptDragCurrent.y - hy, m_ptDragCurrent.x + hx,
                          m_ptDragCurrent.y + hy);
    }
    return scratch->fnCreatePolygon(m_rcDrag, m_nCorners, dConcave) && pOut->fnCopyPath(scratch.get());
}

// When the new polygon fails, the old one is drawn again, because the next clear inverts m_path
// once more and would otherwise leave it on the screen.
void CzDragPolygon::fnDrawShape(CDC* pDC, const RECT* pClip) {
    if (fnCreatePolygon(&m_path, m_dConcave) || m_path.fnGetNodeNo() > 2)
        fnDrawWithPen(pDC, pClip, R2_XORPEN);
}

void CzDragPolygon::fnClearShape(CDC* pDC, const RECT* pClip) {
    fnDrawWithPen(pDC, pClip, R2_XORPEN);
}

BOOL CzDragPolygon::fnDraw(CDC* pDC, const RECT*) {
    return fnShowPoly(pDC, &m_path);
}

BOOL CzDragPolygon::fnShowPoly(CDC* pDC, CzPath* pPath) {
    const int n = pPath->fnGetNodeNo();
    if (n < 3)
        return TRUE;
    pDC->MoveTo(fnToClient(CPointd(pPath->fnGetNode(0)->dptNode)));
    for (int i = 1; i < n; ++i)
        pDC->LineTo(fnToClient(CPointd(pPath->fnGetNode(i)->dptNode)));
    pDC->LineTo(fnToClient(CPointd(pPath->fnGetNode(0)->dptNode)));
    return TRUE;
}

CzPath* CzDragPolygon::fnDragShapeToCzPath() {
    if (m_path.fnGetNodeNo() <= 2) {
        RecordDragShapeError(3200, kFnPolygonToPath, 1);
        return nullptr;
    }
    std::unique_ptr<CzPath> path(new (std::nothrow) CzPath);
    if (!path) {
        RecordDragShapeError(1001, kFnPolygonToPath, 2);
        return nullptr;
    }
    if (!path->fnCopyPath(&m_path))
        return nullptr; // the path layer recorded why
    return path.release();
}
