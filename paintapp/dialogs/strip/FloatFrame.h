#pragma once
// The frame of the paint program's floating bars. The floating frame strip
// is sized sideways only, in whole thumbnail cells; every other floating bar
// keeps its size. Close hides the bar, and a bar that cannot dock hides
// on a double click of its caption.

#include "platform/mfc/CDC.h"
#include "platform/mfc/CMiniFrameWnd.h"

class CSRMiniDockFrameWnd : public CMiniDockFrameWnd {
    DECLARE_DYNCREATE(CSRMiniDockFrameWnd)
public:
    BOOL Create(CWnd* pParent, DWORD dwBarStyle) override;
    void RecalcLayout(BOOL bNotify = TRUE) override;
    // Whether this frame holds the frame strip bar.
    BOOL fnHoldsStrip() const;
    // The frame width for a dragged width w: whole cells of the strip
    // (the strip's cell count follows).
    int fnSnap(int w);

    // The screen's device context while the user sizes the frame, the
    // rectangle being dragged, and the edge: 0 none, 1 left, 2 right.
    CDC* m_pDragDC = nullptr;
    CRect m_rectDrag;
    int m_nSizing = 0;
    // The strip's cell count when the sizing began.
    int m_nCellsBefore = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnEndSizing(BOOL bApply);
    void fnFinishPending();
};
