#pragma once
// The path drawer of a drawing view. Bound to a view, document points map
// to the view's client pixels at its zoom and scroll, and erasing restores
// the picture under a rectangle: at once from the document itself (the
// outlines or the rendered preview, the frame border, the title-safe frame,
// guides and grid, but none of the current tool's own marks), or later
// through the view's redraw queue. A drawer over another window maps by
// rounding alone and cannot restore anything.

#include "vector/paths/objects/interactive/CzPathView.h"

class CVxView;

class CVxPathView : public CzPathView {
public:
    explicit CVxPathView(CWnd* pView);
    CVxPathView(CWnd* pView, const CLogDraw& logDraw);
    // Restores the picture under the client rectangle: TRUE when bound.
    BOOL fnDisplay(CDC* pDC, const RECT* pRect, BOOL bQueue) override;
    CRect fnToClient(const CRectd& rc) override;
    CPoint fnToClient(const CPointd& pt) override;
    CRectd fnToDoc(CRect rc) override;
    CPointd fnToDoc(CPoint pt) override;
    // The given clip rectangle, or the view's canvas when none is given.
    void fnSetViewClipRect(const RECT* pRect);
    BOOL fnIsBound() const { return m_pVxView != nullptr; }
    CVxView* m_pVxView;
};
