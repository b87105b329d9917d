#pragma once
// The Zoom tool's zooming: to a level (keeping the view centre or a
// document point where it is), to the largest level that fits the MDI
// client with the child frame sized to it, and the level the tool shows.
// Its clicks, rubber band and option panel build on these.

#include "vectorapp/tools/Tool.h"

class CVxView;

class CZoomTool : public CTool {
    DECLARE_DYNAMIC(CZoomTool)
public:
    CZoomTool() : CTool(VXTOOL_ZOOM) {}

    BOOL fnActivate(BOOL bOn) override;
    void fnOnViewActivate(CView* pView, BOOL bActive) override;

    // Zooms the current view to level z. With bKeepCentre the anchor (the
    // given point, else the centre of the visible canvas) comes to the
    // centre; without it a given point stays where it is in the client.
    // An invalid level beeps and changes nothing. TRUE when the view shows
    // level z afterwards.
    BOOL fnZoomTo(int z, BOOL bKeepCentre, const CPointd* pPoint);
    // Shows a level (-8..8; anything else only beeps).
    void fnSetRatio(int z);
    // The largest level that fits the MDI client, with the child frame
    // sized to its canvas and moved inside the client when it sticks out.
    void fnFitInWindow();

    // The level shown and the slider position (-7..7) it maps to.
    int m_nZoom = 1;
    int m_nSliderPos = 0;
    // A press is under way / has become a rectangle drag.
    BOOL m_bDragging = FALSE;
    BOOL m_bMoved = FALSE;
};

// The program's Zoom tool (the tool set's tool 509).
CZoomTool* VxZoomTool();
