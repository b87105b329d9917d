#pragma once
// Transforms of the frame view's selection with its pixels: the transform
// panel's handle drags and buttons, and the view's Resize and Rotate commands.

#include <functional>

#include "paintapp/tools/Tool.h"
#include "platform/base/Types.h"

class CFrbView;

// Applies a transform action (rotate, resize, mirror) to the current
// frame's selection as one undo step; a selection that is not floating is
// lifted first. With bReshape the result is cropped to its set pixels.
// FALSE when nothing changed (a stop by the user shows nothing).
BOOL ApplyTransform(CFrbView& view, int nAction, const void* pParams, UINT nName, BOOL bUseSelRect,
                    BOOL* pbCommitted, BOOL bReshape);
// Panel buttons 803 (mirror top-bottom), 804 (left-right), 805 (-90), 806
// (90), 807 (180), 808 (360 - angle) and 809 (angle); FALSE for other ids.
BOOL FrbTransformCommand(CFrbView& view, UINT nID, int nAngle);
// The view's Resize (33115) and Rotate (33116) with the dialogs' results;
// FALSE for other ids.
BOOL FrbResizeRotateCommand(CFrbView& view, UINT nID);
// The resize dialog: width and height in, the chosen ones out; and the
// rotate dialog: the angle clockwise (a counter-clockwise choice passes
// 360 - angle). FALSE when cancelled.
std::function<BOOL(CFrbView&, int&, int&)>& FrbResizeDialogHook();
std::function<BOOL(CFrbView&, int&)>& FrbRotateDialogHook();

// ---- the transform tool (panel 503) ------------------------------------------

class CFrameLayer;
class CPntLayer;

// The eight handles of a rectangle: top-left, top-right, bottom-right,
// bottom-left, then the midpoints of the top, right, bottom and left sides.
void FrbPlaceHandles(const RECT& r, POINT out[8]);
// A resize drag of handle n to the image point p. Free: the dragged sides
// follow the point, never crossing the opposite side (one pixel stays).
// Proportional (Shift): the rectangle grows about the centre of `start`
// with its aspect kept.
void FrbResizeHandles(POINT io[8], const RECT& start, int nHandle, POINT p, BOOL bProportional);
// The angle 0..359 of a rotate drag of corner n to p, clockwise on screen,
// about the centre of `start`; -1 when p is the centre.
int FrbRotateAngle(const RECT& start, int nHandle, POINT p);
// The corners of r rotated by whole degrees about its centre (integer
// halves), each coordinate rounded half away from zero.
void FrbRotateCorners(const RECT& r, int nDegrees, POINT out[4]);

class CTransformTool : public CTool {
public:
    CTransformTool() : CTool(503) {}
    int fnOnLButtonDown(CFrbView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    int fnOnLButtonUp(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    void fnOnCancelMode(CFrbView* pView) override;
    int fnOnActivate(BOOL bOn, int nOther) override;
    int fnOnKeyDown(CFrbView* pView, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // Checks 801 and 802 as the active view's frame's mode.
    void fnUpdateButtons();
    // 801 or 802: the mode on, or off when it is on already.
    void fnSwitchMode(int nMode);

    int m_bInitialized = 0;
    int m_nAngle = 45; // 810, 0..359

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnTrack(CFrbView* pView, POINT client, BOOL bShift);
};

// Ends the mode of the view's frame: hides the handles, unchecks the mode's
// button, deletes the transform state (bDelete) or empties it, and crops a
// floating selection to its set pixels.
void EndTransformMode(CFrbView* pView, CTransformTool* pPanel, BOOL bDelete);
// Parks the transform state of a frame layer while a command works, and
// gives it back (see the forms in Transform.cpp).
void ParkFloatingLayer(CFrbView* pView, CFrameLayer* pLayer, CFrameLayer* pOther);
// Deletes the transform states of the active view's document's frames (of
// every open document with bAll) and a parked one.
void DropFloatingLayers(BOOL bAll);
// Draws (or erases: XOR) the handles of the view's frame (nCount 0: as
// many as the mode has); without a DC only the client positions are
// recomputed.
void ShowHandles(CFrbView* pView, BOOL bShow);
void DrawHandles(CFrbView* pView, HDC hdc, int nCount);
// The handle under the cursor or dragged (-1 none) and the client positions
// (tests).
int FrbTransformHandle();
const POINT* FrbHandleClientPoints();
