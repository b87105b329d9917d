#pragma once
// A star rubber band: a polygon with a concavity (how deep the inner
// corners lie). With the caller's flags 0x08 and 0x10 together the drag
// changes the concavity instead of the shape: the first such step anchors
// the pointer's distance along the axes from the centre to the present
// concavity; nearer the centre raises it, farther lowers it, within 0..1.
// The anchor holds until a step lacks either flag; the host may not scroll
// while it holds.

#include "vector/paths/objects/interactive/CzDragPolygon.h"

class KN_EXPORT CzDragStar : public CzDragPolygon {
public:
    CzDragStar(int nCorners, double dConcave, LOGPEN* pPen);
    ~CzDragStar() override;

    BOOL fnIsCanScroll() override;

protected:
    void fnConstraintInitAndReset(int nFlags) override;
    BOOL fnCalacBoundingRect(CRectd* pRect, int nFlags) override;
    // The concavity for the pointer; the rectangle stays as it is.
    virtual CRectd fnMode11000(CPointd pt, CPointd* pPoint);

    CPointd m_ptCenter;
    double m_dScale; // pointer distance per percent of concavity; 0 while not anchored
};
