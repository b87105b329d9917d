#pragma once
// A rectangle rubber band; its path is four straight corners from the
// top-left one, clockwise on the screen, closed.

#include "vector/paths/objects/interactive/CzDragShape.h"

class KN_EXPORT CzDragRect : public CzDragShape {
public:
    explicit CzDragRect(LOGPEN* pPen) : CzDragShape(pPen) {}
    ~CzDragRect() override;
    CzPath* fnDragShapeToCzPath() override;

protected:
    BOOL fnDraw(CDC* pDC, const RECT* pClip) override;
};
