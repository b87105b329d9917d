#pragma once
// Transforms of the frame view's selection with its pixels: the panel's
// rotate and mirror buttons and the view's Resize and Rotate commands.

#include <functional>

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
