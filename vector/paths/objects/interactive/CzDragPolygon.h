#pragma once
// A regular polygon rubber band. The polygon fills the dragged rectangle,
// or, growing from the centre without a fixed size, has its centre at the
// start point and a corner at the pointer (so it turns with the pointer,
// and the rectangle becomes the polygon's bounds). The shape is rebuilt as
// a path at every step and shown as straight lines through its nodes; a
// step whose polygon cannot be built shows the previous one again.

#include "vector/paths/objects/interactive/CzDragShape.h"

class KN_EXPORT CzDragPolygon : public CzDragShape {
public:
    CzDragPolygon(int nCorners, LOGPEN* pPen);
    CzDragPolygon(const CzDragPolygon&) = default;
    CzDragPolygon& operator=(const CzDragPolygon&) = default;
    ~CzDragPolygon() override;

    void fnDrawShape(CDC* pDC, const RECT* pClip) override;
    void fnClearShape(CDC* pDC, const RECT* pClip) override;
    // A copy of the current shape; null after recording 3200 when it has
    // two nodes or fewer.
    CzPath* fnDragShapeToCzPath() override;

    // Builds the shape for the drag's state into pOut; FALSE with pOut
    // unchanged when it cannot be built or, from the centre, when its
    // bounds exceed the limit.
    virtual BOOL fnCreatePolygon(CzPath* pOut, double dConcave);

    double fnGetConcave() const { return m_dConcave; }
    BOOL fnSetConcave(double dConcave) {
        m_dConcave = dConcave;
        return TRUE;
    }

protected:
    void fnResetData() override;
    BOOL fnDraw(CDC* pDC, const RECT* pClip) override;
    // A closed polyline through the nodes; nothing for fewer than 3.
    BOOL fnShowPoly(CDC* pDC, CzPath* pPath);

    double m_dConcave;
    INT m_nCorners;
    CzPath m_path;
};
