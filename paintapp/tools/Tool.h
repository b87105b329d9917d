#pragma once
// A tool panel: a modeless child dialog of the option bar that shows a
// tool's options and takes the frame view's mouse and key events while it
// is the current tool (ids 500-509, also their templates).

#include "platform/mfc/CDialog.h"

class CFrbView;

class CTool : public CDialog {
public:
    explicit CTool(int nToolID) : m_nToolID(nToolID) {}

    // Non-zero: the view captures the mouse.
    virtual int fnOnLButtonDown(CFrbView* pView, UINT nFlags, int x, int y);
    // Default: the status bar's pixel read-out when the view is active.
    virtual void fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture);
    virtual int fnOnLButtonUp(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture);
    virtual int fnOnLButtonDblClk(CFrbView* pView, UINT nFlags, int x, int y);
    virtual void fnOnCancelMode(CFrbView* pView);
    virtual int fnOnSetCursor(CFrbView* pView, CWnd* pWnd, UINT nHitTest, UINT message);
    // Activating (1) or deactivating (0); nOther is the other panel's id.
    virtual int fnOnActivate(BOOL bOn, int nOther);
    virtual int fnOnKeyDown(CFrbView* pView, UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual int fnOnKeyUp(CFrbView* pView, UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual int fnStopTracking(CFrbView* pView);
    // Brush panels take mouse events anywhere in the view's client area.
    virtual BOOL fnIsBrushPanel() const { return FALSE; }
    // Draws the panel's XOR feedback shown in the view again into a paint
    // DC (clipped to what the paint redraws), so that erasing it later
    // gives back the picture.
    virtual void fnDrawOverlays(CFrbView* pView, HDC hdc) {}

    // Lays the children out again for buttons of w x h: in order of their
    // left edge, icon buttons become w x h and every later control moves by
    // the widths gained; all are centred in a row h + 8 high, and the panel
    // becomes (right-most edge + 4) x (h + 8). 0 without memory.
    int fnRelayout(int w, int h);

    int m_nToolID;

protected:
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Gives the keyboard focus to the main window.
void FrbFocusMain();
