#pragma once
// The selection tools: rectangle and ellipse (panel 500), lasso (501) and
// magic wand (502), with the tracking they share: the shape and path
// feedback, the hit test of a press, and moving a selection with the
// mouse or the arrow keys.

#include <vector>

#include "paintapp/tools/EdgeSnap.h"
#include "paintapp/tools/Tool.h"
#include "platform/base/Geometry.h"

class CSelection;
class CFrameLayer;

// The options of the rectangle and ellipse tool that shape the rectangle.
struct FrbShapeOptions {
    int bDrag = 1;        // 1 drag, 0 fixed size
    int bFromCentre = 0;  // the press point is the centre
    int bEqualSides = 0;  // square or circle
    int nFixedWidth = 100;
    int nFixedHeight = 100;
};
// The shape rectangle (right and bottom exclusive) from the anchor and the
// point in a frame of W x H.
RECT FrbShapeRect(POINT anchor, POINT point, int nWidth, int nHeight, const FrbShapeOptions& o);
// The combine mode of the keys: 1 add (A alone), 2 subtract (S alone),
// else 0 (both, Ctrl, or none).
int FrbCombineMode(bool bA, bool bS, bool bCtrl);
// The same from the keys held now; TRUE when the mode is not 0.
BOOL GetCombineKeys(int* pnMode);
// Whether the image point is inside the selection's mask. FALSE only when
// the mask cannot be read.
BOOL SelHitTest(const CSelection& sel, int x, int y, BOOL* pbInside);

// A mouse move of the selection being moved to client (x, y): past the
// client area the view scrolls towards the pointer with the selection taken
// off the frame, then the selection follows the point clamped into it.
void FrbTrackSelectionMove(CFrbView* pView, int x, int y);
// What a keyboard move by (dx, dy) image pixels scrolls: the distance to
// scroll left, up, right or down (all 0: none). The view scrolls only when
// the corner of the selection's visible part opposite to the move would
// leave the visible image rectangle; a selection that does not show moves
// without scrolling.
RECT FrbKeyMoveScroll(const RECT& sel, const RECT& visible, int nWidth, int nHeight, int dx, int dy);
// Follow mode after a centred paste: the pointer goes to the selection's
// centre and the selection follows it, without a button, until a click or
// a cancel.
BOOL FrbBeginFollowMode(CFrbView* pView);
void FrbFollowMouse(CFrbView* pView, int x, int y);
void FrbEndFollowMode(CFrbView* pView);
// Switching layer only on: the frame's selection (not floating) is clipped
// to the paint layer's painted pixels as one undo step; 28202 when none is
// under it (the selection stays).
BOOL FrbClipToLayer(CFrbView* pView);

// The process-wide selection options of the three panels.
struct FrbSelectOptions {
    int bLayerOnly = 0;   // 632
    int bOutlineOnly = 0; // 633
    int nCombine = 0;     // of the last press
};
FrbSelectOptions& FrbSelectToolOptions();

class CSelectTool : public CTool {
public:
    explicit CSelectTool(int nId) : CTool(nId) {}
    int fnOnKeyDown(CFrbView* pView, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    int fnOnKeyUp(CFrbView* pView, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    int fnOnSetCursor(CFrbView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;
    int fnStopTracking(CFrbView* pView) override;
    void fnDrawOverlays(CFrbView* pView, HDC hdc) override;
    virtual BOOL fnCheckOptions() { return TRUE; }
    // Enables and presses smooth edge (631), layer only (632) and outline
    // only (633); an option that is not available is switched off.
    virtual void fnUpdateButtons();

    int m_bSmooth = 0; // 631

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Press step 2: 2 a new shape starts, 1 a move began, 0 failure.
    int fnHitTestPress(CFrbView* pView, int x, int y);
    // Prepares the new selection (undo 29001 or 29002) with the shape's
    // bounds or none; then the caller builds the mask and finishes.
    BOOL fnPrepare(CFrbView* pView, const RECT* pBounds);
    BOOL fnFinish(CFrbView* pView, BOOL bBuilt);
    // Moves in progress.
    BOOL fnIsMoving() const;
    void fnTrackMove(CFrbView* pView, int x, int y);
    void fnEndMove(CFrbView* pView);
    // Puts a selection set aside at the press back on the frame.
    void fnPutBack(CFrbView* pView);
};

class CRectSelectTool : public CSelectTool {
public:
    CRectSelectTool() : CSelectTool(500) {}
    int fnOnLButtonDown(CFrbView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    int fnOnLButtonUp(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    void fnOnCancelMode(CFrbView* pView) override;

    int m_bRectangle = 1; // 751 rectangle, 752 ellipse
    FrbShapeOptions m_shape;
    POINT m_press{-1, -1};
};

class CLassoTool : public CSelectTool {
public:
    CLassoTool() : CSelectTool(501) {}
    int fnOnLButtonDown(CFrbView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    int fnOnLButtonUp(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    int fnOnLButtonDblClk(CFrbView* pView, UINT nFlags, int x, int y) override;
    void fnOnCancelMode(CFrbView* pView) override;

    // The panel's snap check box (701) and snap width (702, 1..10).
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Edge snapping (not while the edit target is the paint layer alone).
    BOOL fnSnapping() const;
    FrbEdgeSource fnEdgeSource(CFrbView* pView) const;
    int m_bSnap = 0;
    int m_nSnapWidth = 1;
};

class CMagicWandTool : public CSelectTool {
public:
    CMagicWandTool() : CSelectTool(502) {}
    int fnOnLButtonDown(CFrbView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    int fnOnLButtonUp(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    void fnOnCancelMode(CFrbView* pView) override;
    int fnOnSetCursor(CFrbView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;
    BOOL fnBuild(CFrbView* pView, BOOL bObject);
    void fnOnLButtonUpObject(CFrbView* pView);

    int m_nTolerance = 32;
    int m_bObject = 0;
    int m_nSeedMode = 0;
};

// The lasso's points in image coordinates (tests).
const std::vector<POINT>& FrbSelectPath();
