#pragma once
// The selection commands of the frame view (select all and none, soft
// edge, similar colours, transparency, float, invert, merge all) and the
// selection helpers the tools share.

#include <functional>

#include "platform/base/Geometry.h"
#include "platform/base/Types.h"
#include "platform/suite/z32base/Buf32.h"

class CFrbDoc;
class CFrbView;
class CFrameLayer;
class CSelection;

// The values the selection dialogs keep for the program's run.
struct FrbSelectionValues {
    int nSoftEdge = 20;      // 0..150
    int nTolerance = 16;     // 0..255
    int nSimilarSecond = 0;  // 0..150
    int bSimilarOption = 1;  // 0 or 1
    int nTransparency = 20;  // 0..99
};
FrbSelectionValues& FrbSelectionSettings();
// The dialogs (soft edge 380, similar colours 381, transparency 382): each
// edits the program's values and answers FALSE when cancelled. Without a
// hook the command does not run.
std::function<BOOL(CFrbView&, FrbSelectionValues&)>& FrbSoftEdgeHook();
std::function<BOOL(CFrbView&, FrbSelectionValues&)>& FrbSimilarColorHook();
std::function<BOOL(CFrbView&, FrbSelectionValues&)>& FrbSelTransparencyHook();

// What the paste-over-frames dialog returns: n frames after (or before) the
// current one; the source (0 the selection, 1 the whole paint layer);
// transparency (0..100) and x, y offset at the start and end keys, both
// interpolated over the run; with bFade and n >= 2 the mask of step i comes
// from the dialog's fade-mask maker (a new 8-bit buffer of the source
// mask's size, null on failure with the error recorded).
struct FrbPasteOverRequest {
    int nCount = 1;
    int bAfter = 1;
    int bLayer = 0;
    int bFade = 0;
    int nStartTransparency = 0, nStartX = 0, nStartY = 0;
    int nEndTransparency = 0, nEndX = 0, nEndY = 0;
    std::function<HBUF32(int nStep, int nSteps, HBUF32 hSourceMask)> fnFadeMask;
};
// The dialog of 33113 (template 386); without it the command does nothing.
std::function<BOOL(CFrbView&, FrbPasteOverRequest&)>& FrbPasteOverFramesHook();

// 33111, 33113, 33117-33123 and 33130 for the view's current frame; FALSE when the
// id is not one of them.
BOOL FrbSelectionCommand(CFrbView& view, UINT nID);

// Clips the selection to the image rectangle, or without one to the painted
// pixels of the layer, and cuts it to its set pixels (shape kind 5). FALSE,
// with *pbEmpty set, when nothing is left (the mask may be clipped already).
BOOL FrbClipSelection(CSelection& sel, const CFrameLayer& layer, const RECT* pRect, BOOL* pbEmpty);
// The same on the view's current frame.
BOOL ClipSelection(CFrbView& view, const RECT* pRect, BOOL* pbEmpty);

// Rectangles and selections the selection code shares: an empty rectangle
// has no width or no height; the union of an empty one is the other; a
// selection's rectangle is empty without a mask; a new selection records
// 1001 in the module when there is no memory; a rectangle of the image is
// repainted at once.
bool FrbRectEmpty(const RECT& r);
RECT FrbRectUnion(const RECT& a, const RECT& b);
RECT FrbSelRect(const CSelection* s);
CSelection* FrbNewSelection(int nModule, int nPlace);
void FrbRepaintRect(CFrbView& v, const RECT& r);

// A command over n frames: the start asks the many-frames question (yes
// runs without undo, no with it, cancel gives FALSE) and drops the paint
// layers; a step (1-based) stops when memory is short or the user aborts.
BOOL FrbBeginManyFrames(CFrbDoc* pDoc, int n, bool& bUndo);
bool FrbStopStep(bool bUndo, int nStep, int n);

// Lifts the pixels under the layer's selection into its floating image, as
// the edit target shows them; with bCut the paint layer loses them (target
// 1). With bNewMask the mask is first clipped to the frame (unless the
// target is the paint layer). 1 lifted, 0 failed (recorded), -1 nothing to
// lift (28823 shown when *pnWarning was set).
int FrbLiftSelection(CFrbView& view, CFrameLayer& layer, int* pnWarning, BOOL bCut, BOOL bNewMask);
