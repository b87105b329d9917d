/*
 * Lets a star's drag change either its rectangle or its concavity. fnConstraintInitAndReset keeps
 * or drops the anchor in m_dScale, and fnCalacBoundingRect then sends the step to fnMode11000 or
 * to the inherited mode methods. The reset must come first, or a stale anchor would scale the next
 * concavity drag.
 */
#include "vector/paths/objects/interactive/CzDragStar.h"

#include <algorithm>
#include <cmath>

CzDragStar::CzDragStar(int nCorners, double dConcave, LOGPEN* pPen)
    : CzDragPolygon(nCorners, pPen), m_ptCenter(0.0, 0.0), m_dScale(0.0) {
    m_dConcave = dConcave;
}

CzDragStar::~CzDragStar() = default;

BOOL CzDragStar::fnIsCanScroll() {
    return m_dScale == 0.0;
}

void CzDragStar::fnConstraintInitAndReset(int nFlags) {
    CzDragPolygon::fnConstraintInitAndReset(nFlags);
    // Both flags together mean concavity, so no ratio or axis taken earlier may survive into a
    // later locked step.
    if ((nFlags & 0x18) == 0x18) {
        m_nRatioAxis = -1;
        m_dRatio = 1.0;
        m_nAxisLock = -1;
    } else {
        m_dScale = 0.0;
    }
}

BOOL CzDragStar::fnCalacBoundingRect(CRectd* pRect, int nFlags) {
    const int nMode = fnGetDragMode(nFlags);
    CRectd rc;
    if (nMode == 24 || nMode == 26 || nMode == 28 || nMode == 30) {
        CPointd scratch = m_ptDragPoint;
        rc = fnMode11000(m_ptDragCurrent, &scratch);
        // Only the concavity changes: the outer corner (and so the turn of
        // a star built by its centre) stays where it is.
        m_ptDragCurrent = m_path.fnGetNodeNo() > 0 ? CPointd(m_path.fnGetNode(0)->dptNode) : m_ptDragPoint;
    } else if (nMode == 10 || nMode == 14 || nMode > 31) {
        m_ptDragPoint = m_ptDragCurrent;
        return FALSE;
    } else {
        rc = fnRectOfMode(nMode, m_ptDragCurrent, &m_ptDragPoint);
    }
    if (fnIsMarker(rc))
        return FALSE;
    *pRect = rc;
    return TRUE;
}

CRectd CzDragStar::fnMode11000(CPointd pt, CPointd*) {
    if (m_dScale != 0.0) {
        const double d = std::max(1.0, std::fabs(pt.x - m_ptCenter.x) + std::fabs(pt.y - m_ptCenter.y));
        // Anchored at distance 100 with concavity 0.5, the scale is 100 / 50 = 2; distance 60 then
        // gives 100 - 30 = 70 percent, and 200 or more gives 0.
        m_dConcave = std::clamp(std::trunc(100.0 - d / m_dScale) * 0.01, 0.0, 1.0);
    } else {
        m_ptCenter = CPointd((m_rcDrag.left + m_rcDrag.right) / 2.0, (m_rcDrag.top + m_rcDrag.bottom) / 2.0);
        // The floors of 1 here and below keep the scale above zero, which would otherwise read as
        // not anchored.
        const double h = std::max(1.0, std::fabs(pt.y - m_ptCenter.y) + std::fabs(pt.x - m_ptCenter.x));
        const double l = std::max(1.0, 100.0 - m_dConcave * 100.0);
        m_dScale = h / l;
    }
    return m_rcDrag;
}
