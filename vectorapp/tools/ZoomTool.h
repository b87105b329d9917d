#pragma once
// The Zoom tool (509): a click zooms in one level around the clicked
// point, Shift+click zooms out, a dragged rectangle is zoomed to fill the
// view. Its option panel shows the level on a slider and a label and has
// Actual View and Fit in Window.

#include <memory>

#include "vectorapp/tools/Tool.h"

class CVxView;
class CzDragRect;
class CScrollBar;

class CZoomTool : public CTool {
    DECLARE_DYNAMIC(CZoomTool)
public:
    CZoomTool();
    ~CZoomTool() override;

    BOOL OnInitDialog() override;
    BOOL fnActivate(BOOL bOn) override;
    void fnOnViewActivate(CView* pView, BOOL bActive) override;
    void fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) override;
    void fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) override;
    BOOL fnOnKeyDown(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) override;
    BOOL fnOnKeyUp(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) override;
    void fnOnCancelMode(CView* pView) override;
    BOOL fnOnSetCursor(CView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;

    // Zooms the current view to level z. With bKeepCentre the anchor (the
    // given point, else the centre of the visible canvas) comes to the
    // centre; without it a given point stays where it is in the client.
    // An invalid level beeps and changes nothing. TRUE when the view shows
    // level z afterwards.
    BOOL fnZoomTo(int z, BOOL bKeepCentre, const CPointd* pPoint);
    // Zooms so that the client rectangle fills the canvas, centred.
    void fnZoomToRect(const RECT& rect);
    // Shows a level (-8..8; anything else only beeps).
    void fnSetRatio(int z);
    // The largest level that fits the MDI client, with the child frame
    // sized to its canvas and moved inside the client when it sticks out.
    void fnFitInWindow();
    // Actual View needs a view; Fit in Window also a fit range.
    void fnEnableViewButtons(CVxView* pView);

    // Slider position <-> level.
    static int fnLevelOfPos(int nPos) { return nPos > 0 ? nPos + 1 : nPos < 0 ? nPos - 1 : 1; }
    static int fnPosOfLevel(int z) { return z >= 1 ? z - 1 : z + 1; }

    // The level shown and the slider position (-7..7) it maps to.
    int m_nZoom = 1;
    int m_nSliderPos = 0;
    // A press is under way / has become a rectangle drag.
    BOOL m_bDragging = FALSE;
    BOOL m_bMoved = FALSE;
    // The rubber band, in client pixels.
    std::unique_ptr<CzDragRect> m_pBand;

protected:
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnActualView();
    afx_msg void OnFitInWindow();
    DECLARE_MESSAGE_MAP()

    // 605 zoom in, 606 zoom out (Shift), the arrow while dragging.
    void fnSetZoomCursor(CVxView* pView, BOOL bOnlyOverCanvas);
    void fnReleaseDrag(CVxView* pView);
};

// The program's Zoom tool (the tool set's tool 509).
CZoomTool* VxZoomTool();
