#pragma once
// Recording and replaying paint macros from the brush panels and the views:
// the Record button (1304) of the paint and retouch panels, the events each
// stroke hands to the recorder, and a replay over a run of frames with one
// undo step.

#include <functional>
#include <vector>

#include "platform/base/Geometry.h"
#include "platform/base/Types.h"

class CFrbView;
class CzPaintBase;

// The options of a macro to play (what the play-macro dialog gives).
struct FrbPlayMacroRequest {
    int nCount = 1;     // frames from the current one
    int nMaxCount = 1;  // in: the frames left from the current one
    int nMode = 0;      // 0 the same strokes on every frame, 1 growing, 2 shrinking
    int bPickStart = 0; // pick the start point in the view first
};
// The play-macro dialog; FALSE when cancelled. Without one the macro plays
// on the current frame only, with the settings' undo.
std::function<BOOL(CFrbView&, FrbPlayMacroRequest&)>& FrbPlayMacroHook();

// The queue limit of frame i (0-based) of a replay over nCount frames of a
// macro of nTotal queues: mode 1 grows to the whole macro, mode 2 shrinks
// from it, other modes have no limit.
int FrbMacroQueueLimit(int nMode, int nTotal, int nCount, int i);

// Where a recorded macro goes when the Record button comes up (the macro
// gallery); the block is the flat macro.
std::function<void(const std::vector<BYTE>&)>& FrbMacroAddedHook();

// Asks for the play options and posts the start to the view: 1 posted, -1
// cancelled, 0 failed. The block is copied.
int PlayMacroFromData(CFrbView* pView, const void* pData, int nSize);
// The view's start message (WM_FRB_VIEWPOST): lParam a posted request, or -1
// to drop the kept one.
LRESULT FrbOnViewPost(CFrbView* pView, WPARAM wParam, LPARAM lParam);

// Recording hooks of the brush panels' strokes (only while recording).
void FrbMacroRecordPress(CzPaintBase* pTool, POINT pt, int nPressure);
void FrbMacroRecordMove(POINT pt, int nPressure);
void FrbMacroRecordRelease(POINT pt, int nPressure);
// The brush was made again while hovering: the next press carries the options.
extern int g_bFrbBrushRebuilt;
// Set while a macro replays.
extern int g_bFrbMacroPlaying;
// The stop request of a running replay (command 33620).
extern int g_bFrbMacroStop;
