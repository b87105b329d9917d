#pragma once
// The clone panel (504): a brush panel whose strokes copy pixels from a
// source place, set with Shift and a click in any frame view, to the place
// being painted. The source may lie in another frame or document. While a
// stroke runs a brush outline marks where the pixels come from; between
// strokes the source view shows a blinking cross at the source point.

#include "paintapp/tools/PaintBaseTool.h"

class CzCloneBase;

// The program's one clone source.
struct FrbCloneSource {
    CFrbView* pView = nullptr; // null: no source
    int nFrame = 0;            // the frame the source view showed when it was set
    CFrbDoc* pTargetDoc = nullptr;
    int nTargetFrame = 0;
    // The source buffers when the source is a layer's own image or its
    // floating image (not owned).
    HBUF32 hImage = nullptr;
    HBUF32 hMask = nullptr;
    int nWidth = 0;
    int nHeight = 0;
    // The blinking cross: its point (image pixels of the source frame) and
    // whether the timer runs.
    POINT ptMarked{};
    BOOL bMarked = FALSE;
    BOOL bTimer = FALSE;
    int nTick = 0;
};
FrbCloneSource& FrbCloneSrc();

class CCloneTool : public CPaintBaseTool {
public:
    CCloneTool() : CPaintBaseTool(504, 2) {}

    int fnOnLButtonDown(CFrbView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    int fnOnSetCursor(CFrbView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;
    int fnOnActivate(BOOL bOn, int nOther) override;
    void fnSetSourceCallbacks(CFrbView* pView) override;
    void fnDrawGuide(CFrbView* pView) override;
    int fnEraseGuide(CFrbView* pView) override;
    void fnDrawOverlays(CFrbView* pView, HDC hdc) override;

    // Drops the source: the cross is erased and its timer stopped.
    static void fnClearSource();
    // A view that goes away: the source it holds is dropped.
    static void fnForgetView(CFrbView* pView);
    // One tick of the blinking cross (timer 282 of the source view).
    static void fnMarkerTick(CFrbView* pView);

protected:
    BOOL OnInitDialog() override;
    int fnPressStep(CFrbView* pView, BOOL bCapturing) override;

private:
    CzCloneBase* fnClone() const;
    POINT m_ptClick{}; // the press in image pixels

};

// The clone sources the engine calls (rectangles in frame coordinates, rows
// laid out over the requested rectangle): from the source buffers, and from
// the source view's composed frame.
int FrbCloneBufferSource(RECT* pRect, BYTE* pImage, BYTE* pMask, int nMode, int nMargin);
int FrbCloneFrameSource(RECT* pRect, BYTE* pImage, BYTE* pMask, int nMode, int nMargin);
