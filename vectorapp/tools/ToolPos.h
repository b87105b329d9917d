#pragma once
// The document position of a client point relative to the view's ruler
// origin: what the status bar shows for the mouse.

#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxView.h"

inline CPointd VxRulerPos(CVxView* view, int x, int y) {
    const CPoint off = view->fnOffset();
    const int z = view->fnGetZoom();
    const CPointd origin = view->fnGetDocOrigin();
    const CPointd ruler = view->m_rulers.m_origin;
    return CPointd(ZoomScale(off.x + x, -z) - origin.x - ruler.x, ZoomScale(off.y + y, -z) - origin.y - ruler.y);
}
