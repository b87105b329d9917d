#pragma once
// The path drawer bound to a drawing view: document points map to the
// view's client pixels at its zoom and scroll, and a repaint request goes
// to the view's redraw queue.

#include "vector/paths/objects/interactive/CzPathView.h"

class CVxView;

class CVxPathView : public CzPathView {
public:
    explicit CVxPathView(CVxView* pView);
    CVxPathView(CVxView* pView, const CLogDraw& logDraw);
    BOOL fnDisplay(CDC* pDC, const RECT* pRect, BOOL bQueue) override;
    CRect fnToClient(const CRectd& rc) override;
    CPoint fnToClient(const CPointd& pt) override;
    CRectd fnToDoc(CRect rc) override;
    CPointd fnToDoc(CPoint pt) override;
    CVxView* m_pVxView;
};
