// Rubber-band drags: the modes, the limit, the drag steps and the drawing.

#include "vector/paths/objects/interactive/CzDragShape.h"

#include <algorithm>
#include <cmath>

#include "vector/paths/objects/interactive/ClientMapping.h"
#include "vector/paths/objects/interactive/DrawScope.h"

using namespace pathtools;

namespace {

// Stands for no rectangle. Span never returns a right edge smaller than the left one, so its
// results cannot be taken for this value.
const CRectd kMarker(0.0, 0.0, -1.0, -1.0);

// The rectangle spanned by two points.
CRectd Span(const CPointd& a, const CPointd& b) {
    return CRectd(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

} // namespace

CzDragShape::CzDragShape(LOGPEN* pPen) {
    m_logPen = pPen ? *pPen : LOGPEN{PS_SOLID, {1, 0}, 0x7F7F7F};
    CzDragShape::fnResetData();
}

CzDragShape::~CzDragShape() = default;

// fnOnLButtonDown runs this at the press, and it puts the limit back to 32767 too, so a limit set
// earlier does not outlast the press.
void CzDragShape::fnResetData() {
    m_bDragging = FALSE;
    m_ptDragStart = m_ptDragCurrent = m_ptDragPoint = CPointd();
    m_bFromCenter = FALSE;
    m_bFixedSize = FALSE;
    m_szFixed = CSized(0.0, 0.0);
    m_nRatioAxis = -1;
    m_dRatio = 1.0;
    m_nAxisLock = -1;
    m_rcDrag = CRectd();
    m_szLimit = CSized(32767.0, 32767.0);
}

BOOL CzDragShape::fnIsCanScroll() {
    return TRUE;
}

BOOL CzDragShape::fnGetBoundingRect(CRectd* pRect) {
    if (!m_bDragging)
        return FALSE;
    *pRect = m_rcDrag;
    return TRUE;
}

BOOL CzDragShape::fnGetClientBoundingRect(CRect* pRect) {
    if (!m_bDragging)
        return FALSE;
    *pRect = fnToClient(m_rcDrag);
    return TRUE;
}

BOOL CzDragShape::fnGetStartPoint(CPointd* pPoint) {
    if (!m_bDragging)
        return FALSE;
    *pPoint = m_ptDragStart;
    return TRUE;
}

CzPath* CzDragShape::fnDragShapeToCzPath() {
    return nullptr;
}

BOOL CzDragShape::fnDragShapeToExistedCzPath(CzPath* pPath) {
    // A shape that gives no path has recorded why (or has no shape at all).
    CzPath* pShape = fnDragShapeToCzPath();
    if (!pShape)
        return FALSE;
    const BOOL bCopied = pPath->fnCopyPath(pShape);
    delete pShape;
    return bCopied;
}

CRect CzDragShape::fnToClient(const CRectd& rc) {
    return BaseToClient(rc);
}

CPoint CzDragShape::fnToClient(const CPointd& pt) {
    return BaseToClient(pt);
}

BOOL CzDragShape::fnDraw(CDC*, const RECT*) {
    return TRUE;
}

// Modes

int CzDragShape::fnGetDragMode(int nFlags) {
    // The flags contribute only bits 2, 8 and 16; bits 4 and 1 come from the drag's own state.
    // Flags of 9 in a drag from the centre without a fixed size give 8 + 4 = 12, which is
    // fnMode01100.
    return (nFlags & 0x1A) + (m_bFromCenter ? 4 : 0) + (m_bFixedSize ? 1 : 0);
}

// A lock holds only while its flag stays set. After a step without the flag, the next step that
// has it chooses the axis or the ratio afresh.
void CzDragShape::fnConstraintInitAndReset(int nFlags) {
    if (!(nFlags & 0x10)) {
        m_nRatioAxis = -1;
        m_dRatio = 1.0;
    }
    if (!(nFlags & 0x08))
        m_nAxisLock = -1;
}

CSized CzDragShape::fnGetSquareSizeFromCurrent(CPointd pt) {
    const double s =
        std::max(0.0, std::min(std::fabs(m_ptDragStart.x - pt.x), std::fabs(m_ptDragStart.y - pt.y)));
    return CSized(s, s);
}

bool CzDragShape::fnIsMarker(const CRectd& rc) {
    return std::fabs(rc.left - kMarker.left) <= 1e-6 && std::fabs(rc.top - kMarker.top) <= 1e-6 &&
           std::fabs(rc.right - kMarker.right) <= 1e-6 && std::fabs(rc.bottom - kMarker.bottom) <= 1e-6;
}

// A fixed size (the odd modes) overrides the other constraints, and the square (2) overrides the
// ratio (16), as in 18 and 22. The axis lock (8) joined with the square or the ratio, modes 10,
// 14, 24, 26, 28 and 30, gives the marker.
CRectd CzDragShape::fnRectOfMode(int nMode, CPointd pt, CPointd* pPoint) {
    switch (nMode) {
    case 0:
        return fnMode00000(pt, pPoint);
    case 1:
    case 3:
    case 9:
    case 11:
    case 17:
    case 19:
    case 25:
    case 27:
        return fnMode00001(pt, pPoint);
    case 2:
    case 18:
        return fnMode00010(pt, pPoint);
    case 4:
        return fnMode00100(pt, pPoint);
    case 5:
    case 7:
    case 13:
    case 15:
    case 21:
    case 23:
    case 29:
    case 31:
        return fnMode00101(pt, pPoint);
    case 6:
    case 22:
        return fnMode00110(pt, pPoint);
    case 8:
        return fnMode01000(pt, pPoint);
    case 12:
        return fnMode01100(pt, pPoint);
    case 16:
        return fnMode10000(pt, pPoint);
    case 20:
        return fnMode10100(pt, pPoint);
    default:
        return kMarker;
    }
}

// m_ptDragPoint goes in as the previous step's constrained point, which fnMode01000 reads, and
// comes out as the new one. On FALSE pRect is left alone.
BOOL CzDragShape::fnCalacBoundingRect(CRectd* pRect, int nFlags) {
    const CRectd rc = fnRectOfMode(fnGetDragMode(nFlags), m_ptDragCurrent, &m_ptDragPoint);
    if (fnIsMarker(rc))
        return FALSE;
    *pRect = rc;
    return TRUE;
}

CRectd CzDragShape::fnMode00000(CPointd pt, CPointd* pPoint) {
    *pPoint = pt;
    return Span(m_ptDragStart, pt);
}

CRectd CzDragShape::fnMode00001(CPointd pt, CPointd* pPoint) {
    *pPoint = pt;
    return CRectd(pt.x, pt.y, pt.x + m_szFixed.cx, pt.y + m_szFixed.cy);
}

// From (10, 10) with the pointer at (40, -10) the smaller distance is 20, so the corner becomes
// (30, -10), on the pointer's side of the start.
CRectd CzDragShape::fnMode00010(CPointd pt, CPointd* pPoint) {
    const double d = fnGetSquareSizeFromCurrent(pt).cx;
    const CPointd& s = m_ptDragStart;
    *pPoint = CPointd(pt.x >= s.x ? s.x + d : s.x - d, pt.y >= s.y ? s.y + d : s.y - d);
    return Span(s, *pPoint);
}

CRectd CzDragShape::fnMode00100(CPointd pt, CPointd* pPoint) {
    *pPoint = pt;
    const CPointd mirror(2.0 * m_ptDragStart.x - pt.x, 2.0 * m_ptDragStart.y - pt.y);
    return Span(pt, mirror);
}

CRectd CzDragShape::fnMode00101(CPointd pt, CPointd* pPoint) {
    CRectd rc = fnMode00001(pt, pPoint);
    const double dx = rc.Width() / 2.0, dy = rc.Height() / 2.0;
    rc.left -= dx;
    rc.right -= dx;
    rc.top -= dy;
    rc.bottom -= dy;
    return rc;
}

// Squares the pointer's offset first and then mirrors it about the start, so the side is twice
// that of fnMode00010.
CRectd CzDragShape::fnMode00110(CPointd pt, CPointd* pPoint) {
    fnMode00010(pt, pPoint);
    CPointd scratch;
    return fnMode00100(*pPoint, &scratch);
}

CRectd CzDragShape::fnMode01000(CPointd pt, CPointd* pPoint) {
    // The lock compares with the previous constrained point, not the start. From (10, 10) a
    // pointer at (14, 12) moved more in x, so the lock becomes 1 and the point (14, 10); a later
    // (15, 30) gives (15, 10). Equal movements also choose 1.
    const CPointd q0 = *pPoint;
    if (m_nAxisLock == -1)
        m_nAxisLock = std::fabs(pt.y - q0.y) <= std::fabs(pt.x - q0.x) ? 1 : 0;
    *pPoint = m_nAxisLock == 1 ? CPointd(pt.x, q0.y) : CPointd(q0.x, pt.y);
    return Span(m_ptDragStart, *pPoint);
}

CRectd CzDragShape::fnMode01100(CPointd pt, CPointd* pPoint) {
    fnMode01000(pt, pPoint);
    CPointd scratch;
    return fnMode00100(*pPoint, &scratch);
}

CRectd CzDragShape::fnMode10000(CPointd pt, CPointd* pPoint) {
    const CPointd& s = m_ptDragStart;
    // The first step fixes the ratio and is returned unconstrained; sides count as at least 1, so
    // the division never meets zero. From (0, 0) a first (40, 20) gives axis 0 and ratio 2; a
    // later (100, 30) takes its width from the height, 60, and the point becomes (60, 30).
    if (m_nRatioAxis == -1) {
        const CRectd rc = Span(s, pt);
        const double w = std::max(1.0, rc.right - rc.left);
        const double h = std::max(1.0, rc.bottom - rc.top);
        if (w > h) {
            m_nRatioAxis = 0;
            m_dRatio = w / h;
        } else {
            m_nRatioAxis = 1;
            m_dRatio = h / w;
        }
        *pPoint = pt;
        return rc;
    }
    if (m_nRatioAxis == 1) {
        const double dy = m_dRatio * std::fabs(pt.x - s.x);
        *pPoint = CPointd(pt.x, pt.y >= s.y ? s.y + dy : s.y - dy);
    } else {
        const double dx = std::fabs(pt.y - s.y) * m_dRatio;
        *pPoint = CPointd(pt.x >= s.x ? s.x + dx : s.x - dx, pt.y);
    }
    return Span(s, *pPoint);
}

CRectd CzDragShape::fnMode10100(CPointd pt, CPointd* pPoint) {
    fnMode10000(pt, pPoint);
    CPointd scratch;
    return fnMode00100(*pPoint, &scratch);
}

// Drag steps

void CzDragShape::fnOnLButtonDown(CDC* pDC, CPointd pt, BOOL bFromCenter, CSized* pSize) {
    fnResetData();
    m_bDragging = TRUE;
    m_ptDragStart = pt;
    if (pSize) {
        m_bFixedSize = TRUE;
        m_szFixed = *pSize;
    }
    m_bFromCenter = bFromCenter;
    m_ptDragCurrent = m_ptDragPoint = pt;
    m_rcDrag = CRectd(pt.x, pt.y, pt.x, pt.y);
    fnDrawShape(pDC, nullptr);
}

void CzDragShape::fnOnMouseMove(CDC* pDC, CPointd pt, int nFlags) {
    if (!m_bDragging)
        return;
    if (!m_bFixedSize) {
        // From the centre the rectangle reaches equally far on both sides of the start, so the
        // pointer may go only half the limit. With a fixed size the pointer sets the place, not
        // the extent, and is not clamped.
        const double gx = m_bFromCenter ? m_szLimit.cx / 2.0 : m_szLimit.cx;
        const double gy = m_bFromCenter ? m_szLimit.cy / 2.0 : m_szLimit.cy;
        if (pt.x - m_ptDragStart.x > gx)
            pt.x = m_ptDragStart.x + gx;
        else if (pt.x - m_ptDragStart.x < -gx)
            pt.x = m_ptDragStart.x - gx;
        if (pt.y - m_ptDragStart.y > gy)
            pt.y = m_ptDragStart.y + gy;
        else if (pt.y - m_ptDragStart.y < -gy)
            pt.y = m_ptDragStart.y - gy;
    }
    m_ptDragCurrent = pt;
    fnConstraintInitAndReset(nFlags);
    CRectd rc = m_rcDrag;
    if (!fnCalacBoundingRect(&rc, nFlags))
        return;
    // The clamp does not bound a derived side: with ratio 2 a height of 20000 gives a width of
    // 40000, over 32767. The old rectangle then stays on the screen and in m_rcDrag.
    if (rc.Width() > m_szLimit.cx || rc.Height() > m_szLimit.cy)
        return;
    // The erase needs the old m_rcDrag, since XOR removes a shape only when the same one is drawn
    // twice.
    fnClearShape(pDC, nullptr);
    m_rcDrag = rc;
    fnDrawShape(pDC, nullptr);
}

// Dragging stays set after the erase, so the bounds can still be read and the shape converted
// after the release.
void CzDragShape::fnOnLButtonUp(CDC* pDC, CPointd, int) {
    if (m_bDragging)
        fnClearShape(pDC, nullptr);
}

// Updates the rectangle as a move does but draws nothing, so a shape on the screen must be erased
// before this call; afterwards the XOR would no longer match it.
void CzDragShape::fnOnScrollQueryMouse(const CPointd& pt, int nFlags) {
    if (!m_bDragging)
        return;
    m_ptDragCurrent = pt;
    fnConstraintInitAndReset(nFlags);
    CRectd rc = m_rcDrag;
    if (fnCalacBoundingRect(&rc, nFlags) && rc.Width() <= m_szLimit.cx && rc.Height() <= m_szLimit.cy)
        m_rcDrag = rc;
}

// Drawing

void CzDragShape::fnDrawWithPen(CDC* pDC, const RECT* pClip, int nRop2) {
    if (!pDC)
        return;
    PenScope pen(pDC, m_logPen, nRop2, true);
    if (!pen.Ok())
        return;
    // Declared outside the if so that it lives until fnDraw has returned.
    ClipScope clip;
    if (pClip)
        clip.Select(pDC, *pClip);
    fnDraw(pDC, pClip);
}

void CzDragShape::fnDrawShape(CDC* pDC, const RECT* pClip) {
    fnDrawWithPen(pDC, pClip, R2_XORPEN);
}

void CzDragShape::fnClearShape(CDC* pDC, const RECT* pClip) {
    fnDrawWithPen(pDC, pClip, R2_XORPEN);
}

void CzDragShape::fnRedrawShape(CDC* pDC, const RECT* pClip) {
    fnDrawWithPen(pDC, pClip, R2_XORPEN);
}
