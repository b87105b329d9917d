#pragma once
// The grabber (panel 507): slides the painted picture of the current frame,
// or of every frame at once, within the frame. A move lives in the layers'
// offsets first and becomes pixels when it is committed: before another
// grabber operation and before the view's commands.

#include <vector>

#include "paintapp/tools/Tool.h"
#include "platform/base/Types.h"

class CFrameLayer;
class CFrbDoc;

constexpr int FRB_GRAB_LIMIT = 999;

// Moves a layer's pixels by its offset and sets the offset to 0: the part
// that stays in the frame moves, what is uncovered becomes transparent, a
// selection moves with it or goes when it leaves the frame. scratch is
// grown as needed. 0 on failure.
int FrbCommitLayerOffset(CFrameLayer& layer, std::vector<BYTE>& scratch);
// Commits the pending moves of one frame, or with 0 of every frame.
int GrabberCommitMoves(CFrbDoc* pDoc, int nFrame);
// The delta a step may take from an offset, so that it stays within
// -999..999.
int FrbClampGrabDelta(int nOffset, int nDelta);

class CGrabberTool : public CTool {
public:
    CGrabberTool() : CTool(507) {}
    int fnOnLButtonDown(CFrbView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    int fnOnLButtonUp(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    void fnOnCancelMode(CFrbView* pView) override;
    int fnOnSetCursor(CFrbView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;
    int fnOnActivate(BOOL bOn, int nOther) override;
    int fnOnKeyDown(CFrbView* pView, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    int fnOnKeyUp(CFrbView* pView, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void fnRefreshText(CFrbView* pView, BOOL bDragging = FALSE);
    // 952: every offset back to 0.
    void fnReset();

    int m_bAllFrames = 0;
    int m_nStartX = 0, m_nStartY = 0;
    POINT m_ptLast{};
    BOOL m_bDragging = FALSE;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // 1 go on, 0 stop, -1 a question was shown (the click is used up).
    int fnBeginCheck(CFrbView* pView);
    BOOL fnPrepareUndo(CFrbView* pView);
    void fnApply(CFrbView* pView, int dx, int dy, int nKind);
    void fnTrack(CFrbView* pView, int x, int y);
    void fnEndDrag(CFrbView* pView, BOOL bCancel);
    BOOL fnMarkerMatches(CFrbView* pView) const;
};

// The program-wide keep-undo and question-needed flags (tests reset them).
extern int g_bFrbGrabKeepUndo;
extern int g_bFrbGrabAsk;
