#pragma once
// An ellipse rubber band; its path is the ellipse of four nodes in the
// dragged rectangle.

#include "vector/paths/objects/interactive/CzDragShape.h"

class KN_EXPORT CzDragEllipse : public CzDragShape {
public:
    explicit CzDragEllipse(LOGPEN* pPen) : CzDragShape(pPen) {}
    ~CzDragEllipse() override;
    CzPath* fnDragShapeToCzPath() override;

protected:
    BOOL fnDraw(CDC* pDC, const RECT* pClip) override;
};
