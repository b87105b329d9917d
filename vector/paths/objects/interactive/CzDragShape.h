#pragma once
// A rubber band that creates a shape by dragging. Button down fixes the
// start point; every movement computes the shape's bounding rectangle in
// document units under the drag mode, erases the previous band and draws
// the new one with an exclusive-or pen; at the end the shape becomes a new
// path. Subclasses draw the shape in the rectangle and build its path; a
// host overrides the two mappings to the client with its zoom and scroll.
//
// Drag-mode bits (fnGetDragMode): 1 a fixed size given at button down,
// 2 square (caller flag 0x02), 4 growing from the centre (given at button
// down), 8 axis lock (flag 0x08), 16 aspect-ratio lock (flag 0x10). The
// caller's flags keep only 0x1A. A fixed size outranks every other bit
// but the centre, square outranks the aspect lock, and square with the
// axis lock gives no rectangle: that step leaves the previous band.
//
// The limit (largest width and height) is reset at button down, so a
// caller sets it after fnOnLButtonDown. Failures are recorded in the
// suite's error record (severity 2, module 19318): 1001 when memory runs
// out, 3200 for a shape that cannot become a path.

#include "platform/base/Export.h"
#include "platform/mfc/CDC.h"
#include "vector/paths/CPointd.h"
#include "vector/paths/CRectd.h"
#include "vector/paths/CSized.h"
#include "vector/paths/objects/CzPath.h"

class KN_EXPORT CzDragShape {
public:
    // The pen is copied when given; else PS_SOLID, width (1, 0), 0x7F7F7F.
    explicit CzDragShape(LOGPEN* pPen);
    CzDragShape(const CzDragShape&) = default;
    CzDragShape& operator=(const CzDragShape&) = default;
    virtual ~CzDragShape();

    // Whether the host may scroll its view during the drag.
    virtual BOOL fnIsCanScroll();
    // The rectangle for the pointer's document position after the host
    // scrolled; nothing is drawn (the host repaints, then fnRedrawShape).
    virtual void fnOnScrollQueryMouse(const CPointd& pt, int nFlags);
    // The band with the exclusive-or pen; drawing it again erases it.
    virtual void fnDrawShape(CDC* pDC, const RECT* pClip);
    virtual void fnClearShape(CDC* pDC, const RECT* pClip);
    // FALSE when no drag was started.
    virtual BOOL fnGetBoundingRect(CRectd* pRect);
    virtual BOOL fnGetClientBoundingRect(CRect* pRect);
    // The shape as a new path that the caller owns; null here.
    virtual CzPath* fnDragShapeToCzPath();
    // The shape copied into the path; FALSE with the path unchanged when
    // the shape gives none.
    virtual BOOL fnDragShapeToExistedCzPath(CzPath* pPath);
    virtual CRect fnToClient(const CRectd& rc);
    virtual CPoint fnToClient(const CPointd& pt);

protected:
    // Not dragging, no centre, no fixed size, no locks, the zero rectangle
    // and the limit (32767, 32767).
    virtual void fnResetData();
    // The shape's own drawing, pen and clip selected.
    virtual BOOL fnDraw(CDC* pDC, const RECT* pClip) = 0;
    virtual int fnGetDragMode(int nFlags);
    // Drops the locks whose flags the step no longer holds.
    virtual void fnConstraintInitAndReset(int nFlags);
    // The rectangle of the drag mode for the current pointer; FALSE (and
    // *pRect unchanged) when the mode gives none.
    virtual BOOL fnCalacBoundingRect(CRectd* pRect, int nFlags);
    // The rectangle of one drag mode for the pointer pt; the corrected
    // corner goes through pPoint.
    virtual CRectd fnMode00000(CPointd pt, CPointd* pPoint);
    virtual CRectd fnMode00001(CPointd pt, CPointd* pPoint);
    virtual CRectd fnMode00010(CPointd pt, CPointd* pPoint);
    virtual CRectd fnMode00100(CPointd pt, CPointd* pPoint);
    virtual CRectd fnMode00101(CPointd pt, CPointd* pPoint);
    virtual CRectd fnMode00110(CPointd pt, CPointd* pPoint);
    virtual CRectd fnMode01000(CPointd pt, CPointd* pPoint);
    virtual CRectd fnMode01100(CPointd pt, CPointd* pPoint);
    virtual CRectd fnMode10000(CPointd pt, CPointd* pPoint);
    virtual CRectd fnMode10100(CPointd pt, CPointd* pPoint);

public:
    // Starts a drag at pt (the centre with bFromCenter; a fixed size when
    // pSize is given) and draws the degenerate band.
    void fnOnLButtonDown(CDC* pDC, CPointd pt, BOOL bFromCenter, CSized* pSize);
    // One step: the pointer is kept within the limit around the start
    // point (half of it from the centre) unless the size is fixed; a
    // rectangle beyond the limit leaves the previous band.
    void fnOnMouseMove(CDC* pDC, CPointd pt, int nFlags);
    // Erases the band; the rectangle and the start point stay readable.
    void fnOnLButtonUp(CDC* pDC, CPointd pt, int nFlags);
    void fnRedrawShape(CDC* pDC, const RECT* pClip);
    void fnSetLimit(const CSized& size) { m_szLimit = size; }
    BOOL fnGetStartPoint(CPointd* pPoint);

protected:
    // s x s, s the smaller distance of pt from the start along the axes.
    CSized fnGetSquareSizeFromCurrent(CPointd pt);
    // The method of the mode's row; the marker (0, 0, -1, -1) for none.
    CRectd fnRectOfMode(int nMode, CPointd pt, CPointd* pPoint);
    // The pen, the hollow brush, R2_XORPEN and the clip, around fnDraw.
    void fnDrawWithPen(CDC* pDC, const RECT* pClip, int nRop2);
    static bool fnIsMarker(const CRectd& rc);

    BOOL m_bDragging;
    LOGPEN m_logPen;
    CPointd m_ptDragStart;
    CPointd m_ptDragCurrent;
    CPointd m_ptDragPoint;
    BOOL m_bFromCenter;
    BOOL m_bFixedSize;
    CSized m_szFixed;
    INT m_nRatioAxis; // -1 not taken, 0 the width follows the height, 1 the height follows the width
    double m_dRatio;  // at least 1
    INT m_nAxisLock;  // -1 not decided, 1 horizontal (y kept), 0 vertical (x kept)
    CRectd m_rcDrag;
    CSized m_szLimit;
};
