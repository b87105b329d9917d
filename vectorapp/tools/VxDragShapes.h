/*
 * Gives the rubber-band shapes the coordinate mapping of a drawing view, by overriding both
 * fnToClient forms of whichever base is used.
 */
#pragma once
// The path objects' rubber bands bound to a drawing view: their document
// points map to the view's client pixels at its zoom and scroll.

#include "vector/paths/objects/interactive/CzDragEllipse.h"
#include "vector/paths/objects/interactive/CzDragPolygon.h"
#include "vector/paths/objects/interactive/CzDragRect.h"
#include "vector/paths/objects/interactive/CzDragStar.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxView.h"

template <class Base> class CVxDrag : public Base {
public:
    // The shape's own arguments go first and null takes the base's last place; the mapping here
    // uses m_pView instead.
    template <class... A> explicit CVxDrag(CVxView* pView, A... args) : Base(args..., nullptr), m_pView(pView) {}
    CPoint fnToClient(const CPointd& pt) override {
        const CPointd o = m_pView->fnGetDocOrigin();
        const CPoint off = m_pView->fnOffset();
        const int z = m_pView->fnGetZoom();
        return CPoint(ZoomScaleRound(pt.x + o.x, z) - off.x, ZoomScaleRound(pt.y + o.y, z) - off.y);
    }
    // The size is scaled by itself, so it doesn't vary with how the corner rounds. The added 1
    // takes in the last pixel: at actual size, a width of 10 from 5 ends at 16. An empty rectangle
    // gets no pixels.
    CRect fnToClient(const CRectd& rc) override {
        if (rc.IsRectEmpty())
            return CRect(fnToClient(CPointd(rc.left, rc.top)), CSize(0, 0));
        const CPoint lt = fnToClient(CPointd(rc.left, rc.top));
        const int z = m_pView->fnGetZoom();
        return CRect(lt.x, lt.y, lt.x + ZoomScaleRound(rc.right - rc.left, z) + 1,
                     lt.y + ZoomScaleRound(rc.bottom - rc.top, z) + 1);
    }
    CVxView* m_pView;
};

using CVxDragRect = CVxDrag<CzDragRect>;
using CVxDragEllipse = CVxDrag<CzDragEllipse>;
using CVxDragPolygon = CVxDrag<CzDragPolygon>;
using CVxDragStar = CVxDrag<CzDragStar>;
