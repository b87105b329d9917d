/*
 * Gathers pointer positions in m_arSample while a line is open, then fits a path through a copy of
 * them. Each step draws before it records, since the newest piece runs from the last stored point
 * to m_ptDragCurrent. Pieces are not erased between steps, unlike the XOR shapes. Releasing the
 * button or finishing the drag leaves the dragging state set; fnResetData ends it and drops the
 * points.
 */
#include "vector/paths/objects/interactive/CzDragFreePath.h"

#include <algorithm>
#include <memory>
#include <new>

#include "platform/mfc/CException.h"
#include "vector/paths/objects/interactive/DragShapeInternal.h"
#include "vector/paths/objects/interactive/DrawScope.h"

using namespace pathtools;

CzDragFreePath::CzDragFreePath(LOGPEN* pPen)
    : CzDragShape(pPen), m_bClose(0), m_dCloseness(0.99), m_nDragPtCount(0) {}

CzDragFreePath::~CzDragFreePath() = default;

void CzDragFreePath::fnResetData() {
    m_bDragging = FALSE;
    m_arSample.clear();
    m_nDragPtCount = 0;
    m_bClose = 0;
    m_rcDrag = CRectd();
}

// The point is stored first, so a failed allocation leaves the box and the count as they were. The
// box only grows from what it already holds, which is why fnOnLButtonDown sets it to the first
// point; starting from the zero rectangle would pull the origin into it.
void CzDragFreePath::Record(const CPointd& pt) {
    try {
        m_arSample.push_back(pt);
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    m_rcDrag.left = std::min(m_rcDrag.left, pt.x);
    m_rcDrag.top = std::min(m_rcDrag.top, pt.y);
    m_rcDrag.right = std::max(m_rcDrag.right, pt.x);
    m_rcDrag.bottom = std::max(m_rcDrag.bottom, pt.y);
    ++m_nDragPtCount;
}

void CzDragFreePath::fnOnLButtonDown(CDC* pDC, CPointd pt) {
    m_ptDragCurrent = pt;
    if (m_bDragging) {
        if (pDC)
            fnDrawShape(pDC, nullptr);
    } else {
        m_nDragPtCount = 0;
        m_rcDrag = CRectd(pt.x, pt.y, pt.x, pt.y);
        m_bDragging = TRUE;
    }
    Record(pt);
}

void CzDragFreePath::fnOnMouseMove(CDC* pDC, CPointd pt) {
    if (!m_bDragging)
        return;
    m_ptDragCurrent = pt;
    // Drawing has to come before Record: with (10, 10) stored last and the pointer at (14, 12),
    // the piece runs between those two. Recorded first, the new point would be both ends.
    if (pDC)
        fnDrawShape(pDC, nullptr);
    Record(pt);
}

void CzDragFreePath::fnOnLButtonUp(CDC*, CPointd) {}

BOOL CzDragFreePath::fnOnFinishDrag(BOOL bClose) {
    if (!m_bDragging)
        return FALSE;
    m_bClose = bClose;
    return m_nDragPtCount == fnGetTotalSamplePtCount();
}

BOOL CzDragFreePath::fnSetCloseness(int nPercent) {
    m_dCloseness = nPercent * 0.01;
    return TRUE;
}

int CzDragFreePath::fnGetCloseness() const {
    return static_cast<int>(m_dCloseness * 100.0);
}

BOOL CzDragFreePath::fnGetStartPoint(CPointd* pPoint) {
    if (m_arSample.empty())
        return FALSE;
    *pPoint = m_arSample.front();
    return TRUE;
}

BOOL CzDragFreePath::fnGetBoundingRect(CRectd* pRect) {
    *pRect = m_rcDrag;
    return TRUE;
}

// Drawing

void CzDragFreePath::DrawLine(CDC* pDC, const RECT* pClip, bool bWhole) {
    PenScope pen(pDC, m_logPen, PenScope::KeepRop, true);
    if (!pen.Ok())
        return;
    ClipScope clip;
    if (pClip)
        clip.Select(pDC, *pClip);
    if (!bWhole) {
        fnDraw(pDC, pClip);
        return;
    }
    std::vector<POINT> pts;
    pts.reserve(m_arSample.size());
    for (const CPointd& p : m_arSample)
        pts.push_back(fnToClient(p));
    pDC->Polyline(pts.data(), static_cast<int>(pts.size()));
}

void CzDragFreePath::fnDrawShape(CDC* pDC, const RECT* pClip) {
    if (pDC && m_bDragging && !m_arSample.empty())
        DrawLine(pDC, pClip, false);
}

void CzDragFreePath::fnClearShape(CDC*, const RECT*) {}

BOOL CzDragFreePath::fnDraw(CDC* pDC, const RECT*) {
    pDC->MoveTo(fnToClient(m_arSample.back()));
    pDC->LineTo(fnToClient(m_ptDragCurrent));
    return TRUE;
}

// A single point makes no line, so nothing is drawn until two are stored.
void CzDragFreePath::fnRedrawShape(CDC* pDC, const RECT* pClip) {
    if (pDC && m_bDragging && m_arSample.size() > 1)
        DrawLine(pDC, pClip, true);
}

// Fitting

CzPath* CzDragFreePath::fnDragShapeToCzPath() {
    std::unique_ptr<CzPath> path(new (std::nothrow) CzPath);
    if (!path) {
        RecordDragShapeError(1001, kFnFreePathToPath, 1);
        return nullptr;
    }
    // The smaller count keeps the copy below inside m_arSample. The array gets one element even
    // when n is 0, but the fit is still given n itself.
    const int n = std::min(m_nDragPtCount, fnGetTotalSamplePtCount());
    std::unique_ptr<CPointd[]> points(new (std::nothrow) CPointd[n > 0 ? n : 1]);
    if (!points) {
        RecordDragShapeError(1001, kFnFreePathToPath, 2);
        return nullptr;
    }
    std::copy(m_arSample.begin(), m_arSample.begin() + n, points.get());
    if (!path->fnFromPoints(points.get(), n, m_dCloseness, 1.0))
        return nullptr;
    if (m_bClose)
        path->fnClosePath();
    return path.release();
}
