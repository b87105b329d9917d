#pragma once
// The brush panels: paint (508), retouch (509) and clone (504). Each shows
// one icon button per engine tool of its page and turns the frame view's
// mouse events into strokes of the paint engine: freehand, a straight line
// of two clicks (Shift: horizontal, vertical or 45 degrees) or a polyline of
// one click per vertex, under a brush outline, scrolling the view when the
// pointer passes its edge.

#include <vector>

#include "paintapp/tools/Tool.h"
#include "platform/suite/zfcpnmgr/CzPaintManager.h"

class CFrbDoc;
class CFrameLayer;

class CPaintBaseTool : public CTool {
public:
    // Kind 0 paint, 1 retouch, 2 clone.
    CPaintBaseTool(int nPanelId, int nKind);
    ~CPaintBaseTool() override;

    int fnOnLButtonDown(CFrbView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    int fnOnLButtonUp(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    int fnOnLButtonDblClk(CFrbView* pView, UINT nFlags, int x, int y) override;
    void fnOnCancelMode(CFrbView* pView) override;
    int fnOnSetCursor(CFrbView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;
    int fnOnActivate(BOOL bOn, int nOther) override;
    int fnOnKeyDown(CFrbView* pView, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    int fnOnKeyUp(CFrbView* pView, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    int fnStopTracking(CFrbView* pView) override;
    BOOL fnIsBrushPanel() const override { return TRUE; }
    // A view that goes away: the brush outline shown in it is forgotten, so
    // the next pointer move in another view does not draw into a dead one.
    static void fnForgetView(CFrbView* pView);
    void fnDrawOverlays(CFrbView* pView, HDC hdc) override;
    // The brush outline at an image point (XOR), and its erasing.
    void fnShowOutline(CFrbView* pView, POINT image);
    void fnHideOutline(CFrbView* pView);

    // Macros (MacroPlay.cpp): recording starts on the view's current frame
    // and stops keeping the macro or (bDiscard) dropping it; a replay plays
    // the recorder's stored macro over nCount frames from the current one,
    // moved by (x, y), with one undo step when bKeepUndo.
    int fnStartMacroRecord(CFrbView* pView);
    int fnEndMacroRecord(BOOL bDiscard);
    int fnReplayMacro(CFrbView* pView, int x, int y, int nCount, int nMode, BOOL bKeepUndo);
    // The Record button (1304) was clicked.
    void fnOnRecordButton();

    virtual void fnResetStroke();
    virtual void fnSetSourceCallbacks(CFrbView* pView);
    virtual void fnDrawGuide(CFrbView* pView);
    virtual int fnEraseGuide(CFrbView* pView);

    // Tool button: makes the engine tool of that id current. 0 when the
    // manager refuses it.
    int fnSelectTool(int nToolId);
    CzPaintBase* fnGetEngineTool() const { return m_pTool; }
    // Tests: a stand-in engine tool (not owned).
    void fnSetEngineTool(CzPaintBase* pTool) { m_pTool = pTool; }
    const std::vector<int>& fnGetToolIds() const { return m_toolIds; }
    int fnGetClickCount() const { return m_nClicks; }

    int m_nFirstButton;
    int m_nKind;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The panel's own part of a press; 0 refuses it.
    virtual int fnPressStep(CFrbView* pView, BOOL bCapturing);
    // Starts the engine stroke at a point; 0 when the engine refuses.
    int fnEngineDown(CFrbView* pView, POINT pt);
    void fnEngineUp(CFrbView* pView, POINT pt);
    void fnTrack(CFrbView* pView, POINT client, BOOL bPressed);
    void fnFinish(CFrbView* pView);
    BOOL fnChooseTarget(CFrbView* pView);

    std::vector<int> m_toolIds;
    std::vector<HWND> m_buttons;
    CzPaintBase* m_pTool = nullptr;
    int m_nClicks = 0;
    int m_nConstraint = 0;
    HBUF32 m_hTargetImage = nullptr;
    HBUF32 m_hTargetMask = nullptr;
    int m_nTargetKind = 0;
    const char* m_pszProfileKey;
};

class CPaintingTool : public CPaintBaseTool {
public:
    CPaintingTool() : CPaintBaseTool(508, 0) {}

protected:
    int fnPressStep(CFrbView* pView, BOOL bCapturing) override;
};

class CRetouchTool : public CPaintBaseTool {
public:
    CRetouchTool() : CPaintBaseTool(509, 1) {}

protected:
    int fnPressStep(CFrbView* pView, BOOL bCapturing) override;
};


// The brushes' last point of the stroke in progress (image pixels).
POINT FrbBrushLastPoint();
// The brush outline drawn (or taken away again) by inverting the pixels of
// an ellipse, on a device context or on a window.
void FrbXorEllipseOn(HDC dc, const RECT& r);
void FrbXorEllipse(HWND hwnd, const RECT& r);

// The Shift constraint of a line from anchor a to p: horizontal when
// 2|dy| < |dx|, vertical when 2|dx| < |dy|, else diagonal (a zero
// difference counts as positive).
POINT FrbConstrainPoint(POINT a, POINT p);

// Fills the part of a requested rectangle outside the frame: rows of
// 3 x width bytes (no padding) of rectangle `req`; the inner rectangle is
// req shrunk by nMargin and clipped to the frame (0, 0, w, h). With an empty
// inner rectangle, or req wholly inside the frame, nothing changes;
// otherwise the bands of req outside the frame get the mean of each byte
// over the inner rectangle (integer division).
void FrbFillOutsideWithMean(BYTE* pRows, const RECT& req, int nMargin, int nFrameWidth, int nFrameHeight);

// The engine's source: the active view's current frame composed by the
// edit target (2 without the layer, 3 with it).
int FrbBrushSource(RECT* pRect, BYTE* pImage, BYTE* pMask, int nMode, int nMargin);

// Auto-scroll (one state for the program).
void ResetAutoScroll();
BOOL NeedAutoScroll(CFrbView* pView, int x, int y);
BOOL AutoScroll(CFrbView* pView, int dx, int dy, BOOL bLimit);
void FrbSetAutoScrollContinuing(BOOL bOn);
int FrbGetAutoScrollStep();
int FrbGetAutoScrollBlocked();
POINT ClampToFrame(CFrbView* pView, POINT pt);
// With no window: whether the repeat timer runs. On: timer 281 at 250 ms.
BOOL SetRepeatTimer(CWnd* pWnd, BOOL bOn);
